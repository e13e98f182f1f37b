#pragma once

#include <compare>
#include <cstddef>
#include <string_view>
#include <vector>

#include "playlists/library.h"
#include "playlists/sort_mode.h"

namespace lapsong {

// Natural, case-insensitive comparison of song names: digit runs compare by value, every other
// character by its full Unicode lower-case mapping (root locale, character by character).
std::weak_ordering compareSongNames(std::string_view a, std::string_view b);

// The folder's songs in the order of its sortMode, as positions into `songs`. Sorts afresh each call.
std::vector<std::size_t> songOrder(const MusicFolder& folder);

// Switches the mode; the first switch to Custom keeps the order that was shown.
void setSortMode(MusicFolder& folder, SortMode mode);

// Moves the song shown at `from` into gap `to` (0 = before the first row, n = after the last)
// and makes the result the folder's custom order. Dropping onto its own place changes nothing.
void moveSong(MusicFolder& folder, std::size_t from, std::size_t to);

}  // namespace lapsong
