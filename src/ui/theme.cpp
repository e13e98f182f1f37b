#include "ui/theme.h"

namespace lapsong::theme {

namespace {
float g_pixelsPerPoint = 1.0f;
}  // namespace

void setPixelsPerPoint(float scale) { g_pixelsPerPoint = scale > 0.0f ? scale : 1.0f; }

float pixelsPerPoint() { return g_pixelsPerPoint; }

void applyTheme(ImGuiStyle& style, float scale) {
    style = ImGuiStyle();
    ImGui::StyleColorsDark(&style);
    style.Colors[ImGuiCol_Text] = ImGui::ColorConvertU32ToFloat4(kBodyText);
    // The dark theme's windows are slightly see-through; over the main panel the About window's
    // text would sit on top of the panel's own lines.
    style.Colors[ImGuiCol_WindowBg].w = 1.0f;
    // Popups (drop-down lists, tooltips) and the dragged song's backdrop cover what lies below.
    style.Colors[ImGuiCol_PopupBg].w = 1.0f;
    if (scale > 0.0f && scale != 1.0f) style.ScaleAllSizes(scale);
}

Stroke selectionStroke() { return Stroke{points(1.0f), ImGui::GetColorU32(ImGuiCol_HeaderActive)}; }

ScopedFont::ScopedFont(ImFont* font) : pushed_(font != nullptr) {
    if (pushed_) ImGui::PushFont(font);
}

ScopedFont::~ScopedFont() {
    if (pushed_) ImGui::PopFont();
}

ScopedTextColor::ScopedTextColor(ImU32 color) { ImGui::PushStyleColor(ImGuiCol_Text, color); }

ScopedTextColor::~ScopedTextColor() { ImGui::PopStyleColor(); }

}  // namespace lapsong::theme
