#pragma once

#include <imgui.h>

#include <vector>

#include "platform/glyph_set.h"
#include "ui/ui_services.h"

namespace lapsong {

// The styles' sizes: body in points, the others relative to it.
inline constexpr float kBodyPoints = 15.0f;
inline constexpr float kSmallScale = 0.85f;
inline constexpr float kHeadingScale = 1.4f;

// ImGui's glyph ranges: pairs of first and last character, ending with 0.
std::vector<ImWchar> rangesOf(const std::vector<char32_t>& characters);

// Fills the atlas with the four styles from a system's faces. `State` holds the optional faces
// `sans` and `mono`, the `rangeStore` ImGui points into, `keep` to store ranges there, and
// `addStyle` to add one face with its fallbacks. A fallback face that the rasteriser cannot read
// fails the whole atlas: then it is tried without fallbacks, and at last with ImGui's own font.
template <class State>
Fonts buildFontAtlas(ImFontAtlas& atlas, State& state, const GlyphSet& glyphs, float pixelsPerPoint) {
    const float body = kBodyPoints * pixelsPerPoint;
    const std::vector<char32_t> wanted = glyphs.characters();
    for (const bool withFallbacks : {true, false}) {
        atlas.Clear();
        state.rangeStore.clear();
        const ImWchar* wantedRanges = state.keep(rangesOf(wanted));
        Fonts fonts;
        const auto style = [&](auto& face, float pixels) {
            return face ? state.addStyle(atlas, *face, pixels, wanted, wantedRanges, withFallbacks) : nullptr;
        };
        fonts.pixelsPerPoint = pixelsPerPoint;
        fonts.body = style(state.sans, body);
        fonts.small = style(state.sans, body * kSmallScale);
        fonts.heading = style(state.sans, body * kHeadingScale);
        fonts.monospace = style(state.mono, body);
        if (fonts.body == nullptr || fonts.small == nullptr || fonts.heading == nullptr) break;
        if (atlas.Build()) {
            if (fonts.monospace == nullptr) fonts.monospace = fonts.body;
            return fonts;
        }
    }
    // No readable face: ImGui's built-in font still shows ASCII.
    atlas.Clear();
    state.rangeStore.clear();
    ImFontConfig builtInConfig;
    builtInConfig.SizePixels = 13.0f * pixelsPerPoint;
    ImFont* builtIn = atlas.AddFontDefault(&builtInConfig);
    atlas.Build();
    return Fonts{builtIn, builtIn, builtIn, builtIn, pixelsPerPoint};
}

}  // namespace lapsong
