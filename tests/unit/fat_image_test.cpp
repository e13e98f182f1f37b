// The round trip on the file system the headphones really use: an exFAT image, attached to a loop
// device and mounted through FUSE. Needs root and /dev/fuse; skipped elsewhere, but never in CI.

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "app/drive_work.h"
#include "playlists/file_access.h"
#include "playlists/song_order.h"
#include "support/drive_fixture.h"
#include "support/shell_command.h"
#include "support/tree_snapshot.h"

namespace lapsong {
namespace {

namespace fs = std::filesystem;
using lapsong::testing::filesIn;
using lapsong::testing::musicInListingOrder;
using lapsong::testing::readFile;
using lapsong::testing::snapshotTree;
using lapsong::testing::TempDir;
using lapsong::testing::writeFile;

using lapsong::testing::inCi;

// Short local names for the support helpers: every shell command below goes through run, which
// gives back an exit status and the output, and every path placed in a command goes through
// quoted.
lapsong::testing::CommandResult run(const std::string& command) { return lapsong::testing::runCommand(command); }
std::string quoted(const fs::path& path) { return lapsong::testing::quotedPath(path); }

// What is missing for the test to run, or nothing.
std::string missingPrerequisite() {
    // The checks run in this order, so the message names the first thing lacking: root before the
    // device node, the device node before the tools.
    if (::geteuid() != 0) return "needs root to attach a loop device";
    if (!fs::exists("/dev/fuse")) return "needs /dev/fuse";
    // command -v exits non-zero when the shell finds no such command, so the first absent tool
    // ends the loop with its name in the message.
    for (const char* tool : {"mkfs.exfat", "mount.exfat-fuse", "losetup", "fusermount"}) {
        if (run(fmt::format("command -v {}", tool)).status != 0)
            return fmt::format("needs {} (exfatprogs, exfat-fuse)", tool);
    }
    return {};
}

class ExfatImage : public ::testing::Test {
protected:
    void SetUp() override {
        // Each step that can fail for lack of rights goes through unavailable, and the return
        // leaves SetUp at once so nothing later is tried; Google Test runs no test body after a
        // skip or fatal failure in SetUp. A failing mkfs is an assertion instead, since the tools
        // are known to be there by then.
        if (const std::string missing = missingPrerequisite(); !missing.empty()) return unavailable(missing);
        image_ = dir_.path() / "headphones.img";
        drive_ = dir_.path() / "mnt";
        fs::create_directory(drive_);
        // The image is a sparse 64 MiB file; {0} names it in both commands, so mkfs formats
        // exactly the file truncate made.
        const auto made = run(fmt::format("truncate -s 64M {0} && mkfs.exfat {0}", quoted(image_)));
        ASSERT_EQ(made.status, 0) << made.output;
        // With --find --show, losetup takes the first free loop device for the image and prints
        // that device's path.
        const auto attached = run(fmt::format("losetup --find --show {}", quoted(image_)));
        if (attached.status != 0) return unavailable("cannot attach a loop device: " + attached.output);
        // Keeping only the first line drops the trailing newline, so the device name can go into
        // later commands as it is.
        loopDevice_ = attached.output.substr(0, attached.output.find('\n'));
        if (const std::string failed = mount(); !failed.empty()) return unavailable("cannot mount exFAT: " + failed);
    }

    // A container without the right to mount is no reason to fail, except in CI.
    static void unavailable(const std::string& why) {
        // FAIL and GTEST_SKIP return only from this helper, which is why each caller returns right
        // after calling it.
        if (inCi()) FAIL() << "the exFAT image test must run in CI: " << why;
        GTEST_SKIP() << "exFAT image test skipped: " << why;
    }

    void TearDown() override {
        // Unmounting comes before detaching, since the loop device stays busy while mounted; each
        // step does nothing when SetUp stopped before reaching it, with mounted_ false and
        // loopDevice_ empty.
        unmount();
        if (!loopDevice_.empty()) run(fmt::format("losetup -d {}", loopDevice_));
    }

