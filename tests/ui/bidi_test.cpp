// Right-to-left names in reading order; every other name byte for byte as stored.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "playlists/utf8.h"
#include "support/utf8_cases.h"
#include "ui/bidi.h"
#include "ui/folder_list.h"
#include "ui/harness.h"
#include "ui/ui_fixtures.h"
#include "ui/widgets.h"

namespace lapsong {
namespace {

using testing::appWithFolders;
using testing::folderWithSongs;
using testing::WindowHarness;

TEST(VisualOrder, RightToLeftRunsComeOutAsGnuFriBidiOrdersAndJoinsThem) {
    struct Case {
        std::string logical;
        std::string visual;  // fribidi_log2vis of GNU FriBidi 1.0.8, left-to-right paragraph
    };
    const Case cases[] = {
        {"שיר ראשון", "ןושאר ריש"},
        {"שיר 12", "12 ריש"},
        {"Track 3 שיר ראשון", "Track 3 ןושאר ריש"},
        {"02 - אהבה (live).mp3", "02 - הבהא (live).mp3"},
        {"שיר ראשון (3 songs)", "ןושאר ריש (3 songs)"},
        // Arabic letters take their joined forms; lam-alef becomes one ligature (its filler dropped).
        {"سلام", "\uFEE1\uFEFC\uFEB3"},
        {"أغنية رقم 7", "7 \uFEE2\uFED7\uFEAD \uFE94\uFEF4\uFEE8\uFECF\uFE83"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logical);
        EXPECT_TRUE(hasRightToLeft(c.logical));
        EXPECT_EQ(visualOrder(c.logical), c.visual);
    }
}

TEST(VisualOrder, LeftToRightNamesStayByteForByte) {
    const std::vector<std::string> names = {
        "",
        "Zebra.mp3",
        "Sørens sange/Øl og æbler.mp3",
        "日本語の歌",
        "Ελληνικά (2)",
        "Song (take 2)",
        "ab\xC3\x28"
        "cd",  // not valid UTF-8
    };
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(hasRightToLeft(name));
        EXPECT_EQ(visualOrder(name), name);
        EXPECT_EQ(widgets::displayText(name), name);
    }
}

TEST(VisualOrder, SongRowsAndFolderHeadersShowHebrewAndArabicNamesInReadingOrder) {
    WindowHarness window(appWithFolders({folderWithSongs("שירים", {"שיר ראשון.mp3", "سلام.mp3", "Zebra.mp3"})}));
    window.frames(2);
    ASSERT_TRUE(window.click("םיריש (3 songs)"));
    window.frames(2);
    const auto rows = testing::labelsOf(testing::songRows(window.ui));
    EXPECT_EQ(rows, (std::vector<std::string>{"  1. Zebra.mp3", "  2. ןושאר ריש.mp3", "  3. \uFEE1\uFEFC\uFEB3.mp3"}));
}

// Invalid bytes in a right-to-left name come out as the U+FFFD the other views show for them.
TEST(VisualOrder, ReadsInvalidBytesAsTheSharedDecoderDoes) {
    for (const auto& [name, bytes, read] : test::invalidUtf8Cases()) {
        const std::string hebrew = "\xD7\xA9\xD7\x99\xD7\xA8 ";  // shir
        EXPECT_EQ(visualOrder(hebrew + std::string(bytes)), visualOrder(hebrew + toValidUtf8(bytes))) << name;
    }
}

}  // namespace
}  // namespace lapsong
