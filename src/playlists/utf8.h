#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lapsong {

// How the UTF-8 sequence that starts at a byte reads.
struct Utf8Sequence {
    enum class Kind { Valid, BadLead, BadContinuation, Truncated };
    Kind kind;
    // Valid: the sequence's length. Otherwise the length of the maximal invalid subpart, which
    // for BadContinuation is also the offset of the byte that does not fit.
    std::size_t length;
};
Utf8Sequence readUtf8Sequence(std::string_view bytes, std::size_t at);

// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool isValidUtf8(std::string_view bytes);

// The bytes as UTF-8 text, with each maximal invalid subsequence replaced by U+FFFD.
std::string toValidUtf8(std::string_view bytes);

}  // namespace lapsong
