#pragma once

#include <expected>
#include <filesystem>

#include "app/drive_work.h"

namespace lapsong {

// Lets the drive mounted at `drive` go: unmounted and, where the system can, powered off (on Linux
// through GIO: the mount's eject where it has one, udisks2 on desktops, else its unmount, else
// a plain unmount of the mount point; on Windows the volume locked, dismounted and ejected). Only
// a folder that is itself the root of a mount is ejected, never the disk a folder lies on. Busy
// when something holds files or folders on the drive, with what holds it where the system says.
// Blocks until the system has answered; for the drive job.
std::expected<void, EjectError> ejectDrive(const std::filesystem::path& drive);

}  // namespace lapsong
