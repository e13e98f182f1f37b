#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "playlists/drive_dir.h"
#include "playlists/error.h"

namespace lapsong {

// The drive's folders that a create, restore or delete works in, each resolved once, strictly
// beneath the held drive root (DriveFolder::openFolder): every later read, write, rename and
// removal goes through these, so a link swapped in afterwards changes nothing, and a crafted
// drive or an unplugged drive's empty mount folder cannot make the program write anywhere else.
struct DriveFolders {
    DriveFolder system;
    std::optional<DriveFolder> backups;  // none while the drive has no PLAYLIST_BACKUPS folder
};

// SYSTEM must be there; PLAYLIST_BACKUPS may be missing (or be something other than a folder,
// which the backup's creation of it then reports). Errors: the system's text, or
// "{path}: leads outside the drive".
Result<DriveFolders> openDriveFolders(const DriveFolder& root);

// A backup folder in PLAYLIST_BACKUPS, resolved beneath it. A backup removed after the list was
// shown is no sign of a drive gone away.
Result<DriveFolder> openBackupFolder(const DriveFolder& backups, std::string_view backupName);

// Opens the drive root and the folders as a create (or, with a backup's name, a restore or a
// delete) would, and keeps nothing open: whether the operation would start.
Result<void> checkDriveFoldersStayOnDrive(const std::filesystem::path& driveRoot,
                                          std::optional<std::string_view> backupName = std::nullopt);

}  // namespace lapsong
