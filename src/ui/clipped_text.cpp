#include "ui/clipped_text.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include "ui/widgets.h"

namespace lapsong {
namespace {

struct LineSpan {
    const char* begin;
    const char* end;
};

// The lines ImGui's wrapping makes of the text at this width: a break at each line feed and where
// the next word no longer fits; blanks after a wrap (and one line feed right after them) are
// skipped, as ImGui does when it draws wrapped text.
void wrapLines(ImFont& font, float scale, std::string_view text, float wrapWidth, std::vector<LineSpan>& lines) {
    lines.clear();
    const char* s = text.data();
    const char* const textEnd = text.data() + text.size();
    while (s < textEnd) {
        const char* feed = static_cast<const char*>(std::memchr(s, '\n', static_cast<std::size_t>(textEnd - s)));
        const char* paragraphEnd = feed != nullptr ? feed : textEnd;
        // One paragraph (up to a line feed), broken into lines of at most wrapWidth.
        while (true) {
            const char* lineEnd = font.CalcWordWrapPositionA(scale, s, paragraphEnd, wrapWidth);
            if (lineEnd == s && s < paragraphEnd) {
                // Not even one glyph fits: show one anyway, whole, as ImGui does.
                ++lineEnd;
                while (lineEnd < paragraphEnd && (static_cast<unsigned char>(*lineEnd) & 0xC0) == 0x80) ++lineEnd;
            }
            if (lineEnd >= paragraphEnd) {
                lines.push_back({s, paragraphEnd});
                s = paragraphEnd;
                break;
            }
            lines.push_back({s, lineEnd});
            s = lineEnd;
            while (s < paragraphEnd && ImCharIsBlankA(*s)) ++s;
            if (s == paragraphEnd) break;  // a wrap that reaches the line feed takes its place
        }
        // Past the line feed; like ImGui's own text, a final line feed adds no empty line.
        if (s < textEnd) ++s;
    }
    // A begin and end pointer, never read as a C string.
    if (text.empty()) lines.push_back({text.data(), text.data()});  // NOLINT(bugprone-suspicious-stringview-data-usage)
}

}  // namespace

void clippedWrappedText(std::string_view text) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return;
    ImFont& font = *ImGui::GetFont();
    const float fontSize = ImGui::GetFontSize();
    const float scale = fontSize / font.FontSize;
    const ImVec2 start = window->DC.CursorPos;
    const float wrapWidth = ImGui::CalcWrapWidthForPos(start, 0.0f);

    static std::vector<LineSpan> lines;  // reused between frames to avoid reallocating
    wrapLines(font, scale, text, wrapWidth, lines);

    const float lineHeight = fontSize;
    const ImRect bounds(start, ImVec2(start.x + wrapWidth, start.y + lineHeight * static_cast<float>(lines.size())));
    ImGui::ItemSize(bounds.GetSize(), 0.0f);
    const bool visible = ImGui::ItemAdd(bounds, 0);
    widgets::noteItem(text, bounds.Min, bounds.Max);
    if (!visible) return;

    // Only the lines that meet the clip rectangle become glyphs.
    const ImRect& clip = window->ClipRect;
    const auto firstVisible =
        static_cast<std::ptrdiff_t>(std::max(0.0f, std::floor((clip.Min.y - start.y) / lineHeight)));
    const auto pastVisible = std::min(static_cast<std::ptrdiff_t>(lines.size()),
                                      static_cast<std::ptrdiff_t>(std::ceil((clip.Max.y - start.y) / lineHeight)));
    const ImU32 color = ImGui::GetColorU32(ImGuiCol_Text);
    for (std::ptrdiff_t i = firstVisible; i < pastVisible; ++i) {
        const LineSpan& line = lines[static_cast<std::size_t>(i)];
        if (line.begin == line.end) continue;
        const ImVec2 position(start.x, start.y + lineHeight * static_cast<float>(i));
        window->DrawList->AddText(&font, fontSize, position, color, line.begin, line.end);
    }
}

}  // namespace lapsong
