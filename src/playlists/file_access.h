#pragma once

// The drive's file services. One implementation per system: file_access_posix.cpp and
// file_access_windows.cpp; withPathContext is shared (path_context.cpp).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "playlists/error.h"

namespace lapsong {

// The path as text for the user: bytes that are not UTF-8 show as U+FFFD.
std::string displayPath(const std::filesystem::path& path);

// "{path}: {error}".
Error withPathContext(const Error& error, const std::filesystem::path& path);

// A name from the drive's texts (UTF-8), such as a file name that listFiles gave, as one path
// component to join to a folder.
std::filesystem::path pathOfName(std::string_view name);

// A file's bytes given a piece at a time, each valid until the next call; an empty piece ends them.
using FilePieces = std::function<std::string_view()>;

// All of `bytes` as one piece.
inline FilePieces asOnePiece(std::string_view bytes) {
    return [bytes, given = false]() mutable { return std::exchange(given, true) ? std::string_view() : bytes; };
}

// Writes a file by its path, as DriveFolder::writeFileSynced (drive_dir.h) does in its folder, by
// which the program writes everything on the drive: for tools and tests that make drives.
Result<void> writeFileSynced(const std::filesystem::path& path, std::string_view bytes);
Result<void> writeFileSynced(const std::filesystem::path& path, const FilePieces& pieces);

// The whole file (links followed). A pipe, socket or device gives "not a regular file" rather than
// blocking or never ending. Errors carry no path; callers add it where it is wanted.
Result<std::string> readFileWhole(const std::filesystem::path& path);

// Names of the regular files directly in a folder, in the order the directory listing yields them.
// Symbolic links and folders are never listed.
Result<std::vector<std::string>> listFiles(const std::filesystem::path& folder);

// Every entry directly in a folder, as the folder joined with its name, in listing order. Nothing
// when the folder cannot be listed; entries that cannot be read are left out.
std::vector<std::filesystem::path> listFolderEntries(const std::filesystem::path& folder);

// True for a folder, links followed.
bool isFolder(const std::filesystem::path& path);
// True for a regular file, links followed.
bool isRegularFile(const std::filesystem::path& path);
// True when anything exists there, links followed.
bool existsFollowingLinks(const std::filesystem::path& path);
// True when an entry of any kind is there, a dangling link included; an error other than "missing"
// counts as there.
bool entryExists(const std::filesystem::path& path);

// Bytes free for the user on the file system that holds `path`.
Result<std::uint64_t> freeSpace(const std::filesystem::path& path);

// Backup names of a drive (folders in PLAYLIST_BACKUPS, links to folders included), newest first
// (sortBackupsNewestFirst). Each name is the file system's bytes, unconverted, so that it finds
// its folder again; show it through toValidUtf8. Never fails: anything unreadable is left out, and
// so are the staging folders of backups that were cut off and the folders of deletions.
std::vector<std::string> listBackups(const std::filesystem::path& driveRoot);

}  // namespace lapsong
