// "Create playlists" on a slow drive while the window draws: a measured run, not a timed test.
//
// The drive has 200 music folders and already holds their playlists, so a create flushes 403
// files (202 backed up, 200 playlists and PL.TXT). The fault library, preloaded into a second run
// of this program, delays every flush under the slow drive by 30 ms, as cheap USB flash does. The
// window is the real frame code in a headless ImGui context, drawn every 16 ms while the create
// runs on the drive job. Printed, and checked against the targets (exit status 1 if missed):
//   - the median and the longest frame while the create runs: under 50 ms;
//   - progress reports after a file: at least one per flushed file;
//   - the whole create: at most 1.05 x (the sum of the flush delays + the same create on an
//     undelayed copy of the drive, the median of five).
//
//   create_on_slow_drive_run            prepares the drives, then runs itself with the library
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "app/drive_work.h"
#include "support/bench_size.h"
#include "support/drive_generator.h"
#include "ui/harness.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;

// A smoke run (the test suite's) checks only that the run works, on a tiny drive: no timing there.
const std::size_t kFolders = lapsong::bench::smokeRun() ? 2 : 200;
const std::size_t kSongs = lapsong::bench::smokeRun() ? 20 : 2000;
const int kFlushDelayMs = lapsong::bench::smokeRun() ? 1 : 30;
constexpr auto kFramePeriod = std::chrono::milliseconds(16);

[[noreturn]] void stop(const std::string& why) {
    std::fprintf(stderr, "slow drive run: %s\n", why.c_str());
    std::exit(1);
}

lapsong::App loaded(const fs::path& drive) {
    lapsong::App app;
    lapsong::loadDrive(app, drive);
    const lapsong::Library* library = lapsong::loadedLibrary(app);
    if (library == nullptr || library->folders.size() != kFolders)
        stop("the drive " + drive.string() + " did not load");
    return app;
}

void createOnce(lapsong::App& app) {
    lapsong::createPlaylists(app);
    if (!app.status.text.starts_with("Done!")) stop("create failed: " + app.status.text);
}

// First run: two drives of the same shape, each created on once so that SYSTEM holds its
// playlists; the slow one is moved under the folder that the second run's library watches.
[[noreturn]] void prepareAndRunAgain(const char* self) {
    char folderTemplate[] = "/var/tmp/lapsong-slow-drive-XXXXXX";
    if (::mkdtemp(folderTemplate) == nullptr) stop("no scratch folder");
    const fs::path scratch = folderTemplate;
    for (const char* name : {"fast", "prepared"}) {
        if (auto made = lapsong::bench::generateDrive(scratch / name, kSongs, kFolders); !made)
            stop(made.error().message);
        lapsong::App app = loaded(scratch / name);
        createOnce(app);
    }
    fs::create_directory(scratch / "slow");
    fs::rename(scratch / "prepared", scratch / "slow" / "drive");
    ::setenv("LD_PRELOAD", LAPSONG_FAULT_LIBRARY, 1);
    ::setenv("LAPSONG_FAULT_UNDER", (scratch / "slow").c_str(), 1);
    ::setenv("LAPSONG_FAULT_FLUSH_DELAY_MS", std::to_string(kFlushDelayMs).c_str(), 1);
    ::setenv("LAPSONG_FAULT_LOG", (scratch / "flushes.log").c_str(), 1);
    const std::string folder = scratch.string();
    char* const arguments[] = {const_cast<char*>(self), const_cast<char*>(folder.c_str()), nullptr};
    ::execv("/proc/self/exe", arguments);
    stop("cannot run again with the fault library");
}

long flushesLogged(const fs::path& log) {
    std::ifstream in(log);
    long flushes = 0;
    for (std::string line; std::getline(in, line);) flushes += line.find(" flush ") != std::string::npos ? 1 : 0;
    return flushes;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

int measure(const fs::path& scratch) {
    // The same create on the undelayed drive.
    std::vector<double> undelayed;
    lapsong::App fast = loaded(scratch / "fast");
    for (int run = 0; run < 5; ++run) {
        const auto start = Clock::now();
        createOnce(fast);
        undelayed.push_back(Milliseconds(Clock::now() - start).count());
    }

    lapsong::testing::WindowHarness window(loaded(scratch / "slow" / "drive"));
    std::atomic<long> wakes = 0;
    window.onDriveProgress = [&] { ++wakes; };
    window.frames(3);
    std::ofstream(scratch / "flushes.log", std::ios::trunc).close();

    std::vector<double> frames;
    const auto start = Clock::now();
    window.job.startCreate(window.app);
    while (window.job.busy()) {
        const auto frameStart = Clock::now();
        window.frames(1);
        frames.push_back(Milliseconds(Clock::now() - frameStart).count());
        std::this_thread::sleep_until(frameStart + kFramePeriod);
    }
    const double total = Milliseconds(Clock::now() - start).count();
    if (!window.app.status.text.starts_with("Done!")) stop("the slow create failed: " + window.app.status.text);

    const long flushes = flushesLogged(scratch / "flushes.log");
    // Every report wakes the window once, and so does the end; two reports (done 0) open the stages.
    const long advances = wakes - 1 - 2;
    const double flushDelays = static_cast<double>(flushes * kFlushDelayMs);
    const double allowed = 1.05 * (flushDelays + median(undelayed));
    const double medianFrame = median(frames);
    const double worstFrame = *std::max_element(frames.begin(), frames.end());

    fmt::print("drive: {} folders, {} songs; flushes: {} at {} ms\n", kFolders, kSongs, flushes, kFlushDelayMs);
    fmt::print("frames while the create ran: {}, median {:.2f} ms, longest {:.2f} ms (target < 50 ms)\n", frames.size(),
               medianFrame, worstFrame);
    fmt::print("progress advances: {} for {} flushed files (target: at least one per file)\n", advances, flushes);
    fmt::print(
        "create: {:.0f} ms on the slow drive; flush delays {:.0f} ms + undelayed create {:.0f} ms (median of 5); "
        "allowed {:.0f} ms (ratio {:.3f})\n",
        total, flushDelays, median(undelayed), allowed, total / (flushDelays + median(undelayed)));

    bool met = true;
    if (lapsong::bench::smokeRun()) fmt::print("(a smoke run: the times are not checked)\n");
    const bool timed = !lapsong::bench::smokeRun();
    if (timed && worstFrame >= 50.0) met = (fmt::print("MISSED: a frame took {:.2f} ms\n", worstFrame), false);
    if (advances < flushes) met = (fmt::print("MISSED: fewer progress advances than flushes\n"), false);
    if (timed && total > allowed) met = (fmt::print("MISSED: the create took longer than allowed\n"), false);
    // The backup copies every playlist, PL.TXT and allsong.lst; then each playlist and PL.TXT.
    if (const auto expected = static_cast<long>(2 * kFolders + 3); flushes != expected)
        met = (fmt::print("MISSED: expected {} flushes\n", expected), false);
    return met ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) prepareAndRunAgain(argv[0]);
    const fs::path scratch = argv[1];
    const int status = measure(scratch);
    fs::remove_all(scratch);
    return status;
}
