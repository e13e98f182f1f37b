#pragma once

#include <cstddef>
#include <cstdint>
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
    // Where each key starts: in 32 bits, as long as the keys take less than 4 GiB (they are kept
    // while the folder is loaded, for a million songs), in 64 bits beyond.
    std::vector<std::uint32_t> starts;
    std::vector<std::size_t> wideStarts;

    std::size_t start(std::size_t k) const { return wideStarts.empty() ? starts[k] : wideStarts[k]; }
    std::size_t count() const {
        const std::size_t ends = wideStarts.empty() ? starts.size() : wideStarts.size();
        return ends == 0 ? 0 : ends - 1;
    }
    std::string_view key(std::size_t k) const { return {bytes.get() + start(k), start(k + 1) - start(k)}; }
};

// The name keys of a folder's songs, in scan order. Starts beyond `narrowLimit` make every start
// 64 bits wide (tests lower the limit).
std::shared_ptr<const SongNameKeys> makeNameKeys(const std::vector<Song>& songs, std::size_t narrowLimit = UINT32_MAX);

// The folder's songs in a sorted mode, as positions into `songs`: the result of a stable sort by
// the mode's comparison. Custom gives the scan order. `keys` are the folder's (makeNameKeys).
std::vector<std::size_t> sortedPositions(const MusicFolder& folder, SortMode mode, const SongNameKeys& keys);

}  // namespace lapsong
