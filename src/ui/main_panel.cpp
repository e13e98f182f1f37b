#include "ui/main_panel.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>

#include "playlists/backups.h"
#include "playlists/file_access.h"
#include "playlists/translate.h"
#include "playlists/utf8.h"
#include "ui/folder_list.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace lapsong {
namespace {

constexpr float kPlanShare = 0.6f;
constexpr float kSpaceBeforeCreate = 8.0f;
// Backup names are time stamps of this shape (a counter is added when two fall in one second);
// the "Restore" buttons start after the width of one, so they line up whatever the names, and
// a longer name is cut with "…".
constexpr std::string_view kBackupNameSample = "0000-00-00T00-00-00Z-00";
constexpr float kSpaceBeforeAnswers = 8.0f;

// A failure in the error colour, a warning in the warning colour, anything else in strong text.
ImU32 statusColor(StatusKind kind) {
    switch (kind) {
        case StatusKind::Failure: return theme::kErrorText;
        case StatusKind::Warning: return theme::kWarningText;
        case StatusKind::Info:
        case StatusKind::Success: break;
    }
    return theme::kStrongText;
}

void showPlan(App& app, DriveJob& job, LoadedLibrary& loaded, const Fonts& fonts) {
    const std::size_t count = loaded.library->folders.size();
    // Translators: English keeps one form for every count.
    widgets::wrappedText(trnFormat("{} playlists will be created, one per music folder:",
                                   "{} playlists will be created, one per music folder:", count, count));
    widgets::beginScrollArea("##folders", kPlanShare * ImGui::GetContentRegionAvail().y);
    // The orders stay as the running operation took them; the list still scrolls and opens.
    showFolderList(loaded, fonts, !job.busy());
    widgets::endScrollArea();
    widgets::addSpace(kSpaceBeforeCreate);
    // Nothing is reloaded afterwards: the plan and every folder's order stay as they are.
    ImGui::BeginDisabled(job.busy());
    if (widgets::button(tr("Create playlists"))) job.startCreate(app);
    ImGui::EndDisabled();
}

// The running operation's text and its progress bar, in place of the last action's status.
void showProgress(const DriveJob& job) {
    ImGui::Separator();
    widgets::wrappedText(job.statusText(), theme::kStrongText);
    if (const auto bar = job.progressBar()) {
        ImGui::ProgressBar(bar->fraction, ImVec2(-1.0f, 0.0f), bar->text.empty() ? nullptr : bar->text.c_str());
    }
}

// Asks before a backup is deleted, in a modal window over the whole panel.
void showDeleteConfirmation(App& app, DriveJob& job) {
    if (!app.backupToDelete) return;
    constexpr const char* kModal = "##delete-backup";
    if (!ImGui::IsPopupOpen(kModal)) ImGui::OpenPopup(kModal);
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    // A fixed width for the question to wrap in; the height fits it.
    ImGui::SetNextWindowSize(ImVec2(std::min(30.0f * ImGui::GetFontSize(), 0.9f * viewport->Size.x), 0.0f));
    if (!ImGui::BeginPopupModal(kModal, nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove)) return;
    const std::string name = *app.backupToDelete;
    widgets::wrappedText(trFormat("Delete the backup {}? It cannot be undone.", toValidUtf8(name)));
    widgets::addSpace(kSpaceBeforeAnswers);
    // A drive operation that started meanwhile (a drive plugged in) must end first.
    ImGui::BeginDisabled(job.busy());
    const bool confirmed = widgets::button(trc("backup", "Delete"));
    ImGui::EndDisabled();
    ImGui::SameLine();
    const bool cancelled =
        widgets::button(tr("Cancel")) || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false);
    if (confirmed || cancelled) {
        app.backupToDelete.reset();
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
    if (confirmed) job.startDelete(app, name);
}

void showBackups(App& app, DriveJob& job, const Fonts& fonts) {
    {
        theme::ScopedFont heading(fonts.heading);
        theme::ScopedTextColor strong(theme::kStrongText);
        widgets::text(tr("Backups"));
    }
    // Read with the backups by the job: a frame never asks the drive.
    if (app.freeSpace) widgets::text(freeSpaceText(*app.freeSpace));
    if (app.backups.empty()) {
        widgets::wrappedText(tr("No backups yet. One is made automatically every time you create playlists."));
        return;
    }
    std::optional<std::string> restoreRequest;
    widgets::beginScrollArea("##backups", ImGui::GetContentRegionAvail().y);
    const float nameWidth =
        ImGui::CalcTextSize(kBackupNameSample.data(), kBackupNameSample.data() + kBackupNameSample.size()).x;
    const float buttonsLeft = nameWidth + ImGui::GetStyle().ItemSpacing.x;
    // Only the rows in view are drawn: with thousands of backups the rest would cost a frame. The
    // rows around the focused one are drawn too, so that Tab can move on to them.
    const ImGuiID focusedRowKey = ImGui::GetID("focused row");
    const int focusedRow = ImGui::GetStateStorage()->GetInt(focusedRowKey, -1);
    const int rowCount = static_cast<int>(app.backups.size());
    ImGuiListClipper clipper;
    clipper.Begin(rowCount, ImGui::GetFrameHeightWithSpacing());
    if (focusedRow >= 0 && focusedRow < rowCount) {
        clipper.ForceDisplayRangeByIndices(std::max(focusedRow - 1, 0), std::min(focusedRow + 2, rowCount));
    }
    while (clipper.Step()) {
        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
            // The folder's own bytes, for restoring and deleting; the row shows them repaired.
            const std::string& name = app.backups[static_cast<std::size_t>(i)];
            ImGui::PushID(name.data(), name.data() + name.size());
            const float rowLeft = ImGui::GetCursorPosX();
            ImGui::AlignTextToFramePadding();
            widgets::textCut(toValidUtf8(name), nameWidth);
            ImGui::SameLine(rowLeft + buttonsLeft);
            ImGui::BeginDisabled(job.busy());
            if (widgets::button(tr("Restore"))) restoreRequest = name;
            if (ImGui::IsItemFocused()) ImGui::GetStateStorage()->SetInt(focusedRowKey, i);
            ImGui::SameLine();
            if (widgets::smallButton(trc("backup", "Delete"))) app.backupToDelete = name;
            if (ImGui::IsItemFocused()) ImGui::GetStateStorage()->SetInt(focusedRowKey, i);
            ImGui::EndDisabled();
            ImGui::PopID();
        }
    }
    widgets::endScrollArea();
    if (restoreRequest) job.startRestore(app, *restoreRequest);
    showDeleteConfirmation(app, job);
}

}  // namespace

