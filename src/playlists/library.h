#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <stop_token>
#include <string_view>
#include <utility>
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

// The index and key that allsong.lst gives each song of a folder, only ever written back as they
// are, each kept as the record a playlist file holds for it ({"index":…,"key":…}, escaped as the
// playlist writer escapes). A drive holds up to a million songs: the records lie end to end in one
// block, a comma between each two. Laid out in one order, as the load lays them out in name order,
// they are the songs part of a playlist in that order, to be written as it lies.
class SongEntries {
public:
    // A song's index and key, by its position.
    using EntryOf = std::function<std::pair<std::string_view, std::string_view>(std::size_t position)>;

    // Sets every song's entry, in `order`.
    void layOut(std::shared_ptr<const std::vector<std::size_t>> order, const EntryOf& entryOf);
    // Adds the entry of the next song.
    void add(std::string_view index, std::string_view key);

    std::size_t size() const { return spans_.size(); }
    std::string_view record(std::size_t position) const {
        return {bytes_.data() + spans_[position].start, spans_[position].size};
    }
    // The index and key as allsong.lst gave them.
    SongRef entry(std::size_t position) const;
    // The records of the songs in `order` as one run of bytes, when they lie so; empty otherwise.
    std::string_view run(std::span<const std::size_t> order) const {
        const bool laidOut = layout_ && order.data() == layout_->data() && order.size() == layout_->size();
        return laidOut ? std::string_view(bytes_) : std::string_view();
    }

    // Where a record lies, and where that is noted: what to fetch ahead of reading one.
    const char* where(std::size_t position) const { return bytes_.data() + spans_[position].start; }
    const void* whereNoted(std::size_t position) const { return spans_.data() + position; }

    // Equal when every song's record is, however they are laid out.
    friend bool operator==(const SongEntries& a, const SongEntries& b);

private:
    struct Span {
        std::size_t start = 0;
        std::size_t size = 0;
    };
    void append(std::size_t position, std::string_view index, std::string_view key);

    std::string bytes_;
    std::vector<Span> spans_;  // by song position
    std::shared_ptr<const std::vector<std::size_t>> layout_;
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
