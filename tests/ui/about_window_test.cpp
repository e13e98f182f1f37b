#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/about_window.h"
#include "ui/harness.h"
#include "ui/theme.h"

namespace lapsong {
namespace {

using ::testing::ElementsAre;
using ::testing::EndsWith;
using testing::FoundItem;
using ::testing::StartsWith;
using testing::WindowHarness;

constexpr std::string_view kDisclaimer = "Not affiliated with, endorsed by, or supported by Suunto";
constexpr std::string_view kFirstSection = "1. What you may do";
constexpr std::string_view kSecondSection = "2. What you may not do";

// An item drawn inside the About window (or its scrolling area).
std::optional<FoundItem> inAbout(const WindowHarness& window, std::string_view label) {
    for (const FoundItem& item : window.ui.items()) {
        if (item.label == label && item.window.starts_with("About")) return item;
    }
    return std::nullopt;
}

bool aboutShown(const WindowHarness& window) {
    return std::any_of(window.ui.items().begin(), window.ui.items().end(),
                       [](const FoundItem& item) { return item.window.starts_with("About"); });
}

bool licenseShown(const WindowHarness& window) { return inAbout(window, kFirstSection).has_value(); }
bool noticesShown(const WindowHarness& window) { return inAbout(window, componentNoticesText()).has_value(); }

void openAbout(WindowHarness& window) {
    window.frames(2);
    ASSERT_TRUE(window.click("About & licenses"));
    window.frames(2);
    ASSERT_TRUE(window.app.showAbout);
}

// Clicks a section header of the About window, first scrolling the area to the top and then down
// until the header is in view.
void clickSection(WindowHarness& window, std::string_view header) {
    const auto rect = window.ui.windowRect("About");
    ASSERT_TRUE(rect.has_value());
    window.moveTo(ImVec2((rect->min.x + rect->max.x) * 0.5f, rect->max.y - 40.0f));
    window.wheel(1000.0f);  // back to the top
    // A header out of view is not drawn at all, so scroll on while it is missing or too low.
    for (int step = 0; step < 100; ++step) {
        const auto item = inAbout(window, header);
        if (item && item->max.y <= rect->max.y - 20.0f) break;
        window.wheel(-1.0f);
    }
    const auto item = inAbout(window, header);
    ASSERT_TRUE(item.has_value());
    window.clickAt(item->center());
    window.frames(2);
}

// The close control at the right end of the About window's title bar.
void clickCloseControl(WindowHarness& window) {
    const auto rect = window.ui.windowRect("About");
    ASSERT_TRUE(rect.has_value());
    ImGui::SetCurrentContext(window.ui.context());
    const ImGuiStyle& style = ImGui::GetStyle();
    const float size = window.ui.fonts().body->FontSize;
    window.clickAt(
        ImVec2(rect->max.x - style.FramePadding.x - size * 0.5f, rect->min.y + style.FramePadding.y + size * 0.5f));
    window.frames(2);
}

bool drawnIn(const WindowHarness& window, const FoundItem& item, ImU32 color) {
    const auto colors = window.ui.colorsIn(item.min, item.max, "About");
    return std::find(colors.begin(), colors.end(), color) != colors.end();
}

TEST(AboutWindow, FooterButtonOpensItWithItsContentsInOrderAndBothSectionsClosed) {
    WindowHarness window;
    window.frames(2);
    EXPECT_FALSE(aboutShown(window));
    openAbout(window);

    const auto rect = window.ui.windowRect("About");
    ASSERT_TRUE(rect.has_value());
    EXPECT_FLOAT_EQ(rect->max.x - rect->min.x, 520.0f);
    EXPECT_FLOAT_EQ(rect->max.y - rect->min.y, 560.0f);

    EXPECT_THAT(productPageAddress(), StartsWith("http"));
    EXPECT_THAT(productPageAddress(), EndsWith("/lapsong/"));
    const auto heading = inAbout(window, "Lapsong 0.2.0");
    const auto link = inAbout(window, productPageAddress());
    const auto disclaimer = inAbout(window, kDisclaimer);
    const auto license = inAbout(window, "License");
    const auto notices = inAbout(window, "Third-party licenses");
    ASSERT_TRUE(heading && link && disclaimer && license && notices);
    EXPECT_LT(heading->max.y, link->min.y);
    EXPECT_LT(link->max.y, disclaimer->min.y);
    EXPECT_LT(disclaimer->max.y, license->min.y);
    EXPECT_LT(license->max.y, notices->min.y);
    // The heading is larger than the body text, and 8 points more than the usual spacing sit
    // between the disclaimer and the scrolling area.
    EXPECT_GT(heading->max.y - heading->min.y, disclaimer->max.y - disclaimer->min.y);
    ImGui::SetCurrentContext(window.ui.context());
    EXPECT_NEAR(license->min.y - disclaimer->max.y, ImGui::GetStyle().ItemSpacing.y + 8.0f, 0.5f);

    EXPECT_FALSE(licenseShown(window));
    EXPECT_FALSE(noticesShown(window));
}

TEST(AboutWindow, CloseControlClosesAndTheButtonReopensWithTheSectionsAsTheyWere) {
    WindowHarness window;
    openAbout(window);
    clickSection(window, "License");
    ASSERT_TRUE(licenseShown(window));
    EXPECT_FALSE(noticesShown(window));

    clickCloseControl(window);
    EXPECT_FALSE(window.app.showAbout);
    EXPECT_FALSE(aboutShown(window));

    openAbout(window);
    EXPECT_TRUE(licenseShown(window));
    EXPECT_FALSE(noticesShown(window));

    clickSection(window, "Third-party licenses");
    EXPECT_TRUE(noticesShown(window));

    clickCloseControl(window);
    EXPECT_FALSE(window.app.showAbout);
    openAbout(window);
    EXPECT_TRUE(licenseShown(window));
    EXPECT_TRUE(noticesShown(window));

    // Closing a section is remembered too.
    clickSection(window, "License");
    clickCloseControl(window);
    openAbout(window);
    EXPECT_FALSE(licenseShown(window));
    EXPECT_TRUE(noticesShown(window));
}

TEST(AboutWindow, MainPanelStaysUsableWhileItIsOpen) {
    WindowHarness window;
    openAbout(window);
    ASSERT_TRUE(window.click("Browse…"));
    window.frames(2);
    EXPECT_EQ(window.pickFolderCalls, 1);
    EXPECT_TRUE(window.app.showAbout);
    EXPECT_TRUE(inAbout(window, "Lapsong 0.2.0").has_value());

    // And the window itself is not a modal one: a click on the main panel reaches it again.
    ASSERT_TRUE(window.click("Refresh"));
    window.finishDriveWork();  // discovery runs on the drive job, which keeps the row disabled meanwhile
    ASSERT_TRUE(window.click("Browse…"));
    EXPECT_EQ(window.pickFolderCalls, 2);
}

TEST(AboutWindow, LinkHandsTheAddressToTheOpenerAndTheWindowStays) {
    WindowHarness window;
    openAbout(window);
    const auto link = inAbout(window, productPageAddress());
    ASSERT_TRUE(link.has_value());
    window.clickAt(link->center());
    window.frames(2);
    EXPECT_THAT(window.openedLinks, ElementsAre(std::string(productPageAddress())));
    EXPECT_TRUE(window.app.showAbout);
}

TEST(AboutWindow, LicenseBlocksUseTheirStyles) {
    WindowHarness window(App{}, ImVec2(900.0f, 1400.0f));
    openAbout(window);
    ASSERT_TRUE(window.click("License", 0));
    window.frames(2);

    const auto title = inAbout(window, "Lapsong End-User License");
    const auto firstHeading = inAbout(window, kFirstSection);
    const auto secondHeading = inAbout(window, kSecondSection);
    ASSERT_TRUE(title && firstHeading && secondHeading);
    EXPECT_TRUE(drawnIn(window, *firstHeading, theme::kStrongText));
    EXPECT_FALSE(drawnIn(window, *firstHeading, theme::kBodyText));
    EXPECT_GT(title->max.y - title->min.y, firstHeading->max.y - firstHeading->min.y);

    // Bullets start with "•  ", in the body colour; a heading of the second level has 6 points of
    // space above it on top of the usual spacing.
    std::vector<FoundItem> bullets;
    const FoundItem* beforeSecond = nullptr;
    const auto& items = window.ui.items();
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!items[i].window.starts_with("About")) continue;
        if (items[i].label.starts_with("\xE2\x80\xA2  ")) bullets.push_back(items[i]);
        if (items[i].label == kSecondSection && i > 0) beforeSecond = &items[i - 1];
    }
    ASSERT_EQ(bullets.size(), 5u);
    EXPECT_TRUE(drawnIn(window, bullets[0], theme::kBodyText));
    EXPECT_FALSE(drawnIn(window, bullets[0], theme::kStrongText));
    ASSERT_NE(beforeSecond, nullptr);
    ImGui::SetCurrentContext(window.ui.context());
    EXPECT_NEAR(secondHeading->min.y - beforeSecond->max.y, ImGui::GetStyle().ItemSpacing.y + 6.0f, 0.5f);
}

