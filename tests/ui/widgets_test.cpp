/*
 * Tests the shared widgets by drawing each one inside a fixed 400 × 500 window through a UiHarness
 * for a few frames, then reading back the rectangles, colours and mouse cursor the harness
 * recorded. The scroll area is checked for the height it settles at, the progress bar for which
 * text colours land on its filled and empty parts and for their contrast against the style, and
 * the hyperlink for its hand cursor and a single open per click. displayText and displayLines are
 * checked for how control characters are replaced. Each widget is drawn over several frames before
 * anything is read, so ImGui can settle sizes and hover state.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "ui/harness.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace lapsong {
namespace {

using testing::UiHarness;

// Draws `content` in a plain 400 × 500 window at the origin.
void inWindow(UiHarness& ui, const std::function<void()>& content) {
    // The position and size are set again on every frame, so item coordinates can be compared
    // against the known 400-point width minus padding. NoDecoration leaves out the title bar, so
    // content starts at the window padding.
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
        // These are functions rather than numbers because the line height and spacing can only be
        // read from ImGui after the frames have been drawn.
        std::function<float(float lineStep, float lineHeight)> expectedHeight;
    };
    // Example: 3 lines take two full line steps plus one last line with no spacing after it. 30
    // lines are clamped to the maximum. With a maximum of 10, a scrolling area rises to the
    // 64-point floor, but one line that fits stays at one line's height, so the floor holds only
    // while the content scrolls.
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
        // Three frames are drawn because the area's size comes from content measured on an earlier
        // frame.
        for (int frame = 0; frame < 3; ++frame) inWindow(ui, draw);
        const auto area = ui.windowRect("##area");
        ASSERT_TRUE(area);
        const float lineHeight = ImGui::GetTextLineHeight();
        const float lineStep = ImGui::GetTextLineHeightWithSpacing();
        // The heights are compared exactly, with no tolerance.
        EXPECT_EQ(area->max.y - area->min.y, c.expectedHeight(lineStep, lineHeight));
        EXPECT_GE(area->max.x - area->min.x, 64.0f);
    }
}

// How far apart two opaque colours read, as the web's accessibility guidelines measure it (4.5 is
// their least for body text).
double contrast(ImU32 first, ImU32 second) {
    // The relative luminance of an sRGB colour: each channel is made linear, then the channels are
    // weighted 0.2126, 0.7152 and 0.0722. Alpha is ignored, so only opaque colours give a true
    // result.
    const auto luminance = [](ImU32 color) {
        const ImVec4 c = ImGui::ColorConvertU32ToFloat4(color);
        const auto linear = [](float channel) {
            return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(c.x) + 0.7152 * linear(c.y) + 0.0722 * linear(c.z);
    };
    // Adding 0.05 to both sides and dividing the larger by the smaller makes the order of the
    // arguments irrelevant. The ratio runs from 1 (same colour) up to 21 (black on white).
    const double a = luminance(first) + 0.05;
    const double b = luminance(second) + 0.05;
    return std::max(a, b) / std::min(a, b);
}

// A colour of the style drawn over the window's background, as the eye sees it.
ImU32 blendedOverWindow(ImGuiCol color) {
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImVec4 top = style.Colors[color];
    const ImVec4 under = style.Colors[ImGuiCol_WindowBg];
    // This is "over" compositing with the top colour's alpha. The window background is taken as
    // opaque, so the result has alpha 1.
    const auto mix = [&](float t, float u) { return t * top.w + u * (1.0f - top.w); };
    return ImGui::ColorConvertFloat4ToU32(ImVec4(mix(top.x, under.x), mix(top.y, under.y), mix(top.z, under.z), 1.0f));
}

TEST(ProgressBar, ItsTextReadsOnTheFilledAndOnTheEmptyPart) {
    struct Case {
        float fraction;
        std::string overlay;
        std::string shown;
        bool textOnFill;
        bool textOnEmpty;
    };
    // At fraction 0 there is no fill, so only the colour for the empty part may appear. At 1 only
    // the fill colour appears. At 0.5 the centred text crosses the end of the fill, so both
    // colours appear. A non-empty overlay replaces the percentage text.
    const std::vector<Case> cases = {
        {0.0f, "", "0%", false, true},
        {0.5f, "", "50%", true, true},  // centred, across the end of the fill
        {1.0f, "", "100%", true, false},
        {0.0f, "1234 songs", "1234 songs", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        UiHarness ui;
        for (int frame = 0; frame < 2; ++frame) inWindow(ui, [&] { widgets::progressBar(c.fraction, c.overlay); });
        const auto bar = ui.find(c.shown);
        ASSERT_TRUE(bar);
        // The bar spans the window's full inner width: 400 minus the left and right padding.
        EXPECT_NEAR(bar->max.x - bar->min.x, 400.0f - 2.0f * ImGui::GetStyle().WindowPadding.x, 0.5f);
        // These are the colours drawn inside the bar's rectangle in the test window. Both text
        // colours and the body text colour are looked up among them.
        const auto colors = ui.colorsIn(bar->min, bar->max, "##test");
        const auto has = [&](ImU32 color) { return std::ranges::find(colors, color) != colors.end(); };
        EXPECT_EQ(has(theme::kTextOnFill), c.textOnFill);
        EXPECT_EQ(has(theme::kStrongText), c.textOnEmpty);
        EXPECT_FALSE(has(theme::kBodyText));
    }
    // A fresh harness and one empty frame give a current ImGui context whose style colours the
    // contrast checks below read.
    UiHarness ui;
    inWindow(ui, [] {});
    // 4.5 is the smallest contrast ratio the guidelines allow for body text.
    EXPECT_GE(contrast(theme::kTextOnFill, blendedOverWindow(ImGuiCol_PlotHistogram)), 4.5);
    EXPECT_GE(contrast(theme::kStrongText, blendedOverWindow(ImGuiCol_FrameBg)), 4.5);
}

TEST(Hyperlink, OpensItsAddressWhenClickedAndShowsItsTextWhole) {
    UiHarness ui;
    std::vector<std::string> opened;
    UiServices services;
    services.openLink = [&](const std::string& address) { opened.push_back(address); };
    bool clicked = false;
    const auto draw = [&] {
        // The `|| clicked` keeps a click that any single frame reported, since later frames return
        // false again.
        clicked = widgets::hyperlink("Product ## page", "https://example.com/lapsong/", services) || clicked;
    };
    inWindow(ui, draw);
    inWindow(ui, draw);
    const auto link = ui.find("Product ## page");
    ASSERT_TRUE(link);
    // The label is shown whole, including its "##" part, which ImGui labels would otherwise hide.
    EXPECT_NEAR(link->max.x - link->min.x, ImGui::CalcTextSize("Product ## page").x, 0.5f);
    // Drawing the link without clicking it opens nothing.
    EXPECT_TRUE(opened.empty());

    // The mouse hovers for two frames so that the hover state and the cursor are set before the
    // press.
    ui.setMousePos(link->center());
    inWindow(ui, draw);
    inWindow(ui, draw);
    EXPECT_EQ(ui.mouseCursor(), ImGuiMouseCursor_Hand);
    // The press and the release each get a frame of their own.
    ui.setMouseDown(0, true);
    inWindow(ui, draw);
    ui.setMouseDown(0, false);
    inWindow(ui, draw);
    EXPECT_TRUE(clicked);
    // A single click opens the address exactly once, passed on unchanged.
    EXPECT_EQ(opened, std::vector<std::string>{"https://example.com/lapsong/"});
}

TEST(DisplayText, ControlCharactersBecomeTheReplacementCharacterAndTheRestStays) {
    // Tab, newline, DEL and 0x01 each become U+FFFD. The literal is split after \x7F because
    // otherwise the hex escape would swallow the following "d".
    EXPECT_EQ(widgets::displayText("a\tb\nc\x7F"
                                   "d\x01"),
              "a\uFFFDb\uFFFDc\uFFFDd\uFFFD");
    // Non-ASCII text and characters that mean something to ImGui or fmt ("##", "%", braces) pass
    // through unchanged.
    EXPECT_EQ(widgets::displayText("Café ## 100% {}"), "Café ## 100% {}");
    // displayLines keeps line breaks, even an empty line, but still replaces a tab.
    EXPECT_EQ(widgets::displayLines("first\n\nsecond\tthird"), "first\n\nsecond\uFFFDthird");
}

}  // namespace
}  // namespace lapsong
