#pragma once

// Real file systems for the fault tests, mounted in folders the tests own and unmounted when
// the objects go. Each needs root (and /dev/fuse with the exFAT tools for the image); without
// them `reason()` says what is missing, and the test skips, except in CI (CI=true), where it
// must fail instead.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "support/shell_command.h"

namespace lapsong::testing {

// Fills the file system that holds `filler` with that one file, then gives back space until at
// least `freeBytes` are free again: for drives whose free space cannot be set page by page.
void fillLeaving(const std::filesystem::path& filler, std::uint64_t freeBytes);

// A tmpfs of the given size in bytes at `mountPoint` (created if needed).
class TmpfsMount {
public:
    TmpfsMount(const std::filesystem::path& mountPoint, std::uint64_t sizeBytes);
    ~TmpfsMount();
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;

    bool available() const { return mounted_; }
    const std::string& reason() const { return reason_; }
    const std::filesystem::path& path() const { return mountPoint_; }

    // Makes the mounted file system read-only; gives the system's complaint, or nothing.
    std::string remountReadOnly();
    // Fills the free space with a file at `filler` until exactly `freePages` pages stay free.
    void fillLeaving(const std::filesystem::path& filler, std::size_t freePages);

private:
    std::filesystem::path mountPoint_;
    bool mounted_ = false;
    std::string reason_;
};

// An exFAT image on a loop device, mounted with exfat-fuse at `folder`/mnt; the FUSE process is
// our child, so a test can also kill it the way pulling the cable ends a drive.
class ExfatMount {
public:
    explicit ExfatMount(const std::filesystem::path& folder);
    ~ExfatMount();
    ExfatMount(const ExfatMount&) = delete;
    ExfatMount& operator=(const ExfatMount&) = delete;

    bool available() const { return ready_; }
    const std::string& reason() const { return reason_; }
    const std::filesystem::path& path() const { return mountPoint_; }

    // A clean unmount, as ejecting the drive does; gives false if it failed.
    bool unmount();
    // Kills the FUSE process: the mount stays but every access fails, as after pulling the cable.
    void yank();

private:
    bool waitUntilMounted() const;

    std::filesystem::path image_;
    std::filesystem::path mountPoint_;
    std::string loopDevice_;
    pid_t fusePid_ = -1;
    bool ready_ = false;
    bool mounted_ = false;
    std::string reason_;
};

}  // namespace lapsong::testing
