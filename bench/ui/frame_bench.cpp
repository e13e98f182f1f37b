// One headless frame of the whole window with a single folder open in "Name (A to Z)": 100,000
// songs against 100 songs, frames of the two windows interleaved, thread CPU time medians. The
// frame should not grow with the folder: it lays out only the rows in view, and the order and the
// header texts are computed once per change, not per frame.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "playlists/load_drive.h"
#include "support/drive_generator.h"
#include "support/interleaved.h"
#include "ui/harness.h"

namespace {

using lapsong::testing::WindowHarness;

[[noreturn]] void stop(const std::string& why) {
    std::fprintf(stderr, "frame benchmark set-up failed: %s\n", why.c_str());
    std::exit(1);
}

// A window whose drive holds one folder of `songCount` songs, that folder open, the pointer away.
struct OpenFolderWindow {
    lapsong::bench::ScratchFolder scratch{"lapsong-frame-bench"};
    std::unique_ptr<WindowHarness> window;

    explicit OpenFolderWindow(std::size_t songCount) {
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
        window = std::make_unique<WindowHarness>(std::move(app));
        window->frames(2);
        if (!window->click(header)) stop("no section " + header);
        // The pointer leaves the list, so the measured frames have no hover or drag.
        window->moveTo(ImVec2(-1000.0f, -1000.0f));
        window->frames(2);
        if (!window->ui.shows("Name (A to Z)") || window->ui.labelsStartingWith("  1. ").empty()) {
            stop("the folder did not open");
        }
    }
};

void frameWithOpenFolder(benchmark::State& state) {
    OpenFolderWindow large(static_cast<std::size_t>(state.range(0)));
    OpenFolderWindow small(100);
    const auto frameOf = [](OpenFolderWindow& open) {
        return [&open] {
            open.window->frames(1);
            benchmark::ClobberMemory();
        };
    };
    lapsong::bench::runInterleaved(state, {"large_frame", frameOf(large)}, {"frame_100_songs", frameOf(small)});
}

BENCHMARK(frameWithOpenFolder)->Arg(100'000)->Iterations(101)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
