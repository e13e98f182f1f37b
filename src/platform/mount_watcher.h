#pragma once

#include <atomic>
#include <functional>
#include <thread>

namespace lapsong {

// Watches the mount table (/proc/self/mountinfo) on Linux, the system's notices of volumes arriving
// and leaving (WM_DEVICECHANGE) on Windows, so that headphones plugged in or out are noticed
// without a click. Its thread sleeps until the system reports a change: no timer, no work while
// nothing is mounted or unmounted. Where nothing can be watched it does nothing.
class MountWatcher {
public:
    // `changed` is called on the watcher's thread after each change.
    explicit MountWatcher(std::function<void()> changed);
    ~MountWatcher();
    MountWatcher(const MountWatcher&) = delete;
    MountWatcher& operator=(const MountWatcher&) = delete;

    // Whether changes are noticed at all: false where nothing can be watched.
    bool watching() const { return thread_.joinable(); }

    // True when the table has changed since the last call.
    bool takeChange() { return changed_.exchange(false); }

private:
    void watch();

    std::function<void()> onChange_;
    std::atomic<bool> changed_ = false;
    // Linux: the mount table, and a pipe whose other end the destructor writes to end the thread.
    int mountsFd_ = -1;
    int stopFd_ = -1;
    int stopWriteFd_ = -1;
    // Windows: the thread's own hidden window, which the destructor closes to end the thread.
    [[maybe_unused]] void* window_ = nullptr;  // unused on Linux
    std::thread thread_;
};

}  // namespace lapsong
