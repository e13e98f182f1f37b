// loadDrive on a generated 10,000-song drive against the plain tools that do the same directory
// reads, file status queries and index read: find over MUSIC plus cat of allsong.lst. The two are
// run alternately on a warm cache; the counters give the median of each and their ratio.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include <benchmark/benchmark.h>

#include "playlists/load_drive.h"
#include "support/drive_generator.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kSongs = 10'000;
constexpr std::size_t kFolders = 500;

// Runs a program in `folder` with its output thrown away; true when it exits with status 0.
bool runQuietly(const fs::path& folder, std::vector<std::string> arguments) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return false;
    int status = 0;
    if (::waitpid(child, &status, 0) != child) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// find MUSIC -printf '%T@ %p\n' > /dev/null; cat SYSTEM/allsong.lst > /dev/null
bool runBaseline(const fs::path& drive) {
    return runQuietly(drive, {"find", "MUSIC", "-printf", "%T@ %p\n"}) &&
           runQuietly(drive, {"cat", "SYSTEM/allsong.lst"});
}

bool loadsCleanly(const fs::path& drive) {
    lapsong::App app;
    lapsong::loadDrive(app, drive);
    return lapsong::loadedLibrary(app) != nullptr && app.status.empty();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void BM_LoadDriveAgainstFindAndCat(benchmark::State& state) {
    lapsong::bench::ScratchFolder scratch("lapsong-load-bench");
    const fs::path drive = scratch.path() / "AQUA";
    if (auto made = lapsong::bench::generateDrive(drive, kSongs, kFolders); !made) {
        state.SkipWithError(made.error().message.c_str());
        return;
    }
    // Warm the cache, and make sure both sides really do their work.
    if (!loadsCleanly(drive) || !loadsCleanly(drive)) {
        state.SkipWithError("the generated drive does not load");
        return;
    }
    if (!runBaseline(drive) || !runBaseline(drive)) {
        state.SkipWithError("find or cat failed");
        return;
    }

    std::vector<double> loadSeconds;
    std::vector<double> baselineSeconds;
    bool loadFirst = true;
    for (auto _ : state) {
        const auto timeLoad = [&] {
            lapsong::App app;
            const auto start = Clock::now();
            lapsong::loadDrive(app, drive);
            const std::chrono::duration<double> took = Clock::now() - start;
            benchmark::DoNotOptimize(app.library);
            loadSeconds.push_back(took.count());
            return took.count();
        };
        const auto timeBaseline = [&] {
            const auto start = Clock::now();
            runBaseline(drive);
            baselineSeconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        };
        double took = 0;
        if (loadFirst) {
            took = timeLoad();
            timeBaseline();
        } else {
            timeBaseline();
            took = timeLoad();
        }
        loadFirst = !loadFirst;
        state.SetIterationTime(took);
    }
    const double load = median(loadSeconds);
    const double baseline = median(baselineSeconds);
    state.counters["loadDrive_median_ms"] = load * 1e3;
    state.counters["find_cat_median_ms"] = baseline * 1e3;
    state.counters["ratio"] = load / baseline;
}
BENCHMARK(BM_LoadDriveAgainstFindAndCat)->UseManualTime()->Iterations(41)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
