// The user's conventions from the locale, read without switching the process's own locale, which
// stays "C" for everything else the program formats. Dates through ICU's patterns for the locale.
#include <langinfo.h>
#include <locale.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "playlists/translate.h"

namespace lapsong {
namespace {

// The language tag for a locale name such as "de_AT.UTF-8@euro": "de-AT".
std::string tagOf(std::string name) {
    name = name.substr(0, name.find_first_of(".@"));
    std::replace(name.begin(), name.end(), '_', '-');
    return name;
}

// Made once per locale: building a formatter loads the locale's data.
icu::SimpleDateFormat* formatterFor(const std::string& locale) {
    static std::map<std::string, std::unique_ptr<icu::SimpleDateFormat>> made;
    if (const auto found = made.find(locale); found != made.end()) return found->second.get();
    std::unique_ptr<icu::SimpleDateFormat> formatter;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale icuLocale = icu::Locale::forLanguageTag(locale, status);
    if (U_SUCCESS(status) && !icuLocale.isBogus()) {
        const std::unique_ptr<icu::DateTimePatternGenerator> generator(
            icu::DateTimePatternGenerator::createInstance(icuLocale, status));
        // Weekday, day, abbreviated month, year; 24-hour time with seconds: the locale orders them
        // and adds its own words and punctuation.
        const icu::UnicodeString pattern =
            U_SUCCESS(status) ? generator->getBestPattern(icu::UnicodeString(u"EEEdMMMyHHmmss"), status)
                              : icu::UnicodeString();
        if (U_SUCCESS(status)) {
            formatter = std::make_unique<icu::SimpleDateFormat>(pattern, icuLocale, status);
            // The fields are already the local time: read them back unshifted.
            if (U_SUCCESS(status)) formatter->setTimeZone(*icu::TimeZone::getGMT());
            if (U_FAILURE(status)) formatter.reset();
        }
    }
    return made.emplace(locale, std::move(formatter)).first->second.get();
}

}  // namespace

std::string decimalSeparator() {
    static const std::string separator = [] {
        const locale_t user = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr));
        if (user == static_cast<locale_t>(nullptr)) return std::string(".");
        const char* radix = nl_langinfo_l(RADIXCHAR, user);
        std::string text = radix != nullptr && *radix != '\0' ? radix : ".";
        freelocale(user);
        return text;
    }();
    return separator;
}

std::string dateLocale() {
    const std::string language = tagOf(catalogLanguage());
    if (language.empty() || language == "en" || language.starts_with("en-")) return {};
    // The messages locale, which chose the language, may also name the user's region.
    const char* messages = setlocale(LC_MESSAGES, nullptr);
    const std::string user = messages != nullptr ? tagOf(messages) : std::string();
    return user.starts_with(language + "-") ? user : language;
}

std::optional<std::string> dateTimeText(const std::tm& time, const std::string& locale) {
    using namespace std::chrono;
    static std::mutex mutex;
    const std::lock_guard lock(mutex);
    icu::SimpleDateFormat* formatter = formatterFor(locale);
    if (formatter == nullptr) return std::nullopt;
    const year_month_day date{year(time.tm_year + 1900), month(static_cast<unsigned>(time.tm_mon + 1)),
                              day(static_cast<unsigned>(time.tm_mday))};
    if (!date.ok()) return std::nullopt;
    const sys_seconds moment = sys_days(date) + hours(time.tm_hour) + minutes(time.tm_min) + seconds(time.tm_sec);
    icu::UnicodeString text;
    formatter->format(static_cast<UDate>(duration_cast<milliseconds>(moment.time_since_epoch()).count()), text);
    std::string utf8;
    text.toUTF8String(utf8);
    return utf8;
}

}  // namespace lapsong
