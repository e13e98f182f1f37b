#include "ui/main_panel.h"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/drive_work.h"
#include "playlists/backups.h"
#include "playlists/file_access.h"
#include "playlists/translate.h"
#include "playlists/utf8.h"
#include "ui/backup_time.h"
#include "ui/folder_list.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace lapsong {
namespace {

constexpr float kPlanShare = 0.6f;
constexpr float kSpaceBeforeCreate = 8.0f;
// The status area keeps at least this many lines of text and a progress bar, so that nothing
// below it moves when a status appears, changes or goes.
constexpr int kReservedStatusLines = 2;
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
    showFolderList(loaded, fonts, !job.busy() && !app.driveDisconnected);
    widgets::endScrollArea();
    widgets::addSpace(kSpaceBeforeCreate);
    // Nothing is reloaded afterwards: the plan and every folder's order stay as they are.
    ImGui::BeginDisabled(job.busy() || !mayWrite(app));
    if (widgets::button(tr("Create playlists"))) job.startCreate(app);
    ImGui::EndDisabled();
}

// The last action's status, or the running operation's text and its progress bar in its place.
void showStatus(const App& app, DriveJob& job) {
    // A discovery that loads nothing has no text of its own: the last status stays meanwhile.
    if (job.busy() && !job.statusText().empty()) {
        ImGui::Separator();
        widgets::wrappedText(job.statusText(), theme::kStrongText);
        if (const auto bar = job.progressBar()) {
            widgets::progressBar(bar->fraction, bar->text);
        }
    } else if (!app.status.empty()) {
        ImGui::Separator();
        widgets::wrappedText(app.status.text, statusColor(app.status.kind));
        // Every success (a restore whose music changed included) ends by asking to eject the
        // headphones: the button is right there.
        const bool done = app.status.kind == StatusKind::Success || app.status.kind == StatusKind::Warning;
        if (done && job.mayStartEject(app)) {
            ImGui::PushID("status");
            if (widgets::button(tr("Eject"))) job.startEject(app);
            ImGui::PopID();
        }
    }
}

// The status in an area whose height is reserved: at least a two-line text with a progress bar,
// and never less than it has been at this width, so the plan and the backups below stay where
// the pointer left them.
void showStatusArea(const App& app, DriveJob& job) {
    const ImGuiStyle& style = ImGui::GetStyle();
    const float top = ImGui::GetCursorPosY();
    showStatus(app, job);
    ImGuiStorage& storage = *ImGui::GetStateStorage();
    const ImGuiID heightKey = ImGui::GetID("status area height");
    const ImGuiID widthKey = ImGui::GetID("status area width");
    const float width = ImGui::GetContentRegionAvail().x;
    const float minimum = style.ItemSpacing.y + kReservedStatusLines * ImGui::GetTextLineHeightWithSpacing() +
                          ImGui::GetFrameHeightWithSpacing();
    float reserved = storage.GetFloat(widthKey, -1.0f) == width ? storage.GetFloat(heightKey, minimum) : minimum;
    const float used = ImGui::GetCursorPosY() - top;
    reserved = std::max({reserved, minimum, used});
    storage.SetFloat(widthKey, width);
    storage.SetFloat(heightKey, reserved);
    if (used < reserved) ImGui::SetCursorPosY(top + reserved);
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
    ImGui::BeginDisabled(job.busy() || !mayWrite(app));
    const bool confirmed = widgets::button(trc("backup", "Delete"));
    ImGui::EndDisabled();
    ImGui::SameLine();
    const bool cancelled =
        widgets::button(tr("Cancel")) || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false);
    // What cannot be undone is never one key away: the focus starts on "Cancel", shown, so that
    // Enter cancels and Tab goes to "Delete".
    if (ImGui::IsWindowAppearing()) {
        ImGui::SetItemDefaultFocus();
        GImGui->NavDisableHighlight = false;
    }
    if (confirmed || cancelled) {
        app.backupToDelete.reset();
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
    if (confirmed) job.startDelete(app, name);
}

// The width of the widest backup time in `locale` at the current font, measured again only when
// the language or the font changes rather than in every frame.
float backupTimesWidth(const std::string& locale) {
    static std::string measuredLocale;
    static const ImFont* measuredFont = nullptr;
    static float measuredSize = 0.0f;
    static float width = 0.0f;
    if (locale != measuredLocale || ImGui::GetFont() != measuredFont || ImGui::GetFontSize() != measuredSize) {
        width = 0.0f;
        for (const std::string& sample : widestBackupTimes(locale)) {
            width = std::max(width, ImGui::CalcTextSize(sample.data(), sample.data() + sample.size()).x);
        }
        measuredLocale = locale;
        measuredFont = ImGui::GetFont();
        measuredSize = ImGui::GetFontSize();
    }
    return width;
}

