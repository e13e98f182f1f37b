#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace lapsong {

// Names on the headphone drive, spelled exactly as the headphones spell them.
inline constexpr std::string_view kMusicFolderName = "MUSIC";
inline constexpr std::string_view kSystemFolderName = "SYSTEM";
inline constexpr std::string_view kBackupsFolderName = "PLAYLIST_BACKUPS";
inline constexpr std::string_view kAllSongsFileName = "allsong.lst";
inline constexpr std::string_view kPlTxtFileName = "PL.TXT";

inline std::filesystem::path musicFolder(const std::filesystem::path& drive) { return drive / kMusicFolderName; }
inline std::filesystem::path systemFolder(const std::filesystem::path& drive) { return drive / kSystemFolderName; }
inline std::filesystem::path backupsFolder(const std::filesystem::path& drive) { return drive / kBackupsFolderName; }

// A backup is copied into "{final name}.partial" and renamed to its final name only once every
// file is on the drive, so a cut-off copy is never listed or restored as a backup.
inline constexpr std::string_view kStagingSuffix = ".partial";
inline std::string stagingFolderName(std::string_view backupName) { return std::string(backupName) + std::string(kStagingSuffix); }
inline bool isStagingFolderName(std::string_view name) { return name.ends_with(kStagingSuffix); }

// The playlist file that the program writes for a music folder: "{name}.temp" in SYSTEM.
inline std::string playlistFileName(std::string_view folderName) { return std::string(folderName) + ".temp"; }

// The name the PL.TXT entry of a music folder gives its playlist: "{name}.lst".
inline std::string playlistListName(std::string_view folderName) { return std::string(folderName) + ".lst"; }

}  // namespace lapsong
