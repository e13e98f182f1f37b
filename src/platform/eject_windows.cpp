#include "platform/eject.h"

#include <windows.h>
#include <winioctl.h>

#include <string>

#include "playlists/error.h"
#include "playlists/file_access.h"
#include "playlists/translate.h"
#include "playlists/wide_text.h"

namespace lapsong {
namespace {

struct Handle {
    HANDLE value = INVALID_HANDLE_VALUE;
    Handle() = default;
    explicit Handle(HANDLE h) : value(h) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() {
        if (value != INVALID_HANDLE_VALUE) CloseHandle(value);
    }
};

bool control(HANDLE volume, DWORD code, void* input = nullptr, DWORD inputSize = 0) {
    DWORD returned = 0;
    return DeviceIoControl(volume, code, input, inputSize, nullptr, 0, &returned, nullptr) != 0;
}

// Files open on the volume, or a program's folder there, keep it from being locked.
bool holdsTheVolume(DWORD error) { return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION; }

std::unexpected<EjectError> failed(DWORD error) {
    return std::unexpected(EjectError{holdsTheVolume(error), osError(static_cast<int>(error)).message});
}

}  // namespace

// The sequence Windows' own removal follows for a volume: locked (nothing else has a file open on
// it), dismounted (its file system flushed and let go), its media no longer held in, then ejected.
std::expected<void, EjectError> ejectDrive(const std::filesystem::path& drive) {
    const std::wstring folder = drive.wstring();
    wchar_t volumeRoot[MAX_PATH] = {};
    if (!GetVolumePathNameW(folder.c_str(), volumeRoot, MAX_PATH)) return failed(GetLastError());
    std::wstring root(volumeRoot);
    std::wstring asked = folder;
    if (asked.empty() || asked.back() != L'\\') asked += L'\\';
    // Only a drive letter's own root: a folder on the computer's disk is never its disk.
    if (root.size() != 3 || root[1] != L':' ||
        CompareStringOrdinal(root.c_str(), -1, asked.c_str(), -1, TRUE) != CSTR_EQUAL) {
        return std::unexpected(EjectError{
            false, trFormat("{} is a folder, not a drive of its own, so it cannot be ejected", displayPath(drive))});
    }
    const std::wstring device = L"\\\\.\\" + root.substr(0, 2);
    const Handle volume(CreateFileW(device.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, 0, nullptr));
    if (volume.value == INVALID_HANDLE_VALUE) return failed(GetLastError());

    // A file just closed (by us, a virus scanner, the indexer) may hold the volume for a moment.
    constexpr int kLockAttempts = 10;
    DWORD lockError = ERROR_SUCCESS;
    for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
        if (control(volume.value, FSCTL_LOCK_VOLUME)) {
            lockError = ERROR_SUCCESS;
            break;
        }
        lockError = GetLastError();
        if (!holdsTheVolume(lockError)) break;
        Sleep(200);
    }
    if (lockError != ERROR_SUCCESS) return failed(lockError);
    if (!control(volume.value, FSCTL_DISMOUNT_VOLUME)) return failed(GetLastError());
    PREVENT_MEDIA_REMOVAL allowRemoval{};
    allowRemoval.PreventMediaRemoval = FALSE;
    if (!control(volume.value, IOCTL_STORAGE_MEDIA_REMOVAL, &allowRemoval, sizeof allowRemoval)) {
        return failed(GetLastError());
    }
    if (!control(volume.value, IOCTL_STORAGE_EJECT_MEDIA)) return failed(GetLastError());
    return {};
}

}  // namespace lapsong
