#include "platform/mount_watcher.h"

#include <utility>

namespace lapsong {

// Windows has no mount table to watch: drives are found by "Refresh" alone.
MountWatcher::MountWatcher(std::function<void()> changed) : onChange_(std::move(changed)) {}

MountWatcher::~MountWatcher() = default;

void MountWatcher::watch() {}

}  // namespace lapsong
