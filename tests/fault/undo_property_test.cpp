// The undo promise, tried at every failure point. A drive action runs in a child process with the
// fault-injection library preloaded; a first run counts each file write, flush, folder creation
// and deletion that the action performs on the drive, and then the action runs once more per
// failure point with exactly that call failing. After each failure:
// - if the call belonged to the action's own backup, SYSTEM is unchanged;
// - otherwise that backup is restored, and then every file it holds is back in SYSTEM byte for
//   byte, the "{}.temp" files and PL.TXT are exactly the backup's, and nothing else was touched.
// Either way the status names the failure, and nothing outside SYSTEM and PLAYLIST_BACKUPS (nor any
// earlier backup) changed. A backup is copied into a staging folder that is renamed to the
// backup's name last: a cut-off backup is never listed, and the one listed is always complete.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "playlists/backups.h"
#include "playlists/error.h"
#include "playlists/file_access.h"
#include "fault/support/mounts.h"
#include "support/drive_fixture.h"
#include "support/shell_command.h"
#include "support/tree_snapshot.h"

namespace lapsong {
namespace {

namespace fs = std::filesystem;
using lapsong::testing::filesIn;
using lapsong::testing::FixtureDrive;
using lapsong::testing::quotedPath;
using lapsong::testing::readFile;
using lapsong::testing::snapshotTree;
using lapsong::testing::TempDir;
using lapsong::testing::TmpfsMount;
using lapsong::testing::writeFile;

using Snapshot = std::map<std::string, std::string>;
using Files = std::map<std::string, std::string>;

// The error every failure point gives: a full drive, whose texts name the path where the call
// does. (A failing device, EIO, reads as a disconnected drive, which the mount tests show.)
constexpr int kInjectedError = ENOSPC;

// One counted call of the child, as the fault-injection library logged it.
struct Call {
    std::string kind;  // open, write, flush, mkdir, unlink or rename
    fs::path path;
    bool failed = false;
};

struct ChildRun {
    std::string status;
    std::vector<Call> calls;
};

std::vector<Call> readLog(const fs::path& log) {
    std::vector<Call> calls;
    if (!fs::exists(log)) return calls;
    std::istringstream lines(readFile(log));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        long number = 0;
        Call call;
        fields >> number >> call.kind;
        std::string rest;
        std::getline(fields, rest);
        rest.erase(0, 1);
        call.failed = rest.ends_with(" FAILED");
        if (call.failed) rest.erase(rest.size() - 7);
        call.path = rest;
        calls.push_back(call);
    }
    return calls;
}

// Runs the action in a child with the k-th counted call failing (none for k = 0). `environment`
// adds settings of the child, as NAME="value" ... (the values may hold single-quoted paths).
ChildRun runChild(const fs::path& drive, const std::vector<std::string>& action, long failAt,
                  const std::string& environment = "") {
    TempDir logDir;
    const fs::path log = logDir.path() / "calls.log";
    std::string command =
        fmt::format("{} LD_PRELOAD={} LAPSONG_FAULT_UNDER={} LAPSONG_FAULT_AT={} LAPSONG_FAULT_ERRNO={} "
                    "LAPSONG_FAULT_LOG={} {} {}",
                    environment, quotedPath(LAPSONG_FAULT_LIBRARY), quotedPath(drive), failAt, kInjectedError,
                    quotedPath(log), quotedPath(LAPSONG_FAULT_VICTIM), quotedPath(drive));
    for (const auto& argument : action) {
        command += ' ';
        command += quotedPath(fs::path(argument));
    }
    ChildRun run;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot start " << command;
        return run;
    }
    std::array<char, 4096> buffer{};
    while (const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), pipe))
        run.status.append(buffer.data(), got);
    const int exitStatus = ::pclose(pipe);
    EXPECT_EQ(exitStatus, 0) << command;
    run.calls = readLog(log);
    return run;
}

bool isUnder(const fs::path& path, const fs::path& folder) {
    const auto [folderEnd, pathAt] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    return folderEnd == folder.end();
}

