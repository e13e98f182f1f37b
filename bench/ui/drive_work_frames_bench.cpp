// The window's frames around "Create playlists", on a drive of many songs in 500 folders, every
// folder ordered (each in another mode, a quarter of them in a custom order), headless:
// - clickCreateFrame: the frame whose click starts "Create playlists" against an ordinary frame,
//   thread CPU time medians, interleaved. The click hands the job the shared library and the
//   folders' orders, so it should cost about what an ordinary frame costs. The job then fails at
//   once (the drive path leads nowhere), so that every round clicks again.
// - framesWhileCreating: one real "Create playlists" on the drive, frames drawn one after another
//   until it has ended; the counters give the worst and the median frame (wall time), the window
//   thread's CPU time in its costliest frame, and how long the write took.
// - residentPerSong: the resident memory that the loaded and ordered drive adds, per song.
#include <benchmark/benchmark.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/drive_work.h"
#include "playlists/song_order.h"
#include "support/set_up.h"
#include "support/bench_size.h"
#include "support/drive_generator.h"
#include "support/interleaved.h"
#include "ui/frame.h"
#include "ui/harness.h"

namespace {

using lapsong::testing::WindowHarness;
using Clock = std::chrono::steady_clock;

const auto kFolders = static_cast<std::size_t>(lapsong::bench::size(500));

[[noreturn]] void stop(const std::string& why) { lapsong::bench::stopSetUp("drive work frame", why); }

// "VmRSS" of /proc/self/status, in bytes.
double residentBytes() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) return 0;
    char line[256];
    double kib = 0;
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::sscanf(line, "VmRSS: %lf kB", &kib) == 1) break;
    }
    std::fclose(status);
    return kib * 1024.0;
}

