#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "ui/harness.h"
#include "ui/widgets.h"

namespace lapsong {
namespace {

using testing::UiHarness;

// Draws `content` in a plain 400 × 500 window at the origin.
void inWindow(UiHarness& ui, const std::function<void()>& content) {
    ui.frame([&] {
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
        ImGui::SetNextWindowSize(ImVec2(400.0f, 500.0f));
        ImGui::Begin("##test", nullptr, ImGuiWindowFlags_NoDecoration);
        content();
        ImGui::End();
    });
}

TEST(ScrollArea, ShrinksToItsContentUpToTheMaximumAndKeeps64PointsWhileScrolling) {
    struct Case {
        int lines;
        float maxHeight;
        std::function<float(float lineStep, float lineHeight)> expectedHeight;
    };
    const std::vector<Case> cases = {
        {3, 200.0f, [](float step, float height) { return 2 * step + height; }},  // the content
        {30, 200.0f, [](float, float) { return 200.0f; }},                        // the maximum
        {30, 10.0f, [](float, float) { return 64.0f; }},                          // never below 64 while scrolling
        {1, 10.0f, [](float, float height) { return height; }},                   // smaller content stays small
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("{} lines, at most {}", c.lines, c.maxHeight));
        UiHarness ui;
        const auto draw = [&] {
            widgets::beginScrollArea("##area", c.maxHeight);
            for (int i = 0; i < c.lines; ++i) widgets::text(fmt::format("line {}", i));
            widgets::endScrollArea();
        };
        for (int frame = 0; frame < 3; ++frame) inWindow(ui, draw);
        const auto area = ui.windowRect("##area");
        ASSERT_TRUE(area);
        const float lineHeight = ImGui::GetTextLineHeight();
        const float lineStep = ImGui::GetTextLineHeightWithSpacing();
        EXPECT_EQ(area->max.y - area->min.y, c.expectedHeight(lineStep, lineHeight));
        EXPECT_GE(area->max.x - area->min.x, 64.0f);
    }
}

TEST(Hyperlink, OpensItsAddressWhenClickedAndShowsItsTextWhole) {
    UiHarness ui;
    std::vector<std::string> opened;
    UiServices services;
    services.openLink = [&](const std::string& address) { opened.push_back(address); };
    bool clicked = false;
    const auto draw = [&] {
        clicked = widgets::hyperlink("Product ## page", "https://example.com/lapsong/", services) || clicked;
    };
    inWindow(ui, draw);
    inWindow(ui, draw);
    const auto link = ui.find("Product ## page");
    ASSERT_TRUE(link);
    EXPECT_NEAR(link->max.x - link->min.x, ImGui::CalcTextSize("Product ## page").x, 0.5f);
    EXPECT_TRUE(opened.empty());

    ui.setMousePos(link->center());
    inWindow(ui, draw);
    inWindow(ui, draw);
    EXPECT_EQ(ui.mouseCursor(), ImGuiMouseCursor_Hand);
    ui.setMouseDown(0, true);
    inWindow(ui, draw);
    ui.setMouseDown(0, false);
    inWindow(ui, draw);
    EXPECT_TRUE(clicked);
    EXPECT_EQ(opened, std::vector<std::string>{"https://example.com/lapsong/"});
}

TEST(DisplayText, ControlCharactersBecomeTheReplacementCharacterAndTheRestStays) {
    EXPECT_EQ(widgets::displayText("a\tb\nc\x7F"
                                   "d\x01"),
              "a\uFFFDb\uFFFDc\uFFFDd\uFFFD");
    EXPECT_EQ(widgets::displayText("Café ## 100% {}"), "Café ## 100% {}");
    EXPECT_EQ(widgets::displayLines("first\n\nsecond\tthird"), "first\n\nsecond\uFFFDthird");
}

}  // namespace
}  // namespace lapsong
