// Drives of the same kind mounted one after the other on the same device node: the same device
// number and the same root inode, yet never taken for one another, and a drive mounted again is
// never written until it is loaded again. Real ext2 images on a loop device; needs root to attach
// and mount, skipped elsewhere, but never in CI.

#include <sys/mount.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/drive_work.h"
#include "playlists/drive_dir.h"
#include "playlists/drive_dir_beneath_posix.h"
#include "playlists/song_order.h"
#include "support/drive_fixture.h"
#include "support/loaded_app.h"
#include "support/shell_command.h"
#include "support/tree_snapshot.h"

namespace lapsong {
namespace {

namespace fs = std::filesystem;
using testing::FixtureDrive;
using testing::inCi;
using testing::loadedApp;
using testing::quotedPath;
using testing::runCommand;
using testing::snapshotTree;
using testing::TempDir;
using testing::writeFile;

const std::string kNotLoaded =
    "Something went wrong: these are not the headphones that were loaded. Choose the drive again.";
const std::string kBackup = "2025-01-01T00-00-00Z";

FolderIdentity identityAt(const fs::path& folder) {
    auto root = DriveFolder::open(folder);
    if (!root) ADD_FAILURE() << root.error().message;
    auto identity = root ? root->identity() : Result<FolderIdentity>{};
    if (!identity) ADD_FAILURE() << identity.error().message;
    return identity ? *identity : FolderIdentity{};
}

// Two images holding the same headphones, byte for byte the same files, and one loop device node
// that holds one of them at a time, mounted at `drive`.
class OneDeviceNode : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) return unavailable("needs root to attach a loop device and mount");
        if (runCommand("command -v mkfs.ext2 && command -v losetup").status != 0)
            return unavailable("needs mkfs.ext2 (e2fsprogs) and losetup (util-linux)");
        FixtureDrive headphones({"Rock/a.mp3", "Rock/b.mp3", "Jazz/c.mp3"});
        writeFile(headphones.backups() / kBackup / "PL.TXT", "[]");
        for (const fs::path& image : {imageA_, imageB_}) {
            const auto made =
                runCommand(fmt::format("mkfs.ext2 -q -d {} {} 8M", quotedPath(headphones.root()), quotedPath(image)));
            ASSERT_EQ(made.status, 0) << made.output;
        }
        fs::create_directory(drive_);
        const auto attached = runCommand(fmt::format("losetup --find --show {}", quotedPath(imageA_)));
        if (attached.status != 0) return unavailable("cannot attach a loop device: " + attached.output);
        node_ = attached.output.substr(0, attached.output.find('\n'));
        if (const std::string failed = mountNode(); !failed.empty()) return unavailable(failed);
    }

    void TearDown() override {
        unmount();
        if (!node_.empty()) runCommand(fmt::format("losetup -d {}", node_));
    }

    static void unavailable(const std::string& why) {
        if (inCi()) FAIL() << "the loop device test must run in CI: " << why;
        GTEST_SKIP() << "loop device test skipped: " << why;
    }

    std::string mountNode() {
        if (::mount(node_.c_str(), drive_.c_str(), "ext2", 0, nullptr) != 0)
            return fmt::format("cannot mount ext2 from {}: {}", node_, std::strerror(errno));
        mounted_ = true;
        return {};
    }

    void unmount() {
        if (mounted_ && ::umount(drive_.c_str()) == 0) mounted_ = false;
    }

    // The node given to another image, as when other headphones are plugged in after the first.
    void swapTo(const fs::path& image) {
        unmount();
        ASSERT_FALSE(mounted_);
        ASSERT_EQ(runCommand(fmt::format("losetup -d {}", node_)).status, 0);
        // Detaching completes asynchronously; the node is free again within moments.
        testing::CommandResult attached;
        for (int attempt = 0; attempt < 50; ++attempt) {
            attached = runCommand(fmt::format("losetup {} {}", node_, quotedPath(image)));
            if (attached.status == 0) break;
            ::usleep(100'000);
        }
        ASSERT_EQ(attached.status, 0) << attached.output;
        const std::string failed = mountNode();
        ASSERT_TRUE(failed.empty()) << failed;
    }

    TempDir dir_;
    fs::path imageA_ = dir_.path() / "a.img";
    fs::path imageB_ = dir_.path() / "b.img";
    fs::path drive_ = dir_.path() / "mnt";
    std::string node_;
    bool mounted_ = false;
};