TEST(AboutWindow, NoticesAreOneMonospaceLabelWrappedAtTheAreaWidth) {
    WindowHarness window;
    openAbout(window);
    clickSection(window, "Third-party licenses");
    const auto notices = inAbout(window, componentNoticesText());
    const auto rect = window.ui.windowRect("About");
    ASSERT_TRUE(notices && rect);
    EXPECT_LE(notices->max.x, rect->max.x);
    // Far taller than the window: the whole text is in the scrolling area, one line per row.
    const float lineHeight = window.ui.fonts().monospace->FontSize;
    const auto lines =
        static_cast<float>(std::count(componentNoticesText().begin(), componentNoticesText().end(), '\n'));
    EXPECT_GE(notices->max.y - notices->min.y, lines * lineHeight);
}

}  // namespace
}  // namespace lapsong

namespace lapsong {
namespace {

TEST(AboutWindow, ALinkThatCannotBeOpenedSaysSoInTheWindowUntilTheNextClick) {
    WindowHarness window;
    std::string failure;
    window.services.openLink = [&](const std::string& address) {
        failure = "Could not open " + address + ": the default web browser could not be started";
    };
    window.services.linkFailure = [&] { return failure; };
    openAbout(window);
    const auto link = inAbout(window, productPageAddress());
    ASSERT_TRUE(link.has_value());
    window.clickAt(link->center());
    window.frames(2);
    const auto shown = inAbout(window, failure);
    ASSERT_TRUE(shown.has_value());
    EXPECT_GT(shown->min.y, link->max.y);
    const auto colors = window.ui.colorsIn(shown->min, shown->max, "About");
    EXPECT_NE(std::find(colors.begin(), colors.end(), theme::kErrorText), colors.end());

    const std::string said = failure;
    failure.clear();
    window.frames(2);
    EXPECT_FALSE(inAbout(window, said).has_value());
}

}  // namespace
}  // namespace lapsong
