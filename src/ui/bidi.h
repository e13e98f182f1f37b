#pragma once

#include <string>
#include <string_view>

namespace lapsong {

// A UTF-8 text in the order it is drawn from left to right: right-to-left runs (Hebrew, Arabic)
// reordered by the Unicode bidirectional algorithm (GNU FriBidi) in a left-to-right paragraph, as
// the window is laid out, and Arabic letters joined through their presentation forms. A text
// without right-to-left characters comes back byte for byte. Display only: names on the drive are
// never changed.
std::string visualOrder(std::string_view text);

// True when the text holds a right-to-left character, so that visualOrder changes it.
bool hasRightToLeft(std::string_view text);

}  // namespace lapsong