// A backup's time as its row shows it. A name always reads the same, so each is formatted once
// rather than in every frame; the store is emptied when the language changes, or when it grows
// past what any list shows at once.
const std::string& shownBackupTime(const std::string& name, const std::string& locale) {
    static std::string storedLocale;
    static std::unordered_map<std::string, std::string> times;
    constexpr std::size_t kMostStored = 4096;
    if (locale != storedLocale || times.size() >= kMostStored) {
        times.clear();
        storedLocale = locale;
    }
    auto found = times.find(name);
    if (found == times.end()) found = times.emplace(name, backupTimeText(name, systemLocalTime, locale)).first;
    return found->second;
}

// A backup that a restore or a create adds at the top would push every row down, and the
// pointer would then rest on another backup's "Restore". While the pointer is over the list, its
// rows stay where they are: the area keeps its height and scrolls by the rows added above, and
// only once the pointer has left does the area grow to show them.
struct BackupsAnchor {
    float maxHeight = 0.0f;
};

struct BackupsAreaKeys {
    ImGuiID first = ImGui::GetID("backups: first");
    ImGuiID pinned = ImGui::GetID("backups: pinned height");
    ImGuiID top = ImGui::GetID("backups: top");
    ImGuiID bottom = ImGui::GetID("backups: bottom");
    ImGuiID left = ImGui::GetID("backups: left");
    ImGuiID right = ImGui::GetID("backups: right");
    ImGuiID scroll = ImGui::GetID("backups: scroll");
};

int nameKey(const std::string& name) { return static_cast<int>(ImHashData(name.data(), name.size())); }

BackupsAnchor anchorBackups(const std::vector<std::string>& backups) {
    const BackupsAreaKeys keys;
    ImGuiStorage& storage = *ImGui::GetStateStorage();
    const int first = nameKey(backups.front());
    const int previousFirst = storage.GetInt(keys.first, first);
    storage.SetInt(keys.first, first);
    // How many rows now come before the row that was first; only a few are ever added at once.
    std::size_t added = 0;
    if (previousFirst != first) {
        for (std::size_t i = 1; i < std::min<std::size_t>(backups.size(), 16); ++i) {
            if (nameKey(backups[i]) == previousFirst) added = i;
        }
    }
    const ImVec2 min(storage.GetFloat(keys.left), storage.GetFloat(keys.top));
    const ImVec2 max(storage.GetFloat(keys.right), storage.GetFloat(keys.bottom));
    const bool pointerOver = max.y > min.y && ImGui::IsMouseHoveringRect(min, max, false);

    BackupsAnchor anchor{ImGui::GetContentRegionAvail().y};
    float pinned = storage.GetFloat(keys.pinned, -1.0f);
    if (!pointerOver) pinned = -1.0f;
    if (added > 0 && pointerOver) {
        pinned = max.y - min.y;
        const float step = ImGui::GetFrameHeightWithSpacing();
        // In this very frame: the content's new height is told ahead, or the scroll position
        // would be cut to the old one's.
        ImGui::SetNextWindowContentSize(ImVec2(0.0f, static_cast<float>(backups.size()) * step));
        ImGui::SetNextWindowScroll(ImVec2(-1.0f, storage.GetFloat(keys.scroll) + static_cast<float>(added) * step));
    }
    storage.SetFloat(keys.pinned, pinned);
    if (pinned >= 0.0f) anchor.maxHeight = std::min(anchor.maxHeight, pinned);
    return anchor;
}

void rememberBackupsArea(float scrollY) {
    const BackupsAreaKeys keys;
    ImGuiStorage& storage = *ImGui::GetStateStorage();
    storage.SetFloat(keys.top, ImGui::GetItemRectMin().y);
    storage.SetFloat(keys.bottom, ImGui::GetItemRectMax().y);
    storage.SetFloat(keys.left, ImGui::GetItemRectMin().x);
    storage.SetFloat(keys.right, ImGui::GetItemRectMax().x);
    storage.SetFloat(keys.scroll, scrollY);
}

