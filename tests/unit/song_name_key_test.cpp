// The name keys against the comparison they stand for: random names from every plane, digit runs
// of any length, U+0130 and decomposed accents, compared pairwise and sorted in every mode.
#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/unorm2.h>

#include <algorithm>
#include <array>
#include <compare>
#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "playlists/name_sort.h"
#include "playlists/song_order.h"
#include "playlists/song_names.h"
#include "playlists/utf8.h"
#include "support/utf8_cases.h"

namespace lapsong {
namespace {

int sign(std::weak_ordering order) { return order < 0 ? -1 : order > 0 ? 1 : 0; }
int sign(int bytes) { return (bytes > 0) - (bytes < 0); }

std::string utf8(char32_t c) {
    std::string text;
    if (c < 0x80) {
        text += static_cast<char>(c);
    } else if (c < 0x800) {
        text += static_cast<char>(0xC0 | (c >> 6));
        text += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        text += static_cast<char>(0xE0 | (c >> 12));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | (c >> 18));
        text += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    }
    return text;
}

// Names made of pieces chosen so that random pairs often tie or nearly tie: letters in both
// cases, the same accent composed and decomposed, U+0130 and what it lower-cases to, numbers with
// and without leading zeros, and now and then any character of any plane.
class NameMaker {
public:
    explicit NameMaker(std::uint32_t seed) : random_(seed) {}

    std::string name() {
        std::string text;
        const int pieces = pick(0, 6);
        for (int i = 0; i < pieces; ++i) text += piece();
        return text;
    }

private:
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

    std::string digits() {
        std::string run(static_cast<std::size_t>(pick(0, 3)), '0');
        const int length = pick(0, 4) == 0 ? pick(20, 300) : pick(1, 3);
        for (int i = 0; i < length; ++i) run += static_cast<char>('0' + pick(0, 9));
        return run;
    }

    char32_t anyCharacter() {
        switch (pick(0, 3)) {
            case 0: return static_cast<char32_t>(pick(0x80, 0x7FF));
            case 1: {
                const int c = pick(0x800, 0xFFFD);
                return static_cast<char32_t>(c >= 0xD800 && c <= 0xDFFF ? c - 0x800 : c);
            }
            case 2: return static_cast<char32_t>(pick(0x10000, 0x10FFFF));
            default: return static_cast<char32_t>(pick(1, 0x7F));
        }
    }

    std::string piece() {
        static const std::array<std::string_view, 34> kPieces = {
            "a",       "A",
            "b",       "B",
            "i",       "I",
            "z",       " ",
            ".",       "-",
            "_",       "/",
            ":",       "\u00E9",
            "e\u0301", "E\u0301",
            "\u00C9",  "e",  // é composed and not
            "\u0130",  "i\u0307",
            "I\u0307", "\u0131",
            "\u0307",  // İ, its lower case, ı
            "\u00DF",  "ss",
            "\u1E9E",  "\u03A3",
            "\u03C3",  "\u03C2",  // ß, ẞ, sigmas
            "\u212A",  "\u1100\u1161",
            "\uAC00",  "<\u0338",
            "\u0301",  // Kelvin, Hangul, ≮, a mark
        };
        switch (pick(0, 9)) {
            case 0:
            case 1: return digits();
            case 2: return utf8(anyCharacter());
            default: return std::string(kPieces[static_cast<std::size_t>(pick(0, kPieces.size() - 1))]);
        }
    }

