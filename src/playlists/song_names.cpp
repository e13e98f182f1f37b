#include "playlists/song_names.h"

#include <unicode/bytestream.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "playlists/utf8.h"

namespace lapsong {
namespace {

// Key bytes: any byte from '0' to '9' meets a non-digit as a digit does; no UTF-8 lead byte,
// marker or end of key reaches 0xFF.
constexpr char kDigitRunMarker = '0';
constexpr char kMappingContinues = static_cast<char>(0xFF);

constexpr std::array<std::uint8_t, 128> kAsciiLower = [] {
    std::array<std::uint8_t, 128> table{};
    for (std::size_t c = 0; c < table.size(); ++c) {
        table[c] = static_cast<std::uint8_t>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    }
    return table;
}();

bool isAsciiDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// Decodes the scalar value at `at` and advances past it. Names are valid UTF-8 when they come
// from a load, but an invalid sequence still has to compare consistently: it reads as U+FFFD,
// as it is shown.
char32_t decodeAt(std::string_view text, std::size_t& at) {
    const Utf8Char read = decodeUtf8(text, at);
    at += read.length;
    return read.codePoint;
}

// A character's full lower-case mapping as code points. ICU bounds a full case mapping at 31
// UTF-16 units, so 32 code points always suffice.
struct LowerMapping {
    std::array<char32_t, 32> codePoints{};
    std::size_t length = 0;

    std::weak_ordering operator<=>(const LowerMapping& other) const {
        const auto order =
            std::lexicographical_compare_three_way(codePoints.begin(), codePoints.begin() + length,
                                                   other.codePoints.begin(), other.codePoints.begin() + other.length);
        return order == 0  ? std::weak_ordering::equivalent
               : order < 0 ? std::weak_ordering::less
                           : std::weak_ordering::greater;
    }
};

// Lower-cases the one character alone with the root locale: no context rule (such as the Greek
// final sigma) and no language rule (such as the Turkish dotted I) may depend on where the
// program runs or what stands next to the character.
LowerMapping computeLowerMapping(char32_t codePoint) {
    LowerMapping mapping;
    std::array<UChar, 2> source{};
    int32_t sourceLength = 0;
    UBool unused = false;
    U16_APPEND(source.data(), sourceLength, 2, static_cast<UChar32>(codePoint), unused);
    (void)unused;
    std::array<UChar, 64> lowered{};
    UErrorCode status = U_ZERO_ERROR;
    const int32_t loweredLength =
        u_strToLower(lowered.data(), static_cast<int32_t>(lowered.size()), source.data(), sourceLength, "", &status);
    if (U_FAILURE(status) || loweredLength > static_cast<int32_t>(lowered.size())) {
        // Not expected from ICU; keep the character itself so the order stays consistent.
        mapping.codePoints[0] = codePoint;
        mapping.length = 1;
        return mapping;
    }
    for (int32_t i = 0; i < loweredLength && mapping.length < mapping.codePoints.size();) {
        UChar32 c = 0;
        U16_NEXT(lowered.data(), i, loweredLength, c);
        mapping.codePoints[mapping.length++] = static_cast<char32_t>(c);
    }
    return mapping;
}

// Remembers the mappings of recently seen non-ASCII characters that lower-case to a single code
// point (nearly all of them), so sorting a folder asks ICU once per distinct character rather
// than once per comparison. Per thread, so no locking is needed.
class LowerMappingCache {
public:
    LowerMapping lookup(char32_t codePoint) {
        Slot& slot = slots_[codePoint % slots_.size()];
        if (slot.key == codePoint + 1) {
            LowerMapping mapping;
            mapping.codePoints[0] = slot.lowered;
            mapping.length = 1;
            return mapping;
        }
        LowerMapping mapping = computeLowerMapping(codePoint);
        if (mapping.length == 1) {
            slot.key = codePoint + 1;
            slot.lowered = mapping.codePoints[0];
        }
        return mapping;
    }

private:
    struct Slot {
        char32_t key = 0;  // code point + 1; 0 marks an empty slot
        char32_t lowered = 0;
    };
    std::array<Slot, 1024> slots_{};
};

LowerMapping lowerMapping(char32_t codePoint) {
    if (codePoint < 0x80) {
        LowerMapping mapping;
        mapping.codePoints[0] = kAsciiLower[codePoint];
        mapping.length = 1;
        return mapping;
    }
    thread_local LowerMappingCache cache;
    return cache.lookup(codePoint);
}

std::size_t digitRunEnd(std::string_view text, std::size_t at) {
    while (at < text.size() && isAsciiDigit(static_cast<unsigned char>(text[at]))) ++at;
    return at;
}

std::size_t skipZeros(std::string_view text, std::size_t at, std::size_t end) {
    while (at < end && text[at] == '0') ++at;
    return at;
}

// Compares the digit runs that start at `i` in `a` and `j` in `b` by value, digit by digit, and
// moves both positions past their runs.
std::weak_ordering compareDigitRuns(std::string_view a, std::size_t& i, std::string_view b, std::size_t& j) {
    const std::size_t endA = digitRunEnd(a, i);
    const std::size_t endB = digitRunEnd(b, j);
    const std::size_t startA = skipZeros(a, i, endA);
    const std::size_t startB = skipZeros(b, j, endB);
    i = endA;
    j = endB;
    const std::size_t lengthA = endA - startA;
    const std::size_t lengthB = endB - startB;
    if (lengthA != lengthB) return lengthA <=> lengthB;
    const int bytes = std::memcmp(a.data() + startA, b.data() + startB, lengthA);
    return bytes <=> 0;
}

// Every character below U+0300, where the combining marks start, is composed whatever follows
// it; such a name needs no normalisation, and its UTF-8 has no byte from U+0300's lead 0xCC up.
bool surelyComposed(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0xCC; });
}

