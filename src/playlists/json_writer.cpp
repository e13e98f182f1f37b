// The compact JSON the headphones read: fields in a fixed order, no white space, raw UTF-8,
// only the escapes JSON requires.
#include <span>
#include <string>
#include <string_view>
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

class SongRefs {
public:
    explicit SongRefs(const std::vector<SongRef>& songs) : songs_(songs) {}
    std::size_t size() const { return songs_.size(); }
    void gather(std::size_t first, std::span<SongEntry> entries) const {
        for (std::size_t i = 0; i < entries.size(); ++i)
            entries[i] = SongEntry{songs_[first + i].index, songs_[first + i].key};
    }

private:
    const std::vector<SongRef>& songs_;
};

}  // namespace

std::string writePlaylistFile(const PlaylistFile& playlist) {
    const PlaylistFields fields{playlist.sortId, playlist.playListId, playlist.musicNum, playlist.playListName};
    PlaylistPieces<SongRefs> pieces(fields, SongRefs(playlist.musicList));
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
