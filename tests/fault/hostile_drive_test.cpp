// Drives built to mislead: links that lead off the drive, names that are not UTF-8 or that hold
// characters with a meaning in JSON or in format strings, and a very deep MUSIC tree. Links of
// SYSTEM itself, of PL.TXT for Create playlists and of backup folders are covered beside the
// drive guard; these are the remaining ways in.

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/drive_work.h"
#include "playlists/utf8.h"
#include "support/loaded_app.h"
#include "support/drive_fixture.h"
#include "support/tree_snapshot.h"

namespace lapsong {
namespace {

namespace fs = std::filesystem;
using lapsong::testing::filesIn;
using lapsong::testing::FixtureDrive;
using lapsong::testing::readFile;
using lapsong::testing::snapshotTree;
using lapsong::testing::TempDir;
using lapsong::testing::writeFile;

using lapsong::testing::loadedApp;

const std::string kBackup = "2025-01-01T00-00-00Z";

TEST(HostileDrive, LinksOffTheDriveAreNeitherWrittenThroughNorCopiedFrom) {
    struct Case {
        const char* what;
        std::function<void(const FixtureDrive&, const fs::path& outside)> arrange;
        bool restore;             // else Create playlists
        std::string failingPath;  // relative to the drive; the status names it
        std::string reason;
        bool refusedBeforeAnyChange = false;
    };
    const std::string loop = "Too many levels of symbolic links (os error 40)";
    const std::vector<Case> cases = {
        {"a playlist file links to a user's file, Create playlists",
         [](const FixtureDrive& d, const fs::path& outside) {
             fs::create_symlink(outside / "notes.txt", d.system() / "Rock.temp");
         },
         false, "SYSTEM/Rock.temp", loop},
        {"a playlist file links to a user's file, Restore",
         [](const FixtureDrive& d, const fs::path& outside) {
             fs::create_symlink(outside / "notes.txt", d.system() / "Rock.temp");
         },
         true, "SYSTEM/Rock.temp", loop},
        {"PL.TXT links to a user's file, Restore",
         [](const FixtureDrive& d, const fs::path& outside) {
             fs::remove(d.system() / "PL.TXT");
             fs::create_symlink(outside / "notes.txt", d.system() / "PL.TXT");
         },
         true, "SYSTEM/PL.TXT", loop},
        {"SYSTEM links to a user's folder, Restore",
         [](const FixtureDrive& d, const fs::path& outside) {
             fs::remove_all(d.system());
             fs::create_directory_symlink(outside, d.system());
         },
         true, "SYSTEM", "leads outside the drive", true},
        {"PLAYLIST_BACKUPS links to a user's folder, Restore",
         [](const FixtureDrive& d, const fs::path& outside) {
             fs::rename(d.backups(), outside / "backups");
             fs::create_directory_symlink(outside / "backups", d.backups());
         },
         true, "PLAYLIST_BACKUPS", "leads outside the drive", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FixtureDrive drive({"Jazz/1.mp3", "Rock/2.mp3"});
        writeFile(drive.system() / "PL.TXT", "[]");
        writeFile(drive.backups() / kBackup / "PL.TXT", "[]");
        writeFile(drive.backups() / kBackup / "Rock.temp", "saved rock");
        writeFile(drive.backups() / kBackup / "Jazz.temp", "saved jazz");
        TempDir outside;
        writeFile(outside.path() / "notes.txt", "a user's notes");
        writeFile(outside.path() / "Rock.temp", "a user's file that looks like a playlist");
        writeFile(outside.path() / "PL.TXT", "a user's file that looks like an index");
        writeFile(outside.path() / "allsong.lst", drive.allSongsText());
        App app = loadedApp(drive.root());
        c.arrange(drive, outside.path());
        const auto outsideBefore = snapshotTree(outside.path());
        const auto driveBefore = snapshotTree(drive.root());

        if (c.restore) {
            restoreBackupAction(app, kBackup);
        } else {
            createPlaylists(app);
        }

        EXPECT_EQ(app.status.text,
                  fmt::format("Something went wrong: {}: {}", (drive.root() / c.failingPath).string(), c.reason));
        EXPECT_EQ(snapshotTree(outside.path()), outsideBefore);
        if (c.refusedBeforeAnyChange) {
            EXPECT_EQ(snapshotTree(drive.root()), driveBefore);
        }
        for (const auto& [path, contents] : snapshotTree(drive.root())) {
            EXPECT_TRUE(contents.find("a user's") == std::string::npos) << path << " was copied from off the drive";
        }
    }
}

// Folder names with bytes that are not UTF-8, and with characters that JSON escapes or that a
// format string or the window's widget labels would read as their own: each is written as valid
// UTF-8 (U+FFFD for each bad sequence), escaped exactly as the writing rules say. The opaque
// index and key texts of allsong.lst go back out escaped the same way.
TEST(HostileDrive, NamesAreWrittenAsValidUtf8AndEscapedExactly) {
    const std::string strange = "Say \"Hi\" \\ 100% ##{} {0} \x01\x1f\t\n\x7f end";
    const std::string strangeInJson = R"(Say \"Hi\" \\ 100% ##{} {0} \u0001\u001f\t\n)"
                                      "\x7f end";
    FixtureDrive drive;
    writeFile(drive.music() / strange / "a.mp3", "");
    writeFile(drive.music() / "caf\xE9" / "bad\xFF.mp3", "");
    writeFile(drive.system() / "allsong.lst",
              R"({"musicNum":"2","musicList":[{"index":"%s%n","key":"k\"\\\u0001##"},{"index":"2","key":"\u00e9"}]})");
    App app = loadedApp(drive.root());
    ASSERT_EQ(loadedLibrary(app)->folders.size(), 2u);
    const std::string cafe = "caf\xEF\xBF\xBD";
    // Folder order is byte order: "S" before "c". Which song came first in the listing decides
    // which allsong.lst entry each one gets.
    const bool strangeFirst = loadedLibrary(app)->folders[0].entries.entry(0).index == "%s%n";
    const std::string strangeRef =
        strangeFirst ? R"({"index":"%s%n","key":"k\"\\\u0001##"})" : "{\"index\":\"2\",\"key\":\"\xC3\xA9\"}";
    const std::string cafeRef =
        strangeFirst ? "{\"index\":\"2\",\"key\":\"\xC3\xA9\"}" : R"({"index":"%s%n","key":"k\"\\\u0001##"})";
    const auto& folders = loadedLibrary(app)->folders;

    createPlaylists(app);

    ASSERT_TRUE(app.status.text.starts_with("Done! ")) << app.status.text;
    const auto system = filesIn(drive.system());
    ASSERT_TRUE(system.contains(strange + ".temp"));
    ASSERT_TRUE(system.contains(cafe + ".temp"));
    EXPECT_EQ(
        system.at(strange + ".temp"),
        fmt::format(
            R"({{"sortId":"00000001","playListId":"{}","musicNum":"00000001","playListName":"{}","musicList":[{}]}})",
            folders[0].playListId, strangeInJson, strangeRef));
    EXPECT_EQ(
        system.at(cafe + ".temp"),
        fmt::format(
            R"({{"sortId":"00000002","playListId":"{}","musicNum":"00000001","playListName":"{}","musicList":[{}]}})",
            folders[1].playListId, cafe, cafeRef));
    EXPECT_EQ(
        system.at("PL.TXT"),
        fmt::format(R"([{{"sortId":"00000000","playListId":"ffffffff","musicNum":"2","playListName":"allsong.lst"}},)"
                    R"({{"sortId":"00000001","playListId":"{}","musicNum":"00000001","playListName":"{}.lst"}},)"
                    R"({{"sortId":"00000002","playListId":"{}","musicNum":"00000001","playListName":"{}.lst"}}])",
                    folders[0].playListId, strangeInJson, folders[1].playListId, cafe));
    for (const auto& [name, bytes] : system) {
        EXPECT_TRUE(isValidUtf8(bytes)) << name;
    }
}