    std::mt19937 random_;
};

TEST(SongNameKey, ComparesAsTheNameComparisonOnRandomPairs) {
    NameMaker maker(20261216);
    std::size_t equal = 0;
    for (int round = 0; round < 200'000; ++round) {
        const std::string a = maker.name();
        const std::string b = maker.name();
        const int expected = sign(compareSongNames(a, b));
        const int keyed = sign(songNameKey(a).compare(songNameKey(b)));
        ASSERT_EQ(keyed, expected) << '"' << a << "\" vs \"" << b << '"';
        equal += expected == 0;
    }
    // The pieces are chosen to tie often; a generator that never makes ties tests too little.
    EXPECT_GT(equal, 1000u);
}

TEST(SongNameKey, TheCasesThatNeedCare) {
    struct Case {
        std::string_view a;
        std::string_view b;
    };
    const std::vector<Case> cases = {
        {"Track 01.mp3", "Track 1.mp3"},  // equal values, other leading zeros
        {"0", "000"},
        {"Track 9", "Track 10"},
        {"x 99999999999999999999999999", "x 100000000000000000000000000"},
        {std::string_view("\u0130", 2), "i\u0307"},  // two code points from one, or two characters
        {"\u0130", "i"},
        {"\u0130", "i!"},
        {"\u0130", "iz"},
        {"\u0130x", "i\u0307y"},
        {"I\u0307", "\u0130"},  // composes to U+0130
        {"E\u0301mile", "\u00C9mile"},
        {"o\u0308", "p"},
        {"1", "/"},
        {"1", ":"},
        {"a", std::string_view("a\0", 2)},
    };
    for (const auto& [a, b] : cases) {
        EXPECT_EQ(sign(songNameKey(a).compare(songNameKey(b))), sign(compareSongNames(a, b)))
            << '"' << a << "\" vs \"" << b << '"';
        EXPECT_EQ(sign(songNameKey(b).compare(songNameKey(a))), sign(compareSongNames(b, a)))
            << '"' << b << "\" vs \"" << a << '"';
    }
}

// Names whose characters all lie below U+0300 skip normalisation: that holds only while every such
// character is composed whatever follows it, which is what ICU's quick check answers. And a name
// that only becomes composed past that point still keys as its composition.
TEST(SongNameKey, NamesBelowTheCombiningMarksNeedNoComposition) {
    for (UChar32 c = 0; c < 0x300; ++c) {
        EXPECT_EQ(u_getIntPropertyValue(c, UCHAR_NFC_QUICK_CHECK), UNORM_YES) << "U+" << std::hex << c;
    }
    EXPECT_EQ(songNameKey("\u00FF\u017Fe\u0301"), songNameKey("\u00FF\u017F\u00E9"));
    EXPECT_EQ(songNameKey("\u02FFa\u0308"), songNameKey("\u02FF\u00E4"));
}

// The order in every mode that sorts against stable sorts with the comparison itself.
void expectStableSortOrders(const MusicFolder& folder) {
    const auto& songs = folder.songs;
    const auto byName = [&](std::size_t x, std::size_t y) {
        return compareSongNames(songs[x].name, songs[y].name) < 0;
    };
    const auto expected = [&](auto less) {
        std::vector<std::size_t> order(songs.size());
        std::iota(order.begin(), order.end(), std::size_t{0});
        std::stable_sort(order.begin(), order.end(), less);
        return order;
    };
    const auto byTime = [&](bool newestFirst) {
        return [&songs, &byName, newestFirst](std::size_t x, std::size_t y) {
            if (songs[x].modified != songs[y].modified) {
                return newestFirst ? songs[x].modified > songs[y].modified : songs[x].modified < songs[y].modified;
            }
            return byName(x, y);
        };
    };
    const std::vector<std::pair<SortMode, std::vector<std::size_t>>> modes = {
        {SortMode::NameAscending, expected(byName)},
        {SortMode::NameDescending, expected([&](std::size_t x, std::size_t y) { return byName(y, x); })},
        {SortMode::DateNewestFirst, expected(byTime(true))},
        {SortMode::DateOldestFirst, expected(byTime(false))},
    };
    FolderOrder chosen;
    for (const auto& [mode, order] : modes) {
        setSortMode(folder, chosen, mode);
        EXPECT_EQ(songOrder(folder, chosen), order) << "mode " << static_cast<int>(mode);
    }
}

// The order songOrder gives against a stable sort with the comparison itself, in every mode that
// sorts; few distinct times, so the date modes fall back on the names often.
TEST(SongNameKey, FolderOrdersEqualStableSortsWithTheComparison) {
    NameMaker maker(7);
    std::mt19937 random(11);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        MusicFolder folder;
        const std::size_t count = round < 10 ? 40 : 3000;
        for (std::size_t n = 0; n < count; ++n) {
            const FileTime time{static_cast<std::int64_t>(random() % 4) - 2, static_cast<std::uint32_t>(random() % 2)};
            folder.songs.push_back(Song{maker.name(), time});
        }
        expectStableSortOrders(folder);
    }
}

// Names of ASCII letters and signs key as their lower case, eight bytes at a time or not: every
// sign next to 'A' to 'Z' and 'a' to 'z' kept, at every place in a word and past its end.
TEST(SongNameKey, AsciiNamesWithoutDigitsKeyAsTheirLowerCase) {
    const std::string_view signs = "@AZ[`az{ \x7F\x01-.()";
    std::vector<std::string> names = {"", "a", "ABCDEFGH", "ABCDEFGHI", "The Night Owls - Blue Monday (Live).FLAC"};
    for (std::size_t offset = 0; offset < 18; ++offset) {
        for (const char sign : signs) {
            std::string name(17, 'M');
            name[offset % name.size()] = sign;
            names.push_back(name.substr(0, offset + 1));
            names.push_back(name);
        }
    }
    for (const std::string& name : names) {
        std::string lower = name;
        for (char& c : lower) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        EXPECT_EQ(songNameKey(name), lower) << '"' << name << '"';
    }
}

// Digits, accents and other bytes at every place around an eight-byte word: the keys compare as
// the names do.
TEST(SongNameKey, KeysCompareAsTheNamesWhateverStandsWhereInAWord) {
    const std::vector<std::string_view> pieces = {
        "0",      "7",    "00",     "42",     "9",      "/",        ":",        "\u00E9",
        "\u00C9", "e",    "\u0130", "\u023A", "\u2C65", "\u00DF",   "e\u0301",  "\u4E00",
        "\x80",   "\xC3", "\xFF",   "z",      "\x7F",   "\xCB\xBF", "\xCC\x80",
    };
    std::vector<std::string> names;
    for (std::size_t offset = 0; offset < 11; ++offset) {
        for (const std::string_view piece : pieces) {
            names.push_back(std::string("abcdefghijk").substr(0, offset) + std::string(piece) + "Xyz");
            names.push_back(std::string("ABCDEFGHIJK").substr(0, offset) + std::string(piece));
        }
    }
    std::vector<std::string> keys;
    for (const std::string& name : names) keys.push_back(songNameKey(name));
    for (std::size_t a = 0; a < names.size(); ++a) {
        for (std::size_t b = 0; b < names.size(); ++b) {
            ASSERT_EQ(sign(keys[a].compare(keys[b])), sign(compareSongNames(names[a], names[b])))
                << '"' << names[a] << "\" vs \"" << names[b] << '"';
        }
    }
}

