#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "playlists/backups.h"
#include "playlists/file_access.h"
#include "app/drive_work.h"
#include "playlists/song_order.h"
#include "support/loaded_app.h"
#include "support/drive_fixture.h"
#include "ui/backup_time.h"
#include "ui/harness.h"
#include "ui/theme.h"
#include "ui/ui_fixtures.h"

namespace lapsong {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using testing::FixtureDrive;
using ::testing::HasSubstr;
using testing::readFile;
using testing::TempDir;
using testing::WindowHarness;

constexpr std::string_view kNoHeadphones =
    "No headphones found. Connect them with the USB cable and press Refresh, or use Browse… to pick the drive.";
constexpr std::string_view kNoBackups = "No backups yet. One is made automatically every time you create playlists.";

std::string rejection(const fs::path& folder) {
    return fmt::format("{} doesn't look like Suunto headphones: it needs a MUSIC folder and a SYSTEM/allsong.lst file.",
                       displayPath(folder));
}

using lapsong::testing::loadedApp;

bool drawnIn(const WindowHarness& window, std::string_view label, ImU32 color) {
    const auto item = window.ui.find(label);
    if (!item) return false;
    const auto colors = window.ui.colorsIn(item->min, item->max);
    return std::find(colors.begin(), colors.end(), color) != colors.end();
}

TEST(MainPanel, WithoutHeadphonesShowsTheDriveRowAndTheHintOnly) {
    WindowHarness window;
    window.frames(2);

    EXPECT_TRUE(window.ui.shows("Headphones:"));
    EXPECT_TRUE(window.ui.shows("choose…"));
    EXPECT_TRUE(window.ui.shows("Refresh"));
    EXPECT_TRUE(window.ui.shows("Browse…"));
    EXPECT_TRUE(window.ui.shows(kNoHeadphones));
    EXPECT_FALSE(window.ui.shows("Backups"));
    EXPECT_FALSE(window.ui.shows("Create playlists"));
    // The row does not wrap: every control sits on the first line.
    const auto browse = window.ui.find("Browse…");
    const auto label = window.ui.find("Headphones:");
    ASSERT_TRUE(browse && label);
    EXPECT_LT(browse->min.y, label->max.y);
}

TEST(MainPanel, ARejectedBrowseShowsWhyInTheErrorColourAndKeepsTheLoadedDrive) {
    FixtureDrive drive({"Rock/a.mp3"});
    TempDir notHeadphones;
    WindowHarness window(loadedApp(drive.root()));
    const Library before = *loadedLibrary(window.app);
    window.pickedFolder = std::optional<fs::path>(notHeadphones.path());
    window.frames(2);

    ASSERT_TRUE(window.click("Browse…"));
    window.finishDriveWork();
    EXPECT_EQ(window.pickFolderCalls, 1);
    EXPECT_EQ(window.app.status.text, rejection(notHeadphones.path()));
    EXPECT_EQ(window.app.drivePath, drive.root());
    EXPECT_EQ(*loadedLibrary(window.app), before);

    window.frames();
    EXPECT_TRUE(window.ui.shows(displayPath(drive.root())));  // still on the closed selector
    EXPECT_TRUE(drawnIn(window, window.app.status.text, theme::kErrorText));
    EXPECT_FALSE(drawnIn(window, window.app.status.text, theme::kStrongText));
    EXPECT_FALSE(window.ui.shows(kNoHeadphones));
}

TEST(MainPanel, ARejectedBrowseWithoutHeadphonesShowsTheHintAndTheStatus) {
    TempDir notHeadphones;
    WindowHarness window;
    window.pickedFolder = std::optional<fs::path>(notHeadphones.path());
    window.frames(2);
    ASSERT_TRUE(window.click("Browse…"));
    window.finishDriveWork();

    // A status set by a load shows in the frame that takes in the load's outcome.
    EXPECT_TRUE(window.ui.shows(rejection(notHeadphones.path())));
    EXPECT_TRUE(window.ui.shows(kNoHeadphones));
    EXPECT_FALSE(window.ui.shows("Backups"));
    EXPECT_FALSE(window.app.drivePath.has_value());
}

TEST(MainPanel, CancellingOrFailingToOpenTheFolderChooser) {
    FixtureDrive drive({"Rock/a.mp3"});
    WindowHarness window(loadedApp(drive.root()));
    window.app.status.text = "an earlier status";
    const App before = window.app;
    window.frames(2);

    ASSERT_TRUE(window.click("Browse…"));
    EXPECT_EQ(window.pickFolderCalls, 1);
    EXPECT_EQ(window.app.status.text, before.status.text);
    EXPECT_EQ(window.app.drivePath, before.drivePath);
    EXPECT_EQ(window.app.library, before.library);
    EXPECT_EQ(window.app.backups, before.backups);

    window.pickedFolder = fail("Failed to open a display");
    ASSERT_TRUE(window.click("Browse…"));
    EXPECT_EQ(window.app.status.text, "Something went wrong: Failed to open a display");
    EXPECT_EQ(window.app.library, before.library);
}

TEST(MainPanel, BrowseToHeadphonesThatDiscoveryDidNotFind) {
    FixtureDrive found({"Rock/a.mp3"});
    FixtureDrive picked({"Jazz/b.mp3"});
    App app = loadedApp(found.root());
    app.drives = {found.root()};
    WindowHarness window(std::move(app));
    window.pickedFolder = std::optional<fs::path>(picked.root());
    window.frames(2);

    ASSERT_TRUE(window.click("Browse…"));
    window.finishDriveWork();
    EXPECT_EQ(window.app.drivePath, picked.root());
    EXPECT_THAT(window.app.drives, ElementsAre(found.root()));  // never added to the list
    window.frames();
    EXPECT_TRUE(window.ui.shows(displayPath(picked.root())));
    EXPECT_TRUE(window.ui.shows("Jazz (1 songs)"));

    // Its entry is not among the selector's, and no entry is drawn as selected.
    ASSERT_TRUE(window.click(displayPath(picked.root())));
    window.frames();
    const auto entry = window.ui.find(displayPath(found.root()));
    ASSERT_TRUE(entry);
    EXPECT_EQ(window.ui.findAll(displayPath(picked.root())).size(), 1U);  // the closed selector only
    const auto colors = window.ui.colorsIn(entry->min, entry->max, entry->window);
    EXPECT_EQ(std::count(colors.begin(), colors.end(), ImGui::GetColorU32(ImGuiCol_Header)), 0);
}

TEST(DriveSelector, ListsTheDrivesWithTheChosenOneSelectedAndLoadsAClickedEntry) {
    FixtureDrive first({"Rock/a.mp3"});
    FixtureDrive second({"Jazz/b.mp3", "Pop/c.mp3"});
    App app = loadedApp(first.root());
    app.drives = {first.root(), second.root()};
    WindowHarness window(std::move(app));
    window.frames(2);

    ASSERT_TRUE(window.click(displayPath(first.root())));  // opens the list
    window.frames();
    const auto entries = window.ui.findAll(displayPath(first.root()));
    ASSERT_EQ(entries.size(), 2U);  // the closed selector, then its entry
    const auto secondEntry = window.ui.find(displayPath(second.root()));
    ASSERT_TRUE(secondEntry);
    EXPECT_LT(entries[1].max.y, secondEntry->min.y + 1.0f);  // in list order
    const ImU32 selectedFill = ImGui::GetColorU32(ImGuiCol_Header);
    // Inside each entry, clear of the edges it shares with its neighbours, in the list's own window
    // (the window below it is not hidden from the draw data).
    const auto colorsWithin = [&](const testing::FoundItem& item) {
        return window.ui.colorsIn(ImVec2(item.min.x + 2, item.min.y + 2), ImVec2(item.max.x - 2, item.max.y - 2),
                                  item.window);
    };
    const auto firstColors = colorsWithin(entries[1]);
    const auto secondColors = colorsWithin(*secondEntry);
    EXPECT_NE(std::find(firstColors.begin(), firstColors.end(), selectedFill), firstColors.end());
    EXPECT_EQ(std::find(secondColors.begin(), secondColors.end(), selectedFill), secondColors.end());

    window.clickAt(secondEntry->center());
    window.finishDriveWork();
    EXPECT_EQ(window.app.drivePath, second.root());
    ASSERT_NE(loadedLibrary(window.app), nullptr);
    EXPECT_EQ(loadedLibrary(window.app)->folders.size(), 2U);
    EXPECT_TRUE(window.ui.shows("2 playlists will be created, one per music folder:"));
}

TEST(DriveSelector, ChoosingTheCurrentDriveAgainReloadsIt) {
    FixtureDrive drive({"Rock/a.mp3", "Rock/b.mp3"});
    App app = loadedApp(drive.root());
    app.drives = {drive.root()};
    setSortMode(loadedLibrary(app)->folders[0], *folderOrder(app, 0), SortMode::NameDescending);
    app.status.text = "Done! an earlier action";
    WindowHarness window(std::move(app));
    window.frames(2);

    ASSERT_TRUE(window.click(displayPath(drive.root())));
    window.frames();
    ASSERT_TRUE(window.click(displayPath(drive.root()), 1));
    window.finishDriveWork();

    EXPECT_EQ(window.app.status.text, "");
    ASSERT_NE(loadedLibrary(window.app), nullptr);
    EXPECT_EQ(folderOrder(window.app, 0)->sortMode, SortMode::NameAscending);
}

TEST(DriveSelector, RefreshKeepsTheLoadedDriveStatusAndBackups) {
    FixtureDrive drive({"Rock/a.mp3"});
    App app = loadedApp(drive.root());
    app.status.text = "Done! an earlier action";
    app.backups = {"2024-01-01T00-00-00Z"};
    WindowHarness window(app);
    window.frames(2);

    ASSERT_TRUE(window.click("Refresh"));
    window.finishDriveWork();
    EXPECT_EQ(window.app.drivePath, app.drivePath);
    EXPECT_EQ(window.app.status.text, app.status.text);
    EXPECT_EQ(window.app.backups, app.backups);
    EXPECT_EQ(window.app.library, app.library);
}

TEST(MainPanel, APlanLineForEveryFolderCountWithUnchangedWording) {
    struct Case {
        std::vector<std::string> songs;
        std::string planLine;
    };
    const std::vector<Case> cases = {
        {{}, "0 playlists will be created, one per music folder:"},
        {{"Rock/a.mp3"}, "1 playlists will be created, one per music folder:"},
        {{"A/1.mp3", "B/2.mp3", "C/3.mp3"}, "3 playlists will be created, one per music folder:"},
    };
    for (const Case& c : cases) {
        FixtureDrive drive(c.songs);
        WindowHarness window(loadedApp(drive.root()));
        window.frames(2);
        EXPECT_TRUE(window.ui.shows(c.planLine)) << c.planLine;
        EXPECT_TRUE(window.ui.shows("Create playlists")) << c.planLine;
        EXPECT_TRUE(window.ui.shows("Backups")) << c.planLine;
        EXPECT_TRUE(window.ui.shows(kNoBackups)) << c.planLine;
        EXPECT_FALSE(window.ui.shows(kNoHeadphones)) << c.planLine;
    }
}

TEST(MainPanel, ThePlanAreaTakesAtMostSixTenthsOfTheHeightLeftThenEightPointsBeforeCreate) {
    std::vector<MusicFolder> folders;
    for (int i = 0; i < 60; ++i) folders.push_back(testing::folderWithSongs(fmt::format("Folder {:02}", i), {"a.mp3"}));
    WindowHarness window(testing::appWithFolders(std::move(folders)));
    window.frames(3);

    const auto area = window.ui.windowRect("##folders");
    const auto central = window.ui.windowRect("##main");
    const auto create = window.ui.find("Create playlists");
    ASSERT_TRUE(area && central && create);
    const float heightLeft = central->max.y - ImGui::GetStyle().WindowPadding.y - area->min.y;
    EXPECT_NEAR(area->max.y - area->min.y, 0.6f * heightLeft, 1.0f);
    EXPECT_EQ(create->min.y - area->max.y, 8.0f + ImGui::GetStyle().ItemSpacing.y);
    EXPECT_TRUE(window.ui.shows("Folder 00 (1 songs)"));
    EXPECT_FALSE(window.ui.shows("Folder 59 (1 songs)"));  // scrolled out of view, not drawn
}

TEST(MainPanel, AFailedLoadShowsItsMessageInTheErrorColourAndBackupsStillRestore) {
    FixtureDrive drive({"Rock/a.mp3"});
    const Result<std::string> backup = createBackup(drive.root());
    ASSERT_TRUE(backup.has_value());
    drive.addSong("Rock/not-indexed-yet.mp3");
    WindowHarness window;
    loadDrive(window.app, drive.root());
    const auto* failure = std::get_if<LoadFailure>(&window.app.library);
    ASSERT_NE(failure, nullptr);
    const std::string message = failure->message;
    window.frames(2);

    EXPECT_TRUE(drawnIn(window, message, theme::kErrorText));
    EXPECT_FALSE(window.ui.shows("Create playlists"));
    EXPECT_TRUE(window.ui.labelsStartingWith("0 playlists").empty());
    EXPECT_TRUE(window.ui.shows(backupTimeText(*backup)));

    ASSERT_TRUE(window.click("Restore"));
    window.finishDriveWork();
    EXPECT_EQ(window.app.status.text,
              fmt::format("Restored playlists from {}. Safely eject your headphones now.", *backup));
    EXPECT_EQ(window.app.backups.size(), 2U);
    EXPECT_EQ(window.app.library, LibraryState(LoadFailure{message}));  // nothing is reloaded
}

TEST(MainPanel, CreatePlaylistsWritesTheFolderInItsChosenOrderAndShowsTheBackupWithTheStatus) {
    FixtureDrive drive({"Rock/a.mp3", "Rock/b.mp3", "Rock/c.mp3"});
    App app = loadedApp(drive.root());
    setSortMode(loadedLibrary(app)->folders[0], *folderOrder(app, 0), SortMode::NameDescending);
    WindowHarness window(std::move(app));
    window.frames(2);
    ASSERT_TRUE(window.ui.shows(kNoBackups));

    ASSERT_TRUE(window.click("Create playlists"));
    window.finishDriveWork();
    ASSERT_EQ(window.app.backups.size(), 1U);
    const std::string& backup = window.app.backups[0];
    EXPECT_EQ(window.app.status.text,
              fmt::format("Done! Your old playlists were backed up as {}. Safely eject your headphones now.", backup));
    // The frame that takes in the outcome shows both the new backup and the status.
    EXPECT_TRUE(window.ui.shows(backupTimeText(backup)));
    EXPECT_TRUE(window.ui.shows(window.app.status.text));

    EXPECT_TRUE(fs::is_directory(drive.backups() / backup));
    EXPECT_TRUE(fs::exists(drive.system() / "PL.TXT"));
    const std::string playlist = readFile(drive.system() / "Rock.temp");
    const auto songs = testing::musicInListingOrder(drive.root());
    const auto indexOf = [&](const std::string& song) {
        const auto n = static_cast<std::size_t>(std::find(songs.begin(), songs.end(), song) - songs.begin());
        return playlist.find(
            fmt::format(R"({{"index":"{}","key":"{}"}})", testing::fixtureIndex(n), testing::fixtureKey(n)));
    };
    ASSERT_NE(indexOf("Rock/a.mp3"), std::string::npos);
    EXPECT_LT(indexOf("Rock/c.mp3"), indexOf("Rock/b.mp3"));
    EXPECT_LT(indexOf("Rock/b.mp3"), indexOf("Rock/a.mp3"));
    // Nothing is reloaded: the folder keeps its order.
    EXPECT_EQ(folderOrder(window.app, 0)->sortMode, SortMode::NameDescending);
}

TEST(MainPanel, RestoreFromTheListPutsTheBackupBackAndListsTheNewOneFirst) {
    FixtureDrive drive({"Rock/a.mp3"});
    const std::string original =
        R"([{"sortId":"00000000","playListId":"ffffffff","musicNum":"1","playListName":"allsong.lst"}])";
    testing::writeFile(drive.system() / "PL.TXT", original);
    WindowHarness window(loadedApp(drive.root()));
    window.frames(2);
    ASSERT_TRUE(window.click("Create playlists"));
    window.finishDriveWork();
    ASSERT_NE(readFile(drive.system() / "PL.TXT"), original);
    const std::string created = window.app.backups.at(0);
    window.frames();

    ASSERT_TRUE(window.click("Restore"));
    window.finishDriveWork();
    EXPECT_EQ(readFile(drive.system() / "PL.TXT"), original);
    EXPECT_EQ(window.app.status.text,
              fmt::format("Restored playlists from {}. Safely eject your headphones now.", created));
    ASSERT_EQ(window.app.backups.size(), 2U);
    EXPECT_NE(window.app.backups[0], created);  // the backup made by the restore comes first
    // The area grows to the longer list once the pointer has left it; only rows in view are drawn.
    window.moveTo(ImVec2(1.0f, 1.0f));
    window.frames(2);
    const auto rows = window.ui.findAll("Restore");
    ASSERT_EQ(rows.size(), 2U);
    const auto first = window.ui.find(backupTimeText(window.app.backups[0]));
    const auto second = window.ui.find(backupTimeText(created));
    ASSERT_TRUE(first && second);
    EXPECT_LT(first->min.y, second->min.y);
}

TEST(MainPanel, AFailedRestoreLeavesSomethingWentWrongAcrossFrames) {
    FixtureDrive drive({"Rock/a.mp3"});
    App app = loadedApp(drive.root());
    app.backups = {"2000-01-01T00-00-00Z"};  // listed, but gone from the drive
    WindowHarness window(std::move(app));
    window.frames(2);

    ASSERT_TRUE(window.click("Restore"));
    window.finishDriveWork();
    EXPECT_THAT(window.app.status.text, ::testing::StartsWith("Something went wrong: "));
    const std::string status = window.app.status.text;
    window.frames(3);
    EXPECT_TRUE(window.ui.shows(status));
    EXPECT_EQ(window.app.status.text, status);
}

// Holds a drive operation at its n-th progress report until released, so a test can look at the
// window while the operation runs.
class HeldDriveWork {
public:
    explicit HeldDriveWork(WindowHarness& window, int atReport = 1) : atReport_(atReport) {
        window.onDriveProgress = [this] { hold(); };
    }
    ~HeldDriveWork() { release(); }

