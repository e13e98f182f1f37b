#include "playlists/backups.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <vector>

#include <fmt/format.h>

#include "playlists/drive_dir.h"
#include "playlists/drive_guard.h"
#include "playlists/drive_layout.h"
#include "playlists/drive_lock.h"
#include "playlists/file_access.h"
#include "playlists/translate.h"
#include "playlists/utf8.h"

namespace lapsong {
namespace {

// Creates the staging folder of base, or of base-1, base-2, ... when a backup or a staging folder
// already has the name; gives the backup's final name.
Result<std::string> createStagingFolder(const DriveFolder& backups, const std::string& base) {
    std::string name = base;
    for (std::uint64_t counter = 1;; name = fmt::format("{}-{}", base, counter++)) {
        if (backups.hasEntry(name)) continue;
        const std::string staging = stagingFolderName(name);
        const auto made = backups.createFolder(staging);
        if (!made) return fail(withPathContext(made.error(), backups.pathOf(staging)));
        if (*made) return name;
    }
}

// Finishes deletions that were cut off: each "{name}.deleting" folder is a deletion the user
// already confirmed. Best effort: what cannot go now stays hidden and is tried again next time.
void finishCutOffDeletions(const DriveFolder& backups) {
    const auto entries = backups.listEntries();
    if (!entries) return;
    for (const DriveEntry& entry : *entries) {
        if (entry.regular || !isDeletingFolderName(entry.name) || backups.isLink(entry.name)) continue;
        const auto folder = backups.openFolder(entry.name);
        if (!folder) continue;
        const auto files = folder->listFiles();
        if (!files) continue;
        for (const auto& file : *files) (void)folder->deleteFile(file);
        if (backups.removeFolder(entry.name)) (void)backups.flush();
    }
}

// PLAYLIST_BACKUPS, created in the drive root when missing, with any deletion that was cut off
// finished.
Result<const DriveFolder*> openBackupsFolder(const DriveFolder& root, DriveFolders& folders) {
    if (!folders.backups) {
        const auto made = root.createFolder(kBackupsFolderName);
        if (!made) return fail(made.error());
        auto backups = root.openFolder(kBackupsFolderName);
        // Something that is not a folder already has the name: the creation's own complaint.
        if (!backups && !*made) return fail(osError(EEXIST));
        if (!backups) return fail(backups.error());
        folders.backups = std::move(*backups);
    }
    const DriveFolder& backups = *folders.backups;  // NOLINT(bugprone-unchecked-optional-access): set above
    finishCutOffDeletions(backups);
    return &backups;
}

Result<void> copyFile(const DriveFolder& from, const DriveFolder& to, const std::string& file) {
    auto bytes = from.readFile(file);
    if (!bytes) return fail(bytes.error());
    return to.writeFileSynced(file, *bytes);
}

// Copies SYSTEM into a staging folder under PLAYLIST_BACKUPS and gives it the backup's name once
// every file is flushed. Works only through the folders opened beneath the root.
Result<std::string> backUpSystem(const DriveFolder& root, DriveFolders& folders,
                                 std::chrono::system_clock::time_point now, const ProgressReport& report,
                                 std::optional<FileBytes> alreadyRead = std::nullopt) {
    auto base = backupBaseName(now);
    if (!base) return base;
    const auto opened = openBackupsFolder(root, folders);
    if (!opened) return fail(opened.error());
    const DriveFolder& backups = **opened;
    auto name = createStagingFolder(backups, *base);
    if (!name) return name;

    // A failure leaves the staging folder as it is: it shows what was copied, and is never listed.
    const std::string stagingName = stagingFolderName(*name);
    const auto staging = backups.openFolder(stagingName);
    if (!staging) return fail(staging.error());
    const auto files = folders.system.listFiles();
    if (!files) return fail(files.error());
    reportProgress(report, ProgressStage::BackingUp, 0, files->size());
    for (std::size_t i = 0; i < files->size(); ++i) {
        const std::string& file = (*files)[i];
        auto copied = alreadyRead && alreadyRead->name == file ? staging->writeFileSynced(file, alreadyRead->bytes)
                                                               : copyFile(folders.system, *staging, file);
        if (!copied) return fail(copied.error());
        reportProgress(report, ProgressStage::BackingUp, i + 1, files->size());
    }
    if (auto renamed = backups.rename(stagingName, *name); !renamed) {
        return fail(withPathContext(renamed.error(), staging->path()));
    }
    return name;
}

// The backup's name must be one the list can show.
Result<void> checkListableName(std::string_view backupName) {
    if (isStagingFolderName(backupName)) {
        return fail(trFormat("{} is a backup that was cut off before all its files were copied; it cannot be "
                             "restored.",
                             backupName));
    }
    if (isDeletingFolderName(backupName)) return fail(trFormat("{} is a backup being deleted.", backupName));
    return {};
}

// The extension is the text after the last ".", unless that "." starts the name.
bool hasTempExtension(std::string_view fileName) {
    const auto dot = fileName.rfind('.');
    return dot != std::string_view::npos && dot != 0 && fileName.substr(dot + 1) == "temp";
}

bool contains(const std::vector<std::string>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Whether the song index in SYSTEM and the backup's (by the name the backup spells it) differ.
bool songIndexesDiffer(const DriveFolder& system, const DriveFolder& backup, std::string_view backupSongIndex) {
    const auto current = system.readFile(kAllSongsFileName);
    const auto saved = backup.readFile(backupSongIndex);
    if (current.has_value() != saved.has_value()) return true;
    return current.has_value() && *current != *saved;
}

}  // namespace

Result<std::string> backupBaseName(std::chrono::system_clock::time_point moment) {
    using namespace std::chrono;
    const auto second = floor<seconds>(moment);
    const auto day = floor<days>(second);
    const year_month_day date{day};
    // The name has room for four-digit years only, and a clock before 1970 is surely wrong.
    if (second < sys_seconds{} || date.year() > year{9999}) {
        return fail(tr("the system clock shows a time outside the years 1970 to 9999."));
    }
    const hh_mm_ss time{second - day};
    return fmt::format("{:04}-{:02}-{:02}T{:02}-{:02}-{:02}Z", static_cast<int>(date.year()),
                       static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), time.hours().count(),
                       time.minutes().count(), time.seconds().count());
}

Result<std::string> createBackup(const DriveFolder& root, DriveFolders& folders,
                                 std::chrono::system_clock::time_point now, const ProgressReport& report,
                                 std::optional<FileBytes> alreadyRead) {
    return backUpSystem(root, folders, now, report, alreadyRead);
}

Result<std::string> createBackup(const DriveFolder& root, std::chrono::system_clock::time_point now,
                                 const ProgressReport& report) {
    auto folders = openDriveFolders(root);
    if (!folders) return fail(folders.error());
    return backUpSystem(root, *folders, now, report);
}

Result<std::string> createBackup(const std::filesystem::path& driveRoot, std::chrono::system_clock::time_point now,
                                 const ProgressReport& report) {
    const auto root = DriveFolder::open(driveRoot);
    if (!root) return fail(withPathContext(root.error(), driveRoot));
    const auto lock = DriveLock::take(*root);
    if (!lock) return fail(lock.error());
    return createBackup(*root, now, report);
}

Result<std::string> createBackup(const std::filesystem::path& driveRoot, const ProgressReport& report) {
    return createBackup(driveRoot, std::chrono::system_clock::now(), report);
}

Result<bool> restoreBackup(const DriveFolder& root, std::string_view backupName, const ProgressReport& report) {
    if (auto listable = checkListableName(backupName); !listable) return fail(listable.error());
    auto folders = openDriveFolders(root);
    if (!folders) return fail(folders.error());
    const std::optional<DriveFolder>& backups = folders->backups;
    if (!backups) {
        const auto other = root.openFolder(kBackupsFolderName);
        return fail(missingAsOrdinary(other ? osError(EEXIST) : other.error()));
    }
    const auto backup = openBackupFolder(*backups, backupName);
    if (!backup) return fail(backup.error());
    const auto backupFiles = backup->listFiles();
    if (!backupFiles) return fail(backupFiles.error());

    // The headphones own their song index; putting an old one back would break it.
    std::vector<std::string> restored;
    std::string backupSongIndex(kAllSongsFileName);
    for (const auto& file : *backupFiles) {
        if (isSongIndexName(file)) {
            backupSongIndex = file;
        } else {
            restored.push_back(file);
        }
    }
    // Every file the restore will write is checked before anything changes.
    for (const auto& file : restored) {
        if (auto writable = folders->system.checkWritable(file); !writable) return fail(writable.error());
    }

    // The present state first, so that the restore itself can be undone.
    if (auto saved = backUpSystem(root, *folders, std::chrono::system_clock::now(), report); !saved) {
        return fail(saved.error());
    }

    const DriveFolder& system = folders->system;
    const auto systemFiles = system.listFiles();
    if (!systemFiles) return fail(systemFiles.error());

    // Playlist files the backup lacks go. So does PL.TXT when the backup has none: otherwise the
    // index would keep listing playlists whose files were just deleted.
    const bool backupLacksPlTxt = !contains(*backupFiles, kPlTxtFileName);
    for (const auto& file : *systemFiles) {
        const bool stale = hasTempExtension(file) || (backupLacksPlTxt && file == kPlTxtFileName);
        if (!stale || contains(*backupFiles, file)) continue;
        if (auto deleted = system.deleteFile(file); !deleted) return fail(deleted.error());
    }

    std::size_t copiedCount = 0;
    reportProgress(report, ProgressStage::Restoring, 0, restored.size());
    for (const auto& file : restored) {
        if (auto copied = copyFile(*backup, system, file); !copied) return fail(copied.error());
        reportProgress(report, ProgressStage::Restoring, ++copiedCount, restored.size());
    }

    return songIndexesDiffer(system, *backup, backupSongIndex);
}

Result<bool> restoreBackup(const std::filesystem::path& driveRoot, std::string_view backupName,
                           const ProgressReport& report) {
    const auto root = DriveFolder::open(driveRoot);
    if (!root) return fail(withPathContext(root.error(), driveRoot));
    const auto lock = DriveLock::take(*root);
    if (!lock) return fail(lock.error());
    return restoreBackup(*root, backupName, report);
}

Result<void> deleteBackup(const DriveFolder& root, std::string_view backupName) {
    if (auto listable = checkListableName(backupName); !listable) return fail(listable.error());
    auto folders = openDriveFolders(root);
    if (!folders) return fail(folders.error());
    if (!folders->backups) {
        const auto other = root.openFolder(kBackupsFolderName);
        return fail(missingAsOrdinary(other ? osError(EEXIST) : other.error()));
    }
    const DriveFolder& backups = *folders->backups;  // NOLINT(bugprone-unchecked-optional-access): checked above
    const auto backup = openBackupFolder(backups, backupName);
    if (!backup) return fail(backup.error());
    // Not through a link: only a real folder is emptied, never whatever a link points at.
    if (backups.isLink(backupName)) {
        return fail(withPathContext(Error{tr("is a link, not a folder, so nothing was deleted."), ErrorKind::Refused},
                                    backup->path()));
    }
    // Everything is checked before anything goes: a folder holding more than files stays whole.
    const auto entries = backup->listEntries();
    if (!entries) return fail(entries.error());
    for (const DriveEntry& entry : *entries) {
        if (entry.regular) continue;
        return fail(
            withPathContext(Error{trFormat("holds \"{}\", which is not a backed-up file, so nothing was deleted.",
                                           toValidUtf8(entry.name)),
                                  ErrorKind::Refused},
                            backup->path()));
    }
    finishCutOffDeletions(backups);

    // Hidden first, and that on the device, so that a deletion cut off anywhere after leaves no
    // damaged backup in the list.
    const std::string deleting = deletingFolderName(backupName);
    if (auto renamed = backups.rename(backupName, deleting); !renamed) {
        return fail(withPathContext(renamed.error(), backup->path()));
    }
    if (auto flushed = backups.flush(); !flushed) return flushed;
    {
        // Opened again under its new name: a Windows folder handle keeps the path it was opened by.
        const auto hidden = backups.openFolder(deleting);
        if (!hidden) return fail(hidden.error());
        for (const DriveEntry& entry : *entries) {
            if (auto deleted = hidden->deleteFile(entry.name); !deleted) return deleted;
        }
    }
    if (auto removed = backups.removeFolder(deleting); !removed) return removed;
    // The removal reaches the device before the user is told to eject.
    return backups.flush();
}

Result<void> deleteBackup(const std::filesystem::path& driveRoot, std::string_view backupName) {
    const auto root = DriveFolder::open(driveRoot);
    if (!root) return fail(withPathContext(root.error(), driveRoot));
    const auto lock = DriveLock::take(*root);
    if (!lock) return fail(lock.error());
    return deleteBackup(*root, backupName);
}

std::string deleteStatusText(std::string_view shownName, const Result<void>& outcome) {
    // A backup holding what Lapsong did not put there is left whole on purpose: nothing went wrong.
    if (!outcome && outcome.error().kind == ErrorKind::Refused) return outcome.error().message;
    if (!outcome) return failureStatus(outcome.error());
    return trFormat("Deleted the backup {}. Safely eject your headphones now.", shownName);
}

std::string freeSpaceText(std::uint64_t bytes) {
    const std::array<const char*, 3> kUnits = {trc("file size", "kB"), trc("file size", "MB"), trc("file size", "GB")};
    std::uint64_t tenths = bytes / 100;  // tenths of a kB
    std::size_t unit = 0;
    while (tenths >= 10'000 && unit + 1 < kUnits.size()) {
        tenths /= 1000;
        ++unit;
    }
    // The number with the user's decimal separator, "12.3" or "12,3".
    const std::string size = fmt::format("{}{}{}", tenths / 10, decimalSeparator(), tenths % 10);
    // Translators: a number and its unit ("12.3", "MB").
    return trFormat("{} {} free on the headphones", size, kUnits[unit]);
}

std::string restoreStatusText(std::string_view backupName, const Result<bool>& outcome) {
    if (!outcome) return failureStatus(outcome.error());
    if (*outcome) {
        return trFormat("Restored playlists from {}, but your music changed since that backup, so some songs in those "
                        "playlists may be wrong. Safely eject your headphones now.",
                        backupName);
    }
    return trFormat("Restored playlists from {}. Safely eject your headphones now.", backupName);
}

std::string somethingWentWrong(const Error& error) { return trFormat("Something went wrong: {}", error.message); }

std::string failureStatus(const Error& error) {
    if (error.kind == ErrorKind::Busy) return error.message;
    if (error.kind == ErrorKind::NoSpace) {
        return somethingWentWrong(error) + "\n\n" +
               tr("The headphones are full. A backup that was cut off changed nothing on them; playlists "
                  "cut off while being written are undone by restoring the newest backup. Deleting old backups or "
                  "some music makes room.");
    }
    // Everything an action touches was there when it started, so a missing one went with the drive.
    if (error.kind != ErrorKind::DriveGone && error.kind != ErrorKind::Missing) return somethingWentWrong(error);
    return trFormat("Something went wrong: the headphones were disconnected while Lapsong was writing ({}). "
                    "Connect them again; the newest backup undoes what was written.",
                    error.systemText.empty() ? error.message : error.systemText);
}

}  // namespace lapsong
