#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include "playlists/error.h"
#include "playlists/progress.h"

namespace lapsong {

// "YYYY-MM-DDThh-mm-ssZ" for the moment in UTC, truncated to the second.
Result<std::string> backupBaseName(std::chrono::system_clock::time_point moment);

// Copies every regular file of SYSTEM into a new folder under PLAYLIST_BACKUPS; gives its name.
// Refuses, creating nothing, unless checkDriveFoldersStayOnDrive passes. Reports BackingUp.
Result<std::string> createBackup(const std::filesystem::path& driveRoot, const ProgressReport& report = {});
Result<std::string> createBackup(const std::filesystem::path& driveRoot, std::chrono::system_clock::time_point now,
                                 const ProgressReport& report = {});

// Checks the drive's folders (the backup's included), backs up the present state, then puts the
// named backup back. Gives musicChanged: whether allsong.lst of the backup and of SYSTEM differ.
// Reports BackingUp for the backup of the present state, then Restoring.
Result<bool> restoreBackup(const std::filesystem::path& driveRoot, std::string_view backupName,
                           const ProgressReport& report = {});

// The status line for a restore's outcome.
std::string restoreStatusText(std::string_view backupName, const Result<bool>& outcome);

// The status line for any failed create or restore: "Something went wrong: {}".
std::string somethingWentWrong(const Error& error);

}  // namespace lapsong