    void waitUntilHeld() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return held_; });
    }
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    void hold() {
        std::unique_lock lock(mutex_);
        if (++reports_ != atReport_) return;
        held_ = true;
        changed_.notify_all();
        changed_.wait(lock, [&] { return released_; });
    }

    const int atReport_;
    int reports_ = 0;
    bool held_ = false;
    bool released_ = false;
    std::mutex mutex_;
    std::condition_variable changed_;
};

TEST(DriveWork, WhileCreateRunsItsProgressShowsAndNothingStartsOrChangesTheOrders) {
    FixtureDrive drive({"Rock/a.mp3", "Rock/b.mp3"});
    App app = loadedApp(drive.root());
    app.drives = {drive.root()};
    WindowHarness window(std::move(app));
    window.frames(2);
    ASSERT_TRUE(window.click("Rock (2 songs)"));
    window.frames();
    HeldDriveWork held(window);

    ASSERT_TRUE(window.click("Create playlists"));
    held.waitUntilHeld();
    window.frames(2);
    // SYSTEM holds allsong.lst alone.
    EXPECT_TRUE(window.ui.shows("Backing up the playlists… 0 of 1 files"));

    // A second create, the order selector and the drive selector do nothing; the sections still
    // open and close.
    ASSERT_TRUE(window.click("Create playlists"));
    ASSERT_TRUE(window.click("Name (A to Z)"));
    window.frames();
    EXPECT_FALSE(window.ui.shows("Name (Z to A)"));
    ASSERT_TRUE(window.click(displayPath(drive.root())));
    window.frames();
    EXPECT_EQ(window.ui.findAll(displayPath(drive.root())).size(), 1U);
    ASSERT_TRUE(window.click("Rock (2 songs)"));
    window.frames();
    EXPECT_FALSE(window.ui.shows("Name (A to Z)"));

    // Closing waits for the write, and says so.
    EXPECT_FALSE(window.job.mayClose());
    window.frames();
    EXPECT_TRUE(window.ui.shows("Finishing the write to the headphones…"));

    held.release();
    window.finishDriveWork();
    EXPECT_TRUE(window.job.mayClose());
    ASSERT_EQ(window.app.backups.size(), 1U);
    EXPECT_TRUE(window.ui.shows(fmt::format(
        "Done! Your old playlists were backed up as {}. Safely eject your headphones now.", window.app.backups[0])));
    EXPECT_EQ(folderOrder(window.app, 0)->sortMode, SortMode::NameAscending);
}

