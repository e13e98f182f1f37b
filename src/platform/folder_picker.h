#pragma once

#include <filesystem>
#include <optional>

#include "playlists/error.h"

struct GLFWwindow;

namespace lapsong {

// Shows GTK's folder chooser (select-folder mode, no title, no start folder, no filter) and waits
// until it closes. Gives the chosen folder, nothing when cancelled, or an error when the chooser
// cannot be opened. Input that reached `window` while the chooser was open is dropped afterwards,
// so the chooser behaves as modal for it.
Result<std::optional<std::filesystem::path>> pickFolder(GLFWwindow* window);

}  // namespace lapsong
