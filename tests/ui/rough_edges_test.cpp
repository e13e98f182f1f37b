// Long names, narrow windows, failure colours and long backup lists.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "playlists/file_access.h"
#include "ui/backup_time.h"
#include "ui/harness.h"
#include "ui/theme.h"
#include "ui/ui_fixtures.h"

namespace lapsong {
namespace {

using testing::appWithFolders;
using testing::folderWithSongs;
using testing::FoundItem;
using testing::WindowHarness;

// True when the given colour is among the colours drawn inside the item's rectangle, looked up in
// the window the item was found in.
bool drawnIn(const WindowHarness& window, const FoundItem& item, ImU32 color) {
    const auto colors = window.ui.colorsIn(item.min, item.max, item.window);
    return std::find(colors.begin(), colors.end(), color) != colors.end();
}

// Names are numbered down from count, so for count 3 the list is ...-3, ...-2, ...-1; front() is
// the highest number and back() is always suffix 1.
App appWithBackups(std::size_t count) {
    App app = appWithFolders({});
    for (std::size_t i = 0; i < count; ++i) app.backups.push_back(fmt::format("2026-01-01T00-00-00Z-{}", count - i));
    return app;
}

// The colour follows the status's kind, never its words: a success that reads like a failure
// stays in strong text, and the other way round.
TEST(RoughEdges, StatusesAreColouredByTheirKind) {
    struct Case {
        Status status;
        ImU32 colour;
    };
    const Case cases[] = {
        {failureStatusOf("Something went wrong: Input/output error (os error 5)"), theme::kErrorText},
        {failureStatusOf("/media/stick doesn't look like Suunto headphones: it needs a MUSIC folder and a "
                         "SYSTEM/allsong.lst file."),
         theme::kErrorText},
        {failureStatusOf("a failure worded like a success. Safely eject your headphones now."), theme::kErrorText},
        {warningStatus("Restored playlists from x, but your music changed since that backup, so some songs in those "
                       "playlists may be wrong. Safely eject your headphones now."),
         theme::kWarningText},
        {successStatus("Done! Your old playlists were backed up as x. Safely eject your headphones now."),
         theme::kStrongText},
        {successStatus("Something went wrong: only the words of a failure"), theme::kStrongText},
        {infoStatus("an ordinary line"), theme::kStrongText},
    };
    // Every case is checked against all three colours, so a status passes only if its own colour
    // is drawn and the other two are not.
    const ImU32 colours[] = {theme::kErrorText, theme::kWarningText, theme::kStrongText};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status.text);
        App app = appWithFolders({});
        app.status = c.status;
        WindowHarness window(std::move(app));
        window.frames(2);
        const auto shown = window.ui.find(c.status.text);
        ASSERT_TRUE(shown);
        // The expectation is true for exactly one colour per case; streaming the colour names
        // which check failed.
        for (const ImU32 colour : colours) EXPECT_EQ(drawnIn(window, *shown, colour), colour == c.colour) << colour;
    }
}

