// The window used with the keyboard only: Tab order, Enter, Escape, arrows into the scroll areas
// and moving a song with Alt+arrows.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include <fmt/format.h>
#include <vector>

#include "playlists/file_access.h"
#include "playlists/song_order.h"
#include "ui/harness.h"
#include "ui/ui_fixtures.h"

namespace lapsong {
namespace {

using testing::appWithFolders;
using ::testing::ElementsAre;
using testing::folderWithSongs;
using testing::FoundItem;
using testing::WindowHarness;

// A drive with one folder of three songs and two backups; the drive path is the selector's text.
App keyboardApp() {
    App app = appWithFolders({folderWithSongs("Rock", {"a.mp3", "b.mp3", "c.mp3"})});
    app.backups = {"2026-01-02T00-00-00Z", "2026-01-01T00-00-00Z"};
    return app;
}

// The label of the item the keyboard focus is on, or "" when none.
std::string focused(const WindowHarness& window) {
    for (const FoundItem& item : window.ui.items()) {
        if (item.id != 0 && item.id == window.ui.navId()) return item.label;
    }
    return "";
}

void pressWith(WindowHarness& window, ImGuiKey key, bool shift, bool alt) {
    window.ui.setModifiers(false, shift, alt);
    window.pressKey(key);
    window.ui.setModifiers(false, false, false);
}

std::vector<std::string> tabThrough(WindowHarness& window, int presses, bool shift) {
    std::vector<std::string> visited;
    for (int i = 0; i < presses; ++i) {
        pressWith(window, ImGuiKey_Tab, shift, false);
        visited.push_back(focused(window));
    }
    return visited;
}

TEST(Keyboard, TabAndShiftTabVisitEveryControlInReadingOrderAcrossPanelsAndFooter) {
    WindowHarness window(keyboardApp());
    window.frames(2);
    const std::string drive = displayPath(*window.app.drivePath);
    EXPECT_THAT(tabThrough(window, 12, false),
                ElementsAre(drive, "Eject", "Refresh", "Browse…", "Rock (3 songs)", "Create playlists", "Restore",
                            "Delete", "Restore", "Delete", "About & licenses", drive));
    EXPECT_THAT(tabThrough(window, 3, true), ElementsAre("About & licenses", "Delete", "Restore"));

    // With the About window open, its controls come after the footer's.
    ASSERT_TRUE(window.click("About & licenses"));
    window.frames(2);
    std::vector<std::string> visited = tabThrough(window, 14, false);
    const auto link = std::find_if(visited.begin(), visited.end(),
                                   [](const std::string& label) { return label.starts_with("https://"); });
    ASSERT_NE(link, visited.end());
    ASSERT_LT(link + 2, visited.end());
    EXPECT_EQ(*(link - 1), "About & licenses");
    EXPECT_EQ(*(link + 1), "License");
    EXPECT_EQ(*(link + 2), "Third-party licenses");
}

TEST(Keyboard, EnterAndKeypadEnterActivateLikeSpace) {
    for (const ImGuiKey key : {ImGuiKey_Enter, ImGuiKey_KeyPadEnter}) {
        SCOPED_TRACE(key);
        WindowHarness window(keyboardApp());
        window.frames(2);
        // A section header opens.
        while (focused(window) != "Rock (3 songs)") pressWith(window, ImGuiKey_Tab, false, false);
        window.pressKey(key);
        window.frames(2);
        EXPECT_TRUE(window.ui.shows("Name (A to Z)"));

        // The order selector opens, an entry is chosen with the arrows and Enter.
        while (focused(window) != "Name (A to Z)") window.pressKey(ImGuiKey_DownArrow);
        window.pressKey(key);
        window.frames(2);
        EXPECT_EQ(window.ui.findAll("Name (A to Z)").size(), 2U);  // closed text and list entry
        window.pressKey(ImGuiKey_DownArrow);
        window.pressKey(key);
        window.frames(2);
        EXPECT_EQ(folderOrder(window.app, 0)->sortMode, SortMode::NameDescending);

        // The footer's button.
        while (focused(window) != "About & licenses") pressWith(window, ImGuiKey_Tab, false, false);
        window.pressKey(key);
        EXPECT_TRUE(window.app.showAbout);
    }
}

TEST(Keyboard, EscapeClosesAnOpenDropDownFirstAndThenTheAboutWindow) {
    WindowHarness window(keyboardApp());
    window.app.drives = {*window.app.drivePath};
    window.frames(2);
    ASSERT_TRUE(window.click("About & licenses"));
    window.frames(2);
    ASSERT_TRUE(window.app.showAbout);
    window.pressKey(ImGuiKey_Escape);
    window.frames(2);
    EXPECT_FALSE(window.app.showAbout);
    EXPECT_FALSE(window.ui.windowRect("About").has_value() && window.ui.shows("License"));

    // An open drop-down closes on Escape and leaves the About window alone.
    ASSERT_TRUE(window.click("About & licenses"));
    window.frames(2);
    ASSERT_TRUE(window.click(displayPath(*window.app.drivePath)));
    window.frames(2);
    ASSERT_EQ(window.ui.findAll(displayPath(*window.app.drivePath)).size(), 2U);
    window.pressKey(ImGuiKey_Escape);
    window.frames(2);
    EXPECT_EQ(window.ui.findAll(displayPath(*window.app.drivePath)).size(), 1U);
    EXPECT_TRUE(window.app.showAbout);
}

TEST(Keyboard, ArrowsGoIntoThePlanAndTheBackupsWithoutSpace) {
    WindowHarness window(keyboardApp());
    window.frames(2);
    ASSERT_TRUE(window.click("Rock (3 songs)"));
    window.moveTo(ImVec2(-100.0f, -100.0f));
    const auto rows = testing::songRows(window.ui);
    ASSERT_EQ(rows.size(), 3U);

    std::vector<std::string> visited;
    for (int i = 0; i < 12; ++i) {
        window.pressKey(ImGuiKey_DownArrow);
        visited.push_back(focused(window));
    }
    EXPECT_NE(std::find(visited.begin(), visited.end(), rows[0].label), visited.end());
    EXPECT_NE(std::find(visited.begin(), visited.end(), rows[2].label), visited.end());
    EXPECT_NE(std::find(visited.begin(), visited.end(), "Restore"), visited.end());
    // Arrows never stop on the scroll areas themselves.
    EXPECT_EQ(std::find(visited.begin(), visited.end(), ""), visited.end());
}

TEST(Keyboard, AltUpAndAltDownMoveTheFocusedSongAndTheFolderTurnsCustom) {
    WindowHarness window(keyboardApp());
    window.frames(2);
    ASSERT_TRUE(window.click("Rock (3 songs)"));
    window.moveTo(ImVec2(-100.0f, -100.0f));
    while (focused(window) != "  1. a.mp3") window.pressKey(ImGuiKey_DownArrow);

    pressWith(window, ImGuiKey_DownArrow, false, true);
    const MusicFolder& folder = loadedLibrary(window.app)->folders[0];
    FolderOrder& order = *folderOrder(window.app, 0);
    EXPECT_EQ(order.sortMode, SortMode::Custom);
    EXPECT_EQ(songOrder(folder, order), (std::vector<std::size_t>{1, 0, 2}));
    window.frames(2);
    EXPECT_EQ(focused(window), "  2. a.mp3");  // the focus stays with the song

    pressWith(window, ImGuiKey_DownArrow, false, true);
    pressWith(window, ImGuiKey_DownArrow, false, true);  // already last: nothing
    EXPECT_EQ(songOrder(folder, order), (std::vector<std::size_t>{1, 2, 0}));
    pressWith(window, ImGuiKey_UpArrow, false, true);
    pressWith(window, ImGuiKey_UpArrow, false, true);
    pressWith(window, ImGuiKey_UpArrow, false, true);  // already first: nothing
    EXPECT_EQ(songOrder(folder, order), (std::vector<std::size_t>{0, 1, 2}));
    window.frames(2);
    EXPECT_EQ(focused(window), "  1. a.mp3");
}

TEST(Keyboard, AltDownCarriesASongThroughALongFolderAndKeepsItInView) {
    std::vector<std::string> names;
    for (int i = 0; i < 300; ++i) names.push_back(fmt::format("Song {:03}.mp3", i));
    WindowHarness window(appWithFolders({folderWithSongs("Big", names)}));
    window.frames(2);
    ASSERT_TRUE(window.click("Big (300 songs)"));
    window.moveTo(ImVec2(-100.0f, -100.0f));
    while (focused(window) != "  1. Song 000.mp3") window.pressKey(ImGuiKey_DownArrow);
    for (int i = 0; i < 120; ++i) pressWith(window, ImGuiKey_DownArrow, false, true);
    window.frames(2);
    EXPECT_EQ(songOrder(loadedLibrary(window.app)->folders[0], *folderOrder(window.app, 0))[120], 0U);
    EXPECT_EQ(focused(window), "121. Song 000.mp3");
    const auto row = window.ui.find("121. Song 000.mp3");
    const auto area = window.ui.windowRect("##folders");
    ASSERT_TRUE(row && area);
    EXPECT_GE(row->min.y, area->min.y);
    EXPECT_LE(row->max.y, area->max.y);
}

}  // namespace
}  // namespace lapsong

