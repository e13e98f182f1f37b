#include "app/drive_job.h"
#include "app/drive_changes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <variant>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "playlists/backups.h"
#include "playlists/file_access.h"
#include "playlists/song_order.h"
#include "support/drive_fixture.h"
#include "support/loaded_app.h"

namespace lapsong {
namespace {

namespace fs = std::filesystem;
using testing::FixtureDrive;
using testing::loadedApp;
using testing::TempDir;

// Runs `start` on a job and applies the outcome as the next frame would.
void runToEnd(DriveJob& job, App& app) {
    job.waitUntilEnded();
    ASSERT_TRUE(job.applyFinished(app));
    EXPECT_FALSE(job.busy());
}

TEST(DriveJob, ALoadThatPassesTakesOverTheDriveStateButNotTheDriveListOrTheAboutWindow) {
    FixtureDrive drive({"Rock/a.mp3", "Jazz/b.mp3"});
    App app;
    app.drives = {"/elsewhere"};
    app.showAbout = true;
    app.status.text = "an earlier action";
    DriveJob job;

    job.startLoad(drive.root());
    EXPECT_TRUE(job.busy());
    EXPECT_EQ(job.statusText(), "Loading " + displayPath(drive.root()) + "…");
    runToEnd(job, app);

    EXPECT_EQ(app.drivePath, drive.root());
    ASSERT_NE(loadedLibrary(app), nullptr);
    EXPECT_EQ(loadedLibrary(app)->folders.size(), 2U);
    EXPECT_EQ(app.status.text, "");
    EXPECT_EQ(app.drives, std::vector<fs::path>{"/elsewhere"});
    EXPECT_TRUE(app.showAbout);
    // Read by the job with the backups, so that no frame has to ask the drive.
    EXPECT_TRUE(app.freeSpace.has_value());
}

TEST(DriveJob, ARejectedLoadChangesOnlyTheStatus) {
    FixtureDrive drive({"Rock/a.mp3"});
    TempDir notHeadphones;
    App app = loadedApp(drive.root());
    const App before = app;
    DriveJob job;

    job.startLoad(notHeadphones.path());
    runToEnd(job, app);

    EXPECT_EQ(app.status.text,
              displayPath(notHeadphones.path()) +
                  " doesn't look like Suunto headphones: it needs a MUSIC folder and a SYSTEM/allsong.lst file.");
    EXPECT_EQ(app.library, before.library);
    EXPECT_EQ(app.drivePath, before.drivePath);
    EXPECT_EQ(app.backups, before.backups);
}

TEST(DriveJob, CreateAndRestoreSetStatusAndBackupsAndLeaveTheLibraryAsItWas) {
    FixtureDrive drive({"Rock/a.mp3", "Rock/b.mp3"});
    App app = loadedApp(drive.root());
    setSortMode(loadedLibrary(app)->folders[0], *folderOrder(app, 0), SortMode::NameDescending);
    const LibraryState library = app.library;
    DriveJob job;

    job.startCreate(app);
    runToEnd(job, app);
    ASSERT_EQ(app.backups.size(), 1U);
    EXPECT_EQ(app.status.text,
              "Done! Your old playlists were backed up as " + app.backups[0] + ". Safely eject your headphones now.");
    EXPECT_EQ(app.library, library);

    const std::string created = app.backups[0];
    job.startRestore(app, created);
    EXPECT_EQ(app.library, library);  // the restore's copy leaves the library where it was
    runToEnd(job, app);
    EXPECT_EQ(app.status.text, restoreStatusText(created, false));
    EXPECT_EQ(app.backups.size(), 2U);
    EXPECT_EQ(app.library, library);
}

TEST(DriveJob, ADeleteSetsStatusAndBackupsAndLeavesTheLibraryAsItWas) {
    FixtureDrive drive({"Rock/a.mp3"});
    App app = loadedApp(drive.root());
    const auto older = createBackup(drive.root());
    const auto newer = createBackup(drive.root());
    ASSERT_TRUE(older.has_value() && newer.has_value());
    app.backups = listBackups(drive.root());
    const LibraryState library = app.library;
    DriveJob job;

    job.startDelete(app, *older);
    EXPECT_TRUE(job.busy());
    runToEnd(job, app);
    EXPECT_EQ(app.status.text, deleteStatusText(*older, {}));
    EXPECT_EQ(app.backups, std::vector<std::string>{*newer});
    EXPECT_FALSE(fs::exists(drive.backups() / *older));
    EXPECT_EQ(app.library, library);
}

// Holds the job's worker at its first progress report until released.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false;
    bool released = false;

    void hold() {
        std::unique_lock lock(mutex);
        if (held) return;
        held = true;
        changed.notify_all();
        changed.wait(lock, [&] { return released; });
    }
    void waitUntilHeld() {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return held; });
    }
    void release() {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
};

