// The compact JSON the headphones read: fields in a fixed order, no white space, raw UTF-8,
// only the escapes JSON requires.
#include <memory>
#include <numeric>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "playlists/drive_files.h"
#include "playlists/json_text.h"
#include "playlists/playlist_pieces.h"

namespace lapsong {
namespace {

void appendPlTxtEntry(std::string& out, const PlTxtEntry& entry) {
    const json::RecordStart fields{entry.sortId, entry.playListId, entry.musicNum, entry.playListName};
    const std::size_t before = out.size();
    out.resize_and_overwrite(before + fields.room() + 1, [&](char* data, std::size_t) {
        char* at = json::putRecordStart(data + before, fields);
        *at++ = '}';
        return static_cast<std::size_t>(at - data);
    });
}

}  // namespace

std::string writePlaylistFile(const PlaylistFile& playlist) {
    const PlaylistFields fields{playlist.sortId, playlist.playListId, playlist.musicNum, playlist.playListName};
    // Laid out in the playlist's order, as the load lays out a folder's entries.
    auto order = std::make_shared<std::vector<std::size_t>>(playlist.musicList.size());
    std::iota(order->begin(), order->end(), std::size_t{0});
    SongEntries entries;
    entries.layOut(order, [&playlist](std::size_t position) {
        const SongRef& entry = playlist.musicList[position];
        return std::pair<std::string_view, std::string_view>(entry.index, entry.key);
    });
    FolderPlaylistPieces pieces(fields, SongsInOrder(entries, *order));
    std::string out;
    for (std::string_view piece = pieces.next(); !piece.empty(); piece = pieces.next()) out += piece;
    return out;
}

std::string writePlTxt(const std::vector<PlTxtEntry>& entries) {
    std::string out;
    out.reserve(2 + entries.size() * 96);
    out += '[';
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i > 0) out += ',';
        appendPlTxtEntry(out, entries[i]);
    }
    out += ']';
    return out;
}

}  // namespace lapsong
