/*
 * A thread blocks in poll on the mount table and an eventfd, setting the change flag and calling
 * the callback after each change; the destructor writes to the eventfd to end the thread, then
 * joins it.
 */
#include "platform/mount_watcher.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <utility>

namespace lapsong {

MountWatcher::MountWatcher(std::function<void()> changed) : onChange_(std::move(changed)) {
    mountsFd_ = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    stopFd_ = ::eventfd(0, EFD_CLOEXEC);
    // If either descriptor fails, no thread starts, watching() stays false and the destructor only
    // closes what opened.
    if (mountsFd_ < 0 || stopFd_ < 0) return;
    thread_ = std::thread([this] { watch(); });
}

MountWatcher::~MountWatcher() {
    if (thread_.joinable()) {
        const std::uint64_t one = 1;
        // Retried only when a signal interrupts the eight-byte eventfd write.
        while (::write(stopFd_, &one, sizeof one) < 0 && errno == EINTR) {
        }
        thread_.join();
    }
    if (mountsFd_ >= 0) ::close(mountsFd_);
    if (stopFd_ >= 0) ::close(stopFd_);
}

// The kernel marks the open table with POLLPRI and POLLERR once after each change, and clears
// the mark as it reports it (proc(5)).
void MountWatcher::watch() {
    for (;;) {
        pollfd watched[2] = {{mountsFd_, POLLPRI, 0}, {stopFd_, POLLIN, 0}};
        if (::poll(watched, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Stop is checked first, so a change reported together with it is dropped.
        if (watched[1].revents != 0) return;
        if ((watched[0].revents & (POLLPRI | POLLERR)) != 0) {
            changed_ = true;
            if (onChange_) onChange_();
        } else if ((watched[0].revents & POLLNVAL) != 0) {
            return;
        }
    }
}

}  // namespace lapsong