void showBackups(App& app, DriveJob& job, const Fonts& fonts) {
    {
        theme::ScopedFont heading(fonts.heading);
        theme::ScopedTextColor strong(theme::kStrongText);
        widgets::text(tr("Backups"));
    }
    // Read with the backups by the job: a frame never asks the drive. A drive that went away has
    // no free space to tell; its mount folder's would be the computer's.
    if (app.freeSpace && !app.driveDisconnected) widgets::text(freeSpaceText(*app.freeSpace));
    if (app.backups.empty()) {
        widgets::wrappedText(tr("No backups yet. One is made automatically every time you create playlists."));
        return;
    }
    std::optional<std::string> restoreRequest;
    const BackupsAnchor anchor = anchorBackups(app.backups);
    widgets::beginScrollArea("##backups", anchor.maxHeight);
    // Backups read as the local time they were made; the "Restore" buttons start after the width
    // of the longest such text, so they line up whatever the names, and any longer name is cut
    // with "…".
    const std::string locale = dateLocale();
    const float nameWidth = backupTimesWidth(locale);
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
            const std::string shownName = toValidUtf8(name);
            const std::string& time = shownBackupTime(name, locale);
            widgets::textCut(time, nameWidth);
            // The folder's own name, as the status texts give it, where the row shows a time.
            if (time != shownName) widgets::tooltipWhenCut(true, shownName);
            ImGui::SameLine(rowLeft + buttonsLeft);
            ImGui::BeginDisabled(job.busy() || !mayWrite(app));
            if (widgets::button(tr("Restore"))) restoreRequest = name;
            if (ImGui::IsItemFocused()) ImGui::GetStateStorage()->SetInt(focusedRowKey, i);
            ImGui::SameLine();
            if (widgets::smallButton(trc("backup", "Delete"))) app.backupToDelete = name;
            if (ImGui::IsItemFocused()) ImGui::GetStateStorage()->SetInt(focusedRowKey, i);
            ImGui::EndDisabled();
            ImGui::PopID();
        }
    }
    const float scrollY = ImGui::GetScrollY();
    widgets::endScrollArea();
    rememberBackupsArea(scrollY);
    if (restoreRequest) job.startRestore(app, *restoreRequest);
    showDeleteConfirmation(app, job);
}

}  // namespace

void showDriveRow(App& app, DriveJob& job, const UiServices& services) {
    std::optional<std::filesystem::path> pathToLoad;
    const ImGuiStyle& style = ImGui::GetStyle();
    ImGui::BeginDisabled(job.busy());

    // The selector takes what the buttons leave, so the row never wraps and the buttons are never
    // cut off; long paths end in "…". At its narrowest it is its arrow, which still opens the list.
    // Narrower still, the row's label gives way.
    const float buttons = widgets::buttonWidth(tr("Eject")) + widgets::buttonWidth(tr("Refresh")) +
                          widgets::buttonWidth(tr("Browse…")) + 3.0f * style.ItemSpacing.x;
    const char* label = tr("Headphones:");
    const float labelWidth = ImGui::CalcTextSize(label, nullptr, true).x + style.ItemSpacing.x;
    if (ImGui::GetContentRegionAvail().x >= labelWidth + buttons + ImGui::GetFrameHeight()) {
        ImGui::AlignTextToFramePadding();
        widgets::text(label);
        ImGui::SameLine();
    }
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

    // Beside the drive it lets go; "Browse…" keeps the row's end.
    ImGui::SameLine();
    ImGui::BeginDisabled(!job.mayStartEject(app));
    const bool eject = widgets::button(tr("Eject"));
    ImGui::EndDisabled();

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
    if (eject) job.startEject(app);
    if (pathToLoad) job.startLoad(std::move(*pathToLoad));
}

void showMainPanel(App& app, DriveJob& job, const UiServices& services, const Fonts& fonts) {
    showDriveRow(app, job, services);

    // Where headphones plugged in are noticed by themselves, there is nothing to press.
    if (app.drives.empty() && !app.drivePath && !job.busy()) {
        widgets::wrappedText(services.drivesNoticed
                                 ? tr("No headphones found. Connect them with the USB cable, or use Browse… to pick "
                                      "the drive.")
                                 : tr("No headphones found. Connect them with the USB cable and press Refresh, or use "
                                      "Browse… to pick the drive."));
    }

    if (!app.drivePath) {
        // Nothing below to keep in place: the status takes the room it needs.
        showStatus(app, job);
        return;
    }
    showStatusArea(app, job);
    ImGui::Separator();

    // A drive that went away stays on show, dimmed, until it is back: what the user chose is
    // still there to see, and nothing can start on it.
    ImGui::BeginDisabled(app.driveDisconnected);
    if (const auto* failure = std::get_if<LoadFailure>(&app.library)) {
        widgets::wrappedText(failure->message, theme::kErrorText);
    } else if (LoadedLibrary* drive = loaded(app); drive != nullptr && drive->library) {
        showPlan(app, job, *drive, fonts);
    }

    ImGui::Separator();
    showBackups(app, job, fonts);
    ImGui::EndDisabled();
}

}  // namespace lapsong