bool isPlaylistOrIndex(const std::string& name) { return name.ends_with(".temp") || name == "PL.TXT"; }

// Everything on the drive outside SYSTEM and PLAYLIST_BACKUPS, plus the given earlier backups.
Snapshot untouchable(const fs::path& drive, const std::vector<std::string>& earlierBackups) {
    Snapshot kept;
    for (const auto& [path, contents] : snapshotTree(drive)) {
        if (!path.starts_with("SYSTEM") && !path.starts_with("PLAYLIST_BACKUPS")) kept[path] = contents;
    }
    for (const auto& backup : earlierBackups) {
        for (const auto& [path, contents] : snapshotTree(drive / "PLAYLIST_BACKUPS" / backup)) {
            kept["PLAYLIST_BACKUPS/" + backup + "/" + path] = contents;
        }
    }
    return kept;
}

// The status a failure of this call ends in: opening a file and creating a backup folder name
// the path; everything else gives the system's text alone.
std::string expectedStatus(const Call& call, const fs::path& drive) {
    const Error error = osError(kInjectedError);
    const bool namesPath = call.kind == "open" || call.kind == "rename" ||
                           (call.kind == "mkdir" && call.path != drive / "PLAYLIST_BACKUPS");
    return failureStatus(namesPath ? withPathContext(error, call.path) : error);
}

struct Scenario {
    const char* name;
    std::function<void(FixtureDrive&)> arrange;
    std::vector<std::string> action;
    std::string restoredBackup;  // for a restore: the backup whose files may stay in SYSTEM
};

// SYSTEM as the headphones and an earlier run leave it: an index, playlists of folders that exist
// and of one that is gone, the headphones' own playlist, and an empty file.
void arrangeSystem(FixtureDrive& drive) {
    writeFile(drive.system() / "PL.TXT",
              R"([{"sortId":"00000000","playListId":"ffffffff","musicNum":"4","playListName":"allsong.lst"},)"
              R"({"sortId":"00000001","playListId":"0a0b0c0d","musicNum":"00000002","playListName":"Rock.lst"}])");
    writeFile(drive.system() / "Rock.temp", "the playlist of an earlier run");
    writeFile(drive.system() / "Gone.temp", "a folder that is gone");
    writeFile(drive.system() / "Mix.lst", "the headphones' own playlist");
    writeFile(drive.system() / "Empty.lst", "");
}

void arrangeBackup(FixtureDrive& drive, const std::string& name, bool withIndex) {
    const fs::path backup = drive.backups() / name;
    writeFile(backup / "allsong.lst", drive.allSongsText());
    if (withIndex) writeFile(backup / "PL.TXT", "[]");
    writeFile(backup / "Rock.temp", "an older Rock playlist");
    writeFile(backup / "Old.temp", "a playlist SYSTEM no longer has");
    writeFile(backup / "Saved.lst", "a playlist of the headphones' own that SYSTEM no longer has");
}

std::unique_ptr<FixtureDrive> makeDrive(const Scenario& scenario) {
    auto drive = std::make_unique<FixtureDrive>(
        std::vector<std::string>{"Rock/b.mp3", "Rock/a.mp3", "Jazz/x.mp3", "New Folder/y.mp3"});
    scenario.arrange(*drive);
    return drive;
}

const std::vector<Scenario>& scenarios() {
    static const std::vector<Scenario> all = {
        {"Create playlists, first backup on the drive", [](FixtureDrive& d) { arrangeSystem(d); }, {"create"}, ""},
        {"Create playlists beside an earlier backup",
         [](FixtureDrive& d) {
             arrangeSystem(d);
             arrangeBackup(d, "2020-01-01T00-00-00Z", true);
         },
         {"create"},
         ""},
        {"Restore a backup with an index",
         [](FixtureDrive& d) {
             arrangeSystem(d);
             arrangeBackup(d, "2020-01-01T00-00-00Z", true);
         },
         {"restore", "2020-01-01T00-00-00Z"},
         "2020-01-01T00-00-00Z"},
        {"Restore a backup made before the drive had an index",
         [](FixtureDrive& d) {
             arrangeSystem(d);
             arrangeBackup(d, "2020-01-01T00-00-00Z", false);
         },
         {"restore", "2020-01-01T00-00-00Z"},
         "2020-01-01T00-00-00Z"},
    };
    return all;
}

