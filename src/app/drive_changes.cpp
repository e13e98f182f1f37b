#include "app/drive_changes.h"

#include <utility>

namespace lapsong {

bool DriveListChanges::discoverAgain() {
    std::optional<ChosenDrive> followed;
    {
        std::lock_guard lock(followedMutex_);
        followed = followed_;
    }
    // Told until the window has marked the drive disconnected and stopped following it.
    const bool chosenGone = followed && !stillConnected(*followed);
    std::vector<std::filesystem::path> found = findDrives(roots_);
    if (last_ && *last_ == found && !chosenGone) return false;
    last_ = std::move(found);
    return true;
}

void DriveListChanges::follow(std::optional<ChosenDrive> drive) {
    std::lock_guard lock(followedMutex_);
    followed_ = std::move(drive);
}

}  // namespace lapsong