// The name's canonical composition (NFC), or nothing when the name already is in it. A drive
// written from macOS holds "E" + U+0301 where one written elsewhere holds "É"; both must sort as
// one. Bytes that are not UTF-8 cannot be normalised and compare as they are.
std::optional<std::string> composedIfNeeded(std::string_view name) {
    if (surelyComposed(name) || !isValidUtf8(name)) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return std::nullopt;
    const icu::StringPiece piece(name.data(), static_cast<int32_t>(name.size()));
    if (nfc->isNormalizedUTF8(piece, status) || U_FAILURE(status)) return std::nullopt;
    std::string composed;
    icu::StringByteSink<std::string> sink(&composed, static_cast<int32_t>(name.size()));
    nfc->normalizeUTF8(0, piece, sink, nullptr, status);
    if (U_FAILURE(status)) return std::nullopt;
    return composed;
}

// The comparison itself, on names already composed, from positions where both agree so far.
std::weak_ordering compareFrom(std::string_view a, std::size_t i, std::string_view b, std::size_t j) {
    while (true) {
        if (i == a.size()) return j == b.size() ? std::weak_ordering::equivalent : std::weak_ordering::less;
        if (j == b.size()) return std::weak_ordering::greater;
        const auto charA = static_cast<unsigned char>(a[i]);
        const auto charB = static_cast<unsigned char>(b[j]);
        if (charA < 0x80 && charB < 0x80) {
            if (isAsciiDigit(charA) && isAsciiDigit(charB)) {
                if (const auto order = compareDigitRuns(a, i, b, j); order != 0) return order;
                continue;
            }
            const std::uint8_t lowerA = kAsciiLower[charA];
            const std::uint8_t lowerB = kAsciiLower[charB];
            if (lowerA != lowerB) return lowerA <=> lowerB;
            ++i;
            ++j;
            continue;
        }
        const LowerMapping mappingA = lowerMapping(decodeAt(a, i));
        const LowerMapping mappingB = lowerMapping(decodeAt(b, j));
        if (const auto order = mappingA <=> mappingB; order != 0) return order;
    }
}

}  // namespace

std::weak_ordering compareSongNames(std::string_view a, std::string_view b) {
    // ASCII text is always composed, so names compare as they are until a non-ASCII character
    // shows up: from there on the comparison runs again on the compositions of both names.
    const auto composedComparison = [&](std::size_t i, std::size_t j) {
        const std::optional<std::string> composedA = composedIfNeeded(a);
        const std::optional<std::string> composedB = composedIfNeeded(b);
        if (!composedA && !composedB) return compareFrom(a, i, b, j);
        return compareFrom(composedA ? *composedA : a, 0, composedB ? *composedB : b, 0);
    };
    const auto asciiOrEnd = [](std::string_view text, std::size_t at) {
        return at >= text.size() || static_cast<unsigned char>(text[at]) < 0x80;
    };
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        const auto charA = static_cast<unsigned char>(a[i]);
        const auto charB = static_cast<unsigned char>(b[j]);
        if (charA >= 0x80 || charB >= 0x80) return composedComparison(i, j);
        if (isAsciiDigit(charA) && isAsciiDigit(charB)) {
            // No digit composes with a mark that follows it, so a run's value stands.
            if (const auto order = compareDigitRuns(a, i, b, j); order != 0) return order;
            continue;
        }
        const std::uint8_t lowerA = kAsciiLower[charA];
        const std::uint8_t lowerB = kAsciiLower[charB];
        if (lowerA != lowerB) {
            // A mark after either character could still make one character of it ("o" + U+0308).
            if (asciiOrEnd(a, i + 1) && asciiOrEnd(b, j + 1)) return lowerA <=> lowerB;
            return composedComparison(i, j);
        }
        ++i;
        ++j;
    }
    return compareFrom(a, i, b, j);
}

