#pragma once

// A folder of the headphone drive, held open. Everything below it is reached relative to it,
// never by its path again: a drive that goes away, or another drive mounted at the same folder,
// then fails the operation instead of receiving it, and nothing lands on the computer's disk at
// an empty mount folder. One implementation per system (drive_dir_posix.cpp, drive_dir_windows.cpp).
//
// Names are single components in the drive's text (UTF-8), as listFiles gives them. Unless said
// otherwise, errors carry the system's text alone; callers add the path where it is wanted.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "playlists/error.h"
#include "playlists/file_access.h"

namespace lapsong {

// Which file-system object a folder is, and through which mount: the same folder gives the same
// identity while it stays mounted; another drive mounted at the same place gives another, even one
// of the same kind on the same device node (its root has the same device and inode), and so does
// the same drive mounted again.
struct FolderIdentity {
    std::uint64_t device = 0;
    std::uint64_t object = 0;
    std::uint64_t mount = 0;  // the mount's own number, new with every mount; 0 where the system has none
    std::string volume;       // the file system's UUID or the volume's serial, as the system publishes it; or empty

    // A volume found at one look and not at another (udev's link made meanwhile) tells nothing.
    friend bool operator==(const FolderIdentity& a, const FolderIdentity& b) {
        return a.device == b.device && a.object == b.object && a.mount == b.mount &&
               (a.volume.empty() || b.volume.empty() || a.volume == b.volume);
    }
};

// The same folder of the same drive, whatever mount it came through: the volumes when both are
// known, otherwise device and object.
bool sameDriveFolder(const FolderIdentity& a, const FolderIdentity& b);

// One entry of a folder, typed without following a link.
struct DriveEntry {
    std::string name;
    bool regular = false;
};

class DriveFolder {
public:
    // Opens a folder by its path (links in the path resolved first, the folder itself then opened
    // without following one): the drive root, or a folder to write into.
    static Result<DriveFolder> open(const std::filesystem::path& folder);

    DriveFolder(DriveFolder&& other) noexcept;
    DriveFolder& operator=(DriveFolder&& other) noexcept;
    DriveFolder(const DriveFolder&) = delete;
    DriveFolder& operator=(const DriveFolder&) = delete;
    ~DriveFolder();

    // The path this folder was reached by, for the texts the user reads.
    const std::filesystem::path& path() const { return path_; }
    // The path of an entry of this folder, for the texts the user reads.
    std::filesystem::path pathOf(std::string_view name) const;

    Result<FolderIdentity> identity() const;

    // A folder in this one, resolved once and strictly beneath it: links are followed only while
    // they stay below this folder and on its device ("{path}: leads outside the drive" otherwise,
    // also for a link back to this folder itself). Errors carry the path.
    Result<DriveFolder> openFolder(std::string_view name) const;
    // Removes an empty folder of this one.
    Result<void> removeFolder(std::string_view name) const;
    // Flushes this folder's entries (creations, renames, removals) to the device. A file system
    // that cannot flush a folder offers nothing better, so that counts as done.
    Result<void> flush() const;
    // Creates a folder in this one (permission bits 777 less the umask): true when made, false when
    // an entry of that name is already there.
    Result<bool> createFolder(std::string_view name) const;
    // True when an entry of any kind is there, a dangling link included; an error other than
    // "missing" counts as there.
    bool hasEntry(std::string_view name) const;

    // True when the entry itself is a symbolic link (or, on Windows, another reparse point).
    bool isLink(std::string_view name) const;

    // Every entry directly in this folder, in listing order, typed without following links.
    Result<std::vector<DriveEntry>> listEntries() const;
    // Names of the regular files directly in this folder, in listing order; no links, no folders.
    Result<std::vector<std::string>> listFiles() const;
    // A whole file (links followed). A pipe, socket or device gives "not a regular file".
    Result<std::string> readFile(std::string_view name) const;
    // Creates or truncates the file, writes every byte, flushes them to the device and closes it.
    // Never writes through a link at the file, nor into a file with other hard links (they would
    // reach files elsewhere): "{path}: has other hard links". Open errors carry the file's path.
    Result<void> writeFileSynced(std::string_view name, std::string_view bytes) const;
    // The same with the bytes made while they are written, a piece at a time.
    Result<void> writeFileSynced(std::string_view name, const FilePieces& pieces) const;
    // What writeFileSynced would refuse, found without creating or changing anything: a link at
    // the name ("{path}: {the system's text for a link}"), something that is not a regular file,
    // a file with other hard links. A missing file is fine.
    Result<void> checkWritable(std::string_view name) const;
    // Gives an entry of this folder another name in it.
    Result<void> rename(std::string_view from, std::string_view to) const;
    Result<void> deleteFile(std::string_view name) const;

private:
    friend class DriveLock;
    DriveFolder(std::intptr_t handle, std::filesystem::path path);
    static void closeHandle(std::intptr_t handle);

    std::intptr_t handle_;  // the system's handle of the open folder; -1 once moved from
    std::filesystem::path path_;
};

}  // namespace lapsong
