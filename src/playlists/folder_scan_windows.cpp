#include "playlists/folder_scan.h"

#include <windows.h>

#include <string_view>

#include "playlists/error.h"
#include "playlists/file_access.h"
#include "playlists/folder_entries_windows.h"

namespace lapsong {
namespace {

// Windows counts 100-nanosecond ticks from 1601; the program counts from 1970.
FileTime fileTimeOf(const FILETIME& time) {
    constexpr std::int64_t kTicksPerSecond = 10'000'000;
    constexpr std::int64_t kTicksFrom1601To1970 = 116'444'736'000'000'000;
    const auto ticks =
        static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime) -
        kTicksFrom1601To1970;
    std::int64_t seconds = ticks / kTicksPerSecond;
    std::int64_t remainder = ticks % kTicksPerSecond;
    if (remainder < 0) {
        remainder += kTicksPerSecond;
        --seconds;
    }
    return FileTime{seconds, static_cast<std::uint32_t>(remainder * 100)};
}

// A folder below the top one that is a link (a junction or a symbolic link) is refused, as
// opening it without following links would be.
Result<void> refuseLinkedFolder(const std::filesystem::path& folder) {
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return fail(osError(static_cast<int>(GetLastError())));
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return fail(osError(kStoppedOnLink));
    return {};
}

}  // namespace

// Each folder is found by its path here.
struct FolderWalk::State {};
FolderWalk::FolderWalk() : state_(std::make_unique<State>()) {}
FolderWalk::~FolderWalk() = default;

Result<std::vector<std::filesystem::path>> scanOneFolder(std::uint32_t index, bool followLink, MusicScan& scan,
                                                         FolderWalk&) {
    const std::filesystem::path& folder = scan.folders[index];
    if (!followLink) {
        if (auto plain = refuseLinkedFolder(folder); !plain) return fail(plain.error());
    }
    std::vector<std::filesystem::path> subfolders;
    const DWORD error = forEachEntry(folder, [&](const WIN32_FIND_DATAW& entry) {
        const std::wstring_view name = entry.cFileName;
        // The entry's own type: a link to a folder is not a folder here, as on other systems.
        const bool link = (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && !link) {
            subfolders.push_back(folder / name);
            return;
        }
        scan.entries.push_back(
            MusicScan::Entry{displayPath(std::filesystem::path(name)), fileTimeOf(entry.ftLastWriteTime), index});
    });
    if (error != ERROR_SUCCESS) return fail(osError(static_cast<int>(error)));
    return subfolders;
}

}  // namespace lapsong