    // Gives the tool's complaint, or nothing once mounted.
    std::string mount() {
        const auto mounted = run(fmt::format("mount.exfat-fuse {} {}", loopDevice_, quoted(drive_)));
        // An empty output is replaced by a fixed text, because callers read an empty result as
        // success.
        if (mounted.status != 0) return mounted.output.empty() ? "mount.exfat-fuse failed" : mounted.output;
        mounted_ = true;
        return {};
    }

    void unmount() {
        if (!mounted_) return;
        // A lazy umount is the fallback when fusermount fails; mounted_ is cleared either way, so
        // a second call does nothing.
        if (run(fmt::format("fusermount -u {}", quoted(drive_))).status != 0)
            run(fmt::format("umount -l {}", quoted(drive_)));
        mounted_ = false;
    }

    // Unmounting and mounting again shows what really reached the image.
    void remount() {
        unmount();
        const std::string failed = mount();
        ASSERT_TRUE(failed.empty()) << failed;
    }

    // MUSIC with the songs and SYSTEM/allsong.lst for them, indexed in listing order. The order is
    // kept: exfat-fuse lists new entries differently once the image is mounted again.
    void buildDrive(const std::vector<std::string>& songs) {
        for (const auto& song : songs) writeFile(drive_ / "MUSIC" / song, "");
        // The listing read back from the mounted drive, not the order of songs, decides which
        // musicList entry each song is paired with.
        const auto listed = musicInListingOrder(drive_);
        std::vector<std::string> refs;
        // The song at listing position i gets the i-th fixture index and key, so allsong.lst lists
        // its entries in the order the drive lists the songs.
        for (std::size_t i = 0; i < listed.size(); ++i) {
            refs.push_back(fmt::format(R"({{"index":"{}","key":"{}"}})", lapsong::testing::fixtureIndex(i),
                                       lapsong::testing::fixtureKey(i)));
            // Kept by song path, so expected playlists can still name a song's entry after a
            // remount has changed the listing.
            songRefs_[listed[i]] = refs.back();
        }
        // musicNum is written in hexadecimal; four songs give "4", which the expected PL.TXT
        // copies into its allsong.lst entry.
        writeFile(drive_ / "SYSTEM" / "allsong.lst",
                  fmt::format(R"({{"musicNum":"{:x}","musicList":[{}]}})", listed.size(), fmt::join(refs, ",")));
    }

    // at throws std::out_of_range for a path buildDrive did not create.
    std::string songRefOf(const std::string& song) const { return songRefs_.at(song); }

