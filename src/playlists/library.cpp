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

namespace lapsong {

Song::Song(std::string name, std::string_view index, std::string_view key, FileTime modified)
    : name(std::move(name)), modified(modified), indexLength_(index.size()) {
    entry_.reserve(index.size() + key.size());
    entry_.append(index).append(key);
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
