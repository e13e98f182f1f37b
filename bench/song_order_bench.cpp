// Ordering one large folder by name, next to a plain byte-order stable sort of the same names, so
// the cost of the natural, case-insensitive order shows as a ratio measured in the same run
// (thread CPU time, rounds interleaved). At 10,000 and 100,000 names:
// - resort: the folder's order in a mode it was not shown in before, with the keys already built
//   (every order, once computed, is kept for the folder);
// - first: the first order of a freshly loaded folder, which also pays for whatever is prepared
//   once per load; second argument 1: every name behind the same long prefix, as in a folder of
//   one box set.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "playlists/song_order.h"
#include "support/bench_size.h"
#include "support/interleaved.h"

namespace {

// Names such as "07 The Night Owls - Blue Monday (Live) 2019.mp3": track numbers, mixed case,
// repeated artists so many names share long prefixes, and a few non-ASCII characters.
lapsong::MusicFolder makeFolder(std::size_t songCount, std::string_view sharedPrefix = {}) {
    const std::array<const char*, 12> artists = {
        "The Night Owls", "DJ Kobra",   "Mötley Sisters", "the night owls", "Ana Björk", "ABBA Tribute",
        "Los Niños",      "Elektro 80", "Jean-Luc Café",  "Sigur Rósa",     "MC Twelve", "Zoë & The 3 Hearts",
    };
    const std::array<const char*, 16> words = {
        "Blue",  "Monday", "night", "Fever", "Dance", "Été",   "love", "Song",
        "River", "Track",  "Run",   "under", "Sky",   "Heart", "Ölü",  "Mix",
    };
    const std::array<const char*, 6> suffixes = {"",       " (Live)", " (Remix)", " (Radio Edit)", " - Remastered",
                                                 " (Demo)"};
    const std::array<const char*, 3> extensions = {".mp3", ".MP3", ".m4a"};

    std::mt19937 random(20240611);
    const auto pick = [&](std::size_t count) {
        return std::uniform_int_distribution<std::size_t>(0, count - 1)(random);
    };

    lapsong::MusicFolder folder;
    folder.name = "Everything";
    folder.songs.reserve(songCount);
    for (std::size_t n = 0; n < songCount; ++n) {
        std::string name(sharedPrefix);
        const std::size_t track = 1 + pick(40);
        if (track < 10) name += '0';
        name += std::to_string(track);
        name += ' ';
        name += artists[pick(artists.size())];
        name += " - ";
        const std::size_t wordCount = 1 + pick(3);
        for (std::size_t w = 0; w < wordCount; ++w) {
            if (w > 0) name += ' ';
            name += words[pick(words.size())];
        }
        name += suffixes[pick(suffixes.size())];
        if (pick(3) == 0) name += ' ' + std::to_string(1970 + pick(55));
        name += extensions[pick(extensions.size())];
        folder.songs.push_back(lapsong::Song{name, {}});
    }
    return folder;
}

// The same work shape as songOrder (positions into the songs, stable sort), with byte order.
lapsong::bench::Contender byteOrderStableSort(const lapsong::MusicFolder& folder) {
    return {"byte_sort", [&folder] {
                const auto& songs = folder.songs;
                std::vector<std::size_t> order(songs.size());
                std::iota(order.begin(), order.end(), std::size_t{0});
                std::stable_sort(order.begin(), order.end(),
                                 [&](std::size_t x, std::size_t y) { return songs[x].name < songs[y].name; });
                benchmark::DoNotOptimize(order.data());
                benchmark::ClobberMemory();
            }};
}

void resort(benchmark::State& state) {
    const lapsong::MusicFolder folder = makeFolder(static_cast<std::size_t>(state.range(0)));
    std::optional<lapsong::FolderOrder> chosen;
    const lapsong::bench::Contender measured{
        "songOrder",
        [&] {
            const auto& order = lapsong::songOrder(folder, *chosen);
            benchmark::DoNotOptimize(order.data());
            benchmark::ClobberMemory();
        },
        [&] {
            // The folder shown newest first before, so its keys are built; A to Z is new.
            chosen.emplace();
            lapsong::setSortMode(folder, *chosen, lapsong::SortMode::DateNewestFirst);
            benchmark::DoNotOptimize(lapsong::songOrder(folder, *chosen).data());
            lapsong::setSortMode(folder, *chosen, lapsong::SortMode::NameAscending);
        }};
    lapsong::bench::runInterleaved(state, measured, byteOrderStableSort(folder));
}

constexpr std::string_view kBoxSetPrefix =
    "The Complete Studio Recordings 1968-1980 (Deluxe Remastered Box Set) - Disc ";

void first(benchmark::State& state) {
    const lapsong::MusicFolder loaded =
        makeFolder(static_cast<std::size_t>(state.range(0)), state.range(1) != 0 ? kBoxSetPrefix : "");
    std::optional<lapsong::FolderOrder> fresh;
    const lapsong::bench::Contender measured{"songOrder",
                                             [&] {
                                                 const auto& order = lapsong::songOrder(loaded, *fresh);
                                                 benchmark::DoNotOptimize(order.data());
                                                 benchmark::ClobberMemory();
                                             },
                                             [&] { fresh.emplace(); }};
    lapsong::bench::runInterleaved(state, measured, byteOrderStableSort(loaded));
}

BENCHMARK(resort)
    ->Arg(lapsong::bench::size(10'000))
    ->Arg(lapsong::bench::size(100'000))
    ->Iterations(lapsong::bench::repetitions(41))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(first)
    ->Args({lapsong::bench::size(10'000), 0})
    ->Args({lapsong::bench::size(100'000), 0})
    ->Args({lapsong::bench::size(10'000), 1})
    ->Args({lapsong::bench::size(100'000), 1})
    ->Iterations(lapsong::bench::repetitions(21))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
