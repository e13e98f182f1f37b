/*
 * Tests the folder list: one collapsible section per music folder, the order selector in each open
 * section, and dragging song rows to reorder them. EditorWindow wraps a WindowHarness over
 * appWithFolders and reads back two sides: what the last frame drew (rows, labels, marker vertices
 * in the selection colour) and the model (MusicFolder, FolderOrder, and songOrder over them). A
 * test moves the pointer with moveTo, press and release, draws with frames, then compares the two
 * sides. Some tests need no window: songRowLabel, the drag payload encoding and the RowSpans gap
 * arithmetic. Others check that a 10,000-song folder or 600 folders lay out only what is in view,
 * at the places the full list would give.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "playlists/song_order.h"
#include "ui/folder_list.h"
#include "ui/harness.h"
#include "ui/theme.h"
#include "ui/ui_fixtures.h"

namespace lapsong {
namespace {

using testing::appWithFolders;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using testing::folderWithSongs;
using testing::FoundItem;
using testing::labelsOf;
using testing::songRows;
using testing::WindowHarness;

// The hint drawn in each open section. Counting it counts open sections, and its centre is a spot
// in the body that is not a song row.
constexpr std::string_view kHint = "Drag songs to put them in your own order.";

// The window over a loaded library, drawn twice so that every area has its size.
class EditorWindow {
public:
    explicit EditorWindow(std::vector<MusicFolder> folders) : window(appWithFolders(std::move(folders))) {
        window.frames(2);
    }

    WindowHarness window;

    // at() throws on an index past the end, so a wrong folder index fails the test instead of
    // reading beyond the vector.
    const MusicFolder& folder(std::size_t i) { return loadedLibrary(window.app)->folders.at(i); }
    // folderOrder returns a pointer that is dereferenced without a check; the index must name a
    // loaded folder.
    FolderOrder& order(std::size_t i) { return *folderOrder(window.app, i); }
    std::vector<FoundItem> rows() const { return songRows(window.ui); }
    std::vector<std::string> rowLabels() const { return labelsOf(rows()); }
    // Reads the order from the model, not from the drawn rows: it maps each index that songOrder
    // yields to that song's name.
    std::vector<std::string> namesInOrder(std::size_t i) {
        std::vector<std::string> names;
        for (const std::size_t song : songOrder(folder(i), order(i))) names.push_back(folder(i).songs[song].name);
        return names;
    }

    // One frame after the click, so that the opened body is laid out before the test reads rows.
    void open(std::string_view header) {
        ASSERT_TRUE(window.click(header)) << header;
        window.frames();
    }

    // Presses on a row and moves sideways past the drag threshold, staying on the row.
    void startDrag(const FoundItem& row) {
        window.moveTo(row.center());
        window.press();
        window.moveTo(ImVec2(row.center().x + 12.0f, row.center().y));
        window.moveTo(ImVec2(row.center().x + 14.0f, row.center().y));
    }

    // The folder area's horizontal bounds: the editor body spans its full width.
    std::pair<float, float> bodyBounds() const {
        const auto area = window.ui.windowRect("##folders");
        // A missing area fails the expectation and yields zero bounds, so the caller's comparisons
        // fail too rather than crash.
        EXPECT_TRUE(area.has_value());
        return area ? std::pair{area->min.x, area->max.x} : std::pair{0.0f, 0.0f};
    }

    // The marker's vertices in this frame: drawn in the selection colour.
    std::vector<ImVec2> marker() const { return window.ui.verticesOfColor(theme::selectionStroke().color); }
};

// Average y of the marker's vertices. Callers first assert that the marker is not empty, since the
// division is by the point count.
float meanY(const std::vector<ImVec2>& points) {
    float sum = 0.0f;
    for (const ImVec2& point : points) sum += point.y;
    return sum / static_cast<float>(points.size());
}

// Listed out of name order, so a name sort visibly changes them. In name order they read a, b, c,
// d, e.
std::vector<std::string> fiveSongs() { return {"c.mp3", "a.mp3", "e.mp3", "b.mp3", "d.mp3"}; }

// The index is zero-based and shown one-based. The number is padded on the left to at least three
// characters, and a wider number simply grows.
TEST(SongRowLabel, PositionIsRightAlignedInAtLeastThreeCharacters) {
    EXPECT_EQ(songRowLabel(0, "a.mp3"), "  1. a.mp3");
    EXPECT_EQ(songRowLabel(6, "a.mp3"), "  7. a.mp3");
    EXPECT_EQ(songRowLabel(99, "a.mp3"), "100. a.mp3");
    EXPECT_EQ(songRowLabel(999, "a.mp3"), "1000. a.mp3");
    // A tab and a DEL byte each come out as U+FFFD.
    EXPECT_EQ(songRowLabel(0, "x\ty\x7F.mp3"), "  1. x\uFFFDy\uFFFD.mp3");
}

TEST(SongDragPayload, CarriesTheFolderNameByteForByte) {
    // Covers an empty name, an embedded NUL, "##", a lone 0xFF byte and a 300-character name.
    const std::vector<SongDragPayload> payloads = {
        {"Rock", 3}, {"", 0}, {std::string("A\0B##\xFF", 6), 123456789}, {std::string(300, 'x'), 1}};
    for (const SongDragPayload& payload : payloads) {
        const std::vector<char> bytes = encodeSongDragPayload(payload);
        EXPECT_EQ(decodeSongDragPayload(bytes.data(), bytes.size()), payload);
    }
    // No bytes, or three arbitrary ones, do not decode as a payload.
    EXPECT_EQ(decodeSongDragPayload(nullptr, 0), std::nullopt);
    EXPECT_EQ(decodeSongDragPayload("abc", 3), std::nullopt);
}

TEST(RowSpans, GapCountsRowsWhoseMidpointIsStrictlyAbove) {
    // Top 100, row height 15, pitch 19, four rows, so row i spans 100+19i to 115+19i. gapAt counts
    // the midpoints that lie strictly above y.
    const RowSpans spans{100.0f, 15.0f, 19.0f, 4};  // midpoints 107.5, 126.5, 145.5, 164.5
    EXPECT_EQ(spans.gapAt(100.0f), 0U);
    EXPECT_EQ(spans.gapAt(107.5f), 0U);  // exactly on a midpoint: the gap before that row
    EXPECT_EQ(spans.gapAt(107.6f), 1U);
    // 116 has only the midpoint 107.5 above it, so the gap is 1.
    EXPECT_EQ(spans.gapAt(116.0f), 1U);  // in the spacing between rows 0 and 1
    EXPECT_EQ(spans.gapAt(145.5f), 2U);
    EXPECT_EQ(spans.gapAt(172.0f), 4U);
    EXPECT_EQ(spans.markerY(0), 100.0f);
    EXPECT_EQ(spans.markerY(2), 134.0f);  // bottom of row 1
    // The gap after the last row sits at row 3's bottom: 100 + 3*19 + 15 = 172.
    EXPECT_EQ(spans.markerY(4), 172.0f);
}

TEST(FolderList, SectionsShowNameAndCountStartCollapsedAndKeepTheirStateByName) {
    EditorWindow editor({folderWithSongs("Jazz", {"x.mp3"}), folderWithSongs("Rock", {"b.mp3", "a.mp3", "c.mp3"})});
    EXPECT_TRUE(editor.window.ui.shows("Jazz (1 songs)"));
    EXPECT_TRUE(editor.window.ui.shows("Rock (3 songs)"));
    // Collapsed sections draw no selector and no rows.
    EXPECT_FALSE(editor.window.ui.shows("Order:"));
    EXPECT_TRUE(editor.rows().empty());

    editor.open("Rock (3 songs)");
    // An opened section starts in name order, A to Z.
    EXPECT_THAT(editor.rowLabels(), ElementsAre("  1. a.mp3", "  2. b.mp3", "  3. c.mp3"));
    EXPECT_EQ(editor.window.ui.findAll("Order:").size(), 1U);
    EXPECT_TRUE(editor.window.ui.shows("Name (A to Z)"));
    EXPECT_TRUE(editor.window.ui.shows(kHint));

    // A reload builds new folders with new counts: the section stays open under its name.
    Library reloaded;
    reloaded.folders = {folderWithSongs("Jazz", {"x.mp3"}),
                        folderWithSongs("Rock", {"d.mp3", "a.mp3", "b.mp3", "c.mp3"})};
    editor.window.app.library = LoadedLibrary(std::move(reloaded));
    editor.window.frames(2);  // the area grows to its new content from the next frame on
    EXPECT_TRUE(editor.window.ui.shows("Rock (4 songs)"));
    EXPECT_THAT(editor.rowLabels(), ElementsAre("  1. a.mp3", "  2. b.mp3", "  3. c.mp3", "  4. d.mp3"));
}

TEST(FolderList, NamesAreShownAsPlainTextAndNeverTakenAsIdentities) {
    EditorWindow editor({folderWithSongs("A", {"plain.mp3"}), folderWithSongs("A##B", {"x\ty.mp3", "z.mp3"})});
    const std::string header = "A##B (2 songs)";
    const auto item = editor.window.ui.find(header);
    ASSERT_TRUE(item);
    // The whole header is drawn, also what follows "##".
    float textLeft = item->max.x;
    float textRight = item->min.x;
    for (const ImVec2& vertex : editor.window.ui.verticesOfColor(theme::kBodyText)) {
        if (vertex.y < item->min.y || vertex.y > item->max.y || vertex.x < item->min.x + ImGui::GetFontSize()) continue;
        textLeft = std::min(textLeft, vertex.x);
        textRight = std::max(textRight, vertex.x);
    }
    EXPECT_NEAR(textRight - textLeft, ImGui::CalcTextSize(header.c_str()).x, 2.0f);

    editor.open(header);
    // Only the section named "A##B" opened: a label cut at "##" would have shared "A"'s identity.
    EXPECT_THAT(editor.rowLabels(), ElementsAre("  1. x\uFFFDy.mp3", "  2. z.mp3"));
    const auto rows = editor.rows();
    EXPECT_EQ(rows[0].max.y - rows[0].min.y, rows[1].max.y - rows[1].min.y);  // one line high
}

TEST(SortSelector, ListsTheFiveOrdersAndAppliesAChoiceInTheSameFrame) {
    EditorWindow editor({folderWithSongs("Rock", fiveSongs())});
    editor.open("Rock (5 songs)");
    // Clicking the closed selector, which shows the current choice, opens its list.
    ASSERT_TRUE(editor.window.click("Name (A to Z)"));
    editor.window.frames();

    const std::vector<std::string> texts = {"Name (A to Z)", "Name (Z to A)", "Date modified (newest first)",
                                            "Date modified (oldest first)", "Custom"};
    float previousY = 0.0f;
    // The five entries must appear top to bottom in this order.
    for (const std::string& text : texts) {
        const auto entries = editor.window.ui.findAll(text);
        ASSERT_FALSE(entries.empty()) << text;
        const FoundItem& entry = entries.back();  // after the closed selector, when it shows the same text
        EXPECT_GT(entry.min.y, previousY) << text;
        previousY = entry.min.y;
    }

    ASSERT_TRUE(editor.window.click("Name (Z to A)"));
    // No frame is drawn between the choice and these checks: the mode and the rows change in the
    // frame of the click.
    EXPECT_EQ(editor.order(0).sortMode, SortMode::NameDescending);
    EXPECT_THAT(editor.rowLabels(), ElementsAre("  1. e.mp3", "  2. d.mp3", "  3. c.mp3", "  4. b.mp3", "  5. a.mp3"));

    // The first switch to Custom keeps the order that was shown.
    editor.window.frames();  // the closed selector shows the new choice from the next frame on
    ASSERT_TRUE(editor.window.click("Name (Z to A)"));
    editor.window.frames();
    // Switching from Z to A to Custom keeps the descending order as the custom order, rather than
    // falling back to A to Z.
    ASSERT_TRUE(editor.window.click("Custom"));
    EXPECT_EQ(editor.order(0).sortMode, SortMode::Custom);
    EXPECT_THAT(editor.rowLabels(), ElementsAre("  1. e.mp3", "  2. d.mp3", "  3. c.mp3", "  4. b.mp3", "  5. a.mp3"));
    editor.window.frames();
    EXPECT_TRUE(editor.window.ui.shows("Custom"));
}

TEST(SortSelector, TwoOpenFoldersEachHaveTheirOwn) {
    EditorWindow editor({folderWithSongs("Jazz", {"y.mp3", "x.mp3"}), folderWithSongs("Rock", {"b.mp3", "a.mp3"})});
    editor.open("Jazz (2 songs)");
    editor.open("Rock (2 songs)");
    EXPECT_EQ(editor.window.ui.findAll("Order:").size(), 2U);
    EXPECT_EQ(editor.window.ui.findAll(kHint).size(), 2U);

    ASSERT_TRUE(editor.window.click("Name (A to Z)", 1));  // Rock's selector
    editor.window.frames();
    // Only Rock's order changes. Jazz's rows stay x, y in name order.
    ASSERT_TRUE(editor.window.click("Date modified (newest first)"));
    EXPECT_EQ(editor.order(1).sortMode, SortMode::DateNewestFirst);
    EXPECT_EQ(editor.order(0).sortMode, SortMode::NameAscending);
    EXPECT_THAT(editor.rowLabels(), ElementsAre("  1. x.mp3", "  2. y.mp3", "  1. a.mp3", "  2. b.mp3"));
}

// One drag from row `from` of the five songs, shown in name order. Gap g is the place before row
// g, and gap 5 is after the last row.
struct DropCase {
    std::string name;
    std::size_t from;
    // Where the pointer goes, from the rows of the frame before the drop.
    std::function<float(const std::vector<FoundItem>& rows)> pointerY;
    std::size_t expectedGap;
    std::vector<std::string> expectedOrder;  // empty: nothing changes
};

TEST(DropRule, TheGapUnderThePointerTheMarkerAndTheMove) {
    // The midpoint of a row's vertical span, so a case can put the pointer exactly on it.
    const auto mid = [](std::size_t row) {
        return [row](const std::vector<FoundItem>& rows) { return (rows[row].min.y + rows[row].max.y) / 2.0f; };
    };
    // Dropping row f into gap f or f+1 leaves it where it was, and nothing changes. For example,
    // row 4 (e) into gap 2 gives a, b, e, c, d.
    const std::vector<DropCase> cases = {
        {"last row above the first midpoint",
         4,
         [](const auto& rows) { return rows[0].center().y - 1.0f; },
         0,
         {"e.mp3", "a.mp3", "b.mp3", "c.mp3", "d.mp3"}},
        {"first row below the last midpoint",
         0,
         [](const auto& rows) { return rows[4].center().y + 1.0f; },
         5,
         {"b.mp3", "c.mp3", "d.mp3", "e.mp3", "a.mp3"}},
        {"exactly on the third row's midpoint, from below",
         4,
         mid(2),
         2,
         {"a.mp3", "b.mp3", "e.mp3", "c.mp3", "d.mp3"}},
        {"exactly on the third row's midpoint, the second row: its own lower gap", 1, mid(2), 2, {}},
        {"onto its own place", 1, mid(1), 1, {}},
        {"in the spacing between two rows",
         0,
         [](const auto& rows) { return rows[1].max.y + 2.0f; },
         2,
         {"b.mp3", "a.mp3", "c.mp3", "d.mp3", "e.mp3"}},
        {"on the first row's top edge",
         3,
         [](const auto& rows) { return rows[0].min.y; },
         0,
         {"d.mp3", "a.mp3", "b.mp3", "c.mp3", "e.mp3"}},
        {"on the last row's bottom edge",
         1,
         [](const auto& rows) { return rows[4].max.y; },
         5,
         {"a.mp3", "c.mp3", "d.mp3", "e.mp3", "b.mp3"}},
    };
    for (const DropCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh window for each case, so each starts from name order with no custom order.
        EditorWindow editor({folderWithSongs("Rock", fiveSongs())});
        editor.open("Rock (5 songs)");
        const std::vector<FoundItem> rows = editor.rows();
        ASSERT_EQ(rows.size(), 5U);
        const auto [left, right] = editor.bodyBounds();

        editor.startDrag(rows[c.from]);
        // The pointer keeps the dragged row's x, so only its height decides the gap.
        const ImVec2 pointer(rows[c.from].center().x, c.pointerY(rows));
        editor.window.moveTo(pointer);

        // The marker spans the body at the gap, in the selection stroke.
        const std::vector<ImVec2> marker = editor.marker();
        ASSERT_FALSE(marker.empty());
        // Gap 0 lies at the first row's top; any other gap lies at the bottom of the row above it.
        const float gapY = c.expectedGap == 0 ? rows[0].min.y : rows[c.expectedGap - 1].max.y;
        EXPECT_NEAR(meanY(marker), gapY + 0.5f, 0.01f);  // ImGui centres a 1-point line on the pixel
        const auto [minX, maxX] =
            std::minmax_element(marker.begin(), marker.end(), [](ImVec2 a, ImVec2 b) { return a.x < b.x; });
        // The marker runs across the whole folder area, within 2 points at each end.
        EXPECT_NEAR(minX->x, left, 2.0f);
        EXPECT_NEAR(maxX->x, right, 2.0f);

        // The dragged row follows the pointer above everything; its place in the list stays empty.
        const ImVec2 half((rows[c.from].max.x - rows[c.from].min.x) / 2.0f, 8.0f);
        const auto atPointer =
            editor.window.ui.colorsIn(ImVec2(pointer.x - half.x, pointer.y - half.y),
                                      ImVec2(pointer.x + half.x, pointer.y + half.y), "##Foreground");
        EXPECT_NE(std::find(atPointer.begin(), atPointer.end(), theme::kBodyText), atPointer.end());
        // find returns the first match, which is the row in the list, still at its original top.
        const auto dragged = editor.window.ui.find(rows[c.from].label);
        ASSERT_TRUE(dragged);
        EXPECT_EQ(dragged->min.y, rows[c.from].min.y);

        editor.window.release();
        // A drop that moves nothing keeps the mode and does not create a custom order.
        if (c.expectedOrder.empty()) {
            EXPECT_EQ(editor.order(0).sortMode, SortMode::NameAscending);
            EXPECT_FALSE(editor.order(0).customOrder);
        } else {
            EXPECT_EQ(editor.order(0).sortMode, SortMode::Custom);
            EXPECT_EQ(editor.namesInOrder(0), c.expectedOrder);
        }
        editor.window.frames();
        EXPECT_TRUE(editor.marker().empty());  // the drag is over
        if (!c.expectedOrder.empty()) {
            // The selector switches to Custom after a drop that reorders.
            EXPECT_TRUE(editor.window.ui.shows("Custom"));  // the selector follows
        }
    }
}

TEST(DropRule, OutsideTheRowsNoMarkerAndAReleaseChangesNothing) {
    struct Case {
        std::string name;
        std::function<ImVec2(const std::vector<FoundItem>& rows, float left, float right)> pointer;
    };
    // Each case places the pointer one point beyond an edge of the rows or the body, or at a fixed
    // spot over the footer.
    const std::vector<Case> cases = {
        {"left of the body",
         [](const auto& rows, float left, float) { return ImVec2(left - 1.0f, rows[2].center().y); }},
        {"right of the body",
         [](const auto& rows, float, float right) { return ImVec2(right + 1.0f, rows[2].center().y); }},
        {"above the first row",
         [](const auto& rows, float, float) { return ImVec2(rows[0].center().x, rows[0].min.y - 1.0f); }},
        {"below the last row",
         [](const auto& rows, float, float) { return ImVec2(rows[4].center().x, rows[4].max.y + 1.0f); }},
        {"far away, over the footer", [](const auto&, float, float) { return ImVec2(100.0f, 705.0f); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditorWindow editor({folderWithSongs("Rock", fiveSongs())});
        editor.open("Rock (5 songs)");
        // A copy taken before the drag, compared as a whole after the release.
        const FolderOrder before = editor.order(0);
        const std::vector<FoundItem> rows = editor.rows();
        const auto [left, right] = editor.bodyBounds();

        editor.startDrag(rows[3]);
        editor.window.moveTo(c.pointer(rows, left, right));
        EXPECT_TRUE(editor.marker().empty());
        editor.window.release();
        EXPECT_EQ(editor.order(0), before);
    }
}

TEST(DropRule, AnotherFoldersRowsShowNoMarkerAndNeitherFolderChanges) {
    EditorWindow editor({folderWithSongs("Jazz", {"y.mp3", "x.mp3"}), folderWithSongs("Rock", fiveSongs())});
    editor.open("Jazz (2 songs)");
    editor.open("Rock (5 songs)");
    // The whole loaded library is copied, so a change to either folder would show.
    const LoadedLibrary before = *loaded(editor.window.app);
    const std::vector<FoundItem> rows = editor.rows();
    // Jazz's two rows come first, then Rock's five.
    ASSERT_EQ(rows.size(), 7U);

    editor.startDrag(rows[0]);               // Jazz's first row
    editor.window.moveTo(rows[4].center());  // over Rock's rows
    EXPECT_TRUE(editor.marker().empty());
    editor.window.release();
    EXPECT_EQ(*loaded(editor.window.app), before);
}

TEST(DropRule, ADragInADateOrderMovesWithinThatOrderAndSwitchesToCustom) {
    EditorWindow editor({folderWithSongs("Rock", fiveSongs())});
    // A reversed custom order set beforehand. The drop below replaces it and does not build on it.
    editor.order(0).customOrder = std::make_shared<const std::vector<std::size_t>>(
        std::vector<std::size_t>{4, 3, 2, 1, 0});                               // an older custom order is replaced
    setSortMode(editor.folder(0), editor.order(0), SortMode::DateNewestFirst);  // d, b, e, a, c
    editor.open("Rock (5 songs)");
    const std::vector<FoundItem> rows = editor.rows();

    editor.startDrag(rows[0]);
    // Just below row 2's midpoint, so the gap is 3. Taking d out of d, b, e, a, c and putting it
    // in gap 3 gives b, e, d, a, c.
    editor.window.moveTo(ImVec2(rows[2].center().x, rows[2].center().y + 1.0f));
    editor.window.release();
    EXPECT_EQ(editor.order(0).sortMode, SortMode::Custom);
    EXPECT_EQ(editor.namesInOrder(0), (std::vector<std::string>{"b.mp3", "e.mp3", "d.mp3", "a.mp3", "c.mp3"}));
}

TEST(SongRows, ShowTheGrabCursorOnHover) {
    EditorWindow editor({folderWithSongs("Rock", fiveSongs())});
    editor.open("Rock (5 songs)");
    editor.window.moveTo(editor.rows()[1].center());
    // A hand over a row, and the arrow over the hint, which is not a row.
    EXPECT_EQ(editor.window.ui.mouseCursor(), ImGuiMouseCursor_Hand);
    editor.window.moveTo(editor.window.ui.find(kHint)->center());
    EXPECT_EQ(editor.window.ui.mouseCursor(), ImGuiMouseCursor_Arrow);
}

// Padded to five digits, so name order equals number order.
std::vector<std::string> numberedSongs(std::size_t count) {
    std::vector<std::string> names;
    for (std::size_t i = 1; i <= count; ++i) names.push_back(fmt::format("Song {:05}.mp3", i));
    return names;
}

TEST(SongRows, ALargeFolderLaysOutOnlyTheRowsInViewAtTheirExactPlaces) {
    EditorWindow editor({folderWithSongs("Big", numberedSongs(10'000))});
    editor.open("Big (10000 songs)");
    const std::vector<FoundItem> rows = editor.rows();
    ASSERT_GT(rows.size(), 5U);
    // Fewer than 40 of the 10,000 rows are laid out.
    EXPECT_LT(rows.size(), 40U);
    EXPECT_EQ(rows[0].label, "  1. Song 00001.mp3");
    const float step = rows[1].min.y - rows[0].min.y;
    // Each row is exactly one pitch below the one before.
    for (std::size_t i = 1; i < rows.size(); ++i) EXPECT_EQ(rows[i].min.y - rows[i - 1].min.y, step);

    // Scrolled far down, the rows in view are the right ones, one step apart.
    const auto area = editor.window.ui.windowRect("##folders");
    ASSERT_TRUE(area);
    editor.window.moveTo(ImVec2(area->min.x + 50.0f, area->min.y + 50.0f));
    // Thirty wheel steps of -10; a negative wheel scrolls down.
    for (int i = 0; i < 30; ++i) editor.window.wheel(-10.0f);
    const std::vector<FoundItem> scrolled = editor.rows();
    ASSERT_FALSE(scrolled.empty());
    EXPECT_LT(scrolled.size(), 40U);
    // The label starts with the padded position; stoi skips the leading spaces and stops at the
    // period.
    const int firstShown = std::stoi(scrolled[0].label.substr(0, scrolled[0].label.find('.')));
    EXPECT_GT(firstShown, 1000);
    for (std::size_t i = 0; i < scrolled.size(); ++i) {
        // Row i in view must be position firstShown+i with the matching song, so no row is skipped
        // or shifted.
        EXPECT_EQ(scrolled[i].label, songRowLabel(static_cast<std::size_t>(firstShown) - 1 + i,
                                                  fmt::format("Song {:05}.mp3", firstShown + static_cast<int>(i))));
    }
}

// The folders' headers in the last frame, as "Folder nnn" number and top edge.
std::vector<std::pair<int, float>> headersShown(const WindowHarness& window) {
    std::vector<std::pair<int, float>> headers;
    for (const FoundItem& item : window.ui.items()) {
        // Characters 7 to 9 are the three-digit folder number that follows "Folder ".
        if (item.label.starts_with("Folder ")) headers.emplace_back(std::stoi(item.label.substr(7, 3)), item.min.y);
    }
    return headers;
}

TEST(FolderList, ManyFoldersLayOutOnlyTheHeadersInViewWhereEveryHeaderWouldBe) {
    std::vector<MusicFolder> folders;
    // 600 one-song folders, far more than fit.
    for (int i = 0; i < 600; ++i) folders.push_back(folderWithSongs(fmt::format("Folder {:03}", i), {"a.mp3"}));
    EditorWindow editor(std::move(folders));
    const auto area = editor.window.ui.windowRect("##folders");
    ASSERT_TRUE(area);
    std::vector<std::pair<int, float>> shown = headersShown(editor.window);
    ASSERT_GT(shown.size(), 5U);
    EXPECT_LT(shown.size(), 60U);
    const float step = shown[1].second - shown[0].second;
    const float firstTop = shown[0].second;
    // Every header in view is shown, in its place.
    const auto expectInPlace = [&](const std::vector<std::pair<int, float>>& headers, float scroll) {
        std::vector<int> inView;
        for (const auto& [number, top] : headers) {
            EXPECT_FLOAT_EQ(top, firstTop - scroll + static_cast<float>(number) * step) << number;
            if (top + step > area->min.y && top < area->max.y) inView.push_back(number);
        }
        ASSERT_FALSE(inView.empty());
        for (std::size_t i = 1; i < inView.size(); ++i) EXPECT_EQ(inView[i], inView[i - 1] + 1);
    };
    expectInPlace(shown, 0.0f);
    EXPECT_EQ(shown.front().first, 0);

    // Scrolled to the end by the wheel: the content is as tall as 600 headers, the last in view.
    editor.window.moveTo(ImVec2(area->min.x + 50.0f, area->min.y + 50.0f));
    // A hundred steps of -20, enough to reach the end.
    for (int i = 0; i < 100; ++i) editor.window.wheel(-20.0f);
    shown = headersShown(editor.window);
    ASSERT_FALSE(shown.empty());
    EXPECT_LT(shown.size(), 60U);
    EXPECT_EQ(shown.back().first, 599);
    // The last header ends no more than a pitch below the area and starts within three pitches of
    // its bottom.
    EXPECT_LE(shown.back().second + step, area->max.y + step);
    EXPECT_GT(shown.back().second, area->max.y - 3.0f * step);
    // The scroll follows from where header 599 is drawn: firstTop + 599 * pitch minus its drawn
    // top.
    const float scroll = firstTop + 599.0f * step - shown.back().second;
    expectInPlace(shown, scroll);

    // A section opened down there pushes the headers after it down by its body.
    const std::string header = fmt::format("Folder {:03} (1 songs)", shown[shown.size() / 2].first);
    editor.open(header);
    editor.window.frames(2);
    ASSERT_THAT(editor.rowLabels(), ElementsAre("  1. a.mp3"));
    EXPECT_TRUE(editor.window.ui.shows("Order:"));
}

TEST(SongRows, TheDraggedRowStaysAliveWhenItScrollsOutOfView) {
    EditorWindow editor({folderWithSongs("Big", numberedSongs(500))});
    editor.open("Big (500 songs)");
    const std::vector<FoundItem> rows = editor.rows();
    editor.startDrag(rows[0]);
    const auto area = editor.window.ui.windowRect("##folders");
    ASSERT_TRUE(area);
    // Sixty points below the area's top, away from the bottom edge.
    editor.window.moveTo(ImVec2(rows[0].center().x, area->min.y + 60.0f));
    // The wheel scrolls while the drag goes on, so row 0 leaves the view.
    editor.window.wheel(-3.0f);
    const std::vector<FoundItem> scrolled = editor.rows();
    ASSERT_GE(scrolled.size(), 2U);
    // Still drawn (as the dragged row, at its own place above the view) after the rows in view.
    EXPECT_EQ(scrolled.back().label, "  1. Song 00001.mp3");
    // A row in view other than the dragged one.
    const FoundItem& target = scrolled[3];
    ASSERT_NE(target.label, "  1. Song 00001.mp3");
    const std::size_t targetPosition =
        static_cast<std::size_t>(std::stoi(target.label.substr(0, target.label.find('.')))) - 1;

    // Just below the target's midpoint, so the gap is the one after it. With song 1 taken out from
    // above, it lands at the target's own position.
    editor.window.moveTo(ImVec2(target.center().x, target.center().y + 1.0f));
    editor.window.release();
    ASSERT_EQ(editor.order(0).sortMode, SortMode::Custom);
    EXPECT_EQ(editor.namesInOrder(0).at(targetPosition), "Song 00001.mp3");
}

}  // namespace
}  // namespace lapsong

namespace lapsong {
namespace {

TEST(SongRows, ALongNameEndsInAnEllipsisAtTheEdgeWithTheWholeRowInATooltip) {
    // Sixty x's make the name wider than the list.
    const std::string longName = "A song whose name goes on and on " + std::string(60, 'x') + " to the end.mp3";
    EditorWindow editor({folderWithSongs("Rock", {longName, "short.mp3"})});
    editor.open("Rock (2 songs)");
    const auto rows = editor.rows();
    ASSERT_EQ(rows.size(), 2U);
    const std::string label = songRowLabel(0, longName);
    ASSERT_EQ(rows[0].label, label);
    const auto area = editor.window.ui.windowRect("##folders");
    ASSERT_TRUE(area.has_value());
    // The row is clipped at the area's right edge.
    EXPECT_LE(rows[0].max.x, area->max.x);
    // Before the hover, only the row itself carries the label.
    EXPECT_EQ(editor.window.ui.findAll(label).size(), 1U);

    editor.window.moveTo(rows[0].center());
    editor.window.frames(2);
    const auto shown = editor.window.ui.findAll(label);
    // Hovering adds a second item with the label: the tooltip.
    ASSERT_EQ(shown.size(), 2U);
    const auto tooltip = std::find_if(shown.begin(), shown.end(), [](const FoundItem& item) {
        return item.window.find("Tooltip") != std::string::npos;
    });
    ASSERT_NE(tooltip, shown.end());
    // The whole row, wider than the list: the tooltip wraps it onto a second line.
    EXPECT_GT(tooltip->max.y - tooltip->min.y, rows[0].max.y - rows[0].min.y);

    // A name that fits has no tooltip.
    editor.window.moveTo(rows[1].center());
    editor.window.frames(2);
    // A short name still has a single match after hovering.
    EXPECT_EQ(editor.window.ui.findAll(rows[1].label).size(), 1U);
}

}  // namespace
}  // namespace lapsong