namespace {

void appendUtf8(char32_t codePoint, std::string& key) {
    std::array<char, 4> bytes{};
    std::size_t length = 0;
    if (codePoint < 0x80) {
        bytes[length++] = static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        bytes[length++] = static_cast<char>(0xC0 | (codePoint >> 6));
        bytes[length++] = static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        bytes[length++] = static_cast<char>(0xE0 | (codePoint >> 12));
        bytes[length++] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        bytes[length++] = static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        bytes[length++] = static_cast<char>(0xF0 | (codePoint >> 18));
        bytes[length++] = static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        bytes[length++] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        bytes[length++] = static_cast<char>(0x80 | (codePoint & 0x3F));
    }
    key.append(bytes.data(), length);
}

// A character's lower-case mapping as key bytes. A mapping of several code points (U+0130 alone
// has one) keeps them apart with a byte above every byte that can start a character or end a key:
// compared with a single code point equal to its first, it is then the greater, as the comparison
// has it, whatever follows that single one.
void appendMapping(const LowerMapping& mapping, std::string& key) {
    for (std::size_t k = 0; k < mapping.length; ++k) {
        if (k > 0) key.push_back(kMappingContinues);
        appendUtf8(mapping.codePoints[k], key);
    }
}

// A digit run as the comparison sees it: a marker that stands where a digit would, so the run
// meets any other character as a digit does; the count of its significant digits (one byte giving
// the count's length, then the count, most significant byte first), so a longer number is
// greater; then those digits. Leading zeros leave no trace, so 007 and 7 make the same bytes.
// Written at `out` for the run that starts at `at`, which moves past it.
char* writeDigitRun(const char*& at, const char* end, char* out) {
    const char* runEnd = at;
    while (runEnd < end && isAsciiDigit(static_cast<unsigned char>(*runEnd))) ++runEnd;
    const char* start = at;
    while (start < runEnd && *start == '0') ++start;
    at = runEnd;
    const auto count = static_cast<std::size_t>(runEnd - start);
    *out++ = kDigitRunMarker;
    std::size_t length = 0;
    for (std::size_t rest = count; rest > 0; rest >>= 8) ++length;
    *out++ = static_cast<char>(length);
    for (std::size_t k = length; k > 0; --k) *out++ = static_cast<char>((count >> (8 * (k - 1))) & 0xFF);
    std::memcpy(out, start, count);
    return out + count;
}

void appendDigitRun(std::string_view text, std::size_t& at, std::string& key) {
    const char* next = text.data() + at;
    const std::size_t from = key.size();
    key.resize_and_overwrite(from + 2 + sizeof(std::size_t) + (text.size() - at), [&](char* bytes, std::size_t) {
        return static_cast<std::size_t>(writeDigitRun(next, text.data() + text.size(), bytes + from) - bytes);
    });
    at = static_cast<std::size_t>(next - text.data());
}

// The key of any name: composed first where needed, every character past ASCII lower-cased by ICU
// (through the cache).
void appendGeneralKey(std::string_view name, std::string& key) {
    const std::optional<std::string> composed = composedIfNeeded(name);
    const std::string_view text = composed ? std::string_view(*composed) : name;
    for (std::size_t at = 0; at < text.size();) {
        const auto c = static_cast<unsigned char>(text[at]);
        if (isAsciiDigit(c)) {
            appendDigitRun(text, at, key);
        } else if (c < 0x80) {
            // The run of ASCII up to the next digit or other character, lower-cased in one go.
            std::size_t end = at + 1;
            while (end < text.size() && static_cast<unsigned char>(text[end]) < 0x80 &&
                   !isAsciiDigit(static_cast<unsigned char>(text[end]))) {
                ++end;
            }
            const std::size_t from = key.size();
            key.append(text.data() + at, end - at);
            for (std::size_t k = from; k < key.size(); ++k) {
                key[k] = static_cast<char>(kAsciiLower[static_cast<unsigned char>(key[k])]);
            }
            at = end;
        } else {
            appendMapping(lowerMapping(decodeAt(text, at)), key);
        }
    }
}

// The key bytes of each character from U+0080 up to the combining marks, worked out once.
class BelowMarksKeys {
public:
    struct Entry {
        std::array<char, 4> bytes{};
        std::uint8_t length = 0;  // 0: more than four bytes, for the general path
    };