// clang tells of AddressSanitizer through __has_feature, g++ through __SANITIZE_ADDRESS__.
#if defined(__has_feature)
#define LAPSONG_HAS_ADDRESS_SANITIZER __has_feature(address_sanitizer)
#else
#define LAPSONG_HAS_ADDRESS_SANITIZER 0
#endif

// Runs `body` in a child process with at most 2 GiB of memory; gives its text, or nothing when it
// did not finish within the time (it is then killed) or died.
std::optional<std::string> runInChild(const std::function<std::string()>& body, std::chrono::seconds limit) {
    int channel[2];
    if (::pipe(channel) != 0) return std::nullopt;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
#if !defined(__SANITIZE_ADDRESS__) && !LAPSONG_HAS_ADDRESS_SANITIZER
        // AddressSanitizer reserves far more address space than this, and caps allocations itself.
        const rlimit memory{2UL << 30, 2UL << 30};
        ::setrlimit(RLIMIT_AS, &memory);
#endif
        const std::string text = body();
        (void)!::write(channel[1], text.data(), text.size());
        ::_exit(0);
    }
    ::close(channel[1]);
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool finished = false;
    while (!finished && std::chrono::steady_clock::now() < deadline) {
        pollfd ready{channel[0], POLLIN, 0};
        if (::poll(&ready, 1, 100) <= 0) continue;
        char buffer[4096];
        const ssize_t got = ::read(channel[0], buffer, sizeof buffer);
        if (got > 0) text.append(buffer, static_cast<std::size_t>(got));
        finished = got == 0;
    }
    ::close(channel[0]);
    if (!finished) ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!finished || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return text;
}

