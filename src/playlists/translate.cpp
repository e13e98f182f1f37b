#include "playlists/translate.h"

#include <libintl.h>

#include <cstring>
#include <string>
#include <string_view>

namespace lapsong {

const char* tr(const char* english) { return dgettext(kTextDomain, english); }

const char* trn(const char* one, const char* many, unsigned long count) {
    return dngettext(kTextDomain, one, many, count);
}

const char* trc(const char* context, const char* english) {
    // gettext's own pgettext: the context and the text joined by U+0004; without a translation
    // gettext hands back the joined key, and the English text is what shows.
    std::string key = std::string(context) + '\004' + english;
    const char* translated = dgettext(kTextDomain, key.c_str());
    return translated == key.c_str() || std::strcmp(translated, key.c_str()) == 0 ? english : translated;
}

std::string catalogLanguage() {
    // The catalog's header is the translation of the empty text; without a catalog it stays empty.
    const std::string_view header = dgettext(kTextDomain, "");
    constexpr std::string_view kField = "Language:";
    std::size_t at = header.starts_with(kField) ? 0 : header.find("\n" + std::string(kField));
    if (at == std::string_view::npos) return {};
    if (header[at] == '\n') ++at;
    std::string_view value = header.substr(at + kField.size());
    value = value.substr(0, value.find('\n'));
    const auto first = value.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    value = value.substr(first);
    return std::string(value.substr(0, value.find_last_not_of(" \t\r") + 1));
}

std::string formatTranslated(const char* english, const char* translated, fmt::format_args args) {
    if (translated != english) {
        try {
            return fmt::vformat(translated, args);
        } catch (const fmt::format_error&) {  // NOLINT(bugprone-empty-catch)
            // A broken translation: the English text below.
        }
    }
    return fmt::vformat(english, args);
}

}  // namespace lapsong