    TempDir dir_;
    fs::path image_;
    fs::path drive_;
    // Empty until losetup succeeds, so TearDown detaches only a device that was attached.
    std::string loopDevice_;
    bool mounted_ = false;
    // Song path under MUSIC to its musicList entry as JSON text.
    std::map<std::string, std::string> songRefs_;
};

TEST_F(ExfatImage, LoadReorderCreateAndRestoreRoundTrip) {
    buildDrive({"Rock/b song.mp3", "Rock/A song.mp3", "Rock/c song.mp3", "Jazz/Été.mp3"});
    // PL.TXT and Old.temp are SYSTEM files present before the app runs; original maps every SYSTEM
    // file name to its contents before any change.
    writeFile(drive_ / "SYSTEM" / "PL.TXT", "[]");
    writeFile(drive_ / "SYSTEM" / "Old.temp", "from an earlier run");
    const auto original = filesIn(drive_ / "SYSTEM");
    App app;
    loadDrive(app, drive_);
    const Library* library = loadedLibrary(app);
    ASSERT_NE(library, nullptr) << std::get<LoadFailure>(app.library).message;
    ASSERT_EQ(library->folders.size(), 2u);
    // Folders come in byte order of their names, so Jazz is 0 and Rock is 1; sorted by name
    // descending, Rock's songs run c, b, A, as the expected Rock.temp lists them.
    setSortMode(library->folders[1], *folderOrder(app, 1), SortMode::NameDescending);

    createPlaylists(app);
    ASSERT_EQ(app.backups.size(), 1u);
    const std::string backup = app.backups[0];
    ASSERT_EQ(app.status.text,
              fmt::format("Done! Your old playlists were backed up as {}. Safely eject your headphones now.", backup));
    remount();

    const auto& jazz = library->folders[0];
    const auto& rock = library->folders[1];
    // From the original files, allsong.lst and Old.temp are expected unchanged; PL.TXT is replaced
    // and one .temp playlist is added per folder.
    auto expected = original;
    expected["Jazz.temp"] = fmt::format(
        R"({{"sortId":"00000001","playListId":"{}","musicNum":"00000001","playListName":"Jazz","musicList":[{}]}})",
        jazz.playListId, songRefOf("Jazz/Été.mp3"));
    expected["Rock.temp"] = fmt::format(
        R"({{"sortId":"00000002","playListId":"{}","musicNum":"00000003","playListName":"Rock","musicList":[{},{},{}]}})",
        rock.playListId, songRefOf("Rock/c song.mp3"), songRefOf("Rock/b song.mp3"), songRefOf("Rock/A song.mp3"));
    // The allsong.lst entry keeps musicNum "4" as allsong.lst wrote it, while folder entries carry
    // eight hex digits and sortIds counting from 1 in folder order.
    expected["PL.TXT"] =
        fmt::format(R"([{{"sortId":"00000000","playListId":"ffffffff","musicNum":"4","playListName":"allsong.lst"}},)"
                    R"({{"sortId":"00000001","playListId":"{}","musicNum":"00000001","playListName":"Jazz.lst"}},)"
                    R"({{"sortId":"00000002","playListId":"{}","musicNum":"00000003","playListName":"Rock.lst"}}])",
                    jazz.playListId, rock.playListId);
    EXPECT_EQ(filesIn(drive_ / "SYSTEM"), expected);
    EXPECT_EQ(filesIn(drive_ / "PLAYLIST_BACKUPS" / backup), original);

    // Mounted again, the drive is written only once loaded again.
    loadDrive(app, drive_);
    ASSERT_NE(loadedLibrary(app), nullptr) << app.status.text;
    // Restoring also backs up what it replaces, which makes the second backup counted below.
    restoreBackupAction(app, backup);
    EXPECT_EQ(app.status.text, fmt::format("Restored playlists from {}. Safely eject your headphones now.", backup));
    remount();

    EXPECT_EQ(filesIn(drive_ / "SYSTEM"), original);
    ASSERT_EQ(app.backups.size(), 2u);
    // Backups are listed newest first, so backups[0] is the one the restore made, holding the
    // created playlists.
    EXPECT_EQ(filesIn(drive_ / "PLAYLIST_BACKUPS" / app.backups[0]), expected);
}

TEST_F(ExfatImage, FolderNamesDifferingOnlyInCaseAreRefusedBecauseTheirFilesWouldBeOne) {
    buildDrive({"one/Live/1.mp3", "two/LIVE/2.mp3"});
    // The fault being guarded against: on this drive the second name opens the first file.
    writeFile(drive_ / "SYSTEM" / "Live.temp", "first");
    ASSERT_TRUE(writeFileSynced(drive_ / "SYSTEM" / "LIVE.temp", "second").has_value());
    // Writing LIVE.temp replaced the contents of Live.temp, so the mounted exFAT treats the two
    // names as one file.
    ASSERT_EQ(readFile(drive_ / "SYSTEM" / "Live.temp"), "second");
    // Removing the probe leaves the drive as buildDrive wrote it before the app loads it.
    fs::remove(drive_ / "SYSTEM" / "Live.temp");

    App app;
    loadDrive(app, drive_);
    ASSERT_NE(loadedLibrary(app), nullptr);
    ASSERT_EQ(loadedLibrary(app)->folders.size(), 2u);
    const auto before = snapshotTree(drive_);

    createPlaylists(app);

    EXPECT_EQ(app.status.text,
              "Something went wrong: the music folders \"LIVE\", \"Live\" would share one playlist file on the "
              "headphones, which ignore letter case. Rename all but one of them.");
    // The whole tree is unchanged, so the refusal wrote nothing, not even a backup.
    EXPECT_EQ(snapshotTree(drive_), before);
}

}  // namespace
}  // namespace lapsong
