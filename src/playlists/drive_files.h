#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "playlists/error.h"

namespace lapsong {

// One song reference of allsong.lst and of a playlist file. Both fields are opaque texts.
struct SongRef {
    std::string index;
    std::string key;

    friend bool operator==(const SongRef&, const SongRef&) = default;
};

// The contents of SYSTEM/allsong.lst.
struct AllSongs {
    std::string musicNum;  // hexadecimal text, kept as read
    std::vector<SongRef> musicList;

    friend bool operator==(const AllSongs&, const AllSongs&) = default;
};

// One entry of SYSTEM/PL.TXT.
struct PlTxtEntry {
    std::string sortId;
    std::string playListId;
    std::string musicNum;
    std::string playListName;

    friend bool operator==(const PlTxtEntry&, const PlTxtEntry&) = default;
};

// The contents of one "{folder}.temp" playlist file. Only ever written.
struct PlaylistFile {
    std::string sortId;
    std::string playListId;
    std::string musicNum;
    std::string playListName;
    std::vector<SongRef> musicList;

    friend bool operator==(const PlaylistFile&, const PlaylistFile&) = default;
};

// The same file's fields as views of texts kept elsewhere (the loaded library), so that writing a
// folder's playlist copies no identifier (playlist_pieces.h).
struct PlaylistFields {
    std::string_view sortId;
    std::string_view playListId;
    std::string_view musicNum;
    std::string_view playListName;
};

// Readers. The error text is the reader's message followed by " at line {} column {}".
Result<AllSongs> readAllSongs(std::string_view bytes);
Result<std::vector<PlTxtEntry>> readPlTxt(std::string_view bytes);

// Writers: the exact compact bytes the headphones expect. They cannot fail.
std::string writePlaylistFile(const PlaylistFile& playlist);
std::string writePlTxt(const std::vector<PlTxtEntry>& entries);

// A song count: optional "+", then one or more hex digits of either case; must fit in 64 bits.
std::optional<std::uint64_t> parseMusicNum(std::string_view text);

// A count or identifier as the program writes it: lowercase hex, zero-padded to at least 8 digits.
std::string formatHexId(std::uint64_t value);

}  // namespace lapsong
