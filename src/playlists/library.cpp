#include "playlists/library.h"

// Header-only: nothing more to link or to ship.
#define XXH_INLINE_ALL
#include <xxhash.h>

#include <cstdint>
#include <iterator>
#include <utility>

#include "playlists/drive_layout.h"
#include "playlists/file_access.h"
#include "playlists/folder_scan.h"
#include "playlists/json_text.h"

namespace lapsong {

namespace {

// Lengths take one byte below 128, and no limit holds above it.
constexpr unsigned kMoreBit = 0x80;

void putLength(std::string& bytes, std::size_t length) {
    while (length >= kMoreBit) {
        bytes.push_back(static_cast<char>((length & (kMoreBit - 1)) | kMoreBit));
        length >>= 7;
    }
    bytes.push_back(static_cast<char>(length));
}

std::size_t takeLength(const char*& at) {
    std::size_t length = 0;
    for (unsigned shift = 0;; shift += 7) {
        const auto byte = static_cast<unsigned char>(*at++);
        length |= static_cast<std::size_t>(byte & (kMoreBit - 1)) << shift;
        if ((byte & kMoreBit) == 0) return length;
    }
}

}  // namespace

void SongEntries::set(std::size_t position, std::string_view index, std::string_view key) {
    if (position >= starts_.size()) starts_.resize(position + 1);
    starts_[position] = bytes_.size();
    const bool joined = json::needsNoEscape(index) && json::needsNoEscape(key);
    putLength(bytes_, (index.size() << 1) | (joined ? 1 : 0));
    putLength(bytes_, key.size());
    bytes_.append(index);
    if (joined) bytes_.append(json::kIndexToKey);
    bytes_.append(key);
}

SongEntry SongEntries::entry(std::size_t position) const {
    const char* at = where(position);
    const std::size_t indexField = takeLength(at);
    const std::size_t keyLength = takeLength(at);
    const std::size_t indexLength = indexField >> 1;
    const bool joined = (indexField & 1) != 0;
    const char* key = at + indexLength + (joined ? json::kIndexToKey.size() : 0);
    return {{at, indexLength}, {key, keyLength}, joined};
}

void SongEntries::reserve(std::size_t songs, std::size_t bytes) {
    starts_.reserve(songs);
    bytes_.reserve(bytes);
}

bool operator==(const SongEntries& a, const SongEntries& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const SongEntry x = a.entry(i);
        const SongEntry y = b.entry(i);
        if (x.index != y.index || x.key != y.key) return false;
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
