/*
 * Decodes UTF-8 one character at a time with ICU's macros, forward from an offset or backward from
 * an end, and builds every check and repair on the forward decoder. readUtf8Sequence sorts a
 * failed read by its lead byte and by whether it ran into the end of the text. isValidUtf8 skips
 * ASCII eight bytes at a time and decodes only the rest. toValidUtf8 runs isValidUtf8 first and
 * rebuilds the text only when that fails.
 */
#include "playlists/utf8.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <unicode/utf8.h>

namespace lapsong {
namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";
// The longest UTF-8 sequence: ICU's macros take int32_t offsets, so each call sees at most this
// many bytes, whatever the size of the text.
constexpr std::size_t kMaxSequence = 4;

const std::uint8_t* bytesAt(std::string_view bytes, std::size_t at) {
    return reinterpret_cast<const std::uint8_t*>(bytes.data() + at);
}

}  // namespace

Utf8Char decodeUtf8(std::string_view bytes, std::size_t at) {
    // The caller keeps at < size, so at least one byte remains; capping the window at four keeps
    // the count in int32_t range and stops a cut-off sequence at the end of the text, e.g. a
    // three-byte lead with two bytes left reads as invalid.
    const auto window = static_cast<std::int32_t>(std::min(bytes.size() - at, kMaxSequence));
    const std::uint8_t* s = bytesAt(bytes, at);
    std::int32_t i = 0;
    UChar32 c = 0;
    U8_NEXT(s, i, window, c);
    // U8_NEXT moves i forward by at least one byte even on invalid input, so loops that add length
    // always advance.
    const auto length = static_cast<std::size_t>(i);
    if (c < 0) return {U'\uFFFD', length, false};
    return {static_cast<char32_t>(c), length, true};
}

Utf8Char decodeUtf8Before(std::string_view bytes, std::size_t end) {
    // When end is below four, start is 0. U8_PREV moves i back from end - start to the character's
    // first byte: for end 10, start is 6 and i falls from 4 to 2, giving length 2.
    const std::size_t start = end - std::min(end, kMaxSequence);
    const std::uint8_t* s = bytesAt(bytes, start);
    auto i = static_cast<std::int32_t>(end - start);
    UChar32 c = 0;
    U8_PREV(s, 0, i, c);
    const std::size_t length = end - start - static_cast<std::size_t>(i);
    if (c < 0) return {U'\uFFFD', length, false};
    return {static_cast<char32_t>(c), length, true};
}

Utf8Sequence readUtf8Sequence(std::string_view bytes, std::size_t at) {
    using Kind = Utf8Sequence::Kind;
    const Utf8Char read = decodeUtf8(bytes, at);
    if (read.valid) return {Kind::Valid, read.length};
    const auto lead = static_cast<std::uint8_t>(bytes[at]);
    // No sequence can begin with 80-BF (continuation bytes), C0 or C1 (overlong forms) or F5 and
    // above (beyond U+10FFFF).
    if (lead < 0xC2 || lead > 0xF4) return {Kind::BadLead, read.length};
    // An invalid subpart that reaches the end of the bytes was cut short; otherwise a byte inside
    // it broke the sequence.
    if (at + read.length == bytes.size()) return {Kind::Truncated, read.length};
    return {Kind::BadContinuation, read.length};
}

bool isValidUtf8(std::string_view bytes) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        // Eight ASCII bytes at a time: a song index is nearly all ASCII.
        if (std::uint64_t word = 0; bytes.size() - at >= sizeof word) {
            std::memcpy(&word, bytes.data() + at, sizeof word);
            if ((word & 0x8080808080808080ULL) == 0) {
                at += sizeof word;
                continue;
            }
        }
        // Single ASCII bytes, such as those in front of the first non-ASCII byte of a word that
        // failed the mask.
        if (static_cast<std::uint8_t>(bytes[at]) < 0x80) {
            ++at;
            continue;
        }
        const Utf8Char read = decodeUtf8(bytes, at);
        if (!read.valid) return false;
        at += read.length;
    }
    return true;
}

std::string toValidUtf8(std::string_view bytes) {
    // Already valid text is copied whole, so the decode loop runs only on broken input.
    if (isValidUtf8(bytes)) return std::string(bytes);
    std::string text;
    text.reserve(bytes.size() + 8);
    std::size_t at = 0;
    while (at < bytes.size()) {
        const Utf8Char read = decodeUtf8(bytes, at);
        if (read.valid) {
            text.append(bytes.substr(at, read.length));
        } else {
            // One replacement per maximal invalid subpart, so a one-byte subpart grows to three
            // bytes and the text can outgrow the reserve.
            text.append(kReplacementCharacter);
        }
        at += read.length;
    }
    return text;
}

}  // namespace lapsong
