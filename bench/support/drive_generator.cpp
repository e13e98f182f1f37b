/*
 * Builds a synthetic headphone drive under a root folder: MUSIC holds artist folders, each with
 * album folders of empty song files that carry random modification times, and SYSTEM holds
 * allsong.lst and PL.TXT. Every name, time and key is drawn from one fixed-seed mt19937, so the
 * draws follow each other in a fixed order through generateDrive. Once the songs exist, the tree
 * is counted again in the load's walk order, and the SYSTEM files are written only if that count
 * matches. ScratchFolder makes a unique folder under /var/tmp and removes it with all its contents
 * when destroyed.
 */
#include "support/drive_generator.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "playlists/file_access.h"

namespace lapsong::bench {
namespace {

namespace fs = std::filesystem;

constexpr std::array kAdjectives = {"Midnight", "Electric", "Golden", "lost", "Silver", "NEON",
                                    "Quiet",    "Broken",   "Velvet", "Wild", "Paper",  "Crystal",
                                    "Northern", "Hollow",   "Bright", "Blue"};
constexpr std::array kNouns = {"Owls",    "Harbour",    "Machines", "Rivers", "Echoes", "Lights",
                               "Tigers",  "Satellites", "Gardens",  "Waves",  "Ghosts", "Summers",
                               "Engines", "Mountains",  "Horses",   "Radios"};
constexpr std::array kTitleWords = {"Love",    "Tonight", "run",   "Home",  "Dancing", "Fire",  "Rain",
                                    "Forever", "city",    "Heart", "Stars", "Gone",    "Again", "Road",
                                    "DREAM",   "Light",   "Alone", "Ocean", "Silence", "Fly"};
// Four of the ten suffixes are empty, so about 40% of songs get none.
constexpr std::array kSuffixes = {
    "",         "", "", "", " (Live)", " (Remastered 2011)", " (feat. MC 5ive)", " - Radio Edit", " (Acoustic Version)",
    " [Demo 2]"};
// Three of the seven entries are ".mp3", so lower-case mp3 is the most common extension.
constexpr std::array kExtensions = {".mp3", ".mp3", ".mp3", ".MP3", ".m4a", ".aac", ".wav"};

template <typename Words>
std::string pick(std::mt19937& random, const Words& words) {
    // Draws an index from 0 to size-1 inclusive, so the words array must not be empty.
    return words[std::uniform_int_distribution<std::size_t>(0, words.size() - 1)(random)];
}

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// A name not yet in `taken`, compared ignoring letter case as the headphones' drive does.
std::string uniqueName(std::string name, std::set<std::string>& taken) {
    // The name keeps growing, so if "Blue Owls" and "Blue Owls 2" are both taken, the next try is
    // "Blue Owls 2 3". Because the key is upper-cased, "blue owls" counts as taken too.
    for (int copy = 2; !taken.insert(upper(name)).second; ++copy) name = fmt::format("{} {}", name, copy);
    return name;
}

std::string songName(std::mt19937& random, std::size_t track) {
    std::string title = pick(random, kTitleWords);
    const int words = std::uniform_int_distribution<int>(0, 3)(random);
    for (int i = 0; i < words; ++i) {
        title += ' ';
        title += pick(random, kTitleWords);
    }
    if (std::uniform_int_distribution<int>(0, 5)(random) == 0) {
        title += fmt::format(" {}", std::uniform_int_distribution<int>(1, 99)(random));
    }
    // The zero-padded track number keeps the names inside a folder distinct, so songs need no
    // uniqueness check. For example, track 7 can become "07 - Love Rain (Live).mp3".
    return fmt::format("{:02} - {}{}{}", track, title, pick(random, kSuffixes), pick(random, kExtensions));
}

Result<void> createEmptyFile(const fs::path& path, std::mt19937& random) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return fail(withPathContext(osError(errno), path));
    ::close(fd);
    // A spread of times from 2010 to 2025, with nanoseconds, as copied music has.
    const timespec modified{std::uniform_int_distribution<time_t>(1262304000, 1735689600)(random),
                            std::uniform_int_distribution<long>(0, 999'999'999)(random)};
    // Both the access time and the modification time are set to the same value.
    const timespec times[2] = {modified, modified};
    if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) return fail(withPathContext(osError(errno), path));
    return {};
}

