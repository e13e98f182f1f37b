#include "playlists/descriptor_posix.h"

#include <cerrno>

namespace lapsong {

Result<void> flushToDevice(int fd) {
    while (::fsync(fd) != 0) {
        if (errno != EINTR) return fail(osError(errno));
    }
    return {};
}

}  // namespace lapsong
