/*
 * Tests loading a drive: the check that a folder looks like the headphones' drive, the scan of
 * MUSIC, the failure messages a load gives, the library built from the scan, allsong.lst and
 * PL.TXT, and the App state each outcome leaves. Small helpers write allsong.lst texts and run
 * loadDrive on a fresh App, returning either the failure message or the library. Songs pair with
 * musicList entries by their position in the whole MUSIC listing, so expectations come from
 * musicInListingOrder with fixtureIndex and fixtureKey rather than from file names. Folders are
 * grouped by the last component of a song's parent and ordered by bytes.
 */
#include "app/drive_work.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "playlists/drive_files.h"
#include "playlists/library.h"
#include "playlists/playlist_ids.h"
#include "playlists/song_order.h"
#include "playlists/utf8.h"
#include "support/drive_fixture.h"

namespace lapsong {
namespace {

namespace fs = std::filesystem;
using testing::FixtureDrive;
using testing::fixtureIndex;
using testing::fixtureKey;
using testing::musicInListingOrder;
using testing::runBoundByPermissions;
using testing::setModified;
using testing::TempDir;
using testing::writeFile;

// files is the number of files the scan found and songs the count allsong.lst gives; several tests
// expect this text word for word.
std::string countMessage(std::size_t files, std::uint64_t songs) {
    return fmt::format(
        "The MUSIC folder has {} files, but the headphones know about {} songs.\n\n"
        "Your headphones haven't indexed the latest music yet. Eject them, let them sync in the Suunto app, "
        "reconnect, and try again. Also make sure MUSIC contains only songs (no pictures, text files, etc.).",
        files, songs);
}

// allsong.lst with the given song count text and `entries` song references.
std::string allSongsText(std::string_view musicNum, std::size_t entries) {
    // The count goes in as given, unformatted, so tests can write invalid counts such as "0x1" or
    // "" and pair any count with any number of entries.
    std::string text = fmt::format(R"({{"musicNum":"{}","musicList":[)", musicNum);
    for (std::size_t i = 0; i < entries; ++i) {
        // Entry i uses the same fixture index and key that the expectations pair with the song at
        // listing position i.
        text += fmt::format(R"({}{{"index":"{}","key":"{}"}})", i > 0 ? "," : "", fixtureIndex(i), fixtureKey(i));
    }
    return text + "]}";
}

std::vector<std::string> numberedSongs(std::string_view folder, int count) {
    std::vector<std::string> songs;
    // Names run Track 01 upwards, padded to two digits.
    for (int i = 1; i <= count; ++i) songs.push_back(fmt::format("{}/Track {:02}.mp3", folder, i));
    return songs;
}

std::string loadFailure(const fs::path& drive) {
    App app;
    loadDrive(app, drive);
    // A load that did not fail yields the marker text, which then shows up in the mismatch against
    // the expected message.
    const auto* failure = std::get_if<LoadFailure>(&app.library);
    return failure != nullptr ? failure->message : "<no failure>";
}

Library loadLibrary(const fs::path& drive) {
    App app;
    loadDrive(app, drive);
    // A failed load or any status text fails the calling test but still returns, with an empty
    // Library, so the caller's own checks report too.
    if (const auto* failure = std::get_if<LoadFailure>(&app.library)) ADD_FAILURE() << failure->message;
    EXPECT_EQ(app.status.text, "");
    const Library* library = loadedLibrary(app);
    return library != nullptr ? *library : Library{};
}

std::vector<std::string> folderNames(const Library& library) {
    std::vector<std::string> names;
    for (const auto& folder : library.folders) names.push_back(folder.name);
    return names;
}

TEST(LooksLikeHeadphones, NeedsAMusicFolderAndARegularAllSongsFileLinksFollowed) {
    TempDir elsewhere;
    // elsewhere lies outside each fixture drive and holds the targets for the link cases.
    fs::create_directory(elsewhere.path() / "music");
    writeFile(elsewhere.path() / "index.lst", "{}");

    struct Case {
        const char* what;
        std::function<void(const FixtureDrive&)> change;
        bool expected;
    };
    // Each case starts from a fresh drive that passes the check and changes one thing; links are
    // judged by what they lead to, so a dangling one fails.
    const std::vector<Case> cases = {
        {"a plain drive", [](const FixtureDrive&) {}, true},
        {"MUSIC is a file",
         [](const FixtureDrive& d) {
             fs::remove(d.music());
             writeFile(d.music(), "");
         },
         false},
        {"MUSIC missing", [](const FixtureDrive& d) { fs::remove(d.music()); }, false},
        {"allsong.lst is a folder",
         [](const FixtureDrive& d) {
             fs::remove(d.system() / "allsong.lst");
             fs::create_directory(d.system() / "allsong.lst");
         },
         false},
        {"SYSTEM missing", [](const FixtureDrive& d) { fs::remove_all(d.system()); }, false},
        {"MUSIC links to a folder",
         [&](const FixtureDrive& d) {
             fs::remove(d.music());
             fs::create_directory_symlink(elsewhere.path() / "music", d.music());
         },
         true},
        {"allsong.lst links to a file",
         [&](const FixtureDrive& d) {
             fs::remove(d.system() / "allsong.lst");
             fs::create_symlink(elsewhere.path() / "index.lst", d.system() / "allsong.lst");
         },
         true},
        {"allsong.lst is a dangling link",
         [](const FixtureDrive& d) {
             fs::remove(d.system() / "allsong.lst");
             fs::create_symlink(d.root() / "gone", d.system() / "allsong.lst");
         },
         false},
    };
    for (const auto& c : cases) {
        FixtureDrive drive;
        c.change(drive);
        EXPECT_EQ(looksLikeHeadphones(drive.root()), c.expected) << c.what;
    }
    // A path to a plain file is no drive.
    EXPECT_FALSE(looksLikeHeadphones(elsewhere.path() / "index.lst"));
}

TEST(ScanMusic, FilesBeforeSubfoldersDepthFirstInListingOrderAppendingToTheList) {
    // Files and subfolders mix at several depths, with a hidden file and a folder holding only
    // .keep.
    FixtureDrive drive({"top.mp3", "A/a1.mp3", "A/a2.mp3", "A/Deep/d1.mp3", "A/Deep/Deeper/x.mp3", "A/z.mp3",
                        "A/Deep/Other/y.mp3", "A/Deep/Third/w.mp3", "A/Second/s.mp3", "A/Third/t.mp3", "B/b1.mp3",
                        "B/Inner/i.mp3", "C/c.mp3", ".DS_Store", "Empty/.keep"});
    // A folder holding only folders yields no songs but is still listed.
    fs::create_directories(drive.music() / "Only folders" / "Nothing here");
    MusicScan scan;
    // C is scanned alone first; the full scan then appends, so c.mp3 stays entry 0 and the MUSIC
    // scan's entries start at 1.
    ASSERT_TRUE(scanMusic(drive.music() / "C", scan).has_value());  // an earlier scan's entry stays first
    ASSERT_TRUE(scanMusic(drive.music(), scan).has_value());

    std::vector<std::string> found;
    for (std::size_t i = 1; i < scan.entries.size(); ++i) {
        found.push_back(scan.pathOf(scan.entries[i]).lexically_relative(drive.music()));
    }
    EXPECT_EQ(scan.pathOf(scan.entries.front()), drive.music() / "C" / "c.mp3");
    // Hidden files such as .DS_Store and .keep are in both lists, since they are files.
    EXPECT_EQ(found, musicInListingOrder(drive.root()));
    // Every entry's path is the folder scanned joined with the names below it.
    EXPECT_EQ(scan.pathOf(scan.entries.back()).parent_path().parent_path(), drive.music());
    // One row per folder listed, however many songs it holds: C, then MUSIC and its 13 folders.
    EXPECT_EQ(scan.folders.size(), 15u);
}

TEST(LoadDrive, ReportsTheSongsScannedSoFarFolderByFolder) {
    FixtureDrive drive({"top.mp3", "A/a1.mp3", "A/a2.mp3", "A/Deep/d1.mp3", "B/b1.mp3", "B/b2.mp3", "B/b3.mp3"});
    fs::create_directories(drive.music() / "Empty");
    std::vector<std::size_t> reported;
    App app;

    // total stays 0 while loading, and done is the number of songs found so far.
    loadDrive(app, drive.root(), [&](ProgressStage stage, std::size_t done, std::size_t total) {
        EXPECT_EQ(stage, ProgressStage::Loading);
        EXPECT_EQ(total, 0u);
        reported.push_back(done);
    });

    ASSERT_NE(loadedLibrary(app), nullptr);
    // One report per folder scanned: MUSIC, A, A/Deep, B and Empty, in some listing order.
    ASSERT_EQ(reported.size(), 5u);
    // done only grows; Empty adds no song, which is_sorted still accepts. The first report, 1, is
    // top.mp3 in MUSIC itself, and the last is all 7.
    EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end()));
    EXPECT_EQ(reported.front(), 1u);
    EXPECT_EQ(reported.back(), 7u);
}

