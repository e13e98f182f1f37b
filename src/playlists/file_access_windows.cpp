/*
 * Gives the Windows side of the drive's file services through the wide-character Win32 calls.
 * Paths go to the system as UTF-16, and names come back as UTF-8 through narrow and go out through
 * widen. FileHandle closes each opened handle, and lastError turns GetLastError into an Error.
 * attributesFollowingLinks serves the three type checks, and every folder listing goes through
 * forEachEntry, whose returned code decides failure.
 */
#include "playlists/file_access.h"

#include <windows.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "playlists/backup_order.h"
#include "playlists/drive_layout.h"
#include "playlists/folder_entries_windows.h"
#include "playlists/wide_text.h"

namespace lapsong {
namespace {

// Owns one handle from CreateFileW; copying is deleted so the handle is closed once.
class FileHandle {
public:
    explicit FileHandle(HANDLE handle) : handle_(handle) {}
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle() {
        // A failure to close is ignored: the data was already flushed, or an error was reported.
        if (valid()) CloseHandle(handle_);
    }
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

Error lastError() { return osError(static_cast<int>(GetLastError())); }

// Any entry, links followed: a folder or a file opened for its attributes only.
FileHandle openFollowing(const std::filesystem::path& path) {
    // Access 0 asks for no read or write rights. FILE_FLAG_BACKUP_SEMANTICS is what lets
    // CreateFileW open a folder at all, and the wide sharing keeps the open from clashing with
    // others holding the entry.
    return FileHandle(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

std::optional<DWORD> attributesFollowingLinks(const std::filesystem::path& path) {
    FileHandle handle = openFollowing(path);
    BY_HANDLE_FILE_INFORMATION information{};
    // Opening through the link and asking the handle gives the target's attributes rather than the
    // link's, so a link to a folder counts as a folder.
    if (!handle.valid() || !GetFileInformationByHandle(handle.get(), &information)) return std::nullopt;
    return information.dwFileAttributes;
}

bool isLink(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }
bool isFolderEntry(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }

Result<void> writeAll(HANDLE file, std::string_view bytes) {
    while (!bytes.empty()) {
        // WriteFile takes a DWORD count, so a larger piece goes out in slices of at most 1 << 30
        // bytes. For example, 3 GiB takes at least three calls, more if a call writes less than
        // asked.
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!WriteFile(file, bytes.data(), chunk, &written, nullptr)) return fail(lastError());
        // A call that succeeds yet writes nothing would otherwise loop forever.
        if (written == 0) return fail("failed to write whole buffer");
        bytes.remove_prefix(written);
    }
    return {};
}

}  // namespace

std::string displayPath(const std::filesystem::path& path) { return narrow(path.native()); }

std::filesystem::path pathOfName(std::string_view name) { return std::filesystem::path(widen(name)); }

Result<void> writeFileSynced(const std::filesystem::path& path, std::string_view bytes) {
    return writeFileSynced(path, asOnePiece(bytes));
}

Result<void> writeFileSynced(const std::filesystem::path& path, const FilePieces& pieces) {
    // Opened as is, never through a link at the file itself: a link is refused below.
    FileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.valid()) return fail(withPathContext(lastError(), path));
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!GetFileInformationByHandleEx(file.get(), FileAttributeTagInfo, &tag, sizeof tag)) {
        return fail(withPathContext(lastError(), path));
    }
    // FILE_FLAG_OPEN_REPARSE_POINT opened the link itself, so its attribute shows here. The
    // refusal reports the same code as opening a link without following it.
    if (isLink(tag.FileAttributes)) return fail(withPathContext(osError(kStoppedOnLink), path));
    // Truncated only now, so that a refused link is left as it was.
    if (!SetEndOfFile(file.get())) return fail(withPathContext(lastError(), path));
    // An empty piece ends the loop, so an empty `bytes` leaves an empty file.
    for (std::string_view piece = pieces(); !piece.empty(); piece = pieces()) {
        if (auto written = writeAll(file.get(), piece); !written) return written;
    }
    // Success is returned only after FlushFileBuffers has pushed the written bytes to the drive.
    if (!FlushFileBuffers(file.get())) return fail(lastError());
    return {};
}

Result<std::string> readFileWhole(const std::filesystem::path& path) {
    FileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return fail(lastError());
    // Pipes and devices are refused: they could block forever or never end.
    if (GetFileType(file.get()) != FILE_TYPE_DISK) return fail("not a regular file");
    std::string contents;
    LARGE_INTEGER size{};
    // The size only reserves room, and a failed size query just skips that. The loop reads until
    // ReadFile gives 0 bytes, so a file that changes size meanwhile is still read to its end.
    if (GetFileSizeEx(file.get(), &size) && size.QuadPart > 0)
        contents.reserve(static_cast<std::size_t>(size.QuadPart));
    char buffer[64 * 1024];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr)) return fail(lastError());
        if (got == 0) break;
        contents.append(buffer, got);
    }
    return contents;
}

Result<std::vector<std::string>> listFiles(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    const DWORD error = forEachEntry(folder, [&](const WIN32_FIND_DATAW& entry) {
        // The find data's own attributes are used, so every folder and every link of any kind is
        // left out.
        if (!isFolderEntry(entry.dwFileAttributes) && !isLink(entry.dwFileAttributes)) {
            names.push_back(narrow(entry.cFileName));
        }
    });
    if (error != ERROR_SUCCESS) {
        if (names.empty()) return fail(withPathContext(osError(static_cast<int>(error)), folder));
        return fail(osError(static_cast<int>(error)));
    }
    return names;
}

std::vector<std::filesystem::path> listFolderEntries(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> entries;
    forEachEntry(folder, [&](const WIN32_FIND_DATAW& entry) { entries.push_back(folder / entry.cFileName); });
    return entries;
}

bool isFolder(const std::filesystem::path& path) {
    const auto attributes = attributesFollowingLinks(path);
    return attributes && isFolderEntry(*attributes);
}

bool isRegularFile(const std::filesystem::path& path) {
    const auto attributes = attributesFollowingLinks(path);
    // A device opened by path has FILE_ATTRIBUTE_DEVICE and no folder bit, so that bit must be
    // ruled out separately.
    return attributes && !isFolderEntry(*attributes) && (*attributes & FILE_ATTRIBUTE_DEVICE) == 0;
}

bool existsFollowingLinks(const std::filesystem::path& path) { return attributesFollowingLinks(path).has_value(); }

bool entryExists(const std::filesystem::path& path) {
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    const DWORD error = GetLastError();
    return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
}

Result<std::uint64_t> freeSpace(const std::filesystem::path& path) {
    ULARGE_INTEGER available{};
    // What the user may still write (quotas included), as Explorer reports it.
    if (!GetDiskFreeSpaceExW(path.c_str(), &available, nullptr, nullptr)) return fail(lastError());
    return static_cast<std::uint64_t>(available.QuadPart);
}

std::vector<std::string> listBackups(const std::filesystem::path& driveRoot) {
    const std::filesystem::path folder = backupsFolder(driveRoot);
    std::vector<std::string> names;
    // A failed read ends the listing with what was found so far: listing never fails.
    forEachEntry(folder, [&](const WIN32_FIND_DATAW& entry) {
        std::string name = narrow(entry.cFileName);
        // isFolder follows links, so a link to a folder is kept as a backup. The name is tested
        // first, so an unfinished folder costs no open.
        if (!isUnfinishedFolderName(name) && isFolder(folder / entry.cFileName)) names.push_back(std::move(name));
    });
    sortBackupsNewestFirst(names);
    return names;
}

}  // namespace lapsong
