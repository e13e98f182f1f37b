#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <vector>

#include "app/drive_work.h"
#include "drives/discovery.h"

namespace lapsong {

// Whether a change of the mount table changed the drives discovery finds, or took the chosen drive
// away. Other programs mount and unmount too (snaps, loop devices, network shares); those changes
// need no frame. For the mount watcher's thread: the window's thread never looks at the drives
// itself, and only tells which drive it has chosen.
class DriveListChanges {
public:
    explicit DriveListChanges(SearchRoots roots) : roots_(std::move(roots)) {}

    // Discovers again; true when the list differs from the one found last time, and the first time,
    // and when the followed drive no longer answers as the root that was loaded.
    bool discoverAgain();

    // The chosen drive while it is connected (connectedDrive), or none. Any thread.
    void follow(std::optional<ChosenDrive> drive);

private:
    SearchRoots roots_;
    std::optional<std::vector<std::filesystem::path>> last_;
    std::mutex followedMutex_;
    std::optional<ChosenDrive> followed_;
};

}  // namespace lapsong