TEST(DriveWork, ProgressTextsOfLoadWriteAndRestore) {
    struct Case {
        const char* what;
        int atReport;
        std::function<void(WindowHarness&)> start;
        std::string shown;
    };
    // Each case on a fresh drive: SYSTEM holds allsong.lst alone, the one backup two files.
    const auto makeDrive = [](const std::string& backup) {
        auto drive = std::make_unique<FixtureDrive>(std::vector<std::string>{"Rock/a.mp3", "Jazz/b.mp3"});
        testing::writeFile(drive->backups() / backup / "PL.TXT", "[]");
        testing::writeFile(drive->backups() / backup / "Rock.temp", "{}");
        return drive;
    };
    const std::string backup = "2025-01-01T00-00-00Z";
    const std::string path = "{drive}";
    const std::vector<Case> cases = {
        {"load", 1, [](WindowHarness& w) { ASSERT_TRUE(w.click("Browse…")); }, fmt::format("Loading {}…", path)},
        // Backing up SYSTEM's one file is reports 1 and 2, then the writes begin.
        // Counted as the plan counts them: two playlists, PL.TXT aside.
        {"create", 4, [](WindowHarness& w) { ASSERT_TRUE(w.click("Create playlists")); }, "Writing playlists… 1 of 2"},
        {"restore", 4, [](WindowHarness& w) { ASSERT_TRUE(w.click("Restore")); },
         fmt::format("Restoring {}… 1 of 2 files", backup)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto drive = makeDrive(backup);
        std::string shown = c.shown;
        if (const auto at = shown.find(path); at != std::string::npos)
            shown.replace(at, path.size(), displayPath(drive->root()));
        WindowHarness window(loadedApp(drive->root()));
        window.pickedFolder = std::optional<fs::path>(drive->root());
        window.frames(2);
        HeldDriveWork held(window, c.atReport);

        c.start(window);
        held.waitUntilHeld();
        window.frames();
        EXPECT_TRUE(window.ui.shows(shown));

        held.release();
        window.finishDriveWork();
        EXPECT_FALSE(window.ui.shows(shown));
    }
}

// Stops a drive operation at each of its first `reports` progress reports until the test lets it
// go on, so that the window can be drawn at every step. A stop that the test does not end within
// a while (a report more than expected) lets the operation go on, so a fault fails the test
// instead of hanging it.
class SteppedDriveWork {
public:
    SteppedDriveWork(WindowHarness& window, std::size_t reports) : reports_(reports) {
        window.onDriveProgress = [this] { stop(); };
    }
    ~SteppedDriveWork() { letGo(); }

    // False when the operation did not stop within a while.
    bool waitUntilStopped() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return stopped_; });
    }
    void next() {
        std::lock_guard lock(mutex_);
        stopped_ = false;
        changed_.notify_all();
    }
    void letGo() {
        std::lock_guard lock(mutex_);
        free_ = true;
        stopped_ = false;
        changed_.notify_all();
    }

