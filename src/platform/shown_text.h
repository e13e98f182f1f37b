#pragma once

#include <cstddef>

#include "app/app.h"
#include "platform/glyph_set.h"

namespace lapsong {

// Adds every character of the texts the window shows from App: drive paths, status, load failure,
// folder and song names, backup names. Returns how many were new. Cheap for ASCII texts, so it can
// run after every frame.
std::size_t addShownText(const App& app, GlyphSet& glyphs);

// addShownText for the loop that runs after every frame: the folder and song names (thousands of
// them) change only when a load replaces the Library, so they are walked once per Library; the
// few other texts are walked every time.
class ShownTextCollector {
public:
    std::size_t add(const App& app, GlyphSet& glyphs);

private:
    // The folders of the Library last walked. A new Library is allocated while the current one is
    // still alive, so its folders never sit at this address; a failed or absent library clears it,
    // so a later Library that reuses freed memory is walked too.
    const MusicFolder* walkedFolders_ = nullptr;
};

}  // namespace lapsong
