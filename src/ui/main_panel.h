#pragma once

#include "app/app.h"
#include "app/drive_job.h"
#include "ui/ui_services.h"

namespace lapsong {

// The central area's content, top to bottom: the drive row, the no-headphones hint, the status,
// the plan with the folder list and "Create playlists" (or why the drive failed to load), and the
// backups with their "Restore" buttons. Loads, creates and restores start on the job; while it
// runs, the status line shows its progress and every control that would start another drive
// operation, or change what the running one works on, is disabled.
void showMainPanel(App& app, DriveJob& job, const UiServices& services, const Fonts& fonts);

// "Headphones:", the drive selector, "Refresh" and "Browse…" in one row; a chosen drive starts
// loading after the row.
void showDriveRow(App& app, DriveJob& job, const UiServices& services);

}  // namespace lapsong