// Counts the non-folder entries under `folder` the way a load walks them: listing order, files
// before sub-folders, depth first.
Result<std::size_t> countInListingOrder(const fs::path& folder) {
    // The folder is closed before recursing, so only one directory handle is open at a time
    // however deep the tree goes.
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return fail(withPathContext(osError(errno), folder));
    std::size_t files = 0;
    std::vector<fs::path> subfolders;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat status{};
        ::fstatat(::dirfd(dir), entry->d_name, &status, AT_SYMLINK_NOFOLLOW);
        if (S_ISDIR(status.st_mode)) {
            subfolders.push_back(folder / name);
        } else {
            ++files;
        }
    }
    ::closedir(dir);
    for (const auto& sub : subfolders) {
        auto below = countInListingOrder(sub);
        if (!below) return below;
        files += *below;
    }
    return files;
}

std::string allSongsText(std::size_t songCount, std::mt19937& random) {
    std::string text = fmt::format(R"({{"musicNum":"{:x}","musicList":[)", songCount);
    text.reserve(songCount * 72);
    for (std::size_t i = 0; i < songCount; ++i) {
        // The key is 64 bits built from two 32-bit draws, followed by a third 32-bit draw, so each
        // key has 24 hex digits. The index is 1-based decimal, while musicNum is hex; 500 songs
        // give "1f4".
        const std::uint64_t key = (std::uint64_t{random()} << 32) | random();
        text += fmt::format(R"({}{{"index":"{}","key":"{:016x}{:08x}"}})", i > 0 ? "," : "", i + 1, key, random());
    }
    return text + "]}";
}

}  // namespace

Result<void> generateDrive(const fs::path& root, std::size_t songCount, std::size_t folderCount) {
    // Zero folders with zero songs is allowed and yields an empty MUSIC and SYSTEM. Zero folders
    // with songs is refused here because the song split below divides by folderCount.
    if (folderCount == 0 && songCount > 0) return fail("songs need at least one folder");
    std::mt19937 random(20250307);
    std::error_code error;
    fs::create_directories(root / "MUSIC", error);
    if (!error) fs::create_directories(root / "SYSTEM", error);
    if (error) return fail(fmt::format("{}: {}", displayPath(root), error.message()));

    // About as many artists as each artist has albums: 500 albums are 22 artists of 22 or 23.
    std::size_t artistCount = 1;
    while ((artistCount + 1) * (artistCount + 1) <= folderCount) ++artistCount;
    // Artist and album names share one set, so no album can be named like any artist, ignoring
    // case.
    std::set<std::string> takenNames;
    std::vector<fs::path> artists;
    for (std::size_t a = 0; a < artistCount; ++a) {
        const std::string name =
            uniqueName(fmt::format("{} {}", pick(random, kAdjectives), pick(random, kNouns)), takenNames);
        artists.push_back(root / "MUSIC" / name);
    }

    for (std::size_t album = 0; album < folderCount; ++album) {
        const std::string name =
            uniqueName(fmt::format("{} {} ({})", pick(random, kAdjectives), pick(random, kTitleWords),
                                   std::uniform_int_distribution<int>(1968, 2024)(random)),
                       takenNames);
        // Albums go round-robin to artists. An artist's folder is created together with its first
        // album, and since artistCount never exceeds a nonzero folderCount, each artist gets at
        // least one album.
        const fs::path folder = artists[album % artistCount] / name;
        fs::create_directories(folder, error);
        if (error) return fail(fmt::format("{}: {}", displayPath(folder), error.message()));
        // Songs spread evenly: the first albums take one more when the division leaves a rest.
        const std::size_t songs = songCount / folderCount + (album < songCount % folderCount ? 1 : 0);
        // With 1,001 songs in 500 folders, album 0 gets 3 tracks and every other album gets 2.
        for (std::size_t track = 1; track <= songs; ++track) {
            if (auto made = createEmptyFile(folder / songName(random, track), random); !made) return made;
        }
    }

    // The recount catches files the walk would not see as songs.
    auto found = countInListingOrder(root / "MUSIC");
    if (!found) return fail(found.error());
    if (*found != songCount) return fail(fmt::format("made {} song files, found {}", songCount, *found));
    if (auto written = writeFileSynced(root / "SYSTEM" / "allsong.lst", allSongsText(songCount, random)); !written) {
        return written;
    }
    // PL.TXT gets a single entry pointing at allsong.lst, with the song count in hex.
    return writeFileSynced(root / "SYSTEM" / "PL.TXT",
                           fmt::format(R"([{{"sortId":"00000000","playListId":"ffffffff","musicNum":"{:x}",)"
                                       R"("playListName":"allsong.lst"}}])",
                                       songCount));
}

ScratchFolder::ScratchFolder(std::string_view prefix) {
    std::string pattern = fmt::format("/var/tmp/{}-XXXXXX", prefix);
    // mkdtemp fills in the XXXXXX of the pattern in place, so path_ ends up as the created folder.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a folder under /var/tmp");
    path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing if removal fails.
    fs::remove_all(path_, ignored);
}

}  // namespace lapsong::bench
