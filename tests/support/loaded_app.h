#pragma once

#include <filesystem>

#include "app/app.h"

namespace lapsong::testing {

// An App with the drive loaded as the program loads it; a drive that does not load fails the
// calling test with the reason.
App loadedApp(const std::filesystem::path& drive);

}  // namespace lapsong::testing
