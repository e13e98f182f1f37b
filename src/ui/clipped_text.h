#pragma once

#include <string_view>

namespace lapsong {

// A long plain text as one label in the current font and text colour, wrapped at the window's
// width the way ImGui wraps text, and kept in its place for scrolling at its full height. Unlike
// ImGui's own text, only the lines inside the visible part of the window are laid out as glyphs, so
// a text of hundreds of kilobytes costs little more than a short one.
void clippedWrappedText(std::string_view text);

}  // namespace lapsong
