#pragma once

#include <imgui.h>

namespace lapsong::theme {

// ImGui's dark theme draws body text white; the window keeps white for strong text and shows
// body text in a light grey, so that the status line stands out.
inline constexpr ImU32 kBodyText = IM_COL32(200, 200, 200, 255);
inline constexpr ImU32 kStrongText = IM_COL32(255, 255, 255, 255);
inline constexpr ImU32 kErrorText = IM_COL32(255, 0, 0, 255);
// A warning: done, but with something the user should know (amber, readable on the dark theme).
inline constexpr ImU32 kWarningText = IM_COL32(255, 190, 40, 255);
// Text on the amber fill of a progress bar, where the light text colours would hardly show.
inline constexpr ImU32 kTextOnFill = IM_COL32(20, 20, 20, 255);

// The window's look: ImGui's dark theme with the text colours above, its sizes scaled by
// `pixelsPerPoint` (the desktop's scale). Before the first frame, and again between frames when
// the scale changes: it starts from the unscaled theme each time, so scaling never compounds.
void applyTheme(ImGuiStyle& style, float pixelsPerPoint = 1.0f);

// The desktop's scale for the frames that follow: sizes given in points are drawn this many pixels
// each. Fonts are rasterised at the same scale (Fonts::pixelsPerPoint).
void setPixelsPerPoint(float pixelsPerPoint);
float pixelsPerPoint();
// A size in points, in pixels.
inline float points(float size) { return size * pixelsPerPoint(); }

// The stroke that marks a selection: the selection colour at full strength, 1 point wide (the
// selection fill itself is translucent and would all but vanish as a thin line).
struct Stroke {
    float width;
    ImU32 color;
};
Stroke selectionStroke();

// Pushes a font for the life of the object; a missing font leaves the current one.
class ScopedFont {
public:
    explicit ScopedFont(ImFont* font);
    ~ScopedFont();
    ScopedFont(const ScopedFont&) = delete;
    ScopedFont& operator=(const ScopedFont&) = delete;

private:
    bool pushed_;
};

// Pushes a text colour for the life of the object.
class ScopedTextColor {
public:
    explicit ScopedTextColor(ImU32 color);
    ~ScopedTextColor();
    ScopedTextColor(const ScopedTextColor&) = delete;
    ScopedTextColor& operator=(const ScopedTextColor&) = delete;
};

}  // namespace lapsong::theme