TEST(RoughEdges, TenThousandBackupsDrawOnlyTheRowsInViewAndScrollToTheLast) {
    WindowHarness window(appWithBackups(10'000));
    window.frames(3);
    const std::vector<FoundItem> restores = window.ui.findAll("Restore");
    ASSERT_FALSE(restores.empty());
    // Ten thousand rows but fewer than 60 Restore buttons found means only the rows in view are
    // submitted each frame.
    EXPECT_LT(restores.size(), 60U);
    EXPECT_TRUE(window.ui.shows(backupTimeText(window.app.backups.front())));

    // The list keeps its full height: scrolled to the end, the last backup is there.
    const auto area = window.ui.windowRect("##backups");
    ASSERT_TRUE(area);
    // The mouse is parked in the middle of the backups list so the wheel events scroll that child
    // window rather than the main one.
    window.moveTo(ImVec2((area->min.x + area->max.x) / 2, (area->min.y + area->max.y) / 2));
    const std::string last = backupTimeText(window.app.backups.back());
    // A negative wheel scrolls down; up to 2000 steps of 100 each, stopping as soon as the last
    // row appears.
    for (int i = 0; i < 2000 && !window.ui.shows(last); ++i) window.wheel(-100.0f);
    EXPECT_TRUE(window.ui.shows(last));
}

TEST(RoughEdges, RestoreButtonsLineUpAndALongBackupNameIsCutWithItsWholeNameInATooltip) {
    App app = appWithBackups(0);
    const std::string longName = "a backup folder that someone renamed to something far too long to fit";
    // Three names of very different lengths, including a one-character one, so the button column
    // cannot depend on name width.
    app.backups = {"2026-01-01T00-00-00Z", "x", longName};
    WindowHarness window(std::move(app));
    window.frames(3);
    const auto restores = window.ui.findAll("Restore");
    ASSERT_EQ(restores.size(), 3U);
    // Equal left edges mean the buttons sit in one column whatever the name length.
    EXPECT_EQ(restores[0].min.x, restores[1].min.x);
    EXPECT_EQ(restores[0].min.x, restores[2].min.x);

    const auto cut = window.ui.find(longName);
    ASSERT_TRUE(cut);
    // The long name is clipped before it reaches its row's Restore button.
    EXPECT_LT(cut->max.x, restores[2].min.x);
    // Before hovering, the name is found only once, in the row itself.
    EXPECT_EQ(window.ui.findAll(longName).size(), 1U);
    // Hovering the clipped name opens its tooltip after the following frames.
    window.moveTo(cut->center());
    window.frames(2);
    // The tooltip shows the name once more, whole, in a tooltip window.
    const auto shown = window.ui.findAll(longName);
    const auto tooltip = std::find_if(shown.begin(), shown.end(), [](const FoundItem& item) {
        return item.window.find("Tooltip") != std::string::npos;
    });
    // Exactly two matches after hovering: the clipped row text and the tooltip copy, found by its
    // window name containing "Tooltip".
    ASSERT_EQ(shown.size(), 2U);
    ASSERT_NE(tooltip, shown.end());
    // The tooltip copy is wider than the clipped row text, showing it is not cut.
    EXPECT_GT(tooltip->max.x - tooltip->min.x, cut->max.x - cut->min.x);
}

TEST(RoughEdges, ANarrowWindowKeepsTheDriveRowButtonsAndTheAboutWindowWhole) {
    App app = appWithFolders({folderWithSongs("Rock", {"a.mp3"})});
    app.drivePath = "/media/a/very/long/path/to/the/headphones/that/does/not/fit/into/a/narrow/window";
    WindowHarness window(std::move(app));
    window.frames(2);
    // The About window is opened once and stays open while the display is resized in the loop.
    ASSERT_TRUE(window.click("About & licenses"));
    window.frames(2);

    // Both widths are checked in one run, so the layout must also recover after shrinking from 360
    // to 280.
    for (const float width : {360.0f, 280.0f}) {
        SCOPED_TRACE(width);
        window.ui.setDisplaySize(ImVec2(width, 300.0f));
        window.frames(3);
        const auto refresh = window.ui.find("Refresh");
        const auto browse = window.ui.find("Browse…");
        const auto selector = window.ui.find(displayPath(*window.app.drivePath));
        ASSERT_TRUE(refresh && browse && selector);
        EXPECT_LE(browse->max.x, width);
        EXPECT_LT(selector->max.x, refresh->min.x);
        EXPECT_LT(refresh->max.x, browse->min.x);
        // The Browse button's top above the selector's bottom means both sit on the same row
        // rather than wrapping.
        EXPECT_LT(browse->min.y, selector->max.y);  // one row

        const auto about = window.ui.windowRect("About");
        ASSERT_TRUE(about);
        // The About window must stay fully inside the 300-high display at each width.
        EXPECT_GE(about->min.x, 0.0f);
        EXPECT_GE(about->min.y, 0.0f);
        EXPECT_LE(about->max.x, width);
        EXPECT_LE(about->max.y, 300.0f);
    }
}

}  // namespace
}  // namespace lapsong
