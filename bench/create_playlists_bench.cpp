// "Create playlists" on a drive of 10,000 songs in 500 folders and of 100,000 songs in one folder
// (right after the load, with the orders as the load left them, and again with every folder's
// order computed afresh, as after the window showed each folder),
// on the machine's disk, next to a plain loop that does the same reads, folder creation, writes and
// flushes with precomputed bytes. Each iteration runs both, in alternating order, each on its own
// fresh copy of the drive; the medians (wall and thread CPU time) and their ratios are reported as
// counters. The flushes are counted too: every file the program writes must be flushed exactly once.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/drive_work.h"
#include "playlists/drive_files.h"
#include "playlists/drive_layout.h"
#include "playlists/file_access.h"
#include "playlists/song_order.h"
#include "support/bench_size.h"
#include "support/drive_generator.h"
#include "support/interleaved.h"

namespace {

long flushCount = 0;

}  // namespace

// Counts the flushes of this process, then does the real one. The library is linked in
// statically, so its calls land here.
extern "C" int fsync(int fd) {
    using Fsync = int (*)(int);
    static const auto realFsync = reinterpret_cast<Fsync>(::dlsym(RTLD_NEXT, "fsync"));
    ++flushCount;
    return realFsync(fd);
}

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A copy of the drive that a run may change. The songs are never opened by either contender, so
// they are hard links; SYSTEM is copied for real. Everything is synced before the clock starts,
// so that the first flush of a run does not also commit the copying.
fs::path freshCopy(const fs::path& drive, const fs::path& into) {
    fs::create_directory(into);
    fs::copy(drive / lapsong::kMusicFolderName, into / lapsong::kMusicFolderName,
             fs::copy_options::recursive | fs::copy_options::create_hard_links);
    fs::copy(drive / lapsong::kSystemFolderName, into / lapsong::kSystemFolderName, fs::copy_options::recursive);
    ::sync();
    return into;
}

void die(const std::string& why) {
    std::fprintf(stderr, "create_playlists_bench: %s\n", why.c_str());
    std::exit(1);
}

void writeAndFlush(const fs::path& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) die("cannot open " + path.string());
    if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) die("short write");
    if (::fsync(fd) != 0) die("fsync failed");
    ::close(fd);
}

std::string readWhole(const fs::path& path) {
    auto bytes = lapsong::readFileWhole(path);
    if (!bytes) die(bytes.error().message);
    return std::move(*bytes);
}

// The same file work as "Create playlists", without checks, JSON or song order: the backup goes
// into a staging folder that is renamed once every copy is flushed, as the program's does.
void plainLoop(const fs::path& drive, const std::vector<std::pair<std::string, std::string>>& playlists) {
    const fs::path backups = drive / lapsong::kBackupsFolderName;
    const fs::path staging = backups / lapsong::stagingFolderName("backup");
    ::mkdir(backups.c_str(), 0777);
    if (::mkdir(staging.c_str(), 0777) != 0) die("cannot create " + staging.string());
    const fs::path system = drive / lapsong::kSystemFolderName;
    for (const auto& entry : fs::directory_iterator(system)) {
        if (!entry.is_regular_file()) continue;
        writeAndFlush(staging / entry.path().filename(), readWhole(entry.path()));
    }
    if (::rename(staging.c_str(), (backups / "backup").c_str()) != 0) die("cannot rename " + staging.string());
    for (const auto& [name, bytes] : playlists) writeAndFlush(system / name, bytes);
}

using lapsong::bench::median;

struct Drive {
    lapsong::bench::ScratchFolder scratch{"lapsong-create-bench"};
    fs::path original = scratch.path() / "original";
    lapsong::App app;
    std::vector<std::pair<std::string, std::string>> playlists;  // file name in SYSTEM, bytes
    std::size_t filesWritten = 0;

    Drive(std::size_t songs, std::size_t folders) {
        if (auto made = lapsong::bench::generateDrive(original, songs, folders); !made) die(made.error().message);
        lapsong::loadDrive(app, original);
        const lapsong::Library* library = lapsong::loadedLibrary(app);
        if (library == nullptr) die("the generated drive does not load");
        for (const auto& folder : library->folders) {
            const lapsong::FolderOrder chosen;
            lapsong::PlaylistFile file{
                folder.sortId, folder.playListId, lapsong::formatHexId(folder.songs.size()), folder.name, {}};
            for (const std::size_t position : lapsong::songOrder(folder, chosen)) {
                file.musicList.push_back(folder.entries.entry(position));
            }
            playlists.emplace_back(lapsong::playlistFileName(folder.name), lapsong::writePlaylistFile(file));
        }
        playlists.emplace_back(std::string(lapsong::kPlTxtFileName), lapsong::writePlTxt(library->plTxtEntries));
        const auto systemFiles = lapsong::listFiles(original / lapsong::kSystemFolderName);
        if (!systemFiles) die(systemFiles.error().message);
        filesWritten = systemFiles->size() + playlists.size();
    }
};

