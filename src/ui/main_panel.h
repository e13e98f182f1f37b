#pragma once

#include "app/app.h"
#include "ui/ui_services.h"

namespace lapsong {

// The central area's content, top to bottom: the drive row, the no-headphones hint, the status,
// the plan with the folder list and "Create playlists" (or why the drive failed to load), and the
// backups with their "Restore" buttons. Every click acts at once, inside this frame.
void showMainPanel(App& app, const UiServices& services, const Fonts& fonts);

// "Headphones:", the drive selector, "Refresh" and "Browse…" in one row; a chosen drive is
// loaded after the row.
void showDriveRow(App& app, const UiServices& services);

}  // namespace lapsong
