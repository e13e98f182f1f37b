#pragma once

// Windows only: reading a folder's entries, for the file layer and the music scan.
#include <windows.h>

#include <filesystem>
#include <functional>

namespace lapsong {

// ERROR_STOPPED_ON_SYMLINK, which mingw's headers lack: what opening a link without following it gives.
inline constexpr int kStoppedOnLink = 681;

// The entries of a folder in listing order, "." and ".." left out. Gives the system's error code
// when the folder cannot be listed or an entry cannot be read, else ERROR_SUCCESS.
DWORD forEachEntry(const std::filesystem::path& folder, const std::function<void(const WIN32_FIND_DATAW&)>& visit);

}  // namespace lapsong