TEST_F(OneDeviceNode, TwoDrivesMountedOneAfterTheOtherAreNeverTakenForOneAnother) {
    App loaded = loadedApp(drive_);
    setSortMode(loadedLibrary(loaded)->folders[1], *folderOrder(loaded, 1), SortMode::NameDescending);
    const FolderIdentity first = identityAt(drive_);

    swapTo(imageB_);
    const FolderIdentity second = identityAt(drive_);
    // What told drives apart before is the same for both: the node and the root inode.
    EXPECT_EQ(second.device, first.device);
    EXPECT_EQ(second.object, first.object);
    EXPECT_NE(second.mount, first.mount);
    EXPECT_FALSE(second.volume.empty());
    EXPECT_NE(second.volume, first.volume);
    EXPECT_FALSE(sameDriveFolder(first, second));

    // Every write on the second drive is refused with the reason, and leaves it as it was.
    const auto before = snapshotTree(drive_);
    App create = loaded;
    createPlaylists(create);
    EXPECT_EQ(create.status, failureStatusOf(kNotLoaded));
    EXPECT_TRUE(create.driveDisconnected);
    App restore = loaded;
    restoreBackupAction(restore, kBackup);
    EXPECT_EQ(restore.status.kind, StatusKind::Failure);
    EXPECT_NE(restore.status.text.find("these are not the headphones that were loaded"), std::string::npos)
        << restore.status.text;
    App remove = loaded;
    deleteBackupAction(remove, kBackup);
    EXPECT_NE(remove.status.text.find("these are not the headphones that were loaded"), std::string::npos)
        << remove.status.text;
    EXPECT_EQ(snapshotTree(drive_), before);

    // Found by discovery: the first drive went away, and the second is loaded afresh, though its
    // songs are the same.
    App found = loaded;
    discoverDrives(found, SearchRoots{{dir_.path()}, {}});
    EXPECT_FALSE(found.driveDisconnected);
    EXPECT_EQ(found.driveIdentity, second);
    ASSERT_NE(loadedLibrary(found), nullptr);
    EXPECT_EQ(folderOrder(found, 1)->sortMode, SortMode::NameAscending);
}

// Kernels before 6.8 may give the next mount the number of the one that went: the same drive
// mounted again then looks like the drive still mounted (the song index check still holds).
bool uniqueMountNumbers() {
    struct statx status{};
    return ::statx(AT_FDCWD, "/", 0, 0x4000U, &status) == 0 && (status.stx_mask & 0x4000U) != 0;
}

TEST_F(OneDeviceNode, TheSameDriveMountedAgainIsWrittenOnlyOnceLoadedAgainAndKeepsTheOrders) {
    if (!uniqueMountNumbers()) GTEST_SKIP() << "needs Linux 6.8's unique mount numbers";
    App loaded = loadedApp(drive_);
    setSortMode(loadedLibrary(loaded)->folders[1], *folderOrder(loaded, 1), SortMode::NameDescending);
    const FolderIdentity first = identityAt(drive_);

    unmount();
    ASSERT_EQ(mountNode(), "");
    const FolderIdentity again = identityAt(drive_);
    EXPECT_NE(again.mount, first.mount);
    EXPECT_TRUE(sameDriveFolder(first, again));

    const auto before = snapshotTree(drive_);
    App create = loaded;
    createPlaylists(create);
    EXPECT_EQ(create.status, failureStatusOf(kNotLoaded));
    EXPECT_EQ(snapshotTree(drive_), before);

    App found = loaded;
    discoverDrives(found, SearchRoots{{dir_.path()}, {}});
    EXPECT_FALSE(found.driveDisconnected);
    EXPECT_EQ(found.driveIdentity, again);
    EXPECT_EQ(folderOrder(found, 1)->sortMode, SortMode::NameDescending);
    EXPECT_EQ(found.backups, std::vector<std::string>{kBackup});
    createPlaylists(found);
    EXPECT_EQ(found.status.kind, StatusKind::Success) << found.status.text;
}

// udev's links name the UUID of the device they lead to; a link to another device, or no folder
// at all, names none.
TEST(PublishedVolumeId, TheLinkThatLeadsToTheDevice) {
    struct stat loop{};
    struct stat other{};
    if (::stat("/dev/loop-control", &other) != 0 || ::stat("/dev/loop0", &loop) != 0 || !S_ISBLK(loop.st_mode))
        GTEST_SKIP() << "needs /dev/loop0 and /dev/loop-control";
    TempDir byUuid;
    fs::create_symlink("/dev/loop-control", byUuid.path() / "not-a-block-device");
    fs::create_symlink("/dev/loop0", byUuid.path() / "4f1c-77aa");
    fs::create_symlink("/nowhere", byUuid.path() / "dangling");
    EXPECT_EQ(publishedVolumeId(byUuid.path(), loop.st_rdev), "4f1c-77aa");
    EXPECT_EQ(publishedVolumeId(byUuid.path(), loop.st_rdev + 1000), "");
    EXPECT_EQ(publishedVolumeId(byUuid.path() / "missing", loop.st_rdev), "");
}

}  // namespace
}  // namespace lapsong
