#pragma once

// A playlist file's bytes made a buffer at a time: a file of any size is written from memory that
// stays in the cache, and no buffer as big as the file is ever made.
#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>
#include <span>
#include <string_view>

#include "playlists/drive_files.h"
#include "playlists/json_text.h"
#include "playlists/library.h"

namespace lapsong {

// `Songs` gives size() and gather(first, entries): the entries of the songs from `first` on,
// in playlist order, one for each place in `entries`.
template <typename Songs>
class PlaylistPieces {
public:
    static constexpr std::size_t kBufferBytes = std::size_t{64} * 1024;

    PlaylistPieces(const PlaylistFields& fields, Songs songs, std::size_t bufferBytes = kBufferBytes)
        : fields_(fields), songs_(std::move(songs)), capacity_(bufferBytes) {}

    // The next piece of the file, valid until the next call; empty once the file is whole.
    std::string_view next() {
        if (done_) return {};
        if (!buffer_) buffer_ = std::make_unique_for_overwrite<char[]>(capacity_);
        char* out = buffer_.get();
        if (!started_) {
            out = roomAtStart(headerRoom());
            out = putHeader(out);
            started_ = true;
        }
        const std::size_t count = songs_.size();
        while (batchStart_ + batchNext_ < count) {
            if (batchNext_ == batchSize_) nextBatch(count);
            const SongEntry& song = batch_[batchNext_];
            const std::size_t room = kSongRoom + (song.index.size() + song.key.size()) * json::kMostPerByte;
            if (room > left(out)) {
                if (out != buffer_.get()) return piece(out);
                out = roomAtStart(room);
            }
            out = putSong(out, song, batchStart_ + batchNext_ == 0);
            ++batchNext_;
        }
        if (left(out) < kEnd.size()) return piece(out);
        out = json::putText(out, kEnd);
        done_ = true;
        return piece(out);
    }

private:
    static constexpr std::string_view kFirstSong = R"({"index":")";
    static constexpr std::string_view kNextSong = R"(,{"index":")";
    static constexpr std::string_view kSongKey = json::kIndexToKey;
    static constexpr std::string_view kSongEnd = R"("})";
    static constexpr std::string_view kEnd = "]}";
    static constexpr std::size_t kSongRoom = kNextSong.size() + kSongKey.size() + kSongEnd.size();
    static constexpr std::size_t kBatch = 256;

    void nextBatch(std::size_t count) {
        batchStart_ += batchSize_;
        batchSize_ = std::min(kBatch, count - batchStart_);
        songs_.gather(batchStart_, std::span(batch_.data(), batchSize_));
        batchNext_ = 0;
    }

    static constexpr std::string_view kSongsStart = R"(,"musicList":[)";

    json::RecordStart recordStart() const {
        return {fields_.sortId, fields_.playListId, fields_.musicNum, fields_.playListName};
    }
    std::size_t headerRoom() const { return recordStart().room() + kSongsStart.size(); }
    char* putHeader(char* out) const { return json::putText(json::putRecordStart(out, recordStart()), kSongsStart); }

    // Nearly every index and key needs no escape: they are copied as they are, at once when the
    // library laid them out so.
    static char* putSong(char* out, const SongEntry& song, bool first) {
        const auto [index, key, joined] = song;
        out = json::putText(out, first ? kFirstSong : kNextSong);
        if (joined) return json::putText(json::putText(out, song.indexToKey()), kSongEnd);
        if (json::needsNoEscape(index) && json::needsNoEscape(key)) {
            out = json::putText(out, index);
            out = json::putText(out, kSongKey);
            out = json::putText(out, key);
            return json::putText(out, kSongEnd);
        }
        // The quotes come from the string writer here.
        --out;
        out = json::putString(out, index);
        out = json::putText(out, kSongKey.substr(1, kSongKey.size() - 2));
        out = json::putString(out, key);
        return json::putText(out, kSongEnd.substr(1));
    }

    std::size_t left(const char* out) const { return capacity_ - static_cast<std::size_t>(out - buffer_.get()); }

    // The buffer, empty, with room for `bytes`: made larger only for a song longer than it.
    char* roomAtStart(std::size_t bytes) {
        if (bytes > capacity_) {
            capacity_ = bytes;
            buffer_ = std::make_unique_for_overwrite<char[]>(capacity_);
        }
        return buffer_.get();
    }

    std::string_view piece(const char* out) const {
        return {buffer_.get(), static_cast<std::size_t>(out - buffer_.get())};
    }

    PlaylistFields fields_;
    Songs songs_;
    std::size_t capacity_;
    std::unique_ptr<char[]> buffer_;
    std::array<SongEntry, kBatch> batch_;
    std::size_t batchStart_ = 0;  // the batch's first song
    std::size_t batchSize_ = 0;
    std::size_t batchNext_ = 0;  // the next song to write, within the batch
    bool started_ = false;
    bool done_ = false;
};

// A folder's songs' entries in the order given. In the order the load laid them out, they are
// read straight on; in any other, each is fetched a few songs ahead, so that the waits for memory
// overlap.
class SongsInOrder {
public:
    SongsInOrder(const SongEntries& entries, std::span<const std::size_t> order) : entries_(entries), order_(order) {}

    std::size_t size() const { return order_.size(); }
    void gather(std::size_t first, std::span<SongEntry> entries) const {
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const std::size_t at = first + i;
            // Two steps: where the entry lies, then the entry.
            if (at + 2 * kAhead < order_.size()) __builtin_prefetch(entries_.whereNoted(order_[at + 2 * kAhead]));
            if (at + kAhead < order_.size()) __builtin_prefetch(entries_.where(order_[at + kAhead]));
            entries[i] = entries_.entry(order_[at]);
        }
    }

private:
    static constexpr std::size_t kAhead = 8;

    const SongEntries& entries_;
    std::span<const std::size_t> order_;
};

using FolderPlaylistPieces = PlaylistPieces<SongsInOrder>;

}  // namespace lapsong
