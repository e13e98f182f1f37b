#include "platform/mount_watcher.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace lapsong {

MountWatcher::MountWatcher(std::function<void()> changed) : onChange_(std::move(changed)) {
    // Only Linux has the table; elsewhere the open fails and nothing is watched.
    mountsFd_ = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    int stop[2] = {-1, -1};
    if (mountsFd_ < 0 || ::pipe(stop) != 0) return;
    ::fcntl(stop[0], F_SETFD, FD_CLOEXEC);
    ::fcntl(stop[1], F_SETFD, FD_CLOEXEC);
    stopFd_ = stop[0];
    stopWriteFd_ = stop[1];
    thread_ = std::thread([this] { watch(); });
}

MountWatcher::~MountWatcher() {
    if (thread_.joinable()) {
        const char stop = 1;
        while (::write(stopWriteFd_, &stop, 1) < 0 && errno == EINTR) {
        }
        thread_.join();
    }
    for (const int fd : {mountsFd_, stopFd_, stopWriteFd_}) {
        if (fd >= 0) ::close(fd);
    }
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
