#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "playlists/drive_dir.h"
#include "playlists/library.h"

namespace lapsong {

// The drive's index could not be loaded; the message says why, in the user's words.
struct LoadFailure {
    std::string message;

    friend bool operator==(const LoadFailure&, const LoadFailure&) = default;
};

// Nothing loaded yet, a failed load, or a loaded drive.
using LibraryState = std::variant<std::monostate, LoadFailure, Library>;

// The whole state of the program. Plain data: the operations that change it live with the
// headphone library, drive discovery and the views.
struct App {
    std::vector<std::filesystem::path> drives;     // last discovery, in search order, duplicates kept
    std::vector<std::string> backups;              // listBackups of drivePath: folder names as bytes
    std::optional<std::string> backupToDelete;     // a backup whose "Delete" awaits confirmation
    std::string status;                            // result of the last action; empty shows nothing
    std::optional<std::filesystem::path> drivePath;  // last chosen drive that passed the check
    std::optional<FolderIdentity> driveIdentity;     // its root when chosen; none if it did not open
    LibraryState library;                          // none while drivePath is none
    bool showAbout = false;
};

inline Library* loadedLibrary(App& app) { return std::get_if<Library>(&app.library); }
inline const Library* loadedLibrary(const App& app) { return std::get_if<Library>(&app.library); }

}  // namespace lapsong
