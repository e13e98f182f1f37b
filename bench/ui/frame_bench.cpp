// One headless frame of the whole window with a single folder open in "Name (A to Z)", frames of
// two windows interleaved, thread CPU time medians:
// - 100,000 songs against 100 songs. The frame should not grow with the folder: it lays out only
//   the rows in view, and the order and the header texts are computed once per change, not per frame.
// - 10,000 backups listed against one. The Backups list draws only its visible rows too.
// - Desktop scale 2 against scale 1, same drive: four times the pixels, same rows.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <functional>
#include <memory>
#include <string>

#include "app/drive_work.h"
#include "support/set_up.h"
#include "support/bench_size.h"
#include "support/drive_generator.h"
#include "support/interleaved.h"
#include "ui/harness.h"

namespace {

using lapsong::testing::WindowHarness;

[[noreturn]] void stop(const std::string& why) { lapsong::bench::stopSetUp("frame", why); }

// A window whose drive holds one folder of `songCount` songs, that folder open, the pointer away,
// with `backupCount` backups listed, at the desktop scale `pixelsPerPoint`.
struct OpenFolderWindow {
    lapsong::bench::ScratchFolder scratch{"lapsong-frame-bench"};
    std::unique_ptr<WindowHarness> window;

    explicit OpenFolderWindow(std::size_t songCount, std::size_t backupCount = 0, float pixelsPerPoint = 1.0f) {
        if (auto generated = lapsong::bench::generateDrive(scratch.path(), songCount, 1); !generated) {
            stop(generated.error().message);
        }
        lapsong::App app;
        lapsong::loadDrive(app, scratch.path());
        const lapsong::Library* library = lapsong::loadedLibrary(app);
        if (library == nullptr || library->folders.size() != 1 || library->folders[0].songs.size() != songCount) {
            stop("the generated drive did not load as one folder");
        }
        const std::string header = library->folders[0].name + " (" + std::to_string(songCount) + " songs)";
        for (std::size_t i = 0; i < backupCount; ++i) app.backups.push_back(fmt::format("2026-01-01T00-00-00Z-{}", i));
        window = std::make_unique<WindowHarness>(
            std::move(app), ImVec2(640.0f * pixelsPerPoint, 720.0f * pixelsPerPoint), pixelsPerPoint);
        window->frames(2);
        if (!window->click(header)) stop("no section " + header);
        // The pointer leaves the list, so the measured frames have no hover or drag.
        window->moveTo(ImVec2(-1000.0f, -1000.0f));
        window->frames(2);
        if (!window->ui.shows("Name (A to Z)") || window->ui.labelsStartingWith("  1. ").empty()) {
            stop("the folder did not open");
        }
        if (backupCount > 0 && !window->ui.shows("Restore")) stop("no backup listed");
    }
};

std::function<void()> frameOf(OpenFolderWindow& open) {
    return [&open] {
        open.window->frames(1);
        benchmark::ClobberMemory();
    };
}

void frameWithOpenFolder(benchmark::State& state) {
    OpenFolderWindow large(static_cast<std::size_t>(state.range(0)));
    OpenFolderWindow small(100);
    lapsong::bench::runInterleaved(state, {"large_frame", frameOf(large)}, {"frame_100_songs", frameOf(small)});
}

void frameWithBackups(benchmark::State& state) {
    OpenFolderWindow many(100, static_cast<std::size_t>(state.range(0)));
    OpenFolderWindow one(100, 1);
    lapsong::bench::runInterleaved(state, {"many_backups_frame", frameOf(many)}, {"frame_1_backup", frameOf(one)});
}

void frameAtScale2(benchmark::State& state) {
    OpenFolderWindow scaled(100, 1, 2.0f);
    OpenFolderWindow unscaled(100, 1, 1.0f);
    lapsong::bench::runInterleaved(state, {"scale_2_frame", frameOf(scaled)}, {"scale_1_frame", frameOf(unscaled)});
}

BENCHMARK(frameWithOpenFolder)
    ->Arg(lapsong::bench::size(100'000))
    ->Iterations(lapsong::bench::repetitions(101))
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(frameWithBackups)
    ->Arg(lapsong::bench::size(10'000))
    ->Iterations(lapsong::bench::repetitions(101))
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(frameAtScale2)->Iterations(lapsong::bench::repetitions(101))->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
