#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/app.h"
#include "playlists/progress.h"

namespace lapsong {

// Backs up SYSTEM, then writes one "{folder}.temp" per music folder in its chosen order and a new
// PL.TXT. Sets status and refreshes backups. Does nothing if no library is loaded. Reports
// BackingUp, then WritingPlaylists with PL.TXT as the last of folders + 1 files.
void createPlaylists(App& app, const ProgressReport& report = {});

// The first group of folder names that would share one file on a drive that ignores letter case
// (names equal after simple upper-casing of each code point), in folder order; none if all differ.
std::optional<std::vector<std::string>> findCaseCollidingFolders(const std::vector<MusicFolder>& folders);

// The restore action of the main panel: restores the backup, sets status to the outcome's text
// and refreshes backups. Nothing is reloaded. `backupName` is the folder's name as listed (bytes).
void restoreBackupAction(App& app, const std::string& backupName, const ProgressReport& report = {});

// The confirmed "Delete" of the main panel: deletes the backup, sets status to the outcome's text
// and refreshes backups.
void deleteBackupAction(App& app, const std::string& backupName);

}  // namespace lapsong
