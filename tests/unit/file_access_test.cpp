/*
 * Tests the helpers that touch files on the drive. withPathContext puts a path before an error's
 * text; writeFileSynced writes a file's exact bytes, truncating longer contents, under the umask,
 * and refuses a link at the file itself or anything not a regular file. listFiles gives a folder's
 * regular files in the order readdir lists them, and listBackups gives the folders under
 * PLAYLIST_BACKUPS newest first, leaving out staging folders, plain files and links that lead to
 * no folder. Each test works in its own TempDir.
 */
#include "playlists/file_access.h"

#include <dirent.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "support/drive_fixture.h"

namespace lapsong {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;

// The regular files of a folder in the order readdir gives them, found with lstat.
std::vector<std::string> regularFilesInListingOrder(const fs::path& folder) {
    // lstat does not follow links, so every link, like folders and the . and .. entries, is left
    // out; listFiles is compared with this order.
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    while (const dirent* entry = ::readdir(dir)) {
        struct stat status{};
        ::lstat((folder / entry->d_name).c_str(), &status);
        if (S_ISREG(status.st_mode)) names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    return names;
}

TEST(WithPathContext, PutsTheDisplayedPathFirst) {
    // The path comes first, then a colon and the error text unchanged.
    EXPECT_EQ(withPathContext(Error{"Permission denied (os error 13)"}, "/media/AQUA/SYSTEM/PL.TXT").message,
              "/media/AQUA/SYSTEM/PL.TXT: Permission denied (os error 13)");
    // Path bytes that are not UTF-8 are shown as U+FFFD, so the message stays valid text.
    EXPECT_EQ(withPathContext(Error{"oops"}, "/media/caf\xE9").message, "/media/caf\xEF\xBF\xBD: oops");
}

TEST(WriteFileSynced, WritesExactlyTheBytesAndTruncatesALongerFile) {
    TempDir dir;
    const fs::path path = dir.path() / "PL.TXT";
    // The explicit length 4 keeps the embedded NUL and the x after it, which the literal alone
    // would cut at two bytes.
    ASSERT_TRUE(writeFileSynced(path, std::string("[]\0x", 4)).has_value());
    EXPECT_EQ(readFile(path), std::string("[]\0x", 4));

    // A 10000-byte file overwritten with 4 bytes must end up 4 bytes long, with no old tail left.
    writeFile(path, std::string(10000, 'z'));
    ASSERT_TRUE(writeFileSynced(path, "[{}]").has_value());
    EXPECT_EQ(readFile(path), "[{}]");

    // Writing nothing still leaves the file, empty.
    ASSERT_TRUE(writeFileSynced(path, "").has_value());
    EXPECT_EQ(fs::file_size(path), 0U);
}

TEST(WriteFileSynced, CreatesFilesWithTheUmaskApplied) {
    TempDir dir;
    // 0640 is what a creation mode of 0666 gives under umask 027 (0666 & ~027). The umask is put
    // back before any assertion, so a failing check cannot leave it changed for later tests.
    const mode_t previous = ::umask(027);
    const auto written = writeFileSynced(dir.path() / "a.temp", "x");
    ::umask(previous);
    ASSERT_TRUE(written.has_value());
    struct stat status{};
    ASSERT_EQ(::stat((dir.path() / "a.temp").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640U);
}

TEST(WriteFileSynced, RefusesALinkAtTheFileItselfAndNamesThePath) {
    TempDir dir;
    const fs::path target = dir.path() / "private.txt";
    writeFile(target, "keep me");
    const fs::path link = dir.path() / "PL.TXT";
    fs::create_symlink(target, link);
    const fs::path dangling = dir.path() / "x.temp";
    fs::create_symlink(dir.path() / "created-elsewhere", dangling);

    const auto throughLink = writeFileSynced(link, "[]");
    ASSERT_FALSE(throughLink.has_value());
    // Error 40 is ELOOP on Linux; the link's own path is named, and the target keeps its contents.
    EXPECT_EQ(throughLink.error().message, link.string() + ": Too many levels of symbolic links (os error 40)");
    EXPECT_EQ(readFile(target), "keep me");

    const auto throughDangling = writeFileSynced(dangling, "[]");
    ASSERT_FALSE(throughDangling.has_value());
    // A dangling link is refused the same way, and nothing is created where it points.
    EXPECT_EQ(throughDangling.error().message, dangling.string() + ": Too many levels of symbolic links (os error 40)");
    EXPECT_FALSE(fs::exists(dir.path() / "created-elsewhere"));

    // A link in a parent folder is not the file itself, and is followed.
    fs::create_directory(dir.path() / "real");
    fs::create_directory_symlink(dir.path() / "real", dir.path() / "linked");
    // Here the link is a parent folder, so the write lands in real.
    ASSERT_TRUE(writeFileSynced(dir.path() / "linked" / "a.temp", "ok").has_value());
    EXPECT_EQ(readFile(dir.path() / "real" / "a.temp"), "ok");
}

TEST(WriteFileSynced, OpenErrorsNameThePath) {
    TempDir dir;
    const fs::path missing = dir.path() / "SYSTEM" / "PL.TXT";
    const auto opened = writeFileSynced(missing, "[]");
    ASSERT_FALSE(opened.has_value());
    // The missing SYSTEM folder gives ENOENT, number 2, after the full path.
    EXPECT_EQ(opened.error().message, missing.string() + ": No such file or directory (os error 2)");

    // Only regular files are written: /dev/full opens, and is refused before any write.
    const auto written = writeFileSynced("/dev/full", "[]");
    ASSERT_FALSE(written.has_value());
    // Unlike the errors above, this message has no os error part.
    EXPECT_EQ(written.error().message, "/dev/full: not a regular file");
}

TEST(ListFiles, GivesRegularFilesInListingOrderAndNothingElse) {
    TempDir dir;
    // Among the names are a hidden file and one with the byte \xFF, which is never valid UTF-8, so
    // both listing order and raw bytes are checked.
    for (const char* name : {"allsong.lst", "PL.TXT", "Rock.temp", "notes", ".hidden", "b\xFF.temp"}) {
        writeFile(dir.path() / name, "x");
    }
    // A folder named like a playlist file, and links to a file, to a folder and to nowhere, must
    // all be left out.
    fs::create_directory(dir.path() / "sub.temp");
    fs::create_symlink(dir.path() / "PL.TXT", dir.path() / "link-to-file.temp");
    fs::create_symlink(dir.path() / "sub.temp", dir.path() / "link-to-folder");
    fs::create_symlink(dir.path() / "nowhere", dir.path() / "dangling");

    const auto names = listFiles(dir.path());
    ASSERT_TRUE(names.has_value());
    // Compared in readdir order rather than sorted, since listFiles keeps the listing order.
    EXPECT_EQ(*names, regularFilesInListingOrder(dir.path()));
    // The name bytes come back unconverted.
    EXPECT_EQ(std::set<std::string>(names->begin(), names->end()),
              (std::set<std::string>{"allsong.lst", "PL.TXT", "Rock.temp", "notes", ".hidden", "b\xFF.temp"}));
}

TEST(ListFiles, AFolderThatCannotBeOpenedIsAnErrorWithItsPath) {
    TempDir dir;
    const auto missing = listFiles(dir.path() / "SYSTEM");
    ASSERT_FALSE(missing.has_value());
    // A missing folder gives ENOENT (2) and a plain file ENOTDIR (20), each after the folder's
    // path.
    EXPECT_EQ(missing.error().message, (dir.path() / "SYSTEM").string() + ": No such file or directory (os error 2)");

    writeFile(dir.path() / "plain", "x");
    const auto notFolder = listFiles(dir.path() / "plain");
    ASSERT_FALSE(notFolder.has_value());
    EXPECT_EQ(notFolder.error().message, (dir.path() / "plain").string() + ": Not a directory (os error 20)");
}

TEST(ListBackups, NothingWhenTheFolderIsMissingOrAPlainFile) {
    TempDir dir;
    // listBackups takes the drive root and gives an empty list, not an error, when
    // PLAYLIST_BACKUPS is missing or a plain file, or the drive itself is missing.
    EXPECT_TRUE(listBackups(dir.path()).empty());
    writeFile(dir.path() / "PLAYLIST_BACKUPS", "not a folder");
    EXPECT_TRUE(listBackups(dir.path()).empty());
    EXPECT_TRUE(listBackups(dir.path() / "no-such-drive").empty());
}

TEST(ListBackups, LeavesOutTheStagingFoldersOfCutOffBackups) {
    TempDir dir;
    const fs::path backups = dir.path() / "PLAYLIST_BACKUPS";
    for (const char* name : {"2025-03-07T18-04-09Z", "2025-03-07T18-04-10Z.partial", "x.partial", "x.partial.old"}) {
        fs::create_directories(backups / name);
    }
    // Only a name ending in .partial is left out; x.partial.old stays and, having no time stamp,
    // sorts after the stamped one.
    EXPECT_EQ(listBackups(dir.path()), (std::vector<std::string>{"2025-03-07T18-04-09Z", "x.partial.old"}));
}

TEST(ListBackups, ListsFoldersAndLinksToFoldersNewestFirst) {
    TempDir dir;
    const fs::path backups = dir.path() / "PLAYLIST_BACKUPS";
    for (const char* name : {"2025-03-07T18-04-09Z", "2024-12-31T23-59-59Z", "2025-03-07T18-04-09Z-1", "base-10",
                             "base-2", "My old lists", "caf\xE9"}) {
        fs::create_directories(backups / name);
    }
    // A plain file with a stamped name is no backup, nor is a dangling link or a link to that
    // file.
    writeFile(backups / "2099-01-01T00-00-00Z", "a plain file is not a backup");
    fs::create_directory(dir.path() / "elsewhere");
    // A link to a folder counts, and its stamp makes it the newest.
    fs::create_directory_symlink(dir.path() / "elsewhere", backups / "2026-01-01T00-00-00Z");
    fs::create_symlink(dir.path() / "nowhere", backups / "2027-01-01T00-00-00Z");
    fs::create_symlink(backups / "2099-01-01T00-00-00Z", backups / "2028-01-01T00-00-00Z");

    // Names keep the file system's bytes ("caf\xE9" is not UTF-8): they must find their folders.
    EXPECT_EQ(listBackups(dir.path()), (std::vector<std::string>{
                                           "2026-01-01T00-00-00Z",
                                           "2025-03-07T18-04-09Z-1",
                                           "2025-03-07T18-04-09Z",
                                           "2024-12-31T23-59-59Z",
                                           "caf\xE9",
                                           "base-2",
                                           "base-10",
                                           "My old lists",
                                       }));
}

// Strictly newest first: within one second the counter counts as a number, not as bytes.
TEST(ListBackups, TimeStampedNamesNewestFirstThenOtherNamesInDescendingBytes) {
    // Thirteen names share one second: counters 12 down to 1, then the bare stamp. As numbers -12
    // comes before -2, though as bytes "-2" is greater.
    const std::string base = "2025-03-07T18-04-09Z";
    std::vector<std::string> expected;
    for (int counter = 12; counter >= 1; --counter) expected.push_back(fmt::format("{}-{}", base, counter));
    expected.push_back(base);
    // With the three older stamped names that makes sixteen stamped names, which is why the sort
    // below starts at index 16; -100 before -99 shows the counter compared as a number.
    for (const std::string name : {
             "2024-12-31T23-59-59Z-100",
             "2024-12-31T23-59-59Z-99",
             "2024-12-31T23-59-59Z",
             "2024-12-31T23-59-5Z",       // one digit short: not a time stamp
             "2024-12-31T23-59-59Z-",     // no counter after the dash
             "2024-12-31T23-59-59Z-1a",   // not a number
             "2024-12-31T23-59-59Z old",  // something else after the stamp
             "1999-01-01T00-00-00Z copy",
             "+2025-03-07T18-04-09Z",
         }) {
        expected.push_back(name);
    }
    // The other names among themselves: the greater bytes first.
    std::sort(expected.begin() + 16, expected.end(), std::greater<>());

    TempDir dir;
    std::vector<std::string> shuffled = expected;
    // A fixed seed makes the shuffle, and any failure, the same on every run; shuffling keeps
    // creation order from matching the expected order.
    std::mt19937 random(7);
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    for (const auto& name : shuffled) fs::create_directories(dir.path() / "PLAYLIST_BACKUPS" / name);
    EXPECT_EQ(listBackups(dir.path()), expected);
}

}  // namespace
}  // namespace lapsong
