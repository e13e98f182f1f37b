#pragma once

#include <filesystem>
#include <optional>

#include "platform/shell.h"
#include "playlists/error.h"
#include "playlists/translate.h"

namespace lapsong {

// The chooser's title, in the user's language.
inline const char* folderChooserTitle() { return tr("Choose the headphones' drive"); }

// Shows the system's folder chooser (GTK's in select-folder mode, transient for the window, its
// icons scaled with the desktop; on Windows the common file dialog picking folders, owned by the
// window), titled folderChooserTitle(), with no filter, opening in `startFolder` (the home folder
// when empty), and waits until it closes. Gives the chosen folder, nothing when cancelled, or an
// error when the chooser cannot be opened. Meanwhile the window keeps its last frame on screen and drops clicks, keys
// and scrolling, so the chooser is modal for it.
Result<std::optional<std::filesystem::path>> pickFolder(const ShellWindow& window,
                                                        const std::filesystem::path& startFolder);

}  // namespace lapsong
