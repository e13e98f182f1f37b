#pragma once

#include <string>
#include <string_view>

namespace lapsong {

// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool isValidUtf8(std::string_view bytes);

// The bytes as UTF-8 text, with each maximal invalid subsequence replaced by U+FFFD.
std::string toValidUtf8(std::string_view bytes);

}  // namespace lapsong
