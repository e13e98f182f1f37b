#include "app/drive_changes.h"

#include <utility>

namespace lapsong {

bool DriveListChanges::discoverAgain() {
    std::vector<std::filesystem::path> found = findDrives(roots_);
    if (last_ && *last_ == found) return false;
    last_ = std::move(found);
    return true;
}

}  // namespace lapsong
