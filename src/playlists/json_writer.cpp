// The compact JSON the headphones read: fields in a fixed order, no white space, raw UTF-8,
// only the escapes JSON requires (control characters as \u00xx with lowercase hex).
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "playlists/drive_files.h"

namespace lapsong {
namespace {

bool needsEscape(char c) { return c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20; }

// Whether any of eight bytes needs an escape, tested on all of them at once: a byte below 0x20,
// or one equal to '"' or '\\' (which XOR makes a zero byte, below 1).
bool anyNeedsEscape(std::uint64_t bytes) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
    const auto anyBelow = [](std::uint64_t x, std::uint64_t n) { return ((x - kOnes * n) & ~x & kHighBits) != 0; };
    return anyBelow(bytes, 0x20) || anyBelow(bytes ^ (kOnes * '"'), 1) || anyBelow(bytes ^ (kOnes * '\\'), 1);
}

// The end of the run from `at` that needs no escape.
std::size_t plainRunEnd(std::string_view text, std::size_t at) {
    for (; at + 8 <= text.size(); at += 8) {
        std::uint64_t bytes = 0;
        std::memcpy(&bytes, text.data() + at, sizeof bytes);
        if (anyNeedsEscape(bytes)) break;
    }
    while (at < text.size() && !needsEscape(text[at])) ++at;
    return at;
}

// Runs of bytes that need no escape, nearly all of a name or identifier, go in whole.
void appendString(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t plain = plainRunEnd(text, at);
        out.append(text.data() + at, plain - at);
        if (plain == text.size()) break;
        const char c = text[plain];
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            default: {
                const auto byte = static_cast<unsigned char>(c);
                const char escaped[] = {'\\', 'u', '0', '0', kHex[byte >> 4], kHex[byte & 0x0F]};
                out.append(escaped, sizeof escaped);
            }
        }
        at = plain + 1;
    }
    out += '"';
}

void appendField(std::string& out, std::string_view key, std::string_view value) {
    appendString(out, key);
    out += ':';
    appendString(out, value);
}

// The field names need no escape, so each song's fixed text goes in as one piece. The songs'
// texts lie scattered over the heap and come in playlist order, not in the order they were
// allocated: each is fetched a few songs ahead, so the wait for memory overlaps the writing.
template <typename Songs>
void appendSongRefs(std::string& out, const Songs& songs) {
    constexpr std::size_t kAhead = 8;
    out += '[';
    for (std::size_t i = 0; i < songs.size(); ++i) {
        if (i + kAhead < songs.size()) {
            __builtin_prefetch(songs[i + kAhead].index.data());
            __builtin_prefetch(songs[i + kAhead].key.data());
        }
        out += i == 0 ? std::string_view(R"({"index":)") : std::string_view(R"(,{"index":)");
        appendString(out, songs[i].index);
        out += R"(,"key":)";
        appendString(out, songs[i].key);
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

template <typename Songs>
std::string writePlaylist(const PlaylistFields& fields, const Songs& songs, std::size_t songBytes) {
    std::string out;
    out.reserve(96 + fields.playListName.size() + songs.size() * 24 + songBytes + songBytes / 16);
    out += '{';
    appendField(out, "sortId", fields.sortId);
    out += ',';
    appendField(out, "playListId", fields.playListId);
    out += ',';
    appendField(out, "musicNum", fields.musicNum);
    out += ',';
    appendField(out, "playListName", fields.playListName);
    out += ',';
    appendString(out, "musicList");
    out += ':';
    appendSongRefs(out, songs);
    out += '}';
    return out;
}

template <typename Songs>
std::size_t textBytes(const Songs& songs) {
    std::size_t bytes = 0;
    for (const auto& song : songs) bytes += song.index.size() + song.key.size();
    return bytes;
}

}  // namespace

std::string writePlaylistFile(const PlaylistFile& playlist) {
    const PlaylistFields fields{playlist.sortId, playlist.playListId, playlist.musicNum, playlist.playListName};
    return writePlaylist(fields, playlist.musicList, textBytes(playlist.musicList));
}

std::string writePlaylistFile(const PlaylistFields& fields, std::span<const SongRefView> songs) {
    return writePlaylist(fields, songs, textBytes(songs));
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
