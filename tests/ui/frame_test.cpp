/*
 * Drives the whole app window through WindowHarness and checks the frame's layout and behavior:
 * where the footer sits, how it wraps when the window is narrow, the about button, which font and
 * color each text style uses, whether the keyboard can reach the create button, and whether every
 * control fits at the minimum window size. Each test builds a harness and runs a few frames. It
 * then reads the item rectangles recorded during the last frame through find/findAll, and window
 * rectangles through windowRect. Clicks and key presses run frames of their own, so rectangles
 * read afterwards reflect that input.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/drive_work.h"
#include "support/drive_fixture.h"
#include "ui/backup_time.h"
#include "ui/frame.h"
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

// Searches every triangle drawn in the item's own window that overlaps the item's rectangle. A
// background or frame color in that area matches too, which is why a positive check may need a
// negative one beside it, as with the body-text check below.
bool drawnIn(const WindowHarness& window, const FoundItem& item, ImU32 color) {
    const auto colors = window.ui.colorsIn(item.min, item.max, item.window);
    return std::find(colors.begin(), colors.end(), color) != colors.end();
}

TEST(WindowFrame, TheFooterRunsAlongTheBottomAndTheCentralAreaFillsTheRest) {
    WindowHarness window;
    // More than one frame lets window sizes settle before any rectangle is read.
    window.frames(2);
    const auto footer = window.ui.windowRect("##footer");
    const auto central = window.ui.windowRect("##main");
    ASSERT_TRUE(footer && central);
    // The expected edges are the harness's default display, 640 wide and 720 tall: the footer
    // spans the full width and ends at the bottom edge.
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
    // At width 380 the about button drops below the disclaimer, but the disclaimer stays on one
    // line. At width 150 the disclaimer itself wraps.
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
        // A single line is at most one small-font height tall, so the comparison is true exactly
        // when the disclaimer did not wrap. Two lines would be about twice that height and give
        // false, as the 150 case expects.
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
    // A second click still leaves the flag true: the button only sets showAbout, it does not
    // toggle it.
    ASSERT_TRUE(window.click("About & licenses"));
    EXPECT_TRUE(window.app.showAbout);
}

TEST(WindowFrame, TextStylesSmallHeadingStrongAndBody) {
    FixtureDrive drive({"Rock/a.mp3"});
    WindowHarness window;
    loadDrive(window.app, drive.root());
    window.app.status.text = "Done! a status";
    window.frames(2);
    // Opening the folder shows its songs together with the drag hint whose height is checked
    // below.
    ASSERT_TRUE(window.click("Rock (1 songs)"));
    window.frames();

    const auto& fonts = window.ui.fonts();
    // Returns the height of the first item with this label. A missing label records a failure and
    // yields 0, so the remaining checks still run.
    const auto height = [&](std::string_view label) {
        const auto item = window.ui.find(label);
        EXPECT_TRUE(item) << label;
        return item ? item->max.y - item->min.y : 0.0f;
    };
    // A single-line item is exactly as tall as its font, so its height reveals which font drew it.
    EXPECT_EQ(height(kDisclaimer), fonts.small->FontSize);
    EXPECT_EQ(height(kHint), fonts.small->FontSize);
    EXPECT_EQ(height("Backups"), fonts.heading->FontSize);
    EXPECT_EQ(height("Headphones:"), fonts.body->FontSize);

    EXPECT_TRUE(drawnIn(window, *window.ui.find("Backups"), theme::kStrongText));
    EXPECT_TRUE(drawnIn(window, *window.ui.find("Done! a status"), theme::kStrongText));
    EXPECT_TRUE(drawnIn(window, *window.ui.find("Headphones:"), theme::kBodyText));
    // drawnIn accepts any color found in the area, so this rules out the body label also being
    // drawn in the strong color.
    EXPECT_FALSE(drawnIn(window, *window.ui.find("Headphones:"), theme::kStrongText));
}

TEST(WindowFrame, CreatePlaylistsCanBeReachedAndPressedWithTheKeyboard) {
    FixtureDrive drive({"Rock/a.mp3"});
    WindowHarness window;
    loadDrive(window.app, drive.root());
    window.frames(2);
    const auto create = window.ui.find("Create playlists");
    ASSERT_TRUE(create);

    // Down arrow moves keyboard focus from item to item. The limit of 20 presses makes a button
    // that focus never reaches fail the assertion below instead of looping forever.
    for (int presses = 0; presses < 20 && window.ui.navId() != create->id; ++presses) {
        window.pressKey(ImGuiKey_DownArrow);
    }
    ASSERT_EQ(window.ui.navId(), create->id);
    window.pressKey(ImGuiKey_Space);
    // Space activates the focused button. finishDriveWork then waits for the background job and
    // draws a frame, and the single new backup entry is the visible result.
    window.finishDriveWork();
    EXPECT_EQ(window.app.backups.size(), 1U);
}

}  // namespace
}  // namespace lapsong

namespace lapsong {
namespace {

// At the smallest window size, at scales 1 and 2, every control lies whole inside the window and
// inside its scrolling area.
TEST(WindowFrame, AtTheMinimumSizeEveryControlFits) {
    // The long drive path, the three backups (one renamed to a long name) and the long warning
    // status make the widest content the window has to fit.
    App app = testing::appWithFolders({testing::folderWithSongs("Rock", {"a.mp3", "b.mp3"})});
    app.drivePath = "/media/a/very/long/path/to/the/headphones/that/does/not/fit/into/a/narrow/window";
    app.backups = {"2026-12-16T13-28-46Z-12", "2026-12-16T13-28-46Z", "a backup folder someone renamed to a long name"};
    app.status = warningStatus(
        "Restored playlists from 2026-12-16T13-28-46Z, but your music changed since that backup, so some songs in "
        "those playlists may be wrong. Safely eject your headphones now.");
    for (const float scale : {1.0f, 2.0f}) {
        SCOPED_TRACE(scale);
        // The window's pixel size scales with pixels per point, so scale 2 tests the same layout
        // in points.
        const ImVec2 size(kMinimumWindowWidth * scale, kMinimumWindowHeight * scale);
        WindowHarness window(app, size, scale);
        window.frames(2);
        ASSERT_TRUE(window.click("Rock (2 songs)"));
        // Moves the pointer off the clicked row to the window's corner and settles, so layout is
        // measured without the pointer over the list.
        window.moveTo(ImVec2(1.0f, 1.0f));
        window.frames(2);
        const auto backups = window.ui.windowRect("##backups");
        const auto folders = window.ui.windowRect("##folders");
        ASSERT_TRUE(backups && folders);
        for (const char* label :
             {"Refresh", "Browse…", "Name (A to Z)", "Create playlists", "Restore", "Delete", "About & licenses"}) {
            SCOPED_TRACE(label);
            const auto all = window.ui.findAll(label);
            // findAll returns every occurrence of a label, for example a Restore and a Delete for
            // each of the three backups, and every one must lie inside the window.
            ASSERT_FALSE(all.empty());
            for (const FoundItem& item : all) {
                EXPECT_GE(item.min.x, 0.0f);
                EXPECT_LE(item.max.x, size.x);
                EXPECT_LE(item.max.y, size.y);
            }
        }
        // Each backup row's buttons within the list, after the time, and the rows all in view.
        const auto restores = window.ui.findAll("Restore");
        const auto deletes = window.ui.findAll("Delete");
        ASSERT_EQ(restores.size(), 3U);
        ASSERT_EQ(deletes.size(), 3U);
        const auto time = window.ui.find(backupTimeText("2026-12-16T13-28-46Z-12"));
        ASSERT_TRUE(time.has_value());
        EXPECT_LT(time->max.x, restores[0].min.x);
        for (const FoundItem& button : deletes) {
            // Subtracting the scrollbar width keeps buttons clear of where a vertical scrollbar
            // would sit.
            EXPECT_LE(button.max.x, backups->max.x - ImGui::GetStyle().ScrollbarSize);
            EXPECT_LE(button.max.y, backups->max.y);
        }
        const auto selector = window.ui.find("Name (A to Z)");
        EXPECT_LE(selector->max.x, folders->max.x - ImGui::GetStyle().ScrollbarSize);
    }
}

}  // namespace
}  // namespace lapsong
