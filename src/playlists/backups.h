#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "playlists/drive_dir.h"
#include "playlists/drive_guard.h"
#include "playlists/error.h"
#include "playlists/progress.h"

namespace lapsong {

// "YYYY-MM-DDThh-mm-ssZ" for the moment in UTC, truncated to the second.
Result<std::string> backupBaseName(std::chrono::system_clock::time_point moment);

// Copies every regular file of SYSTEM into a staging folder "{name}.partial" under
// PLAYLIST_BACKUPS, flushing each, then renames it to the new backup's name and gives that name.
// Works only through the drive's folders opened beneath the root (drive_guard.h), creating
// PLAYLIST_BACKUPS there when missing, and finishes deletions that were cut off. Reports BackingUp.
// The caller holds the drive's DriveLock; the path overloads take it themselves.
// `alreadyRead`: a file of SYSTEM the caller has just read under the same lock, copied from those
// bytes instead of being read again (the song index, which a create reads to check it).
struct FileBytes {
    std::string_view name;
    std::string_view bytes;
};
Result<std::string> createBackup(const DriveFolder& root, DriveFolders& folders,
                                 std::chrono::system_clock::time_point now, const ProgressReport& report = {},
                                 std::optional<FileBytes> alreadyRead = std::nullopt);
Result<std::string> createBackup(const DriveFolder& root, std::chrono::system_clock::time_point now,
                                 const ProgressReport& report = {});
Result<std::string> createBackup(const std::filesystem::path& driveRoot, std::chrono::system_clock::time_point now,
                                 const ProgressReport& report = {});
Result<std::string> createBackup(const std::filesystem::path& driveRoot, const ProgressReport& report = {});

// Opens the drive's folders (the backup's included) beneath the root, checks every file it will
// write, backs up the present state, then puts the named backup back, never its song index
// (allsong.lst in any letter case). Gives musicChanged: whether the song index of the backup and
// of SYSTEM differ. Refuses a staging or deleting folder. Reports BackingUp for the backup of the
// present state, then Restoring. The caller holds the DriveLock; the path overload takes it.
Result<bool> restoreBackup(const DriveFolder& root, std::string_view backupName, const ProgressReport& report = {});
Result<bool> restoreBackup(const std::filesystem::path& driveRoot, std::string_view backupName,
                           const ProgressReport& report = {});

// Opens the drive's folders as a restore does, then deletes the named backup whole or not at all
// as the list sees it: renamed to "{name}.deleting" (flushed), then its files and its folder go.
// Refuses, deleting nothing, a backup that is a link or holds anything but files: "{path}: ...".
// The caller holds the DriveLock; the path overload takes it.
Result<void> deleteBackup(const DriveFolder& root, std::string_view backupName);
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

// The status line for a failed create, restore or delete: another window's write in progress, or
// that the headphones were disconnected when the drive went away under it, otherwise
// somethingWentWrong.
std::string failureStatus(const Error& error);

}  // namespace lapsong
