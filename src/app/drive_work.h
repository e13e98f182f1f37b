#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "app/app.h"
#include "drives/discovery.h"
#include "playlists/progress.h"

namespace lapsong {

// Drive work as functions from what they read to what they found or did. They run on the drive
// job's thread and touch nothing of App; applyOutcome takes their outcome into App on the window's
// thread.

// What a load found. A drive that fails the headphones check changes the status only.
struct LoadOutcome {
    Status status;
    bool passedCheck = false;
    std::filesystem::path drive;
    std::optional<FolderIdentity> driveIdentity;  // the root when it was chosen; none if it did not open
    LibraryState library;                         // failed or loaded, once the check passed
    std::vector<std::string> backups;
    std::optional<std::uint64_t> freeSpace;
};

// What a create, restore or delete did: its status and the drive's backups afterwards, or that the
// drive went away meanwhile (its backups then stay as they were shown).
struct WriteOutcome {
    Status status;
    std::vector<std::string> backups;
    std::optional<std::uint64_t> freeSpace;
    bool driveGone = false;
};

// What discovery found: the drives, whether the chosen drive went away, and the load of the first
// drive found when none was chosen or the chosen one went away.
struct DiscoveryOutcome {
    std::vector<std::filesystem::path> drives;
    std::optional<LoadOutcome> load;
    bool chosenGone = false;
};

// Why the system did not let the headphones go: busy (files open on them, a program's folder on
// them) or another failure, with the system's reason.
struct EjectError {
    bool busy = false;
    std::string reason;
};

// The system's eject of the drive mounted at this folder: unmounted and, where the system can,
// powered off. Runs on the job; each system gives its own (platform/eject.h).
using EjectDrive = std::function<std::expected<void, EjectError>(const std::filesystem::path& drive)>;

// What an eject did: the status, and whether the drive is gone from the computer now (ejected, or
// gone before it could be).
struct EjectOutcome {
    Status status;
    bool driveGone = false;
};

// The chosen drive, as an action that writes checks it: its path and its root's identity.
struct ChosenDrive {
    std::filesystem::path path;
    std::optional<FolderIdentity> identity;

    friend bool operator==(const ChosenDrive&, const ChosenDrive&) = default;
};

// True while the chosen drive's root still opens as the root that was loaded, through the same mount.
bool stillConnected(const ChosenDrive& drive);

// The status of a chosen drive that went away.
Status disconnectedStatus();

// What "Create playlists" works from: the loaded library and every folder's order, both shared
// with the window rather than copied.
struct CreateInput {
    ChosenDrive drive;
    std::shared_ptr<const Library> library;
    std::shared_ptr<const std::vector<FolderOrder>> orders;  // one per folder of the library
};

// Checks and loads a drive. Reports Loading with the songs scanned so far; a load asked to stop
// ends early, and its outcome is for nobody.
LoadOutcome loadDrive(std::filesystem::path drive, const ProgressReport& report = {}, std::stop_token stop = {});

// Backs up SYSTEM, then writes one "{folder}.temp" per music folder in its chosen order and a new
// PL.TXT. Reports BackingUp, then WritingPlaylists with PL.TXT as the last of folders + 1 files.
WriteOutcome createPlaylists(const CreateInput& input, const ProgressReport& report = {});

// The first group of folder names that would share one file on a drive that ignores letter case
// (names equal after simple upper-casing of each code point), in folder order; none if all differ.
std::optional<std::vector<std::string>> findCaseCollidingFolders(const std::vector<MusicFolder>& folders);

// The restore action of the main panel. Nothing is reloaded. `backupName` is the folder's name as
// listed (bytes).
WriteOutcome restoreBackupAction(const ChosenDrive& drive, const std::string& backupName,
                                 const ProgressReport& report = {});

// The confirmed "Delete" of the main panel.
WriteOutcome deleteBackupAction(const ChosenDrive& drive, const std::string& backupName);

// Ejects the chosen drive once it still answers as the root that was loaded: a drive that went
// away meanwhile is not looked for elsewhere.
EjectOutcome ejectDriveAction(const ChosenDrive& drive, const EjectDrive& eject);

// Finds headphone drives and, unless a drive is chosen and still connected, loads the first one
// found (`loading` is told which, first). `connected` is the chosen drive while it is taken as
// connected, none while none is chosen or it went away.
DiscoveryOutcome discoverDrives(const SearchRoots& roots, const std::optional<ChosenDrive>& connected,
                                const ProgressReport& report = {}, std::stop_token stop = {},
                                const std::function<void(const std::filesystem::path&)>& loading = {});

// What the actions read of App. chosenDrive needs a drive path; createInput gives none unless a
// library is loaded and its drive connected. connectedDrive is the chosen drive while connected.
ChosenDrive chosenDrive(const App& app);
std::optional<ChosenDrive> connectedDrive(const App& app);
std::optional<CreateInput> createInput(const App& app);

// Whether a create, restore or delete may start: a drive chosen and connected.
bool mayWrite(const App& app);

// Whether "Eject" may start: as for a write, a drive chosen and connected.
bool mayEject(const App& app);

// Takes an outcome into App. A load that passed the check replaces the drive state (drive path,
// identity, library, backups, free space, status) and ends a disconnection; a rejected one only
// the status. A load while the chosen drive is disconnected keeps the folders' orders when it is
// the same drive with the same song index and music. A write replaces the status and the backups;
// the library and every folder's order stay as they are; a drive gone meanwhile becomes
// disconnected. Discovery replaces the drive list, marks a chosen drive that went away as
// disconnected, and its load applies only while no drive is chosen or the chosen one is
// disconnected. An eject that let the drive go leaves it disconnected, its plan and backups on
// show, dimmed, with its own status; a refused one changes the status only.
void applyOutcome(App& app, LoadOutcome outcome);
void applyOutcome(App& app, WriteOutcome outcome);
void applyOutcome(App& app, DiscoveryOutcome outcome);
void applyOutcome(App& app, EjectOutcome outcome);

// Each operation run and applied at once on the calling thread, for what has no window (tools,
// tests).
void loadDrive(App& app, std::filesystem::path drive, const ProgressReport& report = {});
void createPlaylists(App& app, const ProgressReport& report = {});
void restoreBackupAction(App& app, const std::string& backupName, const ProgressReport& report = {});
void deleteBackupAction(App& app, const std::string& backupName);
void ejectDriveAction(App& app, const EjectDrive& eject);
void discoverDrives(App& app, const SearchRoots& roots);
void discoverDrives(App& app);

}  // namespace lapsong