// Folders whose names all start alike, as a box set's do, and go on alike in large groups, so the
// sort goes many bytes deep: each with a start that ends somewhere else (in a number, before an
// accent that composes with it, past U+0300, at a name's end), once with names of characters below
// U+0300 only and once with any.
TEST(SongNameKey, FolderOrdersEqualStableSortsWhenNamesStartAlike) {
    const std::vector<std::string_view> starts = {
        "The Complete Studio Recordings 1968-1980 (Deluxe Box Set) - Disc ",
        "Live 19",
        "Cafe",
        "\u00C9t\u00E9 \u0130stanbul ",
        "\u4E00\u4E8C ",
        "x",
    };
    const std::vector<std::string_view> groups = {"", "1 - ", "01 - ", "2 - Track ", "10 - TRACK ", "90"};
    const std::vector<std::string_view> tails = {
        "",
        "\u00FC",
        "e",
        "E",
        "\u00E9",
        "0",
        "00",
        "1",
        " ",
        "12345678",
        "abcdefgh",
        "ABCDEFGHIJKLMNOP",
        "abcdefghijklmnop",
        "abcdefghijklmnopq",
        std::string_view("a\0b", 3),
        "\u0130",
        // Past U+0300: the accent composes with a start that ends in "e".
        "\u0301",
        "\u0301 x",
        "\xFF",
    };
    constexpr std::size_t kBelowMarks = 16;  // the tails before these
    NameMaker maker(5);
    std::mt19937 random(3);
    const auto pick = [&](std::size_t count) { return static_cast<std::size_t>(random() % count); };
    for (const std::string_view start : starts) {
        for (const bool anyCharacter : {false, true}) {
            SCOPED_TRACE(testing::Message() << start << (anyCharacter ? ", any character" : ""));
            const std::size_t tailCount = anyCharacter ? tails.size() : kBelowMarks;
            MusicFolder folder;
            for (std::size_t n = 0; n < 900; ++n) {
                std::string name(start);
                name += groups[pick(groups.size())];
                name += anyCharacter && pick(2) == 0 ? maker.name() : std::string(tails[pick(tailCount)]);
                if (pick(4) == 0) name += tails[pick(tailCount)];
                const FileTime time{static_cast<std::int64_t>(random() % 3), 0};
                folder.songs.push_back(Song{name, time});
            }
            expectStableSortOrders(folder);
            // The shortest name is the start itself, the shared start every other name goes on from.
            folder.songs.push_back(Song{std::string(start), {}});
            expectStableSortOrders(folder);
        }
    }
}

// A name with invalid bytes sorts as it is shown: each invalid subpart as one U+FFFD.
// Keys past 4 GiB have 64-bit starts; the switch happens at the song where the limit is passed.
TEST(SongNameKey, KeysWithWideStartsAreTheSameKeysAndOrders) {
    MusicFolder folder;
    NameMaker maker(7);
    for (std::size_t n = 0; n < 300; ++n) {
        folder.songs.push_back(Song{maker.name(), FileTime{static_cast<std::int64_t>(n % 5), 0}});
    }
    const auto narrow = makeNameKeys(folder.songs);
    ASSERT_TRUE(narrow->wideStarts.empty());
    for (const std::size_t limit : {std::size_t{0}, std::size_t{100}, narrow->start(narrow->count()) - 1}) {
        const auto wide = makeNameKeys(folder.songs, limit);
        EXPECT_TRUE(wide->starts.empty()) << limit;
        ASSERT_EQ(wide->count(), folder.songs.size()) << limit;
        for (std::size_t k = 0; k < folder.songs.size(); ++k) EXPECT_EQ(wide->key(k), narrow->key(k)) << limit;
        for (const SortMode mode : kAllSortModes) {
            EXPECT_EQ(sortedPositions(folder, mode, *wide), sortedPositions(folder, mode, *narrow))
                << limit << " mode " << static_cast<int>(mode);
        }
    }
}

TEST(SongNameKey, InvalidBytesSortAsTheReplacementCharacterShown) {
    for (const auto& [name, bytes, read] : test::invalidUtf8Cases()) {
        SCOPED_TRACE(name);
        const std::string shown = toValidUtf8(bytes);
        EXPECT_EQ(songNameKey(bytes), songNameKey(shown));
        EXPECT_EQ(compareSongNames(bytes, shown), std::weak_ordering::equivalent);
    }
}

}  // namespace
}  // namespace lapsong
