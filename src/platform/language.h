#pragma once

// The language of the window's texts: the user's, where Lapsong has a catalog for it, English
// otherwise. language_posix.cpp, language_windows.cpp.
#include <filesystem>

namespace lapsong {

// Once at start, before any text is shown. Linux: the locale's messages category (LANGUAGE,
// LC_ALL, LC_MESSAGES, LANG); Windows: libintl asks for the user's display languages. Only the
// messages category changes: everything else the program formats stays as in the "C" locale.
void useUserLanguage();

// Where the compiled catalogs (<ll>/LC_MESSAGES/lapsong.mo) lie for a program in `programFolder`:
// a "locale" folder beside it (the build folder, the Windows zip), else the installed
// "../share/locale".
std::filesystem::path catalogFolder(const std::filesystem::path& programFolder);

}  // namespace lapsong
