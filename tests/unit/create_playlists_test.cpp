/*
 * Tests that creating playlists backs up SYSTEM, then writes one .temp playlist per music folder
 * and the PL.TXT index, and that restoring a backup puts old files back. Each test builds a fake
 * drive, loads it with loadedApp, calls createPlaylists or restoreBackupAction, and compares
 * SYSTEM's files, the status text and app.backups with expected values. The failure tests snapshot
 * the whole tree first and require it unchanged, because every refusal must come before the first
 * write. SmallDrive builds the expected file contents, and SwappableDrive can swap or re-index the
 * drive after it was loaded.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "app/drive_work.h"
#include "playlists/file_access.h"
#include "playlists/song_order.h"
#include "support/loaded_app.h"
#include "support/drive_fixture.h"
#include "support/read_only_mount.h"
#include "support/tree_snapshot.h"

namespace lapsong {
namespace {

namespace fs = std::filesystem;
using lapsong::testing::filesIn;
using lapsong::testing::FixtureDrive;
using lapsong::testing::musicInListingOrder;
using lapsong::testing::readFile;
using lapsong::testing::ReadOnlyMount;
using lapsong::testing::snapshotTree;
using lapsong::testing::TempDir;
using lapsong::testing::writeFile;

// The SongRef the fixture gave a song, as the playlist files spell it.
std::string songRef(const FixtureDrive& drive, const std::string& song) {
    // Fixture refs depend only on a song's place in listing order, so the ref is found by
    // position; a name not on the drive gives the position one past the last song.
    const auto songs = musicInListingOrder(drive.root());
    const auto position = static_cast<std::size_t>(std::find(songs.begin(), songs.end(), song) - songs.begin());
    // Doubled braces are fmt escapes, so the text is a compact {"index":"…","key":"…"} with no
    // spaces, matching the written bytes exactly.
    return fmt::format(R"({{"index":"{}","key":"{}"}})", lapsong::testing::fixtureIndex(position),
                       lapsong::testing::fixtureKey(position));
}

using lapsong::testing::loadedApp;

// Moves a song of the named folder, as a drag in the window does.
void moveSongIn(App& app, const std::string& name, std::size_t from, std::size_t to) {
    // The named folder must exist; the iterator is dereferenced without a check.
    const auto& folders = loadedLibrary(app)->folders;
    const auto folder =
        std::find_if(folders.begin(), folders.end(), [&](const MusicFolder& f) { return f.name == name; });
    // A folder's position in folders is also its index for folderOrder, so both lookups refer to
    // the same folder.
    const auto i = static_cast<std::size_t>(folder - folders.begin());
    // from and to are positions in the shown order, and to may equal the song count: in Rock,
    // moving 0 to 3 turns c, a, b back into a, b, c.
    moveSong(*folder, *folderOrder(app, i), from, to);
}

// Tests pass app.backups[0], which the later tests show is always the newest backup.
std::string doneText(const std::string& backup) {
    return fmt::format("Done! Your old playlists were backed up as {}. Safely eject your headphones now.", backup);
}

// Jazz with one song, Rock with three; SYSTEM also holds an old index and playlists.
struct SmallDrive {
    // Rock's songs are listed b, a, c so the written playlist proves the name sort; Jazz sorts
    // before Rock, so folders[0] is Jazz and folders[1] is Rock, as the builders below assume.
    FixtureDrive drive{{"Rock/b.mp3", "Rock/a.mp3", "Rock/c.mp3", "Jazz/x.mp3"}};

    SmallDrive() {
        writeFile(drive.system() / "PL.TXT",
                  R"([{"sortId":"00000000","playListId":"ffffffff","musicNum":"4","playListName":"allsong.lst"}])");
        // A .temp with no matching folder and a .lst file: the expected results keep both
        // unchanged, so creating never removes files it did not write.
        writeFile(drive.system() / "Gone.temp", "a folder that no longer exists");
        writeFile(drive.system() / "Mix.lst", "the headphones' own playlist");
    }

    // Expected bytes of Rock.temp for a given song order; only playListId is read from the load,
    // everything else is fixed for this drive.
    std::string rockTemp(const App& app, const std::vector<std::string>& order) const {
        std::vector<std::string> refs;
        for (const auto& song : order) refs.push_back(songRef(drive, "Rock/" + song));
        return fmt::format(
            R"({{"sortId":"00000002","playListId":"{}","musicNum":"00000003","playListName":"Rock","musicList":[{}]}})",
            loadedLibrary(app)->folders[1].playListId, fmt::join(refs, ","));
    }

    // Expected bytes of Jazz.temp, whose single song leaves no order to choose.
    std::string jazzTemp(const App& app) const {
        return fmt::format(
            R"({{"sortId":"00000001","playListId":"{}","musicNum":"00000001","playListName":"Jazz","musicList":[{}]}})",
            loadedLibrary(app)->folders[0].playListId, songRef(drive, "Jazz/x.mp3"));
    }

    // The allsong.lst entry stays as the fixture wrote it, then one entry per folder follows,
    // naming Name.lst although the file written is Name.temp.
    static std::string plTxt(const App& app) {
        const auto& folders = loadedLibrary(app)->folders;
        return fmt::format(
            R"([{{"sortId":"00000000","playListId":"ffffffff","musicNum":"4","playListName":"allsong.lst"}},)"
            R"({{"sortId":"00000001","playListId":"{}","musicNum":"00000001","playListName":"Jazz.lst"}},)"
            R"({{"sortId":"00000002","playListId":"{}","musicNum":"00000003","playListName":"Rock.lst"}}])",
            folders[0].playListId, folders[1].playListId);
    }
};

// SYSTEM afterwards is the earlier files, plus Jazz.temp and Rock.temp, with PL.TXT replaced.
TEST(CreatePlaylists, BacksUpThenWritesEachPlaylistAndTheIndex) {
    SmallDrive fixture;
    App app = loadedApp(fixture.drive.root());
    const auto before = filesIn(fixture.drive.system());

    createPlaylists(app);

    ASSERT_EQ(app.backups.size(), 1u);
    EXPECT_EQ(app.status.text, doneText(app.backups[0]));
    EXPECT_EQ(app.status.kind, StatusKind::Success);
    // The backup folder holds exactly SYSTEM's files from before the create, byte for byte.
    EXPECT_EQ(filesIn(fixture.drive.backups() / app.backups[0]), before);
    // Starting from before keeps allsong.lst, Gone.temp and Mix.lst in the expectation, so any
    // change to them fails the test.
    auto expected = before;
    expected["Rock.temp"] = fixture.rockTemp(app, {"a.mp3", "b.mp3", "c.mp3"});
    expected["Jazz.temp"] = fixture.jazzTemp(app);
    expected["PL.TXT"] = SmallDrive::plTxt(app);
    EXPECT_EQ(filesIn(fixture.drive.system()), expected);
}

// A playlist far longer than one write: made and written a piece at a time, it reaches the drive
// whole, each song once and in its place, and the index after it.
TEST(CreatePlaylists, APlaylistOfThousandsOfSongsArrivesWhole) {
    std::vector<std::string> songs;
    // 1237 and 3000 share no factor, so each name 0000 to 2999 appears once but out of order: i =
    // 1, 2, 3 give 1237, 2474, 0711.
    for (int i = 0; i < 3000; ++i) songs.push_back(fmt::format("Big/{:04}.mp3", (i * 1237) % 3000));
    FixtureDrive drive(songs);
    App app = loadedApp(drive.root());

    createPlaylists(app);

    ASSERT_EQ(app.status.kind, StatusKind::Success) << app.status.text;
    const auto listing = musicInListingOrder(drive.root());
    // A song's ref follows its listing position, while the playlist lists songs by name; the map
    // keyed by name yields the refs in that order.
    std::map<std::string, std::string> refs;  // by song name
    for (std::size_t i = 0; i < listing.size(); ++i) {
        refs[fs::path(listing[i]).filename().string()] = fmt::format(
            R"({{"index":"{}","key":"{}"}})", lapsong::testing::fixtureIndex(i), lapsong::testing::fixtureKey(i));
    }
    std::vector<std::string> inNameOrder;
    for (const auto& [name, ref] : refs) inNameOrder.push_back(ref);
    const std::string expected = fmt::format(
        R"({{"sortId":"00000001","playListId":"{}","musicNum":"00000bb8","playListName":"Big","musicList":[{}]}})",
        loadedLibrary(app)->folders[0].playListId, fmt::join(inNameOrder, ","));
    const std::string written = readFile(drive.system() / "Big.temp");
    EXPECT_GT(written.size(), 64 * 1024U);  // more than one piece
    EXPECT_EQ(written, expected);
    // Only the opening is checked: the index must be written after the big playlist and still
    // start as a JSON array of objects.
    EXPECT_EQ(readFile(drive.system() / "PL.TXT").substr(0, 2), "[{");
}

// The click hands the create the orders as they are; a drag made while it runs (or any later edit)
// changes the window's orders only, and the playlists hold the order at the click.
TEST(CreatePlaylists, WritesTheOrdersAsTheyWereAtTheClickWhateverIsEditedMeanwhile) {
    SmallDrive fixture;
    App app = loadedApp(fixture.drive.root());
    // A reference into the loaded library; shownInRock reads the window's current order each time
    // it is called.
    const MusicFolder& rock = loadedLibrary(app)->folders[1];
    const auto shownInRock = [&] {
        std::vector<std::string> names;
        for (const std::size_t position : songOrder(rock, *folderOrder(app, 1)))
            names.push_back(rock.songs[position].name);
        return names;
    };
    // Position 2 to 0 turns a, b, c into c, a, b.
    moveSongIn(app, "Rock", 2, 0);
    ASSERT_EQ(shownInRock(), (std::vector<std::string>{"c.mp3", "a.mp3", "b.mp3"}));
    // createInput captures the orders at this moment; the create below works from that value only.
    auto input = createInput(app);
    ASSERT_TRUE(input.has_value());

    // The drag after the capture restores a, b, c in the window.
    moveSongIn(app, "Rock", 0, 3);
    EXPECT_EQ(shownInRock(), (std::vector<std::string>{"a.mp3", "b.mp3", "c.mp3"}));
    // The file gets the captured c, a, b, not the window's a, b, c.
    applyOutcome(app, createPlaylists(*input));
    // Dropping the input releases its hold on the orders, which the pointer check below relies on.
    input.reset();

    EXPECT_EQ(readFile(fixture.drive.system() / "Rock.temp"), fixture.rockTemp(app, {"c.mp3", "a.mp3", "b.mp3"}));
    // Nobody else holds them now: an edit changes them where they are.
    const std::vector<FolderOrder>* orders = loaded(app)->orders.share().get();
    // Setting a sort mode on Jazz serves as the edit; the same pointer before and after shows the
    // vector was changed, not replaced.
    setSortMode(loadedLibrary(app)->folders[0], *folderOrder(app, 0), SortMode::NameDescending);
    EXPECT_EQ(loaded(app)->orders.share().get(), orders);
}

TEST(CreatePlaylists, ReportsTheBackupThenEachPlaylistOnlyOnceItIsWritten) {
    SmallDrive fixture;
    App app = loadedApp(fixture.drive.root());
    // One progress call, with a full copy of SYSTEM's files taken when the call is made.
    struct Step {
        ProgressStage stage;
        std::size_t done;
        std::size_t total;
        std::map<std::string, std::string> system;
    };
    std::vector<Step> steps;

    // The callback runs once per progress report and records SYSTEM as it is right then.
    createPlaylists(app, [&](ProgressStage stage, std::size_t done, std::size_t total) {
        steps.push_back({stage, done, total, filesIn(fixture.drive.system())});
    });

    // SYSTEM holds four files to back up; then Jazz, Rock and PL.TXT are written in that order.
    ASSERT_EQ(steps.size(), 5u + 4u);
    // Backing up reports done from 0 through 4 of 4: five calls, the first before any file is
    // copied.
    for (std::size_t done = 0; done <= 4; ++done) {
        EXPECT_EQ(steps[done].stage, ProgressStage::BackingUp);
        EXPECT_EQ(steps[done].done, done);
        EXPECT_EQ(steps[done].total, 4u);
    }
    const auto after = filesIn(fixture.drive.system());
    const std::vector<std::string> writtenInOrder = {"Jazz.temp", "Rock.temp", "PL.TXT"};
    // At done = 1, Jazz.temp must hold its final bytes while Rock.temp and PL.TXT must not: each
    // report comes only after its file is written.
    for (std::size_t done = 0; done <= 3; ++done) {
        const Step& step = steps[5 + done];
        SCOPED_TRACE(done);
        EXPECT_EQ(step.stage, ProgressStage::WritingPlaylists);
        EXPECT_EQ(step.done, done);
        EXPECT_EQ(step.total, 3u);
        for (std::size_t file = 0; file < writtenInOrder.size(); ++file) {
            const auto found = step.system.find(writtenInOrder[file]);
            // Contents are compared, not just presence, because PL.TXT already exists with old
            // contents before it is written.
            const bool inPlace = found != step.system.end() && found->second == after.at(writtenInOrder[file]);
            EXPECT_EQ(inPlace, file < done) << writtenInOrder[file];
        }
    }
}

// A second run without edits must write identical bytes, yet still makes a new backup.
TEST(CreatePlaylists, TwiceWritesTheSameBytesAndAnOrderChangeOnlyItsPlaylist) {
    SmallDrive fixture;
    App app = loadedApp(fixture.drive.root());

    createPlaylists(app);
    const auto first = filesIn(fixture.drive.system());
    createPlaylists(app);

    EXPECT_EQ(filesIn(fixture.drive.system()), first);
    ASSERT_EQ(app.backups.size(), 2u);
    EXPECT_EQ(app.status.text, doneText(app.backups[0]));

    // The third song dragged to the top: only Rock.temp's song list changes.
    moveSongIn(app, "Rock", 2, 0);
    createPlaylists(app);

    auto expected = first;
    // Only Rock.temp changes; PL.TXT keeps the same entries because folder ids and song counts are
    // unchanged.
    expected["Rock.temp"] = fixture.rockTemp(app, {"c.mp3", "a.mp3", "b.mp3"});
    EXPECT_EQ(filesIn(fixture.drive.system()), expected);
    EXPECT_EQ(app.backups.size(), 3u);
}

TEST(CreatePlaylists, WithoutFoldersWritesTheAllSongsEntryAlone) {
    // A drive with no music: SYSTEM starts with allsong.lst alone and no PL.TXT.
    FixtureDrive drive;
    App app = loadedApp(drive.root());

    createPlaylists(app);

    ASSERT_EQ(app.backups.size(), 1u);
    EXPECT_EQ(app.status.text, doneText(app.backups[0]));
    // The index is created from scratch; its allsong.lst entry counts 0 songs here, as
    // SmallDrive's counts the 4 it holds.
    const std::map<std::string, std::string> expected = {
        {"allsong.lst", drive.allSongsText()},
        {"PL.TXT", R"([{"sortId":"00000000","playListId":"ffffffff","musicNum":"0","playListName":"allsong.lst"}])"},
    };
    EXPECT_EQ(filesIn(drive.system()), expected);
}

// Every file to be written is checked before the first change: nothing is written, not even the
// backup, when one of them cannot be.
TEST(CreatePlaylists, RefusesAPlaylistNameTheFileSystemRefusesBeforeAnyChange) {
    // ".temp" makes a 251-byte folder name one byte too long for a file name.
    const std::string tooLong(251, 'M');
    // The long name sorts between A and Z, so the checks on A.temp and Z.temp cover a folder
    // before it and one after it.
    FixtureDrive drive({"A/1.mp3", tooLong + "/2.mp3", "Z/3.mp3"});
    // A recognisable index whose bytes must survive the refusal.
    writeFile(drive.system() / "PL.TXT", "[]");
    App app = loadedApp(drive.root());

    createPlaylists(app);

    EXPECT_EQ(app.status.text, "Something went wrong: " + (drive.system() / (tooLong + ".temp")).string() +
                                   ": File name too long (os error 36)");
    EXPECT_FALSE(fs::exists(drive.system() / "A.temp"));
    EXPECT_FALSE(fs::exists(drive.system() / "Z.temp"));
    EXPECT_EQ(readFile(drive.system() / "PL.TXT"), "[]");
    EXPECT_TRUE(app.backups.empty());
}

TEST(CreatePlaylists, ReadOnlyDriveFailsAtTheBackupAndChangesNothing) {
    SmallDrive fixture;
    const fs::path root = fixture.drive.root();
    TempDir mountParent;
    ReadOnlyMount readOnly(root, mountParent.path() / "drive");
    // Taken of the real root, so both branches below check the same tree.
    const auto before = snapshotTree(root);

    // available() is false when the mount cannot be made; the other branch then tries
    // write-protecting the root instead.
    if (readOnly.available()) {
        App app = loadedApp(mountParent.path() / "drive");
        createPlaylists(app);
        EXPECT_EQ(app.status.text, "Something went wrong: Read-only file system (os error 30)");
        EXPECT_TRUE(app.backups.empty());
    } else {
        // Without the right to mount: a write-protected drive root, which binds root too once the
        // thread gives up overriding permission bits.
        App app = loadedApp(root);
        const auto writable = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
        // Removes every write bit from the drive root so the backup cannot be created there.
        fs::permissions(root, writable, fs::perm_options::remove);
        // false means the permission bits could not be made to bind this process, so the run
        // proves nothing.
        const bool ran = lapsong::testing::runBoundByPermissions([&] { createPlaylists(app); });
        // Owner write is given back before any skip or check, so the root is writable again
        // whatever the outcome.
        fs::permissions(root, fs::perms::owner_write, fs::perm_options::add);
        if (!ran) GTEST_SKIP() << readOnly.reason() << "; and permission bits cannot be made to bind this process";
        EXPECT_EQ(app.status.text, "Something went wrong: Permission denied (os error 13)");
        EXPECT_TRUE(app.backups.empty());
    }
    EXPECT_EQ(snapshotTree(root), before);
}

TEST(CreatePlaylists, RefusesFolderNamesThatDifferOnlyInLetterCase) {
    // Folders are named by their last path part, so Live and LIVE collide, as do Été and ÉTÉ; only
    // the group holding the earliest folder is named in the message.
    FixtureDrive drive({"one/Live/1.mp3", "two/LIVE/2.mp3", "Rock/3.mp3", "x/Été/4.mp3", "y/ÉTÉ/5.mp3"});
    App app = loadedApp(drive.root());
    // A name the drive does not hold: the list ends empty because it is read again from the drive,
    // not kept.
    app.backups = {"stale"};
    const auto before = snapshotTree(drive.root());

    createPlaylists(app);

    EXPECT_EQ(app.status.text,
              "Something went wrong: the music folders \"LIVE\", \"Live\" would share one playlist file on the "
              "headphones, which ignore letter case. Rename all but one of them.");
    EXPECT_TRUE(app.backups.empty());
    EXPECT_EQ(snapshotTree(drive.root()), before);
}

TEST(CreatePlaylists, RefusesAFolderNamedLikeTheSongIndexInAnyLetterCase) {
    // Each spelling would name the same file as allsong.lst on a drive that ignores case.
    for (const std::string name : {"allsong", "AllSong", "ALLSONG"}) {
        SCOPED_TRACE(name);
        FixtureDrive drive({"Rock/1.mp3", name + "/2.mp3"});
        App app = loadedApp(drive.root());
        const auto before = snapshotTree(drive.root());

        createPlaylists(app);

        EXPECT_EQ(app.status.text, "Something went wrong: the music folder \"" + name +
                                       "\" has the name of the headphones' song index. Rename it.");
        EXPECT_TRUE(app.backups.empty());
        EXPECT_EQ(snapshotTree(drive.root()), before);
    }
    // Only the whole name counts.
    FixtureDrive drive({"allsongs/1.mp3", "allsong.lst/2.mp3"});
    // Neither name equals allsong apart from letter case, so both folders are written and the run
    // succeeds.
    App app = loadedApp(drive.root());
    createPlaylists(app);
    EXPECT_TRUE(app.status.text.starts_with("Done! ")) << app.status.text;
}

TEST(FindCaseCollidingFolders, ComparesSimpleUpperCaseOfEachCodePoint) {
    struct Case {
        std::vector<std::string> names;  // in folder order
        std::optional<std::vector<std::string>> expected;
    };
    // Each expected group keeps folder order and leaves out non-members, as Rock is left out
    // between LIVE and Live; an empty name matches nothing.
    const std::vector<Case> cases = {
        {{"Jazz", "Rock"}, std::nullopt},
        {{"LIVE", "Rock", "Live", "live"}, std::vector<std::string>{"LIVE", "Live", "live"}},
        {{"Été", "ÉTÉ"}, std::vector<std::string>{"Été", "ÉTÉ"}},
        // ß has no single upper-case letter, so exFAT keeps these apart.
        {{"STRASSE", "Straße"}, std::nullopt},
        // The group of the earliest folder wins, not the earliest second member.
        {{"A", "B", "b", "a"}, std::vector<std::string>{"A", "a"}},
        {{"", "MUSIC"}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("{}", fmt::join(c.names, " ")));
        std::vector<MusicFolder> folders;
        for (const auto& name : c.names) {
            // Only the name is set; the check reads nothing else of a folder.
            MusicFolder folder;
            folder.name = name;
            folders.push_back(folder);
        }
        // nullopt means no collision; otherwise the names of a single colliding group.
        EXPECT_EQ(findCaseCollidingFolders(folders), c.expected);
    }
}

TEST(CreatePlaylists, RefusesSystemLinkedOffTheDriveAndCreatesNothing) {
    FixtureDrive drive({"Rock/1.mp3"});
    TempDir outside;
    // SYSTEM is moved off the drive and replaced by a link to it, so a write through the link
    // would land outside.
    fs::rename(drive.system(), outside.path() / "SYSTEM");
    fs::create_directory_symlink(outside.path() / "SYSTEM", drive.system());
    App app = loadedApp(drive.root());
    const auto driveBefore = snapshotTree(drive.root());
    const auto outsideBefore = snapshotTree(outside.path());

    createPlaylists(app);

    // Both trees are checked, since a write through the link would change the outside one.
    EXPECT_EQ(app.status.text, "Something went wrong: " + drive.system().string() + ": leads outside the drive");
    EXPECT_EQ(snapshotTree(drive.root()), driveBefore);
    EXPECT_EQ(snapshotTree(outside.path()), outsideBefore);
}

TEST(CreatePlaylists, NeverWritesThroughALinkedIndexFile) {
    FixtureDrive drive({"Rock/1.mp3"});
    TempDir outside;
    writeFile(outside.path() / "precious.txt", "[]");
    // PL.TXT becomes a link to a file outside the drive, which must never be written.
    fs::create_symlink(outside.path() / "precious.txt", drive.system() / "PL.TXT");
    App app = loadedApp(drive.root());

    createPlaylists(app);

    // The error is the OS's symbolic-link error on PL.TXT itself, and the outside file keeps its
    // bytes.
    EXPECT_EQ(app.status.text, "Something went wrong: " + (drive.system() / "PL.TXT").string() +
                                   ": Too many levels of symbolic links (os error 40)");
    EXPECT_EQ(readFile(outside.path() / "precious.txt"), "[]");
    // Found before the first change, not after the playlists were rewritten.
    EXPECT_FALSE(fs::exists(drive.system() / "Rock.temp"));
    EXPECT_TRUE(app.backups.empty());
}

TEST(CreatePlaylists, WithoutALoadedLibraryDoesNothing) {
    SmallDrive fixture;
    App app = loadedApp(fixture.drive.root());
    app.status.text = "earlier status";
    app.backups = {"earlier"};
    // A failed load and no load must both leave status, backups and the drive as they were.
    app.library = LoadFailure{"the index could not be read"};
    const auto before = snapshotTree(fixture.drive.root());

    createPlaylists(app);
    app.library = std::monostate{};
    createPlaylists(app);

    EXPECT_EQ(app.status.text, "earlier status");
    EXPECT_EQ(app.backups, std::vector<std::string>{"earlier"});
    EXPECT_EQ(snapshotTree(fixture.drive.root()), before);
}

TEST(RestoreBackupAction, PutsTheOldPlaylistsBackAndReloadsNothing) {
    SmallDrive fixture;
    App app = loadedApp(fixture.drive.root());
    // SYSTEM as it was before any create, which the restore must reproduce exactly.
    const auto original = filesIn(fixture.drive.system());
    createPlaylists(app);
    const std::string backup = app.backups.at(0);
    const auto written = filesIn(fixture.drive.system());
    // An unsaved drag before the restore: the loaded state copied next must come through
    // unchanged, so restoring reloads nothing.
    moveSongIn(app, "Rock", 2, 0);
    const LoadedLibrary library = *loaded(app);

    restoreBackupAction(app, backup);

    EXPECT_EQ(app.status.text, "Restored playlists from " + backup + ". Safely eject your headphones now.");
    // The old playlists are back; the ones the backup lacks are gone.
    EXPECT_EQ(filesIn(fixture.drive.system()), original);
    // Restoring first backs up the playlists it replaces: a new, newest backup holding the files
    // the create had written.
    ASSERT_EQ(app.backups.size(), 2u);
    EXPECT_NE(app.backups[0], backup);
    EXPECT_EQ(filesIn(fixture.drive.backups() / app.backups[0]), written);
    EXPECT_EQ(*loaded(app), library);
}

TEST(RestoreBackupAction, WarnsWhenTheMusicChangedAndReportsFailures) {
    SmallDrive fixture;
    App app = loadedApp(fixture.drive.root());
    createPlaylists(app);
    const std::string backup = app.backups.at(0);
    fixture.drive.addSong("Rock/d.mp3");
    // Adding a song and rewriting allsong.lst makes the music differ from when the backup was
    // taken.
    fixture.drive.writeAllSongs();

    restoreBackupAction(app, backup);
    EXPECT_EQ(app.status.text,
              "Restored playlists from " + backup +
                  ", but your music changed since that backup, so some songs in those playlists may be "
                  "wrong. Safely eject your headphones now.");
    EXPECT_EQ(app.status.kind, StatusKind::Warning);
    // The drive's current allsong.lst stays, not the copy the backup holds.
    EXPECT_EQ(readFile(fixture.drive.system() / "allsong.lst"), fixture.drive.allSongsText());

    // With the backup gone, the restore must fail before changing anything, and the backups list
    // is read again from the drive.
    fs::remove_all(fixture.drive.backups() / backup);
    const auto before = snapshotTree(fixture.drive.root());
    restoreBackupAction(app, backup);
    EXPECT_EQ(app.status.text, "Something went wrong: " + (fixture.drive.backups() / backup).string() +
                                   ": No such file or directory (os error 2)");
    EXPECT_EQ(app.status.kind, StatusKind::Failure);
    EXPECT_EQ(app.backups, listBackups(fixture.drive.root()));
    EXPECT_EQ(snapshotTree(fixture.drive.root()), before);
}

}  // namespace
}  // namespace lapsong

namespace lapsong {
namespace {

const std::string kSongIndexChanged =
    "Something went wrong: the headphones' song index changed since they were loaded. Choose the drive again to "
    "reload it.";
const std::string kNotTheLoadedDrive =
    "Something went wrong: these are not the headphones that were loaded. Choose the drive again.";

// Wraps the OS error reported for SYSTEM in the message shown when the drive went away mid-write.
std::string disconnected(const std::string& systemText) {
    return "Something went wrong: the headphones were disconnected while Lapsong was writing (" + systemText +
           "). Connect them again; the newest backup undoes what was written.";
}

// A copy of a small drive at `parent`/drive, with one earlier backup; a second, identical drive
// can take its place at the same path.
struct SwappableDrive {
    TempDir parent;
    // The drive sits in its own folder under parent, so a whole drive can be moved aside and
    // replaced at the same path.
    fs::path root = parent.path() / "drive";
    // Name of the single backup folder prepared by the constructor.
    std::string earlier = "2025-01-01T00-00-00Z";

    SwappableDrive() {
        // The fixture object ends with the constructor, so tests work on the copy at root.
        SmallDrive fixture;
        // The earlier backup holds only Jazz.temp, so restoring it overwrites Jazz.temp alone.
        writeFile(fixture.drive.backups() / earlier / "Jazz.temp", "saved jazz");
        fs::copy(fixture.drive.root(), root, fs::copy_options::recursive);
    }
    // Another drive with the very same files now answers at the same path.
    void swapForIdenticalDrive() const {
        // The loaded drive moves aside and a copy with the same bytes takes its path, which the
        // tests expect to be told apart from the loaded drive.
        fs::rename(root, parent.path() / "first drive");
        fs::copy(parent.path() / "first drive", root, fs::copy_options::recursive);
    }
    // The headphones indexed their music again since the load.
    void reindex() const {
        // One added space changes allsong.lst's bytes, standing for a fresh index by the
        // headphones.
        writeFile(root / "SYSTEM" / "allsong.lst", readFile(root / "SYSTEM" / "allsong.lst") + " ");
    }
};

TEST(CreatePlaylists, WritesNothingOnAnotherDriveOrAfterTheSongIndexChanged) {
    for (const bool swapped : {true, false}) {
        SCOPED_TRACE(swapped ? "another drive at the same folder" : "the headphones re-indexed");
        SwappableDrive drive;
        App app = loadedApp(drive.root);
        // Chooses the change after loading, so the app still holds the state from before it.
        swapped ? drive.swapForIdenticalDrive() : drive.reindex();
        const auto before = snapshotTree(drive.parent.path());
        // A name on neither drive: kept only when the drive counts as disconnected, replaced by
        // the drive's listing otherwise.
        app.backups = {"stale"};

        createPlaylists(app);

        // Another drive: the loaded one went away, and its backups stay as they were shown.
        EXPECT_EQ(app.status.text, swapped ? kNotTheLoadedDrive : kSongIndexChanged);
        EXPECT_EQ(app.backups, std::vector<std::string>{swapped ? "stale" : drive.earlier});
        EXPECT_EQ(app.driveDisconnected, swapped);
        EXPECT_EQ(snapshotTree(drive.parent.path()), before);

        // Choosing the drive again loads it afresh, and then it is written.
        loadDrive(app, drive.root);
        createPlaylists(app);
        EXPECT_TRUE(app.status.text.starts_with("Done! ")) << app.status.text;
    }
}

TEST(RestoreBackupAction, WritesNothingOnAnotherDriveButRestoresWhateverTheMusic) {
    SwappableDrive drive;
    App app = loadedApp(drive.root);
    drive.reindex();
    // A changed song index only makes a restore warn; it still writes.
    restoreBackupAction(app, drive.earlier);
    EXPECT_TRUE(app.status.text.starts_with("Restored playlists from " + drive.earlier + ", but your music changed"))
        << app.status.text;

    drive.swapForIdenticalDrive();
    const auto before = snapshotTree(drive.parent.path());
    // Another drive at the same path is refused before any write, as for creating.
    restoreBackupAction(app, drive.earlier);
    EXPECT_EQ(app.status.text, kNotTheLoadedDrive);
    EXPECT_EQ(snapshotTree(drive.parent.path()), before);
}

// The drive was chosen, but its index did not load: its backups can still be restored, on that
// drive only.
TEST(RestoreBackupAction, AfterAFailedLoadChecksTheDriveThatWasChosen) {
    SwappableDrive drive;
    // Unreadable as an index, so the load fails, yet the chosen drive is remembered for restores.
    writeFile(drive.root / "SYSTEM" / "allsong.lst", "not an index");
    App app;
    loadDrive(app, drive.root);
    ASSERT_TRUE(std::holds_alternative<LoadFailure>(app.library));

    restoreBackupAction(app, drive.earlier);
    EXPECT_TRUE(app.status.text.starts_with("Restored playlists from " + drive.earlier)) << app.status.text;

    drive.swapForIdenticalDrive();
    restoreBackupAction(app, drive.earlier);
    EXPECT_EQ(app.status.text, kNotTheLoadedDrive);
}

TEST(CreatePlaylists, TellsWhenTheDriveWentAwayAndWritesNothingWhereItWas) {
    struct Case {
        const char* what;
        std::function<void(const fs::path& root)> vanish;
        std::string systemText;
    };
    const std::vector<Case> cases = {
        {"its mount folder is gone", [](const fs::path& root) { fs::remove_all(root); },
         "No such file or directory (os error 2)"},
        {"its folders are gone",
         [](const fs::path& root) {
             // The root stays but everything inside it, SYSTEM included, is removed.
             for (const auto& entry : fs::directory_iterator(root)) fs::remove_all(entry.path());
         },
         "No such file or directory (os error 2)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SwappableDrive drive;
        App app = loadedApp(drive.root);
        // A copy taken before the drive vanishes, so the restore starts from the same loaded
        // state, untouched by the create.
        App restoring = app;
        c.vanish(drive.root);
        const auto before = snapshotTree(drive.parent.path());

        createPlaylists(app);
        EXPECT_EQ(app.status.text, disconnected(c.systemText));
        restoreBackupAction(restoring, drive.earlier);
        EXPECT_EQ(restoring.status.text, disconnected(c.systemText));

        // A root that went is a disconnected drive, its backups kept as last read, dimmed; a root
        // still there is listed again.
        const bool rootGone = !fs::exists(drive.root);
        EXPECT_EQ(app.driveDisconnected, rootGone);
        EXPECT_EQ(app.backups, rootGone ? std::vector<std::string>{drive.earlier} : std::vector<std::string>{});
        EXPECT_EQ(snapshotTree(drive.parent.path()), before);
    }
}

// A file of SYSTEM that shares its contents with a file elsewhere (a folder picked with
// "Browse…" on the computer's own disk) is never written through.
TEST(CreatePlaylists, NeverWritesThroughAFileWithOtherHardLinks) {
    SwappableDrive drive;
    const fs::path precious = drive.parent.path() / "precious.txt";
    writeFile(precious, "keep me");
    // Gone.temp and Jazz.temp both become hard links to a file outside the drive; the error names
    // Jazz.temp, which creating writes, not Gone.temp, which it does not.
    fs::remove(drive.root / "SYSTEM" / "Gone.temp");
    fs::create_hard_link(precious, drive.root / "SYSTEM" / "Gone.temp");
    fs::create_hard_link(precious, drive.root / "SYSTEM" / "Jazz.temp");
    App app = loadedApp(drive.root);

    createPlaylists(app);
    EXPECT_EQ(app.status.text,
              "Something went wrong: " + (drive.root / "SYSTEM" / "Jazz.temp").string() + ": has other hard links");
    EXPECT_EQ(readFile(precious), "keep me");

    // A restore overwrites Jazz.temp with the backup's copy: refused the same way.
    restoreBackupAction(app, drive.earlier);
    EXPECT_EQ(app.status.text,
              "Something went wrong: " + (drive.root / "SYSTEM" / "Jazz.temp").string() + ": has other hard links");
    // Neither refusal wrote through the link: the outside file keeps its text.
    EXPECT_EQ(readFile(precious), "keep me");
}

}  // namespace
}  // namespace lapsong