// A drive picked with "Browse…" can be any folder. Its PL.TXT, read whole at load, must not be
// a pipe that never delivers or a device that never ends: either one fails the load at once.
TEST(HostileDrive, AnIndexThatIsAPipeOrADeviceFailsTheLoadInsteadOfHanging) {
    const std::vector<std::pair<const char*, std::function<void(const fs::path&)>>> cases = {
        {"a named pipe", [](const fs::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); }},
        {"a link to /dev/zero", [](const fs::path& path) { fs::create_symlink("/dev/zero", path); }},
    };
    for (const auto& [what, arrange] : cases) {
        SCOPED_TRACE(what);
        FixtureDrive drive({"Rock/1.mp3"});
        const fs::path plTxt = drive.system() / "PL.TXT";
        arrange(plTxt);
        const auto outcome = runInChild(
            [&] {
                App app;
                loadDrive(app, drive.root());
                const auto* failure = std::get_if<LoadFailure>(&app.library);
                return failure != nullptr ? failure->message : std::string("loaded");
            },
            std::chrono::seconds(10));
        ASSERT_TRUE(outcome.has_value()) << "the load hung or died";
        EXPECT_EQ(*outcome, plTxt.string() + ": not a regular file");
    }
}

TEST(HostileDrive, AMusicTreeTwoHundredLevelsDeepLoadsAndIsWritten) {
    FixtureDrive drive;
    fs::path folder = drive.music();
    for (int level = 0; level < 200; ++level) {
        folder /= fmt::format("d{:03}", level);
        writeFile(folder / "song.mp3", "");
    }
    drive.writeAllSongs();
    App app = loadedApp(drive.root());
    ASSERT_EQ(loadedLibrary(app)->folders.size(), 200u);
    EXPECT_EQ(loadedLibrary(app)->folders[199].name, "d199");

    createPlaylists(app);

    ASSERT_TRUE(app.status.text.starts_with("Done! ")) << app.status.text;
    const auto system = filesIn(drive.system());
    EXPECT_EQ(system.size(), 202u);  // allsong.lst, PL.TXT and one playlist per level
    // The deepest song is the last one listed, so it has the last index of allsong.lst.
    EXPECT_TRUE(system.at("d199.temp").ends_with(R"("musicList":[{"index":"200","key":"key-200"}]})"))
        << system.at("d199.temp");
}

}  // namespace
}  // namespace lapsong
