#include "playlists/drive_lock.h"

#include <windows.h>

#include <string>
#include <utility>

#include <fmt/format.h>

#include "playlists/wide_text.h"

namespace lapsong {

Result<DriveLock> DriveLock::take(const DriveFolder& root) {
    const auto identity = root.identity();
    if (!identity) return fail(identity.error());
    // The volume's serial names the drive wherever it is mounted; the mutex lives as long as a
    // handle to it does, so a writer that dies releases it with its process.
    const std::wstring name = widen(fmt::format("Local\\Lapsong-drive-writer-{:016x}", identity->device));
    const HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
    if (mutex == nullptr) return fail(osError(static_cast<int>(GetLastError())));
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex);
        return fail(anotherWriter());
    }
    return DriveLock(reinterpret_cast<std::intptr_t>(mutex));
}

DriveLock::DriveLock(DriveLock&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

DriveLock::~DriveLock() {
    if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

}  // namespace lapsong
