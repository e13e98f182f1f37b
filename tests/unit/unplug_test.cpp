// The headphones unplugged and plugged in again, with plain folders standing in for the mount: the
// drive folder moved away is a drive whose root no longer answers; moved back, the same drive.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "app/drive_changes.h"
#include "app/drive_job.h"
#include "app/drive_work.h"
#include "playlists/song_order.h"
#include "support/drive_fixture.h"
#include "support/loaded_app.h"
#include "support/tree_snapshot.h"

namespace lapsong {
namespace {

namespace fs = std::filesystem;
using testing::FixtureDrive;
using testing::loadedApp;
using testing::snapshotTree;
using testing::TempDir;
using testing::writeFile;
using Paths = std::vector<fs::path>;

const Status kDisconnected{StatusKind::Info, "The headphones were disconnected. Connect them again to go on."};
const std::string kBackup = "2025-01-01T00-00-00Z";

// A drive in a mount folder of its own, with one backup, loaded, and its second folder's order
// changed by the user. Unplugged, the drive is back in the fixture's own folder.
struct PluggedDrive {
    TempDir mounts;
    FixtureDrive drive{{"Rock/a.mp3", "Rock/b.mp3", "Jazz/c.mp3"}};
    fs::path mountPoint = mounts.path() / "AQUA";
    fs::path away = drive.root();
    SearchRoots roots{{mounts.path()}, {}};
    App app;

