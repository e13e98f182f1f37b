/*
 * Turns a backup name stamped "YYYY-MM-DDThh-mm-ssZ", perhaps with "-N" after it, into a local
 * date and time text. parseStamp matches the name against a fixed shape and checks each field and
 * the calendar date. This yields a UTC moment and the counter's digits. backupTimeText converts
 * the moment through the given ToLocalTime and formats it in dateTimeIn, which tries the system's
 * formatter for the locale and falls back to the English form. widestBackupTimes formats a fixed
 * set of dates once for each locale and keeps them for the rest of the run.
 */
#include "ui/backup_time.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <charconv>
#include <map>

#include "playlists/utf8.h"

namespace lapsong {
namespace {

// The program's own English form, for an English window or a locale the system cannot format.
constexpr std::array<std::string_view, 7> kWeekdays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::optional<int> number(std::string_view digits) {
    int value = 0;
    // Digits only, because from_chars would also accept a leading minus, as in "-5"; a value too
    // large for int fails in from_chars and also gives nothing.
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

struct Stamp {
    std::chrono::sys_seconds moment;
    std::string_view counter;  // the digits after "-", or empty
};

std::optional<Stamp> parseStamp(std::string_view name) {
    using namespace std::chrono;
    constexpr std::string_view kShape = "0000-00-00T00-00-00Z";
    if (name.size() < kShape.size()) return std::nullopt;
    for (std::size_t i = 0; i < kShape.size(); ++i) {
        // A '0' in the shape accepts any byte here, and number() checks the digits later; every
        // other character must match exactly.
        if (kShape[i] != '0' && name[i] != kShape[i]) return std::nullopt;
    }
    const auto field = [name](std::size_t at, std::size_t length) { return number(name.substr(at, length)); };
    const auto year = field(0, 4), month = field(5, 2), day = field(8, 2);
    const auto hour = field(11, 2), minute = field(14, 2), second = field(17, 2);
    if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
    const year_month_day date{std::chrono::year(*year), std::chrono::month(static_cast<unsigned>(*month)),
                              std::chrono::day(static_cast<unsigned>(*day))};
    // ok() rejects dates that do not exist, such as 2026-02-30 or month 13. A leap second (60) is
    // rejected too.
    if (!date.ok() || *hour > 23 || *minute > 59 || *second > 59) return std::nullopt;
    std::string_view counter = name.substr(kShape.size());
    if (!counter.empty()) {
        // A counter needs "-" and at least one digit, so "-" alone or "x1" fails. It stays as
        // written, so "-007" shows as " (007)".
        if (counter.size() < 2 || counter[0] != '-') return std::nullopt;
        counter.remove_prefix(1);
        if (counter.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    }
    // sys_days reads the stamp as UTC, which toLocal then moves into local time.
    return Stamp{sys_days(date) + hours(*hour) + minutes(*minute) + seconds(*second), counter};
}

std::string dateTimeIn(const std::tm& local, const std::string& locale) {
    if (!locale.empty()) {
        // An empty locale, or one the system's formatter rejects, falls through to the English
        // form.
        if (auto text = dateTimeText(local, locale)) return std::move(*text);
    }
    // The indexes rely on backupTimeText having checked tm_wday as 0-6 and tm_mon as 0-11.
    return fmt::format("{} {} {} {}, {:02}:{:02}:{:02}", kWeekdays[static_cast<std::size_t>(local.tm_wday)],
                       local.tm_mday, kMonths[static_cast<std::size_t>(local.tm_mon)], local.tm_year + 1900,
                       local.tm_hour, local.tm_min, local.tm_sec);
}

}  // namespace

std::optional<std::tm> systemLocalTime(std::time_t moment) {
    // Called on the window's thread only, so the C library's shared result is safe to copy.
    const std::tm* local = std::localtime(&moment);
    if (local == nullptr) return std::nullopt;
    return *local;
}

std::string backupTimeText(std::string_view name, const ToLocalTime& toLocal, const std::string& locale) {
    const std::optional<Stamp> stamp = parseStamp(name);
    if (!stamp) return toValidUtf8(name);
    const std::optional<std::tm> local = toLocal(std::chrono::system_clock::to_time_t(stamp->moment));
    // toLocal can be any function, so the fields used as array indexes are checked here before
    // dateTimeIn reads them.
    if (!local || local->tm_wday < 0 || local->tm_wday > 6 || local->tm_mon < 0 || local->tm_mon > 11) {
        return toValidUtf8(name);
    }
    std::string text = dateTimeIn(*local, locale);
    if (!stamp->counter.empty()) text += fmt::format(" ({})", stamp->counter);
    return text;
}

const std::vector<std::string>& widestBackupTimes(const std::string& locale) {
    static std::map<std::string, std::vector<std::string>> made;
    if (const auto found = made.find(locale); found != made.end()) return found->second;
    using namespace std::chrono;
    std::vector<std::string> texts;
    // The last week of each month: every weekday and every month name, with two-digit days.
    for (unsigned monthNumber = 1; monthNumber <= 12; ++monthNumber) {
        // Days 22 to 28 are seven days in a row, so each month shows every weekday once, and all
        // of them have two digits.
        for (unsigned dayNumber = 22; dayNumber <= 28; ++dayNumber) {
            const year_month_day date{year(2026), month(monthNumber), day(dayNumber)};
            std::tm fields{};
            fields.tm_year = 2026 - 1900;
            fields.tm_mon = static_cast<int>(monthNumber) - 1;
            fields.tm_mday = static_cast<int>(dayNumber);
            // c_encoding counts from 0 for Sunday, which is the numbering tm_wday and kWeekdays
            // use.
            fields.tm_wday = static_cast<int>(weekday(sys_days(date)).c_encoding());
            fields.tm_hour = 20;
            fields.tm_min = 48;
            fields.tm_sec = 58;
            // " (00)" adds the width of a two-digit counter to each sample.
            texts.push_back(dateTimeIn(fields, locale) + " (00)");
        }
    }
    // References stay valid after later insertions, because std::map never moves its elements.
    return made.emplace(locale, std::move(texts)).first->second;
}

}  // namespace lapsong