private:
    void stop() {
        std::unique_lock lock(mutex_);
        if (free_ || seen_++ >= reports_) return;
        stopped_ = true;
        changed_.notify_all();
        changed_.wait_for(lock, std::chrono::seconds(10), [&] { return !stopped_; });
    }

    const std::size_t reports_;
    std::size_t seen_ = 0;
    bool stopped_ = false;
    bool free_ = false;
    std::mutex mutex_;
    std::condition_variable changed_;
};

// One bar for the whole create: it runs once over the backup's copies and then the playlists and
// PL.TXT, never going back, while the text counts the backup's files and then the playlists as
// the plan counts them.
TEST(DriveWork, CreateFillsOneBarOverTheBackupAndThePlaylists) {
    FixtureDrive drive({"Rock/a.mp3", "Jazz/b.mp3", "Pop/c.mp3"});
    App app = loadedApp(drive.root());
    // SYSTEM: the song index and two files of an earlier create, so three files to back up.
    testing::writeFile(drive.system() / "PL.TXT", "[]");
    testing::writeFile(drive.system() / "Old.temp", "{}");
    WindowHarness window(std::move(app));
    window.frames(2);
    ASSERT_TRUE(window.ui.shows("3 playlists will be created, one per music folder:"));

    struct Step {
        std::string text;
        float share;
    };
    // Three copies, then three playlists and PL.TXT: seven files in all.
    const std::vector<Step> expected = {
        {"Backing up the playlists… 0 of 3 files", 0.0f},
        {"Backing up the playlists… 1 of 3 files", 1 / 7.0f},
        {"Backing up the playlists… 2 of 3 files", 2 / 7.0f},
        {"Backing up the playlists… 3 of 3 files", 3 / 7.0f},
        {"Writing playlists… 0 of 3", 3 / 7.0f},
        {"Writing playlists… 1 of 3", 4 / 7.0f},
        {"Writing playlists… 2 of 3", 5 / 7.0f},
        {"Writing playlists… 3 of 3", 6 / 7.0f},
        {"Writing playlists… 3 of 3", 1.0f},
    };
    SteppedDriveWork stepped(window, expected.size());
    ASSERT_TRUE(window.click("Create playlists"));
    std::vector<Step> seen;
    for (std::size_t i = 0; i < expected.size() && stepped.waitUntilStopped(); ++i) {
        window.frames();
        const auto bar = window.job.progressBar();
        ASSERT_TRUE(bar);
        const std::string text = window.job.statusText();
        EXPECT_TRUE(window.ui.shows(text)) << text;
        EXPECT_TRUE(window.ui.shows(fmt::format("{:.0f}%", bar->fraction * 100.0f))) << bar->fraction;
        if (!seen.empty()) {
            EXPECT_GE(bar->fraction, seen.back().share) << text;
        }
        seen.push_back({text, bar->fraction});
        stepped.next();
    }
    stepped.letGo();
    window.finishDriveWork();
    EXPECT_THAT(window.app.status.text, ::testing::StartsWith("Done! "));

    ASSERT_EQ(seen.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[i].text, expected[i].text);
        EXPECT_NEAR(seen[i].share, expected[i].share, 1e-6);
    }
}

