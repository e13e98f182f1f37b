#pragma once

#include <atomic>
#include <functional>
#include <thread>

namespace lapsong {

// Watches the mount table (/proc/self/mountinfo), so that headphones plugged in or out are
// noticed without a click. Its thread sleeps in poll until the kernel reports a change: no timer,
// no work while nothing is mounted or unmounted. Where the table cannot be watched it does nothing.
class MountWatcher {
public:
    // `changed` is called on the watcher's thread after each change of the table.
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
    int mountsFd_ = -1;
    int stopFd_ = -1;  // a pipe; the destructor writes to its other end to end the thread
    int stopWriteFd_ = -1;
    std::thread thread_;
};

}  // namespace lapsong
