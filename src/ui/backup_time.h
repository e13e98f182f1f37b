#pragma once

#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "playlists/translate.h"

// How a backup reads in the list: the moment it was made, in the user's own time.
namespace lapsong {

// Turns a UTC moment into the local calendar time; nothing when the system cannot.
using ToLocalTime = std::function<std::optional<std::tm>(std::time_t)>;
// The system's time zone (the C library's local time).
std::optional<std::tm> systemLocalTime(std::time_t moment);

// A backup named by the program ("YYYY-MM-DDThh-mm-ssZ", perhaps with "-N" after it) as the local
// date and time it was made, with " (N)" for a counter: in the conventions of `locale` (a language
// tag, dateTimeText), or, when it is empty or unknown to the system, in the program's English form
// "Tue 16 Dec 2026, 14:28:46". Any other name, or a stamp that is no real date, as it is (repaired
// where it is not UTF-8).
std::string backupTimeText(std::string_view name, const ToLocalTime& toLocal = systemLocalTime,
                           const std::string& locale = dateLocale());

// Backup times as wide as any the locale writes (every weekday, every month, two-digit days and
// a counter), for a column that holds them all.
const std::vector<std::string>& widestBackupTimes(const std::string& locale);

}  // namespace lapsong
