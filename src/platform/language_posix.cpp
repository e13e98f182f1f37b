#include <libintl.h>
#include <locale.h>

#include <filesystem>
#include <system_error>

#include "platform/language.h"
#include "playlists/translate.h"

namespace lapsong {

void useUserLanguage() {
    // A locale that is not installed leaves "C", where gettext ignores LANGUAGE; C.UTF-8 is always
    // there, so LANGUAGE still chooses the texts.
    if (setlocale(LC_MESSAGES, "") == nullptr) setlocale(LC_MESSAGES, "C.UTF-8");
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) bindtextdomain(kTextDomain, catalogFolder(program.parent_path()).c_str());
    // The catalogs are UTF-8 and so is everything the window draws, whatever the locale's charset.
    bind_textdomain_codeset(kTextDomain, "UTF-8");
}

}  // namespace lapsong
