// The user's number conventions from the regional settings.
#include <windows.h>

#include <string>

#include "playlists/translate.h"
#include "playlists/wide_text.h"

namespace lapsong {

std::string decimalSeparator() {
    static const std::string separator = [] {
        wchar_t text[8] = {};
        const int length = GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, text, 8);
        if (length <= 1) return std::string(".");
        return narrow(std::wstring_view(text, static_cast<std::size_t>(length - 1)));
    }();
    return separator;
}

}  // namespace lapsong