// A restore backs up what SYSTEM holds now and then copies the backup back: its bar, too, only
// moves forward and ends full.
TEST(DriveWork, RestoreFillsOneBarThatNeverGoesBack) {
    FixtureDrive drive({"Rock/a.mp3", "Jazz/b.mp3"});
    const std::string backup = "2025-01-01T00-00-00Z";
    for (const char* file : {"PL.TXT", "Rock.temp", "Jazz.temp", "Pop.temp", "Old.temp"})
        testing::writeFile(drive.backups() / backup / file, "{}");
    WindowHarness window(loadedApp(drive.root()));
    window.frames(2);

    // SYSTEM's one file backed up (two reports), then five files copied back (six reports).
    const std::size_t reports = 2 + 6;
    SteppedDriveWork stepped(window, reports);
    ASSERT_TRUE(window.click("Restore"));
    std::vector<float> shares;
    for (std::size_t i = 0; i < reports && stepped.waitUntilStopped(); ++i) {
        window.frames();
        const auto bar = window.job.progressBar();
        ASSERT_TRUE(bar);
        if (!shares.empty()) {
            EXPECT_GE(bar->fraction, shares.back()) << window.job.statusText();
        }
        shares.push_back(bar->fraction);
        stepped.next();
    }
    stepped.letGo();
    window.finishDriveWork();
    EXPECT_THAT(window.app.status.text, ::testing::StartsWith("Restored playlists from "));
    ASSERT_EQ(shares.size(), reports);
    EXPECT_EQ(shares.front(), 0.0f);
    EXPECT_NEAR(shares.back(), 1.0f, 1e-6);
}

}  // namespace
}  // namespace lapsong

