// One headless frame of the whole window, with a drive whose single folder of 10,000 songs is open
// in "Name (A to Z)", next to one songOrder call on that folder, in the same run. The frame must
// sort (the order is never cached) but should lay out only the rows in view, so its median should
// stay within 1.5 times the sort's.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "playlists/load_drive.h"
#include "playlists/song_order.h"
#include "support/drive_generator.h"
#include "ui/folder_list.h"
#include "ui/harness.h"

namespace {

using lapsong::testing::WindowHarness;

constexpr std::size_t kSongCount = 10'000;
constexpr double kTargetRatio = 1.5;

[[noreturn]] void stop(const std::string& why) {
    std::fprintf(stderr, "frame benchmark set-up failed: %s\n", why.c_str());
    std::exit(1);
}

struct OpenFolderWindow {
    lapsong::bench::ScratchFolder scratch{"lapsong-frame-bench"};
    std::unique_ptr<WindowHarness> window;

    OpenFolderWindow() {
        if (auto generated = lapsong::bench::generateDrive(scratch.path(), kSongCount, 1); !generated) {
            stop(generated.error().message);
        }
        lapsong::App app;
        lapsong::loadDrive(app, scratch.path());
        const lapsong::Library* library = lapsong::loadedLibrary(app);
        if (library == nullptr || library->folders.size() != 1 || library->folders[0].songs.size() != kSongCount) {
            stop("the generated drive did not load as one folder of 10,000 songs");
        }
        const std::string header = library->folders[0].name + " (10000 songs)";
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

    lapsong::MusicFolder& folder() { return lapsong::loadedLibrary(window->app)->folders[0]; }
};

OpenFolderWindow& openFolderWindow() {
    static OpenFolderWindow instance;
    return instance;
}

void wholeWindowFrame(benchmark::State& state) {
    WindowHarness& window = *openFolderWindow().window;
    for (auto _ : state) {
        window.frames(1);
        benchmark::ClobberMemory();
    }
}

void songOrderOfTheFolder(benchmark::State& state) {
    const lapsong::MusicFolder& folder = openFolderWindow().folder();
    for (auto _ : state) {
        auto order = lapsong::songOrder(folder);
        benchmark::DoNotOptimize(order.data());
        benchmark::ClobberMemory();
    }
}

BENCHMARK(wholeWindowFrame)->Unit(benchmark::kMicrosecond)->Repetitions(15)->ReportAggregatesOnly(true);
BENCHMARK(songOrderOfTheFolder)->Unit(benchmark::kMicrosecond)->Repetitions(15)->ReportAggregatesOnly(true);

struct Median {
    double realTime = 0.0;
    double cpuTime = 0.0;
};

// Prints as usual and keeps each benchmark's medians for the ratio.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, Median> medians;

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                medians[run.run_name.function_name] = Median{run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto frame = reporter.medians.find("wholeWindowFrame");
    const auto sort = reporter.medians.find("songOrderOfTheFolder");
    if (frame != reporter.medians.end() && sort != reporter.medians.end()) {
        const Median& f = frame->second;
        const Median& s = sort->second;
        std::printf("\nmedians, wall: frame %.0f us, songOrder %.0f us, frame = %.2f x songOrder\n", f.realTime,
                    s.realTime, f.realTime / s.realTime);
        std::printf("medians, CPU:  frame %.0f us, songOrder %.0f us, frame = %.2f x songOrder (target <= %.1f x)\n",
                    f.cpuTime, s.cpuTime, f.cpuTime / s.cpuTime, kTargetRatio);
    }
    return 0;
}
