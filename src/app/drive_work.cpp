#include "app/drive_work.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <unordered_map>

#include <fmt/format.h>

#include "playlists/backups.h"
#include "playlists/drive_dir.h"
#include "playlists/drive_guard.h"
#include "playlists/drive_layout.h"
#include "playlists/drive_lock.h"
#include "playlists/file_access.h"
#include "playlists/freed_memory.h"
#include "playlists/playlist_ids.h"
#include "playlists/playlist_pieces.h"
#include "playlists/song_order.h"
#include "playlists/translate.h"
#include "playlists/utf8.h"

namespace lapsong {
namespace {

// What an exFAT drive compares when it looks up a name: each code point in its simple upper case.
std::u32string upperCaseKey(std::string_view name) {
    std::u32string key;
    key.reserve(name.size());
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(name.data());
    const auto length = static_cast<std::int32_t>(name.size());
    for (std::int32_t offset = 0; offset < length;) {
        UChar32 codePoint = 0;
        U8_NEXT(bytes, offset, length, codePoint);
        key.push_back(static_cast<char32_t>(codePoint < 0 ? 0xFFFD : u_toupper(codePoint)));
    }
    return key;
}

// The folder's playlist file, written as it is made, straight from the library in the folder's order.
Result<void> writePlaylist(const DriveFolder& system, const MusicFolder& folder, const FolderOrder& order) {
    const std::string musicNum = formatHexId(folder.songs.size());
    FolderPlaylistPieces pieces(PlaylistFields{folder.sortId, folder.playListId, musicNum, folder.name},
                                SongsInOrder(folder.entries, songOrder(folder, order)));
    return system.writeFileSynced(playlistFileName(folder.name), [&pieces] { return pieces.next(); });
}

Error caseCollision(const std::vector<std::string>& names) {
    std::string quoted;
    for (const auto& name : names) {
        if (!quoted.empty()) quoted += ", ";
        quoted += fmt::format("\"{}\"", name);
    }
    return Error{trFormat("the music folders {} would share one playlist file on the headphones, which ignore "
                          "letter case. Rename all but one of them.",
                          quoted)};
}

// A folder named like the song index would get "allsong.lst" as its playlist's name in PL.TXT;
// the headphones compare names without letter case, as exFAT does.
const MusicFolder* folderNamedLikeSongIndex(const std::vector<MusicFolder>& folders) {
    static const std::u32string songIndexKey = upperCaseKey("allsong");
    for (const MusicFolder& folder : folders) {
        if (upperCaseKey(folder.name) == songIndexKey) return &folder;
    }
    return nullptr;
}

Error songIndexChanged() {
    return Error{tr("the headphones' song index changed since they were loaded. Choose the drive again to reload it.")};
}

Error notTheLoadedDrive() {
    return Error{tr("these are not the headphones that were loaded. Choose the drive again.")};
}

// The drive root, opened for one action and checked to be the root that was chosen. A root that
// no longer opens is a drive that went away.
Result<DriveFolder> openChosenDrive(const ChosenDrive& drive, const Error& otherDrive) {
    auto root = DriveFolder::open(drive.path);
    if (!root) {
        Error gone = root.error();
        gone.kind = ErrorKind::DriveGone;
        return fail(gone);
    }
    const auto identity = root->identity();
    if (!identity) return fail(identity.error());
    if (!drive.identity || *identity != *drive.identity) return fail(otherDrive);
    return root;
}

// The plan is only good for the song index it was made from. Gives the index's bytes, which the
// backup then copies without reading them again.
Result<std::string> checkSongIndexUnchanged(const DriveFolder& system, const Library& library) {
    auto bytes = system.readFile(kAllSongsFileName);
    if (!bytes) return fail(withPathContext(bytes.error(), system.pathOf(kAllSongsFileName)));
    if (contentDigest(*bytes) != library.allSongsDigest) return fail(songIndexChanged());
    return bytes;
}

// Strictly in order, each step only after the ones before it succeeded; gives the backup's name.
Result<std::string> writePlaylists(const CreateInput& input, const ProgressReport& report) {
    const Library& library = *input.library;
    const auto root = openChosenDrive(input.drive, notTheLoadedDrive());
    if (!root) return fail(root.error());
    const auto lock = DriveLock::take(*root);
    if (!lock) return fail(lock.error());
    auto folders = openDriveFolders(*root);
    if (!folders) return fail(folders.error());
    const DriveFolder& system = folders->system;
    const auto songIndex = checkSongIndexUnchanged(system, library);
    if (!songIndex) return fail(songIndex.error());
    if (const auto colliding = findCaseCollidingFolders(library.folders)) return fail(caseCollision(*colliding));
    if (const MusicFolder* folder = folderNamedLikeSongIndex(library.folders)) {
        return fail(
            trFormat("the music folder \"{}\" has the name of the headphones' song index. Rename it.", folder->name));
    }

    // Every file to be written is checked before the first change.
    for (const MusicFolder& folder : library.folders) {
        if (auto writable = system.checkWritable(playlistFileName(folder.name)); !writable)
            return fail(writable.error());
    }
    if (auto writable = system.checkWritable(kPlTxtFileName); !writable) return fail(writable.error());

    auto backup = createBackup(*root, *folders, std::chrono::system_clock::now(), report,
                               FileBytes{kAllSongsFileName, *songIndex});
    if (!backup) return backup;
    const std::size_t files = library.folders.size() + 1;
    std::size_t written = 0;
    reportProgress(report, ProgressStage::WritingPlaylists, written, files);
    for (std::size_t i = 0; i < library.folders.size(); ++i) {
        const MusicFolder& folder = library.folders[i];
        if (auto flushed = writePlaylist(system, folder, (*input.orders)[i]); !flushed) return fail(flushed.error());
        reportProgress(report, ProgressStage::WritingPlaylists, ++written, files);
    }
    if (auto flushed = system.writeFileSynced(kPlTxtFileName, writePlTxt(library.plTxtEntries)); !flushed) {
        return fail(flushed.error());
    }
    reportProgress(report, ProgressStage::WritingPlaylists, ++written, files);
    return backup;
}

Result<bool> restoreChosenBackup(const ChosenDrive& drive, std::string_view backupName, const ProgressReport& report) {
    const auto root = openChosenDrive(drive, notTheLoadedDrive());
    if (!root) return fail(root.error());
    const auto lock = DriveLock::take(*root);
    if (!lock) return fail(lock.error());
    return restoreBackup(*root, backupName, report);
}

Result<void> deleteChosenBackup(const ChosenDrive& drive, std::string_view backupName) {
    const auto root = openChosenDrive(drive, notTheLoadedDrive());
    if (!root) return fail(root.error());
    const auto lock = DriveLock::take(*root);
    if (!lock) return fail(lock.error());
    return deleteBackup(*root, backupName);
}

std::optional<FolderIdentity> identityOf(const std::filesystem::path& drive) {
    const auto root = DriveFolder::open(drive);
    if (!root) return std::nullopt;
    const auto identity = root->identity();
    if (!identity) return std::nullopt;
    return *identity;
}

std::optional<std::uint64_t> freeSpaceOf(const std::filesystem::path& drive) {
    const auto free = freeSpace(drive);
    if (!free) return std::nullopt;
    return *free;
}

// The backups as they are after an action, with the room left beside them; none of a drive that
// went away, whose mount folder would show the computer's own disk.
WriteOutcome afterWrite(Status status, const ChosenDrive& drive) {
    if (!stillConnected(drive)) return WriteOutcome{std::move(status), {}, std::nullopt, true};
    return WriteOutcome{std::move(status), listBackups(drive.path), freeSpaceOf(drive.path)};
}

// The same headphones with the same songs in the same folders: the orders chosen for one then
// fit the other, position for position.
bool sameMusic(const FolderIdentity& before, const Library& old, const std::optional<FolderIdentity>& now,
               const Library& loaded) {
    if (!now || !sameDriveFolder(before, *now) || old.allSongsDigest != loaded.allSongsDigest) return false;
    return std::ranges::equal(old.folders, loaded.folders, [](const MusicFolder& a, const MusicFolder& b) {
        return a.name == b.name && a.songs == b.songs;
    });
}

void markDisconnected(App& app) {
    app.driveDisconnected = true;
    app.freeSpace.reset();
    app.backupToDelete.reset();
}

}  // namespace

bool stillConnected(const ChosenDrive& drive) {
    const auto identity = identityOf(drive.path);
    return identity && drive.identity && *identity == *drive.identity;
}

Status disconnectedStatus() { return infoStatus(tr("The headphones were disconnected. Connect them again to go on.")); }

std::optional<std::vector<std::string>> findCaseCollidingFolders(const std::vector<MusicFolder>& folders) {
    std::vector<std::u32string> keys;
    keys.reserve(folders.size());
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

LoadOutcome loadDrive(std::filesystem::path drive, const ProgressReport& report, std::stop_token stop) {
    LoadOutcome outcome;
    if (!looksLikeHeadphones(drive)) {
        outcome.status = failureStatusOf(
            trFormat("{} doesn't look like Suunto headphones: it needs a MUSIC folder and a SYSTEM/allsong.lst file.",
                     displayPath(drive)));
        return outcome;
    }
    outcome.passedCheck = true;
    // Before reading: a drive swapped meanwhile then fails the check of the next action.
    outcome.driveIdentity = identityOf(drive);
    auto library = buildLibrary(drive, randomPlaylistNumber, report, stop);
    if (stop.stop_requested()) return outcome;
    if (library) {
        outcome.library = LoadedLibrary(std::move(*library));
    } else {
        outcome.library = LoadFailure{std::move(library.error().message)};
    }
    outcome.backups = listBackups(drive);
    outcome.freeSpace = freeSpaceOf(drive);
    outcome.drive = std::move(drive);
    // A load frees far more than it keeps: the scan, the index's text and its records.
    returnFreedMemory();
    return outcome;
}

WriteOutcome createPlaylists(const CreateInput& input, const ProgressReport& report) {
    const auto backup = writePlaylists(input, report);
    Status status =
        backup ? successStatus(trFormat(
                     "Done! Your old playlists were backed up as {}. Safely eject your headphones now.", *backup))
               : failureStatusOf(failureStatus(backup.error()));
    return afterWrite(std::move(status), input.drive);
}

WriteOutcome restoreBackupAction(const ChosenDrive& drive, const std::string& backupName,
                                 const ProgressReport& report) {
    const Result<bool> restored = restoreChosenBackup(drive, backupName, report);
    std::string text = restoreStatusText(toValidUtf8(backupName), restored);
    // Put back, but the music changed since: some songs in those playlists may be wrong.
    Status status = !restored   ? failureStatusOf(std::move(text))
                    : *restored ? warningStatus(std::move(text))
                                : successStatus(std::move(text));
    return afterWrite(std::move(status), drive);
}

WriteOutcome deleteBackupAction(const ChosenDrive& drive, const std::string& backupName) {
    const Result<void> deleted = deleteChosenBackup(drive, backupName);
    std::string text = deleteStatusText(toValidUtf8(backupName), deleted);
    return afterWrite(deleted ? successStatus(std::move(text)) : failureStatusOf(std::move(text)), drive);
}

DiscoveryOutcome discoverDrives(const SearchRoots& roots, const std::optional<ChosenDrive>& connected,
                                const ProgressReport& report, std::stop_token stop,
                                const std::function<void(const std::filesystem::path&)>& loading) {
    DiscoveryOutcome outcome{findDrives(roots), std::nullopt, false};
    // A chosen drive is replaced by discovery only once it went away: while it answers as the
    // root that was loaded, it stays, even when it is not in the list.
    if (connected) {
        outcome.chosenGone = !stillConnected(*connected);
        if (!outcome.chosenGone) return outcome;
    }
    if (outcome.drives.empty() || stop.stop_requested()) return outcome;
    if (loading) loading(outcome.drives.front());
    outcome.load = loadDrive(outcome.drives.front(), report, stop);
    return outcome;
}

EjectOutcome ejectDriveAction(const ChosenDrive& drive, const EjectDrive& eject) {
    if (!stillConnected(drive)) return EjectOutcome{disconnectedStatus(), true};
    const auto ejected = eject(drive.path);
    if (ejected) return EjectOutcome{successStatus(tr("You can unplug the headphones now.")), true};
    if (ejected.error().busy) {
        return EjectOutcome{failureStatusOf(trFormat("The headphones are busy: {}. Close what uses them and try again.",
                                                     ejected.error().reason)),
                            false};
    }
    return EjectOutcome{failureStatusOf(somethingWentWrong(Error{ejected.error().reason})), false};
}

ChosenDrive chosenDrive(const App& app) { return ChosenDrive{app.drivePath.value_or(""), app.driveIdentity}; }

std::optional<ChosenDrive> connectedDrive(const App& app) {
    if (!mayWrite(app)) return std::nullopt;
    return chosenDrive(app);
}

bool mayWrite(const App& app) { return app.drivePath.has_value() && !app.driveDisconnected; }

bool mayEject(const App& app) { return mayWrite(app); }

std::optional<CreateInput> createInput(const App& app) {
    const LoadedLibrary* drive = loaded(app);
    if (drive == nullptr || !drive->library || !mayWrite(app)) return std::nullopt;
    // Shared, not copied: the library and the orders as they are now, a pointer each.
    return CreateInput{chosenDrive(app), drive->library, drive->orders.share()};
}

void applyOutcome(App& app, LoadOutcome outcome) {
    app.status = std::move(outcome.status);
    if (!outcome.passedCheck) return;
    // The headphones plugged in again: the user goes on with the orders chosen before.
    LoadedLibrary* before = loaded(app);
    LoadedLibrary* after = std::get_if<LoadedLibrary>(&outcome.library);
    if (app.driveDisconnected && before != nullptr && before->library && after != nullptr && after->library &&
        app.driveIdentity && sameMusic(*app.driveIdentity, *before->library, outcome.driveIdentity, *after->library)) {
        after->orders = std::move(before->orders);
    }
    app.drivePath = std::move(outcome.drive);
    app.driveIdentity = outcome.driveIdentity;
    app.library = std::move(outcome.library);
    app.backups = std::move(outcome.backups);
    app.freeSpace = outcome.freeSpace;
    app.backupToDelete.reset();
    app.driveDisconnected = false;
}

void applyOutcome(App& app, WriteOutcome outcome) {
    app.status = std::move(outcome.status);
    if (outcome.driveGone) {
        // The backups stay as last read, dimmed, until the drive is back.
        markDisconnected(app);
        return;
    }
    app.backups = std::move(outcome.backups);
    app.freeSpace = outcome.freeSpace;
}

void applyOutcome(App& app, DiscoveryOutcome outcome) {
    app.drives = std::move(outcome.drives);
    if (outcome.chosenGone && app.drivePath && !app.driveDisconnected) {
        markDisconnected(app);
        app.status = disconnectedStatus();
    }
    if (outcome.load && (!app.drivePath || app.driveDisconnected)) applyOutcome(app, std::move(*outcome.load));
}

void applyOutcome(App& app, EjectOutcome outcome) {
    app.status = std::move(outcome.status);
    if (outcome.driveGone) markDisconnected(app);
}

void loadDrive(App& app, std::filesystem::path drive, const ProgressReport& report) {
    applyOutcome(app, loadDrive(std::move(drive), report));
}

void createPlaylists(App& app, const ProgressReport& report) {
    if (const auto input = createInput(app)) applyOutcome(app, createPlaylists(*input, report));
}

void restoreBackupAction(App& app, const std::string& backupName, const ProgressReport& report) {
    if (mayWrite(app)) applyOutcome(app, restoreBackupAction(chosenDrive(app), backupName, report));
}

void deleteBackupAction(App& app, const std::string& backupName) {
    if (mayWrite(app)) applyOutcome(app, deleteBackupAction(chosenDrive(app), backupName));
}

void ejectDriveAction(App& app, const EjectDrive& eject) {
    if (mayEject(app)) applyOutcome(app, ejectDriveAction(chosenDrive(app), eject));
}

void discoverDrives(App& app, const SearchRoots& roots) {
    applyOutcome(app, discoverDrives(roots, connectedDrive(app)));
}

void discoverDrives(App& app) { discoverDrives(app, currentSearchRoots()); }

}  // namespace lapsong
