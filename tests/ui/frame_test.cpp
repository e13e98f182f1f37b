#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/drive_work.h"
#include "support/drive_fixture.h"
#include "ui/harness.h"
#include "ui/theme.h"
#include "ui/ui_fixtures.h"

namespace lapsong {
namespace {

using testing::FixtureDrive;
using testing::FoundItem;
using testing::WindowHarness;

constexpr std::string_view kDisclaimer = "Not affiliated with, endorsed by, or supported by Suunto";
constexpr std::string_view kHint = "Drag songs to put them in your own order.";

bool drawnIn(const WindowHarness& window, const FoundItem& item, ImU32 color) {
    const auto colors = window.ui.colorsIn(item.min, item.max, item.window);
    return std::find(colors.begin(), colors.end(), color) != colors.end();
}

TEST(WindowFrame, TheFooterRunsAlongTheBottomAndTheCentralAreaFillsTheRest) {
    WindowHarness window;
    window.frames(2);
    const auto footer = window.ui.windowRect("##footer");
    const auto central = window.ui.windowRect("##main");
    ASSERT_TRUE(footer && central);
    EXPECT_EQ(footer->max.y, 720.0f);
    EXPECT_EQ(footer->min.x, 0.0f);
    EXPECT_EQ(footer->max.x, 640.0f);
    EXPECT_EQ(central->min.y, 0.0f);
    EXPECT_EQ(central->max.y, footer->min.y);

    const auto disclaimer = window.ui.find(kDisclaimer);
    const auto about = window.ui.find("About & licenses");
    ASSERT_TRUE(disclaimer && about);
    EXPECT_LT(about->min.y, disclaimer->max.y);  // one row
    EXPECT_GT(about->min.x, disclaimer->max.x);
    EXPECT_GE(disclaimer->min.y, footer->min.y);
    EXPECT_LE(about->max.y, footer->max.y);
}

TEST(WindowFrame, ANarrowWindowWrapsTheFooterAndKeepsItWhole) {
    struct Case {
        float width;
        bool disclaimerOnOneLine;
    };
    for (const Case c : {Case{380.0f, true}, Case{150.0f, false}}) {
        SCOPED_TRACE(c.width);
        WindowHarness window(App{}, ImVec2(c.width, 720.0f));
        window.frames(3);
        const auto footer = window.ui.windowRect("##footer");
        const auto disclaimer = window.ui.find(kDisclaimer);
        const auto about = window.ui.find("About & licenses");
        ASSERT_TRUE(footer && disclaimer && about);
        EXPECT_GE(about->min.y, disclaimer->max.y);  // below the disclaimer
        EXPECT_LE(about->max.x, c.width);
        EXPECT_LE(disclaimer->max.x, c.width);
        const float lineHeight = window.ui.fonts().small->FontSize;
        EXPECT_EQ(disclaimer->max.y - disclaimer->min.y <= lineHeight, c.disclaimerOnOneLine);
        // The footer grows with its rows, so that nothing is cut off.
        EXPECT_GE(disclaimer->min.y, footer->min.y);
        EXPECT_LE(about->max.y, footer->max.y);
        EXPECT_EQ(footer->max.y, 720.0f);
    }
}

TEST(WindowFrame, AboutAndLicensesSetsShowAboutAndClickingAgainKeepsIt) {
    WindowHarness window;
    window.frames(2);
    ASSERT_TRUE(window.click("About & licenses"));
    EXPECT_TRUE(window.app.showAbout);
    window.frames();
    ASSERT_TRUE(window.click("About & licenses"));
    EXPECT_TRUE(window.app.showAbout);
}

TEST(WindowFrame, TextStylesSmallHeadingStrongAndBody) {
    FixtureDrive drive({"Rock/a.mp3"});
    WindowHarness window;
    loadDrive(window.app, drive.root());
    window.app.status.text = "Done! a status";
    window.frames(2);
    ASSERT_TRUE(window.click("Rock (1 songs)"));
    window.frames();

    const auto& fonts = window.ui.fonts();
    const auto height = [&](std::string_view label) {
        const auto item = window.ui.find(label);
        EXPECT_TRUE(item) << label;
        return item ? item->max.y - item->min.y : 0.0f;
    };
    EXPECT_EQ(height(kDisclaimer), fonts.small->FontSize);
    EXPECT_EQ(height(kHint), fonts.small->FontSize);
    EXPECT_EQ(height("Backups"), fonts.heading->FontSize);
    EXPECT_EQ(height("Headphones:"), fonts.body->FontSize);

    EXPECT_TRUE(drawnIn(window, *window.ui.find("Backups"), theme::kStrongText));
    EXPECT_TRUE(drawnIn(window, *window.ui.find("Done! a status"), theme::kStrongText));
    EXPECT_TRUE(drawnIn(window, *window.ui.find("Headphones:"), theme::kBodyText));
    EXPECT_FALSE(drawnIn(window, *window.ui.find("Headphones:"), theme::kStrongText));
}

TEST(WindowFrame, CreatePlaylistsCanBeReachedAndPressedWithTheKeyboard) {
    FixtureDrive drive({"Rock/a.mp3"});
    WindowHarness window;
    loadDrive(window.app, drive.root());
    window.frames(2);
    const auto create = window.ui.find("Create playlists");
    ASSERT_TRUE(create);

    for (int presses = 0; presses < 20 && window.ui.navId() != create->id; ++presses) {
        window.pressKey(ImGuiKey_DownArrow);
    }
    ASSERT_EQ(window.ui.navId(), create->id);
    window.pressKey(ImGuiKey_Space);
    window.finishDriveWork();
    EXPECT_EQ(window.app.backups.size(), 1U);
}

}  // namespace
}  // namespace lapsong
