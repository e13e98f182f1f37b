#include "playlists/folder_scan.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "playlists/drive_layout.h"
#include "playlists/folder_entries_posix.h"

namespace lapsong {
namespace {

// Sub-folders were typed without following links, so they are opened that way too: a folder that
// turned into a link meanwhile is an error, never a way into another tree.
Result<DirHandle> openFolder(const std::filesystem::path& folder, bool followLink) {
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW);
    const int fd = ::open(folder.c_str(), flags);
    if (fd < 0) return fail(osError(errno));
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        const int error = errno;
        ::close(fd);
        return fail(osError(error));
    }
    return DirHandle(dir);
}

Result<FileTime> ownModificationTime(int folderFd, const char* name, struct stat* known) {
    struct stat status{};
    if (known == nullptr) {
        if (::fstatat(folderFd, name, &status, AT_SYMLINK_NOFOLLOW) != 0) return fail(osError(errno));
        known = &status;
    }
    const auto nanoseconds = known->st_mtim.tv_nsec;
    if (nanoseconds < 0 || nanoseconds > 999'999'999) return fail("invalid modification time");
    return FileTime{static_cast<std::int64_t>(known->st_mtim.tv_sec), static_cast<std::uint32_t>(nanoseconds)};
}

}  // namespace

Result<std::vector<std::filesystem::path>> scanOneFolder(std::uint32_t index, bool followLink, MusicScan& scan) {
    auto dir = openFolder(scan.folders[index], followLink);
    if (!dir) return fail(dir.error());
    const int folderFd = ::dirfd(dir->get());
    std::vector<std::filesystem::path> subfolders;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir->get());
        if (entry == nullptr) {
            if (errno != 0) return fail(osError(errno));
            break;
        }
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat status{};
        struct stat* known = nullptr;
        bool isFolder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN) {
            if (::fstatat(folderFd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) return fail(osError(errno));
            known = &status;
            isFolder = S_ISDIR(status.st_mode);
        }
        if (isFolder) {
            subfolders.push_back(scan.folders[index] / name);
            continue;
        }
        auto modified = ownModificationTime(folderFd, entry->d_name, known);
        if (!modified) return fail(modified.error());
        scan.entries.push_back(MusicScan::Entry{std::string(name), *modified, index});
    }
    return subfolders;
}

}  // namespace lapsong