TEST(ScanMusic, KeepsEachEntrysOwnTimeLinksIncluded) {
    FixtureDrive drive({"Rock/song.mp3"});
    // link.mp3 leads to a song, dangling.mp3 to nothing, and linked-folder to a folder outside
    // MUSIC whose song must not appear.
    fs::create_symlink(drive.music() / "Rock" / "song.mp3", drive.music() / "Rock" / "link.mp3");
    fs::create_symlink(drive.root() / "nowhere", drive.music() / "dangling.mp3");
    fs::create_directory(drive.root() / "outside");
    fs::create_directory_symlink(drive.root() / "outside", drive.music() / "linked-folder");
    writeFile(drive.root() / "outside" / "never-scanned.mp3", "");
    setModified(drive.music() / "Rock" / "song.mp3", 1700000000, 999999999);
    // Each link gets a time of its own, unlike its target's; one has negative seconds, before the
    // epoch, which must come back unchanged.
    setModified(drive.music() / "Rock" / "link.mp3", -86400, 5);
    setModified(drive.music() / "dangling.mp3", 1234567890, 0);
    setModified(drive.music() / "linked-folder", 42, 7);

    MusicScan scan;
    ASSERT_TRUE(scanMusic(drive.music(), scan).has_value());
    std::map<std::string, FileTime> times;
    for (const auto& entry : scan.entries) times[scan.pathOf(entry).lexically_relative(drive.music())] = entry.modified;
    // Each link is one entry with its own time, not its target's, and linked-folder is an entry
    // rather than a folder to descend into.
    EXPECT_EQ(times, (std::map<std::string, FileTime>{
                         {"Rock/song.mp3", {1700000000, 999999999}},
                         {"Rock/link.mp3", {-86400, 5}},
                         {"dangling.mp3", {1234567890, 0}},
                         {"linked-folder", {42, 7}},
                     }));
}

