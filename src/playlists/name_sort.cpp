#include "playlists/name_sort.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <numeric>
#include <string>
#include <string_view>
#include <utility>

#include "playlists/song_names.h"

namespace lapsong {

void SongNameKeys::FreeBytes::operator()(char* bytes) const { std::free(bytes); }

namespace {

// The block the keys are written into. It grows, and at the end shrinks to what the keys take,
// with realloc, which does both in place where it can: no copy of the keys, and no slack kept
// for as long as the folder stays loaded.
class KeyBlock {
public:
    explicit KeyBlock(std::size_t capacity) { resize(capacity); }

    // Where the next bytes go, with room for `more` of them.
    char* room(std::size_t more) {
        if (capacity_ - size_ < more) resize(std::max(size_ + more, capacity_ + capacity_ / 2));
        return bytes_.get() + size_;
    }
    void endAt(const char* end) { size_ = static_cast<std::size_t>(end - bytes_.get()); }
    std::size_t size() const { return size_; }

    std::unique_ptr<char[], SongNameKeys::FreeBytes> release() && {
        resize(size_);
        return std::move(bytes_);
    }

private:
    void resize(std::size_t capacity) {
        void* moved = std::realloc(bytes_.get(), std::max<std::size_t>(capacity, 1));
        if (moved == nullptr) throw std::bad_alloc();  // as a std::string would; the old block stays owned
        (void)bytes_.release();
        bytes_.reset(static_cast<char*>(moved));
        capacity_ = capacity;
    }

    std::unique_ptr<char[], SongNameKeys::FreeBytes> bytes_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// How many bytes two strings start with alike, up to `limit`.
std::size_t commonStart(std::string_view a, std::string_view b, std::size_t limit) {
    limit = std::min({limit, a.size(), b.size()});
    std::size_t same = 0;
    while (same + 8 <= limit) {
        std::uint64_t wordA = 0;
        std::uint64_t wordB = 0;
        std::memcpy(&wordA, a.data() + same, 8);
        std::memcpy(&wordB, b.data() + same, 8);
        if (wordA != wordB) break;
        same += 8;
    }
    while (same < limit && a[same] == b[same]) ++same;
    return same;
}

// Where every name may be cut so that its key is the key of the part before, the same for all,
// followed by the key of the rest: the end of the bytes all names start with, moved back out of a
// number, which may go on differently in each name. (A start that ends within a character has no
// key the quick way, so then nothing is left out.)
std::size_t sharedNameStart(const std::vector<Song>& songs) {
    if (songs.size() < 2) return 0;
    const std::string_view first = songs.front().name;
    std::size_t shared = first.size();
    for (std::size_t k = 1; k < songs.size() && shared > 0; ++k) shared = commonStart(first, songs[k].name, shared);
    while (shared > 0 && first[shared - 1] >= '0' && first[shared - 1] <= '9') --shared;
    return shared;
}

// The keys of the names past their first `cut` bytes, whose key is `sharedKey`; nothing when the
// key of some name does not start with `sharedKey` after all (an accent at the start of its rest
// that composes with the character before it).
std::shared_ptr<SongNameKeys> keysPast(const std::vector<Song>& songs, std::size_t cut, std::string_view sharedKey,
                                       std::size_t narrowLimit) {
    std::size_t restBytes = 0;
    for (const Song& song : songs) restBytes += song.name.size() - cut;
    auto keys = std::make_shared<SongNameKeys>();
    const auto addStart = [&keys, narrowLimit](std::size_t start) {
        if (keys->wideStarts.empty() && start <= narrowLimit) {
            keys->starts.push_back(static_cast<std::uint32_t>(start));
            return;
        }
        if (keys->wideStarts.empty()) {
            keys->wideStarts.reserve(keys->starts.capacity());
            keys->wideStarts.assign(keys->starts.begin(), keys->starts.end());
            keys->starts = {};
        }
        keys->wideStarts.push_back(start);
    };
    keys->starts.reserve(songs.size() + 1);
    addStart(0);
    std::string general;
    // Keys run a little longer than their names: each number gains two to three bytes.
    KeyBlock block(restBytes + restBytes / 4 + 64);
    for (const Song& song : songs) {
        const std::string_view rest = std::string_view(song.name).substr(cut);
        if (const char* end = writeSimpleSongNameKey(rest, block.room(simpleKeyRoom(rest.size())))) {
            block.endAt(end);
        } else {
            general.clear();
            appendSongNameKey(song.name, general);
            if (!general.starts_with(sharedKey)) return nullptr;
            const std::size_t length = general.size() - sharedKey.size();
            char* into = block.room(length);
            std::copy_n(general.data() + sharedKey.size(), length, into);
            block.endAt(into + length);
        }
        addStart(block.size());
    }
    keys->bytes = std::move(block).release();
    return keys;
}

}  // namespace

std::shared_ptr<const SongNameKeys> makeNameKeys(const std::vector<Song>& songs, std::size_t narrowLimit) {
    // A box set's names all start with the same long title: its key is left out of every key.
    if (const std::size_t cut = sharedNameStart(songs); cut > 0) {
        const std::string_view shared = std::string_view(songs.front().name).substr(0, cut);
        std::string sharedKey(simpleKeyRoom(cut), '\0');
        if (const char* end = writeSimpleSongNameKey(shared, sharedKey.data())) {
            sharedKey.resize(static_cast<std::size_t>(end - sharedKey.data()));
            if (auto keys = keysPast(songs, cut, sharedKey, narrowLimit)) return keys;
        }
    }
    return keysPast(songs, 0, {}, narrowLimit);
}

namespace {

// How a key goes on past the eight bytes at hand: it ends within them after 0 to 8 bytes, or it
// goes on. Of two keys whose bytes agree that far, the one that ends first is a prefix of the
// other, so the tag orders them.
constexpr std::uint64_t kGoesOn = 9;

// One song as the sort sees it at some depth into the keys, all of whose keys agree before that
// depth: the eight key bytes from there as one number (most significant first, zero-padded), then
// the tag and the song's position. Comparing entries compares the keys from the depth on as far
// as those eight bytes go, and ties go by position. Descending, the number and the tag are turned
// upside down, the position is not.
struct Entry {
    std::uint64_t chunk = 0;
    std::uint64_t rest = 0;  // tag << 32 | position

