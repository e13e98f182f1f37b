// loadDrive on generated drives (10,000 songs in 500 folders, 100,000 in 5,000) against the floor
// of the same work done in process: a getdents64 + statx walk of MUSIC in the order a load walks
// it (files before sub-folders, depth first), plus reading allsong.lst whole. Rounds alternate on a
// warm cache; the counters give each side's median thread CPU time and their ratio.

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

// The walk a load needs at the least: every entry's type from the listing, every non-folder's
// modification time, sub-folders after the folder's own files. Gives the number of songs.
std::size_t walk(int parent, const char* name) {
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return 0;
    std::array<char, 32 * 1024> buffer;
    std::vector<std::string> subfolders;
    std::size_t songs = 0;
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
            if (::statx(fd, entry->name, AT_SYMLINK_NOFOLLOW, STATX_MTIME, &status) == 0) ++songs;
            benchmark::DoNotOptimize(status.stx_mtime.tv_nsec);
        }
    }
    for (const std::string& sub : subfolders) songs += walk(fd, sub.c_str());
    ::close(fd);
    return songs;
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

void loadDriveAgainstWalk(benchmark::State& state) {
    const auto songs = static_cast<std::size_t>(state.range(0));
    const auto folders = static_cast<std::size_t>(state.range(1));
    lapsong::bench::ScratchFolder scratch("lapsong-load-bench");
    const fs::path drive = scratch.path() / "AQUA";
    if (auto made = lapsong::bench::generateDrive(drive, songs, folders); !made) {
        state.SkipWithError(made.error().message.c_str());
        return;
    }
    const auto floor = [&] {
        const std::size_t found = walk(AT_FDCWD, (drive / "MUSIC").c_str());
        const std::string index = readWhole(drive / "SYSTEM" / "allsong.lst");
        benchmark::DoNotOptimize(index.data());
        return found;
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
                                   {"walk_and_read", [&] { benchmark::DoNotOptimize(floor()); }});
}
BENCHMARK(loadDriveAgainstWalk)
    ->Args({lapsong::bench::size(10'000), lapsong::bench::size(500)})
    ->Args({lapsong::bench::size(100'000), lapsong::bench::size(5'000)})
    ->UseManualTime()
    ->Iterations(lapsong::bench::repetitions(21))
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