TEST(DriveJob, OneOperationAtATimeAndAWriteHoldsTheWindowOpen) {
    FixtureDrive drive({"Rock/a.mp3"});
    App app = loadedApp(drive.root());
    Gate gate;
    DriveJob job([&] { gate.hold(); });

    job.startCreate(app);
    gate.waitUntilHeld();
    EXPECT_FALSE(job.applyFinished(app));  // still running: nothing to apply
    job.startLoad("/somewhere/else");      // ignored while busy
    job.startRestore(app, "any");          // ignored while busy
    EXPECT_EQ(job.statusText(), "Backing up the playlists… 0 of 1 files");
    ASSERT_TRUE(job.progressBar().has_value());
    EXPECT_EQ(job.progressBar()->fraction, 0.0f);
    EXPECT_FALSE(job.mayClose());
    EXPECT_EQ(job.statusText(), "Finishing the write to the headphones…");

    gate.release();
    runToEnd(job, app);
    EXPECT_TRUE(job.mayClose());
    EXPECT_EQ(app.backups.size(), 1U);
    EXPECT_EQ(app.drivePath, drive.root());
}

TEST(DriveJob, ALoadNeverHoldsTheWindowOpen) {
    FixtureDrive drive({"Rock/a.mp3"});
    App app;
    Gate gate;
    DriveJob job([&] { gate.hold(); });

    job.startLoad(drive.root());
    gate.waitUntilHeld();
    EXPECT_TRUE(job.mayClose());
    gate.release();
    runToEnd(job, app);
}

// Closing the window during a load: the job's end asks the load to stop, and the scan ends at the
// next folder instead of walking the rest of the drive.
TEST(DriveJob, ALoadRunningAtTheEndIsStoppedNotWaitedFor) {
    std::vector<std::string> songs;
    for (int i = 0; i < 60; ++i) songs.push_back(fmt::format("Album {:02}/song.mp3", i));
    FixtureDrive drive(songs);
    Gate gate;
    std::atomic<int> reports = 0;
    auto job = std::make_unique<DriveJob>([&] {
        ++reports;
        gate.hold();
    });

    job->startLoad(drive.root());
    gate.waitUntilHeld();
    std::thread closing([&] { job.reset(); });
    // The stop is asked for as the job ends, before it waits; the scan is held until then.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    gate.release();
    closing.join();
    // Held at the first report (the top folder), then at most the folder under way: not 60 more.
    EXPECT_LE(reports.load(), 3);
}

TEST(RefreshDrives, LoadsTheFirstDriveOnlyWhileNoneIsChosenAndTheJobIsFree) {
    FixtureDrive first({"Rock/a.mp3"});
    FixtureDrive second({"Jazz/b.mp3"});
    const SearchRoots roots{{}, {first.root(), second.root()}};
    App app;
    Gate gate;
    DriveJob job([&] { gate.hold(); });

    // Busy with another load: nothing starts, and the caller is told so.
    job.startLoad(second.root());
    gate.waitUntilHeld();
    EXPECT_FALSE(refreshDrives(app, job, roots));
    EXPECT_TRUE(app.drives.empty());
    gate.release();
    runToEnd(job, app);
    EXPECT_EQ(app.drivePath, second.root());

    // A chosen drive is never replaced, even once it is gone from the list; the list is renewed.
    ASSERT_TRUE(refreshDrives(app, job, SearchRoots{{}, {first.root()}}));
    EXPECT_EQ(job.statusText(), "");  // a discovery that loads nothing leaves the status line alone
    runToEnd(job, app);
    EXPECT_EQ(app.drives, std::vector<fs::path>{first.root()});
    EXPECT_EQ(app.drivePath, second.root());

    // With none chosen, the first drive found is loaded by the same job.
    App fresh;
    ASSERT_TRUE(refreshDrives(fresh, job, roots));
    runToEnd(job, fresh);
    EXPECT_EQ(fresh.drives, (std::vector<fs::path>{first.root(), second.root()}));
    EXPECT_EQ(fresh.drivePath, first.root());
    ASSERT_NE(loadedLibrary(fresh), nullptr);
}

// Mounts of other programs change the mount table too; only a change of the drives found counts.
TEST(DriveListChanges, TellsOnlyWhenTheDrivesFoundChanged) {
    TempDir mounts;
    DriveListChanges changes(SearchRoots{{mounts.path()}, {}});
    EXPECT_TRUE(changes.discoverAgain());   // the first look is news
    EXPECT_FALSE(changes.discoverAgain());  // nothing changed
    fs::create_directories(mounts.path() / "other program's mount");
    EXPECT_FALSE(changes.discoverAgain());

    // The headphones are mounted, then unmounted again.
    FixtureDrive drive({"Rock/a.mp3"});
    fs::rename(drive.root(), mounts.path() / "headphones");
    EXPECT_TRUE(changes.discoverAgain());
    EXPECT_FALSE(changes.discoverAgain());
    fs::rename(mounts.path() / "headphones", drive.root());
    EXPECT_TRUE(changes.discoverAgain());
}

}  // namespace
}  // namespace lapsong
