#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lapsong {

// The program's one UTF-8 decoder (ICU's U8_NEXT and U8_PREV): every part that reads characters
// out of bytes goes through it, so all agree on invalid input. Each maximal invalid subpart of a
// sequence reads as one U+FFFD (no overlong forms, no surrogates, nothing above U+10FFFF).
struct Utf8Char {
    char32_t codePoint;  // U+FFFD for an invalid sequence
    std::size_t length;  // bytes read: the character, or the maximal invalid subpart
    bool valid;
};

// The character that starts at `at` (< bytes.size()).
Utf8Char decodeUtf8(std::string_view bytes, std::size_t at);
// The character that ends just before `end` (> 0).
Utf8Char decodeUtf8Before(std::string_view bytes, std::size_t end);

// How the UTF-8 sequence that starts at a byte reads.
struct Utf8Sequence {
    enum class Kind { Valid, BadLead, BadContinuation, Truncated };
    Kind kind;
    // Valid: the sequence's length. Otherwise the length of the maximal invalid subpart, which
    // for BadContinuation is also the offset of the byte that does not fit.
    std::size_t length;
};
Utf8Sequence readUtf8Sequence(std::string_view bytes, std::size_t at);

// True when the bytes are well-formed UTF-8.
bool isValidUtf8(std::string_view bytes);

// The bytes as UTF-8 text, with each maximal invalid subpart replaced by U+FFFD.
std::string toValidUtf8(std::string_view bytes);

}  // namespace lapsong
