// Backups read as the local time they were made; other names as they are.
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "ui/backup_time.h"

namespace lapsong {
namespace {

// A time zone a fixed number of hours east of UTC.
ToLocalTime hoursEast(int hours) {
    return [hours](std::time_t moment) -> std::optional<std::tm> {
        const std::time_t shifted = moment + static_cast<std::time_t>(hours) * 3600;
        const std::tm* broken = std::gmtime(&shifted);
        if (broken == nullptr) return std::nullopt;
        return *broken;
    };
}

TEST(BackupTimeText, StampsReadAsLocalTimesAndOtherNamesAsTheyAre) {
    struct Case {
        std::string name;
        int hours;
        std::string shown;
    };
    const Case cases[] = {
        {"2026-12-16T13-28-46Z", 1, "Wed 16 Dec 2026, 14:28:46"},
        {"2026-12-16T13-28-46Z", 0, "Wed 16 Dec 2026, 13:28:46"},
        // Across midnight, a month and a year, both ways.
        {"2026-12-31T23-30-00Z", 2, "Fri 1 Jan 2027, 01:30:00"},
        {"2025-03-01T02-00-05Z", -5, "Fri 28 Feb 2025, 21:00:05"},
        {"2024-02-29T12-00-00Z", 0, "Thu 29 Feb 2024, 12:00:00"},
        // A second backup within one second carries its counter.
        {"2026-12-16T13-28-46Z-1", 0, "Wed 16 Dec 2026, 13:28:46 (1)"},
        {"2026-12-16T13-28-46Z-12", 0, "Wed 16 Dec 2026, 13:28:46 (12)"},
        // Not time stamps: shown as they are, repaired where they are not UTF-8.
        {"my backup", 1, "my backup"},
        {"2026-12-16T13-28-46Z-", 1, "2026-12-16T13-28-46Z-"},
        {"2026-12-16T13-28-46Z-x", 1, "2026-12-16T13-28-46Z-x"},
        {"2026-12-16T13-28-46", 1, "2026-12-16T13-28-46"},
        {"2026-13-16T13-28-46Z", 1, "2026-13-16T13-28-46Z"},
        {"2025-02-29T13-28-46Z", 1, "2025-02-29T13-28-46Z"},
        {"2026-12-16T24-00-00Z", 1, "2026-12-16T24-00-00Z"},
        {"2026-12-16T13-28-46Z.partial", 1, "2026-12-16T13-28-46Z.partial"},
        {"old caf\xE9", 1, "old caf\uFFFD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(backupTimeText(c.name, hoursEast(c.hours)), c.shown);
    }
}

TEST(BackupTimeText, AStampTheSystemCannotConvertIsShownAsItIs) {
    const auto never = [](std::time_t) -> std::optional<std::tm> { return std::nullopt; };
    EXPECT_EQ(backupTimeText("2026-12-16T13-28-46Z", never), "2026-12-16T13-28-46Z");
}

}  // namespace
}  // namespace lapsong