    PluggedDrive() {
        fs::create_directories(drive.backups() / kBackup);
        writeFile(drive.backups() / kBackup / "PL.TXT", "[]");
        fs::rename(drive.root(), mountPoint);
        discoverDrives(app, roots);
        if (app.drivePath != mountPoint || loadedLibrary(app) == nullptr) ADD_FAILURE() << app.status.text;
        setSortMode(loadedLibrary(app)->folders[1], *folderOrder(app, 1), SortMode::NameDescending);
    }
    ~PluggedDrive() {
        // The fixture removes its own folder.
        std::error_code ignored;
        if (!fs::exists(away)) fs::rename(mountPoint, away, ignored);
    }
    void unplug() { fs::rename(mountPoint, away); }
    void plugBack() { fs::rename(away, mountPoint); }
};

TEST(Unplugged, TheChosenDriveStaysOnShowDisconnectedAndNothingStartsOnIt) {
    PluggedDrive plugged;
    App& app = plugged.app;
    ASSERT_TRUE(app.freeSpace.has_value());
    const LoadedLibrary before = std::get<LoadedLibrary>(app.library);
    app.backupToDelete = kBackup;

    plugged.unplug();
    discoverDrives(app, plugged.roots);
    EXPECT_TRUE(app.driveDisconnected);
    EXPECT_EQ(app.status, kDisconnected);
    EXPECT_EQ(app.drives, Paths{});
    EXPECT_EQ(app.drivePath, plugged.mountPoint);
    EXPECT_EQ(std::get<LoadedLibrary>(app.library), before);  // the plan with the user's orders, dimmed
    EXPECT_EQ(app.backups, std::vector<std::string>{kBackup});
    EXPECT_FALSE(app.freeSpace.has_value());  // the mount folder's would be the computer's disk
    EXPECT_FALSE(app.backupToDelete.has_value());

    // No operation starts, neither here nor on the job; the drive, back meanwhile, is untouched.
    plugged.plugBack();
    const auto onDrive = snapshotTree(plugged.mountPoint);
    EXPECT_FALSE(mayWrite(app));
    EXPECT_FALSE(createInput(app).has_value());
    createPlaylists(app);
    restoreBackupAction(app, kBackup);
    deleteBackupAction(app, kBackup);
    DriveJob job;
    job.startCreate(app);
    job.startRestore(app, kBackup);
    job.startDelete(app, kBackup);
    EXPECT_FALSE(job.busy());
    EXPECT_EQ(app.status, kDisconnected);
    EXPECT_EQ(snapshotTree(plugged.mountPoint), onDrive);
}

TEST(Unplugged, AChosenDriveThatStillAnswersIsNeverReplaced) {
    PluggedDrive plugged;
    App& app = plugged.app;
    app.status = successStatus("Done! kept");
    FixtureDrive other({"Pop/d.mp3"});
    fs::rename(other.root(), plugged.mounts.path() / "0-first");
    discoverDrives(app, plugged.roots);
    fs::rename(plugged.mounts.path() / "0-first", other.root());
    EXPECT_FALSE(app.driveDisconnected);
    EXPECT_EQ(app.drivePath, plugged.mountPoint);
    EXPECT_EQ(app.status, successStatus("Done! kept"));
    EXPECT_EQ(folderOrder(app, 1)->sortMode, SortMode::NameDescending);
}

// Plugged in again: loaded as at start. The same drive with the same songs keeps the user's
// orders; anything else starts afresh. The backups are always read again.
TEST(Unplugged, PluggedInAgainIsLoadedAndKeepsTheOrdersOnlyForTheSameDriveAndSongs) {
    struct Case {
        const char* what;
        std::function<void(PluggedDrive&)> whileAway;  // the drive is at `away`, the mount folder empty
        bool keepsOrders;
    };
    const std::vector<Case> cases = {
        {"the same drive", [](PluggedDrive& p) { p.plugBack(); }, true},
        {"the same drive, a song added elsewhere",
         [](PluggedDrive& p) {
             p.drive.addSong("Rock/e.mp3");
             p.drive.writeAllSongs();
             p.plugBack();
         },
         false},
        {"another drive with the same songs",
         [](PluggedDrive& p) { fs::copy(p.away, p.mountPoint, fs::copy_options::recursive); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PluggedDrive plugged;
        App& app = plugged.app;
        plugged.unplug();
        discoverDrives(app, plugged.roots);
        ASSERT_TRUE(app.driveDisconnected);
        // A backup made elsewhere meanwhile.
        fs::create_directories(plugged.away / "PLAYLIST_BACKUPS" / "2025-02-02T00-00-00Z");
        c.whileAway(plugged);
        discoverDrives(app, plugged.roots);
        EXPECT_FALSE(app.driveDisconnected);
        EXPECT_EQ(app.drivePath, plugged.mountPoint);
        ASSERT_NE(loadedLibrary(app), nullptr) << app.status.text;
        EXPECT_TRUE(app.freeSpace.has_value());
        EXPECT_NE(app.status, kDisconnected);
        const SortMode expected = c.keepsOrders ? SortMode::NameDescending : SortMode::NameAscending;
        EXPECT_EQ(folderOrder(app, 1)->sortMode, expected);
        EXPECT_EQ(app.backups, (std::vector<std::string>{"2025-02-02T00-00-00Z", kBackup}));
    }
}

TEST(Unplugged, AnotherDriveFoundWhileTheChosenOneIsGoneIsLoaded) {
    PluggedDrive plugged;
    App& app = plugged.app;
    FixtureDrive other({"Pop/d.mp3"});
    const fs::path otherMount = plugged.mounts.path() / "SECOND";
    fs::rename(other.root(), otherMount);
    plugged.unplug();
    discoverDrives(app, plugged.roots);
    fs::rename(otherMount, other.root());
    EXPECT_FALSE(app.driveDisconnected);
    EXPECT_EQ(app.drivePath, otherMount);
    ASSERT_NE(loadedLibrary(app), nullptr);
    EXPECT_EQ(loadedLibrary(app)->folders.at(0).name, "Pop");
    EXPECT_EQ(app.backups, std::vector<std::string>{});
}

// A write whose drive went away, or another drive in the mount folder: the cause is named, and
// nothing lands on the other drive or the computer's disk.
TEST(Unplugged, AWriteOnADriveThatIsNotTheLoadedOneNamesTheCause) {
    struct Case {
        const char* what;
        bool otherDriveThere;
        std::string status;
    };
    const std::vector<Case> cases = {
        {"another drive in the mount folder", true,
         "Something went wrong: these are not the headphones that were loaded. Choose the drive again."},
        {"an empty mount folder", false,
         "Something went wrong: these are not the headphones that were loaded. Choose the drive again."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PluggedDrive plugged;
        App& app = plugged.app;
        plugged.unplug();
        if (c.otherDriveThere) {
            fs::copy(plugged.away, plugged.mountPoint, fs::copy_options::recursive);
        } else {
            fs::create_directory(plugged.mountPoint);
        }
        const auto there = snapshotTree(plugged.mountPoint);
        const auto away = snapshotTree(plugged.away);
        createPlaylists(app);
        EXPECT_EQ(app.status, failureStatusOf(c.status));
        EXPECT_TRUE(app.driveDisconnected);
        EXPECT_EQ(app.backups, std::vector<std::string>{kBackup});  // as last read, dimmed
        EXPECT_FALSE(app.freeSpace.has_value());
        EXPECT_EQ(snapshotTree(plugged.mountPoint), there);
        EXPECT_EQ(snapshotTree(plugged.away), away);
        fs::remove_all(plugged.mountPoint);
    }
}

TEST(Unplugged, AWriteWhoseDriveNoLongerOpensSaysItWasDisconnected) {
    PluggedDrive plugged;
    App& app = plugged.app;
    plugged.unplug();
    restoreBackupAction(app, kBackup);
    EXPECT_EQ(app.status.kind, StatusKind::Failure);
    EXPECT_TRUE(app.status.text.starts_with("Something went wrong: the headphones were disconnected while Lapsong "
                                            "was writing"))
        << app.status.text;
    EXPECT_TRUE(app.driveDisconnected);
    EXPECT_EQ(app.backups, std::vector<std::string>{kBackup});
}

// The mount watcher's thread wakes the window when the chosen drive goes, even one outside the
// search roots, whose going changes no list.
TEST(Unplugged, TheWatcherTellsWhenTheFollowedDriveGoes) {
    TempDir mounts;
    FixtureDrive drive({"Rock/a.mp3"});
    DriveListChanges changes(SearchRoots{{mounts.path()}, {}});
    EXPECT_TRUE(changes.discoverAgain());
    App app = loadedApp(drive.root());
    changes.follow(connectedDrive(app));
    EXPECT_FALSE(changes.discoverAgain());
    const fs::path away = mounts.path().parent_path() / (mounts.path().filename().string() + "-away");
    fs::rename(drive.root(), away);
    EXPECT_TRUE(changes.discoverAgain());
    EXPECT_TRUE(changes.discoverAgain());  // until the window stops following it
    changes.follow(std::nullopt);
    EXPECT_FALSE(changes.discoverAgain());
    fs::rename(away, drive.root());
}

}  // namespace
}  // namespace lapsong
