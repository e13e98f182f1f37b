// The program entry: decodes the built-in icon, opens the window and runs it until it is closed.
#include <atomic>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include <imgui.h>

#include "app/drive_changes.h"
#include "app/drive_work.h"
#include "drives/discovery.h"
#include "platform/eject.h"
#include "platform/folder_picker.h"
#include "platform/icon.h"
#include "platform/language.h"
#include "platform/mount_watcher.h"
#include "platform/open_link.h"
#include "platform/process.h"
#include "platform/process_end.h"
#include "platform/shell.h"
#include "platform/shown_text.h"
#include "playlists/translate.h"
#include "ui/frame.h"
#include "ui/theme.h"

int main() {
    using namespace lapsong;

    prepareProcess();
    useUserLanguage();
    std::optional<IconImage> icon = decodePng(embeddedIconPng());
    if (!icon) {
        // Only a damaged build can get here: the icon is part of the program.
        std::fputs("embedded icon is a valid PNG\n", stderr);
        return 1;
    }
    const WindowSettings settings{
        .title = "Lapsong " LAPSONG_VERSION,
        .applicationId = "lapsong",
        .width = 640,
        .height = 720,
        .icon = std::move(*icon),
        .minimumWidth = static_cast<int>(kMinimumWindowWidth),
        .minimumHeight = static_cast<int>(kMinimumWindowHeight),
    };

    // Destroyed after the window, and waits there for a write the window was closed during; a load
    // or discovery is stopped there.
    DriveJob job(wakeShell, ejectDrive, wakeShellForProgress);
    // Asked to end (a logout, Ctrl+C, a system shutdown): as when the window is closed, a write in
    // progress is finished first. Destroyed before the job.
    EndSignalWatcher endSignals(requestShellClose);
    // Plugged-in headphones are found as "Refresh" finds them, with no click. The watcher's thread
    // looks first, and wakes the window only when the drives found are not the ones found before.
    std::atomic<bool> drivesChanged = false;
    DriveListChanges driveChanges(currentSearchRoots());
    MountWatcher mounts([&] {
        if (!driveChanges.discoverAgain()) return;
        drivesChanged = true;
        wakeShell();
    });
    bool discoveryOwed = false;           // a change seen while the job was busy
    std::optional<ChosenDrive> followed;  // what the watcher was last told of the chosen drive
    std::optional<App> app;
    UiServices services;
    std::string linkFailure;
    ShownTextCollector shownText;
    const ShellCallbacks callbacks{
        .create =
            [&](const ShellWindow& window) {
                services.pickFolder = [window] { return pickFolder(window, folderToBrowseFrom().value_or("")); };
                // A browser that cannot start is said so in the window, until the next click.
                services.openLink = [&linkFailure](const std::string& address) {
                    linkFailure.clear();
                    if (auto opened = openLink(address); !opened) {
                        linkFailure = trFormat("Could not open {}: {}", address, opened.error().message);
                    }
                };
                services.linkFailure = [&linkFailure] { return linkFailure; };
                services.drivesNoticed = mounts.watching();
                theme::applyTheme(ImGui::GetStyle());
                app.emplace(createApp(job));
            },
        .frame =
            [&](const Fonts& fonts) {
                if (drivesChanged.exchange(false)) discoveryOwed = true;
                // The job's end wakes the window, so an owed discovery starts as soon as it can.
                if (discoveryOwed && !job.busy() && refreshDrives(*app, job)) discoveryOwed = false;
                drawFrame(*app, job, services, fonts);
                // The watcher also tells when the chosen drive's mount goes, wherever it lies.
                if (auto now = connectedDrive(*app); now != followed) {
                    followed = now;
                    driveChanges.follow(std::move(now));
                }
            },
        .collectText = [&](GlyphSet& glyphs) { return shownText.add(*app, glyphs); },
        .rescale = [](float pixelsPerPoint) { theme::applyTheme(ImGui::GetStyle(), pixelsPerPoint); },
        // A write to the headphones is never cut off: the window stays until it has ended.
        .mayClose = [&] { return job.mayClose(); },
    };

    if (auto outcome = runShell(settings, callbacks); !outcome) {
        reportStartupFailure(outcome.error().message);
        return 1;
    }
    return 0;
}
