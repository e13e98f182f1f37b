/*
 * Gives the POSIX side of the drive's file services: reading a file whole, listing a folder's
 * regular files, its entries or its backup folders, typing a path through stat, and measuring free
 * space. Each function works through one short-lived descriptor or directory handle (Descriptor,
 * DirHandle) that closes itself on return. System failures become Errors through osError(errno).
 * Names travel as the file system's raw bytes; only displayPath converts them, for showing.
 */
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
#include "playlists/utf8.h"

namespace lapsong {

std::string displayPath(const std::filesystem::path& path) { return toValidUtf8(path.native()); }

std::filesystem::path pathOfName(std::string_view name) { return std::filesystem::path(std::string(name)); }

Result<std::string> readFileWhole(const std::filesystem::path& path) {
    // O_NONBLOCK keeps even the open of a pipe from waiting for a writer; readWhole refuses it.
    Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (file.get() < 0) return fail(osError(errno));
    // readWhole works on the open descriptor, which is closed when `file` leaves scope after it
    // returns.
    return readWhole(file.get());
}

Result<std::vector<std::string>> listFiles(const std::filesystem::path& folder) {
    DirHandle dir(::opendir(folder.c_str()));
    // A folder that cannot be opened names itself in the error, while an error from reading its
    // entries comes back from folderEntries as it is.
    if (!dir) return fail(withPathContext(osError(errno), folder));
    auto entries = folderEntries(dir.get());
    if (!entries) return fail(entries.error());
    std::vector<std::string> names;
    for (FolderEntry& entry : *entries) {
        // entry.regular was typed without following links, so a link to a file is not listed.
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
        // Names are joined as raw bytes with no conversion, so each path finds its entry again.
        if (name != "." && name != "..") entries.push_back(folder / name);
    }
    return entries;
}

bool isFolder(const std::filesystem::path& path) {
    struct stat status{};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool isRegularFile(const std::filesystem::path& path) {
    struct stat status{};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

bool existsFollowingLinks(const std::filesystem::path& path) {
    struct stat status{};
    return ::stat(path.c_str(), &status) == 0;
}

bool entryExists(const std::filesystem::path& path) {
    struct stat status{};
    // lstat looks at the entry itself, so a dangling link succeeds. A failure such as EACCES also
    // counts as there, because only ENOENT means absent.
    return ::lstat(path.c_str(), &status) == 0 || errno != ENOENT;
}

Result<std::uint64_t> freeSpace(const std::filesystem::path& path) {
    struct statvfs status{};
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
        if (name == "." || name == ".." || isUnfinishedFolderName(name)) continue;
        struct stat status{};
        // Flags 0 make fstatat follow links, so a link to a folder is listed as a backup. A
        // dangling link or an entry that cannot be typed is skipped.
        if (::fstatat(::dirfd(dir.get()), entry->d_name, &status, 0) != 0) continue;
        // The name stays as the file system holds it: a restore or delete must find that folder.
        if (S_ISDIR(status.st_mode)) names.emplace_back(name);
    }
    // Sorting waits for the whole listing because readdir yields names in no set order.
    sortBackupsNewestFirst(names);
    return names;
}

}  // namespace lapsong
