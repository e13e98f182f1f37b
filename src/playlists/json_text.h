#pragma once

// The pieces of compact JSON text the writers share: strings quoted with only the escapes JSON
// requires (control characters as \u00xx with lowercase hex), raw UTF-8 otherwise. Each writes
// through a pointer into room made beforehand and gives the end of what it wrote.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace lapsong::json {

inline bool needsEscape(char c) { return c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20; }

// Whether any of eight bytes needs an escape, tested on all of them at once: a byte below 0x20,
// or one equal to '"' or '\\' (which XOR makes a zero byte, below 1).
inline bool anyNeedsEscape(std::uint64_t bytes) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
    const auto anyBelow = [](std::uint64_t x, std::uint64_t n) { return ((x - kOnes * n) & ~x & kHighBits) != 0; };
    return anyBelow(bytes, 0x20) || anyBelow(bytes ^ (kOnes * '"'), 1) || anyBelow(bytes ^ (kOnes * '\\'), 1);
}

// Whether `text` goes into a JSON string as it is, tested eight bytes at a time; the last few
// are tested as one word filled up with a byte that needs no escape.
inline bool needsNoEscape(std::string_view text) {
    const char* in = text.data();
    std::size_t left = text.size();
    for (; left >= 8; in += 8, left -= 8) {
        std::uint64_t bytes = 0;
        std::memcpy(&bytes, in, sizeof bytes);
        if (anyNeedsEscape(bytes)) return false;
    }
    std::uint64_t bytes = 0x6161616161616161ULL;
    std::memcpy(&bytes, in, left);
    return !anyNeedsEscape(bytes);
}

// What an escape takes at most: \u00xx for one byte.
constexpr std::size_t kMostPerByte = 6;

// Room for putString of `bytes` bytes of text.
constexpr std::size_t roomFor(std::size_t bytes) { return bytes * kMostPerByte + 2; }

inline char* putText(char* out, std::string_view text) {
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

// `text` quoted and escaped at `out`, which has roomFor(text.size()) bytes.
char* putString(char* out, std::string_view text);

// The bytes putString writes for `text`.
std::size_t stringSize(std::string_view text);

// A song's record in a playlist file, {"index":…,"key":…}, and the bytes it takes.
inline constexpr std::string_view kRecordIndex = R"({"index":)";
inline constexpr std::string_view kRecordKey = R"(,"key":)";
inline constexpr std::string_view kRecordEnd = "}";
inline std::size_t songRecordSize(std::string_view index, std::string_view key) {
    return kRecordIndex.size() + stringSize(index) + kRecordKey.size() + stringSize(key) + kRecordEnd.size();
}
inline char* putSongRecord(char* out, std::string_view index, std::string_view key) {
    out = putString(putText(out, kRecordIndex), index);
    out = putString(putText(out, kRecordKey), key);
    return putText(out, kRecordEnd);
}

// The four fields a PL.TXT entry and a playlist file both start with, from the opening "{" on.
struct RecordStart {
    std::string_view sortId;
    std::string_view playListId;
    std::string_view musicNum;
    std::string_view playListName;

    std::size_t room() const {
        return 64 + roomFor(sortId.size() + playListId.size() + musicNum.size() + playListName.size()) + 6;
    }
};

// The field names need no escape, so they go in with the text around them.
inline char* putRecordStart(char* out, const RecordStart& fields) {
    out = putText(out, R"({"sortId":)");
    out = putString(out, fields.sortId);
    out = putText(out, R"(,"playListId":)");
    out = putString(out, fields.playListId);
    out = putText(out, R"(,"musicNum":)");
    out = putString(out, fields.musicNum);
    out = putText(out, R"(,"playListName":)");
    return putString(out, fields.playListName);
}

}  // namespace lapsong::json
