#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "playlists/library.h"
#include "playlists/sort_mode.h"

namespace lapsong {

// Every song's name key, end to end in one buffer: keys[k] is bytes[starts[k], starts[k + 1]).
struct SongNameKeys {
    std::string bytes;
    std::vector<std::size_t> starts;

    std::size_t count() const { return starts.empty() ? 0 : starts.size() - 1; }
};

// The name keys of a folder's songs, in scan order.
std::shared_ptr<const SongNameKeys> makeNameKeys(const std::vector<Song>& songs);

// The folder's songs in a sorted mode, as positions into `songs`: the result of a stable sort by
// the mode's comparison. Custom gives the scan order. `keys` are the folder's (makeNameKeys).
std::vector<std::size_t> sortedPositions(const MusicFolder& folder, SortMode mode, const SongNameKeys& keys);

}  // namespace lapsong
