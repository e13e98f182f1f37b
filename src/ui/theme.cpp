#include "ui/theme.h"

namespace lapsong::theme {

void applyTheme(ImGuiStyle& style) {
    ImGui::StyleColorsDark(&style);
    style.Colors[ImGuiCol_Text] = ImGui::ColorConvertU32ToFloat4(kBodyText);
    // The dark theme's windows are slightly see-through; over the main panel the About window's
    // text would sit on top of the panel's own lines.
    style.Colors[ImGuiCol_WindowBg].w = 1.0f;
}

Stroke selectionStroke() {
    return Stroke{1.0f, ImGui::GetColorU32(ImGuiCol_HeaderActive)};
}

ScopedFont::ScopedFont(ImFont* font) : pushed_(font != nullptr) {
    if (pushed_) ImGui::PushFont(font);
}

ScopedFont::~ScopedFont() {
    if (pushed_) ImGui::PopFont();
}

ScopedTextColor::ScopedTextColor(ImU32 color) { ImGui::PushStyleColor(ImGuiCol_Text, color); }

ScopedTextColor::~ScopedTextColor() { ImGui::PopStyleColor(); }

}  // namespace lapsong::theme
