#pragma once

// Windows only: the system's texts are UTF-16, the program's UTF-8.
#include <string>
#include <string_view>

namespace lapsong {

// UTF-8 to UTF-16; invalid bytes become U+FFFD.
std::wstring widen(std::string_view utf8);
// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
std::string narrow(std::wstring_view utf16);

}  // namespace lapsong
