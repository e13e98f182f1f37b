// Create playlists and Restore on real file systems that fail: a full tmpfs, a read-only mount,
// an exFAT drive that refuses a long name, and a drive that goes away after it was loaded. Each
// ends in the status text of its failure, and nothing outside SYSTEM and PLAYLIST_BACKUPS changes.
// The mounts need root; without it the tests skip, but in CI (CI=true) they must run.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "fault/support/mounts.h"
#include "app/drive_work.h"
#include "playlists/backups.h"
#include "support/loaded_app.h"
#include "support/drive_fixture.h"
#include "support/tree_snapshot.h"

namespace lapsong {
namespace {

namespace fs = std::filesystem;
using lapsong::testing::ExfatMount;
using lapsong::testing::filesIn;
using lapsong::testing::fillLeaving;
using lapsong::testing::FixtureDrive;
using lapsong::testing::inCi;
using lapsong::testing::musicInListingOrder;
using lapsong::testing::readFile;
using lapsong::testing::snapshotTree;
using lapsong::testing::TempDir;
using lapsong::testing::TmpfsMount;
using lapsong::testing::writeFile;

using Files = std::map<std::string, std::string>;

#define REQUIRE_MOUNT(mount)                                                              \
    do {                                                                                  \
        if (!(mount).available()) {                                                       \
            if (inCi()) FAIL() << "the mount tests must run in CI: " << (mount).reason(); \
            GTEST_SKIP() << "mount test skipped: " << (mount).reason();                   \
        }                                                                                 \
    } while (false)

const std::string kNoSpace =
    "Something went wrong: No space left on device (os error 28)\n\nThe headphones are full. A backup that was cut "
    "off changed nothing on them; playlists cut off while being written are undone by restoring the newest backup. "
    "Deleting old backups or some music makes room.";

// Everything on the drive except SYSTEM and PLAYLIST_BACKUPS.
std::map<std::string, std::string> outsideSystemAndBackups(const fs::path& drive) {
    auto tree = snapshotTree(drive);
    std::erase_if(tree, [](const auto& entry) {
        return entry.first.starts_with("SYSTEM") || entry.first.starts_with("PLAYLIST_BACKUPS");
    });
    return tree;
}

// SYSTEM/allsong.lst for the songs now under `drive`/MUSIC, in listing order.
void writeAllSongs(const fs::path& drive) {
    const auto songs = musicInListingOrder(drive);
    std::vector<std::string> refs;
    for (std::size_t i = 0; i < songs.size(); ++i) {
        refs.push_back(fmt::format(R"({{"index":"{}","key":"{}"}})", lapsong::testing::fixtureIndex(i),
                                   lapsong::testing::fixtureKey(i)));
    }
    writeFile(drive / "SYSTEM" / "allsong.lst",
              fmt::format(R"({{"musicNum":"{:x}","musicList":[{}]}})", songs.size(), fmt::join(refs, ",")));
}

using lapsong::testing::loadedApp;

// The staging folders of cut-off backups in PLAYLIST_BACKUPS.
std::vector<std::string> stagingFolders(const fs::path& drive) {
    std::vector<std::string> names;
    if (!fs::is_directory(drive / "PLAYLIST_BACKUPS")) return names;
    for (const auto& entry : fs::directory_iterator(drive / "PLAYLIST_BACKUPS")) {
        if (entry.path().filename().string().ends_with(".partial")) names.push_back(entry.path().filename());
    }
    return names;
}

// The space runs out at each kind of write: a copy into the backup, a playlist file, the index.
// The tmpfs is filled so that exactly the pages that the earlier writes need stay free (every file
// here fits in one page, and a rewritten file gives its page back when it is truncated).
TEST(FullTmpfs, EachWriteThatFindsNoSpaceEndsTheActionAndCanBeUndone) {
    struct Case {
        const char* what;
        Files system;  // besides allsong.lst
        std::size_t freePages;
        std::function<void(const Files& before, const Files& after)> check;
    };
    const std::vector<Case> cases = {
        {"during the backup copy",
         {{"PL.TXT", "[]"}, {"Jazz.temp", "old"}},
         0,
         [](const Files& before, const Files& after) { EXPECT_EQ(after, before); }},
        {"during a playlist file",
         {{"PL.TXT", "[]"}},
         2,
         [](const Files& before, const Files& after) {
             EXPECT_EQ(after.at("Jazz.temp"), "");
             EXPECT_FALSE(after.contains("Rock.temp"));
             EXPECT_EQ(after.at("PL.TXT"), before.at("PL.TXT"));
         }},
        {"during PL.TXT",
         {{"Jazz.temp", "old jazz"}, {"Rock.temp", "old rock"}},
         3,
         [](const Files&, const Files& after) {
             EXPECT_TRUE(after.at("Jazz.temp").starts_with(R"({"sortId":"00000001")"));
             EXPECT_TRUE(after.at("Rock.temp").starts_with(R"({"sortId":"00000002")"));
             EXPECT_EQ(after.at("PL.TXT"), "");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        TmpfsMount tmpfs(dir.path() / "tmpfs", 1 << 20);
        REQUIRE_MOUNT(tmpfs);
        const fs::path drive = tmpfs.path() / "drive";
        {
            FixtureDrive fixture({"Rock/a.mp3", "Rock/b.mp3", "Jazz/x.mp3"});
            for (const auto& [name, bytes] : c.system) writeFile(fixture.system() / name, bytes);
            fs::copy(fixture.root(), drive, fs::copy_options::recursive);
        }
        App app = loadedApp(drive);
        const Files before = filesIn(drive / "SYSTEM");
        const auto outsideBefore = outsideSystemAndBackups(drive);
        tmpfs.fillLeaving(tmpfs.path() / "filler", c.freePages);

        createPlaylists(app);

        EXPECT_EQ(app.status.text, kNoSpace);
        c.check(before, filesIn(drive / "SYSTEM"));
        EXPECT_EQ(outsideSystemAndBackups(drive), outsideBefore);
        if (c.freePages == 0) {
            // The cut-off backup stays in its staging folder and is not offered for a restore.
            EXPECT_TRUE(app.backups.empty());
            EXPECT_EQ(stagingFolders(drive).size(), 1u);
            continue;
        }

        // With space again, the backup undoes whatever the failed action changed.
        fs::remove(tmpfs.path() / "filler");
        ASSERT_EQ(app.backups.size(), 1u);
        EXPECT_TRUE(stagingFolders(drive).empty());
        const std::string backup = app.backups[0];
        restoreBackupAction(app, backup);
        EXPECT_EQ(app.status.text,
                  fmt::format("Restored playlists from {}. Safely eject your headphones now.", backup));
        EXPECT_EQ(filesIn(drive / "SYSTEM"), before);
    }
}

TEST(ReadOnlyTmpfs, CreateAndRestoreFailAtTheirBackupAndChangeNothing) {
    TempDir dir;
    TmpfsMount tmpfs(dir.path() / "tmpfs", 1 << 20);
    REQUIRE_MOUNT(tmpfs);
    const fs::path drive = tmpfs.path() / "drive";
    const std::string earlier = "2025-01-01T00-00-00Z";
    {
        FixtureDrive fixture({"Rock/a.mp3", "Jazz/x.mp3"});
        writeFile(fixture.system() / "PL.TXT", "[]");
        writeFile(fixture.system() / "Rock.temp", "rock");
        writeFile(fixture.backups() / earlier / "Jazz.temp", "jazz");
        fs::copy(fixture.root(), drive, fs::copy_options::recursive);
    }
    App app = loadedApp(drive);
    const auto before = snapshotTree(drive);
    const std::string complaint = tmpfs.remountReadOnly();
    ASSERT_TRUE(complaint.empty()) << complaint;

    // The backup's staging folder is named after the clock, so only the parts around its name are known.
    const auto expectFailedBackup = [&](const std::string& status) {
        const std::string start = "Something went wrong: " + (drive / "PLAYLIST_BACKUPS").string() + "/";
        const std::string end = ": Read-only file system (os error 30)";
        EXPECT_TRUE(status.starts_with(start) && status.ends_with(end)) << status;
        EXPECT_EQ(status.size(), start.size() + std::string("2025-01-01T00-00-00Z.partial").size() + end.size())
            << status;
    };
    createPlaylists(app);
    expectFailedBackup(app.status.text);
    restoreBackupAction(app, earlier);
    expectFailedBackup(app.status.text);

    EXPECT_EQ(app.backups, std::vector<std::string>{earlier});
    EXPECT_EQ(snapshotTree(drive), before);
}

// exFAT allows 255 UTF-16 units in a name, so a folder of 251 "é" (502 bytes) is fine on the
// headphones while its playlist file is one unit too long. Every file is checked before the first
// change, so nothing is written, not even the backup.
TEST(ExfatDrive, AFolderNameTooLongForItsPlaylistFileStopsBeforeAnyChangeWithThePath) {
    TempDir dir;
    ExfatMount exfat(dir.path());
    REQUIRE_MOUNT(exfat);
    const fs::path drive = exfat.path();
    std::string longName;
    for (int i = 0; i < 251; ++i) longName += "\xC3\xA9";
    for (const auto& song : {"Jazz/1.mp3", "Zz/2.mp3"}) writeFile(drive / "MUSIC" / song, "");
    writeFile(drive / "MUSIC" / longName / "3.mp3", "");
    writeAllSongs(drive);
    writeFile(drive / "SYSTEM" / "PL.TXT", "[]");
    App app = loadedApp(drive);
    const auto outsideBefore = outsideSystemAndBackups(drive);

    createPlaylists(app);

    EXPECT_EQ(app.status.text, "Something went wrong: " + (drive / "SYSTEM" / (longName + ".temp")).string() +
                                   ": File name too long (os error 36)");
    const Files after = filesIn(drive / "SYSTEM");
    EXPECT_FALSE(after.contains("Jazz.temp"));
    EXPECT_FALSE(after.contains("Zz.temp"));
    EXPECT_EQ(after.at("PL.TXT"), "[]");
    EXPECT_TRUE(app.backups.empty());
    EXPECT_EQ(outsideSystemAndBackups(drive), outsideBefore);
}

// A full exFAT drive cuts the backup off in the middle of a large file: the list still offers
// only the earlier, complete backup, and restoring it brings its playlists back byte for byte.
TEST(ExfatDrive, AFullDriveCutsTheBackupOffAndListsOnlyCompleteBackups) {
    TempDir dir;
    ExfatMount exfat(dir.path());
    REQUIRE_MOUNT(exfat);
    const fs::path drive = exfat.path();
    for (const auto& song : {"Rock/1.mp3", "Jazz/2.mp3"}) writeFile(drive / "MUSIC" / song, "");
    writeAllSongs(drive);
    writeFile(drive / "SYSTEM" / "PL.TXT", "[]");
    writeFile(drive / "SYSTEM" / "Rock.temp", "the playlist of today");
    writeFile(drive / "SYSTEM" / "Big.lst", std::string(1 << 20, 'b'));
    const std::string earlier = "2025-01-01T00-00-00Z";
    writeFile(drive / "PLAYLIST_BACKUPS" / earlier / "PL.TXT", "[]");
    writeFile(drive / "PLAYLIST_BACKUPS" / earlier / "Rock.temp", "the playlist of last year");
    App app = loadedApp(drive);
    const Files before = filesIn(drive / "SYSTEM");
    // Room for the staging folder and the small files, not for the large one.
    fillLeaving(drive / "filler", 256 * 1024);

    createPlaylists(app);

    EXPECT_EQ(app.status.text, kNoSpace);
    EXPECT_EQ(app.backups, std::vector<std::string>{earlier});
    EXPECT_EQ(stagingFolders(drive).size(), 1u);
    EXPECT_EQ(filesIn(drive / "SYSTEM"), before);

    fs::remove(drive / "filler");
    restoreBackupAction(app, app.backups[0]);
    EXPECT_TRUE(app.status.text.starts_with("Restored playlists from " + earlier)) << app.status.text;
    EXPECT_EQ(readFile(drive / "SYSTEM" / "Rock.temp"), "the playlist of last year");
    EXPECT_EQ(readFile(drive / "SYSTEM" / "PL.TXT"), "[]");
}

const std::string kNotTheLoadedDrive =
    "Something went wrong: these are not the headphones that were loaded. Choose the drive again.";

// The drive goes away between loading and the action: ejected (its mount folder is an empty
// folder of the computer's disk again) or pulled out (the FUSE process is gone and the mount is
// dead). Neither action may create anything where the drive was, and each tells why.
TEST(DriveVanishes, AfterLoadingNothingAppearsWhereItWasMounted) {
    struct Case {
        const char* what;
        std::function<void(ExfatMount&)> vanish;
        std::string createStatus;
        std::string restoreStatus;
    };
    const std::string pulledOut =
        "Something went wrong: the headphones were disconnected while Lapsong was writing (Transport endpoint is "
        "not connected (os error 107)). Connect them again; the newest backup undoes what was written.";
    const std::vector<Case> cases = {
        // The empty folder is another folder than the drive's root.
        {"ejected", [](ExfatMount& m) { ASSERT_TRUE(m.unmount()); }, kNotTheLoadedDrive, kNotTheLoadedDrive},
        {"pulled out", [](ExfatMount& m) { m.yank(); }, pulledOut, pulledOut},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        ExfatMount exfat(dir.path());
        REQUIRE_MOUNT(exfat);
        const fs::path drive = exfat.path();
        for (const auto& song : {"Rock/1.mp3", "Jazz/2.mp3"}) writeFile(drive / "MUSIC" / song, "");
        writeAllSongs(drive);
        writeFile(drive / "PLAYLIST_BACKUPS" / "2025-01-01T00-00-00Z" / "Rock.temp", "saved");
        App app = loadedApp(drive);
        ASSERT_EQ(app.backups.size(), 1u);
        App restoring = app;

        c.vanish(exfat);
        createPlaylists(app);
        EXPECT_EQ(app.status.text, c.createStatus);
        // Shown as last read, dimmed: the mount folder's listing would be the computer's.
        EXPECT_EQ(app.backups.size(), 1u);
        EXPECT_TRUE(app.driveDisconnected);
        EXPECT_FALSE(app.freeSpace.has_value());
        restoreBackupAction(restoring, "2025-01-01T00-00-00Z");
        EXPECT_EQ(restoring.status.text, c.restoreStatus);

        ASSERT_TRUE(exfat.unmount());
        EXPECT_TRUE(fs::is_empty(drive));
    }
}

// Two identical headphones mount at the same folder: the second, mounted over the first after
// the first was loaded, gets nothing of the first's plan, nor a restore meant for the first.
TEST(SecondDrive, MountedAtTheSameFolderAfterTheLoadIsNeverWritten) {
    TempDir dir;
    const fs::path folder = dir.path() / "AQUA";
    TmpfsMount first(folder, 1 << 20);
    REQUIRE_MOUNT(first);
    const std::string earlier = "2025-01-01T00-00-00Z";
    FixtureDrive fixture({"Rock/a.mp3", "Jazz/x.mp3"});
    writeFile(fixture.system() / "PL.TXT", "[]");
    writeFile(fixture.backups() / earlier / "Jazz.temp", "saved jazz");
    for (const auto& entry : fs::directory_iterator(fixture.root())) {
        fs::copy(entry.path(), folder / entry.path().filename(), fs::copy_options::recursive);
    }
    App app = loadedApp(folder);

    TmpfsMount second(folder, 1 << 20);
    REQUIRE_MOUNT(second);
    for (const auto& entry : fs::directory_iterator(fixture.root())) {
        fs::copy(entry.path(), folder / entry.path().filename(), fs::copy_options::recursive);
    }
    const auto before = snapshotTree(folder);

    App restoring = app;
    createPlaylists(app);
    EXPECT_EQ(app.status.text, kNotTheLoadedDrive);
    restoreBackupAction(restoring, earlier);
    EXPECT_EQ(restoring.status.text, kNotTheLoadedDrive);
    EXPECT_EQ(snapshotTree(folder), before);

    // Chosen again, the second drive is loaded and written.
    loadDrive(app, folder);
    createPlaylists(app);
    EXPECT_TRUE(app.status.text.starts_with("Done! ")) << app.status.text;
}

}  // namespace
}  // namespace lapsong
