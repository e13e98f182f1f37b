#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "playlists/library.h"
#include "playlists/sort_mode.h"

namespace lapsong {

struct SongNameKeys;  // name_sort.h

// What ordering one loaded folder works out: its songs' name keys and its order in each mode but
// a custom one. These depend only on the folder's songs, which never change once loaded, so each
// is worked out at most once per load and then shared by the window and "Create playlists", on
// their two threads: what one computed, the other finds. An entry, once set, is never replaced
// while the folder keeps its number of songs.
class OrderMemo {
public:
    // The folder's order in `mode`; Custom gives the scan order.
    std::shared_ptr<const std::vector<std::size_t>> order(const MusicFolder& folder, SortMode mode);

private:
    std::shared_ptr<const SongNameKeys> nameKeys(const MusicFolder& folder);

    std::mutex mutex_;  // held only to look an entry up or to set it, never while computing
    std::shared_ptr<const SongNameKeys> nameKeys_;
    std::array<std::shared_ptr<const std::vector<std::size_t>>, 5> orders_;  // by SortMode
};

// The order chosen for one folder: the only thing about a loaded folder that changes. A copy
// (what "Create playlists" takes) copies no positions, shares what was worked out for the folder,
// and goes on independently of the original.
struct FolderOrder {
    SortMode sortMode = SortMode::NameAscending;
    std::shared_ptr<const std::vector<std::size_t>> customOrder;  // none until the first switch to Custom or move
    std::shared_ptr<OrderMemo> memo = std::make_shared<OrderMemo>();

    // The mode and the custom order's positions; what was worked out does not count.
    friend bool operator==(const FolderOrder& a, const FolderOrder& b) {
        if (a.sortMode != b.sortMode || (a.customOrder == nullptr) != (b.customOrder == nullptr)) return false;
        return a.customOrder == nullptr || *a.customOrder == *b.customOrder;
    }
};

// The folder's songs in the order of `order`, as positions into `songs`. The name order is the
// one the load worked out; any other mode is computed on its first call after a load, then kept; the reference holds until the next setSortMode or
// moveSong on `order`. Calls on copies of one FolderOrder may come from two threads at once.
const std::vector<std::size_t>& songOrder(const MusicFolder& folder, const FolderOrder& order);

// songOrder as a share of it, which stays valid whatever later changes the folder's order.
std::shared_ptr<const std::vector<std::size_t>> sharedSongOrder(const MusicFolder& folder, const FolderOrder& order);

// Switches the mode; the first switch to Custom keeps the order that was shown.
void setSortMode(const MusicFolder& folder, FolderOrder& order, SortMode mode);

// Moves the song shown at `from` into gap `to` (0 = before the first row, n = after the last)
// and makes the result the folder's custom order. Dropping onto its own place changes nothing.
void moveSong(const MusicFolder& folder, FolderOrder& order, std::size_t from, std::size_t to);

}  // namespace lapsong
