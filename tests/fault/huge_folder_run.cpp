// A measured run, not a timed test: a drive with 100,000 songs in one folder on the machine's
// disk is loaded, sorted by name and written, each result checked, and the wall time of each step
// and the process's memory are printed: resident before the load, the peak of the load and what
// stays resident after it, also per song. Exits non-zero when a result is wrong.
//   huge_folder_run [SONGS]
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "app/drive_work.h"
#include "playlists/drive_files.h"
#include "playlists/file_access.h"
#include "playlists/song_names.h"
#include "playlists/song_order.h"
#include "support/drive_fixture.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// A "VmRSS" (resident now) or "VmHWM" (peak resident) line of /proc/self/status, in KiB.
long statusKiB(std::string_view field) {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) return -1;
    char line[256];
    long kib = -1;
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::string_view(line).starts_with(field) && line[field.size()] == ':') {
            kib = std::strtol(line + field.size() + 1, nullptr, 10);
            break;
        }
    }
    std::fclose(status);
    return kib;
}

int wrong(const std::string& what) {
    std::fprintf(stderr, "huge folder run: %s\n", what.c_str());
    return 1;
}

// Names with digits and mixed case, so the natural order has work to do; the track numbers differ
// for every song below 1,000,003 (a prime), so the names do too.
std::string songName(std::size_t n) {
    static const char* const kArtists[] = {"The Kinks", "abba", "Björk", "MUSE", "Queen", "dEUS", "Élodie"};
    return fmt::format("{} - Track {} {}.mp3", kArtists[n % 7], (n * 7919) % 1'000'003, n % 3 == 0 ? "Live" : "remix");
}

// Made in a child process, so the measured process's peak memory is its own work alone.
bool makeDrive(const fs::path& drive, std::size_t songs) {
    const pid_t child = ::fork();
    if (child == 0) {
        const fs::path folder = drive / "MUSIC" / "Big";
        fs::create_directories(folder);
        fs::create_directories(drive / "SYSTEM");
        for (std::size_t n = 0; n < songs; ++n) lapsong::testing::writeFile(folder / songName(n), "");
        std::string text = fmt::format(R"({{"musicNum":"{:x}","musicList":[)", songs);
        for (std::size_t n = 0; n < songs; ++n)
            text += fmt::format(R"({}{{"index":"{}","key":"k{}"}})", n ? "," : "", n, n);
        text += "]}";
        lapsong::testing::writeFile(drive / "SYSTEM" / "allsong.lst", text);
        ::_exit(0);
    }
    int status = 0;
    return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t songs = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 100'000;
    lapsong::testing::TempDir dir;
    const fs::path drive = dir.path() / "drive";
    auto start = Clock::now();
    if (!makeDrive(drive, songs)) return wrong("cannot make the drive");
    const double made = secondsSince(start);

    lapsong::App app;
    const long residentBefore = statusKiB("VmRSS");
    start = Clock::now();
    lapsong::loadDrive(app, drive);
    const double load = secondsSince(start);
    const long loadPeak = statusKiB("VmHWM");
    const long residentAfter = statusKiB("VmRSS");
    const lapsong::Library* library = lapsong::loadedLibrary(app);
    if (library == nullptr) {
        const auto* failure = std::get_if<lapsong::LoadFailure>(&app.library);
        return wrong("the drive did not load: " + (failure != nullptr ? failure->message : app.status.text));
    }
    if (library->folders.size() != 1 || library->folders[0].songs.size() != songs) return wrong("songs are missing");
    const lapsong::MusicFolder& folder = library->folders[0];

    start = Clock::now();
    const std::vector<std::size_t> order = lapsong::songOrder(folder, *lapsong::folderOrder(app, 0));
    const double sort = secondsSince(start);
    if (order.size() != songs) return wrong("the order has the wrong length");
    for (std::size_t i = 1; i < order.size(); ++i) {
        if (lapsong::compareSongNames(folder.songs[order[i - 1]].name, folder.songs[order[i]].name) > 0) {
            return wrong("the name order is not sorted");
        }
    }

    start = Clock::now();
    lapsong::createPlaylists(app);
    const double create = secondsSince(start);
    if (!app.status.text.starts_with("Done! ")) return wrong(app.status.text);
    // A playlist file carries allsong.lst's two fields, so the reader of that file checks it.
    const auto written = lapsong::readFileWhole(drive / "SYSTEM" / "Big.temp");
    if (!written) return wrong("Big.temp cannot be read");
    const auto playlist = lapsong::readAllSongs(*written);
    if (!playlist || playlist->musicNum != lapsong::formatHexId(songs) || playlist->musicList.size() != songs) {
        return wrong("Big.temp does not hold every song");
    }
    // The generated indexes need no escape: each record starts with its index as it is.
    for (std::size_t i = 0; i < songs; ++i) {
        if (!folder.entries.record(order[i]).starts_with(R"({"index":")" + playlist->musicList[i].index + '"'))
            return wrong("Big.temp is not in name order");
    }

    std::printf("%zu songs in one folder (drive made in %.2f s)\n", songs, made);
    std::printf("  load %.3f s, name sort %.3f s, create playlists %.3f s\n", load, sort, create);
    const auto perSong = [&](long kib) { return static_cast<double>(kib) * 1024.0 / static_cast<double>(songs); };
    std::printf("  resident before the load %.1f MiB\n", static_cast<double>(residentBefore) / 1024.0);
    std::printf("  load: peak %.1f MiB above that (%.0f B/song), resident after %.1f MiB above it (%.0f B/song)\n",
                static_cast<double>(loadPeak - residentBefore) / 1024.0, perSong(loadPeak - residentBefore),
                static_cast<double>(residentAfter - residentBefore) / 1024.0, perSong(residentAfter - residentBefore));
    std::printf("  peak of the whole run %.1f MiB\n", static_cast<double>(statusKiB("VmHWM")) / 1024.0);
    return 0;
}
