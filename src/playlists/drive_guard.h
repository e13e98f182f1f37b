#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "playlists/error.h"

namespace lapsong {

// Before anything on a drive is changed: SYSTEM must exist and, like PLAYLIST_BACKUPS (when it
// exists) and the named backup folder (when given), lie inside the drive root once every link is
// resolved. Keeps a crafted drive or an unplugged drive's empty mount folder from making the
// program write anywhere else. Error texts: the system's error, or "{path}: leads outside the drive".
Result<void> checkDriveFoldersStayOnDrive(const std::filesystem::path& driveRoot,
                                          std::optional<std::string_view> backupName = std::nullopt);

}  // namespace lapsong
