#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "playlists/drive_dir.h"
#include "playlists/error.h"
#include "playlists/progress.h"

namespace lapsong {

// "YYYY-MM-DDThh-mm-ssZ" for the moment in UTC, truncated to the second.
Result<std::string> backupBaseName(std::chrono::system_clock::time_point moment);

// Copies every regular file of SYSTEM into a staging folder "{name}.partial" under
// PLAYLIST_BACKUPS, flushing each, then renames it to the new backup's name and gives that name.
// Refuses, creating nothing, unless checkDriveFoldersStayOnDrive passes. Reports BackingUp.
Result<std::string> createBackup(const DriveFolder& root, std::chrono::system_clock::time_point now,
                                 const ProgressReport& report = {});
Result<std::string> createBackup(const std::filesystem::path& driveRoot, std::chrono::system_clock::time_point now,
                                 const ProgressReport& report = {});
Result<std::string> createBackup(const std::filesystem::path& driveRoot, const ProgressReport& report = {});

// Checks the drive's folders (the backup's included), backs up the present state, then puts the
// named backup back. Gives musicChanged: whether allsong.lst of the backup and of SYSTEM differ.
// Refuses a staging folder. Reports BackingUp for the backup of the present state, then Restoring.
Result<bool> restoreBackup(const DriveFolder& root, std::string_view backupName, const ProgressReport& report = {});
Result<bool> restoreBackup(const std::filesystem::path& driveRoot, std::string_view backupName,
                           const ProgressReport& report = {});

// Checks the drive's folders as a restore does, then deletes the named backup: its files, then
// its folder. Refuses a backup that is a link or holds anything but files (deleteFolderOfFiles).
Result<void> deleteBackup(const std::filesystem::path& driveRoot, std::string_view backupName);

// The status line for a delete's outcome; `shownName` is the name as the list shows it.
std::string deleteStatusText(std::string_view shownName, const Result<void>& outcome);

// "{free} free on the headphones", in kB, MB or GB (powers of 1000, as drive makers and file
// managers count) with one decimal, rounded down so it never promises room that is not there.
std::string freeSpaceText(std::uint64_t bytes);

// The status line for a restore's outcome.
std::string restoreStatusText(std::string_view backupName, const Result<bool>& outcome);

// "Something went wrong: {}".
std::string somethingWentWrong(const Error& error);

// The status line for a failed create or restore: that the headphones were disconnected when the
// drive went away under it, otherwise somethingWentWrong.
std::string failureStatus(const Error& error);

}  // namespace lapsong
