#pragma once

#include <cstddef>

#include "app/app.h"
#include "platform/glyph_set.h"

namespace lapsong {

// Adds every character of the texts the window shows from App: drive paths, status, load failure,
// folder and song names, backup names. Returns how many were new. Cheap for ASCII texts, so it can
// run after every frame.
std::size_t addShownText(const App& app, GlyphSet& glyphs);

}  // namespace lapsong
