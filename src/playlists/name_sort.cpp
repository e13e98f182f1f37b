#include "playlists/name_sort.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <numeric>
#include <string>

#include "playlists/song_names.h"

namespace lapsong {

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

namespace {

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

std::vector<KeyedSong> keyedSongs(const MusicFolder& folder, const SongNameKeys& keys) {
    std::vector<KeyedSong> songs(folder.songs.size());
    for (std::size_t position = 0; position < songs.size(); ++position) songs[position] = keyedSong(keys, position);
    return songs;
}

// Ties go by position, which makes the result that of a stable sort by the mode's comparison.
template <typename Less>
std::vector<std::size_t> sortedBy(std::vector<KeyedSong> songs, Less less) {
    std::sort(songs.begin(), songs.end(), less);
    std::vector<std::size_t> order(songs.size());
    for (std::size_t i = 0; i < songs.size(); ++i) order[i] = songs[i].position;
    return order;
}

std::vector<std::size_t> byDate(const MusicFolder& folder, const SongNameKeys& keys, bool newestFirst) {
    const auto& files = folder.songs;
    return sortedBy(keyedSongs(folder, keys), [&](const KeyedSong& x, const KeyedSong& y) {
        const FileTime& timeX = files[x.position].modified;
        const FileTime& timeY = files[y.position].modified;
        if (timeX != timeY) return newestFirst ? timeX > timeY : timeX < timeY;
        // Equal times: by name, A to Z, in both date modes.
        const int byName = compareKeys(x, y);
        return byName != 0 ? byName < 0 : x.position < y.position;
    });
}

}  // namespace

std::vector<std::size_t> sortedPositions(const MusicFolder& folder, SortMode mode, const SongNameKeys& keys) {
    std::vector<std::size_t> order(folder.songs.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    if (order.size() < 2) return order;
    switch (mode) {
        case SortMode::NameAscending:
            return sortedBy(keyedSongs(folder, keys), [](const KeyedSong& x, const KeyedSong& y) {
                const int byName = compareKeys(x, y);
                return byName != 0 ? byName < 0 : x.position < y.position;
            });
        case SortMode::NameDescending:
            // Not the reverse of A to Z: equal names keep their scan order here too.
            return sortedBy(keyedSongs(folder, keys), [](const KeyedSong& x, const KeyedSong& y) {
                const int byName = compareKeys(y, x);
                return byName != 0 ? byName < 0 : x.position < y.position;
            });
        case SortMode::DateNewestFirst: return byDate(folder, keys, true);
        case SortMode::DateOldestFirst: return byDate(folder, keys, false);
        case SortMode::Custom: break;  // the scan order
    }
    return order;
}

}  // namespace lapsong
