/*
 * Bind-mounts a source folder at a mount point and then makes that mount read-only, so tests get a
 * write-protected copy of a drive. On failure, reason_ says why and mounted_ stays false. The
 * destructor unmounts only when mounted_ is set.
 */
#include "support/read_only_mount.h"

#include <sys/mount.h>

#include <cerrno>
#include <cstring>

namespace lapsong::testing {

ReadOnlyMount::ReadOnlyMount(const std::filesystem::path& source, const std::filesystem::path& mountPoint)
    : mountPoint_(mountPoint) {
    std::filesystem::create_directories(mountPoint);
    if (::mount(source.c_str(), mountPoint.c_str(), nullptr, MS_BIND, nullptr) != 0) {
        reason_ =
            std::string("cannot bind-mount a folder (needs root with the right to mount): ") + std::strerror(errno);
        return;
    }
    // A bind mount takes the read-only flag only on a second, remounting call.
    if (::mount(nullptr, mountPoint.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
        reason_ = std::string("cannot make a bind mount read-only: ") + std::strerror(errno);
        ::umount2(mountPoint.c_str(), MNT_DETACH);
        return;
    }
    mounted_ = true;
}

ReadOnlyMount::~ReadOnlyMount() {
    // A plain unmount is tried first; if it fails, for example while a file under the mount is
    // still open, a lazy detach follows.
    if (mounted_ && ::umount2(mountPoint_.c_str(), 0) != 0) ::umount2(mountPoint_.c_str(), MNT_DETACH);
}

}  // namespace lapsong::testing
