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

// What an escape takes at most: \u00xx for one byte.
constexpr std::size_t kMostPerByte = 6;

// Writes `text` quoted and escaped at `out`, which has room for kMostPerByte bytes per byte of it
// plus the two quotes, and gives the end. Eight bytes go at a time while none of them needs an
// escape.
char* putString(char* out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    *out++ = '"';
    const char* in = text.data();
    const char* const end = in + text.size();
    while (in < end) {
        if (end - in >= 8) {
            std::uint64_t bytes = 0;
            std::memcpy(&bytes, in, sizeof bytes);
            if (!anyNeedsEscape(bytes)) {
                std::memcpy(out, &bytes, sizeof bytes);
                in += 8;
                out += 8;
                continue;
            }
        } else {
            // The last few bytes, tested as one word filled up with a byte that needs no escape.
            const auto left = static_cast<std::size_t>(end - in);
            std::uint64_t bytes = 0x6161616161616161ULL;
            std::memcpy(&bytes, in, left);
            if (!anyNeedsEscape(bytes)) {
                std::memcpy(out, in, left);
                out += left;
                break;
            }
        }
        const char c = *in++;
        if (!needsEscape(c)) {
            *out++ = c;
            continue;
        }
        *out++ = '\\';
        switch (c) {
            case '"': *out++ = '"'; break;
            case '\\': *out++ = '\\'; break;
            case '\b': *out++ = 'b'; break;
            case '\t': *out++ = 't'; break;
            case '\n': *out++ = 'n'; break;
            case '\f': *out++ = 'f'; break;
            case '\r': *out++ = 'r'; break;
            default: {
                const auto byte = static_cast<unsigned char>(c);
                const char escaped[] = {'u', '0', '0', kHex[byte >> 4], kHex[byte & 0x0F]};
                std::memcpy(out, escaped, sizeof escaped);
                out += sizeof escaped;
            }
        }
    }
    *out++ = '"';
    return out;
}

char* putText(char* out, std::string_view text) {
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

// Room for putString of `bytes` bytes of text.
constexpr std::size_t roomFor(std::size_t bytes) { return bytes * kMostPerByte + 2; }

// Appends through a pointer into room made beforehand for the worst case; only what is written
// is kept. The room beyond stays untouched, so the pages it spans are never made resident.
template <typename Write>
void appendWithin(std::string& out, std::size_t room, Write write) {
    const std::size_t before = out.size();
    out.resize_and_overwrite(
        before + room, [&](char* data, std::size_t) { return static_cast<std::size_t>(write(data + before) - data); });
}

void appendString(std::string& out, std::string_view text) {
    appendWithin(out, roomFor(text.size()), [&](char* at) { return putString(at, text); });
}

void appendField(std::string& out, std::string_view key, std::string_view value) {
    appendString(out, key);
    out += ':';
    appendString(out, value);
}

constexpr std::string_view kFirstSong = R"({"index":)";
constexpr std::string_view kNextSong = R"(,{"index":)";
constexpr std::string_view kSongKey = R"(,"key":)";

// The field names need no escape, so each song's fixed text goes in as one piece. The songs'
// texts lie scattered over the heap and come in playlist order, not in the order they were
// allocated: each is fetched a few songs ahead, so the wait for memory overlaps the writing.
template <typename Songs>
void appendSongRefs(std::string& out, const Songs& songs, std::size_t songBytes) {
    constexpr std::size_t kAhead = 8;
    const std::size_t room =
        2 + songs.size() * (kNextSong.size() + kSongKey.size() + 1 + 2 * roomFor(0)) + songBytes * kMostPerByte;
    appendWithin(out, room, [&](char* at) {
        *at++ = '[';
        for (std::size_t i = 0; i < songs.size(); ++i) {
            if (i + kAhead < songs.size()) {
                __builtin_prefetch(songs[i + kAhead].index.data());
                __builtin_prefetch(songs[i + kAhead].key.data());
            }
            at = putText(at, i == 0 ? kFirstSong : kNextSong);
            at = putString(at, songs[i].index);
            at = putText(at, kSongKey);
            at = putString(at, songs[i].key);
            *at++ = '}';
        }
        *at++ = ']';
        return at;
    });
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
    appendSongRefs(out, songs, songBytes);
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
