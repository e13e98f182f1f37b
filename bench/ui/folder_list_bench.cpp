// One headless frame of the whole window over a loaded drive of many folders, every section
// collapsed, the pointer away, against the same frame over 200 folders: frames of the two windows
// interleaved, thread CPU time medians. The list lays out only the headers in view, so the frame
// should not grow with the number of folders.
#include <benchmark/benchmark.h>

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

[[noreturn]] void stop(const std::string& why) { lapsong::bench::stopSetUp("folder list", why); }

// A window whose drive holds `folderCount` folders of two songs each, all collapsed.
struct ManyFoldersWindow {
    lapsong::bench::ScratchFolder scratch{"lapsong-folder-list-bench"};
    std::unique_ptr<WindowHarness> window;

    explicit ManyFoldersWindow(std::size_t folderCount) {
        if (auto generated = lapsong::bench::generateDrive(scratch.path(), 2 * folderCount, folderCount); !generated) {
            stop(generated.error().message);
        }
        lapsong::App app;
        lapsong::loadDrive(app, scratch.path());
        const lapsong::Library* library = lapsong::loadedLibrary(app);
        if (library == nullptr || library->folders.size() != folderCount) stop("the generated drive did not load");
        window = std::make_unique<WindowHarness>(std::move(app));
        window->moveTo(ImVec2(-1000.0f, -1000.0f));
        window->frames(2);
        if (window->ui.labelsStartingWith(library->folders[0].name + " (").empty()) stop("no folder header shown");
    }
};

std::function<void()> frameOf(ManyFoldersWindow& window) {
    return [&window] {
        window.window->frames(1);
        benchmark::ClobberMemory();
    };
}

void frameWithManyFolders(benchmark::State& state) {
    ManyFoldersWindow many(static_cast<std::size_t>(state.range(0)));
    ManyFoldersWindow few(static_cast<std::size_t>(lapsong::bench::size(200)));
    lapsong::bench::runInterleaved(state, {"many_folders_frame", frameOf(many)}, {"frame_200_folders", frameOf(few)});
}

BENCHMARK(frameWithManyFolders)
    ->Arg(lapsong::bench::size(5'000))
    ->Arg(lapsong::bench::size(50'000))
    ->Iterations(lapsong::bench::repetitions(101))
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