namespace lapsong {
namespace {

// The status area keeps its height: the plan, "Create playlists" and the backups stay where they
// were while an operation shows its progress, when its status appears, and when a longer one
// replaces it.
TEST(MainPanel, NothingBelowTheStatusMovesWhenItAppearsChangesOrShowsProgress) {
    FixtureDrive drive({"Rock/a.mp3", "Rock/b.mp3"});
    WindowHarness window(loadedApp(drive.root()));
    window.frames(2);
    const auto place = [&window](std::string_view label) {
        const auto item = window.ui.find(label);
        return item ? item->min.y : -1.0f;
    };
    const float create = place("Create playlists");
    const float backups = place("Backups");
    ASSERT_GT(create, 0.0f);

    HeldDriveWork held(window);
    ASSERT_TRUE(window.click("Create playlists"));
    held.waitUntilHeld();
    window.frames(2);
    ASSERT_TRUE(window.ui.shows(window.job.statusText()));
    EXPECT_EQ(place("Create playlists"), create);
    EXPECT_EQ(place("Backups"), backups);
    held.release();
    window.finishDriveWork();
    window.frames(2);
    ASSERT_FALSE(window.app.status.empty());
    EXPECT_EQ(place("Create playlists"), create);
    EXPECT_EQ(place("Backups"), backups);

    // The longest status of all, three lines at this width, moves things once at most.
    window.moveTo(ImVec2(1.0f, 1.0f));
    window.app.status =
        warningStatus(std::string(40, 'x') + " " +
                      "Restored playlists from 2025-01-01T00-00-00Z, but your music changed since that backup, "
                      "so some songs in those playlists may be wrong. Safely eject your headphones now.");
    window.frames(2);
    const float afterLong = place("Create playlists");
    window.app.status = Status{};
    window.frames(2);
    EXPECT_EQ(place("Create playlists"), afterLong);
}

}  // namespace
}  // namespace lapsong

