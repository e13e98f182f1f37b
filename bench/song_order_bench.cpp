// Sorting one large folder by name, next to a plain byte-order sort of the same names, so the cost
// of the natural, case-insensitive comparison shows as a ratio measured in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "playlists/song_order.h"

namespace {

constexpr std::size_t kSongCount = 10'000;

// Names such as "07 The Night Owls - Blue Monday (Live) 2019.mp3": track numbers, mixed case,
// repeated artists so many names share long prefixes, and a few non-ASCII characters.
lapsong::MusicFolder makeFolder() {
    const std::array<const char*, 12> artists = {
        "The Night Owls", "DJ Kobra", "Mötley Sisters", "the night owls", "Ana Björk", "ABBA Tribute",
        "Los Niños", "Elektro 80", "Jean-Luc Café", "Sigur Rósa", "MC Twelve", "Zoë & The 3 Hearts",
    };
    const std::array<const char*, 16> words = {
        "Blue",  "Monday", "night", "Fever", "Dance", "Été",  "love", "Song",
        "River", "Track",  "Run",   "under", "Sky",   "Heart", "Ölü", "Mix",
    };
    const std::array<const char*, 6> suffixes = {"", " (Live)", " (Remix)", " (Radio Edit)", " - Remastered", " (Demo)"};
    const std::array<const char*, 3> extensions = {".mp3", ".MP3", ".m4a"};

    std::mt19937 random(20240611);
    const auto pick = [&](std::size_t count) { return std::uniform_int_distribution<std::size_t>(0, count - 1)(random); };

    lapsong::MusicFolder folder;
    folder.name = "Everything";
    folder.songs.reserve(kSongCount);
    for (std::size_t n = 0; n < kSongCount; ++n) {
        std::string name;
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
        folder.songs.push_back(lapsong::Song{name, std::to_string(n), std::to_string(n), {}});
    }
    return folder;
}

const lapsong::MusicFolder& folder() {
    static const lapsong::MusicFolder made = makeFolder();
    return made;
}

void songOrderNameAscending(benchmark::State& state) {
    const auto& songs = folder();
    for (auto _ : state) {
        auto order = lapsong::songOrder(songs);
        benchmark::DoNotOptimize(order.data());
        benchmark::ClobberMemory();
    }
}

// The same work shape as songOrder (positions into the songs, stable sort), with byte order.
void byteOrderStableSort(benchmark::State& state) {
    const auto& songs = folder().songs;
    for (auto _ : state) {
        std::vector<std::size_t> order(songs.size());
        std::iota(order.begin(), order.end(), std::size_t{0});
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t x, std::size_t y) { return songs[x].name < songs[y].name; });
        benchmark::DoNotOptimize(order.data());
        benchmark::ClobberMemory();
    }
}

BENCHMARK(songOrderNameAscending)->Unit(benchmark::kMicrosecond);
BENCHMARK(byteOrderStableSort)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
