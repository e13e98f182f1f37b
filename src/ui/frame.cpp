#include "ui/frame.h"

#include <imgui.h>

#include "playlists/translate.h"
#include "ui/about_window.h"
#include "ui/keyboard.h"
#include "ui/main_panel.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace lapsong {
namespace {

// The footer along the bottom edge; gives its height.
float showFooter(App& app, const Fonts& fonts) {
    widgets::beginBottomPanel("##footer");
    widgets::WrappingRow row;
    {
        theme::ScopedFont small(fonts.small);
        row.text(tr("Not affiliated with, endorsed by, or supported by Suunto"));
    }
    if (row.smallButton(tr("About & licenses"))) app.showAbout = true;
    return widgets::endBottomPanel();
}

}  // namespace

App createApp(DriveJob& job) {
    App app;
    refreshDrives(app, job);
    return app;
}

void drawFrame(App& app, DriveJob& job, const UiServices& services, const Fonts& fonts) {
    job.applyFinished(app);
    theme::setPixelsPerPoint(fonts.pixelsPerPoint);
    keyboard::beginFrame();
    theme::ScopedFont body(fonts.body);

    const float footerHeight = showFooter(app, fonts);

    // The About window comes here, between the footer and the central area, when showAbout is set.
    showAboutWindow(app, services, fonts);

    widgets::beginCentralPanel("##main", footerHeight);
    showMainPanel(app, job, services, fonts);
    widgets::endCentralPanel();
}

}  // namespace lapsong
