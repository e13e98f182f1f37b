#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "app/app.h"
#include "drives/discovery.h"
#include "playlists/progress.h"

namespace lapsong {

// Runs one load, "Create playlists", restore or backup deletion at a time on a background thread, on its own copy
// of what the operation reads, so the window keeps drawing while a slow drive works. The finished
// operation's outcome reaches App only through applyFinished, on the GUI thread, which is the only
// thread that ever touches App. Every member is for the GUI thread.
class DriveJob {
public:
    // `wake` is called on the worker each time the progress advances and once the operation has
    // ended, so that a window sleeping until its next event draws again.
    explicit DriveJob(std::function<void()> wake = {});
    // Waits for an operation that writes; a load, which only reads, is left to finish unseen.
    ~DriveJob();
    DriveJob(const DriveJob&) = delete;
    DriveJob& operator=(const DriveJob&) = delete;

    // From a start until its outcome has been applied; no other operation starts meanwhile.
    bool busy() const { return running_ != nullptr; }

    // Each ignored while busy. Load: loadDrive of `drive`. Create: createPlaylists of the loaded
    // library as it is now. Restore: the restore action with the backup's name.
    void startLoad(std::filesystem::path drive);
    void startCreate(App& app);
    void startRestore(App& app, std::string backupName);
    // Delete: the confirmed deletion of a backup, by its name as listed.
    void startDelete(App& app, std::string backupName);

    // Once the operation has ended: its outcome goes into `app` exactly as the operation running
    // on `app` itself would have left it. True when something was applied.
    bool applyFinished(App& app);

    // While busy: the status line's text, and its progress bar: the share done, and the bar's own
    // text when the share cannot be known (a load counts the songs scanned so far).
    struct Bar {
        float fraction = 0.0f;
        std::string text;
    };
    std::string statusText() const;
    std::optional<Bar> progressBar() const;

    // The window asks to close: true when it may close now. While an operation writes it may
    // not; the status line then says so, and the window asks again until the write has ended.
    bool mayClose();

    // Blocks until the running operation has ended (its outcome still waits for applyFinished).
    void waitUntilEnded();

private:
    struct Running;
    void start(std::unique_ptr<Running> running);

    std::function<void()> wake_;
    std::unique_ptr<Running> running_;
    bool closing_ = false;
};

// "Refresh": discovery over the roots; the first drive found is loaded on the job while none is
// chosen and the job is free.
void refreshDrives(App& app, DriveJob& job, const SearchRoots& roots);
void refreshDrives(App& app, DriveJob& job);

}  // namespace lapsong