namespace lapsong {
namespace {

// The colours drawn over an item.
std::set<ImU32> colorsOver(const WindowHarness& window, std::string_view label) {
    const auto item = window.ui.find(label);
    if (!item) return {};
    const auto colors = window.ui.colorsIn(item->min, item->max);
    return {colors.begin(), colors.end()};
}

// Drawn fainter: some translucent colour over the item that was not there before (ImGui's
// disabled items take the style's DisabledAlpha), and none of the opaque colours of its own.
bool dimmed(const std::set<ImU32>& before, const std::set<ImU32>& after) {
    const auto alpha = [](ImU32 color) { return (color >> IM_COL32_A_SHIFT) & 0xFF; };
    return std::any_of(after.begin(), after.end(),
                       [&](ImU32 color) { return alpha(color) > 0 && alpha(color) < 0xFF && !before.contains(color); });
}

// Unplugged, the window shows what was loaded, dimmed, says why in the info colour and starts
// nothing; plugged in again, it goes on where the user was.
TEST(MainPanel, ADisconnectedDriveIsShownDimmedAndComesBackWithItsOrders) {
    FixtureDrive drive({"Rock/a.mp3", "Rock/b.mp3"});
    fs::create_directories(drive.backups() / "2025-01-01T00-00-00Z");
    testing::writeFile(drive.backups() / "2025-01-01T00-00-00Z" / "PL.TXT", "[]");
    App app = loadedApp(drive.root());
    WindowHarness window(std::move(app));
    window.frames(2);
    ASSERT_TRUE(window.click("Rock (2 songs)"));
    window.frames();
    ASSERT_TRUE(window.click("Name (A to Z)"));
    window.frames();
    ASSERT_TRUE(window.click("Name (Z to A)"));
    window.frames(2);
    ASSERT_EQ(folderOrder(window.app, 0)->sortMode, SortMode::NameDescending);
    const std::vector<std::string> labels = {"Create playlists", "Restore", "Rock (2 songs)", "Name (Z to A)"};
    std::vector<std::set<ImU32>> connected;
    for (const auto& label : labels) connected.push_back(colorsOver(window, label));
    ASSERT_FALSE(window.ui.labelsStartingWith("").empty());
    const auto freeLine = [&] {
        const auto shown = window.ui.labelsStartingWith("");
        return std::any_of(shown.begin(), shown.end(),
                           [](const std::string& text) { return text.ends_with("free on the headphones"); });
    };
    ASSERT_TRUE(freeLine());

    const fs::path away = drive.root().string() + "-unplugged";
    fs::rename(drive.root(), away);
    ASSERT_TRUE(window.click("Refresh"));
    window.finishDriveWork();
    window.frames();
    const std::string disconnected = "The headphones were disconnected. Connect them again to go on.";
    EXPECT_TRUE(drawnIn(window, disconnected, theme::kStrongText));
    EXPECT_FALSE(drawnIn(window, disconnected, theme::kErrorText));
    EXPECT_FALSE(freeLine());
    for (std::size_t i = 0; i < labels.size(); ++i) {
        SCOPED_TRACE(labels[i]);
        EXPECT_TRUE(window.ui.shows(labels[i]));  // still on show
        EXPECT_TRUE(dimmed(connected[i], colorsOver(window, labels[i])));
    }

    // Nothing starts: not on the drive back in place meanwhile, nor in its empty mount folder.
    fs::create_directory(drive.root());
    for (const char* label : {"Create playlists", "Restore", "Delete"}) {
        ASSERT_TRUE(window.click(label)) << label;
        window.frames();
        EXPECT_FALSE(window.job.busy()) << label;
    }
    EXPECT_FALSE(window.app.backupToDelete.has_value());
    EXPECT_TRUE(fs::is_empty(drive.root()));
    EXPECT_EQ(window.app.status, infoStatus(disconnected));

    // Plugged in again: the orders the user chose, the backups read again, the free space back.
    fs::remove(drive.root());
    fs::rename(away, drive.root());
    fs::create_directories(drive.backups() / "2025-02-02T00-00-00Z");
    // Outside the search roots, as a drive chosen by "Browse…" is: chosen again by hand.
    window.pickedFolder = std::optional<fs::path>{drive.root()};
    ASSERT_TRUE(window.click("Browse…"));
    window.finishDriveWork();
    window.frames();
    EXPECT_FALSE(window.app.driveDisconnected);
    EXPECT_EQ(folderOrder(window.app, 0)->sortMode, SortMode::NameDescending);
    EXPECT_EQ(window.app.backups, (std::vector<std::string>{"2025-02-02T00-00-00Z", "2025-01-01T00-00-00Z"}));
    EXPECT_TRUE(freeLine());
    EXPECT_FALSE(dimmed(connected[0], colorsOver(window, "Create playlists")));
}

// "Eject" in the drive row, and beside a success: the system's eject runs on the job; let go, the
// drive stays on show, dimmed, with what to do now; refused, the window says why and nothing else
// changes.
TEST(MainPanel, EjectFromTheDriveRowAndBesideASuccess) {
    FixtureDrive drive({"Rock/a.mp3", "Rock/b.mp3"});
    WindowHarness window(loadedApp(drive.root()));
    std::vector<fs::path> asked;
    std::expected<void, EjectError> answer = std::unexpected(EjectError{true, "used by sleep (process 812)"});
    window.ejectDrive = [&](const fs::path& path) {
        asked.push_back(path);
        return answer;
    };
    window.frames(2);
    const auto before = colorsOver(window, "Create playlists");
    // No success yet: the row's button alone.
    ASSERT_EQ(window.ui.findAll("Eject").size(), 1U);

    ASSERT_TRUE(window.click("Eject"));
    window.finishDriveWork();
    window.frames();
    EXPECT_EQ(asked, std::vector<fs::path>{drive.root()});
    const std::string busy =
        "The headphones are busy: used by sleep (process 812). Close what uses them and try again.";
    EXPECT_TRUE(drawnIn(window, busy, theme::kErrorText));
    EXPECT_FALSE(window.app.driveDisconnected);
    EXPECT_FALSE(dimmed(before, colorsOver(window, "Create playlists")));
    EXPECT_EQ(window.ui.findAll("Eject").size(), 1U);  // a failure has none beside it

    ASSERT_TRUE(window.click("Create playlists"));
    window.finishDriveWork();
    window.frames();
    ASSERT_EQ(window.app.status.kind, StatusKind::Success);
    const auto buttons = window.ui.findAll("Eject");
    ASSERT_EQ(buttons.size(), 2U);
    const auto status = window.ui.find(window.app.status.text);
    ASSERT_TRUE(status.has_value());
    EXPECT_GT(buttons[1].min.y, status->min.y);  // under the status, not in the row

    answer = {};
    ASSERT_TRUE(window.click("Eject", 1));
    window.finishDriveWork();
    window.frames();
    EXPECT_EQ(asked.size(), 2U);
    const std::string unplug = "You can unplug the headphones now.";
    EXPECT_TRUE(drawnIn(window, unplug, theme::kStrongText));
    EXPECT_TRUE(window.app.driveDisconnected);
    EXPECT_TRUE(dimmed(before, colorsOver(window, "Create playlists")));
    // Let go: neither button starts anything again, nor does "Create playlists".
    EXPECT_EQ(window.ui.findAll("Eject").size(), 1U);
    for (const char* label : {"Eject", "Create playlists"}) {
        ASSERT_TRUE(window.click(label)) << label;
        window.frames();
        EXPECT_FALSE(window.job.busy()) << label;
    }
    EXPECT_EQ(asked.size(), 2U);
    EXPECT_EQ(window.app.status, successStatus(unplug));
}

TEST(MainPanel, TheHintAsksForRefreshOnlyWherePluggingInIsNotNoticed) {
    for (const bool noticed : {false, true}) {
        SCOPED_TRACE(noticed);
        WindowHarness window;
        window.services.drivesNoticed = noticed;
        window.frames(2);
        EXPECT_EQ(window.ui.shows(kNoHeadphones), !noticed);
        EXPECT_EQ(window.ui.shows("No headphones found. Connect them with the USB cable, or use Browse… to pick the "
                                  "drive."),
                  noticed);
        // Nothing chosen, nothing to eject.
        ASSERT_TRUE(window.click("Eject"));
        window.frames();
        EXPECT_FALSE(window.job.busy());
    }
}

}  // namespace
}  // namespace lapsong