TEST(ScanMusic, ANestingThousandsOfLevelsDeepIsScannedWhole) {
    TempDir dir;
    fs::path folder = dir.path() / "MUSIC";
    std::vector<std::string> expected;
    std::string relative;
    // Short names keep the deepest path below the system's path length limit.
    for (int level = 0; level < 400; ++level) {
        // Each level holds a file s and a folder d; the expected list puts each level's s before
        // the deeper ones, as files come before subfolders. 400 levels make the deepest path about
        // 800 characters below MUSIC.
        fs::create_directories(folder);
        writeFile(folder / "s", "");
        expected.push_back(relative + "s");
        folder /= "d";
        relative += "d/";
    }
    MusicScan scan;
    ASSERT_TRUE(scanMusic(dir.path() / "MUSIC", scan).has_value());
    std::vector<std::string> found;
    for (const auto& entry : scan.entries) found.push_back(scan.pathOf(entry).lexically_relative(dir.path() / "MUSIC"));
    EXPECT_EQ(found, expected);
}

TEST(ScanMusic, TheFirstErrorEndsTheScanWithTheSystemsTextAlone) {
    TempDir dir;
    MusicScan scan;
    // A missing MUSIC gives ENOENT, and unlike the read errors of allsong.lst and PL.TXT the text
    // has no path.
    const auto missing = scanMusic(dir.path() / "MUSIC", scan);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().message, "No such file or directory (os error 2)");
}

TEST(MusicFolderName, IsTheLastComponentOfTheParentOrEmpty) {
    const std::vector<std::pair<fs::path, std::string>> cases = {
        {"/media/AQUA/MUSIC/Rock/Live/a.mp3", "Live"},
        {"/media/AQUA/MUSIC/a.mp3", "MUSIC"},
        {"C:\\/MUSIC/a.mp3", "MUSIC"},
        {"drive/./MUSIC/./a.mp3", "MUSIC"},
        {"MUSIC/caf\xE9/a.mp3", "caf\xEF\xBF\xBD"},
        {"a.mp3", ""},
        {"/a.mp3", ""},
        {"MUSIC/../a.mp3", ""},
        {"./a.mp3", ""},
    };
    for (const auto& [path, name] : cases) EXPECT_EQ(musicFolderNameOf(path), name) << path;
}

