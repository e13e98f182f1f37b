#pragma once

#include <memory>

#include "platform/glyph_set.h"
#include "ui/ui_services.h"

struct ImFontAtlas;

namespace lapsong {

// The window's typefaces. On Linux, found with fontconfig: DejaVu Sans for body, small and
// heading, DejaVu Sans Mono for monospace, and whatever installed faces fontconfig offers for
// characters these lack. On Windows: Segoe UI (else Tahoma) and Consolas (else Courier New), and
// for other characters the first installed family that DirectWrite says has them, else the first
// face in a Fonts folder that DirectWrite does not list (regular faces first). Font files are
// read once; the atlas can be rebuilt whenever new characters appear.
class FontLoader {
public:
    FontLoader();
    ~FontLoader();
    FontLoader(const FontLoader&) = delete;
    FontLoader& operator=(const FontLoader&) = delete;

    // Clears the atlas and fills it with the four styles, each holding every character of `glyphs`
    // that an installed face can draw, rasterised at their sizes in points times `pixelsPerPoint`
    // (sharp at any desktop scale). Builds the atlas's pixels; uploading them is the caller's.
    // Falls back to ImGui's own font when no face can be read, so this always gives usable fonts.
    Fonts build(ImFontAtlas& atlas, const GlyphSet& glyphs, float pixelsPerPoint = 1.0f);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace lapsong
