// The user's number conventions from the locale (LC_ALL, LC_NUMERIC, LANG), read without
// switching the process's own locale, which stays "C" for everything else the program formats.
#include <langinfo.h>
#include <locale.h>

#include <string>

#include "playlists/translate.h"

namespace lapsong {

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

}  // namespace lapsong