TEST(LoadDrive, MessagesOfAFailedLoad) {
    struct Case {
        const char* what;
        std::vector<std::string> songs;
        std::function<void(const FixtureDrive&)> change;
        std::function<std::string(const FixtureDrive&)> expected;
    };
    // Built per case, since each case has its own drive.
    const auto allSongsPath = [](const FixtureDrive& d) { return (d.system() / "allsong.lst").string(); };
    const auto plTxtPath = [](const FixtureDrive& d) { return (d.system() / "PL.TXT").string(); };
    // What the headphones' own song index needs from the user, after the reader's message.
    const std::string indexAdvice =
        "\n\nThe headphones write this file themselves, so Lapsong cannot mend it. Eject the headphones, let them "
        "finish indexing the music, connect them again and choose the drive again.";
    // The count is read as hexadecimal: "12" is 18 against 12 files, and "c" is 12, so with only
    // 11 entries the message gives 12 twice. "0x1" and "" are refused; the empty one is reported
    // ahead of the 1-file mismatch, so the count is parsed before files are counted.
    const std::vector<Case> cases = {
        {"a hidden file counts as a file",
         {"Rock/a.mp3", "Rock/b.mp3", "c.mp3"},
         [](const FixtureDrive& d) {
             // Three songs and .DS_Store make 4 files against the 3 known.
             writeFile(d.system() / "allsong.lst", d.allSongsText());
             writeFile(d.music() / ".DS_Store", "");
         },
         [](const FixtureDrive&) { return countMessage(4, 3) + "\n\nHidden files in MUSIC: .DS_Store."; }},
        {"the count is hexadecimal", numberedSongs("Rock", 12),
         [](const FixtureDrive& d) { writeFile(d.system() / "allsong.lst", allSongsText("12", 12)); },
         [](const FixtureDrive&) { return countMessage(12, 18); }},
        {"a musicList one short names the count twice", numberedSongs("Rock", 12),
         [](const FixtureDrive& d) { writeFile(d.system() / "allsong.lst", allSongsText("c", 11)); },
         [](const FixtureDrive&) { return countMessage(12, 12); }},
        {"an invalid count",
         {"a.mp3"},
         [](const FixtureDrive& d) { writeFile(d.system() / "allsong.lst", allSongsText("0x1", 1)); },
         [](const FixtureDrive&) { return std::string("allsong.lst has an invalid song count: 0x1"); }},
        {"the count is checked before the number of files",
         {"a.mp3"},
         [](const FixtureDrive& d) { writeFile(d.system() / "allsong.lst", allSongsText("", 0)); },
         [](const FixtureDrive&) { return std::string("allsong.lst has an invalid song count: "); }},
        {"allsong.lst is not JSON",
         {"a.mp3"},
         [](const FixtureDrive& d) { writeFile(d.system() / "allsong.lst", "\xEF\xBB\xBF" + d.allSongsText()); },
         [&](const FixtureDrive& d) {
             // The three bytes in front make the text unreadable as JSON; the expected message is
             // the reader's own, between the path and indexAdvice.
             return allSongsPath(d) + ": " + readAllSongs("\xEF\xBB\xBF" + d.allSongsText()).error().message +
                    indexAdvice;
         }},
        {"allsong.lst with a number for a text",
         {"a.mp3"},
         [](const FixtureDrive& d) { writeFile(d.system() / "allsong.lst", R"({"musicNum":12,"musicList":[]})"); },
         [&](const FixtureDrive& d) {
             // Column 14 is just past the 12: the text before it is 12 characters.
             return allSongsPath(d) + ": invalid type: integer `12`, expected a string at line 1 column 14" +
                    indexAdvice;
         }},
        {"PL.TXT without playListId",
         {"a.mp3"},
         [](const FixtureDrive& d) {
             writeFile(d.system() / "PL.TXT", R"([{"sortId":"00000000","musicNum":"1","playListName":"allsong.lst"}])");
         },
         [&](const FixtureDrive& d) {
             const std::string message =
                 readPlTxt(R"([{"sortId":"00000000","musicNum":"1","playListName":"allsong.lst"}])").error().message;
             // Only the start is fixed, since the column comes from the reader. PL.TXT errors
             // carry no indexAdvice, which only allsong.lst errors get.
             EXPECT_TRUE(message.starts_with("missing field `playListId` at line 1 column ")) << message;
             return plTxtPath(d) + ": " + message;
         }},
        {"PL.TXT is a folder",
         {"a.mp3"},
         [](const FixtureDrive& d) { fs::create_directory(d.system() / "PL.TXT"); },
         [&](const FixtureDrive& d) { return plTxtPath(d) + ": Is a directory (os error 21)"; }},
        {"PL.TXT is read before the count is checked",
         {"a.mp3"},
         [](const FixtureDrive& d) {
             // zz is an invalid count, yet the PL.TXT error is the one reported.
             writeFile(d.system() / "allsong.lst", allSongsText("zz", 0));
             writeFile(d.system() / "PL.TXT", "[] x");
         },
         [&](const FixtureDrive& d) { return plTxtPath(d) + ": " + readPlTxt("[] x").error().message; }},
    };
    // Each case gets a fresh drive.
    for (const auto& c : cases) {
        FixtureDrive drive(c.songs);
        c.change(drive);
        EXPECT_EQ(loadFailure(drive.root()), c.expected(drive)) << c.what;
    }
}

