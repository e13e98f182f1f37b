#include "playlists/drive_dir.h"

#include <windows.h>

#include <utility>

#include "playlists/file_access.h"

namespace lapsong {
namespace {

Error lastError() { return osError(static_cast<int>(GetLastError())); }

HANDLE handleOf(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// Held open while the program works on the drive; others may still read, write and delete, as
// with an open folder elsewhere.
HANDLE openFolderHandle(const std::filesystem::path& folder) {
    return CreateFileW(folder.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

}  // namespace

// Windows reaches entries by path below the held folder: the handle keeps the folder's identity
// for the checks that compare it, and the path is the one it was opened by.
DriveFolder::DriveFolder(std::intptr_t handle, std::filesystem::path path) : handle_(handle), path_(std::move(path)) {}

DriveFolder::DriveFolder(DriveFolder&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)), path_(std::move(other.path_)) {}

DriveFolder& DriveFolder::operator=(DriveFolder&& other) noexcept {
    if (this != &other) {
        if (handle_ != -1) CloseHandle(handleOf(handle_));
        handle_ = std::exchange(other.handle_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

DriveFolder::~DriveFolder() {
    if (handle_ != -1) CloseHandle(handleOf(handle_));
}

Result<DriveFolder> DriveFolder::open(const std::filesystem::path& folder) {
    const HANDLE handle = openFolderHandle(folder);
    if (handle == INVALID_HANDLE_VALUE) return fail(lastError());
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(handle, &information) ||
        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        const Error error = osError(ERROR_DIRECTORY);
        CloseHandle(handle);
        return fail(error);
    }
    return DriveFolder(reinterpret_cast<std::intptr_t>(handle), folder);
}

std::filesystem::path DriveFolder::pathOf(std::string_view name) const { return path_ / pathOfName(name); }

Result<FolderIdentity> DriveFolder::identity() const {
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(handleOf(handle_), &information)) return fail(lastError());
    return FolderIdentity{information.dwVolumeSerialNumber,
                          (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow};
}

Result<DriveFolder> DriveFolder::openFolder(std::string_view name) const {
    auto folder = open(pathOf(name));
    if (!folder) return fail(withPathContext(folder.error(), pathOf(name)));
    return folder;
}

Result<bool> DriveFolder::createFolder(std::string_view name) const {
    if (CreateDirectoryW(pathOf(name).c_str(), nullptr)) return true;
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS) return false;
    return fail(osError(static_cast<int>(error)));
}

bool DriveFolder::hasEntry(std::string_view name) const { return entryExists(pathOf(name)); }

Result<std::vector<std::string>> DriveFolder::listFiles() const { return lapsong::listFiles(path_); }

Result<std::string> DriveFolder::readFile(std::string_view name) const { return readFileWhole(pathOf(name)); }

Result<void> DriveFolder::writeFileSynced(std::string_view name, std::string_view bytes) const {
    const std::filesystem::path file = pathOf(name);
    // A file with other hard links would change them too.
    const HANDLE existing = CreateFileW(file.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (existing != INVALID_HANDLE_VALUE) {
        BY_HANDLE_FILE_INFORMATION information{};
        const bool linked = GetFileInformationByHandle(existing, &information) && information.nNumberOfLinks > 1;
        CloseHandle(existing);
        if (linked) return fail(withPathContext(Error{"has other hard links"}, file));
    }
    return lapsong::writeFileSynced(file, bytes);
}

Result<void> DriveFolder::rename(std::string_view from, std::string_view to) const {
    // Returns only once the new name is on the device.
    if (!MoveFileExW(pathOf(from).c_str(), pathOf(to).c_str(), MOVEFILE_WRITE_THROUGH)) return fail(lastError());
    return {};
}

Result<void> DriveFolder::deleteFile(std::string_view name) const {
    if (!DeleteFileW(pathOf(name).c_str())) return fail(lastError());
    return {};
}

}  // namespace lapsong
