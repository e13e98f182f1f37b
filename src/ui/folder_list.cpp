#include "ui/folder_list.h"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <optional>

#include "playlists/song_order.h"
#include "playlists/sort_mode.h"
#include "playlists/translate.h"
#include "ui/keyboard.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace lapsong {
namespace {

void pushNameId(const std::string& name) { ImGui::PushID(name.data(), name.data() + name.size()); }

// What the folder list keeps between frames, per ImGui context (the tests run several windows side
// by side) and per library shown:
// - "{name} ({count} songs)" for every folder, formatted once: neither changes while it lives;
// - which sections are open, so that the collapsed ones out of view need not be laid out to learn
//   that they are collapsed;
// - the folder that last held the keyboard focus: its header and its neighbours' are laid out
//   even out of view, so that the arrow keys and Tab can go on from there.
struct FolderListState {
    std::weak_ptr<const Library> library;  // tells a new library from an old one reusing its memory
    int lastFrame = -1;
    std::vector<std::string> headers;
    std::vector<std::size_t> open;  // indices of the open sections, ascending
    std::optional<std::size_t> focused;
};

ImGuiID sectionId(const std::string& folderName) {
    pushNameId(folderName);
    const ImGuiID id = ImGui::GetID("section");
    ImGui::PopID();
    return id;
}

FolderListState& folderListState(const std::shared_ptr<const Library>& library) {
    static std::map<ImGuiContext*, FolderListState> states;
    FolderListState& state = states[ImGui::GetCurrentContext()];
    const bool sameLibrary =
        !state.library.expired() && !state.library.owner_before(library) && !library.owner_before(state.library);
    // A frame count that went back belongs to a new context at the address of an ended one.
    if (!sameLibrary || ImGui::GetFrameCount() < state.lastFrame) {
        state = FolderListState{};
        state.library = library;
        state.headers.reserve(library->folders.size());
        const ImGuiStorage& storage = *ImGui::GetStateStorage();
        for (std::size_t i = 0; i < library->folders.size(); ++i) {
            const MusicFolder& folder = library->folders[i];
            const std::size_t count = folder.songs.size();
            // Translators: a music folder's name and how many songs it holds. English keeps one form.
            state.headers.push_back(trnFormat("{} ({} songs)", "{} ({} songs)", count, folder.name, count));
            // Sections keep their state by name, also across libraries.
            if (storage.GetInt(sectionId(folder.name), 0) != 0) state.open.push_back(i);
        }
    }
    state.lastFrame = ImGui::GetFrameCount();
    return state;
}

void noteOpen(std::vector<std::size_t>& open, std::size_t folder, bool isOpen) {
    const auto at = std::lower_bound(open.begin(), open.end(), folder);
    const bool wasOpen = at != open.end() && *at == folder;
    if (isOpen && !wasOpen) open.insert(at, folder);
    if (!isOpen && wasOpen) open.erase(at);
}

}  // namespace

std::string_view sortModeDisplayText(SortMode mode) {
    switch (mode) {
        case SortMode::NameAscending: return tr("Name (A to Z)");
        case SortMode::NameDescending: return tr("Name (Z to A)");
        case SortMode::DateNewestFirst: return tr("Date modified (newest first)");
        case SortMode::DateOldestFirst: return tr("Date modified (oldest first)");
        case SortMode::Custom: return trc("song order", "Custom");
    }
    return "";
}