// Hidden files (a name starting with ".") are named after the count message, by their path
// under MUSIC, the first five in scan order; the message before them stays as it is.
TEST(LoadDrive, TheCountMessageNamesHiddenFiles) {
    struct Case {
        const char* what;
        std::vector<std::string> songs;
        std::vector<std::string> hidden;
        std::string paragraph;  // {} stands for the hidden files in scan order, comma-separated
    };
    const std::vector<Case> cases = {
        {"none hidden: the message alone", {"Rock/a.mp3"}, {}, ""},
        {"Finder's files at any depth",
         {"Rock/a.mp3", "b.mp3"},
         {".DS_Store", "Rock/._a.mp3", "Rock/.DS_Store"},
         "\n\nHidden files in MUSIC: {}."},
        {"five are all named", {"a.mp3"}, {".1", "A/.2", "A/B/.3", "C/.4", "C/.5"}, "\n\nHidden files in MUSIC: {}."},
        {"past five, how many more",
         {"a.mp3"},
         {".1", "A/.2", "A/B/.3", "C/.4", "C/.5", "C/.6", "D/.7"},
         "\n\nHidden files in MUSIC: {}, and 2 more."},
        {"a name that is not UTF-8 is shown repaired",
         {"a.mp3"},
         {"Rock/._\xE9t\xE9.mp3"},
         "\n\nHidden files in MUSIC: {}."},
        {"a hidden folder is not a hidden file", {"a.mp3", ".hidden/b.mp3"}, {}, ""},
    };
    for (const auto& c : cases) {
        FixtureDrive drive(c.songs);
        // Counted before the hidden files are added, so this holds visible songs only.
        const std::size_t songCount = musicInListingOrder(drive.root()).size();
        for (const auto& path : c.hidden) drive.addSong(path);
        // The headphones know only the visible songs, plus one that is not there for a mismatch
        // without hidden files.
        const std::size_t known = c.hidden.empty() ? songCount + 1 : songCount;
        writeFile(drive.system() / "allsong.lst", allSongsText(fmt::format("{:x}", known), known));

        std::vector<std::string> hiddenInScanOrder;
        for (const auto& path : musicInListingOrder(drive.root())) {
            // Only file names starting with a dot count, not a hidden folder above a file, and
            // names are repaired to valid UTF-8 as the message shows them.
            if (fs::path(path).filename().native().starts_with('.')) hiddenInScanOrder.push_back(toValidUtf8(path));
        }
        // Only the first five are named; with seven the message adds "and 2 more".
        hiddenInScanOrder.resize(std::min<std::size_t>(hiddenInScanOrder.size(), 5));
        // fmt::runtime is needed because the paragraph is not a compile-time format string; an
        // empty paragraph adds nothing.
        EXPECT_EQ(loadFailure(drive.root()),
                  countMessage(songCount + c.hidden.size(), known) +
                      fmt::format(fmt::runtime(c.paragraph), fmt::join(hiddenInScanOrder, ", ")))
            << c.what;
    }
}

TEST(LoadDrive, UnreadableFilesAndFoldersFailWithTheSystemsText) {
    FixtureDrive drive({"Rock/a.mp3", "Jazz/b.mp3"});
    ::chmod((drive.music() / "Jazz").c_str(), 0);
    std::string scanFailure;
    ASSERT_TRUE(runBoundByPermissions([&] { scanFailure = loadFailure(drive.root()); }))
        << "cannot give up the capabilities that ignore permission bits";
    // The scan's error carries no path.
    EXPECT_EQ(scanFailure, "Permission denied (os error 13)");

    ::chmod((drive.music() / "Jazz").c_str(), 0755);
    ::chmod((drive.system() / "allsong.lst").c_str(), 0);
    std::string readFailure;
    ASSERT_TRUE(runBoundByPermissions([&] { readFailure = loadFailure(drive.root()); }));
    EXPECT_EQ(readFailure, (drive.system() / "allsong.lst").string() + ": Permission denied (os error 13)");
}

TEST(LoadDrive, AnEmptyDriveHasOnlyTheAllSongsEntry) {
    FixtureDrive drive;
    // A count of "0" with no entries and no songs loads without error.
    writeFile(drive.system() / "allsong.lst", allSongsText("0", 0));
    const Library library = loadLibrary(drive.root());
    EXPECT_TRUE(library.folders.empty());
    // Only the allsong.lst entry is left: sortId all zeros, playlist id ffffffff, and the count
    // copied.
    EXPECT_EQ(library.plTxtEntries, (std::vector<PlTxtEntry>{{"00000000", "ffffffff", "0", "allsong.lst"}}));
}

TEST(LoadDrive, TheSongCountIsCopiedAsWrittenIntoTheAllSongsEntry) {
    // "c" is 12, "1A" 26 and "+0000000000000001b" 27, each the number of songs; entry 0 keeps the
    // text as written, while the folder entry is eight lowercase hex digits, so 27 gives
    // "0000001b".
    for (const auto& [musicNum, count] :
         std::vector<std::pair<std::string, int>>{{"c", 12}, {"1A", 26}, {"+0000000000000001b", 27}}) {
        FixtureDrive drive(numberedSongs("Rock", count));
        writeFile(drive.system() / "allsong.lst", allSongsText(musicNum, static_cast<std::size_t>(count)));
        const Library library = loadLibrary(drive.root());
        ASSERT_EQ(library.plTxtEntries.size(), 2U) << musicNum;
        EXPECT_EQ(library.plTxtEntries[0], (PlTxtEntry{"00000000", "ffffffff", musicNum, "allsong.lst"}));
        EXPECT_EQ(library.plTxtEntries[1].musicNum, fmt::format("{:08x}", count));
    }
}