    std::uint32_t position() const { return static_cast<std::uint32_t>(rest); }
    friend bool operator<(const Entry& x, const Entry& y) {
        return x.chunk != y.chunk ? x.chunk < y.chunk : x.rest < y.rest;
    }
};

std::uint64_t bigEndian(std::uint64_t word) {
    if constexpr (std::endian::native == std::endian::little) return std::byteswap(word);
    return word;
}

// How many bytes every key starts with alike (names whose shared start differs in case, say):
// the sort never looks at them.
std::size_t sharedPrefix(const SongNameKeys& keys) {
    const std::string_view first = keys.key(0);
    std::size_t shared = first.size();
    for (std::size_t k = 1; k < keys.count() && shared > 0; ++k) shared = commonStart(first, keys.key(k), shared);
    return shared;
}

// Groups this small are sorted by comparison; larger ones by their bytes, which costs a few passes
// over the group but no mispredicted branch per comparison.
constexpr std::size_t kRadixFrom = 128;

// Sorts entries that stand in position order by chunk and tag, equal ones staying in that order:
// least significant byte first, one counting pass for each byte in which they differ.
void radixSort(Entry* first, Entry* last, Entry* spare) {
    const auto count = static_cast<std::size_t>(last - first);
    constexpr std::size_t kTag = 8;
    std::array<std::array<std::uint32_t, 256>, kTag + 1> counts{};
    for (const Entry* entry = first; entry != last; ++entry) {
        for (std::size_t b = 0; b < kTag; ++b) ++counts[b][(entry->chunk >> (8 * b)) & 0xFF];
        ++counts[kTag][entry->rest >> 32];
    }
    Entry* from = first;
    Entry* to = spare;
    const auto pass = [&](std::size_t digit, auto digitOf) {
        auto& offsets = counts[digit];
        if (offsets[digitOf(*from)] == count) return;  // all alike
        std::uint32_t sum = 0;
        for (std::uint32_t& offset : offsets) sum += std::exchange(offset, sum);
        for (const Entry* entry = from; entry != from + count; ++entry) to[offsets[digitOf(*entry)]++] = *entry;
        std::swap(from, to);
    };
    pass(kTag, [](const Entry& entry) { return entry.rest >> 32; });
    for (std::size_t b = 0; b < kTag; ++b) {
        pass(b, [b](const Entry& entry) { return (entry.chunk >> (8 * b)) & 0xFF; });
    }
    if (from != first) std::copy(from, from + count, first);
}

class NameSort {
public:
    NameSort(const SongNameKeys& keys, bool descending)
        : keys_(keys), flip_(descending ? ~std::uint64_t{0} : 0), goesOn_(descending ? 0 : kGoesOn) {}

