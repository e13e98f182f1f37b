#include "playlists/drive_guard.h"

#include "playlists/drive_layout.h"
#include "playlists/file_access.h"

namespace lapsong {

Result<DriveFolders> openDriveFolders(const DriveFolder& root) {
    auto system = root.openFolder(kSystemFolderName);
    if (!system) return fail(system.error());
    DriveFolders folders{std::move(*system), std::nullopt};
    // A drive that never had a backup has no PLAYLIST_BACKUPS yet; the backup creates it in the root.
    if (!root.hasEntry(kBackupsFolderName)) return folders;
    // A file has the name: the backup's creation of the folder says so.
    if (!root.isLink(kBackupsFolderName) && !isFolder(root.pathOf(kBackupsFolderName))) return folders;
    auto backups = root.openFolder(kBackupsFolderName);
    // Removed after the list was shown, or a dangling link: no sign of a drive gone away.
    if (!backups) return fail(missingAsOrdinary(backups.error()));
    folders.backups = std::move(*backups);
    return folders;
}

Result<DriveFolder> openBackupFolder(const DriveFolder& backups, std::string_view backupName) {
    auto backup = backups.openFolder(backupName);
    if (!backup) return fail(missingAsOrdinary(backup.error()));
    return backup;
}

Result<void> checkDriveFoldersStayOnDrive(const std::filesystem::path& driveRoot,
                                          std::optional<std::string_view> backupName) {
    const auto root = DriveFolder::open(driveRoot);
    if (!root) return fail(withPathContext(root.error(), driveRoot));
    const auto folders = openDriveFolders(*root);
    if (!folders) return fail(folders.error());
    if (!backupName) return {};
    if (!folders->backups) {
        const auto backups = root->openFolder(kBackupsFolderName);
        if (!backups) return fail(missingAsOrdinary(backups.error()));
        if (auto backup = openBackupFolder(*backups, *backupName); !backup) return fail(backup.error());
        return {};
    }
    // NOLINTNEXTLINE(bugprone-unchecked-optional-access): checked above
    if (auto backup = openBackupFolder(*folders->backups, *backupName); !backup) return fail(backup.error());
    return {};
}

}  // namespace lapsong