// Before each create: the drive loaded again (untimed), so the orders are as the load left them;
// or every folder's order computed again from nothing, as after the window showed each folder.
// Right after a load, the plain loop too runs right after one: a load leaves the memory it gave
// back to be faulted in again by whatever comes next.
enum class Orders : std::int64_t { RightAfterLoad, AlreadyComputed };

void loadAgain(lapsong::App& app, const fs::path& copy) {
    lapsong::loadDrive(app, copy);
    if (lapsong::loadedLibrary(app) == nullptr) die("the copy does not load");
}

void computeOrders(lapsong::App& app) {
    lapsong::LoadedLibrary* drive = lapsong::loaded(app);
    if (drive == nullptr) die("nothing is loaded");
    for (std::size_t i = 0; i < drive->orders.size(); ++i) {
        drive->orders.edit(i) = lapsong::FolderOrder{};
        lapsong::songOrder(drive->library->folders[i], drive->orders[i]);
    }
}

void BM_CreatePlaylistsVsPlainLoop(benchmark::State& state) {
    Drive drive(static_cast<std::size_t>(state.range(0)), static_cast<std::size_t>(state.range(1)));
    const auto orders = static_cast<Orders>(state.range(2));
    std::vector<double> createSeconds;
    std::vector<double> plainSeconds;
    std::vector<double> createCpu;
    std::vector<double> plainCpu;
    std::vector<double> createFlushes;
    std::vector<double> plainFlushes;
    int run = 0;

    lapsong::App plainLoopsApp;
    const auto timeOne = [&](bool program, const fs::path& copy) {
        if (orders == Orders::RightAfterLoad) loadAgain(program ? drive.app : plainLoopsApp, copy);
        if (program) {
            // The copy is another folder: the drive the create checks against must be that copy.
            const auto root = lapsong::DriveFolder::open(copy);
            if (!root) die(root.error().message);
            const auto identity = root->identity();
            if (!identity) die(identity.error().message);
            drive.app.drivePath = copy;
            drive.app.driveIdentity = *identity;
            if (orders == Orders::AlreadyComputed) computeOrders(drive.app);
        }
        const long flushesBefore = flushCount;
        const auto start = Clock::now();
        const double cpuStart = lapsong::bench::threadCpuSeconds();
        if (program) {
            lapsong::createPlaylists(drive.app);
        } else {
            plainLoop(copy, drive.playlists);
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        (program ? createCpu : plainCpu).push_back(lapsong::bench::threadCpuSeconds() - cpuStart);
        if (program && !drive.app.status.text.starts_with("Done!")) die(drive.app.status.text);
        (program ? createSeconds : plainSeconds).push_back(seconds);
        (program ? createFlushes : plainFlushes).push_back(static_cast<double>(flushCount - flushesBefore));
        return seconds;
    };

    for (auto _ : state) {
        double programTime = 0;
        // Alternate which goes first, so neither always meets a warmer or colder disk.
        for (const bool program : {run % 2 == 0, run % 2 != 0}) {
            const fs::path copy =
                drive.scratch.path() / ("run-" + std::to_string(run) + (program ? "-program" : "-plain"));
            freshCopy(drive.original, copy);
            const double seconds = timeOne(program, copy);
            if (program) programTime = seconds;
            fs::remove_all(copy);
        }
        state.SetIterationTime(programTime);
        ++run;
    }

    for (const double flushes : createFlushes) {
        if (flushes != static_cast<double>(drive.filesWritten)) {
            state.SkipWithError("a run did not flush each written file exactly once");
        }
    }
    state.counters["create_median_ms"] = median(createSeconds) * 1e3;
    state.counters["plain_median_ms"] = median(plainSeconds) * 1e3;
    state.counters["ratio"] = median(createSeconds) / median(plainSeconds);
    state.counters["create_cpu_ms"] = median(createCpu) * 1e3;
    state.counters["plain_cpu_ms"] = median(plainCpu) * 1e3;
    state.counters["cpu_ratio"] = median(createCpu) / median(plainCpu);
    state.counters["files_written"] = static_cast<double>(drive.filesWritten);
    state.counters["create_flushes_min"] = *std::min_element(createFlushes.begin(), createFlushes.end());
    state.counters["create_flushes_max"] = *std::max_element(createFlushes.begin(), createFlushes.end());
    state.counters["plain_flushes"] = median(plainFlushes);
}

constexpr auto kRightAfterLoad = static_cast<std::int64_t>(Orders::RightAfterLoad);
constexpr auto kAlreadyComputed = static_cast<std::int64_t>(Orders::AlreadyComputed);

// The third argument: 0 right after the load, 1 with the orders already computed.
BENCHMARK(BM_CreatePlaylistsVsPlainLoop)
    ->Args({lapsong::bench::size(10'000), lapsong::bench::size(500), kRightAfterLoad})
    ->Args({lapsong::bench::size(100'000), lapsong::bench::size(1), kRightAfterLoad})
    ->Args({lapsong::bench::size(100'000), lapsong::bench::size(1), kAlreadyComputed})
    ->Iterations(lapsong::bench::repetitions(15))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
