#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "drives/discovery.h"

namespace lapsong {

// Whether a change of the mount table changed the drives discovery finds. Other programs mount and
// unmount too (snaps, loop devices, network shares); those changes need no frame. For the mount
// watcher's thread: the window's thread never looks at the drives itself.
class DriveListChanges {
public:
    explicit DriveListChanges(SearchRoots roots) : roots_(std::move(roots)) {}

    // Discovers again; true when the list differs from the one found last time, and the first time.
    bool discoverAgain();

private:
    SearchRoots roots_;
    std::optional<std::vector<std::filesystem::path>> last_;
};

}  // namespace lapsong
