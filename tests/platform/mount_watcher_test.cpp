/*
 * Mounts a tmpfs on a temporary folder and unmounts it again, checking that the watcher calls its
 * callback after each and that takeChange reports a pending change only once.
 */
#include "platform/mount_watcher.h"

#include <sys/mount.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "support/drive_fixture.h"
#include "support/call_counter.h"

namespace lapsong {
namespace {

using namespace std::chrono_literals;

using Calls = testing::CallCounter;

TEST(MountWatcher, ReportsAMountAndAnUnmount) {
    testing::TempDir mountPoint;
    Calls calls;
    MountWatcher watcher([&] { calls.add(); });

    // Mounting needs the right to mount; without it the test is skipped, except when CI is "true",
    // where it fails.
    if (::mount("lapsong-test", mountPoint.path().c_str(), "tmpfs", 0, "size=1m") != 0) {
        const std::string why = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
        if (const char* ci = std::getenv("CI"); ci != nullptr && std::string(ci) == "true") FAIL() << why;
        GTEST_SKIP() << why;
    }
    const bool mounted = calls.waitFor(1);
    EXPECT_TRUE(watcher.takeChange());
    EXPECT_FALSE(watcher.takeChange());  // taken once

    ASSERT_EQ(::umount(mountPoint.path().c_str()), 0) << std::strerror(errno);
    const bool unmounted = calls.waitFor(2);
    // Both waits are checked only after the unmount, so a missed first call still leaves the tmpfs
    // unmounted.
    ASSERT_TRUE(mounted) << "no call after the mount";
    ASSERT_TRUE(unmounted) << "no call after the unmount";
    EXPECT_TRUE(watcher.takeChange());
}

}  // namespace
}  // namespace lapsong
