/*
 * Two blocking helpers on a raw descriptor: flushToDevice repeats fsync for as long as it is
 * interrupted, and readWhole reads to the end, refusing kinds of file that could block or never
 * end.
 */
#include "playlists/descriptor_posix.h"

#include <sys/stat.h>

#include <cerrno>

namespace lapsong {

Result<void> flushToDevice(int fd) {
    while (::fsync(fd) != 0) {
        if (errno != EINTR) return fail(osError(errno));
    }
    return {};
}

Result<std::string> readWhole(int fd) {
    struct stat status{};
    if (::fstat(fd, &status) != 0) return fail(osError(errno));
    // A folder passes this check so that its read fails with the system's own text.
    if (!S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode)) return fail("not a regular file");
    std::string contents;
    // The size only reserves room; the loop still reads until read gives 0.
    if (S_ISREG(status.st_mode) && status.st_size > 0) contents.reserve(static_cast<std::size_t>(status.st_size));
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            return fail(osError(errno));
        }
        if (got == 0) break;
        contents.append(buffer, static_cast<std::size_t>(got));
    }
    return contents;
}

}  // namespace lapsong
