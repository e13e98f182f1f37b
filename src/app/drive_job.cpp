#include "app/drive_job.h"

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "app/drive_work.h"
#include "playlists/file_access.h"
#include "playlists/translate.h"
#include "playlists/utf8.h"

namespace lapsong {

enum class JobKind { Discover, Load, Create, Restore, Delete, Eject };

using Outcome = std::variant<LoadOutcome, WriteOutcome, DiscoveryOutcome, EjectOutcome>;
struct JobShared;
using Work = std::function<Outcome(std::stop_token stop, const ProgressReport& report, JobShared& shared)>;

struct DriveWorkProgress {
    ProgressStage stage = ProgressStage::Loading;
    std::size_t done = 0;
    std::size_t total = 0;
};

// What the worker and the window's thread share.
struct JobShared {
    std::mutex mutex;
    std::condition_variable ended;
    bool hasEnded = false;
    bool wokeWindow = false;  // the end has been told (`wake` returned): the task touches nothing more
    std::optional<DriveWorkProgress> progress;
    std::size_t backupFiles = 0;         // the files of the backup the operation made first, once known
    std::optional<std::string> loading;  // a discovery's drive being loaded, as text
    std::optional<Outcome> outcome;      // set before hasEnded
};

struct DriveJob::Running {
    JobKind kind;
    std::string subject;  // the drive's path as text, or the backup's name
    // The files an operation writes after its backup, when known before it starts (a create: its
    // playlists and PL.TXT).
    std::optional<std::size_t> filesAfterBackup;
    std::shared_ptr<JobShared> shared = std::make_shared<JobShared>();
    Work work;
    std::stop_source stop;
    bool started = false;

    // Asks a read-only operation to stop and waits for it; a write takes no stop token and is
    // waited for to its end. The work, with the input it holds, thus ends on the window's thread,
    // where it was made: the input's shared parts count their references on that thread's core
    // alone.
    ~Running() {
        if (!started) return;
        stop.request_stop();
        std::unique_lock lock(shared->mutex);
        shared->ended.wait(lock, [this] { return shared->hasEnded; });
    }
};

// The one thread that runs the operations, one after another, started with the first. A thread
// started per operation would cost the click that starts it a thread's creation; a plain condition
// variable wakes it with a single system call.
class DriveJob::Worker {
public:
    ~Worker() {
        {
            std::lock_guard lock(mutex_);
            ending_ = true;
        }
        wakeUp_.notify_one();
        thread_.join();
    }

    void run(std::function<void()> task) {
        {
            std::lock_guard lock(mutex_);
            task_ = std::move(task);
        }
        wakeUp_.notify_one();
    }

private:
    std::mutex mutex_;
    std::condition_variable wakeUp_;
    std::function<void()> task_;
    bool ending_ = false;
    // Last, so that it starts after the members it uses.
    std::thread thread_{[this] {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock lock(mutex_);
                wakeUp_.wait(lock, [this] { return task_ != nullptr || ending_; });
                if (!task_) return;
                task = std::exchange(task_, nullptr);
            }
            task();
        }
    }};
};

