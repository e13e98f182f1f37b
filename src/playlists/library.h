#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <stop_token>
#include <string_view>
#include <vector>

#include "playlists/drive_files.h"
#include "playlists/error.h"
#include "playlists/progress.h"

namespace lapsong {

// A modification time: signed seconds and nanoseconds (0..999,999,999) since the Unix epoch.
struct FileTime {
    std::int64_t seconds = 0;
    std::uint32_t nanoseconds = 0;

    friend auto operator<=>(const FileTime&, const FileTime&) = default;
};

// One file in MUSIC, paired with its entry in allsong.lst. The entry's two texts, only ever written
// back as they are, share one string: a drive holds up to a million songs.
struct Song {
    Song() = default;
    Song(std::string name, std::string_view index, std::string_view key, FileTime modified);

    std::string name;  // last path component, invalid UTF-8 shown as U+FFFD
    FileTime modified;

    std::string_view index() const { return {entry_.data(), indexLength_}; }
    std::string_view key() const { return {entry_.data() + indexLength_, entry_.size() - indexLength_}; }

    friend bool operator==(const Song&, const Song&) = default;

private:
    std::string entry_;            // index, then key
    std::size_t indexLength_ = 0;  // as wide as the padding it takes
};

// One future playlist: every song whose file lies directly in a folder of this name. Never changes
// once loaded; the order chosen for it is a FolderOrder (song_order.h), kept beside it.
struct MusicFolder {
    std::string sortId;
    std::string playListId;
    std::string name;
    std::vector<Song> songs;  // in scan order

    friend bool operator==(const MusicFolder&, const MusicFolder&) = default;
};

// A digest of a file's bytes, to tell within one run whether the file changed.
std::uint64_t contentDigest(std::string_view bytes);

// A loaded drive. Loaded once and then only read, so that the window and the drive job can share
// one (std::shared_ptr<const Library>) instead of copying its songs.
struct Library {
    std::vector<MusicFolder> folders;      // ascending by name, byte order
    std::vector<PlTxtEntry> plTxtEntries;  // exactly what "Create playlists" writes as PL.TXT
    std::uint64_t allSongsDigest = 0;      // contentDigest of the allsong.lst that was loaded

    friend bool operator==(const Library&, const Library&) = default;
};

// What scanMusic found: each folder it listed, once, and each non-folder entry as its own name
// and the number of its folder, so that a drive of a million songs does not hold a million full
// paths.
struct MusicScan {
    struct Entry {
        std::string name;  // as listed: the bytes on POSIX, UTF-8 (U+FFFD for broken UTF-16) on Windows
        FileTime modified;
        std::uint32_t folder = 0;  // into `folders`
    };
    std::vector<std::filesystem::path> folders;
    std::vector<Entry> entries;  // in scan order

    // The entry's folder joined with its name.
    std::filesystem::path pathOf(const Entry& entry) const;
};

// True when MUSIC is a folder and SYSTEM/allsong.lst a regular file (links followed).
bool looksLikeHeadphones(const std::filesystem::path& drive);

// The error of a scan that was asked to stop.
inline constexpr std::string_view kScanStopped = "the scan was stopped";

// Appends every non-folder entry under `folder`: OS order, files before sub-folders, depth first.
// Reports Loading with the number of entries so far after each folder. Stops, failing, before the
// next folder once `stop` is requested.
Result<void> scanMusic(const std::filesystem::path& folder, MusicScan& scan, const ProgressReport& report = {},
                       std::stop_token stop = {});

}  // namespace lapsong
