#include "ui/main_panel.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>

#include "drives/discovery.h"
#include "playlists/app_actions.h"
#include "playlists/backups.h"
#include "playlists/file_access.h"
#include "playlists/load_drive.h"
#include "ui/folder_list.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace lapsong {
namespace {

constexpr std::string_view kNoHeadphones =
    "No headphones found. Connect them with the USB cable and press Refresh, or use Browse… to pick the drive.";
constexpr std::string_view kNoBackups =
    "No backups yet. One is made automatically every time you create playlists.";
constexpr float kPlanShare = 0.6f;
constexpr float kSpaceBeforeCreate = 8.0f;

void showPlan(App& app, Library& library, const Fonts& fonts) {
    widgets::wrappedText(fmt::format("{} playlists will be created, one per music folder:", library.folders.size()));
    widgets::beginScrollArea("##folders", kPlanShare * ImGui::GetContentRegionAvail().y);
    showFolderList(library, fonts);
    widgets::endScrollArea();
    widgets::addSpace(kSpaceBeforeCreate);
    // Nothing is reloaded afterwards: the plan and every folder's order stay as they are.
    if (widgets::button("Create playlists")) createPlaylists(app);
}

void showBackups(App& app, const Fonts& fonts) {
    {
        theme::ScopedFont heading(fonts.heading);
        theme::ScopedTextColor strong(theme::kStrongText);
        widgets::text("Backups");
    }
    if (app.backups.empty()) {
        widgets::wrappedText(kNoBackups);
        return;
    }
    std::optional<std::string> restoreRequest;
    widgets::beginScrollArea("##backups", ImGui::GetContentRegionAvail().y);
    for (const std::string& name : app.backups) {
        ImGui::PushID(name.data(), name.data() + name.size());
        ImGui::AlignTextToFramePadding();
        widgets::text(name);
        ImGui::SameLine();
        if (widgets::button("Restore")) restoreRequest = name;
        ImGui::PopID();
    }
    widgets::endScrollArea();
    if (restoreRequest) restoreBackupAction(app, *restoreRequest);
}

}  // namespace

void showDriveRow(App& app, const UiServices& services) {
    std::optional<std::filesystem::path> pathToLoad;
    const ImGuiStyle& style = ImGui::GetStyle();

    ImGui::AlignTextToFramePadding();
    widgets::text("Headphones:");
    ImGui::SameLine();

    // The selector takes what the buttons leave, so the row never wraps; long paths end in "…".
    const float buttons = widgets::buttonWidth("Refresh") + widgets::buttonWidth("Browse…") + 2.0f * style.ItemSpacing.x;
    const float selectorWidth = std::max(ImGui::GetContentRegionAvail().x - buttons, 6.0f * ImGui::GetFontSize());
    const std::string closedText = app.drivePath ? displayPath(*app.drivePath) : std::string("choose…");
    if (widgets::beginCombo("##drive", closedText, selectorWidth)) {
        for (std::size_t i = 0; i < app.drives.size(); ++i) {
            // Entries are told apart by their place: discovery keeps duplicates.
            ImGui::PushID(static_cast<int>(i));
            const bool selected = app.drivePath && *app.drivePath == app.drives[i];
            // Also the entry already chosen: choosing it again reloads the drive.
            if (widgets::selectable("##entry", displayPath(app.drives[i]), selected)) pathToLoad = app.drives[i];
            if (selected) ImGui::SetItemDefaultFocus();
            ImGui::PopID();
        }
        widgets::endCombo();
    }

    ImGui::SameLine();
    if (widgets::button("Refresh")) discoverDrives(app);

    ImGui::SameLine();
    if (widgets::button("Browse…")) {
        pathToLoad.reset();
        if (services.pickFolder) {
            const Result<std::optional<std::filesystem::path>> picked = services.pickFolder();
            if (!picked) {
                app.status = somethingWentWrong(picked.error());
            } else if (*picked) {
                pathToLoad = **picked;
            }
        }
    }

    if (pathToLoad) loadDrive(app, *pathToLoad);
}

void showMainPanel(App& app, const UiServices& services, const Fonts& fonts) {
    showDriveRow(app, services);

    if (app.drives.empty() && !app.drivePath) widgets::wrappedText(kNoHeadphones);

    if (!app.status.empty()) {
        ImGui::Separator();
        widgets::wrappedText(app.status, theme::kStrongText);
    }

    if (!app.drivePath) return;
    ImGui::Separator();

    if (const auto* failure = std::get_if<LoadFailure>(&app.library)) {
        widgets::wrappedText(failure->message, theme::kErrorText);
    } else if (Library* library = loadedLibrary(app)) {
        showPlan(app, *library, fonts);
    }

    ImGui::Separator();
    showBackups(app, fonts);
}

}  // namespace lapsong
