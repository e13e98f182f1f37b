/*
 * Works out and hands out a loaded folder's song order in each mode. order first takes the
 * folder's load-time name order, then the memo's stored slot, and otherwise sorts with name keys
 * that nameKeys builds; both release the mutex while computing and keep whichever result was
 * stored first. songOrder and sharedSongOrder prefer a stored custom order, while setSortMode and
 * moveSong change only the FolderOrder itself.
 */
#include "playlists/song_order.h"

#include <memory>
#include <utility>

#include "playlists/name_sort.h"

namespace lapsong {

std::shared_ptr<const SongNameKeys> OrderMemo::nameKeys(const MusicFolder& folder) {
    {
        const std::scoped_lock lock(mutex_);
        // Keys whose count no longer matches the folder's songs are treated as stale and rebuilt.
        if (nameKeys_ && nameKeys_->count() == folder.songs.size()) return nameKeys_;
    }
    auto made = makeNameKeys(folder.songs);
    const std::scoped_lock lock(mutex_);
    // The other thread may have been quicker: the keys it set stay, so that every order is made
    // from one set.
    if (!nameKeys_ || nameKeys_->count() != folder.songs.size()) nameKeys_ = std::move(made);
    return nameKeys_;
}

std::shared_ptr<const std::vector<std::size_t>> OrderMemo::order(const MusicFolder& folder, SortMode mode) {
    // The load worked it out already.
    if (mode == SortMode::NameAscending && folder.nameOrder && folder.nameOrder->size() == folder.songs.size()) {
        return folder.nameOrder;
    }
    // at() throws for a mode value outside the five slots.
    auto& slot = orders_.at(static_cast<std::size_t>(mode));
    {
        const std::scoped_lock lock(mutex_);
        if (slot && slot->size() == folder.songs.size()) return slot;
    }
    std::shared_ptr<const SongNameKeys> keys;
    // Custom is sorted without name keys and is given the empty key set.
    if (mode != SortMode::Custom) keys = nameKeys(folder);
    static const SongNameKeys kNoKeys;
    auto made = std::make_shared<const std::vector<std::size_t>>(sortedPositions(folder, mode, keys ? *keys : kNoKeys));
    const std::scoped_lock lock(mutex_);
    if (!slot || slot->size() != folder.songs.size()) slot = std::move(made);
    return slot;
}

const std::vector<std::size_t>& songOrder(const MusicFolder& folder, const FolderOrder& order) {
    if (order.sortMode == SortMode::Custom && order.customOrder) return *order.customOrder;
    // The memo keeps what it hands out for as long as it lives.
    return *order.memo->order(folder, order.sortMode);
}

std::shared_ptr<const std::vector<std::size_t>> sharedSongOrder(const MusicFolder& folder, const FolderOrder& order) {
    if (order.sortMode == SortMode::Custom && order.customOrder) return order.customOrder;
    return order.memo->order(folder, order.sortMode);
}

void setSortMode(const MusicFolder& folder, FolderOrder& order, SortMode mode) {
    if (mode == order.sortMode) return;
    // The first switch to Custom freezes the order shown in the old mode as the custom order.
    if (mode == SortMode::Custom && !order.customOrder) order.customOrder = sharedSongOrder(folder, order);
    order.sortMode = mode;
}

void moveSong(const MusicFolder& folder, FolderOrder& chosen, std::size_t from, std::size_t to) {
    // Gaps from and from+1 border the row itself, so dropping there leaves the order unchanged.
    if (to == from || to == from + 1) return;
    // The editor only passes rows and gaps it drew; anything else is ignored.
    if (from >= folder.songs.size() || to > folder.songs.size()) return;
    std::vector<std::size_t> order = songOrder(folder, chosen);
    const std::size_t moved = order[from];
    order.erase(order.begin() + static_cast<std::ptrdiff_t>(from));
    // Example with rows a,b,c,d,e, from 1 and to 4: erasing b shifts later gaps down, so b goes in
    // at 3, giving a,c,d,b,e.
    if (from < to) --to;
    order.insert(order.begin() + static_cast<std::ptrdiff_t>(to), moved);
    // A new vector, so shares already handed out by sharedSongOrder keep the earlier order.
    chosen.customOrder = std::make_shared<const std::vector<std::size_t>>(std::move(order));
    chosen.sortMode = SortMode::Custom;
}

}  // namespace lapsong