// The clean run: which calls the action makes, in order. Every call stays inside SYSTEM and
// PLAYLIST_BACKUPS, each file is flushed before the next is opened, and the backup comes first.
TEST(UndoProperty, TheFailurePointsAreEveryChangeTheActionMakesInOrder) {
    for (const Scenario& scenario : scenarios()) {
        SCOPED_TRACE(scenario.name);
        const auto drive = makeDrive(scenario);
        const fs::path root = fs::canonical(drive->root());
        const auto systemFiles = listFiles(drive->system());
        ASSERT_TRUE(systemFiles.has_value());

        const ChildRun run = runChild(root, scenario.action, 0);

        EXPECT_TRUE(run.status.starts_with(scenario.action[0] == "create" ? "Done! " : "Restored playlists from "))
            << run.status;
        ASSERT_FALSE(run.calls.empty()) << "the fault-injection library saw no call";
        bool backupDone = false;
        std::set<fs::path> backedUp;
        fs::path openFile;
        fs::path staging;
        bool renamed = false;
        for (const Call& call : run.calls) {
            SCOPED_TRACE(call.kind + " " + call.path.string());
            EXPECT_FALSE(call.failed);
            const bool inBackups = isUnder(call.path, root / "PLAYLIST_BACKUPS");
            EXPECT_TRUE(inBackups || call.path.parent_path() == root / "SYSTEM");
            if (!inBackups) backupDone = true;
            EXPECT_FALSE(inBackups && backupDone) << "the backup must come before every change of SYSTEM";
            if (call.kind == "open") {
                EXPECT_TRUE(openFile.empty()) << "the previous file was not flushed";
                openFile = call.path;
                if (inBackups) {
                    EXPECT_EQ(call.path.parent_path(), staging) << "a backup's files go into its staging folder";
                    EXPECT_FALSE(renamed);
                    backedUp.insert(call.path.filename());
                }
            } else if (call.kind == "write" || call.kind == "flush") {
                EXPECT_EQ(call.path, openFile);
                if (call.kind == "flush") openFile.clear();
            } else if (call.kind == "mkdir" && call.path.parent_path() == root / "PLAYLIST_BACKUPS") {
                EXPECT_TRUE(call.path.filename().string().ends_with(".partial")) << "a backup starts as staging";
                staging = call.path;
            } else if (call.kind == "rename") {
                EXPECT_EQ(call.path, staging);
                EXPECT_TRUE(openFile.empty()) << "renamed before the last file was flushed";
                renamed = true;
            } else {
                EXPECT_TRUE(call.kind == "mkdir" || call.kind == "unlink") << "unexpected call";
            }
        }
        EXPECT_TRUE(openFile.empty());
        EXPECT_TRUE(renamed) << "the staging folder never got the backup's name";
        EXPECT_EQ(backedUp, std::set<fs::path>(systemFiles->begin(), systemFiles->end()));
    }
}

