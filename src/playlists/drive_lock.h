#pragma once

#include <cstdint>
#include <string_view>

#include "playlists/drive_dir.h"
#include "playlists/error.h"
#include "playlists/translate.h"

namespace lapsong {

// One writer per drive: a create, restore or delete holds this for its whole length, from before
// its first read of SYSTEM, so that two windows (or two starts of the program) never interleave
// their changes. Nothing is created on the drive: on Linux an advisory lock on the held root
// folder itself, released with it even when the process dies; on Windows a named mutex of the
// volume. One implementation per system (drive_lock_posix.cpp, drive_lock_windows.cpp).
class DriveLock {
public:
    // Never waits: a drive another writer holds gives anotherWriter().
    static Result<DriveLock> take(const DriveFolder& root);

    DriveLock(DriveLock&& other) noexcept;
    DriveLock& operator=(DriveLock&&) = delete;
    DriveLock(const DriveLock&) = delete;
    DriveLock& operator=(const DriveLock&) = delete;
    ~DriveLock();

private:
    explicit DriveLock(std::intptr_t handle) : handle_(handle) {}
    static std::intptr_t handleOf(const DriveFolder& root) { return root.handle_; }

    std::intptr_t handle_;  // its own handle of what is locked; -1 once moved from
};

inline Error anotherWriter() {
    return Error{tr("Another Lapsong window is writing to these headphones. Try again when it has finished."),
                 ErrorKind::Busy};
}

}  // namespace lapsong
