/*
 * Walks a folder with FindFirstFileExW and FindNextFileW, handing each entry to a callback. The
 * API's end markers are turned into ERROR_SUCCESS, so callers see only real failures.
 */
#include "playlists/folder_entries_windows.h"

#include <memory>
#include <string_view>

namespace lapsong {
namespace {

struct FindCloser {
    void operator()(HANDLE find) const { FindClose(find); }
};
using FindHandle = std::unique_ptr<void, FindCloser>;

}  // namespace

DWORD forEachEntry(const std::filesystem::path& folder, const std::function<void(const WIN32_FIND_DATAW&)>& visit) {
    WIN32_FIND_DATAW entry{};
    const std::filesystem::path pattern = folder / L"*";
    // FindExInfoBasic skips the short 8.3 name, and FIND_FIRST_EX_LARGE_FETCH asks for bigger
    // batches per call.
    FindHandle find(FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr,
                                     FIND_FIRST_EX_LARGE_FETCH));
    if (find.get() == INVALID_HANDLE_VALUE) {
        // The failure value is INVALID_HANDLE_VALUE, not null, so it is released before the
        // unique_ptr would pass it to FindClose.
        find.release();
        const DWORD error = GetLastError();
        // An empty drive root has no "." entry, so nothing at all is found.
        return error == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : error;
    }
    do {
        const std::wstring_view name = entry.cFileName;
        if (name != L"." && name != L"..") visit(entry);
    } while (FindNextFileW(find.get(), &entry));
    const DWORD error = GetLastError();
    return error == ERROR_NO_MORE_FILES ? ERROR_SUCCESS : error;
}

}  // namespace lapsong
