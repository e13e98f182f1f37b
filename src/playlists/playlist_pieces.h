#pragma once

// A playlist file's bytes made a piece at a time: a file of any size is written without a buffer
// as big as the file. Songs whose records lie in the playlist's order are written as they lie;
// others are copied a buffer at a time, which stays in the cache.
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

// `Songs` gives size(); run(): the songs' records in playlist order as one run of bytes, a comma
// between each two, or empty when they do not lie so; and gather(first, records): the records of
// the songs from `first` on, in playlist order, one for each place in `records`.
template <typename Songs>
class PlaylistPieces {
public:
    static constexpr std::size_t kBufferBytes = std::size_t{64} * 1024;

    PlaylistPieces(const PlaylistFields& fields, Songs songs, std::size_t bufferBytes = kBufferBytes)
        : fields_(fields), songs_(std::move(songs)), capacity_(bufferBytes) {}

    // The next piece of the file, valid until the next call; empty once the file is whole.
    std::string_view next() {
        switch (stage_) {
            case Stage::Start: return start();
            case Stage::Run: stage_ = Stage::End; return songs_.run();
            case Stage::EachSong: return songsFrom(buffer_.get());
            case Stage::End: stage_ = Stage::Done; return kEnd;
            case Stage::Done: return {};
        }
        return {};
    }

private:
    enum class Stage { Start, Run, EachSong, End, Done };

    static constexpr std::string_view kSongsStart = R"(,"musicList":[)";
    static constexpr std::string_view kEnd = "]}";
    static constexpr std::size_t kBatch = 256;

    std::string_view start() {
        buffer_ = std::make_unique_for_overwrite<char[]>(capacity_);
        const json::RecordStart fields{fields_.sortId, fields_.playListId, fields_.musicNum, fields_.playListName};
        char* out = roomAtStart(fields.room() + kSongsStart.size());
        out = json::putText(json::putRecordStart(out, fields), kSongsStart);
        const std::string_view run = songs_.run();
        if (run.empty()) {
            stage_ = Stage::EachSong;
            return songsFrom(out);
        }
        // A short run goes into the one piece of the file; a long one is written from where it lies.
        if (run.size() + kEnd.size() <= left(out)) {
            stage_ = Stage::Done;
            return piece(json::putText(json::putText(out, run), kEnd));
        }
        stage_ = Stage::Run;
        return piece(out);
    }

    // The songs' records, each copied after those already in the buffer up to `out`.
    std::string_view songsFrom(char* out) {
        const std::size_t count = songs_.size();
        while (batchStart_ + batchNext_ < count) {
            if (batchNext_ == batchSize_) nextBatch(count);
            const std::string_view record = batch_[batchNext_];
            if (record.size() + 1 > left(out)) {
                if (out != buffer_.get()) return piece(out);
                out = roomAtStart(record.size() + 1);
            }
            if (batchStart_ + batchNext_ > 0) *out++ = ',';
            out = json::putText(out, record);
            ++batchNext_;
        }
        if (left(out) < kEnd.size()) {
            stage_ = Stage::End;
            return piece(out);
        }
        stage_ = Stage::Done;
        return piece(json::putText(out, kEnd));
    }

    void nextBatch(std::size_t count) {
        batchStart_ += batchSize_;
        batchSize_ = std::min(kBatch, count - batchStart_);
        songs_.gather(batchStart_, std::span(batch_.data(), batchSize_));
        batchNext_ = 0;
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
    Stage stage_ = Stage::Start;
    std::array<std::string_view, kBatch> batch_;
    std::size_t batchStart_ = 0;  // the batch's first song
    std::size_t batchSize_ = 0;
    std::size_t batchNext_ = 0;  // the next song to write, within the batch
};

// A folder's songs in the order given. In the order their entries were laid out in, they are one
// run; in any other, each record is fetched a few songs ahead, so that the waits for memory overlap.
class SongsInOrder {
public:
    SongsInOrder(const SongEntries& entries, std::span<const std::size_t> order) : entries_(entries), order_(order) {}

    std::size_t size() const { return order_.size(); }
    std::string_view run() const { return entries_.run(order_); }
    void gather(std::size_t first, std::span<std::string_view> records) const {
        for (std::size_t i = 0; i < records.size(); ++i) {
            const std::size_t at = first + i;
            // Two steps: where the record lies, then the record.
            if (at + 2 * kAhead < order_.size()) __builtin_prefetch(entries_.whereNoted(order_[at + 2 * kAhead]));
            if (at + kAhead < order_.size()) __builtin_prefetch(entries_.where(order_[at + kAhead]));
            records[i] = entries_.record(order_[at]);
        }
    }

private:
    static constexpr std::size_t kAhead = 8;

    const SongEntries& entries_;
    std::span<const std::size_t> order_;
};

using FolderPlaylistPieces = PlaylistPieces<SongsInOrder>;

}  // namespace lapsong
