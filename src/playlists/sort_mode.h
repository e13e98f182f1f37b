#pragma once

#include <array>
#include <cstdint>
#include <string_view>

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
    SortMode::NameAscending, SortMode::NameDescending, SortMode::DateNewestFirst,
    SortMode::DateOldestFirst, SortMode::Custom,
};

constexpr std::string_view sortModeDisplayText(SortMode mode) {
    switch (mode) {
        case SortMode::NameAscending: return "Name (A to Z)";
        case SortMode::NameDescending: return "Name (Z to A)";
        case SortMode::DateNewestFirst: return "Date modified (newest first)";
        case SortMode::DateOldestFirst: return "Date modified (oldest first)";
        case SortMode::Custom: return "Custom";
    }
    return "";
}

}  // namespace lapsong