namespace {

float sortSelectorWidth() {
    float widest = 0.0f;
    for (const SortMode mode : kAllSortModes) {
        const std::string_view text = sortModeDisplayText(mode);
        widest = std::max(widest, ImGui::CalcTextSize(text.data(), text.data() + text.size()).x);
    }
    return widest + ImGui::GetStyle().FramePadding.x * 2.0f + ImGui::GetFrameHeight();
}

void showSortSelector(const MusicFolder& folder, FolderOrder& chosen) {
    SortMode working = chosen.sortMode;
    ImGui::AlignTextToFramePadding();
    widgets::text(trc("song order", "Order:"));
    ImGui::SameLine();
    if (widgets::beginCombo("##order", sortModeDisplayText(working), sortSelectorWidth())) {
        for (const SortMode mode : kAllSortModes) {
            const bool selected = mode == working;
            ImGui::PushID(static_cast<int>(mode));
            // Clicking the entry already chosen changes nothing.
            if (widgets::selectable("##mode", sortModeDisplayText(mode), selected) && !selected) working = mode;
            if (selected) ImGui::SetItemDefaultFocus();
            ImGui::PopID();
        }
        widgets::endCombo();
    }
    if (working != chosen.sortMode) setSortMode(folder, chosen, working);
}

// The drag of a song of this folder that is going on, if any. A payload that was not stored again
// in this frame or the one before belongs to a drag that has already ended.
std::optional<SongDragPayload> dragOfThisFolder(const MusicFolder& folder) {
    const ImGuiPayload* payload = ImGui::GetDragDropPayload();
    if (payload == nullptr || !payload->IsDataType(kSongDragPayloadType)) return std::nullopt;
    if (payload->DataFrameCount < ImGui::GetFrameCount() - 1) return std::nullopt;
    std::optional<SongDragPayload> drag =
        decodeSongDragPayload(payload->Data, static_cast<std::size_t>(payload->DataSize));
    if (!drag || drag->folderName != folder.name) return std::nullopt;
    return drag;
}

// What the keyboard asked of the focused song row in this frame: Alt+Up and Alt+Down move it one
// place, as a drop would.
struct KeyboardMove {
    std::size_t from = 0;
    std::size_t gap = 0;
};

// Where the focused song row sits, kept under the editor's identity so that the rows next to it
// are laid out even when out of view: arrow keys and Alt+arrows can then reach them.
ImGuiID focusedRowKey() { return ImGui::GetID("focused song"); }

std::optional<KeyboardMove> keyboardMove(std::size_t position, std::size_t count) {
    // Only a focus the keyboard put there: a click on a row focuses it too, without showing it.
    if (!ImGui::IsItemFocused() || GImGui->NavDisableHighlight) return std::nullopt;
    ImGui::GetStateStorage()->SetInt(focusedRowKey(), static_cast<int>(position));
    const ImGuiIO& io = ImGui::GetIO();
    if (!io.KeyAlt || io.KeyCtrl) return std::nullopt;
    const bool up = ImGui::IsKeyPressed(io.KeyMap[ImGuiKey_UpArrow], true);
    const bool down = ImGui::IsKeyPressed(io.KeyMap[ImGuiKey_DownArrow], true);
    if (!up && !down) return std::nullopt;
    // The arrow moves the song, not the focus; and releasing Alt afterwards must not send the
    // focus to the window's menu layer, as a lone tap of Alt would.
    ImGui::NavMoveRequestCancel();
    GImGui->NavWindowingToggleLayer = false;
    if (up && position > 0) return KeyboardMove{position, position - 1};
    if (down && position + 1 < count) return KeyboardMove{position, position + 2};
    return std::nullopt;
}

std::optional<KeyboardMove> showSongRow(const MusicFolder& folder, std::size_t position, std::size_t songIndex,
                                        const RowSpans& spans, float left, float right) {
    ImGui::SetCursorScreenPos(ImVec2(left, spans.top(position)));
    const std::string label = songRowLabel(position, folder.songs[songIndex].name);
    const char* labelEnd = label.data() + label.size();
    const ImVec2 size(ImGui::CalcTextSize(label.data(), labelEnd).x, spans.rowHeight);
    // A name longer than the list is wide ends in "…" at its edge and shows whole in a tooltip.
    const float shownWidth = std::max(std::min(size.x, right - left), 1.0f);
    ImGui::PushID(static_cast<int>(songIndex));
    ImGui::InvisibleButton("song", ImVec2(shownWidth, size.y));
    ImGui::PopID();
    keyboard::addLastItemAsTabStop();
    std::optional<KeyboardMove> move = keyboardMove(position, spans.count);
    if (ImGui::IsItemFocused() && ImGui::GetStateStorage()->GetBool(ImGui::GetID("keep focused song in view"))) {
        ImGui::GetStateStorage()->SetBool(ImGui::GetID("keep focused song in view"), false);
        ImGui::ScrollToItem(ImGuiScrollFlags_KeepVisibleEdgeY);
    }
    ImGui::RenderNavHighlight(ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()), ImGui::GetItemID());
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImU32 color = ImGui::GetColorU32(ImGuiCol_Text);
    if (ImGui::IsItemHovered() || ImGui::IsItemActive()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    if (ImGui::BeginDragDropSource(ImGuiDragDropFlags_SourceNoPreviewTooltip)) {
        const std::vector<char> bytes = encodeSongDragPayload({folder.name, position});
        ImGui::SetDragDropPayload(kSongDragPayloadType, bytes.data(), bytes.size());
        ImGui::EndDragDropSource();
        // Above everything, centred on the pointer, on the popup background so that it stays
        // readable over the rows it passes; the row's place in the list stays empty.
        const ImVec2 pointer = ImGui::GetMousePos();
        const ImVec2 textMin(pointer.x - size.x * 0.5f, pointer.y - size.y * 0.5f);
        const ImVec2 padding = ImGui::GetStyle().FramePadding;
        ImDrawList& foreground = *ImGui::GetForegroundDrawList();
        foreground.AddRectFilled(ImVec2(textMin.x - padding.x, textMin.y - padding.y),
                                 ImVec2(textMin.x + size.x + padding.x, textMin.y + size.y + padding.y),
                                 ImGui::GetColorU32(ImGuiCol_PopupBg));
        foreground.AddText(textMin, color, label.data(), labelEnd);
    } else {
        const ImVec2 max(min.x + shownWidth, min.y + size.y);
        ImGui::RenderTextEllipsis(ImGui::GetWindowDrawList(), min, max, max.x, max.x, label.data(), labelEnd, &size);
        widgets::tooltipWhenCut(size.x > shownWidth, label);
    }
    widgets::noteItem(label);
    return move;
}

// Lays out only the rows in view (and the dragged one, so that its drag stays alive), and leaves
// the cursor below the last row as if every row had been laid out.
RowSpans showSongRows(const MusicFolder& folder, FolderOrder& chosen, const std::vector<std::size_t>& order, float left,
                      float right) {
    const float rowHeight = ImGui::GetTextLineHeight();
    const RowSpans spans{ImGui::GetCursorScreenPos().y, rowHeight, rowHeight + ImGui::GetStyle().ItemSpacing.y,
                         order.size()};
    if (order.empty()) return spans;

    const ImRect clip = ImGui::GetCurrentWindow()->ClipRect;
    const auto rowsBefore = [&](float y) {
        const float rows = std::ceil((y - spans.firstTop) / spans.step);
        return static_cast<std::size_t>(std::clamp(rows, 0.0f, static_cast<float>(order.size())));
    };
    const std::size_t first = rowsBefore(clip.Min.y - rowHeight);
    const std::size_t last = std::max(first, rowsBefore(clip.Max.y));

    // Also the rows around the focused one, so that the keyboard can move to them and move the
    // song past them, and the dragged row, so that its drag stays alive.
    std::vector<std::size_t> extra;
    const int focused = ImGui::GetStateStorage()->GetInt(focusedRowKey(), -1);
    ImGui::GetStateStorage()->SetInt(focusedRowKey(), -1);
    if (focused >= 0) {
        const auto position = static_cast<std::size_t>(focused);
        for (std::size_t near = position == 0 ? 0 : position - 1; near <= position + 1 && near < order.size(); ++near) {
            extra.push_back(near);
        }
    }
    if (const auto drag = dragOfThisFolder(folder); drag && drag->position < order.size())
        extra.push_back(drag->position);
    std::sort(extra.begin(), extra.end());
    extra.erase(std::unique(extra.begin(), extra.end()), extra.end());

    std::optional<KeyboardMove> move;
    const auto show = [&](std::size_t position) {
        if (auto asked = showSongRow(folder, position, order[position], spans, left, right)) move = asked;
    };
    for (std::size_t position = first; position < last; ++position) show(position);
    for (const std::size_t position : extra) {
        if (position < first || position >= last) show(position);
    }
    if (move) {
        moveSong(folder, chosen, move->from, move->gap);
        ImGui::GetStateStorage()->SetBool(ImGui::GetID("keep focused song in view"), true);
    }

    ImGui::SetCursorScreenPos(ImVec2(left, spans.firstTop));
    ImGui::Dummy(ImVec2(0.0f, spans.bottom(order.size() - 1) - spans.firstTop));
    return spans;
}

// While a song is dragged near the top or bottom edge of the visible area (within two rows), the
// area scrolls toward that edge, faster the closer the pointer, so a song can travel the whole
// folder.
void scrollNearEdges(const RowSpans& spans, const ImRect& visible, ImVec2 pointer) {
    constexpr float kRowsPerSecondAtEdge = 40.0f;
    if (pointer.x < visible.Min.x || pointer.x > visible.Max.x) return;
    const float zone = 2.0f * spans.step;
    const float fromTop = pointer.y - visible.Min.y;
    const float fromBottom = visible.Max.y - pointer.y;
    float direction = 0.0f;
    float closeness = 0.0f;
    if (fromTop < zone && fromTop < fromBottom) {
        direction = -1.0f;
        closeness = 1.0f - std::max(fromTop, 0.0f) / zone;
    } else if (fromBottom < zone) {
        direction = 1.0f;
        closeness = 1.0f - std::max(fromBottom, 0.0f) / zone;
    }
    if (direction == 0.0f) return;
    ImGuiWindow* area = ImGui::GetCurrentWindow();
    const float step = direction * closeness * kRowsPerSecondAtEdge * spans.step * ImGui::GetIO().DeltaTime;
    ImGui::SetScrollY(area, std::clamp(area->Scroll.y + step, 0.0f, area->ScrollMax.y));
}

// The drop test: a marker at the insertion gap under the pointer, and the move on release. Only
// where the user can see the rows: inside the visible part of the scrolling area, over this
// folder's rows.
void dropSong(const MusicFolder& folder, FolderOrder& chosen, const RowSpans& spans, float left, float right) {
    if (spans.count == 0) return;
    const std::optional<SongDragPayload> drag = dragOfThisFolder(folder);
    if (!drag) return;
    const ImVec2 pointer = ImGui::GetMousePos();
    if (!ImGui::IsMousePosValid(&pointer)) return;
    const ImRect visible = ImGui::GetCurrentWindow()->InnerClipRect;
    if (ImGui::IsMouseDown(ImGuiMouseButton_Left)) scrollNearEdges(spans, visible, pointer);
    // Edges count as inside, as for the rows below.
    if (pointer.x < visible.Min.x || pointer.x > visible.Max.x || pointer.y < visible.Min.y ||
        pointer.y > visible.Max.y) {
        return;
    }
    if (pointer.x < left || pointer.x > right || pointer.y < spans.top(0) ||
        pointer.y > spans.bottom(spans.count - 1)) {
        return;
    }
    const std::size_t gap = spans.gapAt(pointer.y);
    const float markerY = spans.markerY(gap);
    const theme::Stroke stroke = theme::selectionStroke();
    ImGui::GetWindowDrawList()->AddLine(ImVec2(left, markerY), ImVec2(right, markerY), stroke.color, stroke.width);
    for (int button = 0; button < ImGuiMouseButton_COUNT; ++button) {
        if (ImGui::IsMouseReleased(button)) {
            moveSong(folder, chosen, drag->position, gap);
            return;
        }
    }
}

}  // namespace

