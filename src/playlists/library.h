#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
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

// One file in MUSIC. Its entry in allsong.lst is kept by its folder (SongEntries).
struct Song {
    std::string name;  // last path component, invalid UTF-8 shown as U+FFFD
    FileTime modified;

    friend bool operator==(const Song&, const Song&) = default;
};

// One song's entry in allsong.lst as a playlist file holds it. When `joined`, the index and the key
// need no escape and lie one after the other with what a playlist file puts between them
// (json::kIndexToKey), to be copied at once.
struct SongEntry {
    std::string_view index;
    std::string_view key;
    bool joined = false;

    // The index, what comes between, and the key; only when joined.
    std::string_view indexToKey() const {
        return {index.data(), static_cast<std::size_t>(key.data() + key.size() - index.data())};
    }
};

// The index and key that allsong.lst gives each song of a folder, only ever written back as they
// are. A drive holds up to a million songs: all of a folder's entries lie end to end in one block,
// in the order they were set, which the load makes the name order, the order a playlist is
// written in most often. Each position is set once.
class SongEntries {
public:
    // Sets the entry of the song at `position`, which grows the list as needed.
    void set(std::size_t position, std::string_view index, std::string_view key);
    // Adds the entry of the next song.
    void add(std::string_view index, std::string_view key) { set(starts_.size(), index, key); }
    void reserve(std::size_t songs, std::size_t bytes);

    std::size_t size() const { return starts_.size(); }
    SongEntry entry(std::size_t position) const;
    std::string_view index(std::size_t position) const { return entry(position).index; }
    std::string_view key(std::size_t position) const { return entry(position).key; }

    // Where an entry lies, and where that is noted: what to fetch ahead of reading one.
    const char* where(std::size_t position) const { return bytes_.data() + starts_[position]; }
    const std::size_t* whereNoted(std::size_t position) const { return starts_.data() + position; }

    // Equal when every song's entry is, however they are laid out.
    friend bool operator==(const SongEntries& a, const SongEntries& b);

private:
    // Per entry: the index's length and whether it is joined, the key's length, then the texts.
    std::string bytes_;
    std::vector<std::size_t> starts_;  // by song position
};

// One future playlist: every song whose file lies directly in a folder of this name. Never changes
// once loaded; the order chosen for it is a FolderOrder (song_order.h), kept beside it.
struct MusicFolder {
    std::string sortId;
    std::string playListId;
    std::string name;
    std::vector<Song> songs;  // in scan order
    SongEntries entries;      // by position in `songs`
    // The songs in name order, as positions into `songs`: worked out once by the load, which has to
    // sort them anyway to lay out their entries; absent in a folder made otherwise.
    std::shared_ptr<const std::vector<std::size_t>> nameOrder;

    // Appends a song with its entry.
    void addSong(Song song, std::string_view index, std::string_view key);

    // The name order is derived from the songs and does not count.
    friend bool operator==(const MusicFolder& a, const MusicFolder& b) {
        return a.sortId == b.sortId && a.playListId == b.playListId && a.name == b.name && a.songs == b.songs &&
               a.entries == b.entries;
    }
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
