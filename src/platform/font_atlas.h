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

// ImGui keeps pointers to the glyph ranges until the atlas is cleared; they live here till then.
class GlyphRangeStore {
public:
    const ImWchar* keep(std::vector<ImWchar> ranges);
    void clear() { ranges_.clear(); }

private:
    std::vector<std::vector<ImWchar>> ranges_;
};

// Adds one face's bytes at `pixels` for the characters of `ranges`; merged into the font added
// last when `mergeIntoLast`. The bytes stay the caller's, for the next rebuild.
ImFont* addFaceBytes(ImFontAtlas& atlas, std::vector<char>& bytes, int faceIndex, float pixels, const ImWchar* ranges,
                     bool mergeIntoLast);

// Adds one style: the main face with every wanted character, then the faces of `state`'s
// `fallbackPlan` for the ones it lacks merged into it. A face gives its bytes with `data()`
// (nullptr when unreadable) and its face number as `index`.
template <class State, class Face>
ImFont* addStyle(State& state, ImFontAtlas& atlas, Face& main, float pixels, const std::vector<char32_t>& wanted,
                 const ImWchar* wantedRanges, bool withFallbacks) {
    std::vector<char>* data = main.data();
    if (data == nullptr) return nullptr;
    ImFont* font = addFaceBytes(atlas, *data, main.index, pixels, wantedRanges, false);
    if (font == nullptr || !withFallbacks) return font;
    for (auto& [fallback, characters] : state.fallbackPlan(main, wanted)) {
        std::vector<char>* fallbackData = fallback->data();
        if (fallbackData == nullptr) continue;
        addFaceBytes(atlas, *fallbackData, fallback->index, pixels, state.rangeStore.keep(rangesOf(characters)), true);
    }
    return font;
}

// Fills the atlas with the four styles from a system's faces. `State` holds the optional faces
// `sans` and `mono`, the `rangeStore`, and `fallbackPlan` (see `addStyle`). A fallback face that
// the rasteriser cannot read fails the whole atlas: then it is tried without fallbacks, and at
// last with ImGui's own font.
template <class State>
Fonts buildFontAtlas(ImFontAtlas& atlas, State& state, const GlyphSet& glyphs, float pixelsPerPoint) {
    const float body = kBodyPoints * pixelsPerPoint;
    const std::vector<char32_t> wanted = glyphs.characters();
    for (const bool withFallbacks : {true, false}) {
        atlas.Clear();
        state.rangeStore.clear();
        const ImWchar* wantedRanges = state.rangeStore.keep(rangesOf(wanted));
        Fonts fonts;
        const auto style = [&](auto& face, float pixels) {
            return face ? addStyle(state, atlas, *face, pixels, wanted, wantedRanges, withFallbacks) : nullptr;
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