namespace lapsong {
namespace {

TEST(Keyboard, TheDeleteQuestionStartsOnCancelAndTabStaysBetweenItsTwoButtons) {
    WindowHarness window(keyboardApp());
    window.frames(2);
    // Asked by keyboard: Enter on the row's "Delete", then Enter again must not delete.
    while (focused(window) != "Delete") pressWith(window, ImGuiKey_Tab, false, false);
    window.pressKey(ImGuiKey_Enter);
    window.frames(2);
    ASSERT_TRUE(window.app.backupToDelete.has_value());
    EXPECT_EQ(focused(window), "Cancel");
    EXPECT_THAT(tabThrough(window, 3, false), ElementsAre("Delete", "Cancel", "Delete"));
    EXPECT_THAT(tabThrough(window, 2, true), ElementsAre("Cancel", "Delete"));
    pressWith(window, ImGuiKey_Tab, false, false);
    window.pressKey(ImGuiKey_Enter);
    window.frames(2);
    EXPECT_FALSE(window.app.backupToDelete.has_value());
    EXPECT_EQ(window.app.backups.size(), 2U);
    EXPECT_FALSE(window.job.busy());

    // Asked by mouse: the focus is shown on "Cancel" all the same, and Escape cancels too.
    for (const ImGuiKey answer : {ImGuiKey_Enter, ImGuiKey_Escape}) {
        SCOPED_TRACE(answer);
        ASSERT_TRUE(window.click("Delete", 1));
        window.frames(2);
        ASSERT_TRUE(window.app.backupToDelete.has_value());
        EXPECT_EQ(focused(window), "Cancel");
        window.pressKey(answer);
        window.frames(2);
        EXPECT_FALSE(window.app.backupToDelete.has_value());
        EXPECT_FALSE(window.job.busy());
    }
}

// Forty folders are one tab stop, as a tree view is: Tab enters it, and leaves it from any of its
// headers or songs for "Create playlists"; Shift+Tab comes back to where the focus was.
TEST(Keyboard, TheFolderListIsOneTabStopEnteredWhereTheFocusWasLast) {
    std::vector<MusicFolder> folders;
    for (int i = 0; i < 40; ++i) folders.push_back(folderWithSongs(fmt::format("Folder {:02}", i), {"a.mp3", "b.mp3"}));
    App app = appWithFolders(std::move(folders));
    app.backups = {"2026-01-02T00-00-00Z"};
    WindowHarness window(std::move(app));
    window.frames(2);
    const std::string drive = displayPath(*window.app.drivePath);
    EXPECT_THAT(tabThrough(window, 7, false), ElementsAre(drive, "Eject", "Refresh", "Browse…", "Folder 00 (2 songs)",
                                                          "Create playlists", "Restore"));

    // Into the list, down the headers with the arrows, open one with Right and go to its songs.
    EXPECT_THAT(tabThrough(window, 3, true), ElementsAre("Create playlists", "Folder 00 (2 songs)", "Browse…"));
    pressWith(window, ImGuiKey_Tab, false, false);
    window.pressKey(ImGuiKey_DownArrow);
    window.frames(2);
    ASSERT_EQ(focused(window), "Folder 01 (2 songs)");
    window.pressKey(ImGuiKey_RightArrow);
    window.frames(2);
    ASSERT_TRUE(window.ui.shows("  2. b.mp3"));
    while (focused(window) != "  2. b.mp3") window.pressKey(ImGuiKey_DownArrow);

    // Out of the list from a song, and back to that song.
    EXPECT_THAT(tabThrough(window, 1, false), ElementsAre("Create playlists"));
    EXPECT_THAT(tabThrough(window, 1, true), ElementsAre("  2. b.mp3"));

    // Left on the header closes the folder again.
    while (focused(window) != "Folder 01 (2 songs)") window.pressKey(ImGuiKey_UpArrow);
    window.pressKey(ImGuiKey_LeftArrow);
    window.frames(2);
    EXPECT_FALSE(window.ui.shows("  2. b.mp3"));
    EXPECT_EQ(focused(window), "Folder 01 (2 songs)");
}

TEST(Keyboard, ArrowsHomeAndEndReachFoldersOutOfViewAndScrollToThem) {
    std::vector<MusicFolder> folders;
    for (int i = 0; i < 500; ++i)
        folders.push_back(folderWithSongs(fmt::format("Folder {:03}", i), {"a.mp3", "b.mp3"}));
    WindowHarness window(appWithFolders(std::move(folders)));
    window.frames(2);
    const auto area = window.ui.windowRect("##folders");
    ASSERT_TRUE(area);
    const auto focusedInView = [&] {
        const std::optional<FoundItem> item = window.ui.find(focused(window));
        return item && item->min.y >= area->min.y - 1.0f && item->max.y <= area->max.y + 1.0f;
    };
    while (focused(window) != "Folder 000 (2 songs)") pressWith(window, ImGuiKey_Tab, false, false);

    // Down well past the bottom of the view, one folder at a time.
    for (int i = 1; i <= 60; ++i) {
        window.pressKey(ImGuiKey_DownArrow);
        ASSERT_EQ(focused(window), fmt::format("Folder {:03} (2 songs)", i));
    }
    window.frames(2);
    EXPECT_TRUE(focusedInView());

    // End and Home go to the last and the first folder, wherever the view is.
    window.pressKey(ImGuiKey_End);
    window.frames(2);
    EXPECT_EQ(focused(window), "Folder 499 (2 songs)");
    EXPECT_TRUE(focusedInView());
    window.pressKey(ImGuiKey_UpArrow);
    EXPECT_EQ(focused(window), "Folder 498 (2 songs)");
    window.pressKey(ImGuiKey_Home);
    window.frames(2);
    EXPECT_EQ(focused(window), "Folder 000 (2 songs)");
    EXPECT_TRUE(focusedInView());

    for (int i = 0; i < 30; ++i) window.pressKey(ImGuiKey_DownArrow);
    const std::string left = focused(window);
    ASSERT_EQ(left, "Folder 030 (2 songs)");

    // Out of the list and back: the focus returns to the folder it left, scrolled away or not.
    pressWith(window, ImGuiKey_Tab, false, false);
    ASSERT_NE(focused(window), left);
    window.moveTo(ImVec2(area->min.x + 50.0f, area->min.y + 50.0f));
    for (int i = 0; i < 40; ++i) window.wheel(-10.0f);
    pressWith(window, ImGuiKey_Tab, true, false);
    EXPECT_EQ(focused(window), left);
    window.frames(2);
    EXPECT_TRUE(focusedInView());
}

}  // namespace
}  // namespace lapsong
