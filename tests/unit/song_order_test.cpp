#include "playlists/song_order.h"

#include <gtest/gtest.h>
#include <unicode/uloc.h>

#include <clocale>
#include <compare>
#include <cstdint>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "playlists/song_names.h"

namespace lapsong {
namespace {

using Order = std::vector<std::size_t>;

constexpr auto kLess = std::weak_ordering::less;
constexpr auto kEqual = std::weak_ordering::equivalent;
constexpr auto kGreater = std::weak_ordering::greater;

std::string describe(std::weak_ordering order) { return order < 0 ? "less" : order > 0 ? "greater" : "equal"; }

std::weak_ordering reversed(std::weak_ordering order) { return order < 0 ? kGreater : order > 0 ? kLess : kEqual; }

struct NameCase {
    std::string_view a;
    std::string_view b;
    std::weak_ordering expected;
};

// Each case is checked both ways round, so a comparison that is not antisymmetric fails too.
void expectOrders(const std::vector<NameCase>& cases) {
    for (const auto& [a, b, expected] : cases) {
        EXPECT_EQ(describe(compareSongNames(a, b)), describe(expected)) << '"' << a << "\" vs \"" << b << '"';
        EXPECT_EQ(describe(compareSongNames(b, a)), describe(reversed(expected))) << '"' << b << "\" vs \"" << a << '"';
    }
}

TEST(CompareSongNames, NumbersCompareByValue) {
    expectOrders({
        {"Track 2.mp3", "Track 10.mp3", kLess},
        {"Song 9", "song 10", kLess},
        {"Track 01.mp3", "Track 1.mp3", kEqual},
        {"0", "000", kEqual},
        {"a0b", "a00b", kEqual},
        {"007", "7", kEqual},
        {"Track 12", "Track 13", kLess},
        {"a10b2", "a010b10", kLess},  // equal runs go on after both
        {"1.5", "1.10", kLess},
        {"2", "10", kLess},
        // Far beyond 64 bits, so no integer conversion can hold them.
        {"Track 18446744073709551616", "Track 18446744073709551615", kGreater},
        {"Track 99999999999999999999999999", "Track 100000000000000000000000000", kLess},
        {"x 000000000000000000000000000042", "x 42", kEqual},
        {"123456789012345678901234567890a", "123456789012345678901234567890B", kLess},
    });
}

TEST(CompareSongNames, CaseIsIgnoredAndPrefixesComeFirst) {
    expectOrders({
        {"a.mp3", "A.mp3", kEqual},
        {"ABC", "abc", kEqual},
        {"", "", kEqual},
        {"", "a", kLess},
        {"Intro.mp3", "Intro.mp3.bak", kLess},
        {"Track", "Track 1", kLess},
        {"b.mp3", "B.MP3", kEqual},
        {"apple", "Banana", kLess},
    });
}

TEST(CompareSongNames, DigitsAgainstOtherCharactersCompareByLowerCaseCodePoints) {
    expectOrders({
        {"Track 1.mp3", "Track A.mp3", kLess},  // digit before letter
        {"9", "a", kLess},
        {"9", "A", kLess},
        {" ", "0", kLess},  // space before digit
        {"Track .mp3", "Track 1.mp3", kLess},
        {"Track 1a", "Track a", kLess},
        {"_x", "Ax", kLess},  // 'a' (0x61) is above '_' (0x5F); 'A' is not
        {"[x", "ax", kLess},
        {"10", "1a", kGreater},  // runs 10 and 1: by value
    });
}

TEST(CompareSongNames, NonAsciiCharactersUseTheirFullLowerCaseMapping) {
    expectOrders({
        {"\u00C9t\u00E9", "\u00E9t\u00E9", kEqual},          // Été, été
        {"\u00C9T\u00C9.mp3", "\u00E9t\u00E9.mp3", kEqual},  // ÉTÉ.mp3, été.mp3
        {"\u00C5ngstr\u00F6m", "\u00E5NGSTR\u00D6M", kEqual},
        {"\u00DF", "ss", kGreater},  // ß lower-cases to itself, above 's'
        {"Stra\u00DFe", "STRASSE", kGreater},
        {"\u1E9E", "\u00DF", kEqual},  // capital sharp s lower-cases to ß
        {"\u212A", "k", kEqual},       // Kelvin sign lower-cases to ASCII k
        {"\u212Aelvin", "KELVIN", kEqual},
        {"\u00E9", "f", kGreater},  // by code point, no locale collation
        {"z", "\u00E9", kLess},
        {"\u0416\u0443\u043A", "\u0436\u0423\u041A", kEqual},  // Жук, жУК
        {"\U0001F3B5 1", "\U0001F3B5 2", kLess},               // a character outside the BMP
        {"\U00010400", "\U00010428", kEqual},                  // Deseret capital and small
    });
}

TEST(CompareSongNames, EachCharacterIsLowerCasedAloneUnderTheRootLocale) {
    expectOrders({
        // U+0130 maps to i followed by U+0307; compared with a single i it is the longer sequence,
        // also where the other name spells out the same two code points as two characters.
        {"\u0130", "i", kGreater},
        {"\u0130", "i\u0307", kGreater},
        {"\u0130", "\u0130", kEqual},
        {"\u0130", "j", kLess},
        {"\u0130stanbul", "\u0131stanbul", kLess},
        {"I", "i", kEqual},
        {"I", "\u0131", kLess},  // dotless i stays itself, above 'i'
        // No final-sigma rule: capital sigma always lower-cases to the medial form.
        {"\u039F\u0394\u039F\u03A3", "\u03BF\u03B4\u03BF\u03C3", kEqual},    // ΟΔΟΣ, οδοσ
        {"\u039F\u0394\u039F\u03A3", "\u03BF\u03B4\u03BF\u03C2", kGreater},  // final ς is U+03C2
        {"\u03A3", "\u03C3", kEqual},
    });
}

// A drive written from macOS stores accents decomposed (NFD), one written elsewhere composed
// (NFC): a name compares as its composition, however it was written.
TEST(CompareSongNames, ComposedAndDecomposedAccentsCompareAsOne) {
    expectOrders({
        {"\u00C9mile.mp3", "E\u0301mile.mp3", kEqual},           // É composed, E + acute
        {"\u00E9lan.mp3", "E\u0301LAN.MP3", kEqual},             // and letter case still ignored
        {"\u00C5ngstr\u00F6m", "A\u030Angstro\u0308m", kEqual},  // two accents in one name
        {"a\u0323\u0302", "a\u0302\u0323", kEqual},              // marks in either order: ậ
        {"\u1100\u1161", "\uAC00", kEqual},                      // Hangul jamo and syllable
        {"o\u0308", "p", kGreater},                              // ö sorts after p, not as o
        {"E\u0301mile.mp3", "Fox.mp3", kGreater},                // É after F, as when composed
        {"e\u0301", "f", kGreater},
        {"Track 2 E\u0301", "Track 10 \u00C9", kLess},  // numbers still by value
        {"q\u0301", "q", kGreater},                     // a mark with no composition
        {"q\u0301", "\u00E1", kLess},                   // stays a q followed by a mark
    });
}

TEST(CompareSongNames, InvalidBytesReadAsReplacementCharacter) {
    expectOrders({
        {"\xFF", "\xEF\xBF\xBD", kEqual},
        {"a\xC3", "a\xEF\xBF\xBD", kEqual},                                // truncated sequence
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD", kEqual},                  // overlong: each byte on its own
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", kEqual},  // surrogate
        {"\xFF", "z", kGreater},
    });
}

// Restores ICU's default locale and the C locale however the test ends.
class TurkishLocale {
public:
    TurkishLocale() : icuDefault_(uloc_getDefault()) {
        if (const char* current = std::setlocale(LC_ALL, nullptr)) cLocale_ = current;
        UErrorCode status = U_ZERO_ERROR;
        uloc_setDefault("tr_TR", &status);
        icuSet_ = U_SUCCESS(status);
        for (const char* name : {"tr_TR.UTF-8", "tr_TR.utf8", "tr_TR"}) {
            if (std::setlocale(LC_ALL, name)) {
                cLocaleSet_ = true;
                break;
            }
        }
    }
    ~TurkishLocale() {
        UErrorCode status = U_ZERO_ERROR;
        uloc_setDefault(icuDefault_.c_str(), &status);
        std::setlocale(LC_ALL, cLocale_.c_str());
    }
    bool icuSet() const { return icuSet_; }
    bool cLocaleSet() const { return cLocaleSet_; }

private:
    std::string icuDefault_;
    std::string cLocale_ = "C";
    bool icuSet_ = false;
    bool cLocaleSet_ = false;
};

TEST(CompareSongNames, TurkishLocaleDoesNotChangeTheOrder) {
    const TurkishLocale turkish;
    ASSERT_TRUE(turkish.icuSet());
    ASSERT_STREQ(uloc_getDefault(), "tr_TR");
    if (!turkish.cLocaleSet()) std::cout << "no Turkish C locale installed; checking ICU's default only\n";
    // Under Turkish rules U+0130 would lower-case to a plain i and I to a dotless i.
    expectOrders({
        {"\u0130", "i", kGreater},
        {"\u0130", "i\u0307", kGreater},
        {"I", "i", kEqual},
        {"I", "\u0131", kLess},
        {"TITLE", "title", kEqual},
        {"\u0130I", "\u0130i", kEqual},
    });
}

struct SongSpec {
    std::string name;
    std::int64_t seconds = 0;
    std::uint32_t nanoseconds = 0;
};

// A folder and the order chosen for it, kept side by side as the window keeps them.
struct OrderedFolder {
    MusicFolder songs;
    FolderOrder order;