TEST(LoadDrive, PairsByPositionAndGroupsByFolderNameInByteOrder) {
    // Live sits under Rock and under Jazz and merges into one folder; top.mp3 lands in MUSIC; b
    // and B stay apart; a folder and a file with non-UTF-8 bytes are repaired; Zz/.DS_Store is a
    // song of Zz.
    std::vector<std::string> songs = {"Rock/Live/r1.mp3", "Rock/Live/r2.mp3", "Jazz/Live/j1.mp3", "top.mp3",
                                      "b/1.mp3",          "B/2.mp3",          "a/3.mp3",          "caf\xE9/bad\xFF.mp3",
                                      "Zz/.DS_Store"};
    // Eight more folders make fifteen, so sortIds run past 9 into hex letters.
    for (int i = 0; i < 8; ++i) songs.push_back(fmt::format("Folder {}/song.mp3", i));
    FixtureDrive drive(songs);
    const auto listing = musicInListingOrder(drive.root());
    const Library library = loadLibrary(drive.root());

    EXPECT_EQ(folderNames(library),
              (std::vector<std::string>{"B", "Folder 0", "Folder 1", "Folder 2", "Folder 3", "Folder 4", "Folder 5",
                                        "Folder 6", "Folder 7", "Live", "MUSIC", "Zz", "a", "b", "caf\xEF\xBF\xBD"}));

    // Each folder holds its songs in listing order, each paired with the musicList entry at the
    // song's position in the whole listing, whatever its name.
    std::map<std::string, MusicFolder> expected;
    for (std::size_t i = 0; i < listing.size(); ++i) {
        const fs::path path = listing[i];
        // The expected folder is the parent's name, or MUSIC for a file directly in it.
        const std::string folder = path.has_parent_path() ? path.parent_path().filename().string() : "MUSIC";
        const std::string name = path.filename() == "bad\xFF.mp3" ? "bad\xEF\xBF\xBD.mp3" : path.filename().string();
        // The i-th listed song gets the i-th fixture entry, whatever folder it falls into; times
        // stay empty because the loaded songs' times are cleared before comparing.
        expected[folder == "caf\xE9" ? "caf\xEF\xBF\xBD" : folder].addSong(Song{name, FileTime{}}, fixtureIndex(i),
                                                                           fixtureKey(i));
    }
    // One PL.TXT entry per folder, after the allsong.lst entry.
    ASSERT_EQ(library.plTxtEntries.size(), library.folders.size() + 1);
    std::set<std::string> ids;
    for (std::size_t k = 0; k < library.folders.size(); ++k) {
        const MusicFolder& folder = library.folders[k];
        std::vector<Song> withoutTimes = folder.songs;
        for (auto& song : withoutTimes) song.modified = {};
        EXPECT_EQ(withoutTimes, expected[folder.name].songs) << folder.name;
        EXPECT_EQ(folder.entries, expected[folder.name].entries) << folder.name;
        // sortId is the folder's position plus one, in eight hex digits.
        EXPECT_EQ(folder.sortId, fmt::format("{:08x}", k + 1));
        EXPECT_EQ(library.plTxtEntries[k + 1],
                  (PlTxtEntry{folder.sortId, folder.playListId, fmt::format("{:08x}", folder.songs.size()),
                              folder.name + ".lst"}));
        // Each playlist id is eight lowercase hex digits and never the allsong.lst id, and the set
        // below shows no two folders share one.
        EXPECT_EQ(folder.playListId.size(), 8U);
        EXPECT_EQ(folder.playListId.find_first_not_of("0123456789abcdef"), std::string::npos) << folder.playListId;
        EXPECT_NE(folder.playListId, "ffffffff");
        ids.insert(folder.playListId);
    }
    EXPECT_EQ(ids.size(), library.folders.size());
    // Position 9 is Live, so its sortId, 10, is written "0000000a".
    EXPECT_EQ(library.folders[9].songs.size(), 3U);  // Live, from Rock and from Jazz
    EXPECT_EQ(library.folders[9].sortId, "0000000a");
    EXPECT_EQ(library.folders[0].sortId, "00000001");  // B before a before b
    // a and b are at 12 and 13, so their sortIds are 13 and 14 in hex.
    EXPECT_EQ(library.folders[12].sortId, "0000000d");
    EXPECT_EQ(library.folders[13].sortId, "0000000e");
}

