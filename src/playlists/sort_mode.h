#pragma once

#include <array>
#include <cstdint>

namespace lapsong {

// A folder's song order. The numbers are the modes' identities and the selector's order.
enum class SortMode : std::uint8_t {
    NameAscending = 0,
    NameDescending = 1,
    DateNewestFirst = 2,
    DateOldestFirst = 3,
    Custom = 4,
};

inline constexpr std::array<SortMode, 5> kAllSortModes = {
    SortMode::NameAscending,   SortMode::NameDescending, SortMode::DateNewestFirst,
    SortMode::DateOldestFirst, SortMode::Custom,
};

}  // namespace lapsong
