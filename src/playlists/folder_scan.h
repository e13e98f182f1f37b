#pragma once

// One folder of the music scan, per system: folder_scan_posix.cpp, folder_scan_windows.cpp.
#include <cstdint>
#include <filesystem>
#include <vector>

#include "playlists/library.h"

namespace lapsong {

// Lists folder number `index` of the scan: appends its non-folder entries (with their own
// modification times, links not followed) and gives its sub-folders in listing order. The top
// folder may be reached through a link (`followLink`); below it, a folder that turned into a link
// meanwhile is an error, never a way into another tree.
Result<std::vector<std::filesystem::path>> scanOneFolder(std::uint32_t index, bool followLink, MusicScan& scan);

}  // namespace lapsong
