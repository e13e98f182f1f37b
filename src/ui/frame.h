#pragma once

#include "app/app.h"
#include "ui/ui_services.h"

namespace lapsong {

// The factory: App with its initial values, after drive discovery (which may load a drive).
App createApp();

// One frame of the whole window: footer, About window, central area with the main panel.
// Called between ImGui::NewFrame() and ImGui::Render().
void drawFrame(App& app, const UiServices& services, const Fonts& fonts);

}  // namespace lapsong
