#include "playlists/load_drive.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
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
#include "playlists/playlist_ids.h"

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

std::optional<FolderIdentity> identityOf(const std::filesystem::path& drive) {
    const auto root = DriveFolder::open(drive);
    if (!root) return std::nullopt;
    const auto identity = root->identity();
    if (!identity) return std::nullopt;
    return *identity;
}

std::string countMismatchMessage(std::size_t files, std::uint64_t songs) {
    return fmt::format(
        "The MUSIC folder has {} files, but the headphones know about {} songs.\n\nYour headphones haven't "
        "indexed the latest music yet. Eject them, let them sync in the Suunto app, reconnect, and try again. "
        "Also make sure MUSIC contains only songs (no pictures, text files, etc.).",
        files, songs);
}

// Finder leaves ".DS_Store" and "._{song}" files in MUSIC. They count as songs, yet the user's
// file manager hides them, so the count message names them: their paths under MUSIC (a bare
// name would read ".DS_Store" once per folder), the first five in scan order, then how many more.
std::string hiddenFilesParagraph(const std::vector<ScannedEntry>& entries, const std::filesystem::path& music) {
    constexpr std::size_t kNamed = 5;
    std::vector<std::string> named;
    std::size_t count = 0;
    for (const ScannedEntry& entry : entries) {
        if (!entry.path.filename().native().starts_with('.')) continue;
        if (++count <= kNamed) named.push_back(displayPath(entry.path.lexically_relative(music)));
    }
    if (count == 0) return {};
    std::string paragraph = fmt::format("\n\nHidden files in MUSIC: {}", fmt::join(named, ", "));
    if (count > kNamed) paragraph += fmt::format(", and {} more", count - kNamed);
    return paragraph + ".";
}

// Step g: pairs scan entry i with musicList entry i and groups the songs by folder name. The map
// keeps the names in byte order, which is the folder order.
std::map<std::string, std::vector<Song>> groupSongs(const std::vector<ScannedEntry>& entries,
                                                    const std::vector<SongRef>& musicList) {
    std::map<std::string, std::vector<Song>> byFolder;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const ScannedEntry& entry = entries[i];
        byFolder[musicFolderNameOf(entry.path)].push_back(Song{
            .name = displayPath(entry.path.filename()),
            .index = musicList[i].index,
            .key = musicList[i].key,
            .modified = entry.modified,
        });
    }
    return byFolder;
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
                             const ProgressReport& report) {
    std::vector<ScannedEntry> entries;
    if (auto scanned = scanMusic(musicFolder(drive), entries, report); !scanned) return fail(scanned.error());

    const std::filesystem::path allSongsPath = systemFolder(drive) / kAllSongsFileName;
    const auto allSongsBytes = readSystemFile(allSongsPath);
    if (!allSongsBytes) return fail(allSongsBytes.error());
    auto allSongs = parseSystemBytes<AllSongs>(allSongsPath, *allSongsBytes, readAllSongs);
    if (!allSongs) return fail(allSongs.error());

    std::set<std::string> takenIds;
    const std::filesystem::path plTxtPath = systemFolder(drive) / kPlTxtFileName;
    if (existsFollowingLinks(plTxtPath)) {
        auto plTxt = parseSystemFile<std::vector<PlTxtEntry>>(plTxtPath, readPlTxt);
        if (!plTxt) return fail(plTxt.error());
        for (PlTxtEntry& entry : *plTxt) takenIds.insert(std::move(entry.playListId));
    }

    const auto songCount = parseMusicNum(allSongs->musicNum);
    if (!songCount) return fail(fmt::format("allsong.lst has an invalid song count: {}", allSongs->musicNum));
    if (entries.size() != *songCount || entries.size() != allSongs->musicList.size()) {
        return fail(countMismatchMessage(entries.size(), *songCount) + hiddenFilesParagraph(entries, musicFolder(drive)));
    }

    auto byFolder = groupSongs(entries, allSongs->musicList);

    takenIds.emplace(kAllSongsPlaylistId);
    Library library;
    library.allSongsDigest = contentDigest(*allSongsBytes);
    library.folders.reserve(byFolder.size());
    library.plTxtEntries.reserve(byFolder.size() + 1);
    library.plTxtEntries.push_back(PlTxtEntry{
        .sortId = formatHexId(0),
        .playListId = std::string(kAllSongsPlaylistId),
        .musicNum = allSongs->musicNum,
        .playListName = std::string(kAllSongsFileName),
    });
    std::uint64_t position = 0;
    for (auto& [name, songs] : byFolder) {
        const std::string sortId = formatHexId(++position);
        const std::string playListId = drawPlaylistId(takenIds, draw);
        library.plTxtEntries.push_back(PlTxtEntry{
            .sortId = sortId,
            .playListId = playListId,
            .musicNum = formatHexId(songs.size()),
            .playListName = playlistListName(name),
        });
        library.folders.push_back(MusicFolder{
            .sortId = sortId,
            .playListId = playListId,
            .name = name,
            .songs = std::move(songs),
            .customOrder = std::nullopt,
            .sortMode = SortMode::NameAscending,
            .cache = {},
        });
    }
    return library;
}

void loadDrive(App& app, std::filesystem::path drive, const ProgressReport& report) {
    app.status.clear();
    if (!looksLikeHeadphones(drive)) {
        app.status = fmt::format(
            "{} doesn't look like Suunto headphones: it needs a MUSIC folder and a SYSTEM/allsong.lst file.",
            displayPath(drive));
        return;
    }
    // Before reading: a drive swapped meanwhile then fails the check of the next action.
    app.driveIdentity = identityOf(drive);
    auto library = buildLibrary(drive, randomPlaylistNumber, report);
    if (library) {
        app.library = std::move(*library);
    } else {
        app.library = LoadFailure{std::move(library.error().message)};
    }
    app.backups = listBackups(drive);
    app.drivePath = std::move(drive);
}

}  // namespace lapsong
