/*
 * Mounts real file systems for the fault tests and shapes their free space. TmpfsMount mounts a
 * sized tmpfs in its constructor, records `reason_` instead when that fails, and unmounts in its
 * destructor. ExfatMount checks for root, /dev/fuse and four tools, builds a 64M exFAT image,
 * attaches it to a loop device, spawns exfat-fuse as a child and polls mountinfo until the mount
 * shows; each failing step sets `reason_` and stops. `unmount`, `yank` and the destructor share
 * `fusePid_` and `mounted_`, so the child is reaped once and the loop device is detached last.
 */
#include "fault/support/mounts.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include <fmt/format.h>

// Handed to posix_spawn so the FUSE child inherits this process's environment.
extern char** environ;

namespace lapsong::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kPage = 4096;

CommandResult run(const std::string& command) { return runCommand(command); }

std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

std::string quoted(const fs::path& path) { return quotedPath(path); }

// Compares the fifth mountinfo field exactly with `folder.string()`, so the folder must be given
// in the form the kernel prints it: absolute and without a trailing slash.
bool isMountPoint(const fs::path& folder) {
    std::ifstream mounts("/proc/self/mountinfo");
    for (std::string line; std::getline(mounts, line);) {
        // Fields: id, parent id, major:minor, root, mount point, ...
        std::size_t at = 0;
        // After four steps `at` rests on the space before the mount point; a line with fewer
        // fields is skipped.
        for (int field = 0; field < 4 && at != std::string::npos; ++field) at = line.find(' ', at + 1);
        if (at == std::string::npos) continue;
        const std::size_t end = line.find(' ', at + 1);
        if (line.substr(at + 1, end - at - 1) == folder.string()) return true;
    }
    return false;
}

}  // namespace

// Writes 1 MiB chunks until a write fails, then shortens the file by `freeBytes`. With 10 MiB
// written and `freeBytes` of 3 MiB, the file ends at 7 MiB. Throws if the drive did not end full
// (ENOSPC) or if fewer bytes were written than are to be freed.
void fillLeaving(const fs::path& filler, std::uint64_t freeBytes) {
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("cannot create the filler file");
    const std::vector<char> chunk(1 << 20, 'f');
    off_t size = 0;
    for (;;) {
        const ssize_t written = ::write(fd, chunk.data(), chunk.size());
        if (written <= 0) break;
        size += written;
    }
    // Taken right after the failing write, before `close` can change errno.
    const int error = errno;
    if (error != ENOSPC || size < static_cast<off_t>(freeBytes) ||
        ::ftruncate(fd, size - static_cast<off_t>(freeBytes)) != 0 || ::fsync(fd) != 0) {
        ::close(fd);
        throw std::runtime_error("cannot fill the drive");
    }
    ::close(fd);
}

