#include "playlists/library.h"

// Header-only: nothing more to link or to ship.
#define XXH_INLINE_ALL
#include <xxhash.h>

#include <cstdint>
#include <iterator>
#include <utility>

#include <fmt/format.h>

#include "playlists/drive_layout.h"
#include "playlists/file_access.h"
#include "playlists/folder_scan.h"
#include "playlists/json_text.h"

namespace lapsong {

void SongEntries::append(std::size_t position, std::string_view index, std::string_view key) {
    if (!bytes_.empty()) bytes_.push_back(',');
    const std::size_t start = bytes_.size();
    const std::size_t size = json::songRecordSize(index, key);
    bytes_.resize_and_overwrite(start + size, [&](char* data, std::size_t) {
        return static_cast<std::size_t>(json::putSongRecord(data + start, index, key) - data);
    });
    spans_[position] = Span{start, bytes_.size() - start};
}

void SongEntries::layOut(std::shared_ptr<const std::vector<std::size_t>> order, const EntryOf& entryOf) {
    *this = {};
    std::size_t bytes = 0;
    for (const std::size_t position : *order) {
        const auto [index, key] = entryOf(position);
        bytes += json::songRecordSize(index, key) + 1;
    }
    bytes_.reserve(bytes);
    spans_.resize(order->size());
    for (const std::size_t position : *order) {
        const auto [index, key] = entryOf(position);
        append(position, index, key);
    }
    layout_ = std::move(order);
}

void SongEntries::add(std::string_view index, std::string_view key) {
    layout_.reset();
    spans_.emplace_back();
    append(spans_.size() - 1, index, key);
}

SongRef SongEntries::entry(std::size_t position) const {
    // Read back as the playlist's reader reads it.
    auto read = readAllSongs(fmt::format(R"({{"musicNum":"00000001","musicList":[{}]}})", record(position)));
    return read && read->musicList.size() == 1 ? std::move(read->musicList.front()) : SongRef{};
}

bool operator==(const SongEntries& a, const SongEntries& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a.record(i) != b.record(i)) return false;
    }
    return true;
}

void MusicFolder::addSong(Song song, std::string_view index, std::string_view key) {
    songs.push_back(std::move(song));
    entries.add(index, key);
}

// XXH3 reads the bytes many at a time: a song index of megabytes is checked before every create.
std::uint64_t contentDigest(std::string_view bytes) { return XXH3_64bits(bytes.data(), bytes.size()); }

bool looksLikeHeadphones(const std::filesystem::path& drive) {
    return isFolder(musicFolder(drive)) && isRegularFile(systemFolder(drive) / kAllSongsFileName);
}

namespace {

std::uint32_t addFolder(MusicScan& scan, std::filesystem::path folder) {
    scan.folders.push_back(std::move(folder));
    return static_cast<std::uint32_t>(scan.folders.size() - 1);
}

}  // namespace

std::filesystem::path MusicScan::pathOf(const Entry& entry) const {
    return folders[entry.folder] / pathOfName(entry.name);
}

// Depth first with an explicit stack, so a deeply nested tree cannot exhaust the call stack.
// Sub-folders go onto the stack in reverse, so they come off in listing order, each one finished
// (with everything below it) before the next: the same order as scanning them recursively.
Result<void> scanMusic(const std::filesystem::path& folder, MusicScan& scan, const ProgressReport& report,
                       std::stop_token stop) {
    std::vector<std::filesystem::path> pending;
    FolderWalk walk;
    auto top = scanOneFolder(addFolder(scan, folder), true, scan, walk);
    if (!top) return fail(top.error());
    reportProgress(report, ProgressStage::Loading, scan.entries.size(), 0);
    pending.assign(std::make_move_iterator(top->rbegin()), std::make_move_iterator(top->rend()));
    while (!pending.empty()) {
        if (stop.stop_requested()) return fail(std::string(kScanStopped));
        std::filesystem::path next = std::move(pending.back());
        pending.pop_back();
        auto subfolders = scanOneFolder(addFolder(scan, std::move(next)), false, scan, walk);
        if (!subfolders) return fail(subfolders.error());
        reportProgress(report, ProgressStage::Loading, scan.entries.size(), 0);
        pending.insert(pending.end(), std::make_move_iterator(subfolders->rbegin()),
                       std::make_move_iterator(subfolders->rend()));
    }
    return {};
}

}  // namespace lapsong
