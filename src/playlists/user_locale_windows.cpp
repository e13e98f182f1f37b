// The user's conventions from the regional settings, through the system's own formatters.
#include <windows.h>

#include <algorithm>
#include <string>

#include "playlists/translate.h"
#include "playlists/wide_text.h"

namespace lapsong {
namespace {

// The language tag for a catalog language such as "pt_BR": "pt-BR".
std::string tagOf(std::string name) {
    std::replace(name.begin(), name.end(), '_', '-');
    return name;
}

// Every run of `from` in a date picture, outside quoted text, as `to`; not where quoted text
// follows at once, which may be an ending for the full word (Finnish "MMMM'ta'").
std::wstring replaceInPicture(std::wstring picture, std::wstring_view from, std::wstring_view to) {
    bool quoted = false;
    for (std::size_t i = 0; i < picture.size();) {
        const std::wstring_view rest = std::wstring_view(picture).substr(i);
        if (picture[i] == L'\'') {
            quoted = !quoted;
            ++i;
        } else if (!quoted && rest.starts_with(from) && !rest.substr(from.size()).starts_with(L"'")) {
            picture.replace(i, from.size(), to);
            i += to.size();
        } else {
            ++i;
        }
    }
    return picture;
}

}  // namespace

std::string decimalSeparator() {
    static const std::string separator = [] {
        wchar_t text[8] = {};
        const int length = GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, text, 8);
        if (length <= 1) return std::string(".");
        return narrow(std::wstring_view(text, static_cast<std::size_t>(length - 1)));
    }();
    return separator;
}

std::string dateLocale() {
    const std::string language = tagOf(catalogLanguage());
    if (language.empty() || language == "en" || language.starts_with("en-")) return {};
    // The user's regional format, where it is in the window's language, names the region too.
    wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
    const int length = GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH);
    const std::string user = length > 1 ? narrow(std::wstring_view(name, static_cast<std::size_t>(length - 1))) : "";
    return user.starts_with(language + "-") ? user : language;
}

std::optional<std::string> dateTimeText(const std::tm& time, const std::string& locale) {
    // A language alone ("de") as the system's own locale for it ("de-DE").
    wchar_t resolved[LOCALE_NAME_MAX_LENGTH] = {};
    const std::wstring name = ResolveLocaleName(widen(locale).c_str(), resolved, LOCALE_NAME_MAX_LENGTH) > 1
                                  ? std::wstring(resolved)
                                  : widen(locale);
    // The locale's long date, with the weekday and the month abbreviated.
    wchar_t longDate[96] = {};
    const int pictureLength = GetLocaleInfoEx(name.c_str(), LOCALE_SLONGDATE, longDate, 96);
    if (pictureLength <= 1) return std::nullopt;
    std::wstring picture(longDate, static_cast<std::size_t>(pictureLength - 1));
    picture = replaceInPicture(replaceInPicture(std::move(picture), L"dddd", L"ddd"), L"MMMM", L"MMM");

    SYSTEMTIME fields{};
    fields.wYear = static_cast<WORD>(time.tm_year + 1900);
    fields.wMonth = static_cast<WORD>(time.tm_mon + 1);
    fields.wDayOfWeek = static_cast<WORD>(time.tm_wday);
    fields.wDay = static_cast<WORD>(time.tm_mday);
    fields.wHour = static_cast<WORD>(time.tm_hour);
    fields.wMinute = static_cast<WORD>(time.tm_min);
    fields.wSecond = static_cast<WORD>(time.tm_sec);
    wchar_t date[128] = {};
    wchar_t clock[64] = {};
    const int dateLength = GetDateFormatEx(name.c_str(), 0, &fields, picture.c_str(), date, 128, nullptr);
    const int clockLength = GetTimeFormatEx(name.c_str(), TIME_FORCE24HOURFORMAT, &fields, nullptr, clock, 64);
    if (dateLength <= 1 || clockLength <= 1) return std::nullopt;
    return narrow(std::wstring_view(date, static_cast<std::size_t>(dateLength - 1))) + ", " +
           narrow(std::wstring_view(clock, static_cast<std::size_t>(clockLength - 1)));
}

}  // namespace lapsong
