/*
 * Windows side of the same fixtures. It makes a temporary folder under a random name and sets
 * modification times through a file handle. It lists MUSIC depth-first with std::filesystem,
 * converting names with narrow. runBoundByPermissions always gives false without running its body.
 */
#include "support/drive_fixture.h"

#include <windows.h>

#include <functional>
#include <random>
#include <stdexcept>

#include "playlists/wide_text.h"

namespace lapsong::testing {

TempDir::TempDir() {
    std::random_device random;
    // CreateDirectoryW fails when the name already exists, so up to 100 random names are tried
    // before throwing.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path candidate =
            std::filesystem::temp_directory_path() / (L"lapsong-test-" + std::to_wstring(random()));
        if (CreateDirectoryW(candidate.c_str(), nullptr)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void setModified(const std::filesystem::path& path, std::int64_t seconds, std::uint32_t nanoseconds) {
    HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + narrow(path.native()));
    // 100-nanosecond ticks since 1601.
    const std::uint64_t ticks =
        static_cast<std::uint64_t>(seconds * 10'000'000 + 116'444'736'000'000'000) + nanoseconds / 100;
    // FILETIME takes the low 32 bits first, then the high 32 bits.
    const FILETIME time{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    // Only the last-write time is set; creation and access times are left as they are.
    const bool set = SetFileTime(file, nullptr, nullptr, &time);
    // The handle is closed before the check, so a failure does not leave it open.
    CloseHandle(file);
    if (!set) throw std::runtime_error("cannot set time of " + narrow(path.native()));
}

std::vector<std::string> musicInListingOrder(const std::filesystem::path& drive) {
    std::vector<std::string> found;
    std::function<void(const std::filesystem::path&, const std::string&)> walk =
        [&](const std::filesystem::path& folder, const std::string& prefix) {
            std::vector<std::filesystem::path> subfolders;
            for (const auto& entry : std::filesystem::directory_iterator(folder)) {
                const std::string name = narrow(entry.path().filename().native());
                // A link to a folder is listed as an entry and not walked, as in the POSIX
                // listing.
                if (entry.is_directory() && !entry.is_symlink()) {
                    subfolders.push_back(entry.path());
                } else {
                    found.push_back(prefix + name);
                }
            }
            // Sub-folders are walked only after every entry of this folder has been listed.
            for (const auto& sub : subfolders) walk(sub, prefix + narrow(sub.filename().native()) + "/");
        };
    walk(drive / "MUSIC", "");
    return found;
}

// Permission bits do not bind on Windows: the tests that need them are skipped.
bool runBoundByPermissions(const std::function<void()>&) { return false; }

}  // namespace lapsong::testing
