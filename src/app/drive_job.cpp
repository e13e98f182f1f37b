#include "app/drive_job.h"

#include <condition_variable>
#include <mutex>
#include <utility>

#include <fmt/format.h>

#include "playlists/app_actions.h"
#include "playlists/file_access.h"
#include "playlists/load_drive.h"
#include "playlists/utf8.h"

namespace lapsong {

enum class JobKind { Load, Create, Restore, Delete };

struct DriveWorkProgress {
    ProgressStage stage = ProgressStage::Loading;
    std::size_t done = 0;
    std::size_t total = 0;
};

// What the worker and the GUI thread share; the worker's thread holds it too, so that a load left
// to finish at exit still has it.
struct JobShared {
    std::mutex mutex;
    std::condition_variable ended;
    bool hasEnded = false;
    std::optional<DriveWorkProgress> progress;
};

struct DriveJob::Running {
    JobKind kind;
    std::string subject;  // the drive's path as text, or the backup's name
    std::filesystem::path drive;  // what a load loads
    std::shared_ptr<JobShared> shared = std::make_shared<JobShared>();
    std::shared_ptr<App> scratch;  // the operation's own App, handed back only once it has ended
    std::thread worker;
};

namespace {

constexpr std::string_view kFinishingWrite = "Finishing the write to the headphones…";

std::string progressText(JobKind kind, const std::string& subject, const std::optional<DriveWorkProgress>& progress) {
    if (kind == JobKind::Load) return fmt::format("Loading {}…", subject);
    if (kind == JobKind::Delete) return fmt::format("Deleting the backup {}…", toValidUtf8(subject));
    if (!progress) return kind == JobKind::Create ? "Backing up the playlists…" : fmt::format("Restoring {}…", toValidUtf8(subject));
    switch (progress->stage) {
        case ProgressStage::BackingUp:
            return fmt::format("Backing up the playlists… {} of {} files", progress->done, progress->total);
        case ProgressStage::WritingPlaylists:
            return fmt::format("Writing playlists… {} of {}", progress->done, progress->total);
        case ProgressStage::Restoring:
            return fmt::format("Restoring {}… {} of {} files", toValidUtf8(subject), progress->done, progress->total);
        case ProgressStage::Loading:
            break;
    }
    return fmt::format("Loading {}…", subject);
}

}  // namespace

DriveJob::DriveJob(std::function<void()> wake) : wake_(std::move(wake)) {}

DriveJob::~DriveJob() {
    if (!running_) return;
    if (running_->kind == JobKind::Load) {
        running_->worker.detach();
    } else {
        running_->worker.join();
    }
}

void DriveJob::start(std::unique_ptr<Running> running) {
    running_ = std::move(running);
    auto shared = running_->shared;
    auto scratch = running_->scratch;
    const ProgressReport report = [shared, wake = wake_](ProgressStage stage, std::size_t done, std::size_t total) {
        {
            std::lock_guard lock(shared->mutex);
            shared->progress = DriveWorkProgress{stage, done, total};
        }
        if (wake) wake();
    };
    running_->worker = std::thread([shared, scratch, report, wake = wake_, kind = running_->kind,
                                    subject = running_->subject, drive = running_->drive]() mutable {
        switch (kind) {
            case JobKind::Load: loadDrive(*scratch, std::move(drive), report); break;
            case JobKind::Create: createPlaylists(*scratch, report); break;
            case JobKind::Restore: restoreBackupAction(*scratch, subject, report); break;
            case JobKind::Delete: deleteBackupAction(*scratch, subject); break;
        }
        {
            std::lock_guard lock(shared->mutex);
            shared->hasEnded = true;
        }
        shared->ended.notify_all();
        if (wake) wake();
    });
}

void DriveJob::startLoad(std::filesystem::path drive) {
    if (busy()) return;
    auto running = std::make_unique<Running>();
    running->kind = JobKind::Load;
    running->subject = displayPath(drive);
    running->drive = std::move(drive);
    // A load reads nothing of App: its own starts empty, and a drive path in it after the load
    // means that the drive passed the check.
    running->scratch = std::make_shared<App>();
    start(std::move(running));
}

void DriveJob::startCreate(App& app) {
    if (busy() || loadedLibrary(app) == nullptr || !app.drivePath) return;
    auto running = std::make_unique<Running>();
    running->kind = JobKind::Create;
    running->subject = displayPath(*app.drivePath);
    running->scratch = std::make_shared<App>(app);
    running->scratch->drives.clear();
    start(std::move(running));
}

void DriveJob::startRestore(App& app, std::string backupName) {
    if (busy() || !app.drivePath) return;
    auto running = std::make_unique<Running>();
    running->kind = JobKind::Restore;
    running->subject = std::move(backupName);
    // Everything but the library, which a restore neither reads nor changes.
    LibraryState library = std::move(app.library);
    running->scratch = std::make_shared<App>(app);
    app.library = std::move(library);
    running->scratch->drives.clear();
    start(std::move(running));
}

void DriveJob::startDelete(App& app, std::string backupName) {
    if (busy() || !app.drivePath) return;
    auto running = std::make_unique<Running>();
    running->kind = JobKind::Delete;
    running->subject = std::move(backupName);
    // The drive and its identity are all a deletion reads; its outcome is the status and the backup list.
    running->scratch = std::make_shared<App>();
    running->scratch->drivePath = app.drivePath;
    running->scratch->driveIdentity = app.driveIdentity;
    start(std::move(running));
}

bool DriveJob::applyFinished(App& app) {
    if (!running_) return false;
    {
        std::lock_guard lock(running_->shared->mutex);
        if (!running_->shared->hasEnded) return false;
    }
    running_->worker.join();
    App& done = *running_->scratch;
    switch (running_->kind) {
        case JobKind::Load:
            // A drive that passed the check replaces the whole drive state; a rejection only
            // says why in the status.
            if (done.drivePath) {
                done.drives = std::move(app.drives);
                done.showAbout = app.showAbout;
                app = std::move(done);
            } else {
                app.status = std::move(done.status);
            }
            break;
        case JobKind::Create:
        case JobKind::Restore:
        case JobKind::Delete:
            // Nothing is reloaded: the library and every folder's order stay as they are.
            app.status = std::move(done.status);
            app.backups = std::move(done.backups);
            break;
    }
    running_.reset();
    return true;
}

std::string DriveJob::statusText() const {
    if (!running_) return {};
    std::optional<DriveWorkProgress> progress;
    {
        std::lock_guard lock(running_->shared->mutex);
        progress = running_->shared->progress;
    }
    if (closing_) return std::string(kFinishingWrite);
    return progressText(running_->kind, running_->subject, progress);
}

std::optional<DriveJob::Bar> DriveJob::progressBar() const {
    if (!running_) return std::nullopt;
    std::lock_guard lock(running_->shared->mutex);
    const auto& progress = running_->shared->progress;
    if (running_->kind == JobKind::Load) {
        // How many songs a drive holds is known only at the end of the scan.
        return Bar{0.0f, fmt::format("{} songs", progress ? progress->done : 0)};
    }
    if (!progress || progress->total == 0) return Bar{0.0f, {}};
    return Bar{static_cast<float>(progress->done) / static_cast<float>(progress->total), {}};
}

bool DriveJob::mayClose() {
    if (!running_ || running_->kind == JobKind::Load) return true;
    {
        std::lock_guard lock(running_->shared->mutex);
        if (running_->shared->hasEnded) return true;
    }
    closing_ = true;
    return false;
}

void DriveJob::waitUntilEnded() {
    if (!running_) return;
    std::unique_lock lock(running_->shared->mutex);
    running_->shared->ended.wait(lock, [&] { return running_->shared->hasEnded; });
}

void refreshDrives(App& app, DriveJob& job, const SearchRoots& roots) {
    std::optional<std::filesystem::path> first = findDrives(app, roots);
    if (first && !job.busy()) job.startLoad(std::move(*first));
}

void refreshDrives(App& app, DriveJob& job) { refreshDrives(app, job, currentSearchRoots()); }

}  // namespace lapsong
