#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "playlists/error.h"

namespace lapsong {

// The path as text for the user: bytes that are not UTF-8 show as U+FFFD.
std::string displayPath(const std::filesystem::path& path);

// "{path}: {error}".
Error withPathContext(const Error& error, const std::filesystem::path& path);

// The one way the program writes a file: create or truncate (0666 less the umask, never through a
// symbolic link at the file itself), write every byte, flush to the device, close.
Result<void> writeFileSynced(const std::filesystem::path& path, std::string_view bytes);

// The whole file (links followed). A pipe, socket or device gives "not a regular file" rather than
// blocking or never ending. Errors carry no path; callers add it where it is wanted.
Result<std::string> readFileWhole(const std::filesystem::path& path);

// Names of the regular files directly in a folder, in the order the directory listing yields them.
// Symbolic links and folders are never listed.
Result<std::vector<std::string>> listFiles(const std::filesystem::path& folder);

// Backup names of a drive (folders in PLAYLIST_BACKUPS, links to folders included), greatest
// name first. Never fails: anything unreadable is left out.
std::vector<std::string> listBackups(const std::filesystem::path& driveRoot);

}  // namespace lapsong