TEST(UndoProperty, EveryFailurePointCanBeUndoneFromTheActionsOwnBackup) {
    std::size_t tried = 0;
    for (const Scenario& scenario : scenarios()) {
        SCOPED_TRACE(scenario.name);
        std::size_t points = 0;
        {
            const auto drive = makeDrive(scenario);
            points = runChild(fs::canonical(drive->root()), scenario.action, 0).calls.size();
        }
        ASSERT_GT(points, 0u);
        std::cout << scenario.name << ": " << points << " failure points\n";
        // One past the last point changes nothing about the outcome.
        for (std::size_t k = 1; k <= points + 1; ++k) {
            SCOPED_TRACE(fmt::format("failure point {} of {}", k, points));
            const auto drive = makeDrive(scenario);
            const fs::path root = fs::canonical(drive->root());
            const auto backupsBefore = listBackups(root);
            const Files systemBefore = filesIn(root / "SYSTEM");
            const Snapshot keptBefore = untouchable(root, backupsBefore);

            const ChildRun run = runChild(root, scenario.action, static_cast<long>(k));

            const auto failed =
                std::find_if(run.calls.begin(), run.calls.end(), [](const Call& c) { return c.failed; });
            if (k > points) {
                EXPECT_EQ(failed, run.calls.end());
                EXPECT_FALSE(run.status.starts_with("Something went wrong")) << run.status;
                continue;
            }
            ++tried;
            ASSERT_NE(failed, run.calls.end()) << "the failure point was never reached";
            ASSERT_EQ(static_cast<std::size_t>(failed - run.calls.begin()), k - 1);
            SCOPED_TRACE(failed->kind + " " + failed->path.string());
            EXPECT_EQ(run.status, expectedStatus(*failed, root));
            EXPECT_EQ(untouchable(root, backupsBefore), keptBefore);

            if (isUnder(failed->path, root / "PLAYLIST_BACKUPS")) {
                EXPECT_EQ(filesIn(root / "SYSTEM"), systemBefore) << "a failed backup must leave SYSTEM as it was";
                EXPECT_EQ(listBackups(root), backupsBefore) << "a cut-off backup must not be listed";
                // Past the creation of its staging folder, a cut-off backup stays there, unlisted.
                if (failed->kind != "mkdir") {
                    const auto leftover = std::find_if(fs::directory_iterator(root / "PLAYLIST_BACKUPS"),
                                                       fs::directory_iterator(), [](const fs::directory_entry& e) {
                                                           return e.path().filename().string().ends_with(".partial");
                                                       });
                    EXPECT_NE(leftover, fs::directory_iterator()) << "the cut-off backup's staging folder is gone";
                }
                continue;
            }
            std::vector<std::string> made;
            for (const auto& name : listBackups(root)) {
                if (std::find(backupsBefore.begin(), backupsBefore.end(), name) == backupsBefore.end())
                    made.push_back(name);
            }
            ASSERT_EQ(made.size(), 1u) << "the action made no backup of its own";
            const Files backup = filesIn(root / "PLAYLIST_BACKUPS" / made[0]);
            EXPECT_EQ(backup, systemBefore) << "the listed backup is not complete";
            const auto undone = restoreBackup(root, made[0]);
            ASSERT_TRUE(undone.has_value()) << undone.error().message;

            const Files system = filesIn(root / "SYSTEM");
            for (const auto& [name, bytes] : backup) {
                EXPECT_TRUE(system.contains(name) && system.at(name) == bytes) << name << " is not back";
            }
            for (const auto& [name, bytes] : system) {
                if (backup.contains(name)) continue;
                EXPECT_FALSE(isPlaylistOrIndex(name)) << name << " is not the backup's";
                // A restore deletes only playlist files, so a file of another kind that the interrupted
                // restore brought back stays: whole, or cut short where its own write failed.
                const fs::path restored = root / "PLAYLIST_BACKUPS" / scenario.restoredBackup / name;
                const bool cutShort = failed->path == root / "SYSTEM" / name;
                EXPECT_TRUE(!scenario.restoredBackup.empty() && fs::exists(restored) &&
                            (readFile(restored) == bytes || (cutShort && readFile(restored).starts_with(bytes))))
                    << name << " was touched";
            }
            EXPECT_EQ(untouchable(root, backupsBefore), keptBefore);
        }
    }
    std::cout << "Failure points tried: " << tried << "\n";
    ::testing::Test::RecordProperty("failure_points_tried", static_cast<int>(tried));
}

