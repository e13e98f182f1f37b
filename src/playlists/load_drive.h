#pragma once

#include <filesystem>

#include "app/app.h"

namespace lapsong {

// Checks and loads a drive into `app`: sets status, library, backups and drivePath as a load does.
void loadDrive(App& app, std::filesystem::path drive);

}  // namespace lapsong
