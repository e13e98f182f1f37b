// The backups section: free space under the heading, names shown repaired but used as the
// folders' own bytes, and "Delete" with its confirmation.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "playlists/backups.h"
#include "playlists/file_access.h"
#include "support/drive_fixture.h"
#include "support/loaded_app.h"
#include "ui/backup_time.h"
#include "ui/harness.h"
#include "ui/theme.h"

namespace lapsong {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using ::testing::ElementsAre;
using testing::FixtureDrive;
using testing::loadedApp;
using ::testing::MatchesRegex;
using testing::readFile;
using testing::WindowHarness;
using testing::writeFile;

// A fixed UTC moment. A backup made at it is listed under the stamp 2025-03-07T18-04-09Z, and
// later backups add whole seconds to it.
const sys_seconds kMarch7 = sys_days{2025y / March / 7} + 18h + 4min + 9s;

// The modal's question for a name. The tests use it to tell whether the dialog is open, and pass
// the repaired name where the folder's bytes are not UTF-8.
std::string question(std::string_view name) { return fmt::format("Delete the backup {}? It cannot be undone.", name); }

TEST(BackupList, ShowsTheFreeSpaceUnderTheHeading) {
    FixtureDrive drive({"Rock/a.mp3"});
    ASSERT_TRUE(createBackup(drive.root(), kMarch7).has_value());
    WindowHarness window(loadedApp(drive.root()));
    window.frames(2);

    const auto free = window.ui.labelsStartingWith("");
    std::vector<std::string> freeLines;
    // Keeps only the labels ending in the free-space wording; exactly one such line must exist.
    for (const auto& label : free) {
        if (label.ends_with(" free on the headphones")) freeLines.push_back(label);
    }
    ASSERT_EQ(freeLines.size(), 1U);
    // Only the form is checked, not the amount: digits, one decimal place, and one of three units.
    EXPECT_THAT(freeLines[0], MatchesRegex("[0-9]+\\.[0-9] (kB|MB|GB) free on the headphones"));
    const auto heading = window.ui.find("Backups");
    const auto line = window.ui.find(freeLines[0]);
    const auto firstRow = window.ui.find(backupTimeText("2025-03-07T18-04-09Z"));
    ASSERT_TRUE(heading && line && firstRow);
    // The bottoms are compared: heading, then the free-space line, then the first row.
    EXPECT_LT(heading->max.y, line->max.y);
    EXPECT_LT(line->max.y, firstRow->max.y);
}

TEST(BackupList, DeleteAsksFirstAndThenDeletesOnlyThatBackup) {
    FixtureDrive drive({"Rock/a.mp3"});
    // Written before the backups are made, so each holds a PL.TXT; the check on the newer one
    // shows it is left whole.
    writeFile(drive.system() / "PL.TXT", "[]");
    const auto older = createBackup(drive.root(), kMarch7);
    const auto newer = createBackup(drive.root(), kMarch7 + 1s);
    ASSERT_TRUE(older.has_value() && newer.has_value());
    WindowHarness window(loadedApp(drive.root()));
    window.frames(2);
    ASSERT_EQ(window.ui.findAll("Delete").size(), 2U);  // one per row, after its "Restore"
    // On the second row, Restore ends left of where Delete begins.
    EXPECT_LT(window.ui.findAll("Restore")[1].max.x, window.ui.findAll("Delete")[1].min.x);

    // Cancel, and Escape, keep the backup.
    ASSERT_TRUE(window.click("Delete", 1));
    window.frames(2);
    EXPECT_TRUE(window.ui.shows(question(*older)));
    // Cancel closes the modal without deleting.
    ASSERT_TRUE(window.click("Cancel"));
    window.frames(2);
    EXPECT_FALSE(window.ui.shows(question(*older)));
    ASSERT_TRUE(window.click("Delete", 1));
    window.frames(2);
    ASSERT_TRUE(window.ui.shows(question(*older)));
    window.pressKey(ImGuiKey_Escape);
    window.frames(2);
    EXPECT_FALSE(window.ui.shows(question(*older)));
    // After both dismissals the folder is still there and nothing was reported.
    EXPECT_TRUE(fs::exists(drive.backups() / *older));
    EXPECT_EQ(window.app.status.text, "");

    // The modal's own "Delete" is drawn after the rows' buttons.
    ASSERT_TRUE(window.click("Delete", 1));
    window.frames(2);
    ASSERT_EQ(window.ui.findAll("Delete").size(), 3U);
    // With the modal open the matches are the two row buttons and then the modal's, so index 2
    // confirms.
    ASSERT_TRUE(window.click("Delete", 2));
    // The deletion runs as drive work; this waits for it before the status and the folders are
    // checked.
    window.finishDriveWork();
    EXPECT_EQ(window.app.status.text, fmt::format("Deleted the backup {}. Safely eject your headphones now.", *older));
    // The app's list now holds only the newer backup.
    EXPECT_THAT(window.app.backups, ElementsAre(*newer));
    EXPECT_FALSE(fs::exists(drive.backups() / *older));
    EXPECT_EQ(readFile(drive.backups() / *newer / "PL.TXT"), "[]");
    window.frames(2);
    // After a redraw, neither the row nor the modal remains.
    EXPECT_FALSE(window.ui.shows(backupTimeText(*older)));
    EXPECT_FALSE(window.ui.shows(question(*older)));
}

TEST(BackupList, ABackupHoldingMoreThanFilesIsNotDeleted) {
    FixtureDrive drive({"Rock/a.mp3"});
    const auto backup = createBackup(drive.root(), kMarch7);
    ASSERT_TRUE(backup.has_value());
    // A folder inside the backup, which is not a backed-up file.
    fs::create_directory(drive.backups() / *backup / "notes");
    WindowHarness window(loadedApp(drive.root()));
    window.frames(2);

    // Only one row, so the first Delete is the row's; with the modal open, index 1 is the modal's.
    ASSERT_TRUE(window.click("Delete"));
    window.frames(2);
    ASSERT_TRUE(window.click("Delete", 1));
    window.finishDriveWork();
    // One more frame, so that the status is drawn before it is looked up.
    window.frames();

    EXPECT_EQ(window.app.status.text,
              fmt::format("{}: holds \"notes\", which is not a backed-up file, so nothing was deleted.",
                          (drive.backups() / *backup).string()));
    EXPECT_TRUE(fs::is_directory(drive.backups() / *backup / "notes"));
    // The backup stays on disk and in the list.
    EXPECT_THAT(window.app.backups, ElementsAre(*backup));
    const auto shown = window.ui.find(window.app.status.text);
    ASSERT_TRUE(shown.has_value());
    const auto colors = window.ui.colorsIn(shown->min, shown->max);
    // The status is drawn with the error text colour among its colours.
    EXPECT_NE(std::find(colors.begin(), colors.end(), theme::kErrorText), colors.end());
}

// A folder name that is not UTF-8 is shown repaired, and its buttons still find the folder.
TEST(BackupList, ANameThatIsNotUtf8ShowsRepairedAndRestoresAndDeletes) {
    FixtureDrive drive({"Rock/a.mp3"});
    // Written by hand, so the folder name can end in a lone 0xE9 byte, which is not valid UTF-8.
    writeFile(drive.backups() / "old caf\xE9" / "Rock.temp", "saved rock");
    writeFile(drive.backups() / "old caf\xE9" / "allsong.lst", readFile(drive.system() / "allsong.lst"));
    WindowHarness window(loadedApp(drive.root()));
    window.frames(2);
    // The invalid byte is shown as U+FFFD.
    const std::string shown = "old caf\uFFFD";
    ASSERT_TRUE(window.ui.shows(shown));

    ASSERT_TRUE(window.click("Restore"));
    window.finishDriveWork();
    EXPECT_EQ(window.app.status.text,
              fmt::format("Restored playlists from {}. Safely eject your headphones now.", shown));
    EXPECT_EQ(readFile(drive.system() / "Rock.temp"), "saved rock");

    // The restore's own backup comes first; the old one is the second row.
    window.frames(2);
    ASSERT_EQ(window.app.backups.size(), 2U);
    // The restore made a backup of its own, yet the list keeps the old folder's raw bytes.
    ASSERT_EQ(window.app.backups[1], "old caf\xE9");
    ASSERT_TRUE(window.click("Delete", 1));
    window.frames(2);
    EXPECT_TRUE(window.ui.shows(question(shown)));
    // Index 2 is the modal's confirm button.
    ASSERT_TRUE(window.click("Delete", 2));
    window.finishDriveWork();
    EXPECT_EQ(window.app.status.text, fmt::format("Deleted the backup {}. Safely eject your headphones now.", shown));
    // The deletion found the folder by its raw bytes.
    EXPECT_FALSE(fs::exists(drive.backups() / "old caf\xE9"));
}

}  // namespace
}  // namespace lapsong

