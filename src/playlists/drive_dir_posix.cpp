/*
 * Gives DriveFolder its Linux implementation on top of an open folder descriptor: members other
 * than open work only through the held descriptor with the *at calls, so no path is looked up
 * again. openFolder resolves a subfolder with openat2, confined beneath the folder and to its
 * device, and falls back to a component-by-component walk that keeps the same limits when the
 * kernel has no openat2. identity combines fstat, a mount number from statx or /proc and a volume
 * UUID from udev's links or libblkid. checkWritable and writeFileSynced share checkTarget, so what
 * the check refuses matches what the write refuses.
 */
#include "playlists/drive_dir.h"

#include <fcntl.h>
#include <blkid/blkid.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <utility>

#include "playlists/descriptor_posix.h"
#include "playlists/drive_dir_beneath_posix.h"
#include "playlists/file_access.h"
#include "playlists/folder_entries_posix.h"
#include "playlists/translate.h"

namespace lapsong {
namespace {

// The copy supplies the terminating NUL that the system calls need; the UTF-8 bytes pass through
// unchanged.
std::string nameText(std::string_view name) { return std::string(name); }

// Loops because write may take fewer bytes than asked for. EINTR retries the same piece, and a
// write of 0 bytes, which would otherwise repeat forever, is an error.
Result<void> writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return fail(osError(errno));
        }
        if (written == 0) return fail("failed to write whole buffer");
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

// The one resolution of a folder below `base`: links followed only while they stay beneath it
// and on its device; no /proc-style magic links.
int openat2Beneath(int base, const char* name) {
    // O_DIRECTORY makes a name that is not a folder fail with ENOTDIR.
    open_how how{};
    how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS | RESOLVE_NO_XDEV;
    for (int attempt = 0;; ++attempt) {
        // There are at most 17 tries; after the last one, EAGAIN goes back to the caller as the
        // failure, and ENOSYS tells openFolder that the kernel lacks the call.
        const long fd = ::syscall(SYS_openat2, base, name, &how, sizeof how);
        // EAGAIN: a rename elsewhere on the file system raced the lookup; the kernel asks for a retry.
        if (fd >= 0 || errno != EAGAIN || attempt == 16) return static_cast<int>(fd);
    }
}

bool sameObject(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// What writeFileSynced refuses, on the status of the file it would write.
Result<void> checkTarget(const struct stat& status, const std::filesystem::path& path) {
    if (!S_ISREG(status.st_mode)) return fail(withPathContext(Error{"not a regular file"}, path));
    // A file just made by writeFileSynced's O_CREAT has one link and passes; a second name for the
    // same inode makes st_nlink 2 and is refused.
    if (status.st_nlink > 1) return fail(withPathContext(Error{"has other hard links"}, path));
    return {};
}

}  // namespace

// Works `pending` as a stack. For "a/../b" it pushes b, .., a, so a is taken first: a opens into
// `opened`, ".." pops it back to base, and b opens below base and is the result.
int openFolderBeneathByComponents(int base, std::string_view name) {
    struct stat baseStatus{};
    if (::fstat(base, &baseStatus) != 0) return -1;
    std::vector<Descriptor> opened;    // the folders walked into so far, each below the one before
    std::vector<std::string> pending;  // components still to resolve, the next one last
    const auto push = [&pending](std::string_view text) {
        std::vector<std::string> parts;
        // Splits at each slash and keeps the empty parts of "a//b" or a trailing slash for the
        // loop to skip. The parts are inserted reversed, so the first component ends up on top.
        for (std::size_t start = 0; start <= text.size();) {
            const std::size_t slash = std::min(text.find('/', start), text.size());
            parts.emplace_back(text.substr(start, slash - start));
            start = slash + 1;
        }
        pending.insert(pending.end(), parts.rbegin(), parts.rend());
    };
    push(name);
    int links = 0;
    while (!pending.empty()) {
        const std::string part = std::move(pending.back());
        pending.pop_back();
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // ".." at base would climb above it. Deeper down, dropping the last folder returns to
            // its parent, the one opened before it.
            if (opened.empty()) {
                errno = EXDEV;
                return -1;
            }
            opened.pop_back();
            continue;
        }
        const int current = opened.empty() ? base : opened.back().get();
        // O_NOFOLLOW makes a link at this component fail instead of being followed by the system;
        // the walk then reads the link itself.
        Descriptor next(::openat(current, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (next.get() < 0) {
            const int error = errno;
            // A link refused by O_NOFOLLOW shows as ELOOP, or as ENOTDIR together with
            // O_DIRECTORY; any other error is the real reason and ends the walk.
            if (error != ELOOP && error != ENOTDIR) return -1;
            char target[PATH_MAX];
            const ssize_t length = ::readlinkat(current, part.c_str(), target, sizeof target);
            if (length < 0) {
                errno = error;  // not a link: the open's own reason
                return -1;
            }
            // Counts every link followed in one walk, so a cycle of links, such as one pointing at
            // itself, stops with ELOOP after 40.
            if (++links > 40) {
                errno = ELOOP;
                return -1;
            }
            if (length == 0 || target[0] == '/') {
                errno = EXDEV;  // an absolute link leaves the drive's own tree
                return -1;
            }
            // The link's text goes on top of the stack, so it resolves relative to the folder
            // holding the link, before any components after it.
            push(std::string_view(target, static_cast<std::size_t>(length)));
            continue;
        }
        struct stat status{};
        if (::fstat(next.get(), &status) != 0) return -1;
        // The same test as RESOLVE_NO_XDEV: a folder on another device, such as a mount inside the
        // drive, is refused.
        if (status.st_dev != baseStatus.st_dev) {
            errno = EXDEV;
            return -1;
        }
        opened.push_back(std::move(next));
    }
    // An empty `opened` means the name resolved to base itself ("", "." or "a/.."). A duplicate
    // descriptor keeps ownership uniform for the caller, and openFolder then refuses it as not
    // strictly below.
    if (opened.empty()) return ::fcntl(base, F_DUPFD_CLOEXEC, 0);
    // The last folder's descriptor goes to the caller; the vector's Descriptors close every other
    // folder walked through.
    return opened.back().release();
}

// The handle holds a POSIX descriptor widened to intptr_t.
void DriveFolder::closeHandle(std::intptr_t handle) { ::close(static_cast<int>(handle)); }

Result<DriveFolder> DriveFolder::open(const std::filesystem::path& folder) {
    // realpath resolves every link in the path first; the open then uses O_NOFOLLOW, so a link put
    // in place after that is refused, not followed. The unresolved path is kept for texts.
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(folder.c_str(), nullptr), &std::free);
    if (!resolved) return fail(osError(errno));
    const int fd = ::open(resolved.get(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return fail(osError(errno));
    return DriveFolder(fd, folder);
}

// stat follows each by-uuid link to its node. The entry whose node is a block device with st_rdev
// equal to `device` is named by the UUID. An iteration error, including a missing folder, ends the
// loop with an empty result.
std::string publishedVolumeId(const std::filesystem::path& byUuid, std::uint64_t device) {
    std::error_code error;
    for (std::filesystem::directory_iterator entries(byUuid, error), end; !error && entries != end;
         entries.increment(error)) {
        struct stat target{};
        if (::stat(entries->path().c_str(), &target) == 0 && S_ISBLK(target.st_mode) &&
            static_cast<std::uint64_t>(target.st_rdev) == device) {
            return entries->path().filename().string();
        }
    }
    return {};
}

std::string probedVolumeId(std::uint64_t device) {
    // No device name means there is no block device to probe, as with file systems that have none.
    std::unique_ptr<char, decltype(&std::free)> name(blkid_devno_to_devname(static_cast<dev_t>(device)), &std::free);
    if (!name) return {};
    const blkid_probe probe = blkid_new_probe_from_filename(name.get());
    if (probe == nullptr) return {};
    blkid_probe_enable_superblocks(probe, 1);
    blkid_probe_set_superblocks_flags(probe, BLKID_SUBLKS_UUID);
    std::string uuid;
    const char* value = nullptr;
    // Only the UUID is asked for, and safeprobe gives 0 only when it found a file system without
    // ambiguity. The value points into the probe, so it is copied before the probe is freed.
    if (blkid_do_safeprobe(probe) == 0 && blkid_probe_lookup_value(probe, "UUID", &value, nullptr) == 0) uuid = value;
    blkid_free_probe(probe);
    return uuid;
}

std::uint64_t mountIdOf(int fd) {
    // Linux 6.8's unique mount number is never given to another mount; the older one is handed out
    // again once its mount has gone, so the next mount on the same folder often gets it.
    constexpr unsigned kUniqueMountId = 0x4000U;  // STATX_MNT_ID_UNIQUE, newer than the system headers
    // The kernel fills only the fields it supports, so stx_mask, not the call's success, tells
    // whether stx_mnt_id holds the number that was asked for.
    for (const unsigned wanted : {kUniqueMountId, static_cast<unsigned>(STATX_MNT_ID)}) {
        struct statx status{};
        if (::statx(fd, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, wanted, &status) == 0 &&
            (status.stx_mask & wanted) != 0) {
            return status.stx_mnt_id;
        }
    }
    // The last resort when statx gives no mount number. strtoull skips the 7 characters of
    // "mnt_id:" and any spaces after them. A missing file or line gives 0.
    std::ifstream info("/proc/self/fdinfo/" + std::to_string(fd));
    for (std::string line; std::getline(info, line);) {
        if (line.starts_with("mnt_id:")) return std::strtoull(line.c_str() + 7, nullptr, 10);
    }
    return 0;
}

// Every fact comes from the held descriptor, so the identity belongs to the folder as opened, not
// to whatever now sits at its path.
Result<FolderIdentity> DriveFolder::identity() const {
    const int fd = static_cast<int>(handle_);
    struct stat status{};
    if (::fstat(fd, &status) != 0) return fail(osError(errno));
    const auto device = static_cast<std::uint64_t>(status.st_dev);
    // udev's links where it runs; elsewhere (a container, a system without udev) the superblock,
    // when this user may read the device.
    std::string volume = publishedVolumeId("/dev/disk/by-uuid", device);
    if (volume.empty()) volume = probedVolumeId(device);
    return FolderIdentity{device, static_cast<std::uint64_t>(status.st_ino), mountIdOf(fd), std::move(volume)};
}

Result<DriveFolder> DriveFolder::openFolder(std::string_view name) const {
    const int base = static_cast<int>(handle_);
    const std::string text = nameText(name);
    int fd = openat2Beneath(base, text.c_str());
    // ENOSYS means the kernel has no openat2, so the component walk takes over. Both give EXDEV
    // for any escape, which becomes "leads outside the drive".
    if (fd < 0 && errno == ENOSYS) fd = openFolderBeneathByComponents(base, text);
    const auto outside = [&] { return fail(withPathContext(Error{tr("leads outside the drive")}, pathOf(name))); };
    if (fd < 0) return errno == EXDEV ? outside() : fail(withPathContext(osError(errno), pathOf(name)));
    Descriptor folder(fd);
    struct stat inner{};
    struct stat outer{};
    // Both are taken after the open. A link "self" pointing at "." resolves beneath the folder,
    // yet gives the same device and inode as base.
    if (::fstat(folder.get(), &inner) != 0 || ::fstat(base, &outer) != 0) {
        return fail(withPathContext(osError(errno), pathOf(name)));
    }
    // Strictly below: a link back to this folder would make it its own child.
    if (sameObject(inner, outer)) return outside();
    // The path joins this folder's path with the name as given, not with a link's target, since it
    // only serves texts.
    return DriveFolder(folder.release(), pathOf(name));
}

Result<bool> DriveFolder::createFolder(std::string_view name) const {
    // 0777 leaves the bits to the umask. EEXIST gives false for any entry already there, a file or
    // link included, not only a folder.
    if (::mkdirat(static_cast<int>(handle_), nameText(name).c_str(), 0777) == 0) return true;
    if (errno == EEXIST) return false;
    return fail(osError(errno));
}

Result<void> DriveFolder::removeFolder(std::string_view name) const {
    // AT_REMOVEDIR fails unless the folder is empty, so this never removes contents.
    if (::unlinkat(static_cast<int>(handle_), nameText(name).c_str(), AT_REMOVEDIR) != 0) {
        return fail(withPathContext(osError(errno), pathOf(name)));
    }
    return {};
}

Result<void> DriveFolder::flush() const {
    // fsync on the folder's descriptor writes out its entries; EINTR retries.
    while (::fsync(static_cast<int>(handle_)) != 0) {
        if (errno == EINTR) continue;
        // EINVAL: the file system cannot flush a folder.
        return errno == EINVAL ? Result<void>{} : fail(osError(errno));
    }
    return {};
}

bool DriveFolder::hasEntry(std::string_view name) const {
    struct stat status{};
    // AT_SYMLINK_NOFOLLOW stats the link itself, so a dangling link counts. Any failure but
    // ENOENT, such as EACCES, also answers true.
    return ::fstatat(static_cast<int>(handle_), nameText(name).c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 ||
           errno != ENOENT;
}

bool DriveFolder::isLink(std::string_view name) const {
    struct stat status{};
    // Any failure to stat answers false.
    return ::fstatat(static_cast<int>(handle_), nameText(name).c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISLNK(status.st_mode);
}

Result<std::vector<DriveEntry>> DriveFolder::listEntries() const {
    // A listing of its own, so that the folder's handle keeps no reading position.
    Descriptor listing(::openat(static_cast<int>(handle_), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (listing.get() < 0) return fail(withPathContext(osError(errno), path_));
    // Once fdopendir succeeds, the stream owns the descriptor, so it is released from `listing`
    // rather than closed twice. If fdopendir fails, `listing` still closes it.
    DirHandle dir(::fdopendir(listing.get()));
    if (!dir) return fail(withPathContext(osError(errno), path_));
    listing.release();
    auto entries = folderEntries(dir.get());
    if (!entries) return fail(entries.error());
    std::vector<DriveEntry> typed;
    typed.reserve(entries->size());
    for (FolderEntry& entry : *entries) typed.push_back(DriveEntry{std::move(entry.name), entry.regular});
    return typed;
}

Result<std::string> DriveFolder::readFile(std::string_view name) const {
    // O_NONBLOCK keeps a pipe from blocking the open; readWhole refuses pipes, sockets and devices.
    Descriptor file(::openat(static_cast<int>(handle_), nameText(name).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    // There is no O_NOFOLLOW here, so a link at the name is followed, unlike in the writes. Errors
    // carry no path.
    if (file.get() < 0) return fail(osError(errno));
    return readWhole(file.get());
}

Result<void> DriveFolder::checkWritable(std::string_view name) const {
    struct stat status{};
    // This uses the same checkTarget as writeFileSynced, on a stat that does not follow links, so
    // its refusals match the write without opening or creating anything.
    if (::fstatat(static_cast<int>(handle_), nameText(name).c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return {};
        return fail(withPathContext(osError(errno), pathOf(name)));
    }
    // The text an open that refuses to follow the link gives.
    if (S_ISLNK(status.st_mode)) return fail(withPathContext(osError(ELOOP), pathOf(name)));
    return checkTarget(status, pathOf(name));
}

Result<void> DriveFolder::writeFileSynced(std::string_view name, std::string_view bytes) const {
    return writeFileSynced(name, asOnePiece(bytes));
}

Result<void> DriveFolder::writeFileSynced(std::string_view name, const FilePieces& pieces) const {
    // Truncated only after the checks: O_TRUNC would already empty a file that other names share.
    Descriptor file(::openat(static_cast<int>(handle_), nameText(name).c_str(),
                             O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666));
    // O_NOFOLLOW fails a link at the name with ELOOP. O_NONBLOCK keeps a FIFO from blocking the
    // open before checkTarget refuses it. A new file gets 0666 less the umask.
    if (file.get() < 0) return fail(withPathContext(osError(errno), pathOf(name)));
    struct stat status{};
    if (::fstat(file.get(), &status) != 0) return fail(osError(errno));
    // The check runs on the opened descriptor, so the file refused or written is the one actually
    // open, not one swapped in at the name afterwards.
    if (auto target = checkTarget(status, pathOf(name)); !target) return target;
    // A new or empty file needs no truncation.
    if (status.st_size > 0) {
        while (::ftruncate(file.get(), 0) != 0) {
            if (errno != EINTR) return fail(osError(errno));
        }
    }
    // The first empty piece ends the writing, so any piece before the last must hold bytes.
    for (std::string_view piece = pieces(); !piece.empty(); piece = pieces()) {
        if (auto written = writeAll(file.get(), piece); !written) return written;
    }
    // This flushes the file's bytes only; the folder entry of a newly created file is flushed by
    // DriveFolder::flush.
    return flushToDevice(file.get());
}

Result<void> DriveFolder::rename(std::string_view from, std::string_view to) const {
    const int fd = static_cast<int>(handle_);
    // Both names are in this folder, and renameat replaces an existing file at `to`. Errors carry
    // no path.
    if (::renameat(fd, nameText(from).c_str(), fd, nameText(to).c_str()) != 0) return fail(osError(errno));
    return {};
}

Result<void> DriveFolder::deleteFile(std::string_view name) const {
    // Flag 0 unlinks files and links only; a folder fails here and is removed with removeFolder.
    if (::unlinkat(static_cast<int>(handle_), nameText(name).c_str(), 0) != 0) return fail(osError(errno));
    return {};
}

Result<void> writeFileSynced(const std::filesystem::path& path, std::string_view bytes) {
    return writeFileSynced(path, asOnePiece(bytes));
}

Result<void> writeFileSynced(const std::filesystem::path& path, const FilePieces& pieces) {
    // A bare file name has an empty parent_path, so "." opens the current folder. The parent goes
    // through DriveFolder::open, which resolves the links in it.
    const auto folder = DriveFolder::open(path.parent_path().empty() ? "." : path.parent_path());
    if (!folder) return fail(withPathContext(folder.error(), path));
    // Only the last component goes to the member, which refuses a link or a hard-linked file
    // there.
    return folder->writeFileSynced(path.filename().native(), pieces);
}

}  // namespace lapsong
