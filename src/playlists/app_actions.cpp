/*
 * Runs the main panel's drive actions: writing playlists, restoring a backup and deleting one.
 * Each action first reopens the drive root and checks it against app.driveIdentity. Writing also
 * refuses to start when the song index changed or when folder names would clash on the headphones.
 * Then it backs up SYSTEM, writes one playlist file per folder and writes PL.TXT last. Each public
 * action turns its outcome into app.status and relists the backups, whether it succeeded or
 * failed.
 */
#include "playlists/app_actions.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <chrono>
#include <cstdint>
#include <unordered_map>

#include <fmt/format.h>

#include "playlists/backups.h"
#include "playlists/drive_dir.h"
#include "playlists/drive_layout.h"
#include "playlists/file_access.h"
#include "playlists/song_order.h"
#include "playlists/utf8.h"

namespace lapsong {
namespace {

// What an exFAT drive compares when it looks up a name: each code point in its simple upper case.
std::u32string upperCaseKey(std::string_view name) {
    std::u32string key;
    // Reserving by bytes is enough, because each byte yields at most one code point.
    key.reserve(name.size());
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(name.data());
    const auto length = static_cast<std::int32_t>(name.size());
    for (std::int32_t offset = 0; offset < length;) {
        UChar32 codePoint = 0;
        // U8_NEXT advances offset past one sequence and gives a negative code point for ill-formed
        // bytes. Such bytes become U+FFFD, so two names with different bad bytes get equal keys.
        U8_NEXT(bytes, offset, length, codePoint);
        key.push_back(static_cast<char32_t>(codePoint < 0 ? 0xFFFD : u_toupper(codePoint)));
    }
    return key;
}

PlaylistFile playlistOf(const MusicFolder& folder) {
    // The count field is the number of songs formatted by formatHexId. The song references follow
    // songOrder's order, not the order of folder.songs.
    PlaylistFile playlist{folder.sortId, folder.playListId, formatHexId(folder.songs.size()), folder.name, {}};
    playlist.musicList.reserve(folder.songs.size());
    for (const std::size_t position : songOrder(folder)) {
        const Song& song = folder.songs[position];
        playlist.musicList.push_back(SongRef{song.index, song.key});
    }
    return playlist;
}

Error caseCollision(const std::vector<std::string>& names) {
    std::string quoted;
    for (const auto& name : names) {
        if (!quoted.empty()) quoted += ", ";
        quoted += fmt::format("\"{}\"", name);
    }
    return Error{fmt::format("the music folders {} would share one playlist file on the headphones, which ignore "
                             "letter case. Rename all but one of them.",
                             quoted)};
}

// A folder named like the song index would get "allsong.lst" as its playlist's name in PL.TXT;
// the headphones compare names without letter case, as exFAT does.
const MusicFolder* folderNamedLikeSongIndex(const std::vector<MusicFolder>& folders) {
    // Built once on first use, then compared against each folder's key.
    static const std::u32string songIndexKey = upperCaseKey("allsong");
    for (const MusicFolder& folder : folders) {
        if (upperCaseKey(folder.name) == songIndexKey) return &folder;
    }
    return nullptr;
}

Error songIndexChanged() {
    return Error{"the headphones' song index changed since they were loaded. Choose the drive again to reload it."};
}

Error notTheLoadedDrive() { return Error{"these are not the headphones that were loaded. Choose the drive again."}; }

// The drive root, opened for one action and checked to be the root that was chosen. A root that
// no longer opens is a drive that went away.
Result<DriveFolder> openChosenDrive(const App& app, const Error& otherDrive) {
    // Failing to open the chosen root is re-kinded as DriveGone, so failureStatus reports a
    // disconnection.
    auto root = DriveFolder::open(*app.drivePath);
    if (!root) {
        Error gone = root.error();
        gone.kind = ErrorKind::DriveGone;
        return fail(gone);
    }
    const auto identity = root->identity();
    if (!identity) return fail(identity.error());
    // A drive with no recorded identity also counts as another drive. The caller picks the error:
    // writing reports a changed song index, while restore and delete report the wrong headphones.
    if (!app.driveIdentity || *identity != *app.driveIdentity) return fail(otherDrive);
    return root;
}

// The plan is only good for the song index it was made from.
Result<void> checkSongIndexUnchanged(const DriveFolder& root, const Library& library) {
    const auto system = root.openFolder(kSystemFolderName);
    if (!system) return fail(system.error());
    const auto bytes = system->readFile(kAllSongsFileName);
    if (!bytes) return fail(withPathContext(bytes.error(), system->pathOf(kAllSongsFileName)));
    // allSongsDigest is the digest taken when the library was loaded, so any change to the file on
    // the drive since then fails here.
    if (contentDigest(*bytes) != library.allSongsDigest) return fail(songIndexChanged());
    return {};
}

// Strictly in order, each step only after the ones before it succeeded; gives the backup's name.
Result<std::string> writePlaylists(const App& app, const Library& library, const ProgressReport& report) {
    const auto root = openChosenDrive(app, songIndexChanged());
    if (!root) return fail(root.error());
    if (auto unchanged = checkSongIndexUnchanged(*root, library); !unchanged) return fail(unchanged.error());
    // All name checks run before createBackup, so a refused write leaves the drive untouched.
    if (const auto colliding = findCaseCollidingFolders(library.folders)) return fail(caseCollision(*colliding));
    if (const MusicFolder* folder = folderNamedLikeSongIndex(library.folders)) {
        return fail(fmt::format("the music folder \"{}\" has the name of the headphones' song index. Rename it.",
                                folder->name));
    }

    auto backup = createBackup(*root, std::chrono::system_clock::now(), report);
    // A failed backup is returned as it is, and no playlist file has been written yet.
    if (!backup) return backup;

    const auto system = root->openFolder(kSystemFolderName);
    if (!system) return fail(system.error());
    // The extra file is PL.TXT. Example: 3 folders report 0/4, then 1/4 to 3/4 for the playlist
    // files and 4/4 after PL.TXT.
    const std::size_t files = library.folders.size() + 1;
    std::size_t written = 0;
    reportProgress(report, ProgressStage::WritingPlaylists, written, files);
    for (const MusicFolder& folder : library.folders) {
        const std::string bytes = writePlaylistFile(playlistOf(folder));
        // Each file is synced before the next one is started. A failure returns at once and leaves
        // the earlier files written; the backup made above still exists.
        if (auto flushed = system->writeFileSynced(playlistFileName(folder.name), bytes); !flushed) {
            return fail(flushed.error());
        }
        reportProgress(report, ProgressStage::WritingPlaylists, ++written, files);
    }
    if (auto flushed = system->writeFileSynced(kPlTxtFileName, writePlTxt(library.plTxtEntries)); !flushed) {
        return fail(flushed.error());
    }
    reportProgress(report, ProgressStage::WritingPlaylists, ++written, files);
    return backup;
}

Result<bool> restoreChosenBackup(const App& app, std::string_view backupName, const ProgressReport& report) {
    const auto root = openChosenDrive(app, notTheLoadedDrive());
    if (!root) return fail(root.error());
    return restoreBackup(*root, backupName, report);
}

}  // namespace

std::optional<std::vector<std::string>> findCaseCollidingFolders(const std::vector<MusicFolder>& folders) {
    std::vector<std::u32string> keys;
    keys.reserve(folders.size());
    // Every key is inserted here, so the lookups in the second loop never add entries. Example:
    // "Rock", "jazz", "ROCK", "Jazz" gives {"Rock", "ROCK"}; the jazz group is not reported.
    std::unordered_map<std::u32string, std::size_t> sharing;
    for (const MusicFolder& folder : folders) {
        keys.push_back(upperCaseKey(folder.name));
        ++sharing[keys.back()];
    }
    // The group of the first folder, in folder order, whose name collides with another.
    for (std::size_t first = 0; first < folders.size(); ++first) {
        if (sharing[keys[first]] < 2) continue;
        std::vector<std::string> names;
        for (std::size_t i = first; i < folders.size(); ++i) {
            if (keys[i] == keys[first]) names.push_back(folders[i].name);
        }
        return names;
    }
    return std::nullopt;
}

void createPlaylists(App& app, const ProgressReport& report) {
    const Library* library = loadedLibrary(app);
    // Without a loaded library or a chosen drive, status and backups stay as they were.
    if (library == nullptr || !app.drivePath) return;
    const std::filesystem::path& drive = *app.drivePath;
    const auto backup = writePlaylists(app, *library, report);
    app.status = backup ? fmt::format("Done! Your old playlists were backed up as {}. Safely eject your headphones now.",
                                      *backup)
                        : failureStatus(backup.error());
    // Relisted on failure too, since a backup may exist even when a later step failed.
    app.backups = listBackups(drive);
}

void restoreBackupAction(App& app, const std::string& backupName, const ProgressReport& report) {
    if (!app.drivePath) return;
    const std::filesystem::path& drive = *app.drivePath;
    // The raw bytes name the folder for the restore; only the text shown goes through toValidUtf8.
    app.status = restoreStatusText(toValidUtf8(backupName), restoreChosenBackup(app, backupName, report));
    app.backups = listBackups(drive);
}

void deleteBackupAction(App& app, const std::string& backupName) {
    if (!app.drivePath) return;
    const std::filesystem::path& drive = *app.drivePath;
    const auto root = openChosenDrive(app, notTheLoadedDrive());
    // The root opened here only checks the identity. deleteBackup gets the drive path, so it opens
    // the root again itself and takes the drive lock.
    app.status = deleteStatusText(toValidUtf8(backupName), root ? deleteBackup(drive, backupName) : fail(root.error()));
    app.backups = listBackups(drive);
}

}  // namespace lapsong
