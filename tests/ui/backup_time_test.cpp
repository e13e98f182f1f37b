// Backups read as the local time they were made; other names as they are.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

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

// Where each of `parts` first occurs in `text`, searching on after the one before; npos when one
// is missing.
std::vector<std::size_t> placesInOrder(const std::string& text, const std::vector<std::string>& parts) {
    std::vector<std::size_t> places;
    std::size_t from = 0;
    for (const std::string& part : parts) {
        const std::size_t at = text.find(part, from);
        places.push_back(at);
        if (at == std::string::npos) break;
        from = at + part.size();
    }
    return places;
}

// In the window's language the date follows that language's conventions: its own weekday and
// month words, its order of day and month, a 24-hour clock. Checked against what speakers write,
// not against the formatter's own tables.
TEST(BackupTimeText, StampsReadInTheConventionsOfTheWindowsLanguage) {
    struct Case {
        std::string name;
        std::string locale;
        // In this order: weekday, day, month, year, hour, minutes, seconds.
        std::vector<std::string> parts;
    };
    const Case cases[] = {
        {"2026-12-16T13-28-46Z", "de", {"Mi", "16", "Dez", "2026", "14", "28", "46"}},
        {"2026-12-16T13-28-46Z", "fr", {"mer", "16", "déc", "2026", "14", "28", "46"}},
        {"2026-12-16T13-28-46Z", "fi", {"ke", "16", "joulu", "2026", "14", "28", "46"}},
        // Austrian German has its own January.
        {"2026-01-14T08-05-09Z", "de-AT", {"Mi", "14", "Jän", "2026", "09", "05", "09"}},
        // The counter of a second backup within one second stays the program's own.
        {"2026-12-16T22-28-46Z-1", "de", {"Mi", "16", "Dez", "2026", "23", "28", "46", " (1)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale + " " + c.name);
        const std::string shown = backupTimeText(c.name, hoursEast(1), c.locale);
        const auto places = placesInOrder(shown, c.parts);
        EXPECT_EQ(places.size(), c.parts.size()) << shown;
        EXPECT_EQ(std::count(places.begin(), places.end(), std::string::npos), 0) << shown;
        EXPECT_EQ(shown.find("Wed"), std::string::npos) << shown;
        EXPECT_EQ(shown.find("Dec"), std::string::npos) << shown;
        EXPECT_TRUE(shown.ends_with(c.parts.back())) << shown;
    }
    // In English, or with no locale the system can format, the program's own form, byte for byte.
    EXPECT_EQ(backupTimeText("2026-12-16T13-28-46Z", hoursEast(1), ""), "Wed 16 Dec 2026, 14:28:46");
    EXPECT_EQ(backupTimeText("2026-12-16T13-28-46Z-1", hoursEast(1), ""), "Wed 16 Dec 2026, 14:28:46 (1)");
    // Names that are not time stamps stay as they are in every language.
    EXPECT_EQ(backupTimeText("my backup", hoursEast(1), "de"), "my backup");
}

TEST(BackupTimeText, AStampTheSystemCannotConvertIsShownAsItIs) {
    const auto never = [](std::time_t) -> std::optional<std::tm> { return std::nullopt; };
    EXPECT_EQ(backupTimeText("2026-12-16T13-28-46Z", never), "2026-12-16T13-28-46Z");
}

}  // namespace
}  // namespace lapsong
