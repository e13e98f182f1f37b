#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "playlists/drive_files.h"
#include "playlists/error.h"
#include "playlists/progress.h"
#include "playlists/sort_mode.h"

namespace lapsong {

// A modification time: signed seconds and nanoseconds (0..999,999,999) since the Unix epoch.
struct FileTime {
    std::int64_t seconds = 0;
    std::uint32_t nanoseconds = 0;

    friend auto operator<=>(const FileTime&, const FileTime&) = default;
};

// One file in MUSIC, paired with its entry in allsong.lst.
struct Song {
    std::string name;  // last path component, invalid UTF-8 shown as U+FFFD
    std::string index;
    std::string key;
    FileTime modified;

    friend bool operator==(const Song&, const Song&) = default;
};

struct SongNameKeys;  // song_order.cpp

// What is worked out from a folder and kept with it, so that neither a frame nor "Create playlists"
// computes again what it already has. Names and songs never change while a library lives, so the
// name keys and the section header are made once (the keys are shared by copies); `order` holds
// songOrder's result for the mode `orderedFor`, and setSortMode and moveSong drop it. Not part of
// the folder's value: caches always compare equal.
struct FolderCache {
    std::shared_ptr<const SongNameKeys> nameKeys;
    std::optional<SortMode> orderedFor;
    std::vector<std::size_t> order;
    std::string header;  // the folder list's section header

    friend bool operator==(const FolderCache&, const FolderCache&) { return true; }
};

// One future playlist: every song whose file lies directly in a folder of this name.
struct MusicFolder {
    std::string sortId;
    std::string playListId;
    std::string name;
    std::vector<Song> songs;  // in scan order
    std::optional<std::vector<std::size_t>> customOrder;
    SortMode sortMode = SortMode::NameAscending;
    mutable FolderCache cache;

    friend bool operator==(const MusicFolder&, const MusicFolder&) = default;
};

// A digest of a file's bytes, to tell within one run whether the file changed.
inline std::uint64_t contentDigest(std::string_view bytes) {
    return static_cast<std::uint64_t>(std::hash<std::string_view>{}(bytes)) ^ (bytes.size() * 0x9E3779B97F4A7C15ULL);
}

// A loaded drive.
struct Library {
    std::vector<MusicFolder> folders;       // ascending by name, byte order
    std::vector<PlTxtEntry> plTxtEntries;   // exactly what "Create playlists" writes as PL.TXT
    std::uint64_t allSongsDigest = 0;       // contentDigest of the allsong.lst that was loaded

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

// Appends every non-folder entry under `folder`: OS order, files before sub-folders, depth first.
// Reports Loading with the number of entries so far after each folder.
Result<void> scanMusic(const std::filesystem::path& folder, MusicScan& scan, const ProgressReport& report = {});

}  // namespace lapsong