// The load leaves every folder in the order it is first shown in, worked out: opening a folder, or
// "Create playlists" right after the load, sorts nothing. Each song keeps its own entry.
TEST(LoadDrive, EveryFolderIsInNameOrderOnceLoaded) {
    // Names mix case and numbers; a9 before a10 and B between a and c show the expected order
    // compares numbers by value and ignores case.
    FixtureDrive drive(
        {"Rock/c.mp3", "Rock/a10.mp3", "Rock/B.mp3", "Rock/a9.mp3", "Jazz/z.mp3", "Jazz/y.mp3", "Pop/only.mp3"});
    const auto listing = musicInListingOrder(drive.root());
    App app;
    loadDrive(app, drive.root());
    const LoadedLibrary* loadedDrive = loaded(app);
    ASSERT_NE(loadedDrive, nullptr);
    const std::vector<std::vector<std::string>> expected = {
        {"y.mp3", "z.mp3"}, {"only.mp3"}, {"a9.mp3", "a10.mp3", "B.mp3", "c.mp3"}};
    ASSERT_EQ(loadedDrive->orders.size(), expected.size());
    for (std::size_t i = 0; i < loadedDrive->orders.size(); ++i) {
        const MusicFolder& folder = loadedDrive->library->folders[i];
        ASSERT_NE(folder.nameOrder, nullptr) << folder.name;
        // The folder's order is the nameOrder vector itself, shared rather than a sorted copy.
        EXPECT_EQ(sharedSongOrder(folder, loadedDrive->orders[i]), folder.nameOrder) << "sorted again";
        std::vector<std::string> shown;
        for (const std::size_t position : *folder.nameOrder) {
            const std::string& name = folder.songs[position].name;
            shown.push_back(name);
            // The song's listing position gives the entry it must hold at its place in the folder.
            const auto listed = std::find(listing.begin(), listing.end(), fs::path(folder.name) / name);
            ASSERT_NE(listed, listing.end()) << name;
            const auto at = static_cast<std::size_t>(listed - listing.begin());
            EXPECT_EQ(folder.entries.entry(position), (SongRef{fixtureIndex(at), fixtureKey(at)})) << name;
        }
        EXPECT_EQ(shown, expected[i]) << folder.name;
    }
}

TEST(LoadDrive, SongsKeepTheirOwnModificationTimes) {
    FixtureDrive drive({"Rock/a.mp3"});
    // b.mp3 is a link to a.mp3; allsong.lst is written after, so it counts two songs.
    fs::create_symlink(drive.music() / "Rock" / "a.mp3", drive.music() / "Rock" / "b.mp3");
    drive.writeAllSongs();
    setModified(drive.music() / "Rock" / "a.mp3", 1600000000, 123456789);
    // Link and target get different times, and each song must keep its own.
    setModified(drive.music() / "Rock" / "b.mp3", 1500000000, 987654321);
    const Library library = loadLibrary(drive.root());
    ASSERT_EQ(library.folders.size(), 1U);
    std::map<std::string, FileTime> times;
    for (const auto& song : library.folders[0].songs) times[song.name] = song.modified;
    EXPECT_EQ(times, (std::map<std::string, FileTime>{{"a.mp3", {1600000000, 123456789}},
                                                      {"b.mp3", {1500000000, 987654321}}}));
}

TEST(LoadDrive, PlTxtIsOptionalAndMayBeEmpty) {
    // Each PL.TXT state must give the same two folders.
    for (const char* what : {"absent", "empty array", "dangling link", "entries"}) {
        FixtureDrive drive({"Rock/a.mp3", "Jazz/b.mp3"});
        const std::string_view kind = what;
        if (kind == "empty array") writeFile(drive.system() / "PL.TXT", "[]");
        if (kind == "dangling link") fs::create_symlink(drive.root() / "gone", drive.system() / "PL.TXT");
        if (kind == "entries") {
            // The second entry is an array of four texts rather than an object and still loads;
            // its id 1234abcd must not go to a folder.
            writeFile(drive.system() / "PL.TXT",
                      R"([{"sortId":"00000000","playListId":"ffffffff","musicNum":"2","playListName":"allsong.lst"},)"
                      R"(["00000001","1234abcd","00000002","Old.lst"]])");
        }
        const Library library = loadLibrary(drive.root());
        EXPECT_EQ(folderNames(library), (std::vector<std::string>{"Jazz", "Rock"})) << what;
        for (const auto& folder : library.folders) EXPECT_NE(folder.playListId, "1234abcd") << what;
    }
}

TEST(PlaylistIds, NeverAnIdentifierOfPlTxtAnEarlierFolderOrTheAllSongsEntry) {
    FixtureDrive drive({"Rock/a.mp3", "Jazz/b.mp3"});
    writeFile(drive.system() / "PL.TXT",
              R"([{"sortId":"00000000","playListId":"ffffffff","musicNum":"2","playListName":"allsong.lst"},)"
              R"({"sortId":"00000001","playListId":"0000abcd","musicNum":"1","playListName":"x.lst"},)"
              R"({"sortId":"00000002","playListId":"ABCD1234","musicNum":"1","playListName":"y.lst"}])");
    // Identifiers are compared as texts: ABCD1234 in PL.TXT does not take abcd1234.
    std::deque<std::uint32_t> draws = {0x0000abcd, 0xffffffff, 0xabcd1234, 0xabcd1234, 0x0000abcd, 0x00000042};
    const auto library = buildLibrary(drive.root(), [&] {
        const std::uint32_t next = draws.front();
        draws.pop_front();
        return next;
    });
    ASSERT_TRUE(library.has_value()) << library.error().message;
    // Every draw is used, so no id was accepted early or drawn past needlessly.
    EXPECT_TRUE(draws.empty());
    ASSERT_EQ(folderNames(*library), (std::vector<std::string>{"Jazz", "Rock"}));
    EXPECT_EQ(library->folders[0].playListId, "abcd1234");
    EXPECT_EQ(library->folders[1].playListId, "00000042");
    EXPECT_EQ(library->plTxtEntries[1].playListId, "abcd1234");
    EXPECT_EQ(library->plTxtEntries[2].playListId, "00000042");
}

