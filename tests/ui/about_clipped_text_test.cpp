#include <gtest/gtest.h>

#include <imgui.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "ui/clipped_text.h"
#include "ui/harness.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace lapsong {
namespace {

using testing::UiHarness;

// A colour nothing else uses, to pick the text's glyphs out of the frame.
constexpr ImU32 kTextColor = IM_COL32(10, 200, 30, 255);

// A text with what wrapping has to get right: long and short words, runs of blanks, blank lines,
// punctuation, a word longer than any line, accented letters and a final line feed.
const std::string kTricky =
    "Third-party licenses\n====================\n\nLapsong is built with the open-source projects listed, "
    "each   under  its own license.\n\n   Indented text keeps its spaces, and a very long word "
    "Pneumonoultramicroscopicsilicovolcanoconiosisandthensomemorelettersafterit stays in one piece "
    "where it can.\nCopyright © 2006-2019 Camilla Löwy, Jonas Ådahl\n\n\nEnd, with commas,,,, and "
    "dots... and\ttabs.\n";

// Draws `draw` in a window of the given inner width at a fixed place, with the text colour above.
void inWindow(UiHarness& ui, float width, float height, const std::function<void()>& draw, float scrollY = -1.0f) {
    ui.frame([&] {
        theme::ScopedFont font(ui.fonts().monospace);
        ImGui::SetNextWindowPos(ImVec2(10.0f, 10.0f));
        ImGui::SetNextWindowSize(ImVec2(width, height));
        ImGui::Begin("Text", nullptr,
                     ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove);
        if (scrollY >= 0.0f) ImGui::SetScrollY(scrollY);
        {
            theme::ScopedTextColor color(kTextColor);
            draw();
        }
        ImGui::End();
    });
}

// Every vertex the named window's draw list holds in the last frame.
int emittedVertices(const UiHarness& ui, std::string_view window) {
    ImGui::SetCurrentContext(ui.context());
    const ImDrawData* data = ImGui::GetDrawData();
    int count = 0;
    for (int i = 0; data != nullptr && i < data->CmdListsCount; ++i) {
        if (std::string_view(data->CmdLists[i]->_OwnerName) == window) count += data->CmdLists[i]->VtxBuffer.Size;
    }
    return count;
}

TEST(ClippedWrappedText, BreaksLinesAndPlacesGlyphsExactlyAsImGuiWrappedText) {
    for (const float width : {90.0f, 173.0f, 260.0f, 411.0f, 900.0f}) {
        SCOPED_TRACE(fmt::format("width {}", width));
        UiHarness ui(ImVec2(1000.0f, 2000.0f));
        inWindow(ui, width, 1900.0f, [] {
            ImGui::PushTextWrapPos(0.0f);
            ImGui::TextUnformatted(kTricky.data(), kTricky.data() + kTricky.size());
            ImGui::PopTextWrapPos();
            widgets::noteItem(kTricky);
        });
        const std::vector<ImVec2> theirs = ui.verticesOfColor(kTextColor);
        const auto theirItem = ui.find(kTricky);
        inWindow(ui, width, 1900.0f, [] { clippedWrappedText(kTricky); });
        const std::vector<ImVec2> ours = ui.verticesOfColor(kTextColor);
        const auto ourItem = ui.find(kTricky);

        ASSERT_TRUE(theirItem && ourItem);
        EXPECT_FLOAT_EQ(ourItem->max.y - ourItem->min.y, theirItem->max.y - theirItem->min.y);
        ASSERT_FALSE(theirs.empty());
        ASSERT_EQ(ours.size(), theirs.size());
        for (std::size_t i = 0; i < ours.size(); ++i) {
            ASSERT_FLOAT_EQ(ours[i].x, theirs[i].x) << "vertex " << i;
            ASSERT_FLOAT_EQ(ours[i].y, theirs[i].y) << "vertex " << i;
        }
    }
}

TEST(ClippedWrappedText, EmitsOnlyTheVisibleLinesAndKeepsTheFullHeight) {
    std::string text;
    constexpr int kLines = 20000;
    for (int i = 0; i < kLines; ++i) text += fmt::format("line {:05} of a long text\n", i);
    UiHarness ui(ImVec2(800.0f, 600.0f));
    const float lineHeight = ui.fonts().monospace->FontSize;
    const float areaHeight = 300.0f;

    for (const float scroll : {0.0f, 150000.0f, lineHeight * kLines}) {
        SCOPED_TRACE(fmt::format("scrolled to {}", scroll));
        inWindow(ui, 400.0f, areaHeight, [&] { clippedWrappedText(text); }, scroll);
        inWindow(ui, 400.0f, areaHeight, [&] { clippedWrappedText(text); });
        const auto item = ui.find(text);
        ASSERT_TRUE(item.has_value());
        EXPECT_FLOAT_EQ(item->max.y - item->min.y, lineHeight * kLines);

        // Everything the window's draw list holds, clipped or not: four vertices a glyph, 25
        // characters a line, for at most the lines that fit plus one cut at each edge, and a few
        // for the window's own frame.
        const float visibleLines = areaHeight / lineHeight + 2.0f;
        EXPECT_LE(static_cast<float>(emittedVertices(ui, "Text")), visibleLines * 25.0f * 4.0f + 100.0f);
        const std::vector<ImVec2> vertices = ui.verticesOfColor(kTextColor);
        EXPECT_GT(vertices.size(), 0u);
        for (const ImVec2& vertex : vertices) {
            EXPECT_GT(vertex.y, 10.0f - lineHeight);
            EXPECT_LT(vertex.y, 10.0f + areaHeight + lineHeight);
        }
    }
}

}  // namespace
}  // namespace lapsong
