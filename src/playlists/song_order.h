#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "playlists/library.h"
#include "playlists/song_names.h"
#include "playlists/sort_mode.h"

namespace lapsong {

struct SongNameKeys;  // song_order.cpp

// The order chosen for one folder: the only thing about a loaded folder that changes. Orders are
// shared and never changed in place, so a copy (what "Create playlists" takes of every folder's)
// copies no positions, and the copy and the original go on independently.
struct FolderOrder {
    SortMode sortMode = SortMode::NameAscending;
    std::shared_ptr<const std::vector<std::size_t>> customOrder;  // none until the first switch to Custom or move

    // What songOrder worked out, so that neither a frame nor "Create playlists" computes again what
    // it already has: the folder's name keys, and the order for the mode `orderedFor`.
    struct Cache {
        std::shared_ptr<const SongNameKeys> nameKeys;
        std::optional<SortMode> orderedFor;
        std::shared_ptr<const std::vector<std::size_t>> order;
    };
    mutable Cache cache;

    // The mode and the custom order's positions; the cache does not count.
    friend bool operator==(const FolderOrder& a, const FolderOrder& b) {
        if (a.sortMode != b.sortMode || (a.customOrder == nullptr) != (b.customOrder == nullptr)) return false;
        return a.customOrder == nullptr || *a.customOrder == *b.customOrder;
    }
};

// The folder's songs in the order of `order`, as positions into `songs`. Computed on the first
// call after a load or a change of mode or custom order, then kept in `order`; the reference holds
// until the next setSortMode or moveSong on it. Not for two threads at once on one FolderOrder.
const std::vector<std::size_t>& songOrder(const MusicFolder& folder, const FolderOrder& order);

// songOrder as a share of it, which stays valid whatever later changes the folder's order.
std::shared_ptr<const std::vector<std::size_t>> sharedSongOrder(const MusicFolder& folder, const FolderOrder& order);

// Switches the mode; the first switch to Custom keeps the order that was shown.
void setSortMode(const MusicFolder& folder, FolderOrder& order, SortMode mode);

// Moves the song shown at `from` into gap `to` (0 = before the first row, n = after the last)
// and makes the result the folder's custom order. Dropping onto its own place changes nothing.
void moveSong(const MusicFolder& folder, FolderOrder& order, std::size_t from, std::size_t to);

}  // namespace lapsong
