#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "playlists/library.h"
#include "playlists/song_order.h"
#include "playlists/sort_mode.h"
#include "ui/ui_services.h"

namespace lapsong {

// What a dragged song row carries while the drag lasts.
struct SongDragPayload {
    std::string folderName;
    std::size_t position = 0;  // in the folder's displayed order, as of the last frame it was dragged

    friend bool operator==(const SongDragPayload&, const SongDragPayload&) = default;
};

// ImGui copies a payload as plain bytes, so the name travels in full after the position: the
// drop test compares it byte for byte.
inline constexpr const char* kSongDragPayloadType = "lapsong.song-row";
std::vector<char> encodeSongDragPayload(const SongDragPayload& payload);
std::optional<SongDragPayload> decodeSongDragPayload(const void* data, std::size_t size);

// The vertical extent of an editor's rows, in display order. Every row has the same height, so a
// row's span follows from the first row's top whether or not the row was laid out this frame.
struct RowSpans {
    float firstTop = 0.0f;
    float rowHeight = 0.0f;
    float step = 0.0f;  // row height plus the spacing between rows
    std::size_t count = 0;

    float top(std::size_t position) const { return firstTop + static_cast<float>(position) * step; }
    float bottom(std::size_t position) const { return top(position) + rowHeight; }
    // The insertion gap for a pointer at y: how many rows have their midpoint strictly above it.
    std::size_t gapAt(float y) const;
    // Where the marker of a gap is drawn: the bottom of the row above it, or the first row's top.
    float markerY(std::size_t gap) const { return gap == 0 ? top(0) : bottom(gap - 1); }
};

// "  7. name": the 1-based position right-aligned in at least three characters, then the name.
std::string songRowLabel(std::size_t position, std::string_view songName);

// The order selector's text for a mode.
std::string_view sortModeDisplayText(SortMode mode);

// One collapsible section per folder, each opening its order editor. Changes the folders' orders
// only, and nothing while not editable: the selectors and rows are then disabled.
void showFolderList(LoadedLibrary& loaded, const Fonts& fonts, bool editable = true);

// The body of an open section: the order selector, the hint and the songs as draggable rows.
void showFolderEditor(const MusicFolder& folder, FolderOrder& order, const Fonts& fonts, bool editable = true);

}  // namespace lapsong
