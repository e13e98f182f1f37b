#include "playlists/file_access.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>

#include <fmt/format.h>

#include "playlists/backup_order.h"
#include "playlists/descriptor_posix.h"
#include "playlists/drive_layout.h"
#include "playlists/folder_entries_posix.h"
#include "playlists/translate.h"
#include "playlists/utf8.h"

namespace lapsong {

std::string displayPath(const std::filesystem::path& path) { return toValidUtf8(path.native()); }

std::filesystem::path pathOfName(std::string_view name) { return std::filesystem::path(std::string(name)); }

Result<std::string> readFileWhole(const std::filesystem::path& path) {
    // Pipes, sockets and devices are refused: a crafted drive's index that is a pipe would block
    // forever (O_NONBLOCK keeps even the open from waiting for a writer) and one that links to a
    // device such as /dev/zero would never end. A folder fails at the read, with the system's text.
    Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (file.get() < 0) return fail(osError(errno));
    std::string contents;
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) return fail(osError(errno));
    if (!S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode)) return fail("not a regular file");
    if (status.st_size > 0) contents.reserve(static_cast<std::size_t>(status.st_size));
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            return fail(osError(errno));
        }
        if (got == 0) break;
        contents.append(buffer, static_cast<std::size_t>(got));
    }
    return contents;
}

Result<std::vector<std::string>> listFiles(const std::filesystem::path& folder) {
    DirHandle dir(::opendir(folder.c_str()));
    if (!dir) return fail(withPathContext(osError(errno), folder));
    auto entries = folderEntries(dir.get());
    if (!entries) return fail(entries.error());
    std::vector<std::string> names;
    for (FolderEntry& entry : *entries) {
        if (entry.regular) names.push_back(std::move(entry.name));
    }
    return names;
}

std::vector<std::filesystem::path> listFolderEntries(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> entries;
    DirHandle dir(::opendir(folder.c_str()));
    if (!dir) return entries;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") entries.push_back(folder / name);
    }
    return entries;
}

bool isFolder(const std::filesystem::path& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool isRegularFile(const std::filesystem::path& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

bool existsFollowingLinks(const std::filesystem::path& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
}

bool entryExists(const std::filesystem::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 || errno != ENOENT;
}

// A missing or dangling folder names its path, as listing it would.
Result<std::filesystem::path> realPath(const std::filesystem::path& path) {
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    if (!resolved) return fail(withPathContext(osError(errno), path));
    return std::filesystem::path(resolved.get());
}

Result<void> deleteFolderOfFiles(const std::filesystem::path& folder) {
    // Not through a link: only a real folder is emptied, never whatever a link points at.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        struct stat status {};
        if (::lstat(folder.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
            return fail(withPathContext(Error{tr("is a link, not a folder, so nothing was deleted."), ErrorKind::Refused}, folder));
        }
        return fail(withPathContext(osError(error), folder));
    }
    DirHandle dir(::fdopendir(fd));
    if (!dir) {
        const int error = errno;
        ::close(fd);
        return fail(withPathContext(osError(error), folder));
    }
    // Everything is checked before anything goes: a folder holding more than files stays whole.
    auto files = folderEntries(dir.get());
    if (!files) return fail(files.error());
    for (const FolderEntry& file : *files) {
        if (!file.regular) {
            return fail(withPathContext(
                Error{trFormat("holds \"{}\", which is not a backed-up file, so nothing was deleted.",
                               toValidUtf8(file.name)),
                      ErrorKind::Refused},
                folder));
        }
    }
    for (const FolderEntry& file : *files) {
        if (::unlinkat(fd, file.name.c_str(), 0) != 0) return fail(osError(errno));
    }
    dir.reset();
    if (::rmdir(folder.c_str()) != 0) return fail(withPathContext(osError(errno), folder));
    // The removal reaches the device before the user is told to eject. A file system that cannot
    // flush a folder has nothing more to offer, so that failure is ignored.
    Descriptor parent(::open(folder.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (parent.get() >= 0) (void)flushToDevice(parent.get());
    return {};
}

Result<std::uint64_t> freeSpace(const std::filesystem::path& path) {
    struct statvfs status {};
    if (::statvfs(path.c_str(), &status) != 0) return fail(osError(errno));
    // What an ordinary user may still write, as a file manager reports it.
    return static_cast<std::uint64_t>(status.f_bavail) * static_cast<std::uint64_t>(status.f_frsize);
}

std::vector<std::string> listBackups(const std::filesystem::path& driveRoot) {
    const std::filesystem::path folder = backupsFolder(driveRoot);
    std::vector<std::string> names;
    DirHandle dir(::opendir(folder.c_str()));
    if (!dir) return names;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        // A failed read ends the listing with what was found so far: listing never fails.
        if (entry == nullptr) break;
        const std::string_view name = entry->d_name;
        if (name == "." || name == ".." || isStagingFolderName(name)) continue;
        struct stat status {};
        if (::fstatat(::dirfd(dir.get()), entry->d_name, &status, 0) != 0) continue;
        // The name stays as the file system holds it: a restore or delete must find that folder.
        if (S_ISDIR(status.st_mode)) names.emplace_back(name);
    }
    sortBackupsNewestFirst(names);
    return names;
}

}  // namespace lapsong
