#pragma once

#include <compare>
#include <cstddef>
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

// The room writeSimpleSongNameKey needs for a name: four bytes per byte (a lone digit takes four),
// and eight more that it may write over past the key.
constexpr std::size_t simpleKeyRoom(std::size_t nameBytes) { return 4 * nameBytes + 8; }

// The key of a name whose characters all lie below U+0300 (nearly every name), the quick way:
// written at `out`, which has simpleKeyRoom bytes of room, and the end returned. Any other name
// gives nullptr, with `out` written over, and needs appendSongNameKey.
char* writeSimpleSongNameKey(std::string_view name, char* out);

}  // namespace lapsong
