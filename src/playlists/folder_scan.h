#pragma once

// One folder of the music scan, per system: folder_scan_posix.cpp, folder_scan_windows.cpp.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "playlists/library.h"

namespace lapsong {

// What one scan keeps between its folders, per system: on POSIX the open folders above the one
// being listed, so that each sub-folder is opened by name beneath its parent.
class FolderWalk {
public:
    FolderWalk();
    ~FolderWalk();
    FolderWalk(const FolderWalk&) = delete;
    FolderWalk& operator=(const FolderWalk&) = delete;

    struct State;
    State& state() { return *state_; }

private:
    std::unique_ptr<State> state_;
};

// Lists folder number `index` of the scan: appends its non-folder entries (with their own
// modification times, links not followed) and gives its sub-folders in listing order. The top
// folder may be reached through a link (`followLink`); below it, a folder that turned into a link
// meanwhile is an error, never a way into another tree. One `walk` serves one scan.
Result<std::vector<std::filesystem::path>> scanOneFolder(std::uint32_t index, bool followLink, MusicScan& scan,
                                                         FolderWalk& walk);

}  // namespace lapsong