    // Every song, in the order of its key (then its position).
    std::vector<Entry> sorted() const {
        const std::size_t count = keys_.count();
        std::vector<Entry> entries(count);
        const std::size_t shared = sharedPrefix(keys_);
        for (std::size_t position = 0; position < count; ++position) {
            entries[position] = entryAt(static_cast<std::uint32_t>(position), shared);
        }
        // Most significant digit first: a group of entries whose keys agree before its depth is
        // sorted by the eight bytes from there, and each run that still agrees and goes on is a
        // group one chunk deeper.
        struct Group {
            Entry* first;
            Entry* last;
            std::size_t depth;
        };
        std::vector<Group> pending{{entries.data(), entries.data() + count, shared}};
        std::vector<Entry> spare(count >= kRadixFrom ? count : 0);
        while (!pending.empty()) {
            auto [first, last, depth] = pending.back();
            pending.pop_back();
            // A stretch that every key of the group shares needs no sorting.
            while (std::all_of(first + 1, last,
                               [&](const Entry& entry) {
                                   return entry.chunk == first->chunk && (entry.rest >> 32) == goesOn_;
                               }) &&
                   (first->rest >> 32) == goesOn_) {
                depth += 8;
                refill(first, last, depth);
            }
            if (static_cast<std::size_t>(last - first) >= kRadixFrom) {
                radixSort(first, last, spare.data());
            } else {
                std::sort(first, last);
            }
            for (Entry* run = first; run != last;) {
                Entry* runEnd = run + 1;
                while (runEnd != last && runEnd->chunk == run->chunk && (runEnd->rest >> 32) == (run->rest >> 32)) {
                    ++runEnd;
                }
                if (runEnd - run > 1 && (run->rest >> 32) == goesOn_) {
                    refill(run, runEnd, depth + 8);
                    pending.push_back({run, runEnd, depth + 8});
                }
                run = runEnd;
            }
        }
        return entries;
    }

private:
    Entry entryAt(std::uint32_t position, std::size_t depth) const {
        const std::size_t start = keys_.start(position);
        const std::size_t left = keys_.start(position + 1) - start - depth;
        std::uint64_t chunk = 0;
        std::uint64_t tag = kGoesOn;
        if (left > 8) {
            std::memcpy(&chunk, keys_.bytes.get() + start + depth, 8);
        } else {
            std::memcpy(&chunk, keys_.bytes.get() + start + depth, left);
            tag = left;
        }
        if (flip_ != 0) tag = kGoesOn - tag;
        return {bigEndian(chunk) ^ flip_, (tag << 32) | position};
    }

    void refill(Entry* first, Entry* last, std::size_t depth) const {
        for (Entry* entry = first; entry != last; ++entry) *entry = entryAt(entry->position(), depth);
    }

    const SongNameKeys& keys_;
    std::uint64_t flip_;
    std::uint64_t goesOn_;
};

void placeInOrder(const std::vector<Entry>& entries, std::vector<std::size_t>& order) {
    for (std::size_t i = 0; i < entries.size(); ++i) order[i] = entries[i].position();
}

void placeByDate(const MusicFolder& folder, const SongNameKeys& keys, bool newestFirst,
                 std::vector<std::size_t>& order) {
    // Equal times go by name, A to Z, in both date modes, then by position: by the place in the
    // name order, which holds both.
    const std::vector<Entry> byName = NameSort(keys, false).sorted();
    struct Dated {
        std::int64_t seconds;
        std::uint32_t nanoseconds;
        std::uint32_t nameRank;
    };
    std::vector<Dated> dated(byName.size());
    for (std::size_t rank = 0; rank < byName.size(); ++rank) {
        const FileTime& time = folder.songs[byName[rank].position()].modified;
        dated[rank] = {time.seconds, time.nanoseconds, static_cast<std::uint32_t>(rank)};
    }
    std::sort(dated.begin(), dated.end(), [newestFirst](const Dated& x, const Dated& y) {
        if (x.seconds != y.seconds) return newestFirst ? x.seconds > y.seconds : x.seconds < y.seconds;
        if (x.nanoseconds != y.nanoseconds) {
            return newestFirst ? x.nanoseconds > y.nanoseconds : x.nanoseconds < y.nanoseconds;
        }
        return x.nameRank < y.nameRank;
    });
    for (std::size_t i = 0; i < dated.size(); ++i) order[i] = byName[dated[i].nameRank].position();
}

}  // namespace

std::vector<std::size_t> sortedPositions(const MusicFolder& folder, SortMode mode, const SongNameKeys& keys) {
    // Made before anything the sort needs only for a while, which then leaves no gap behind it
    // once given back: the order is kept as long as the folder.
    std::vector<std::size_t> order(folder.songs.size());
    if (order.size() >= 2) {
        switch (mode) {
            case SortMode::NameAscending: placeInOrder(NameSort(keys, false).sorted(), order); return order;
            // Not the reverse of A to Z: equal names keep their scan order here too.
            case SortMode::NameDescending: placeInOrder(NameSort(keys, true).sorted(), order); return order;
            case SortMode::DateNewestFirst: placeByDate(folder, keys, true, order); return order;
            case SortMode::DateOldestFirst: placeByDate(folder, keys, false, order); return order;
            case SortMode::Custom: break;  // the scan order
        }
    }
    std::iota(order.begin(), order.end(), std::size_t{0});
    return order;
}

}  // namespace lapsong
