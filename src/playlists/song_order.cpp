#include "playlists/song_order.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <numeric>
#include <string>

namespace lapsong {

// Every song's name key, end to end in one buffer: keys[k] is bytes[starts[k], starts[k + 1]).
struct SongNameKeys {
    std::string bytes;
    std::vector<std::size_t> starts;

    std::size_t count() const { return starts.empty() ? 0 : starts.size() - 1; }
};

namespace {

std::shared_ptr<const SongNameKeys> makeNameKeys(const std::vector<Song>& songs) {
    auto keys = std::make_shared<SongNameKeys>();
    std::size_t nameBytes = 0;
    for (const Song& song : songs) nameBytes += song.name.size();
    keys->bytes.reserve(nameBytes + nameBytes / 8 + 16);
    keys->starts.reserve(songs.size() + 1);
    keys->starts.push_back(0);
    for (const Song& song : songs) {
        appendSongNameKey(song.name, keys->bytes);
        keys->starts.push_back(keys->bytes.size());
    }
    // Kept as long as the folder's order: not a byte more than the keys take.
    keys->bytes.shrink_to_fit();
    return keys;
}

const SongNameKeys& nameKeysOf(const MusicFolder& folder, const FolderOrder& order) {
    FolderOrder::Cache& cache = order.cache;
    if (!cache.nameKeys || cache.nameKeys->count() != folder.songs.size()) cache.nameKeys = makeNameKeys(folder.songs);
    return *cache.nameKeys;
}

// A song's key as the sort handles it: the first eight bytes as one number (most significant
// first, zero-padded), so most comparisons never touch the key bytes themselves.
struct KeyedSong {
    std::uint64_t head = 0;
    const char* key = nullptr;
    std::uint32_t length = 0;
    std::uint32_t position = 0;
};

KeyedSong keyedSong(const SongNameKeys& keys, std::size_t position) {
    KeyedSong song;
    song.key = keys.bytes.data() + keys.starts[position];
    song.length = static_cast<std::uint32_t>(keys.starts[position + 1] - keys.starts[position]);
    song.position = static_cast<std::uint32_t>(position);
    for (std::uint32_t i = 0; i < 8; ++i) {
        song.head = (song.head << 8) | (i < song.length ? static_cast<std::uint8_t>(song.key[i]) : 0u);
    }
    return song;
}

// Byte order of the whole keys: equal heads mean equal first bytes, padding included, so the
// rest and then the lengths decide.
int compareKeys(const KeyedSong& x, const KeyedSong& y) {
    if (x.head != y.head) return x.head < y.head ? -1 : 1;
    const std::uint32_t common = std::min(x.length, y.length);
    if (common > 8) {
        if (const int bytes = std::memcmp(x.key + 8, y.key + 8, common - 8); bytes != 0) return bytes;
    }
    return x.length < y.length ? -1 : x.length > y.length ? 1 : 0;
}

std::vector<KeyedSong> keyedSongs(const MusicFolder& folder, const FolderOrder& order) {
    const SongNameKeys& keys = nameKeysOf(folder, order);
    std::vector<KeyedSong> songs(folder.songs.size());
    for (std::size_t position = 0; position < songs.size(); ++position) songs[position] = keyedSong(keys, position);
    return songs;
}

// Ties go by position, which makes the result that of a stable sort by the mode's comparison.
template <typename Less>
std::vector<std::size_t> sortedPositions(std::vector<KeyedSong> songs, Less less) {
    std::sort(songs.begin(), songs.end(), less);
    std::vector<std::size_t> order(songs.size());
    for (std::size_t i = 0; i < songs.size(); ++i) order[i] = songs[i].position;
    return order;
}

std::vector<std::size_t> byDate(const MusicFolder& folder, const FolderOrder& chosen, bool newestFirst) {
    const auto& files = folder.songs;
    return sortedPositions(keyedSongs(folder, chosen), [&](const KeyedSong& x, const KeyedSong& y) {
        const FileTime& timeX = files[x.position].modified;
        const FileTime& timeY = files[y.position].modified;
        if (timeX != timeY) return newestFirst ? timeX > timeY : timeX < timeY;
        // Equal times: by name, A to Z, in both date modes.
        const int byName = compareKeys(x, y);
        return byName != 0 ? byName < 0 : x.position < y.position;
    });
}

std::vector<std::size_t> computeOrder(const MusicFolder& folder, const FolderOrder& chosen) {
    std::vector<std::size_t> order(folder.songs.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    if (order.size() < 2) return order;
    switch (chosen.sortMode) {
        case SortMode::NameAscending:
            return sortedPositions(keyedSongs(folder, chosen), [](const KeyedSong& x, const KeyedSong& y) {
                const int byName = compareKeys(x, y);
                return byName != 0 ? byName < 0 : x.position < y.position;
            });
        case SortMode::NameDescending:
            // Not the reverse of A to Z: equal names keep their scan order here too.
            return sortedPositions(keyedSongs(folder, chosen), [](const KeyedSong& x, const KeyedSong& y) {
                const int byName = compareKeys(y, x);
                return byName != 0 ? byName < 0 : x.position < y.position;
            });
        case SortMode::DateNewestFirst: return byDate(folder, chosen, true);
        case SortMode::DateOldestFirst: return byDate(folder, chosen, false);
        case SortMode::Custom: break;  // no stored order: the scan order
    }
    return order;
}

void forgetOrder(FolderOrder& chosen) {
    chosen.cache.orderedFor.reset();
    chosen.cache.order.reset();
}

}  // namespace

const std::vector<std::size_t>& songOrder(const MusicFolder& folder, const FolderOrder& order) {
    if (order.sortMode == SortMode::Custom && order.customOrder) return *order.customOrder;
    FolderOrder::Cache& cache = order.cache;
    if (cache.orderedFor != order.sortMode || !cache.order || cache.order->size() != folder.songs.size()) {
        cache.order = std::make_shared<const std::vector<std::size_t>>(computeOrder(folder, order));
        cache.orderedFor = order.sortMode;
    }
    return *cache.order;
}

std::shared_ptr<const std::vector<std::size_t>> sharedSongOrder(const MusicFolder& folder, const FolderOrder& order) {
    songOrder(folder, order);
    return order.sortMode == SortMode::Custom && order.customOrder ? order.customOrder : order.cache.order;
}

void setSortMode(const MusicFolder& folder, FolderOrder& order, SortMode mode) {
    if (mode == order.sortMode) return;
    if (mode == SortMode::Custom && !order.customOrder) {
        order.customOrder = std::make_shared<const std::vector<std::size_t>>(songOrder(folder, order));
    }
    order.sortMode = mode;
    forgetOrder(order);
}

void moveSong(const MusicFolder& folder, FolderOrder& chosen, std::size_t from, std::size_t to) {
    if (to == from || to == from + 1) return;
    // The editor only passes rows and gaps it drew; anything else is ignored.
    if (from >= folder.songs.size() || to > folder.songs.size()) return;
    std::vector<std::size_t> order = songOrder(folder, chosen);
    const std::size_t moved = order[from];
    order.erase(order.begin() + static_cast<std::ptrdiff_t>(from));
    if (from < to) --to;
    order.insert(order.begin() + static_cast<std::ptrdiff_t>(to), moved);
    chosen.customOrder = std::make_shared<const std::vector<std::size_t>>(std::move(order));
    chosen.sortMode = SortMode::Custom;
    forgetOrder(chosen);
}

}  // namespace lapsong
