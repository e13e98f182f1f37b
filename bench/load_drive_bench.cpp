// loadDrive on generated drives (10,000 songs in 500 folders, 100,000 in 5,000) against the floor
// of the same work done in process: a getdents64 + statx walk of MUSIC in the order a load walks
// it (files before sub-folders, depth first) that keeps every song's name, modification time and
// folder number in one list, plus reading allsong.lst whole into memory (the load reads it too; the
// floor does not parse it). Rounds alternate on a warm cache; the counters give each side's median
// thread CPU time and their ratio.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "app/drive_work.h"
#include "support/bench_size.h"
#include "support/drive_generator.h"
#include "support/interleaved.h"

namespace {

namespace fs = std::filesystem;

struct LinuxDirent64 {
    std::uint64_t inode;
    std::int64_t offset;
    unsigned short length;
    unsigned char type;
    char name[];
};

struct FloorSong {
    std::string name;
    std::int64_t seconds = 0;
    std::uint32_t nanoseconds = 0;
    std::uint32_t folder = 0;
};

// The walk a load needs at the least: every entry's type from the listing, every non-folder's
// name and modification time kept, sub-folders after the folder's own files.
void walk(int parent, const char* name, std::vector<FloorSong>& songs, std::uint32_t& folders) {
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    const std::uint32_t folder = folders++;
    std::array<char, 32 * 1024> buffer;
    std::vector<std::string> subfolders;
    for (;;) {
        const long got = ::syscall(SYS_getdents64, fd, buffer.data(), buffer.size());
        if (got <= 0) break;
        for (long at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const LinuxDirent64*>(buffer.data() + at);
            at += entry->length;
            if (std::strcmp(entry->name, ".") == 0 || std::strcmp(entry->name, "..") == 0) continue;
            if (entry->type == DT_DIR) {
                subfolders.emplace_back(entry->name);
                continue;
            }
            struct statx status{};
            if (::statx(fd, entry->name, AT_SYMLINK_NOFOLLOW | AT_STATX_DONT_SYNC, STATX_MTIME, &status) == 0) {
                songs.push_back(FloorSong{entry->name, status.stx_mtime.tv_sec, status.stx_mtime.tv_nsec, folder});
            }
        }
    }
    for (const std::string& sub : subfolders) walk(fd, sub.c_str(), songs, folders);
    ::close(fd);
}

std::string readWhole(const fs::path& path) {
    std::string bytes;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return bytes;
    struct stat status{};
    ::fstat(fd, &status);
    bytes.resize(static_cast<std::size_t>(status.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
    }
    ::close(fd);
    return bytes;
}

bool loadsCleanly(const fs::path& drive) {
    lapsong::App app;
    lapsong::loadDrive(app, drive);
    return lapsong::loadedLibrary(app) != nullptr && app.status.text.empty();
}

void loadDriveAgainstFloor(benchmark::State& state) {
    const auto songs = static_cast<std::size_t>(state.range(0));
    const auto folders = static_cast<std::size_t>(state.range(1));
    lapsong::bench::ScratchFolder scratch("lapsong-load-bench");
    const fs::path drive = scratch.path() / "AQUA";
    if (auto made = lapsong::bench::generateDrive(drive, songs, folders); !made) {
        state.SkipWithError(made.error().message.c_str());
        return;
    }
    const auto floor = [&] {
        std::vector<FloorSong> found;
        found.reserve(songs);
        std::uint32_t folderCount = 0;
        walk(AT_FDCWD, (drive / "MUSIC").c_str(), found, folderCount);
        const std::string index = readWhole(drive / "SYSTEM" / "allsong.lst");
        benchmark::DoNotOptimize(index.data());
        benchmark::DoNotOptimize(found.data());
        return found.size();
    };
    // Warm the cache, and make sure both sides really do their work.
    if (!loadsCleanly(drive) || !loadsCleanly(drive)) {
        state.SkipWithError("the generated drive does not load");
        return;
    }
    if (floor() != songs || floor() != songs) {
        state.SkipWithError("the walk does not find every song");
        return;
    }
    // The previous load is let go of before the clock starts.
    lapsong::App app;
    lapsong::bench::runInterleaved(state,
                                   {"loadDrive",
                                    [&] {
                                        lapsong::loadDrive(app, drive);
                                        benchmark::DoNotOptimize(app.library);
                                    },
                                    [&] { app = lapsong::App{}; }},
                                   {"floor", [&] { benchmark::DoNotOptimize(floor()); }});
}
BENCHMARK(loadDriveAgainstFloor)
    ->Args({lapsong::bench::size(10'000), lapsong::bench::size(500)})
    ->Args({lapsong::bench::size(100'000), lapsong::bench::size(5'000)})
    ->UseManualTime()
    ->Iterations(lapsong::bench::repetitions(21))
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