void showDriveRow(App& app, DriveJob& job, const UiServices& services) {
    std::optional<std::filesystem::path> pathToLoad;
    const ImGuiStyle& style = ImGui::GetStyle();
    ImGui::BeginDisabled(job.busy());

    ImGui::AlignTextToFramePadding();
    widgets::text(tr("Headphones:"));
    ImGui::SameLine();

    // The selector takes what the buttons leave, so the row never wraps and the buttons are never
    // cut off; long paths end in "…". At its narrowest it is its arrow, which still opens the list.
    const float buttons =
        widgets::buttonWidth(tr("Refresh")) + widgets::buttonWidth(tr("Browse…")) + 2.0f * style.ItemSpacing.x;
    const float selectorWidth = std::max(ImGui::GetContentRegionAvail().x - buttons, ImGui::GetFrameHeight());
    const std::string closedText = app.drivePath ? displayPath(*app.drivePath) : std::string(tr("choose…"));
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
    if (widgets::button(tr("Refresh"))) refreshDrives(app, job);

    ImGui::SameLine();
    if (widgets::button(tr("Browse…"))) {
        pathToLoad.reset();
        if (services.pickFolder) {
            const Result<std::optional<std::filesystem::path>> picked = services.pickFolder();
            if (!picked) {
                app.status = failureStatusOf(somethingWentWrong(picked.error()));
            } else if (const std::optional<std::filesystem::path>& folder = *picked) {
                pathToLoad = *folder;
            }
        }
    }

    ImGui::EndDisabled();
    if (pathToLoad) job.startLoad(std::move(*pathToLoad));
}

void showMainPanel(App& app, DriveJob& job, const UiServices& services, const Fonts& fonts) {
    showDriveRow(app, job, services);

    if (app.drives.empty() && !app.drivePath && !job.busy())
        widgets::wrappedText(tr("No headphones found. Connect them with the USB cable and press Refresh, or use "
                                "Browse… to pick the drive."));

    // A discovery that loads nothing has no text of its own: the last status stays meanwhile.
    if (job.busy() && !job.statusText().empty()) {
        showProgress(job);
    } else if (!app.status.empty()) {
        ImGui::Separator();
        widgets::wrappedText(app.status.text, statusColor(app.status.kind));
    }

    if (!app.drivePath) return;
    ImGui::Separator();

    if (const auto* failure = std::get_if<LoadFailure>(&app.library)) {
        widgets::wrappedText(failure->message, theme::kErrorText);
    } else if (LoadedLibrary* drive = loaded(app); drive != nullptr && drive->library) {
        showPlan(app, job, *drive, fonts);
    }

    ImGui::Separator();
    showBackups(app, job, fonts);
}

}  // namespace lapsong
