#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/app.h"
#include "app/drive_work.h"
#include "drives/discovery.h"
#include "playlists/progress.h"

namespace lapsong {

// Runs one discovery, load, "Create playlists", restore or backup deletion at a time on a
// background thread, so that the window keeps drawing while a slow drive works and never touches
// the drive itself. The operation gets what it reads as values (the library shared, never copied)
// and gives back an outcome (drive_work.h), which reaches App only through applyFinished, on the
// window's thread, the only thread that ever touches App. Every member is for the window's thread.
class DriveJob {
public:
    // `wake` is called on the worker once the operation has ended, and `progressed` each time its
    // progress advances (`wake` then too when `progressed` is empty), so that a window sleeping
    // until its next event draws again.
    // `eject` is the system's eject, for "Eject"; without it "Eject" starts nothing.
    explicit DriveJob(std::function<void()> wake = {}, EjectDrive eject = {}, std::function<void()> progressed = {});
    // Waits for an operation that writes; one that only reads (a discovery, a load) is asked to
    // stop, and stops at its next folder.
    ~DriveJob();
    DriveJob(const DriveJob&) = delete;
    DriveJob& operator=(const DriveJob&) = delete;

    // From a start until its outcome has been applied; no other operation starts meanwhile.
    bool busy() const { return running_ != nullptr; }

    // Each ignored while busy; create, restore and delete also while the chosen drive is
    // disconnected. Load: loadDrive of `drive`. Create: createPlaylists of the loaded library and
    // the folders' orders as they are now. Restore: the restore action with the backup's name.
    // Discovery: discoverDrives over the roots, loading the first drive found unless one is chosen
    // and still connected.
    void startLoad(std::filesystem::path drive);
    void startCreate(const App& app);
    void startRestore(const App& app, std::string backupName);
    // Delete: the confirmed deletion of a backup, by its name as listed.
    void startDelete(const App& app, std::string backupName);
    void startDiscovery(const App& app, SearchRoots roots);
    // Eject: the chosen drive unmounted and, where the system can, powered off; ignored while it
    // may not start (mayEject).
    void startEject(const App& app);
    // Whether startEject would start now.
    bool mayStartEject(const App& app) const { return eject_ && !busy() && mayEject(app); }

    // Once the operation has ended: its outcome goes into `app` exactly as the operation running
    // on `app` itself would have left it. True when something was applied.
    bool applyFinished(App& app);

    // While busy: the status line's text, and its progress bar: the share done, and the bar's own
    // text when the share cannot be known (a load counts the songs scanned so far). A discovery
    // shows nothing until it starts loading a drive: the last status stays.
    struct Bar {
        float fraction = 0.0f;
        std::string text;
    };
    std::string statusText() const;
    std::optional<Bar> progressBar() const;

    // The window asks to close: true when it may close now. While an operation writes it may
    // not (an eject is waited for, briefly, as the job ends); the status line then says so, and
    // the window asks again until the write has ended.
    bool mayClose();

    // Blocks until the running operation has ended (its outcome still waits for applyFinished).
    void waitUntilEnded();

private:
    struct Running;
    class Worker;
    void start(std::unique_ptr<Running> running);

    std::function<void()> wake_;
    std::function<void()> progressed_;
    EjectDrive eject_;
    std::unique_ptr<Worker> worker_;  // before running_: it outlives the operation it runs
    std::unique_ptr<Running> running_;
    bool closing_ = false;
};

// "Refresh": discovery over the roots on the job, which loads the first drive found while none is
// chosen. False, starting nothing, while the job is busy.
bool refreshDrives(const App& app, DriveJob& job, const SearchRoots& roots);
bool refreshDrives(const App& app, DriveJob& job);

}  // namespace lapsong
