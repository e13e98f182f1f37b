#include <windows.h>
// After windows.h: libintl's header declares wbindtextdomain only where wchar_t paths exist.
#include <libintl.h>

#include <filesystem>
#include <string>

#include "platform/language.h"
#include "playlists/translate.h"

namespace lapsong {

void useUserLanguage() {
    // libintl finds the language itself: LANGUAGE, LC_ALL, LC_MESSAGES or LANG when set, else the
    // user's display languages (GetUserPreferredUILanguages).
    std::wstring program(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, program.data(), static_cast<DWORD>(program.size()));
        if (length == 0) return;
        if (length < program.size()) {
            program.resize(length);
            break;
        }
        program.resize(program.size() * 2);
    }
    // The wide form: the program may lie in a folder whose name the ANSI code page cannot spell.
    wbindtextdomain(kTextDomain, catalogFolder(std::filesystem::path(program).parent_path()).c_str());
    bind_textdomain_codeset(kTextDomain, "UTF-8");
}

}  // namespace lapsong