TEST(PlaylistIds, TheGeneratorDrawsAllThirtyTwoBits) {
    // Over 1000 draws each bit must be set at least once and clear at least once; more than 990
    // distinct values leaves room for a few repeats.
    std::uint32_t anySet = 0;
    std::uint32_t allSet = ~0U;
    std::set<std::uint32_t> distinct;
    for (int i = 0; i < 1000; ++i) {
        const std::uint32_t value = randomPlaylistNumber();
        anySet |= value;
        allSet &= value;
        distinct.insert(value);
    }
    EXPECT_EQ(anySet, ~0U);
    EXPECT_EQ(allSet, 0U);
    EXPECT_GT(distinct.size(), 990U);
}

TEST(LoadDrive, StateAfterALoadFollowsTheCheckAndTheOutcome) {
    // good has one backup folder; broken counts 2 files against a count of 1, so it passes the
    // check but fails to load.
    FixtureDrive good({"Rock/a.mp3"});
    fs::create_directories(good.backups() / "2025-01-01T00-00-00Z");
    FixtureDrive broken({"Rock/a.mp3", "Rock/b.mp3"});
    writeFile(broken.system() / "allsong.lst", allSongsText("1", 1));
    fs::create_directories(broken.backups() / "2024-06-01T10-00-00Z");
    TempDir notHeadphones;

    App app;
    // A status left from earlier must be cleared by a successful load.
    app.status.text = "Done! earlier";
    loadDrive(app, good.root());
    EXPECT_EQ(app.status.text, "");
    ASSERT_NE(loadedLibrary(app), nullptr);
    EXPECT_EQ(app.backups, std::vector<std::string>{"2025-01-01T00-00-00Z"});
    EXPECT_EQ(app.drivePath, good.root());
    // A custom order is set so that the reload below can be seen to drop it.
    folderOrder(app, 0)->sortMode = SortMode::Custom;
    folderOrder(app, 0)->customOrder = std::make_shared<const std::vector<std::size_t>>(std::vector<std::size_t>{0});

    // A rejected choice changes the status only.
    const App beforeRejection = app;
    loadDrive(app, notHeadphones.path());
    EXPECT_EQ(app.status.text,
              notHeadphones.path().string() +
                  " doesn't look like Suunto headphones: it needs a MUSIC folder and a SYSTEM/allsong.lst file.");
    EXPECT_EQ(app.drivePath, beforeRejection.drivePath);
    EXPECT_EQ(app.backups, beforeRejection.backups);
    EXPECT_EQ(app.library, beforeRejection.library);

    // Reloading the same drive starts from scratch.
    loadDrive(app, good.root());
    EXPECT_EQ(app.status.text, "");
    ASSERT_NE(loadedLibrary(app), nullptr);
    // Reloading resets the sort to name ascending and drops the custom order.
    EXPECT_EQ(folderOrder(app, 0)->sortMode, SortMode::NameAscending);
    EXPECT_FALSE(folderOrder(app, 0)->customOrder);

    // A drive that passes the check but whose index fails still becomes the chosen drive.
    loadDrive(app, broken.root());
    EXPECT_EQ(app.status.text, "");
    // The failure becomes the library state, with the message for 2 files and 1 song; the status
    // stays empty, and backups and drivePath follow the broken drive.
    EXPECT_EQ(app.library, LibraryState(LoadFailure{countMessage(2, 1)}));
    EXPECT_EQ(app.backups, std::vector<std::string>{"2024-06-01T10-00-00Z"});
    EXPECT_EQ(app.drivePath, broken.root());
}

TEST(LoadDrive, ARejectionBeforeAnyLoadLeavesEverythingUnset) {
    App app;
    // Rejected before any load: drivePath stays unset, the library stays monostate and there are
    // no backups.
    loadDrive(app, "/no/such/drive");
    EXPECT_EQ(
        app.status.text,
        "/no/such/drive doesn't look like Suunto headphones: it needs a MUSIC folder and a SYSTEM/allsong.lst file.");
    EXPECT_FALSE(app.drivePath.has_value());
    EXPECT_TRUE(std::holds_alternative<std::monostate>(app.library));
    EXPECT_TRUE(app.backups.empty());
}

}  // namespace
}  // namespace lapsong
