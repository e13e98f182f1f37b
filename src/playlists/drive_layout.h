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
inline std::string stagingFolderName(std::string_view backupName) {
    return std::string(backupName) + std::string(kStagingSuffix);
}
inline bool isStagingFolderName(std::string_view name) { return name.ends_with(kStagingSuffix); }

// A deleted backup is first renamed to "{name}.deleting", so that one cut off half-way is never
// listed or restored; whatever of it remains, the next change of the drive removes.
inline constexpr std::string_view kDeletingSuffix = ".deleting";
inline std::string deletingFolderName(std::string_view backupName) {
    return std::string(backupName) + std::string(kDeletingSuffix);
}
inline bool isDeletingFolderName(std::string_view name) { return name.ends_with(kDeletingSuffix); }

// Folders of PLAYLIST_BACKUPS that are not backups: never listed, restored or deleted as one.
inline bool isUnfinishedFolderName(std::string_view name) {
    return isStagingFolderName(name) || isDeletingFolderName(name);
}

// The headphones' song index, in any ASCII letter case: a drive that ignores case finds it by
// any spelling, and a restore must never write it back under another.
inline bool isSongIndexName(std::string_view name) {
    if (name.size() != kAllSongsFileName.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        if (lower != kAllSongsFileName[i]) return false;
    }
    return true;
}

// The playlist file that the program writes for a music folder: "{name}.temp" in SYSTEM.
inline std::string playlistFileName(std::string_view folderName) { return std::string(folderName) + ".temp"; }

// The name the PL.TXT entry of a music folder gives its playlist: "{name}.lst".
inline std::string playlistListName(std::string_view folderName) { return std::string(folderName) + ".lst"; }

}  // namespace lapsong