TmpfsMount::TmpfsMount(const fs::path& mountPoint, std::uint64_t sizeBytes) : mountPoint_(mountPoint) {
    fs::create_directories(mountPoint);
    const std::string options = fmt::format("size={},mode=0755", sizeBytes);
    if (::mount("tmpfs", mountPoint.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
        reason_ = std::string("cannot mount a tmpfs (needs root with the right to mount): ") + std::strerror(errno);
        return;
    }
    mounted_ = true;
}

TmpfsMount::~TmpfsMount() {
    // A busy mount that refuses the plain unmount is detached lazily instead.
    if (mounted_ && ::umount2(mountPoint_.c_str(), 0) != 0) ::umount2(mountPoint_.c_str(), MNT_DETACH);
}

std::string TmpfsMount::remountReadOnly() {
    // A remount replaces the mount flags, so nosuid and nodev are given again beside read-only.
    if (::mount(nullptr, mountPoint_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr) != 0) {
        return std::string("cannot remount the tmpfs read-only: ") + std::strerror(errno);
    }
    return {};
}

// Fills page by page until ENOSPC, rounds the file size up to whole pages, and truncates to
// `usedPages - freePages` pages. For example, 256 pages and 100 bytes give 257 used pages; with
// `freePages` 2 the file becomes 255 pages.
void TmpfsMount::fillLeaving(const fs::path& filler, std::size_t freePages) {
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("cannot create the filler file");
    const std::vector<char> page(kPage, 'f');
    while (::write(fd, page.data(), page.size()) > 0) {
    }
    const int error = errno;
    const off_t size = ::lseek(fd, 0, SEEK_END);
    const auto usedPages = static_cast<std::size_t>((size + static_cast<off_t>(kPage) - 1) / static_cast<off_t>(kPage));
    if (error != ENOSPC || usedPages < freePages ||
        ::ftruncate(fd, static_cast<off_t>((usedPages - freePages) * kPage)) != 0) {
        ::close(fd);
        throw std::runtime_error("cannot fill the tmpfs");
    }
    ::close(fd);
    struct statvfs status{};
    // Throws unless statvfs then reports exactly `freePages * 4096` bytes free.
    if (::statvfs(mountPoint_.c_str(), &status) != 0 || status.f_bavail * status.f_frsize != freePages * kPage) {
        throw std::runtime_error(fmt::format("the tmpfs has {} bytes free instead of {}",
                                             status.f_bavail * status.f_frsize, freePages * kPage));
    }
}

ExfatMount::ExfatMount(const fs::path& folder) : image_(folder / "headphones.img"), mountPoint_(folder / "mnt") {
    if (::geteuid() != 0) {
        reason_ = "needs root to attach a loop device";
        return;
    }
    if (!fs::exists("/dev/fuse")) {
        reason_ = "needs /dev/fuse";
        return;
    }
    std::string fuseProgram;
    // `fuseProgram` is overwritten on each pass, so it ends as the full path of the last tool,
    // mount.exfat-fuse; `posix_spawn` needs that path because it does not search PATH.
    for (const char* tool : {"mkfs.exfat", "losetup", "fusermount", "mount.exfat-fuse"}) {
        const auto found = run(fmt::format("command -v {}", tool));
        if (found.status != 0) {
            reason_ = fmt::format("needs {} (exfatprogs, exfat-fuse, fuse3, util-linux)", tool);
            return;
        }
        fuseProgram = firstLine(found.output);
    }
    fs::create_directories(mountPoint_);
    const auto made = run(fmt::format("truncate -s 64M {0} && mkfs.exfat {0}", quoted(image_)));
    if (made.status != 0) {
        reason_ = "cannot make the exFAT image: " + made.output;
        return;
    }
    const auto attached = run(fmt::format("losetup --find --show {}", quoted(image_)));
    if (attached.status != 0) {
        reason_ = "cannot attach a loop device: " + attached.output;
        return;
    }
    // `losetup --show` prints the device it chose; the destructor detaches it.
    loopDevice_ = firstLine(attached.output);

    // "-d" keeps exfat-fuse in the foreground as our child; its debug output goes nowhere.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> arguments = {fuseProgram, "-d", loopDevice_, mountPoint_.string()};
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const int spawned = ::posix_spawn(&fusePid_, fuseProgram.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // `posix_spawn` returns its error number rather than setting errno.
    if (spawned != 0) {
        fusePid_ = -1;
        reason_ = std::string("cannot start mount.exfat-fuse: ") + std::strerror(spawned);
        return;
    }
    mounted_ = waitUntilMounted();
    ready_ = mounted_;
    // A child that never mounted is killed and reaped, so no FUSE process outlives a failed
    // constructor.
    if (!mounted_) {
        ::kill(fusePid_, SIGKILL);
        ::waitpid(fusePid_, nullptr, 0);
        fusePid_ = -1;
        reason_ = "mount.exfat-fuse did not mount the image";
    }
}

bool ExfatMount::waitUntilMounted() const {
    // 500 polls of 10 ms wait about five seconds, stopping early if the child has already exited.
    for (int attempt = 0; attempt < 500; ++attempt) {
        if (isMountPoint(mountPoint_)) return true;
        if (::waitpid(fusePid_, nullptr, WNOHANG) == fusePid_) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

bool ExfatMount::unmount() {
    if (!mounted_) return true;
    // `fusermount -u` first, then a lazy umount; if both fail, `mounted_` stays true so the
    // destructor tries again.
    if (run(fmt::format("fusermount -u {}", quoted(mountPoint_))).status != 0 &&
        run(fmt::format("umount -l {}", quoted(mountPoint_))).status != 0) {
        return false;
    }
    mounted_ = false;
    if (fusePid_ > 0) {
        ::waitpid(fusePid_, nullptr, 0);
        fusePid_ = 0;
    }
    return true;
}

// Leaves `mounted_` true, so the destructor's `unmount` still clears the dead mount.
void ExfatMount::yank() {
    if (fusePid_ <= 0) return;
    ::kill(fusePid_, SIGKILL);
    ::waitpid(fusePid_, nullptr, 0);
    fusePid_ = 0;
}

ExfatMount::~ExfatMount() {
    unmount();
    if (fusePid_ > 0) {
        ::kill(fusePid_, SIGKILL);
        ::waitpid(fusePid_, nullptr, 0);
    }
    // Detached only after the unmount and after the FUSE child is gone.
    if (!loopDevice_.empty()) run(fmt::format("losetup -d {}", loopDevice_));
}

}  // namespace lapsong::testing
