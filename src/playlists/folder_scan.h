#pragma once

// One folder of the music scan, per system: library_posix.cpp, library_windows.cpp.
#include <filesystem>
#include <vector>

#include "playlists/library.h"

namespace lapsong {

// Lists one folder: appends its non-folder entries (with their own modification times, links not
// followed) and gives its sub-folders in listing order. The top folder may be reached through a
// link (`followLink`); below it, a folder that turned into a link meanwhile is an error, never a
// way into another tree.
Result<std::vector<std::filesystem::path>> scanOneFolder(const std::filesystem::path& folder, bool followLink,
                                                          std::vector<ScannedEntry>& entries);

}  // namespace lapsong