namespace lapsong {
namespace {

// Each row reads as the local time; the folder's own name is in a tooltip and in the status.
TEST(BackupList, RowsReadAsLocalTimesWithTheFolderNameInATooltip) {
    FixtureDrive drive({"Rock/a.mp3"});
    const auto backup = createBackup(drive.root(), kMarch7);
    ASSERT_TRUE(backup.has_value());
    WindowHarness window(loadedApp(drive.root()));
    window.frames(2);
    const std::string time = backupTimeText(*backup);
    // The time text must differ from the folder name, or the check that the name is not shown
    // would prove nothing.
    ASSERT_NE(time, *backup);
    const auto row = window.ui.find(time);
    ASSERT_TRUE(row.has_value());
    // The row shows only the time, not the folder name.
    EXPECT_FALSE(window.ui.shows(*backup));

    window.moveTo(row->center());
    window.frames(2);
    const auto tip = window.ui.find(*backup);
    ASSERT_TRUE(tip.has_value());
    // Hovering draws the folder name in a window whose name contains "Tooltip".
    EXPECT_NE(tip->window.find("Tooltip"), std::string::npos);

    ASSERT_TRUE(window.click("Restore"));
    window.finishDriveWork();
    EXPECT_EQ(window.app.status.text,
              fmt::format("Restored playlists from {}. Safely eject your headphones now.", *backup));
}

// A restore adds its own backup at the top of the list; the rows under the pointer stay where
// they are, so a second click lands on the same backup's button; once the pointer leaves, the
// new row shows at the top.
TEST(BackupList, ARestoreLeavesTheRowsUnderThePointerInPlace) {
    FixtureDrive drive({"Rock/a.mp3"});
    writeFile(drive.system() / "PL.TXT", "[]");
    std::vector<std::string> made;
    for (int i = 0; i < 3; ++i) {
        // One second apart, so the three stamps differ. Shown newest first, they list as made[2],
        // made[1], made[0].
        const auto backup = createBackup(drive.root(), kMarch7 + seconds(i));
        ASSERT_TRUE(backup.has_value());
        made.push_back(*backup);
    }
    WindowHarness window(loadedApp(drive.root()));
    window.frames(2);
    const std::string target = backupTimeText(made[1]);  // the second row
    const auto before = window.ui.find(target);
    ASSERT_TRUE(before.has_value());
    const auto restores = window.ui.findAll("Restore");
    ASSERT_EQ(restores.size(), 3U);
    // The centre of the second row's Restore, which is made[1]'s row.
    const ImVec2 pointer = restores[1].center();

    window.clickAt(pointer);
    window.finishDriveWork();
    // The restore added a fourth backup.
    ASSERT_EQ(window.app.backups.size(), 4U);
    // For three frames, while the pointer stays, the target row keeps its original top.
    for (int frame = 0; frame < 3; ++frame) {
        window.frames();
        const auto after = window.ui.find(target);
        ASSERT_TRUE(after.has_value());
        EXPECT_EQ(after->min.y, before->min.y);
    }
    // The same place restores the same backup again.
    window.clickAt(pointer);
    window.finishDriveWork();
    EXPECT_EQ(window.app.status.text,
              fmt::format("Restored playlists from {}. Safely eject your headphones now.", made[1]));

    // The pointer moves to the window's corner, away from the list.
    window.moveTo(ImVec2(1.0f, 1.0f));
    window.frames(3);
    const auto newest = window.ui.find(backupTimeText(window.app.backups[0]));
    const auto moved = window.ui.find(target);
    ASSERT_TRUE(newest && moved);
    // Once the pointer has left, the new backup sits at the top and the target row has moved down.
    EXPECT_LT(newest->min.y, moved->min.y);
    EXPECT_GT(moved->min.y, before->min.y);
}

}  // namespace
}  // namespace lapsong
