// Dragging a song only where the user can see it: drops outside the visible rows change nothing,
// the list scrolls near its edges, and what floats above the rows hides them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <imgui_internal.h>

#include <algorithm>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "playlists/song_order.h"
#include "ui/harness.h"
#include "ui/theme.h"
#include "ui/ui_fixtures.h"

namespace lapsong {
namespace {

using testing::appWithFolders;
using testing::folderWithSongs;
using testing::FoundItem;
using testing::WindowHarness;

// Padded to four digits, so name order is number order.
std::vector<std::string> numbered(int count) {
    std::vector<std::string> names;
    for (int i = 1; i <= count; ++i) names.push_back(fmt::format("Song {:04}.mp3", i));
    return names;
}

// A 400-song folder, opened in the constructor. Its rows are taller than the folder area, so the
// area can scroll.
struct BigFolder {
    WindowHarness window{appWithFolders({folderWithSongs("Big", numbered(400))})};

    BigFolder() {
        window.frames(2);
        EXPECT_TRUE(window.click("Big (400 songs)"));
        window.frames(2);
    }
    const MusicFolder& folder() { return loadedLibrary(window.app)->folders[0]; }
    FolderOrder& order() { return *folderOrder(window.app, 0); }
    testing::UiHarness::Rect area() const { return *window.ui.windowRect("##folders"); }
    // Finds the ImGui window whose name contains "##folders" and returns its vertical scroll, or
    // -1 when there is none.
    float scrollY() const {
        for (const ImGuiWindow* w : window.ui.context()->Windows) {
            if (std::string_view(w->Name).find("##folders") != std::string_view::npos) return w->Scroll.y;
        }
        return -1.0f;
    }
    // A press, then two sideways moves of 12 and 14 points that stay on the row, to pass the drag
    // threshold.
    void startDrag(const FoundItem& row) {
        window.moveTo(row.center());
        window.press();
        window.moveTo(ImVec2(row.center().x + 12.0f, row.center().y));
        window.moveTo(ImVec2(row.center().x + 14.0f, row.center().y));
    }
};

TEST(DragInView, AReleaseOverRowsOutOfViewOrOverCreatePlaylistsChangesNothing) {
    BigFolder big;
    const auto rows = testing::songRows(big.window.ui);
    ASSERT_GT(rows.size(), 3U);
    const auto create = big.window.ui.find("Create playlists");
    ASSERT_TRUE(create);
    // Two targets: over the Create playlists button, and 40 points below the folder area's bottom.
    for (const ImVec2 target : {create->center(), ImVec2(rows[1].center().x, big.area().max.y + 40.0f)}) {
        big.startDrag(rows[1]);
        big.window.moveTo(target);
        // No marker where the rows cannot be seen.
        EXPECT_TRUE(big.window.ui.verticesOfColor(theme::selectionStroke().color).empty());
        big.window.release();
        big.window.frames(2);
        // Both releases leave the folder in name order.
        EXPECT_EQ(big.order().sortMode, SortMode::NameAscending);
    }
}

TEST(DragInView, NearTheBottomEdgeTheListScrollsFasterTheCloserThePointer) {
    BigFolder big;
    const auto rows = testing::songRows(big.window.ui);
    // The row pitch, used to measure distances from the edges.
    const float step = rows[1].min.y - rows[0].min.y;
    big.startDrag(rows[0]);

    // Well inside: no scrolling.
    big.window.moveTo(ImVec2(rows[0].center().x, big.area().min.y + 4.0f * step));
    const float still = big.scrollY();
    big.window.frames(5);
    EXPECT_EQ(big.scrollY(), still);

    // Returns how far ten frames scroll with the pointer the given distance above the area's
    // bottom.
    const auto scrolledOver = [&](float distanceFromBottom) {
        big.window.moveTo(ImVec2(rows[0].center().x, big.area().max.y - distanceFromBottom));
        const float before = big.scrollY();
        big.window.frames(10);
        return big.scrollY() - before;
    };
    const float far = scrolledOver(1.5f * step);
    // At 0.2 pitch from the edge the list scrolls more than at 1.5 pitches.
    const float near = scrolledOver(0.2f * step);
    EXPECT_GT(far, 0.0f);
    EXPECT_GT(near, far);

    // And back up near the top edge.
    big.window.moveTo(ImVec2(rows[0].center().x, big.area().min.y + 0.2f * step));
    const float before = big.scrollY();
    big.window.frames(10);
    EXPECT_LT(big.scrollY(), before);

    // A drop in view after scrolling lands where the pointer is.
    big.window.moveTo(ImVec2(rows[0].center().x, (big.area().min.y + big.area().max.y) / 2.0f));
    big.window.release();
    EXPECT_EQ(big.order().sortMode, SortMode::Custom);
    // A drop in the middle of the area makes the order Custom, and song 0 is no longer first.
    EXPECT_NE(songOrder(big.folder(), big.order())[0], 0U);
}

TEST(DragInView, DropDownListsAreOpaque) {
    WindowHarness window(appWithFolders({folderWithSongs("Rock", {"a.mp3", "b.mp3"})}));
    window.frames(2);
    ASSERT_TRUE(window.click("Rock (2 songs)"));
    window.frames(2);
    ASSERT_TRUE(window.click("Name (A to Z)"));
    window.frames(2);
    // The style's popup background is fully opaque.
    EXPECT_EQ(ImGui::GetStyle().Colors[ImGuiCol_PopupBg].w, 1.0f);
    const auto entry = window.ui.findAll("Date modified (newest first)");
    ASSERT_FALSE(entry.empty());
    // The list entry is drawn over the popup colour, whose alpha byte is 255.
    const auto colors = window.ui.colorsIn(entry[0].min, entry[0].max, "##Combo");
    const ImU32 popup = ImGui::GetColorU32(ImGuiCol_PopupBg);
    EXPECT_NE(std::find(colors.begin(), colors.end(), popup), colors.end());
    EXPECT_EQ(popup >> IM_COL32_A_SHIFT, 255U);
}

}  // namespace
}  // namespace lapsong
