#pragma once

#include "app/app.h"
#include "app/drive_job.h"
#include "ui/ui_services.h"

namespace lapsong {

// The smallest window, in points, at which every control fits whole: the drive row's buttons,
// an open folder's order selector, each backup's time with "Restore" and "Delete", and the footer.
inline constexpr float kMinimumWindowWidth = 440.0f;
inline constexpr float kMinimumWindowHeight = 440.0f;

// The factory: App with its initial values, with drive discovery started on the job (which loads
// the first drive found).
App createApp(DriveJob& job);

// One frame of the whole window: first the outcome of a drive operation that has ended, then the
// footer, About window, central area with the main panel.
// Called between ImGui::NewFrame() and ImGui::Render().
void drawFrame(App& app, DriveJob& job, const UiServices& services, const Fonts& fonts);

}  // namespace lapsong
