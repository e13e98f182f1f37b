#include "playlists/drive_guard.h"

#include <algorithm>

#include "playlists/drive_layout.h"
#include "playlists/file_access.h"
#include "playlists/translate.h"

namespace lapsong {
namespace {

// Strictly below `outer`: the folder itself does not count, so a link back to it is refused too.
bool liesInside(const std::filesystem::path& inner, const std::filesystem::path& outer) {
    const auto innerLength = std::distance(inner.begin(), inner.end());
    const auto outerLength = std::distance(outer.begin(), outer.end());
    // realpath gives "/" for the root alone, whose one component is the root itself.
    return innerLength > outerLength && std::equal(outer.begin(), outer.end(), inner.begin());
}

Result<std::filesystem::path> resolvedInside(const std::filesystem::path& folder,
                                             const std::filesystem::path& realOuter) {
    auto resolved = realPath(folder);
    if (!resolved) return resolved;
    if (!liesInside(*resolved, realOuter)) return fail(withPathContext(Error{tr("leads outside the drive")}, folder));
    return resolved;
}

}  // namespace

Result<void> checkDriveFoldersStayOnDrive(const std::filesystem::path& driveRoot,
                                          std::optional<std::string_view> backupName) {
    const auto realRoot = realPath(driveRoot);
    if (!realRoot) return fail(realRoot.error());

    if (auto system = resolvedInside(systemFolder(driveRoot), *realRoot); !system) return fail(system.error());

    const std::filesystem::path backups = backupsFolder(driveRoot);
    // A drive that never had a backup has no PLAYLIST_BACKUPS yet; the backup creates it in the root.
    if (!entryExists(backups) && !backupName) return {};
    // A backup, or all of them, removed after the list was shown is no sign of a drive gone away.
    const auto realBackups = resolvedInside(backups, *realRoot);
    if (!realBackups) return fail(missingAsOrdinary(realBackups.error()));

    if (backupName) {
        if (auto backup = resolvedInside(backups / pathOfName(*backupName), *realBackups); !backup) {
            return fail(missingAsOrdinary(backup.error()));
        }
    }
    return {};
}

}  // namespace lapsong