namespace {

std::string progressText(JobKind kind, const std::string& subject, const std::optional<DriveWorkProgress>& progress) {
    if (kind == JobKind::Load || kind == JobKind::Discover) return trFormat("Loading {}…", subject);
    if (kind == JobKind::Eject) return tr("Ejecting the headphones…");
    if (kind == JobKind::Delete) return trFormat("Deleting the backup {}…", toValidUtf8(subject));
    if (!progress) {
        return kind == JobKind::Create ? tr("Backing up the playlists…")
                                       : trFormat("Restoring {}…", toValidUtf8(subject));
    }
    switch (progress->stage) {
        case ProgressStage::BackingUp:
            return trnFormat("Backing up the playlists… {} of {} files", "Backing up the playlists… {} of {} files",
                             progress->total, progress->done, progress->total);
        case ProgressStage::WritingPlaylists: {
            // Counted as the plan counts them: PL.TXT, written last, is not a playlist.
            const std::size_t playlists = progress->total > 0 ? progress->total - 1 : 0;
            return trFormat("Writing playlists… {} of {}", std::min(progress->done, playlists), playlists);
        }
        case ProgressStage::Restoring:
            return trnFormat("Restoring {}… {} of {} files", "Restoring {}… {} of {} files", progress->total,
                             toValidUtf8(subject), progress->done, progress->total);
        case ProgressStage::Loading: break;
    }
    return trFormat("Loading {}…", subject);
}

// The share done of a write, on one bar over all its files: first the copies into the backup it
// makes, then what it writes. What it writes after the backup is counted from the start when known
// (a create); otherwise (a restore) it is taken to be as many files as the backup, since it writes
// back an earlier copy of the same folder, and its own count fills the rest of the bar once known.
float writeShare(const DriveWorkProgress& progress, std::size_t backupFiles,
                 std::optional<std::size_t> filesAfterBackup) {
    const auto share = [](std::size_t done, std::size_t total) {
        return total == 0 ? 0.0f : static_cast<float>(done) / static_cast<float>(total);
    };
    if (progress.stage == ProgressStage::BackingUp) {
        const std::size_t after = filesAfterBackup.value_or(progress.total);
        return share(progress.done, progress.total + after);
    }
    const float backupShare = share(backupFiles, backupFiles + filesAfterBackup.value_or(backupFiles));
    return backupShare + (1.0f - backupShare) * share(progress.done, progress.total);
}

}  // namespace

DriveJob::DriveJob(std::function<void()> wake, EjectDrive eject, std::function<void()> progressed)
    : wake_(std::move(wake)), progressed_(progressed ? std::move(progressed) : wake_), eject_(std::move(eject)) {}

// The running operation's Running waits for it (a read-only one is asked to stop first), then the
// worker's thread ends.
DriveJob::~DriveJob() = default;

void DriveJob::start(std::unique_ptr<Running> running) {
    running_ = std::move(running);
    auto shared = running_->shared;
    const ProgressReport report = [shared, progressed = progressed_](ProgressStage stage, std::size_t done,
                                                                     std::size_t total) {
        {
            std::lock_guard lock(shared->mutex);
            shared->progress = DriveWorkProgress{stage, done, total};
            if (stage == ProgressStage::BackingUp) shared->backupFiles = total;
        }
        if (progressed) progressed();
    };
    if (!worker_) worker_ = std::make_unique<Worker>();
    // Running, and with it the work, lives until the end has been seen; the task touches neither
    // after saying so.
    worker_->run([shared, report, wake = wake_, work = &running_->work, stop = running_->stop.get_token()] {
        Outcome outcome = (*work)(stop, report, *shared);
        {
            std::lock_guard lock(shared->mutex);
            shared->outcome = std::move(outcome);
            shared->hasEnded = true;
        }
        shared->ended.notify_all();
        if (wake) wake();
        {
            std::lock_guard lock(shared->mutex);
            shared->wokeWindow = true;
        }
        shared->ended.notify_all();
    });
    running_->started = true;
}

void DriveJob::startLoad(std::filesystem::path drive) {
    if (busy()) return;
    auto running = std::make_unique<Running>();
    running->kind = JobKind::Load;
    running->subject = displayPath(drive);
    running->work = [drive = std::move(drive)](std::stop_token stop, const ProgressReport& report, JobShared&) {
        return Outcome(loadDrive(drive, report, stop));
    };
    start(std::move(running));
}

void DriveJob::startCreate(const App& app) {
    if (busy()) return;
    auto input = createInput(app);
    if (!input) return;
    auto running = std::make_unique<Running>();
    running->kind = JobKind::Create;
    running->subject = displayPath(input->drive.path);
    running->filesAfterBackup = input->library->folders.size() + 1;
    running->work = [input = std::move(*input)](std::stop_token, const ProgressReport& report, JobShared&) {
        return Outcome(createPlaylists(input, report));
    };
    start(std::move(running));
}

void DriveJob::startRestore(const App& app, std::string backupName) {
    if (busy() || !mayWrite(app)) return;
    auto running = std::make_unique<Running>();
    running->kind = JobKind::Restore;
    running->subject = backupName;
    running->work = [drive = chosenDrive(app), name = std::move(backupName)](std::stop_token,
                                                                             const ProgressReport& report, JobShared&) {
        return Outcome(restoreBackupAction(drive, name, report));
    };
    start(std::move(running));
}

