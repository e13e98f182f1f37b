/*
 * Reads an open directory stream to its end into name-and-type records. It stops at the first read
 * or stat error, so a caller never gets a shortened listing unknowingly.
 */
#include "playlists/folder_entries_posix.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <string_view>

namespace lapsong {

Result<std::vector<FolderEntry>> folderEntries(DIR* dir) {
    std::vector<FolderEntry> entries;
    for (;;) {
        // readdir returns null both at the end and on failure, and only a changed errno tells them
        // apart.
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (entry == nullptr) {
            if (errno != 0) return fail(osError(errno));
            break;
        }
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        bool regular = entry->d_type == DT_REG;
        if (entry->d_type == DT_UNKNOWN) {
            struct stat status{};
            // AT_SYMLINK_NOFOLLOW types a link as a link, never as its target.
            if (::fstatat(::dirfd(dir), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
                return fail(osError(errno));
            }
            regular = S_ISREG(status.st_mode);
        }
        entries.push_back(FolderEntry{std::string(name), regular});
    }
    return entries;
}

}  // namespace lapsong
