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
#include "playlists/file_access.h"
#include "playlists/translate.h"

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

// PLAYLIST_BACKUPS, created in the drive root when missing.
Result<DriveFolder> openBackupsFolder(const DriveFolder& root) {
    const auto made = root.createFolder(kBackupsFolderName);
    if (!made) return fail(made.error());
    auto backups = root.openFolder(kBackupsFolderName);
    // Something that is not a folder already has the name: the creation's own complaint.
    if (!backups && !*made) return fail(osError(EEXIST));
    return backups;
}

Result<void> copyFile(const DriveFolder& from, const DriveFolder& to, const std::string& file) {
    auto bytes = from.readFile(file);
    if (!bytes) return fail(bytes.error());
    return to.writeFileSynced(file, *bytes);
}

// Copies SYSTEM into a staging folder under PLAYLIST_BACKUPS and gives it the backup's name once
// every file is flushed. The caller has checked that the drive's folders stay on the drive.
Result<std::string> backUpSystem(const DriveFolder& root, std::chrono::system_clock::time_point now,
                                 const ProgressReport& report) {
    auto base = backupBaseName(now);
    if (!base) return base;
    const auto backups = openBackupsFolder(root);
    if (!backups) return fail(backups.error());
    auto name = createStagingFolder(*backups, *base);
    if (!name) return name;

    // A failure leaves the staging folder as it is: it shows what was copied, and is never listed.
    const std::string stagingName = stagingFolderName(*name);
    const auto staging = backups->openFolder(stagingName);
    if (!staging) return fail(staging.error());
    const auto system = root.openFolder(kSystemFolderName);
    if (!system) return fail(system.error());
    const auto files = system->listFiles();
    if (!files) return fail(files.error());
    reportProgress(report, ProgressStage::BackingUp, 0, files->size());
    for (std::size_t i = 0; i < files->size(); ++i) {
        if (auto copied = copyFile(*system, *staging, (*files)[i]); !copied) return fail(copied.error());
        reportProgress(report, ProgressStage::BackingUp, i + 1, files->size());
    }
    if (auto renamed = backups->rename(stagingName, *name); !renamed) {
        return fail(withPathContext(renamed.error(), staging->path()));
    }
    return name;
}

// The extension is the text after the last ".", unless that "." starts the name.
bool hasTempExtension(std::string_view fileName) {
    const auto dot = fileName.rfind('.');
    return dot != std::string_view::npos && dot != 0 && fileName.substr(dot + 1) == "temp";
}

bool contains(const std::vector<std::string>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

bool allSongsDiffer(const DriveFolder& system, const DriveFolder& backup) {
    const auto current = system.readFile(kAllSongsFileName);
    const auto saved = backup.readFile(kAllSongsFileName);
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
                       static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                       time.hours().count(), time.minutes().count(), time.seconds().count());
}

Result<std::string> createBackup(const DriveFolder& root, std::chrono::system_clock::time_point now,
                                 const ProgressReport& report) {
    if (auto guarded = checkDriveFoldersStayOnDrive(root.path()); !guarded) return fail(guarded.error());
    return backUpSystem(root, now, report);
}

Result<std::string> createBackup(const std::filesystem::path& driveRoot, std::chrono::system_clock::time_point now,
                                 const ProgressReport& report) {
    const auto root = DriveFolder::open(driveRoot);
    if (!root) return fail(withPathContext(root.error(), driveRoot));
    return createBackup(*root, now, report);
}

Result<std::string> createBackup(const std::filesystem::path& driveRoot, const ProgressReport& report) {
    return createBackup(driveRoot, std::chrono::system_clock::now(), report);
}

Result<bool> restoreBackup(const DriveFolder& root, std::string_view backupName, const ProgressReport& report) {
    if (isStagingFolderName(backupName)) {
        return fail(trFormat("{} is a backup that was cut off before all its files were copied; it cannot be "
                             "restored.",
                             backupName));
    }
    if (auto guarded = checkDriveFoldersStayOnDrive(root.path(), backupName); !guarded) return fail(guarded.error());

    const auto backups = root.openFolder(kBackupsFolderName);
    if (!backups) return fail(missingAsOrdinary(backups.error()));
    const auto backup = backups->openFolder(backupName);
    if (!backup) return fail(missingAsOrdinary(backup.error()));
    const auto backupFiles = backup->listFiles();
    if (!backupFiles) return fail(backupFiles.error());

    // The present state first, so that the restore itself can be undone.
    if (auto saved = backUpSystem(root, std::chrono::system_clock::now(), report); !saved) return fail(saved.error());

    const auto system = root.openFolder(kSystemFolderName);
    if (!system) return fail(system.error());
    const auto systemFiles = system->listFiles();
    if (!systemFiles) return fail(systemFiles.error());

    // Playlist files the backup lacks go. So does PL.TXT when the backup has none: otherwise the
    // index would keep listing playlists whose files were just deleted.
    const bool backupLacksPlTxt = !contains(*backupFiles, kPlTxtFileName);
    for (const auto& file : *systemFiles) {
        const bool stale = hasTempExtension(file) || (backupLacksPlTxt && file == kPlTxtFileName);
        if (!stale || contains(*backupFiles, file)) continue;
        if (auto deleted = system->deleteFile(file); !deleted) return fail(deleted.error());
    }

    // The headphones own their song index; putting an old one back would break it.
    const auto restored = static_cast<std::size_t>(
        std::count_if(backupFiles->begin(), backupFiles->end(), [](const auto& file) { return file != kAllSongsFileName; }));
    std::size_t copiedCount = 0;
    reportProgress(report, ProgressStage::Restoring, 0, restored);
    for (const auto& file : *backupFiles) {
        if (file == kAllSongsFileName) continue;
        if (auto copied = copyFile(*backup, *system, file); !copied) return fail(copied.error());
        reportProgress(report, ProgressStage::Restoring, ++copiedCount, restored);
    }

    return allSongsDiffer(*system, *backup);
}

Result<bool> restoreBackup(const std::filesystem::path& driveRoot, std::string_view backupName,
                           const ProgressReport& report) {
    const auto root = DriveFolder::open(driveRoot);
    if (!root) return fail(withPathContext(root.error(), driveRoot));
    return restoreBackup(*root, backupName, report);
}

Result<void> deleteBackup(const std::filesystem::path& driveRoot, std::string_view backupName) {
    if (auto guarded = checkDriveFoldersStayOnDrive(driveRoot, backupName); !guarded) return fail(guarded.error());
    return deleteFolderOfFiles(backupsFolder(driveRoot) / pathOfName(backupName));
}

std::string deleteStatusText(std::string_view shownName, const Result<void>& outcome) {
    // A backup holding what Lapsong did not put there is left whole on purpose: nothing went wrong.
    if (!outcome && outcome.error().kind == ErrorKind::Refused) return outcome.error().message;
    if (!outcome) return somethingWentWrong(outcome.error());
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
        return trFormat(
            "Restored playlists from {}, but your music changed since that backup, so some songs in those "
            "playlists may be wrong. Safely eject your headphones now.",
            backupName);
    }
    return trFormat("Restored playlists from {}. Safely eject your headphones now.", backupName);
}

std::string somethingWentWrong(const Error& error) { return trFormat("Something went wrong: {}", error.message); }

std::string failureStatus(const Error& error) {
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