    BelowMarksKeys() {
        std::string key;
        for (char32_t c = kFirst; c < kEnd; ++c) {
            key.clear();
            appendMapping(computeLowerMapping(c), key);
            Entry& entry = entries_[c - kFirst];
            if (key.size() > entry.bytes.size()) continue;
            std::copy(key.begin(), key.end(), entry.bytes.begin());
            entry.length = static_cast<std::uint8_t>(key.size());
        }
    }

    // `lead` from 0xC2 to 0xCB, `trail` a continuation byte.
    const Entry& of(unsigned char lead, unsigned char trail) const {
        return entries_[((static_cast<std::size_t>(lead & 0x1F) << 6) | (trail & 0x3F)) - kFirst];
    }

private:
    static constexpr char32_t kFirst = 0x80;
    static constexpr char32_t kEnd = 0x300;
    std::array<Entry, kEnd - kFirst> entries_{};
};

constexpr std::uint64_t kEveryByte = 0x0101010101010101ULL;
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

// The high bit of each byte of an ASCII word that lies in [low, high].
constexpr std::uint64_t bytesWithin(std::uint64_t word, unsigned char low, unsigned char high) {
    const std::uint64_t atLeastLow = word + kEveryByte * (0x80U - low);
    const std::uint64_t aboveHigh = word + kEveryByte * (0x80U - high - 1U);
    return atLeastLow & ~aboveHigh & kHighBits;
}

// The place of the first byte whose high bit is set in `marks`, in the order of memory; 8 for none.
std::size_t firstMarkedByte(std::uint64_t marks) {
    if constexpr (std::endian::native == std::endian::little)
        return static_cast<std::size_t>(std::countr_zero(marks)) / 8;
    return static_cast<std::size_t>(std::countl_zero(marks)) / 8;
}

}  // namespace

char* writeSimpleSongNameKey(std::string_view name, char* out) {
    static const BelowMarksKeys belowMarks;
    const char* at = name.data();
    const char* const end = at + name.size();
    while (at < end) {
        // Eight bytes at a time: the ASCII characters before the first digit or other byte are
        // lower-cased in one go. The word is stored whole; what lies past them is written over.
        std::uint64_t word = 0;
        std::size_t available = sizeof word;
        if (end - at >= 8) {
            std::memcpy(&word, at, sizeof word);
        } else {
            available = static_cast<std::size_t>(end - at);
            std::memcpy(&word, at, available);
        }
        // Past the first byte with its high bit set the sums below carry into the next byte, which
        // only disturbs what comes after that first one.
        const std::size_t plain =
            std::min(available, firstMarkedByte((word & kHighBits) | bytesWithin(word, '0', '9')));
        if (plain > 0) {
            word |= bytesWithin(word, 'A', 'Z') >> 2;
            std::memcpy(out, &word, sizeof word);
            at += plain;
            out += plain;
            continue;
        }
        const auto c = static_cast<unsigned char>(*at);
        if (c < 0x80) {
            out = writeDigitRun(at, end, out);
            continue;
        }
        // Two bytes of a character below U+0300, which no mark that follows composes with
        // (surelyComposed); anything else, invalid bytes included, takes the general path.
        if (c < 0xC2 || c >= 0xCC || end - at < 2 || (static_cast<unsigned char>(at[1]) & 0xC0) != 0x80) {
            return nullptr;
        }
        const BelowMarksKeys::Entry& entry = belowMarks.of(c, static_cast<unsigned char>(at[1]));
        if (entry.length == 0) return nullptr;
        std::memcpy(out, entry.bytes.data(), entry.bytes.size());
        out += entry.length;
        at += 2;
    }
    return out;
}

void appendSongNameKey(std::string_view name, std::string& key) {
    const std::size_t from = key.size();
    bool simple = false;
    key.resize_and_overwrite(from + simpleKeyRoom(name.size()), [&](char* bytes, std::size_t) {
        char* const end = writeSimpleSongNameKey(name, bytes + from);
        simple = end != nullptr;
        return simple ? static_cast<std::size_t>(end - bytes) : from;
    });
    if (!simple) appendGeneralKey(name, key);
}

std::string songNameKey(std::string_view name) {
    std::string key;
    key.reserve(name.size() + 8);
    appendSongNameKey(name, key);
    return key;
}

}  // namespace lapsong
