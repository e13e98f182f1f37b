#include "playlists/drive_dir.h"

#include <windows.h>

#include <string>
#include <utility>

#include <fmt/format.h>

#include "playlists/file_access.h"
#include "playlists/translate.h"
#include "playlists/wide_text.h"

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

// The path the system resolved an open handle to, every link and junction followed.
std::wstring finalPath(HANDLE handle) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()),
                                                       FILE_NAME_NORMALIZED | VOLUME_NAME_GUID);
        if (length == 0) return {};
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(length + 1);
    }
}

// Strictly below `outer`, compared without letter case as the drive's file systems do.
bool liesBelow(const std::wstring& inner, const std::wstring& outer) {
    if (outer.empty() || inner.size() <= outer.size() + 1) return false;
    const std::wstring head = inner.substr(0, outer.size());
    if (CompareStringOrdinal(head.c_str(), static_cast<int>(head.size()), outer.c_str(), static_cast<int>(outer.size()),
                             TRUE) != CSTR_EQUAL) {
        return false;
    }
    return outer.back() == L'\\' || inner[outer.size()] == L'\\';
}

Result<void> checkTarget(const BY_HANDLE_FILE_INFORMATION& information, const std::filesystem::path& file) {
    if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return fail(withPathContext(Error{"not a regular file"}, file));
    }
    if (information.nNumberOfLinks > 1) return fail(withPathContext(Error{"has other hard links"}, file));
    return {};
}

}  // namespace

// Windows reaches entries by path below the held folder: the handle keeps the folder's identity
// for the checks that compare it and where it really lies, and the path is the one it was opened by.
void DriveFolder::closeHandle(std::intptr_t handle) { CloseHandle(handleOf(handle)); }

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

Result<FolderIdentity> DriveFolder::identity() const {
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(handleOf(handle_), &information)) return fail(lastError());
    // The serial a format gives the volume: the same drive keeps it whatever letter it gets.
    DWORD serial = 0;
    std::string volume;
    if (GetVolumeInformationByHandleW(handleOf(handle_), nullptr, 0, &serial, nullptr, nullptr, nullptr, 0)) {
        volume = fmt::format("{:04X}-{:04X}", serial >> 16, serial & 0xFFFF);
    }
    // Windows numbers no mounts; a drive letter given to another volume changes the serial.
    return FolderIdentity{information.dwVolumeSerialNumber,
                          (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow, 0,
                          std::move(volume)};
}

Result<DriveFolder> DriveFolder::openFolder(std::string_view name) const {
    auto folder = open(pathOf(name));
    if (!folder) return fail(withPathContext(folder.error(), pathOf(name)));
    // Links and junctions were followed by the open; the handle tells where they led.
    if (!liesBelow(finalPath(handleOf(folder->handle_)), finalPath(handleOf(handle_)))) {
        return fail(withPathContext(Error{tr("leads outside the drive")}, pathOf(name)));
    }
    return folder;
}

Result<bool> DriveFolder::createFolder(std::string_view name) const {
    if (CreateDirectoryW(pathOf(name).c_str(), nullptr)) return true;
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS) return false;
    return fail(osError(static_cast<int>(error)));
}

Result<void> DriveFolder::removeFolder(std::string_view name) const {
    if (!RemoveDirectoryW(pathOf(name).c_str())) return fail(withPathContext(lastError(), pathOf(name)));
    return {};
}

// Folder entries on Windows reach the device with the file system's own journal; a rename is
// already written through (rename below).
Result<void> DriveFolder::flush() const { return {}; }

bool DriveFolder::hasEntry(std::string_view name) const { return entryExists(pathOf(name)); }

bool DriveFolder::isLink(std::string_view name) const {
    const DWORD attributes = GetFileAttributesW(pathOf(name).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

Result<std::vector<DriveEntry>> DriveFolder::listEntries() const {
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW((path_ / L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return fail(withPathContext(lastError(), path_));
    std::vector<DriveEntry> entries;
    do {
        const std::wstring_view name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        const bool regular = (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
        entries.push_back(DriveEntry{narrow(name), regular});
    } while (FindNextFileW(search, &found));
    const DWORD error = GetLastError();
    FindClose(search);
    if (error != ERROR_NO_MORE_FILES) return fail(osError(static_cast<int>(error)));
    return entries;
}

Result<std::string> DriveFolder::readFile(std::string_view name) const { return readFileWhole(pathOf(name)); }

Result<void> DriveFolder::checkWritable(std::string_view name) const {
    const std::filesystem::path file = pathOf(name);
    const HANDLE existing =
        CreateFileW(file.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (existing == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND) return {};
        return fail(withPathContext(osError(static_cast<int>(error)), file));
    }
    BY_HANDLE_FILE_INFORMATION information{};
    const bool known = GetFileInformationByHandle(existing, &information);
    CloseHandle(existing);
    if (!known) return fail(withPathContext(lastError(), file));
    if ((information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return fail(withPathContext(osError(ERROR_CANT_ACCESS_FILE), file));
    }
    return checkTarget(information, file);
}

Result<void> DriveFolder::writeFileSynced(std::string_view name, std::string_view bytes) const {
    return writeFileSynced(name, asOnePiece(bytes));
}

Result<void> DriveFolder::writeFileSynced(std::string_view name, const FilePieces& pieces) const {
    // A file with other hard links would change them too; a link would send the bytes elsewhere.
    if (auto writable = checkWritable(name); !writable) return writable;
    return lapsong::writeFileSynced(pathOf(name), pieces);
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
