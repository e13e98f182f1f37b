#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include "playlists/library.h"
#include "playlists/sort_mode.h"

namespace lapsong {

// Every song's name key, end to end in one block that takes exactly their bytes: key k is
// bytes[starts[k], starts[k + 1]). What all the keys start with alike may be left out of each, as
// it decides no comparison between them.
struct SongNameKeys {
    struct FreeBytes {
        void operator()(char* bytes) const;
    };
    std::unique_ptr<char[], FreeBytes> bytes;
    std::vector<std::size_t> starts;

    std::size_t count() const { return starts.empty() ? 0 : starts.size() - 1; }
    std::string_view key(std::size_t k) const { return {bytes.get() + starts[k], starts[k + 1] - starts[k]}; }
};

// The name keys of a folder's songs, in scan order.
std::shared_ptr<const SongNameKeys> makeNameKeys(const std::vector<Song>& songs);

// The folder's songs in a sorted mode, as positions into `songs`: the result of a stable sort by
// the mode's comparison. Custom gives the scan order. `keys` are the folder's (makeNameKeys).
std::vector<std::size_t> sortedPositions(const MusicFolder& folder, SortMode mode, const SongNameKeys& keys);

}  // namespace lapsong
