// The Windows watcher under the system's own notices of a volume arriving or leaving. Windows
// broadcasts them to every top-level window; where the watcher has one, the test broadcasts too.
// Wine without a display has no top-level windows: there the notices go to the watcher's window
// alone, as a broadcast would deliver them.
#include "platform/mount_watcher.h"

#include <windows.h>
#include <dbt.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include "support/call_counter.h"

namespace lapsong {
namespace {

using namespace std::chrono_literals;

using Calls = testing::CallCounter;

constexpr const wchar_t* kWatcherClass = L"LapsongVolumeWatcher";

// The watcher's window: top-level, or message-only where no top-level window can be made.
struct WatcherWindow {
    HWND window = nullptr;
    bool topLevel = false;
};

WatcherWindow findWatcher() {
    HWND found = FindWindowExW(HWND_MESSAGE, nullptr, kWatcherClass, nullptr);
    if (found == nullptr) found = FindWindowExW(nullptr, nullptr, kWatcherClass, nullptr);
    return {found, found != nullptr && GetAncestor(found, GA_PARENT) == GetDesktopWindow()};
}

// As the system sends it: waiting for the receiver, to every top-level window where there are any.
void notify(const WatcherWindow& watcher, WPARAM event, DWORD deviceType) {
    DEV_BROADCAST_VOLUME volume{};
    volume.dbcv_size = sizeof volume;
    volume.dbcv_devicetype = deviceType;
    volume.dbcv_unitmask = 1U << ('H' - 'A');
    DWORD_PTR result = 0;
    const HWND to = watcher.topLevel ? HWND_BROADCAST : watcher.window;
    SendMessageTimeoutW(to, WM_DEVICECHANGE, event, reinterpret_cast<LPARAM>(&volume), SMTO_ABORTIFHUNG, 2000, &result);
}

TEST(MountWatcher, ReportsVolumesArrivingAndLeavingAndNothingElse) {
    Calls calls;
    auto watcher = std::make_unique<MountWatcher>([&] { calls.add(); });
    ASSERT_TRUE(watcher->watching());
    const WatcherWindow window = findWatcher();
    ASSERT_NE(window.window, nullptr);
    std::printf("the watcher's window is %s\n", window.topLevel ? "top-level" : "message-only");

    notify(window, DBT_DEVICEARRIVAL, DBT_DEVTYP_VOLUME);
    ASSERT_TRUE(calls.waitFor(1)) << "no call after a volume arrived";
    EXPECT_TRUE(watcher->takeChange());
    EXPECT_FALSE(watcher->takeChange());  // taken once

    notify(window, DBT_DEVICEREMOVECOMPLETE, DBT_DEVTYP_VOLUME);
    ASSERT_TRUE(calls.waitFor(2)) << "no call after a volume left";
    EXPECT_TRUE(watcher->takeChange());

    // Neither another kind of device nor a volume about to leave (still there) is a change.
    notify(window, DBT_DEVICEARRIVAL, DBT_DEVTYP_PORT);
    notify(window, DBT_DEVICEQUERYREMOVE, DBT_DEVTYP_VOLUME);
    EXPECT_FALSE(calls.waitFor(3, 500ms));
    EXPECT_FALSE(watcher->takeChange());

    // Ended, its window is gone with its thread; a new watcher hears the next notice.
    watcher.reset();
    EXPECT_EQ(findWatcher().window, nullptr);
    MountWatcher again([&] { calls.add(); });
    notify(findWatcher(), DBT_DEVICEARRIVAL, DBT_DEVTYP_VOLUME);
    EXPECT_TRUE(calls.waitFor(3)) << "no call to a second watcher";
}

}  // namespace
}  // namespace lapsong