void returnFreedMemory() {
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

// The window over a generated drive, loaded and with every folder ordered. Kept per song count,
// since a drive of a million songs takes a while to write.
struct LoadedWindow {
    lapsong::bench::ScratchFolder scratch{"lapsong-drive-work-bench"};
    std::unique_ptr<WindowHarness> window = std::make_unique<WindowHarness>();
    std::size_t songs = 0;
    double addedBytes = 0;   // by the load and the ordering
    double loadedBytes = 0;  // by the load alone

    explicit LoadedWindow(std::size_t songCount) : songs(songCount) {
        if (auto generated = lapsong::bench::generateDrive(scratch.path(), songCount, kFolders); !generated) {
            stop(generated.error().message);
        }
        window->frames(2);
        returnFreedMemory();
        const double before = residentBytes();
        lapsong::App& app = window->app;
        lapsong::loadDrive(app, scratch.path());
        const lapsong::Library* library = lapsong::loadedLibrary(app);
        if (library == nullptr || library->folders.size() != kFolders) stop("the generated drive did not load");
        loadedBytes = residentBytes() - before;
        for (std::size_t i = 0; i < library->folders.size(); ++i) {
            const lapsong::MusicFolder& folder = library->folders[i];
            lapsong::FolderOrder& order = *lapsong::folderOrder(app, i);
            switch (i % 4) {
                case 0: lapsong::setSortMode(folder, order, lapsong::SortMode::NameDescending); break;
                case 1: lapsong::setSortMode(folder, order, lapsong::SortMode::DateNewestFirst); break;
                case 2: lapsong::setSortMode(folder, order, lapsong::SortMode::DateOldestFirst); break;
                case 3: lapsong::moveSong(folder, order, 0, folder.songs.size()); break;
            }
            benchmark::DoNotOptimize(lapsong::songOrder(folder, order).data());
        }
        window->frames(2);
        addedBytes = residentBytes() - before;
        if (!window->ui.shows("Create playlists")) stop("no \"Create playlists\" button");
        window->moveTo(ImVec2(-1000.0f, -1000.0f));
    }
};

LoadedWindow& loadedWindow(std::size_t songs) {
    static std::map<std::size_t, std::unique_ptr<LoadedWindow>> windows;
    auto& window = windows[songs];
    if (!window) window = std::make_unique<LoadedWindow>(songs);
    return *window;
}

void clickCreateFrame(benchmark::State& state) {
    LoadedWindow& loaded = loadedWindow(static_cast<std::size_t>(state.range(0)));
    WindowHarness& window = *loaded.window;
    const auto drive = window.app.drivePath;
    window.app.drivePath = loaded.scratch.path() / "gone";
    std::size_t clicksThatStarted = 0;
    std::size_t clicks = 0;
    const lapsong::bench::Contender click{"click_frame",
                                          [&window, &clicksThatStarted, &clicks] {
                                              ++clicks;
                                              // What the button does in the frame of the click, then the rest of that frame.
                                              window.ui.frame([&window, &clicksThatStarted] {
                                                  window.job.startCreate(window.app);
                                                  // Asked here: the create may fail and be taken in
                                                  // within this very frame.
                                                  clicksThatStarted += window.job.busy() ? 1 : 0;
                                                  lapsong::drawFrame(window.app, window.job, window.services,
                                                                     window.ui.fonts());
                                              });
                                              benchmark::ClobberMemory();
                                          },
                                          [&window] {
                                              window.job.waitUntilEnded();
                                              window.frames(1);
                                              if (window.job.busy()) stop("the job did not end");
                                              // The failed create marks the drive disconnected, and a
                                              // disconnected drive starts nothing: every round clicks
                                              // on a drive taken for connected.
                                              window.app.driveDisconnected = false;
                                          }};
    const lapsong::bench::Contender ordinary{"ordinary_frame", [&window] {
                                                 window.frames(1);
                                                 benchmark::ClobberMemory();
                                             }};
    lapsong::bench::runInterleaved(state, click, ordinary);
    click.prepare();  // the last round's create ends too
    if (clicks == 0 || clicksThatStarted != clicks) stop("a click started no create");
    if (!window.app.status.text.starts_with("Something went wrong")) stop("the click started no create");
    window.app.drivePath = drive;
}

void framesWhileCreating(benchmark::State& state) {
    LoadedWindow& loaded = loadedWindow(static_cast<std::size_t>(state.range(0)));
    WindowHarness& window = *loaded.window;
    for (auto _ : state) {
        std::vector<double> frames;
        std::vector<double> frameCpu;
        const auto started = Clock::now();
        window.job.startCreate(window.app);
        if (!window.job.busy()) stop("the create did not start");
        while (window.job.busy()) {
            const auto frameStart = Clock::now();
            const double cpuStart = lapsong::bench::threadCpuSeconds();
            window.frames(1);
            frameCpu.push_back((lapsong::bench::threadCpuSeconds() - cpuStart) * 1e3);
            frames.push_back(std::chrono::duration<double, std::milli>(Clock::now() - frameStart).count());
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
        state.SetIterationTime(seconds);
        if (!window.app.status.text.starts_with("Done! ")) stop("the create failed: " + window.app.status.text);
        double worst = 0;
        for (const double frame : frames) worst = std::max(worst, frame);
        state.counters["worst_frame_ms"] = worst;
        state.counters["median_frame_ms"] = lapsong::bench::median(frames);
        // The window thread's own work in its costliest frame: what is left of the worst frame
        // once the time spent waiting for a core on a busy machine is taken out.
        state.counters["worst_frame_cpu_ms"] = *std::max_element(frameCpu.begin(), frameCpu.end());
        state.counters["frames"] = static_cast<double>(frames.size());
        state.counters["create_s"] = seconds;
    }
}

void residentPerSong(benchmark::State& state) {
    LoadedWindow& loaded = loadedWindow(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(loaded.addedBytes);
    state.counters["resident_bytes_per_song"] = loaded.addedBytes / static_cast<double>(loaded.songs);
    state.counters["of_which_loaded"] = loaded.loadedBytes / static_cast<double>(loaded.songs);
}

BENCHMARK(residentPerSong)
    ->Arg(lapsong::bench::size(100'000))
    ->Arg(lapsong::bench::size(1'000'000))
    ->Iterations(lapsong::bench::repetitions(1));
BENCHMARK(clickCreateFrame)
    ->Arg(lapsong::bench::size(100'000))
    ->Arg(lapsong::bench::size(1'000'000))
    ->Iterations(lapsong::bench::repetitions(41))
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(framesWhileCreating)
    ->Arg(lapsong::bench::size(100'000))
    ->Arg(lapsong::bench::size(1'000'000))
    ->Iterations(lapsong::bench::repetitions(1))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
