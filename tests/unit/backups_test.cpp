/*
 * Tests the backups of a drive's SYSTEM folder: names taken from the UTC second, creation through
 * a staging folder with a counter for clashes, listing newest first, restores that save the
 * present state first and never write the song index back, and deletion that refuses anything but
 * a folder of plain files. Each test builds a FixtureDrive in a temporary folder, takes snapshots
 * of the trees it could touch, calls one operation, and compares the error text and the trees
 * afterwards. Progress callbacks are checked by looking at the drive from inside the callback. The
 * status texts, free-space text, writer lock and drive guard are tested here too.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "playlists/backups.h"
#include "playlists/drive_guard.h"
#include "playlists/drive_lock.h"
#include "playlists/file_access.h"
#include "support/drive_fixture.h"
#include "support/read_only_mount.h"
#include "support/tree_snapshot.h"

namespace lapsong {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using lapsong::testing::filesIn;
using lapsong::testing::FixtureDrive;
using lapsong::testing::readFile;
using lapsong::testing::ReadOnlyMount;
using lapsong::testing::snapshotTree;
using lapsong::testing::TempDir;
using lapsong::testing::writeFile;
using ::testing::ElementsAre;

// The fixed moment that most backup names below come from: 2025-03-07 18:04:09 UTC, which gives
// "2025-03-07T18-04-09Z".
const sys_seconds kMarch7 = sys_days{2025y / March / 7} + 18h + 4min + 9s;

TEST(BackupBaseName, IsTheUtcSecondWithDashesInsteadOfColons) {
    struct Case {
        system_clock::time_point moment;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {kMarch7 + 999ms, "2025-03-07T18-04-09Z"},
        {system_clock::time_point{}, "1970-01-01T00-00-00Z"},
        {sys_days{2024y / December / 31} + 23h + 59min + 59s, "2024-12-31T23-59-59Z"},
        // The latest moment the system clock's nanoseconds can hold.
        {system_clock::time_point::max(), "2262-04-11T23-47-16Z"},
    };
    for (const auto& c : cases) {
        const auto name = backupBaseName(c.moment);
        ASSERT_TRUE(name.has_value()) << c.expected << ": " << name.error().message;
        EXPECT_EQ(*name, c.expected);
    }
}

TEST(BackupBaseName, RefusesAClockBeforeTheEpoch) {
    // Both one nanosecond before the epoch and the clock's minimum are refused, with the same
    // message.
    for (const auto moment : {system_clock::time_point{} - 1ns, system_clock::time_point::min()}) {
        const auto name = backupBaseName(moment);
        ASSERT_FALSE(name.has_value()) << *name;
        EXPECT_EQ(name.error().message, "the system clock shows a time outside the years 1970 to 9999.");
    }
}

// SYSTEM with an index, a playlist, a file of another kind, a subfolder and a link.
void fillSystem(const FixtureDrive& drive) {
    // Together with the song index the fixture already holds, this makes four regular files at the
    // top of SYSTEM.
    writeFile(drive.system() / "PL.TXT", R"([{"sortId":"00000000"}])");
    writeFile(drive.system() / "Rock.temp", "rock playlist");
    // The explicit length of 9 keeps the leading zero byte, which a plain C string would end at.
    writeFile(drive.system() / "Mix.lst", std::string("\x00\xff binary", 9));
    fs::create_directory(drive.system() / "sub");
    writeFile(drive.system() / "sub" / "inner.temp", "inner");
    // This is a relative link to a regular file; a backup copies neither it nor the subfolder.
    fs::create_symlink("Rock.temp", drive.system() / "link.temp");
}

TEST(CreateBackup, CopiesEveryRegularFileOfSystemIntoANewFolder) {
    FixtureDrive drive;
    fillSystem(drive);
    // The backups folder does not exist yet, so createBackup has to make it.
    ASSERT_FALSE(fs::exists(drive.backups()));

    const auto name = createBackup(drive.root(), kMarch7);

    ASSERT_TRUE(name.has_value()) << name.error().message;
    EXPECT_EQ(*name, "2025-03-07T18-04-09Z");
    // filesIn maps file names to their bytes, so this compares both names and contents.
    EXPECT_EQ(filesIn(drive.backups() / *name), filesIn(drive.system()));
    // Nothing but those files: the subfolder and the link stay behind.
    EXPECT_EQ(snapshotTree(drive.backups() / *name).size(), 4u);
}

// One progress report and what the drive held when it came.
struct ObservedStep {
    ProgressStage stage;
    std::size_t done;
    std::size_t total;
    // This is counted inside the callback, so it shows what was already on the drive when the
    // report came.
    std::size_t filesInPlace;

    // Defaulted equality lets the matchers compare steps, and PrintTo makes failure messages
    // readable.
    friend bool operator==(const ObservedStep&, const ObservedStep&) = default;
    friend void PrintTo(const ObservedStep& step, std::ostream* out) {
        *out << static_cast<int>(step.stage) << ": " << step.done << " of " << step.total << ", " << step.filesInPlace
             << " in place";
    }
};

TEST(CreateBackup, ReportsEachFileOnlyOnceItIsCopiedWhole) {
    FixtureDrive drive;
    fillSystem(drive);
    const auto system = filesIn(drive.system());
    // The files already copied whole into the (only) backup folder.
    const auto copiedWhole = [&] {
        std::size_t whole = 0;
        if (!fs::exists(drive.backups())) return whole;
        for (const auto& folder : fs::directory_iterator(drive.backups())) {
            for (const auto& [name, bytes] : filesIn(folder.path())) whole += system.at(name) == bytes ? 1 : 0;
        }
        return whole;
    };
    std::vector<ObservedStep> steps;

    const auto name =
        createBackup(drive.root(), kMarch7, [&](ProgressStage stage, std::size_t done, std::size_t total) {
            steps.push_back({stage, done, total, copiedWhole()});
        });

    ASSERT_TRUE(name.has_value()) << name.error().message;
    // step(2), for example, is "backing up, 2 of 4, with 2 files already whole". The first report
    // comes before any copy, and each later one only after its file is complete.
    const auto step = [](std::size_t done) { return ObservedStep{ProgressStage::BackingUp, done, 4, done}; };
    EXPECT_THAT(steps, ElementsAre(step(0), step(1), step(2), step(3), step(4)));
}

TEST(CreateBackup, CountsUpWithinOneSecondAndListsTheNewestFirst) {
    FixtureDrive drive;
    // An older backup already exists, to show how the new ones sort against it.
    fs::create_directories(drive.backups() / "2024-12-31T23-59-59Z");

    std::vector<std::string> made;
    for (int i = 0; i < 3; ++i) {
        // Steps of 0, 300 and 600 ms all fall within second 18:04:09, so the second and third
        // backups get the counters -1 and -2.
        const auto name = createBackup(drive.root(), kMarch7 + 300ms * i);
        ASSERT_TRUE(name.has_value()) << name.error().message;
        made.push_back(*name);
    }

    EXPECT_THAT(made, ElementsAre("2025-03-07T18-04-09Z", "2025-03-07T18-04-09Z-1", "2025-03-07T18-04-09Z-2"));
    // Newest first: the counters in descending order ahead of the unsuffixed name, then the older
    // second.
    EXPECT_THAT(listBackups(drive.root()), ElementsAre("2025-03-07T18-04-09Z-2", "2025-03-07T18-04-09Z-1",
                                                       "2025-03-07T18-04-09Z", "2024-12-31T23-59-59Z"));
}

// A staging folder left by a cut-off backup keeps its name, and its contents, for the user.
TEST(CreateBackup, LeavesNoStagingFolderAndStepsOverOneThatWasCutOff) {
    FixtureDrive drive;
    fillSystem(drive);
    // The leftover staging folder takes the first name, so the new backup has to count up to -1.
    writeFile(drive.backups() / "2025-03-07T18-04-09Z.partial" / "PL.TXT", "cut off");

    const auto name = createBackup(drive.root(), kMarch7);

    ASSERT_TRUE(name.has_value()) << name.error().message;
    EXPECT_EQ(*name, "2025-03-07T18-04-09Z-1");
    EXPECT_EQ(filesIn(drive.backups() / *name), filesIn(drive.system()));
    // The new backup's own staging folder is gone after it succeeds.
    EXPECT_FALSE(fs::exists(drive.backups() / "2025-03-07T18-04-09Z-1.partial"));
    EXPECT_EQ(readFile(drive.backups() / "2025-03-07T18-04-09Z.partial" / "PL.TXT"), "cut off");
    // The leftover staging folder is not listed as a backup.
    EXPECT_THAT(listBackups(drive.root()), ElementsAre("2025-03-07T18-04-09Z-1"));
}

TEST(RestoreBackup, RefusesTheStagingFolderOfACutOffBackup) {
    FixtureDrive drive;
    fillSystem(drive);
    writeFile(drive.backups() / "2025-03-07T18-04-09Z.partial" / "allsong.lst", drive.allSongsText());
    const auto before = snapshotTree(drive.root());

    // The staging name is refused before anything is touched; the snapshot below shows no change,
    // not even a safety backup.
    const auto changed = restoreBackup(drive.root(), "2025-03-07T18-04-09Z.partial");

    ASSERT_FALSE(changed.has_value());
    EXPECT_EQ(changed.error().message,
              "2025-03-07T18-04-09Z.partial is a backup that was cut off before all its files were copied; it "
              "cannot be restored.");
    EXPECT_EQ(snapshotTree(drive.root()), before);
}

TEST(CreateBackup, ReportsABackupsFolderThatIsAFileWithTheSystemTextAlone) {
    FixtureDrive drive;
    // PLAYLIST_BACKUPS is a regular file, so creating the folder fails with the operating system's
    // text alone (error 17), with no path in front.
    writeFile(drive.backups(), "not a folder");

    const auto name = createBackup(drive.root(), kMarch7);

    ASSERT_FALSE(name.has_value());
    EXPECT_EQ(name.error().message, "File exists (os error 17)");
}

TEST(CreateBackup, OnAReadOnlyDriveFailsAndChangesNothing) {
    FixtureDrive drive;
    fillSystem(drive);
    TempDir mountParent;
    const fs::path mounted = mountParent.path() / "drive";
    // This makes the drive's root readable only at `mounted`. Where such a mount cannot be made,
    // the test is skipped.
    ReadOnlyMount readOnly(drive.root(), mounted);
    if (!readOnly.available()) GTEST_SKIP() << readOnly.reason();
    const auto before = snapshotTree(drive.root());

    // Without PLAYLIST_BACKUPS the first folder fails: the system's text alone.
    const auto first = createBackup(mounted, kMarch7);
    ASSERT_FALSE(first.has_value());
    EXPECT_EQ(first.error().message, "Read-only file system (os error 30)");

    // With it, the backup's staging folder fails, named by its path.
    fs::create_directory(drive.backups());
    const auto second = createBackup(mounted, kMarch7);
    ASSERT_FALSE(second.has_value());
    EXPECT_EQ(second.error().message, (mounted / "PLAYLIST_BACKUPS" / "2025-03-07T18-04-09Z.partial").string() +
                                          ": Read-only file system (os error 30)");

    // The folder made for the second attempt is removed, so the drive can be compared with its
    // first snapshot.
    fs::remove(drive.backups());
    EXPECT_EQ(snapshotTree(drive.root()), before);
}

// A drive whose SYSTEM, as the headphones would leave it, and one backup differ in every way
// that a restore treats differently.
struct RestoreDrive {
    FixtureDrive drive;
    const std::string backup = "2025-01-01T00-00-00Z";

    RestoreDrive() {
        const fs::path saved = drive.backups() / backup;
        // Each SYSTEM file tests one rule of a restore. Files ending in .temp, including "..temp",
        // are deleted. ".temp", "temp", "Upper.TEMP" and "Kept.lst" are kept. Gone.temp shows that
        // a stale playlist missing from the backup is deleted.
        writeFile(drive.system() / "PL.TXT", "current index");
        writeFile(drive.system() / "Both.temp", "current both");
        writeFile(drive.system() / "Gone.temp", "only in SYSTEM");
        writeFile(drive.system() / "..temp", "extension temp after a second dot");
        writeFile(drive.system() / ".temp", "hidden file without extension");
        writeFile(drive.system() / "Upper.TEMP", "other extension");
        writeFile(drive.system() / "Kept.lst", "headphones' own playlist");
        writeFile(drive.system() / "temp", "no extension");

        // The backup's nested file and its link are never restored, and its allsong.lst differs
        // from the drive's, so the restore reports changed music.
        writeFile(saved / "PL.TXT", "saved index");
        writeFile(saved / "Both.temp", "saved both");
        writeFile(saved / "Saved.lst", "saved headphones' playlist");
        writeFile(saved / "allsong.lst", "an older song index");
        writeFile(saved / "folder" / "Nested.temp", "never restored");
        fs::create_symlink("Both.temp", saved / "Linked.temp");
    }
};

TEST(RestoreBackup, DeletesStalePlaylistsCopiesTheBackupAndKeepsTheSongIndex) {
    RestoreDrive fixture;
    const auto allSongs = fixture.drive.allSongsText();
    const auto before = filesIn(fixture.drive.system());
    const auto backupBefore = snapshotTree(fixture.drive.backups() / fixture.backup);

    const auto changed = restoreBackup(fixture.drive.root(), fixture.backup);

    ASSERT_TRUE(changed.has_value()) << changed.error().message;
    // true means the backup's song index differs from the current one.
    EXPECT_TRUE(*changed);
    const std::map<std::string, std::string> expected = {
        {"allsong.lst", allSongs},
        {"PL.TXT", "saved index"},
        {"Both.temp", "saved both"},
        {"Saved.lst", "saved headphones' playlist"},
        {".temp", "hidden file without extension"},
        {"Upper.TEMP", "other extension"},
        {"Kept.lst", "headphones' own playlist"},
        {"temp", "no extension"},
    };
    EXPECT_EQ(filesIn(fixture.drive.system()), expected);
    // A restore reads the backup without changing it.
    EXPECT_EQ(snapshotTree(fixture.drive.backups() / fixture.backup), backupBefore);

    // The state before the restore is the newest backup.
    const auto backups = listBackups(fixture.drive.root());
    ASSERT_EQ(backups.size(), 2u);
    EXPECT_NE(backups[0], fixture.backup);
    // The safety backup holds SYSTEM exactly as it was before the restore.
    EXPECT_EQ(filesIn(fixture.drive.backups() / backups[0]), before);
}

TEST(RestoreBackup, ReportsTheBackupOfThePresentThenEachFilePutBack) {
    RestoreDrive fixture;
    const fs::path saved = fixture.drive.backups() / fixture.backup;
    const auto savedFiles = filesIn(saved);
    // The backup's files (never its song index) that SYSTEM now holds as the backup has them.
    const auto putBack = [&] {
        std::size_t same = 0;
        const auto system = filesIn(fixture.drive.system());
        for (const auto& [name, bytes] : savedFiles) {
            const auto found = system.find(name);
            same += name != "allsong.lst" && found != system.end() && found->second == bytes ? 1 : 0;
        }
        return same;
    };
    std::vector<ObservedStep> steps;

    const auto changed = restoreBackup(fixture.drive.root(), fixture.backup,
                                       [&](ProgressStage stage, std::size_t done, std::size_t total) {
                                           steps.push_back({stage, done, total, putBack()});
                                       });

    ASSERT_TRUE(changed.has_value()) << changed.error().message;
    // SYSTEM holds nine files; the backup three to put back besides its song index.
    std::vector<ObservedStep> expected;
    // The safety backup reports as BackingUp over all nine SYSTEM files, with none of the saved
    // files in place yet. The Restoring reports then go 0 to 3, each coming once its file is back:
    // PL.TXT, Both.temp and Saved.lst.
    for (std::size_t done = 0; done <= 9; ++done) expected.push_back({ProgressStage::BackingUp, done, 9, 0});
    for (std::size_t done = 0; done <= 3; ++done) expected.push_back({ProgressStage::Restoring, done, 3, done});
    EXPECT_EQ(steps, expected);
}

TEST(RestoreBackup, DeletesThePlaylistIndexWhenTheBackupHasNone) {
    FixtureDrive drive;
    writeFile(drive.system() / "PL.TXT", "index listing Rock.lst");
    writeFile(drive.system() / "Rock.temp", "rock");
    writeFile(drive.system() / "Notes.txt", "kept");
    writeFile(drive.backups() / "old" / "allsong.lst", drive.allSongsText());

    // The backup holds only a song index equal to the current one, so the PL.TXT and .temp files
    // are deleted, Notes.txt stays, and the music counts as unchanged.
    const auto changed = restoreBackup(drive.root(), "old");

    ASSERT_TRUE(changed.has_value()) << changed.error().message;
    EXPECT_FALSE(*changed);
    const std::map<std::string, std::string> expected = {{"allsong.lst", drive.allSongsText()}, {"Notes.txt", "kept"}};
    EXPECT_EQ(filesIn(drive.system()), expected);
}

TEST(RestoreBackup, MusicChangedWhenTheSongIndexesDiffer) {
    struct Case {
        const char* what;
        std::optional<std::string> inSystem;
        std::optional<std::string> inBackup;
        bool changed;
    };
    // The indexes are compared byte for byte: a prefix counts as different, and so does an index
    // on one side only. With no index on either side, nothing changed.
    const std::vector<Case> cases = {
        {"identical", "same bytes", "same bytes", false},
        {"same length, other bytes", "abc", "abd", true},
        {"backup is a prefix", "abc", "ab", true},
        {"only SYSTEM has one", "abc", std::nullopt, true},
        {"only the backup has one", std::nullopt, "abc", true},
        {"neither has one", std::nullopt, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FixtureDrive drive;
        // The fixture's own index is removed, so each case sets up exactly the indexes it names.
        fs::remove(drive.system() / "allsong.lst");
        if (c.inSystem) writeFile(drive.system() / "allsong.lst", *c.inSystem);
        fs::create_directories(drive.backups() / "b");
        if (c.inBackup) writeFile(drive.backups() / "b" / "allsong.lst", *c.inBackup);

        const auto changed = restoreBackup(drive.root(), "b");

        ASSERT_TRUE(changed.has_value()) << changed.error().message;
        EXPECT_EQ(*changed, c.changed);
    }
}

TEST(RestoreBackup, OfARemovedBackupFailsAndChangesNothing) {
    RestoreDrive fixture;
    // The backup is gone, so the error names its full path with the OS text. The snapshot check
    // shows that not even a safety backup was made.
    fs::remove_all(fixture.drive.backups() / fixture.backup);
    const auto before = snapshotTree(fixture.drive.root());

    const auto changed = restoreBackup(fixture.drive.root(), fixture.backup);

    ASSERT_FALSE(changed.has_value());
    EXPECT_EQ(changed.error().message,
              (fixture.drive.backups() / fixture.backup).string() + ": No such file or directory (os error 2)");
    EXPECT_EQ(snapshotTree(fixture.drive.root()), before);
}

TEST(RestoreStatusText, GivesTheTextOfEachOutcome) {
    // The music-changed flag adds the warning; an error becomes the general failure text.
    EXPECT_EQ(restoreStatusText("2025-03-07T18-04-09Z", false),
              "Restored playlists from 2025-03-07T18-04-09Z. Safely eject your headphones now.");
    EXPECT_EQ(restoreStatusText("2025-03-07T18-04-09Z", true),
              "Restored playlists from 2025-03-07T18-04-09Z, but your music changed since that backup, so some "
              "songs in those playlists may be wrong. Safely eject your headphones now.");
    EXPECT_EQ(restoreStatusText("2025-03-07T18-04-09Z", std::unexpected(Error{"Broken pipe (os error 32)"})),
              "Something went wrong: Broken pipe (os error 32)");
}

TEST(DeleteBackup, RemovesTheBackupsFilesAndItsFolderAndNothingElse) {
    FixtureDrive drive;
    fillSystem(drive);
    const auto old = createBackup(drive.root(), kMarch7);
    const auto kept = createBackup(drive.root(), kMarch7 + 1s);
    ASSERT_TRUE(old.has_value() && kept.has_value());
    auto expected = snapshotTree(drive.root());
    // Everything under the deleted backup's folder, and nothing else, should disappear. The other
    // backup's name (second 10) does not share that prefix.
    std::erase_if(expected, [&](const auto& entry) { return entry.first.starts_with("PLAYLIST_BACKUPS/" + *old); });

    const auto deleted = deleteBackup(drive.root(), *old);

    ASSERT_TRUE(deleted.has_value()) << deleted.error().message;
    EXPECT_EQ(snapshotTree(drive.root()), expected);
    EXPECT_THAT(listBackups(drive.root()), ElementsAre(*kept));
}

// A backup folder that holds more than files, or is not a folder of the drive, is refused before
// anything is deleted, on the drive and off it.
TEST(DeleteBackup, RefusesAnythingButAFolderOfFilesOnTheDrive) {
    struct Case {
        const char* what;
        std::function<void(const FixtureDrive&, const fs::path& outside)> arrange;
        std::string name;
        std::string expectedAfterPath;  // the error after the backup folder's path
    };
    // Each case builds a backup named "b" that must be refused, next to a user's file outside the
    // drive that must stay untouched.
    const auto backupWith = [](const FixtureDrive& d) { writeFile(d.backups() / "b" / "PL.TXT", "[]"); };
    const std::vector<Case> cases = {
        {"a subfolder inside",
         [&](const FixtureDrive& d, const fs::path&) {
             backupWith(d);
             fs::create_directory(d.backups() / "b" / "notes");
         },
         "b", R"(: holds "notes", which is not a backed-up file, so nothing was deleted.)"},
        {"a link inside",
         [&](const FixtureDrive& d, const fs::path&) {
             backupWith(d);
             fs::create_symlink("PL.TXT", d.backups() / "b" / "z");
         },
         "b", R"(: holds "z", which is not a backed-up file, so nothing was deleted.)"},
        {"a link to another backup",
         [](const FixtureDrive& d, const fs::path&) {
             writeFile(d.backups() / "kept" / "PL.TXT", "[]");
             // The relative link points to another backup on the drive, but it is still refused
             // because it is a link.
             fs::create_directory_symlink("kept", d.backups() / "b");
         },
         "b", ": is a link, not a folder, so nothing was deleted."},
        {"a link off the drive",
         [](const FixtureDrive& d, const fs::path& outside) {
             fs::create_directories(d.backups());
             fs::create_directory_symlink(outside, d.backups() / "b");
         },
         "b", ": leads outside the drive"},
        {"the backups folder itself", [&](const FixtureDrive& d, const fs::path&) { backupWith(d); }, "..",
         ": leads outside the drive"},
        {"a backup removed meanwhile", [&](const FixtureDrive& d, const fs::path&) { backupWith(d); }, "gone",
         ": No such file or directory (os error 2)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FixtureDrive drive;
        TempDir outside;
        writeFile(outside.path() / "Secret.temp", "a user's file");
        c.arrange(drive, outside.path());
        const auto driveBefore = snapshotTree(drive.root());
        const auto outsideBefore = snapshotTree(outside.path());

        const auto deleted = deleteBackup(drive.root(), c.name);

        ASSERT_FALSE(deleted.has_value());
        // Every error begins with the path of the backup folder as given, "b/..", for example,
        // when the name is "..".
        EXPECT_EQ(deleted.error().message, (drive.backups() / c.name).string() + c.expectedAfterPath);
        EXPECT_EQ(snapshotTree(drive.root()), driveBefore);
        EXPECT_EQ(snapshotTree(outside.path()), outsideBefore);
    }
}

// listBackups keeps the folder's own bytes, so a name that is not UTF-8 restores and deletes.
TEST(DeleteBackup, AndRestoreFindABackupWhoseNameIsNotUtf8) {
    FixtureDrive drive;
    // This folder name holds a single byte that is not valid UTF-8 on its own.
    writeFile(drive.backups() / "caf\xE9" / "Rock.temp", "saved rock");
    const auto listed = listBackups(drive.root());
    ASSERT_THAT(listed, ElementsAre("caf\xE9"));

    // The name returned by listBackups, bytes and all, finds the folder for both the restore and
    // the delete.
    const auto restored = restoreBackup(drive.root(), listed[0]);
    ASSERT_TRUE(restored.has_value()) << restored.error().message;
    EXPECT_EQ(readFile(drive.system() / "Rock.temp"), "saved rock");

    const auto deleted = deleteBackup(drive.root(), listed[0]);
    ASSERT_TRUE(deleted.has_value()) << deleted.error().message;
    EXPECT_FALSE(fs::exists(drive.backups() / "caf\xE9"));
}

TEST(DeleteStatusText, GivesTheTextOfEachOutcome) {
    // An empty second argument is the success case.
    EXPECT_EQ(deleteStatusText("2025-03-07T18-04-09Z", {}),
              "Deleted the backup 2025-03-07T18-04-09Z. Safely eject your headphones now.");
    EXPECT_EQ(deleteStatusText("b", std::unexpected(Error{"/d/PLAYLIST_BACKUPS/b: Directory not empty (os error 39)"})),
              "Something went wrong: /d/PLAYLIST_BACKUPS/b: Directory not empty (os error 39)");
    // A refusal is said as such, not as something gone wrong.
    const std::string refusal =
        R"(/d/PLAYLIST_BACKUPS/b: holds "notes", which is not a backed-up file, so nothing was deleted.)";
    // A refusal's message is returned alone, without the "Something went wrong" prefix.
    EXPECT_EQ(deleteStatusText("b", std::unexpected(Error{refusal, ErrorKind::Refused})), refusal);
    // A drive pulled during the deletion reads as one, like a create or restore cut off that way.
    const Error gone{"/d/PLAYLIST_BACKUPS/b: Transport endpoint is not connected (os error 107)", ErrorKind::DriveGone,
                     "Transport endpoint is not connected (os error 107)"};
    EXPECT_EQ(deleteStatusText("b", std::unexpected(gone)),
              "Something went wrong: the headphones were disconnected while Lapsong was writing (Transport endpoint "
              "is not connected (os error 107)). Connect them again; the newest backup undoes what was written.");
    // A clash with another writer shows that error's own message unchanged.
    EXPECT_EQ(deleteStatusText("b", std::unexpected(anotherWriter())), anotherWriter().message);
}

TEST(FailureStatus, AFullDriveSaysWhatChangedAndHowToMakeRoom) {
    // For a full drive, advice on making room follows after a blank line.
    EXPECT_EQ(failureStatus(Error{"No space left on device (os error 28)", ErrorKind::NoSpace}),
              "Something went wrong: No space left on device (os error 28)\n\nThe headphones are full. A backup that "
              "was cut off changed nothing on them; playlists cut off while being written are undone by restoring the "
              "newest backup. Deleting old backups or some music makes room.");
    EXPECT_EQ(failureStatus(Error{"Broken pipe (os error 32)"}), "Something went wrong: Broken pipe (os error 32)");
}

// A deletion cut off after its backup was hidden: never listed, never restored or deleted as a
// backup, and finished by the next change of the drive.
TEST(DeleteBackup, ACutOffDeletionIsNeverListedAndTheNextChangeFinishesIt) {
    FixtureDrive drive;
    fillSystem(drive);
    const auto kept = createBackup(drive.root(), kMarch7);
    ASSERT_TRUE(kept.has_value());
    // Two folders from cut-off deletions: one still holds a file, one is empty.
    writeFile(drive.backups() / "2024-01-01T00-00-00Z.deleting" / "PL.TXT", "half deleted");
    fs::create_directories(drive.backups() / "2024-02-02T00-00-00Z.deleting");
    const auto systemBefore = filesIn(drive.system());

    EXPECT_THAT(listBackups(drive.root()), ElementsAre(*kept));
    // A restore refuses a folder being deleted, and so does a delete (below), with SYSTEM left as
    // it was.
    const auto restored = restoreBackup(drive.root(), "2024-01-01T00-00-00Z.deleting");
    ASSERT_FALSE(restored.has_value());
    EXPECT_EQ(restored.error().message, "2024-01-01T00-00-00Z.deleting is a backup being deleted.");
    EXPECT_FALSE(deleteBackup(drive.root(), "2024-01-01T00-00-00Z.deleting").has_value());
    EXPECT_EQ(filesIn(drive.system()), systemBefore);

    // The next backup removes both .deleting folders before it finishes.
    const auto next = createBackup(drive.root(), kMarch7 + 1s);
    ASSERT_TRUE(next.has_value()) << next.error().message;
    EXPECT_FALSE(fs::exists(drive.backups() / "2024-01-01T00-00-00Z.deleting"));
    EXPECT_FALSE(fs::exists(drive.backups() / "2024-02-02T00-00-00Z.deleting"));
    // The new backup, from second 10, is listed ahead of the older one.
    EXPECT_THAT(listBackups(drive.root()), ElementsAre(*next, *kept));
}

// While another window writes to the drive, nothing else writes to it, and says why.
TEST(DriveLock, ASecondWriterChangesNothingAndSaysAnotherWindowIsWriting) {
    FixtureDrive drive;
    // Plain files only, so that the Windows lock is tested too (wine makes no links).
    writeFile(drive.system() / "PL.TXT", R"([{"sortId":"00000000"}])");
    writeFile(drive.system() / "Rock.temp", "rock playlist");
    const auto kept = createBackup(drive.root(), kMarch7);
    ASSERT_TRUE(kept.has_value());
    const auto before = snapshotTree(drive.root());
    {
        // The lock is held while `held` is in scope, so each operation below runs as a second
        // writer.
        const auto root = DriveFolder::open(drive.root());
        ASSERT_TRUE(root.has_value());
        const auto held = DriveLock::take(*root);
        ASSERT_TRUE(held.has_value()) << held.error().message;

        // Each of the three operations is expected to fail without writing anything, as the
        // snapshot below checks.
        const std::vector<std::pair<const char*, Error>> refused = {
            {"create", createBackup(drive.root(), kMarch7 + 1s).error()},
            {"restore", restoreBackup(drive.root(), *kept).error()},
            {"delete", deleteBackup(drive.root(), *kept).error()},
        };
        for (const auto& [what, error] : refused) {
            EXPECT_EQ(error.message, anotherWriter().message) << what;
            // failureStatus passes this message on unchanged, without the general prefix.
            EXPECT_EQ(failureStatus(error), anotherWriter().message) << what;
        }
        EXPECT_EQ(snapshotTree(drive.root()), before);
    }
    // Released with its holder.
    EXPECT_TRUE(createBackup(drive.root(), kMarch7 + 1s).has_value());
}

// allsong.lst in any letter case is the headphones' song index: a restore never writes it back
// (on a drive that ignores case it would replace the one the headphones just made), and compares
// it for the "music changed" warning.
TEST(RestoreBackup, KnowsTheSongIndexInAnyLetterCase) {
    struct Case {
        const char* name;
        std::string savedIndex;
        bool musicChanged;
    };
    // This drive exists only to read the fixture's current song index text.
    FixtureDrive probe;
    const std::string current = probe.allSongsText();
    const std::vector<Case> cases = {
        {"ALLSONG.LST", current, false},
        {"AllSong.Lst", current, false},
        {"ALLSONG.LST", "an older song index", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FixtureDrive drive;
        // The saved index uses a different letter case from SYSTEM's lowercase allsong.lst.
        writeFile(drive.backups() / "b" / c.name, c.savedIndex);
        writeFile(drive.backups() / "b" / "Rock.temp", "saved rock");

        const auto changed = restoreBackup(drive.root(), "b");

        ASSERT_TRUE(changed.has_value()) << changed.error().message;
        EXPECT_EQ(*changed, c.musicChanged);
        const auto system = filesIn(drive.system());
        // On a case-sensitive file system, writing the index back would create a second file under
        // this name.
        EXPECT_FALSE(system.contains(c.name)) << "the old song index was written back";
        EXPECT_EQ(system.at("allsong.lst"), current);
        EXPECT_EQ(system.at("Rock.temp"), "saved rock");
    }
}

// Every file a restore writes is checked before its first change: a linked or hard-linked target
// stops it with nothing changed, not even a backup made.
TEST(RestoreBackup, RefusesALinkedTargetBeforeAnyChange) {
    FixtureDrive drive;
    TempDir outside;
    writeFile(outside.path() / "notes.txt", "a user's notes");
    writeFile(drive.system() / "A.temp", "current a");
    // The hard link gives SYSTEM/A.temp a second name in MUSIC, so A.temp has more than one link.
    fs::create_hard_link(drive.system() / "A.temp", drive.root() / "MUSIC" / "shared");
    writeFile(drive.backups() / "b" / "A.temp", "saved a");
    writeFile(drive.backups() / "b" / "Z.temp", "saved z");
    const auto before = snapshotTree(drive.root());

    const auto changed = restoreBackup(drive.root(), "b");

    ASSERT_FALSE(changed.has_value());
    EXPECT_EQ(changed.error().message, (drive.system() / "A.temp").string() + ": has other hard links");
    EXPECT_EQ(snapshotTree(drive.root()), before);
}

TEST(FreeSpaceText, KilobytesMegabytesGigabytesWithOneDecimalRoundedDown) {
    // Units are powers of 1000, and the decimal is cut, not rounded: 999 gives 0.9 kB and
    // 16,650,000 gives 16.6 MB. There is no unit above GB, so 2 × 10^12 bytes shows as 2000.0 GB.
    const std::vector<std::pair<std::uint64_t, std::string>> cases = {
        {0, "0.0 kB"},
        {99, "0.0 kB"},
        {999, "0.9 kB"},
        {1'000, "1.0 kB"},
        {999'999, "999.9 kB"},
        {1'000'000, "1.0 MB"},
        {16'650'000, "16.6 MB"},
        {999'999'999, "999.9 MB"},
        {1'000'000'000, "1.0 GB"},
        {7'812'345'678, "7.8 GB"},
        {2'000'000'000'000, "2000.0 GB"},
    };
    for (const auto& [bytes, size] : cases) EXPECT_EQ(freeSpaceText(bytes), size + " free on the headphones") << bytes;
}

// Links that lead off the drive, and folders that are missing, stop both operations before they
// create anything, anywhere.
TEST(DriveGuard, RefusesFoldersThatLeadOffTheDrive) {
    struct Case {
        const char* what;
        std::function<void(const FixtureDrive&, const fs::path& outside)> arrange;
        std::string expectedAfterRoot;  // the error, with "{root}" for the drive's path
    };
    const std::vector<Case> cases = {
        {"SYSTEM links elsewhere",
         [](const FixtureDrive& d, const fs::path& outside) {
             fs::rename(d.system(), outside / "system");
             // SYSTEM is moved off the drive and replaced by an absolute link to it.
             fs::create_directory_symlink(outside / "system", d.system());
         },
         "{root}/SYSTEM: leads outside the drive"},
        {"SYSTEM is missing, as in an unplugged drive's mount folder",
         [](const FixtureDrive& d, const fs::path&) { fs::remove_all(d.system()); },
         "{root}/SYSTEM: No such file or directory (os error 2)"},
        {"PLAYLIST_BACKUPS links elsewhere",
         [](const FixtureDrive& d, const fs::path& outside) { fs::create_directory_symlink(outside, d.backups()); },
         "{root}/PLAYLIST_BACKUPS: leads outside the drive"},
        {"PLAYLIST_BACKUPS links to the drive root itself",
         [](const FixtureDrive& d, const fs::path&) { fs::create_directory_symlink(".", d.backups()); },
         "{root}/PLAYLIST_BACKUPS: leads outside the drive"},
        {"PLAYLIST_BACKUPS is a dangling link off the drive",
         [](const FixtureDrive& d, const fs::path& outside) {
             // A dangling target off the drive is refused for where it points. The same kind of
             // link on the drive gets the OS error for a missing folder.
             fs::create_directory_symlink(outside / "gone", d.backups());
         },
         "{root}/PLAYLIST_BACKUPS: leads outside the drive"},
        {"PLAYLIST_BACKUPS is a dangling link on the drive",
         [](const FixtureDrive& d, const fs::path&) { fs::create_directory_symlink("gone", d.backups()); },
         "{root}/PLAYLIST_BACKUPS: No such file or directory (os error 2)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FixtureDrive drive;
        TempDir outside;
        writeFile(drive.system() / "PL.TXT", "index");
        c.arrange(drive, outside.path());
        std::string expected = c.expectedAfterRoot;
        // "{root}" is six characters long, replaced by the drive's path.
        if (expected.starts_with("{root}")) expected.replace(0, 6, drive.root().string());
        const auto driveBefore = snapshotTree(drive.root());
        const auto outsideBefore = snapshotTree(outside.path());

        // The guard alone and createBackup must fail with the same message.
        const auto guarded = checkDriveFoldersStayOnDrive(drive.root());
        const auto backup = createBackup(drive.root(), kMarch7);

        ASSERT_FALSE(guarded.has_value());
        EXPECT_EQ(guarded.error().message, expected);
        ASSERT_FALSE(backup.has_value());
        EXPECT_EQ(backup.error().message, expected);
        EXPECT_EQ(snapshotTree(drive.root()), driveBefore);
        EXPECT_EQ(snapshotTree(outside.path()), outsideBefore);
    }
}

TEST(DriveGuard, RefusesToRestoreABackupFolderThatLeadsOffTheDrive) {
    FixtureDrive drive;
    TempDir outside;
    writeFile(outside.path() / "private" / "Secret.temp", "a user's file");
    writeFile(drive.system() / "Rock.temp", "rock");
    fs::create_directories(drive.backups());
    fs::create_directory_symlink(outside.path() / "private", drive.backups() / "2025-01-01T00-00-00Z");
    // An absolute link from the backups folder to itself. Together with ".." it covers names that
    // resolve to the backups folder or above it.
    fs::create_directory_symlink(drive.backups(), drive.backups() / "self");
    const auto driveBefore = snapshotTree(drive.root());
    const auto outsideBefore = snapshotTree(outside.path());

    for (const std::string name : {"2025-01-01T00-00-00Z", "self", ".."}) {
        SCOPED_TRACE(name);
        const auto changed = restoreBackup(drive.root(), name);
        ASSERT_FALSE(changed.has_value());
        EXPECT_EQ(changed.error().message, (drive.backups() / name).string() + ": leads outside the drive");
    }
    EXPECT_EQ(snapshotTree(drive.root()), driveBefore);
    EXPECT_EQ(snapshotTree(outside.path()), outsideBefore);
}

TEST(DriveGuard, AcceptsLinksThatStayOnTheDrive) {
    FixtureDrive drive;
    TempDir elsewhere;
    // A drive reached through a link, whose SYSTEM and backups are links to folders on it.
    fs::rename(drive.system(), drive.root() / "real-system");
    fs::create_directory_symlink("real-system", drive.system());
    writeFile(drive.root() / "real-backups" / "saved" / "Rock.temp", "saved rock");
    fs::create_directory_symlink("real-backups", drive.backups());
    const fs::path linkedRoot = elsewhere.path() / "headphones";
    fs::create_directory_symlink(drive.root(), linkedRoot);

    // The two-argument form also checks the named backup folder, which resolves through the
    // backups link to a folder on the drive.
    EXPECT_TRUE(checkDriveFoldersStayOnDrive(linkedRoot, "saved").has_value());
    const auto changed = restoreBackup(linkedRoot, "saved");
    ASSERT_TRUE(changed.has_value()) << changed.error().message;
    // The restored file lands in the real folder behind SYSTEM's link.
    EXPECT_EQ(readFile(drive.root() / "real-system" / "Rock.temp"), "saved rock");
}

}  // namespace
}  // namespace lapsong
