#include "playlists/drive_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace lapsong {

Result<DriveLock> DriveLock::take(const DriveFolder& root) {
    // A descriptor of its own that shares the root's open folder: the lock belongs to that open
    // folder, so it cannot be released behind the holder's back, and goes with the process.
    const int fd = ::fcntl(static_cast<int>(handleOf(root)), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return fail(osError(errno));
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error == EINTR) continue;
        ::close(fd);
        if (error == EWOULDBLOCK) return fail(anotherWriter());
        return fail(osError(error));
    }
    return DriveLock(fd);
}

DriveLock::DriveLock(DriveLock&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

DriveLock::~DriveLock() {
    if (handle_ < 0) return;
    ::flock(static_cast<int>(handle_), LOCK_UN);
    ::close(static_cast<int>(handle_));
}

}  // namespace lapsong
