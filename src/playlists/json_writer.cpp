// The compact JSON the headphones read: fields in a fixed order, no white space, raw UTF-8,
// only the escapes JSON requires (control characters as \u00xx with lowercase hex).
#include <string>
#include <string_view>
#include <vector>

#include "playlists/drive_files.h"

namespace lapsong {
namespace {

void appendString(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            default:
                if (byte < 0x20) {
                    out += "\\u00";
                    out += kHex[byte >> 4];
                    out += kHex[byte & 0x0F];
                } else {
                    out += c;
                }
        }
    }
    out += '"';
}

void appendField(std::string& out, std::string_view key, std::string_view value) {
    appendString(out, key);
    out += ':';
    appendString(out, value);
}

void appendSongRefs(std::string& out, const std::vector<SongRef>& songs) {
    out += '[';
    for (std::size_t i = 0; i < songs.size(); ++i) {
        if (i > 0) out += ',';
        out += '{';
        appendField(out, "index", songs[i].index);
        out += ',';
        appendField(out, "key", songs[i].key);
        out += '}';
    }
    out += ']';
}

void appendPlTxtEntry(std::string& out, const PlTxtEntry& entry) {
    out += '{';
    appendField(out, "sortId", entry.sortId);
    out += ',';
    appendField(out, "playListId", entry.playListId);
    out += ',';
    appendField(out, "musicNum", entry.musicNum);
    out += ',';
    appendField(out, "playListName", entry.playListName);
    out += '}';
}

}  // namespace

std::string writePlaylistFile(const PlaylistFile& playlist) {
    std::string out;
    out.reserve(96 + playlist.playListName.size() + playlist.musicList.size() * 40);
    out += '{';
    appendField(out, "sortId", playlist.sortId);
    out += ',';
    appendField(out, "playListId", playlist.playListId);
    out += ',';
    appendField(out, "musicNum", playlist.musicNum);
    out += ',';
    appendField(out, "playListName", playlist.playListName);
    out += ',';
    appendString(out, "musicList");
    out += ':';
    appendSongRefs(out, playlist.musicList);
    out += '}';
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