// Between the load and the action the drive changed: the headphones re-indexed, or an identical
// drive now answers at the same folder. The action makes no change at all, anywhere, and says why.
TEST(UndoProperty, ADriveThatIsNotTheOneLoadedGetsNoChangeAtAll) {
    const std::string songIndexChanged =
        "Something went wrong: the headphones' song index changed since they were loaded. Choose the drive again "
        "to reload it.";
    const std::string notTheLoadedDrive =
        "Something went wrong: these are not the headphones that were loaded. Choose the drive again.";
    struct Case {
        const char* what;
        std::vector<std::string> action;
        bool swapDrive;  // otherwise the song index changes
        std::string status;
    };
    const std::vector<Case> cases = {
        {"create after the headphones re-indexed", {"create"}, false, songIndexChanged},
        {"create on another drive at the same folder", {"create"}, true, notTheLoadedDrive},
        {"restore on another drive at the same folder", {"restore", "2020-01-01T00-00-00Z"}, true, notTheLoadedDrive},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir parent;
        const fs::path root = fs::canonical(parent.path()) / "drive";
        {
            FixtureDrive fixture({"Rock/b.mp3", "Jazz/x.mp3"});
            arrangeSystem(fixture);
            arrangeBackup(fixture, "2020-01-01T00-00-00Z", true);
            fs::copy(fixture.root(), root, fs::copy_options::recursive);
        }
        const std::string change = c.swapDrive
                                       ? fmt::format("mv {0} {0}.first && cp -a {0}.first {0}", quotedPath(root))
                                       : fmt::format("printf ' ' >> {}", quotedPath(root / "SYSTEM" / "allsong.lst"));
        Snapshot expected = snapshotTree(root);
        if (!c.swapDrive) expected["SYSTEM/allsong.lst"] += " ";

        const ChildRun run = runChild(root, c.action, 0, "LAPSONG_VICTIM_AFTER_LOAD=\"" + change + "\"");

        EXPECT_EQ(run.status, c.status);
        EXPECT_TRUE(run.calls.empty()) << run.calls.size() << " changes, the first: " << run.calls[0].kind << " "
                                       << run.calls[0].path;
        EXPECT_EQ(snapshotTree(root), expected);
        if (c.swapDrive) {
            EXPECT_EQ(snapshotTree(root.string() + ".first"), expected) << "the loaded drive changed";
        }
    }
}

// The drive is unmounted (lazily, as a desktop does while it is busy) just before the action's
// first change. What the action writes goes to the drive it opened; nothing appears in the mount
// folder, which is an empty folder of the computer's disk again.
TEST(UndoProperty, ADriveUnmountedBeforeTheFirstChangeGetsNothingAtItsMountFolder) {
    for (const std::vector<std::string>& action :
         {std::vector<std::string>{"create"}, std::vector<std::string>{"restore", "2020-01-01T00-00-00Z"}}) {
        SCOPED_TRACE(action[0]);
        TempDir dir;
        const fs::path mountFolder = fs::canonical(dir.path()) / "AQUA";
        TmpfsMount tmpfs(mountFolder, 1 << 20);
        if (!tmpfs.available()) {
            if (lapsong::testing::inCi()) FAIL() << "the mount tests must run in CI: " << tmpfs.reason();
            GTEST_SKIP() << "mount test skipped: " << tmpfs.reason();
        }
        {
            FixtureDrive fixture({"Rock/b.mp3", "Jazz/x.mp3"});
            arrangeSystem(fixture);
            arrangeBackup(fixture, "2020-01-01T00-00-00Z", true);
            for (const auto& entry : fs::directory_iterator(fixture.root())) {
                fs::copy(entry.path(), mountFolder / entry.path().filename(), fs::copy_options::recursive);
            }
        }
        const std::string environment =
            "LAPSONG_FAULT_HOOK_AT=1 LAPSONG_FAULT_HOOK=\"umount -l " + quotedPath(mountFolder) + "\"";

        const ChildRun run = runChild(mountFolder, action, 0, environment);

        ASSERT_FALSE(run.calls.empty());
        EXPECT_TRUE(std::none_of(run.calls.begin(), run.calls.end(), [](const Call& c) { return c.kind == "hook"; }))
            << "the unmount failed";
        EXPECT_TRUE(fs::is_empty(mountFolder))
            << "the computer's disk got " << fs::directory_iterator(mountFolder)->path();
        EXPECT_TRUE(run.status.starts_with(action[0] == "create" ? "Done! " : "Restored playlists from "))
            << run.status;
    }
}

}  // namespace
}  // namespace lapsong