void DriveJob::startDelete(const App& app, std::string backupName) {
    if (busy() || !mayWrite(app)) return;
    auto running = std::make_unique<Running>();
    running->kind = JobKind::Delete;
    running->subject = backupName;
    running->work = [drive = chosenDrive(app), name = std::move(backupName)](std::stop_token, const ProgressReport&,
                                                                             JobShared&) {
        return Outcome(deleteBackupAction(drive, name));
    };
    start(std::move(running));
}

void DriveJob::startDiscovery(const App& app, SearchRoots roots) {
    if (busy()) return;
    auto running = std::make_unique<Running>();
    running->kind = JobKind::Discover;
    running->work = [roots = std::move(roots), chosen = connectedDrive(app)](
                        std::stop_token stop, const ProgressReport& report, JobShared& shared) {
        const auto loading = [&shared](const std::filesystem::path& drive) {
            std::lock_guard lock(shared.mutex);
            shared.loading = displayPath(drive);
        };
        return Outcome(discoverDrives(roots, chosen, report, stop, loading));
    };
    start(std::move(running));
}

void DriveJob::startEject(const App& app) {
    if (!mayStartEject(app)) return;
    auto running = std::make_unique<Running>();
    running->kind = JobKind::Eject;
    running->work = [drive = chosenDrive(app), eject = eject_](std::stop_token, const ProgressReport&, JobShared&) {
        return Outcome(ejectDriveAction(drive, eject));
    };
    start(std::move(running));
}

bool DriveJob::applyFinished(App& app) {
    if (!running_) return false;
    {
        std::lock_guard lock(running_->shared->mutex);
        if (!running_->shared->hasEnded) return false;
    }
    // An ended job always left its outcome.
    std::visit([&app](auto& outcome) { applyOutcome(app, std::move(outcome)); },
               *running_->shared->outcome);  // NOLINT(bugprone-unchecked-optional-access)
    running_.reset();
    return true;
}

std::string DriveJob::statusText() const {
    if (!running_) return {};
    std::optional<DriveWorkProgress> progress;
    std::optional<std::string> loading;
    {
        std::lock_guard lock(running_->shared->mutex);
        progress = running_->shared->progress;
        loading = running_->shared->loading;
    }
    if (closing_) return tr("Finishing the write to the headphones…");
    if (running_->kind == JobKind::Discover) return loading ? progressText(JobKind::Discover, *loading, progress) : "";
    return progressText(running_->kind, running_->subject, progress);
}

std::optional<DriveJob::Bar> DriveJob::progressBar() const {
    if (!running_) return std::nullopt;
    std::lock_guard lock(running_->shared->mutex);
    const auto& progress = running_->shared->progress;
    // An eject tells nothing of how far it has come.
    if (running_->kind == JobKind::Eject) return std::nullopt;
    if (running_->kind == JobKind::Discover && !running_->shared->loading) return std::nullopt;
    if (running_->kind == JobKind::Load || running_->kind == JobKind::Discover) {
        // How many songs a drive holds is known only at the end of the scan.
        const std::size_t songs = progress ? progress->done : 0;
        return Bar{0.0f, trnFormat("{} songs", "{} songs", songs, songs)};
    }
    if (!progress) return Bar{0.0f, {}};
    return Bar{writeShare(*progress, running_->shared->backupFiles, running_->filesAfterBackup), {}};
}

bool DriveJob::mayClose() {
    // An eject writes nothing of ours: the job's end waits for it.
    if (!running_ || running_->kind == JobKind::Load || running_->kind == JobKind::Discover ||
        running_->kind == JobKind::Eject) {
        return true;
    }
    {
        std::lock_guard lock(running_->shared->mutex);
        if (running_->shared->hasEnded) return true;
    }
    closing_ = true;
    return false;
}

void DriveJob::waitUntilEnded() {
    if (!running_) return;
    // Until the end has been told too: whoever waits may then let go of what `wake` reaches.
    std::unique_lock lock(running_->shared->mutex);
    running_->shared->ended.wait(lock, [&] { return running_->shared->wokeWindow; });
}

bool refreshDrives(const App& app, DriveJob& job, const SearchRoots& roots) {
    if (job.busy()) return false;
    job.startDiscovery(app, roots);
    return true;
}

bool refreshDrives(const App& app, DriveJob& job) { return refreshDrives(app, job, currentSearchRoots()); }

}  // namespace lapsong
