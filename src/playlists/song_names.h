#pragma once

#include <compare>
#include <string>
#include <string_view>

namespace lapsong {

// Natural, case-insensitive comparison of song names: digit runs compare by value, every other
// character by its full Unicode lower-case mapping (root locale, character by character). Names
// compare as their canonical composition (NFC), so an accent reads the same whether the drive
// stores it composed or decomposed.
std::weak_ordering compareSongNames(std::string_view a, std::string_view b);

// The name's sort key: comparing two keys byte by byte (a key that is a prefix of another first)
// gives exactly the order of compareSongNames, so a folder can be ordered by plain byte compares.
std::string songNameKey(std::string_view name);
void appendSongNameKey(std::string_view name, std::string& key);

}  // namespace lapsong