std::vector<char> encodeSongDragPayload(const SongDragPayload& payload) {
    const std::uint64_t position = payload.position;
    std::vector<char> bytes(sizeof position + payload.folderName.size());
    std::memcpy(bytes.data(), &position, sizeof position);
    std::memcpy(bytes.data() + sizeof position, payload.folderName.data(), payload.folderName.size());
    return bytes;
}

std::optional<SongDragPayload> decodeSongDragPayload(const void* data, std::size_t size) {
    std::uint64_t position = 0;
    if (data == nullptr || size < sizeof position) return std::nullopt;
    const char* bytes = static_cast<const char*>(data);
    std::memcpy(&position, bytes, sizeof position);
    return SongDragPayload{std::string(bytes + sizeof position, size - sizeof position),
                           static_cast<std::size_t>(position)};
}

std::size_t RowSpans::gapAt(float y) const {
    // Midpoints grow with the position, so the rows above the pointer are a prefix.
    std::size_t low = 0;
    std::size_t high = count;
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if ((top(middle) + bottom(middle)) / 2.0f < y) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low;
}

std::string songRowLabel(std::size_t position, std::string_view songName) {
    return fmt::format("{:>3}. {}", position + 1, widgets::displayText(songName));
}

void showFolderList(LoadedLibrary& loaded, const Fonts& fonts, bool editable) {
    if (!loaded.library) return;
    FolderListState& state = folderListState(loaded.library);
    const std::vector<MusicFolder>& folders = loaded.library->folders;
    const std::size_t count = std::min(folders.size(), loaded.orders.size());
    if (count == 0) return;
    ImGuiContext& g = *GImGui;

    const auto showSection = [&](std::size_t i) {
        const bool focusSeenBefore = g.NavIdIsAlive;
        // Every identity inside comes from the name only, never from the header text.
        pushNameId(folders[i].name);
        const bool open = widgets::collapsingSection("section", state.headers[i]);
        if (open && editable) {
            showFolderEditor(folders[i], loaded.orders.edit(i), fonts, true);
        } else if (open) {
            // A "Create playlists" that runs holds the orders: nothing changes them, nothing copies them all.
            FolderOrder shown = loaded.orders[i];
            showFolderEditor(folders[i], shown, fonts, false);
        }
        ImGui::PopID();
        noteOpen(state.open, i, open);
        if (!focusSeenBefore && g.NavIdIsAlive) state.focused = i;
    };

    // Collapsed headers all have the same height, so a run of them between two sections laid out
    // is skipped by its height except for the headers in view, plus one on either side for the
    // arrow keys to reach.
    const float step = ImGui::GetFrameHeightWithSpacing();
    const float spacing = ImGui::GetStyle().ItemSpacing.y;
    const ImRect clip = ImGui::GetCurrentWindow()->ClipRect;
    const auto skip = [&](std::size_t headers) {
        if (headers > 0) ImGui::Dummy(ImVec2(0.0f, static_cast<float>(headers) * step - spacing));
    };
    const auto showCollapsedRun = [&](std::size_t from, std::size_t to) {
        if (from >= to) return;
        const float top = ImGui::GetCursorScreenPos().y;
        const auto headersAbove = [&](float y) {
            const float headers = std::ceil((y - top) / step);
            return from + static_cast<std::size_t>(std::clamp(headers, 0.0f, static_cast<float>(to - from)));
        };
        const std::size_t first = headersAbove(clip.Min.y - 2.0f * step);
        const std::size_t last = std::max(first, headersAbove(clip.Max.y + step));
        skip(first - from);
        // A click may open one of these: the rest follow it wherever it ends.
        for (std::size_t i = first; i < last; ++i) showSection(i);
        skip(to - last);
    };

    // Always laid out: the open sections, the first and last headers (Home and End go there) and
    // the headers around the focus.
    std::vector<std::size_t> kept = state.open;
    kept.push_back(0);
    kept.push_back(count - 1);
    if (state.focused && *state.focused < count) {
        const std::size_t focused = *state.focused;
        for (std::size_t i = focused == 0 ? 0 : focused - 1; i <= focused + 1 && i < count; ++i) kept.push_back(i);
    }
    std::sort(kept.begin(), kept.end());
    kept.erase(std::unique(kept.begin(), kept.end()), kept.end());

    // One tab stop for the whole list, as in a tree view: arrows move among its headers and rows.
    keyboard::beginTabList(ImGui::GetID("folder list"));
    std::size_t next = 0;
    for (const std::size_t i : kept) {
        if (i >= count) break;
        showCollapsedRun(next, i);
        showSection(i);
        next = i + 1;
    }
    showCollapsedRun(next, count);
    keyboard::endTabList();
}

void showFolderEditor(const MusicFolder& folder, FolderOrder& chosen, const Fonts& fonts, bool editable) {
    const float left = ImGui::GetCursorScreenPos().x;
    const float right = left + ImGui::GetContentRegionAvail().x;
    // Disabled rows never become active, so no drag can start.
    ImGui::BeginDisabled(!editable);
    showSortSelector(folder, chosen);
    {
        theme::ScopedFont small(fonts.small);
        widgets::wrappedText(tr("Drag songs to put them in your own order."));
    }
    // Held for the frame: a move in it replaces the folder's order.
    const std::shared_ptr<const std::vector<std::size_t>> order = sharedSongOrder(folder, chosen);
    const RowSpans spans = showSongRows(folder, chosen, *order, left, right);
    if (editable) dropSong(folder, chosen, spans, left, right);
    ImGui::EndDisabled();
}

}  // namespace lapsong