    friend bool operator==(const OrderedFolder&, const OrderedFolder&) = default;
};

const Order& songOrder(const OrderedFolder& folder) { return lapsong::songOrder(folder.songs, folder.order); }
void setSortMode(OrderedFolder& folder, SortMode mode) { lapsong::setSortMode(folder.songs, folder.order, mode); }
void moveSong(OrderedFolder& folder, std::size_t from, std::size_t to) {
    lapsong::moveSong(folder.songs, folder.order, from, to);
}

std::optional<Order> customOrderOf(const OrderedFolder& folder) {
    if (!folder.order.customOrder) return std::nullopt;
    return *folder.order.customOrder;
}

std::shared_ptr<const Order> shared(Order order) { return std::make_shared<const Order>(std::move(order)); }

int modeNumber(SortMode mode) { return static_cast<int>(mode); }

OrderedFolder folderOf(const std::vector<SongSpec>& specs, SortMode mode = SortMode::NameAscending) {
    OrderedFolder folder;
    folder.songs.name = "Album";
    folder.order.sortMode = mode;
    for (std::size_t n = 0; n < specs.size(); ++n) {
        folder.songs.addSong(Song{specs[n].name, FileTime{specs[n].seconds, specs[n].nanoseconds}},
                             "index" + std::to_string(n), "key" + std::to_string(n));
    }
    return folder;
}

Order orderIn(OrderedFolder folder, SortMode mode) {
    folder.order.sortMode = mode;
    return songOrder(folder);
}

TEST(SongOrder, NameModesAreNaturalAndKeepTiesInScanOrder) {
    const OrderedFolder folder = folderOf({
        {"Track 10.mp3"},   // 0
        {"a.mp3"},          // 1
        {"Intro.mp3.bak"},  // 2
        {"track 2.mp3"},    // 3
        {"A.mp3"},          // 4, ties with 1
        {"Intro.mp3"},      // 5
        {"Track 02.mp3"},   // 6, ties with 3
    });
    EXPECT_EQ(orderIn(folder, SortMode::NameAscending), (Order{1, 4, 5, 2, 3, 6, 0}));
    // Not the reverse of A to Z: tied names stay in scan order here as well.
    EXPECT_EQ(orderIn(folder, SortMode::NameDescending), (Order{0, 3, 6, 2, 5, 1, 4}));
}

TEST(SongOrder, AccentedNamesSortTogetherHoweverTheyWereWritten) {
    const OrderedFolder folder = folderOf({
        {"Zebra.mp3"},        // 0
        {"E\u0301mile.mp3"},  // 1, decomposed
        {"Eric.mp3"},         // 2
        {"\u00E9lan.mp3"},    // 3, composed
        {"Fox.mp3"},          // 4
        {"e\u0301lan.mp3"},   // 5, decomposed, ties with 3
        {"\u00C9mile.mp3"},   // 6, composed, ties with 1
    });
    EXPECT_EQ(orderIn(folder, SortMode::NameAscending), (Order{2, 4, 0, 3, 5, 1, 6}));
    EXPECT_EQ(orderIn(folder, SortMode::NameDescending), (Order{1, 6, 3, 5, 0, 4, 2}));
}

TEST(SongOrder, DateModesBreakTiesByNameAscending) {
    const OrderedFolder folder = folderOf({
        {"b.mp3", 100, 5},           // 0
        {"c.mp3", -5, 0},            // 1
        {"a.mp3", 100, 5},           // 2
        {"d.mp3", 100, 7},           // 3
        {"e.mp3", -5, 999'999'999},  // 4
        {"B.mp3", 100, 5},           // 5, same time and name as 0 apart from case
        {"f.mp3", 0, 0},             // 6
    });
    EXPECT_EQ(orderIn(folder, SortMode::DateNewestFirst), (Order{3, 2, 0, 5, 6, 4, 1}));
    EXPECT_EQ(orderIn(folder, SortMode::DateOldestFirst), (Order{1, 4, 6, 2, 0, 5, 3}));
}

TEST(SongOrder, CustomModeGivesTheStoredOrderOrTheScanOrder) {
    OrderedFolder folder = folderOf({{"c"}, {"a"}, {"b"}}, SortMode::Custom);
    EXPECT_EQ(songOrder(folder), (Order{0, 1, 2}));
    folder.order.customOrder = shared(Order{2, 0, 1});
    EXPECT_EQ(songOrder(folder), (Order{2, 0, 1}));
    EXPECT_EQ(orderIn(folder, SortMode::NameAscending), (Order{1, 2, 0}));
}

// The window and "Create playlists" hold copies of one folder's FolderOrder, on two threads: what
// either sorted, the other finds, and a change of mode or a move on one leaves the other as it was.
TEST(SongOrder, CopiesShareWhatWasSortedAndGoOnIndependently) {
    OrderedFolder window = folderOf({{"c.mp3", 3}, {"a.mp3", 1}, {"b.mp3", 2}});
    const FolderOrder taken = window.order;  // before anything was sorted
    const auto sortedByWindow = sharedSongOrder(window.songs, window.order);
    EXPECT_EQ(sharedSongOrder(window.songs, taken), sortedByWindow);  // the same positions, not sorted again

    setSortMode(window, SortMode::DateNewestFirst);
    moveSong(window, 0, 3);
    EXPECT_EQ(songOrder(window), (Order{2, 1, 0}));
    EXPECT_EQ(taken.sortMode, SortMode::NameAscending);
    EXPECT_EQ(lapsong::songOrder(window.songs, taken), (Order{1, 2, 0}));
}

TEST(SongOrder, CopiesOrderedOnTwoThreadsAtOnceAgreeInEveryMode) {
    std::vector<SongSpec> specs;
    for (int n = 0; n < 3000; ++n) specs.push_back({"Track " + std::to_string((n * 7919) % 1000) + ".mp3", n % 17});
    const OrderedFolder folder = folderOf(specs);
    for (const SortMode mode : kAllSortModes) {
        const Order expected = orderIn(folderOf(specs), mode);
        FolderOrder first = folder.order;
        first.sortMode = mode;
        const FolderOrder second = first;
        std::shared_ptr<const Order> other;
        std::thread job([&] { other = sharedSongOrder(folder.songs, second); });
        const auto mine = sharedSongOrder(folder.songs, first);
        job.join();
        EXPECT_EQ(*mine, expected) << modeNumber(mode);
        EXPECT_EQ(*other, expected) << modeNumber(mode);
    }
}

TEST(SongOrder, SmallFoldersInEveryMode) {
    for (const SortMode mode : kAllSortModes) {
        EXPECT_EQ(orderIn(folderOf({}), mode), Order{}) << modeNumber(mode);
        EXPECT_EQ(orderIn(folderOf({{"only.mp3", -1, 3}}), mode), Order{0}) << modeNumber(mode);
    }
}

OrderedFolder datedFolder() { return folderOf({{"a.mp3", 10}, {"b.mp3", 30}, {"c.mp3", 20}, {"d.mp3", 40}}); }

TEST(SetSortMode, FirstSwitchToCustomKeepsTheShownOrderAndLaterSwitchesKeepIt) {
    OrderedFolder folder = datedFolder();
    setSortMode(folder, SortMode::DateNewestFirst);
    EXPECT_EQ(folder.order.sortMode, SortMode::DateNewestFirst);
    EXPECT_FALSE(customOrderOf(folder).has_value());
    const Order newest{3, 1, 2, 0};
    ASSERT_EQ(songOrder(folder), newest);

    setSortMode(folder, SortMode::Custom);
    EXPECT_EQ(folder.order.sortMode, SortMode::Custom);
    EXPECT_EQ(customOrderOf(folder), std::optional<Order>(newest));
    EXPECT_EQ(songOrder(folder), newest);

    setSortMode(folder, SortMode::NameAscending);
    EXPECT_EQ(songOrder(folder), (Order{0, 1, 2, 3}));
    EXPECT_EQ(customOrderOf(folder), std::optional<Order>(newest));
    setSortMode(folder, SortMode::Custom);
    EXPECT_EQ(songOrder(folder), newest);
}

TEST(SetSortMode, SameModeChangesNothing) {
    OrderedFolder folder = datedFolder();
    folder.order.sortMode = SortMode::Custom;
    setSortMode(folder, SortMode::Custom);
    EXPECT_FALSE(customOrderOf(folder).has_value());  // no capture without a switch
    EXPECT_EQ(songOrder(folder), (Order{0, 1, 2, 3}));
}

struct MoveCase {
    std::string_view what;
    std::size_t from;
    std::size_t to;
    Order expected;
};

TEST(MoveSong, MovesTheShownSongIntoTheGapAndSwitchesToCustom) {
    // Shown newest first: d(3), b(1), c(2), a(0).
    const std::vector<MoveCase> cases = {
        {"first to after the last row", 0, 4, {1, 2, 0, 3}},
        {"last to before the first row", 3, 0, {0, 3, 1, 2}},
        {"down past one row", 1, 3, {3, 2, 1, 0}},
        {"up one row", 2, 1, {3, 2, 1, 0}},
        {"second to after the last row", 1, 4, {3, 2, 0, 1}},
    };
    for (const auto& [what, from, to, expected] : cases) {
        OrderedFolder folder = datedFolder();
        folder.order.sortMode = SortMode::DateNewestFirst;
        moveSong(folder, from, to);
        EXPECT_EQ(folder.order.sortMode, SortMode::Custom) << what;
        EXPECT_EQ(customOrderOf(folder), std::optional<Order>(expected)) << what;
        EXPECT_EQ(songOrder(folder), expected) << what;
    }
}

TEST(MoveSong, DropOnItsOwnPlaceOrOutOfRangeChangesNothing) {
    const std::vector<MoveCase> cases = {
        {"own upper gap", 2, 2, {}},   {"gap just below", 2, 3, {}},    {"first row, gap 0", 0, 0, {}},
        {"last row, gap n", 3, 4, {}}, {"from past the end", 4, 0, {}}, {"to past the end", 0, 5, {}},
    };
    for (const auto& drop : cases) {
        OrderedFolder folder = datedFolder();
        folder.order.sortMode = SortMode::DateOldestFirst;
        const OrderedFolder before = folder;
        moveSong(folder, drop.from, drop.to);
        EXPECT_EQ(folder, before) << drop.what;
    }
}

TEST(MoveSong, StartsFromTheShownOrderAndReplacesAnEarlierCustomOrder) {
    OrderedFolder folder = datedFolder();
    folder.order.customOrder = shared(Order{3, 2, 1, 0});
    folder.order.sortMode = SortMode::DateNewestFirst;  // shown: 3, 1, 2, 0
    moveSong(folder, 3, 1);
    EXPECT_EQ(folder.order.sortMode, SortMode::Custom);
    EXPECT_EQ(customOrderOf(folder), std::optional<Order>(Order{3, 0, 1, 2}));

    // A second move in Custom starts from the stored order.
    moveSong(folder, 0, 4);
    EXPECT_EQ(customOrderOf(folder), std::optional<Order>(Order{0, 1, 2, 3}));
}

}  // namespace
}  // namespace lapsong
