#pragma once

#include <cstddef>
#include <vector>

#include "playlists/library.h"
#include "playlists/song_names.h"
#include "playlists/sort_mode.h"

namespace lapsong {

// The folder's songs in the order of its sortMode, as positions into `songs`. Computed on the
// first call after a load or a change of mode or custom order, then kept with the folder; the
// reference holds until the next setSortMode or moveSong on it. Not for two threads at once on one
// folder (copies of a folder are independent).
const std::vector<std::size_t>& songOrder(const MusicFolder& folder);

// Switches the mode; the first switch to Custom keeps the order that was shown.
void setSortMode(MusicFolder& folder, SortMode mode);

// Moves the song shown at `from` into gap `to` (0 = before the first row, n = after the last)
// and makes the result the folder's custom order. Dropping onto its own place changes nothing.
void moveSong(MusicFolder& folder, std::size_t from, std::size_t to);

}  // namespace lapsong
