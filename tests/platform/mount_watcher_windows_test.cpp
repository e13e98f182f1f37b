// The Windows watcher under the system's own notices: a volume arriving or leaving is broadcast to
// every top-level window, as Windows does when a drive letter comes or goes.
#include "platform/mount_watcher.h"

#include <windows.h>
#include <dbt.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace lapsong {
namespace {

using namespace std::chrono_literals;

struct Calls {
    std::mutex mutex;
    std::condition_variable changed;
    int count = 0;

    void add() {
        std::lock_guard lock(mutex);
        ++count;
        changed.notify_all();
    }
    bool waitFor(int wanted, std::chrono::milliseconds longest = 5s) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, longest, [&] { return count >= wanted; });
    }
};

// As the system sends it: to every top-level window, waiting for each.
void broadcast(WPARAM event, DWORD deviceType) {
    DEV_BROADCAST_VOLUME volume{};
    volume.dbcv_size = sizeof volume;
    volume.dbcv_devicetype = deviceType;
    volume.dbcv_unitmask = 1U << ('H' - 'A');
    DWORD_PTR result = 0;
    SendMessageTimeoutW(HWND_BROADCAST, WM_DEVICECHANGE, event, reinterpret_cast<LPARAM>(&volume), SMTO_ABORTIFHUNG,
                        2000, &result);
}

TEST(MountWatcher, ReportsVolumesArrivingAndLeavingAndNothingElse) {
    Calls calls;
    MountWatcher watcher([&] { calls.add(); });
    ASSERT_TRUE(watcher.watching());

    broadcast(DBT_DEVICEARRIVAL, DBT_DEVTYP_VOLUME);
    ASSERT_TRUE(calls.waitFor(1)) << "no call after a volume arrived";
    EXPECT_TRUE(watcher.takeChange());
    EXPECT_FALSE(watcher.takeChange());  // taken once

    broadcast(DBT_DEVICEREMOVECOMPLETE, DBT_DEVTYP_VOLUME);
    ASSERT_TRUE(calls.waitFor(2)) << "no call after a volume left";
    EXPECT_TRUE(watcher.takeChange());

    // Neither another kind of device nor a volume about to leave (it is still there) is a change.
    broadcast(DBT_DEVICEARRIVAL, DBT_DEVTYP_PORT);
    broadcast(DBT_DEVICEQUERYREMOVE, DBT_DEVTYP_VOLUME);
    EXPECT_FALSE(calls.waitFor(3, 500ms));
    EXPECT_FALSE(watcher.takeChange());
}

// Two watchers (one per window a test opens) each hear the broadcast, and each ends cleanly.
TEST(MountWatcher, EveryWatcherHearsTheSameNotice) {
    Calls first;
    Calls second;
    {
        MountWatcher a([&] { first.add(); });
        MountWatcher b([&] { second.add(); });
        broadcast(DBT_DEVICEARRIVAL, DBT_DEVTYP_VOLUME);
        EXPECT_TRUE(first.waitFor(1));
        EXPECT_TRUE(second.waitFor(1));
    }
    MountWatcher again([&] { first.add(); });
    EXPECT_TRUE(again.watching());
}

}  // namespace
}  // namespace lapsong
