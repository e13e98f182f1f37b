#pragma once

// The texts the window shows, in the user's language through gettext's catalogs (domain
// "lapsong"); the English text is the message identifier and is what shows without a catalog.
// Texts written on the drive never go through here.
//
// po/update-template.sh extracts every call below: the English texts must be literals at the call.
#include <fmt/format.h>

#include <ctime>
#include <optional>
#include <string>

namespace lapsong {

inline constexpr const char* kTextDomain = "lapsong";

// gettext
const char* tr(const char* english);
// ngettext: the form for `count` ("{} songs"). English may use one text for both forms.
const char* trn(const char* one, const char* many, unsigned long count);
// pgettext: one English word with two meanings, told apart by `context`.
const char* trc(const char* context, const char* english);

// A translated text that is also a format string. A catalog whose placeholders do not match
// (msgfmt checks them, a hand-edited .mo might not) falls back to the English text.
std::string formatTranslated(const char* english, const char* translated, fmt::format_args args);

template <typename... Args>
std::string trFormat(const char* english, const Args&... args) {
    return formatTranslated(english, tr(english), fmt::make_format_args(args...));
}

template <typename... Args>
std::string trnFormat(const char* one, const char* many, unsigned long count, const Args&... args) {
    return formatTranslated(count == 1 ? one : many, trn(one, many, count), fmt::make_format_args(args...));
}

// The language of the catalog the texts come from ("de", "pt_BR"), as its header names it; empty
// while they are the English ones (no catalog for the user's language).
std::string catalogLanguage();

// The user's decimal separator where the system's formatter knows it ("." otherwise):
// user_locale_posix.cpp, user_locale_windows.cpp.
std::string decimalSeparator();

// The locale whose conventions the window's dates follow, as a language tag ("de", "de-AT"): the
// window's language, in the user's own region where the user's locale is in that language. Empty
// while the window is in English: its dates keep the program's own English form.
std::string dateLocale();

// The calendar time `time`, its fields as they stand (no time zone is applied), as `locale` (a
// language tag) writes a weekday, a day, an abbreviated month and a year, and a 24-hour time with
// seconds. Nothing when the system's formatter cannot.
std::optional<std::string> dateTimeText(const std::tm& time, const std::string& locale);

}  // namespace lapsong
