#pragma once

#include <filesystem>

#include "app/app.h"
#include "playlists/progress.h"

namespace lapsong {

// Checks and loads a drive into `app`: sets status, library, backups and drivePath as a load does.
// Reports Loading with the songs scanned so far.
void loadDrive(App& app, std::filesystem::path drive, const ProgressReport& report = {});

}  // namespace lapsong
