// "Eject" as a state rule: when it may start, what the system's answer does to App, and that the
// system's eject runs on the job, never on the window's thread. The system itself is a stand-in
// here; tests/e2e/eject_test.sh ejects real mounts.

#include <gtest/gtest.h>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/drive_job.h"
#include "app/drive_work.h"
#include "support/drive_fixture.h"
#include "support/loaded_app.h"
#include "support/tree_snapshot.h"

namespace lapsong {
namespace {

namespace fs = std::filesystem;
using testing::FixtureDrive;
using testing::loadedApp;
using testing::snapshotTree;

using EjectAnswer = std::expected<void, EjectError>;

// A system's eject that answers as told and remembers what it was asked, and on which thread.
struct StandInEject {
    EjectAnswer answer;
    std::vector<fs::path> asked;
    std::optional<std::thread::id> thread;

    EjectDrive function() {
        return [this](const fs::path& drive) {
            asked.push_back(drive);
            thread = std::this_thread::get_id();
            return answer;
        };
    }
};

TEST(Eject, WhatTheSystemsAnswerDoesToTheWindow) {
    struct Case {
        const char* what;
        EjectAnswer answer;
        Status status;
        bool disconnected;
    };
    const std::vector<Case> cases = {
        {"ejected", {}, successStatus("You can unplug the headphones now."), true},
        {"busy", std::unexpected(EjectError{true, "used by sleep (process 812)"}),
         failureStatusOf("The headphones are busy: used by sleep (process 812). Close what uses them and try again."),
         false},
        {"refused otherwise", std::unexpected(EjectError{false, "Operation not permitted (os error 1)"}),
         failureStatusOf("Something went wrong: Operation not permitted (os error 1)"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FixtureDrive drive({"Rock/a.mp3", "Rock/b.mp3"});
        App app = loadedApp(drive.root());
        app.backups = {"2025-01-01T00-00-00Z"};
        app.backupToDelete = "2025-01-01T00-00-00Z";
        const LoadedLibrary before = std::get<LoadedLibrary>(app.library);
        ASSERT_TRUE(app.freeSpace.has_value());
        StandInEject system{c.answer, {}, {}};

        ejectDriveAction(app, system.function());
        EXPECT_EQ(system.asked, std::vector<fs::path>{drive.root()});
        EXPECT_EQ(app.status, c.status);
        EXPECT_EQ(app.driveDisconnected, c.disconnected);
        // The plan and the backups stay on show either way; dimmed once the drive is gone.
        EXPECT_EQ(std::get<LoadedLibrary>(app.library), before);
        EXPECT_EQ(app.backups, std::vector<std::string>{"2025-01-01T00-00-00Z"});
        EXPECT_EQ(app.drivePath, drive.root());
        EXPECT_EQ(app.freeSpace.has_value(), !c.disconnected);
        EXPECT_EQ(app.backupToDelete.has_value(), !c.disconnected);
        EXPECT_EQ(mayWrite(app), !c.disconnected);
        EXPECT_EQ(mayEject(app), !c.disconnected);
    }
}

// Once let go, nothing starts on the drive, not even in the same folder mounted again under the
// window, until it is loaded again; loaded again, the user's orders come back.
TEST(Eject, AnEjectedDriveIsWrittenAgainOnlyOnceLoadedAgain) {
    FixtureDrive drive({"Rock/a.mp3", "Rock/b.mp3"});
    App app = loadedApp(drive.root());
    setSortMode(loadedLibrary(app)->folders[0], *folderOrder(app, 0), SortMode::NameDescending);
    StandInEject system;
    ejectDriveAction(app, system.function());
    ASSERT_TRUE(app.driveDisconnected);

    const auto onDrive = snapshotTree(drive.root());
    DriveJob job({}, system.function());
    job.startCreate(app);
    job.startRestore(app, "2025-01-01T00-00-00Z");
    job.startEject(app);
    EXPECT_FALSE(job.busy());
    ejectDriveAction(app, system.function());
    EXPECT_EQ(system.asked.size(), 1U);
    EXPECT_EQ(snapshotTree(drive.root()), onDrive);

    loadDrive(app, drive.root());
    EXPECT_FALSE(app.driveDisconnected);
    EXPECT_EQ(folderOrder(app, 0)->sortMode, SortMode::NameDescending);
    EXPECT_TRUE(mayEject(app));
}

// A drive that went away before the click is not looked for elsewhere: the system is not asked,
// and the window says it was disconnected.
TEST(Eject, ADriveGoneBeforeTheEjectIsNotAskedFor) {
    FixtureDrive drive({"Rock/a.mp3"});
    App app = loadedApp(drive.root());
    const fs::path away = drive.root().string() + "-unplugged";
    fs::rename(drive.root(), away);
    fs::create_directory(drive.root());  // the empty mount folder left behind
    StandInEject system;

    ejectDriveAction(app, system.function());
    fs::remove(drive.root());
    fs::rename(away, drive.root());
    EXPECT_TRUE(system.asked.empty());
    EXPECT_EQ(app.status, disconnectedStatus());
    EXPECT_TRUE(app.driveDisconnected);
}

TEST(Eject, RunsOnTheJobWhenADriveIsChosenAndConnectedAndNothingElseRuns) {
    FixtureDrive drive({"Rock/a.mp3"});
    StandInEject system;
    DriveJob job({}, system.function());
    App none;
    EXPECT_FALSE(job.mayStartEject(none));
    job.startEject(none);
    EXPECT_FALSE(job.busy());

    App app = loadedApp(drive.root());
    EXPECT_FALSE(DriveJob().mayStartEject(app));  // no system's eject to run
    ASSERT_TRUE(job.mayStartEject(app));
    job.startLoad(drive.root());
    EXPECT_FALSE(job.mayStartEject(app));  // another operation runs
    job.startEject(app);
    job.waitUntilEnded();
    ASSERT_TRUE(job.applyFinished(app));
    EXPECT_TRUE(system.asked.empty());

    job.startEject(app);
    EXPECT_TRUE(job.busy());
    EXPECT_EQ(job.statusText(), "Ejecting the headphones…");
    EXPECT_FALSE(job.progressBar().has_value());
    EXPECT_TRUE(job.mayClose());  // nothing of ours is written: the job's end waits for it
    job.waitUntilEnded();
    ASSERT_TRUE(job.applyFinished(app));
    EXPECT_EQ(system.asked, std::vector<fs::path>{drive.root()});
    ASSERT_TRUE(system.thread.has_value());
    EXPECT_NE(*system.thread, std::this_thread::get_id());
    EXPECT_EQ(app.status, successStatus("You can unplug the headphones now."));
    EXPECT_TRUE(app.driveDisconnected);
}

}  // namespace
}  // namespace lapsong
