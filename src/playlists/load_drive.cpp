#include "playlists/playlist_ids.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "playlists/drive_dir.h"
#include "playlists/drive_files.h"
#include "playlists/drive_layout.h"
#include "playlists/file_access.h"
#include "playlists/name_sort.h"
#include "playlists/translate.h"
#include "playlists/utf8.h"

namespace lapsong {
namespace {

constexpr std::string_view kAllSongsPlaylistId = "ffffffff";

// SplitMix64: tiny, fast, and its upper 32 bits are uniform. Identifiers only need to be
// distinct (takenIds sees to that), not unpredictable.
class SplitMix64 {
public:
    explicit SplitMix64(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }

private:
    std::uint64_t state_;
};

SplitMix64 seededForThisThread() {
    const auto clock = static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
    const auto thread = static_cast<std::uint64_t>(std::hash<std::thread::id>{}(std::this_thread::get_id()));
    SplitMix64 mixer(clock ^ (thread * 0xD1B54A32D192ED03ULL));
    return SplitMix64(mixer.next());
}

// The headphones write allsong.lst while they index their music; one that cannot be read is most
// often one they have not finished.
std::string unreadableSongIndexAdvice() {
    return "\n\n" + std::string(tr("The headphones write this file themselves, so Lapsong cannot mend it. Eject the "
                                   "headphones, let them finish indexing the music, connect them again and choose "
                                   "the drive again."));
}

// Reads a SYSTEM file whole; both failures carry the file's path.
Result<std::string> readSystemFile(const std::filesystem::path& path) {
    auto bytes = readFileWhole(path);
    if (!bytes) return fail(withPathContext(bytes.error(), path));
    return bytes;
}

template <typename Record>
Result<Record> parseSystemBytes(const std::filesystem::path& path, std::string_view bytes,
                                Result<Record> (*reader)(std::string_view)) {
    auto record = reader(bytes);
    if (!record) return fail(withPathContext(record.error(), path));
    return record;
}

template <typename Record>
Result<Record> parseSystemFile(const std::filesystem::path& path, Result<Record> (*reader)(std::string_view)) {
    auto bytes = readSystemFile(path);
    if (!bytes) return fail(bytes.error());
    return parseSystemBytes(path, *bytes, reader);
}

std::string countMismatchMessage(std::size_t files, std::uint64_t songs) {
    // Translators: the form follows the number of files. "\n\n" starts a new paragraph.
    return trnFormat(
        "The MUSIC folder has {} files, but the headphones know about {} songs.\n\nYour headphones haven't "
        "indexed the latest music yet. Eject them, let them sync in the Suunto app, reconnect, and try again. "
        "Also make sure MUSIC contains only songs (no pictures, text files, etc.).",
        "The MUSIC folder has {} files, but the headphones know about {} songs.\n\nYour headphones haven't "
        "indexed the latest music yet. Eject them, let them sync in the Suunto app, reconnect, and try again. "
        "Also make sure MUSIC contains only songs (no pictures, text files, etc.).",
        files, files, songs);
}

// Finder leaves ".DS_Store" and "._{song}" files in MUSIC. They count as songs, yet the user's
// file manager hides them, so the count message names them: their paths under MUSIC (a bare
// name would read ".DS_Store" once per folder), the first five in scan order, then how many more.
std::string hiddenFilesParagraph(const MusicScan& scan, const std::filesystem::path& music) {
    constexpr std::size_t kNamed = 5;
    std::vector<std::string> named;
    std::size_t count = 0;
    for (const MusicScan::Entry& entry : scan.entries) {
        if (!entry.name.starts_with('.')) continue;
        if (++count <= kNamed) named.push_back(displayPath(scan.pathOf(entry).lexically_relative(music)));
    }
    if (count == 0) return {};
    std::string paragraph = "\n\n" + trFormat("Hidden files in MUSIC: {}", fmt::format("{}", fmt::join(named, ", ")));
    const std::size_t more = count - std::min(count, kNamed);
    if (more > 0) paragraph += trnFormat(", and {} more", ", and {} more", more, more);
    return paragraph + ".";
}

// Step g: pairs scan entry i with musicList entry i and groups the songs by folder name, in byte
// order of the names, which is the folder order. Each folder's songs are counted first, so every
// list is allocated once at its size, and names move into the songs. The entries are only laid
// out once each folder is in name order (layOutEntries).
struct GroupedFolder {
    std::string name;
    std::vector<Song> songs;
    std::vector<std::size_t> listed;  // each song's position in musicList
};

std::vector<GroupedFolder> groupSongs(MusicScan& scan) {
    // A folder's name is the one a song directly in it gets.
    const auto nameOf = [](const std::filesystem::path& folder) { return musicFolderNameOf(folder / "-"); };
    std::map<std::string, std::size_t> byName;
    for (const std::filesystem::path& folder : scan.folders) byName.emplace(nameOf(folder), 0);
    std::vector<GroupedFolder> grouped;
    grouped.reserve(byName.size());
    for (auto& [name, position] : byName) {
        position = grouped.size();
        grouped.push_back(GroupedFolder{name, {}, {}});
    }
    std::vector<std::size_t> folderOf(scan.folders.size());
    for (std::size_t k = 0; k < scan.folders.size(); ++k) folderOf[k] = byName[nameOf(scan.folders[k])];

    std::vector<std::size_t> counts(grouped.size());
    for (const MusicScan::Entry& entry : scan.entries) ++counts[folderOf[entry.folder]];
    for (std::size_t k = 0; k < grouped.size(); ++k) {
        grouped[k].songs.reserve(counts[k]);
        grouped[k].listed.reserve(counts[k]);
    }
    for (std::size_t i = 0; i < scan.entries.size(); ++i) {
        MusicScan::Entry& entry = scan.entries[i];
        GroupedFolder& folder = grouped[folderOf[entry.folder]];
        folder.songs.push_back(
            Song{isValidUtf8(entry.name) ? std::move(entry.name) : toValidUtf8(entry.name), entry.modified});
        folder.listed.push_back(i);
    }
    // A folder that held only sub-folders has no songs and is no playlist.
    std::erase_if(grouped, [](const GroupedFolder& folder) { return folder.songs.empty(); });
    return grouped;
}

// Works out the folder's name order, the order it is first shown and written in, and lays its
// entries out in that order: a playlist in that order is then written as its entries lie.
void layOutEntries(MusicFolder& folder, const std::vector<std::size_t>& listed, const std::vector<SongRef>& musicList) {
    const auto keys = makeNameKeys(folder.songs);
    folder.nameOrder =
        std::make_shared<const std::vector<std::size_t>>(sortedPositions(folder, SortMode::NameAscending, *keys));
    folder.entries.layOut(folder.nameOrder, [&](std::size_t position) {
        const SongRef& entry = musicList[listed[position]];
        return std::pair<std::string_view, std::string_view>(entry.index, entry.key);
    });
}

}  // namespace

std::uint32_t randomPlaylistNumber() {
    thread_local SplitMix64 generator = seededForThisThread();
    return static_cast<std::uint32_t>(generator.next() >> 32);
}

std::string drawPlaylistId(std::set<std::string>& takenIds, const std::function<std::uint32_t()>& draw) {
    for (;;) {
        std::string id = fmt::format("{:08x}", draw());
        if (takenIds.insert(id).second) return id;
    }
}

std::string musicFolderNameOf(const std::filesystem::path& songPath) {
    std::filesystem::path parent = songPath.parent_path();
    // A trailing "." names the folder before it.
    while (parent.filename() == ".") parent = parent.parent_path();
    const std::filesystem::path name = parent.filename();
    if (name.empty() || name == "..") return {};
    return displayPath(name);
}

Result<Library> buildLibrary(const std::filesystem::path& drive, const std::function<std::uint32_t()>& draw,
                             const ProgressReport& report, std::stop_token stop) {
    // The index is read before the scan so that the scan's list is allocated once, for every song
    // the index names, and its text is let go of before the scan; a failing scan still reports
    // its own error first, as if it had come first.
    const std::filesystem::path allSongsPath = systemFolder(drive) / kAllSongsFileName;
    std::uint64_t allSongsDigest = 0;
    Result<AllSongs> allSongs = [&]() -> Result<AllSongs> {
        const auto bytes = readSystemFile(allSongsPath);
        if (!bytes) return fail(bytes.error());
        allSongsDigest = contentDigest(*bytes);
        auto read = parseSystemBytes<AllSongs>(allSongsPath, *bytes, readAllSongs);
        if (!read) read.error().message += unreadableSongIndexAdvice();
        return read;
    }();
    MusicScan scan;
    if (allSongs) scan.entries.reserve(allSongs->musicList.size());
    if (auto scanned = scanMusic(musicFolder(drive), scan, report, stop); !scanned) return fail(scanned.error());
    if (!allSongs) return fail(allSongs.error());

    std::set<std::string> takenIds;
    const std::filesystem::path plTxtPath = systemFolder(drive) / kPlTxtFileName;
    if (existsFollowingLinks(plTxtPath)) {
        auto plTxt = parseSystemFile<std::vector<PlTxtEntry>>(plTxtPath, readPlTxt);
        if (!plTxt) return fail(plTxt.error());
        for (PlTxtEntry& entry : *plTxt) takenIds.insert(std::move(entry.playListId));
    }

    const auto songCount = parseMusicNum(allSongs->musicNum);
    if (!songCount) return fail(trFormat("allsong.lst has an invalid song count: {}", allSongs->musicNum));
    const std::size_t found = scan.entries.size();
    if (found != *songCount || found != allSongs->musicList.size()) {
        return fail(countMismatchMessage(found, *songCount) + hiddenFilesParagraph(scan, musicFolder(drive)));
    }

    auto byFolder = groupSongs(scan);
    scan = {};

    takenIds.emplace(kAllSongsPlaylistId);
    Library library;
    library.allSongsDigest = allSongsDigest;
    library.folders.reserve(byFolder.size());
    library.plTxtEntries.reserve(byFolder.size() + 1);
    library.plTxtEntries.push_back(PlTxtEntry{
        .sortId = formatHexId(0),
        .playListId = std::string(kAllSongsPlaylistId),
        .musicNum = allSongs->musicNum,
        .playListName = std::string(kAllSongsFileName),
    });
    std::uint64_t position = 0;
    for (auto& [name, songs, listed] : byFolder) {
        if (stop.stop_requested()) return fail(std::string(kScanStopped));
        const std::string sortId = formatHexId(++position);
        const std::string playListId = drawPlaylistId(takenIds, draw);
        library.plTxtEntries.push_back(PlTxtEntry{
            .sortId = sortId,
            .playListId = playListId,
            .musicNum = formatHexId(songs.size()),
            .playListName = playlistListName(name),
        });
        MusicFolder& folder = library.folders.emplace_back(MusicFolder{
            .sortId = sortId,
            .playListId = playListId,
            .name = name,
            .songs = std::move(songs),
            .entries = {},
            .nameOrder = {},
        });
        layOutEntries(folder, listed, allSongs->musicList);
    }
    return library;
}

}  // namespace lapsong
