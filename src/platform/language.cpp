/*
 * Picks the catalog folder for a program folder.
 */
#include "platform/language.h"

#include <system_error>

namespace lapsong {

std::filesystem::path catalogFolder(const std::filesystem::path& programFolder) {
    std::error_code error;
    std::filesystem::path beside = programFolder / "locale";
    // An error while checking counts as absent, so the installed path is used.
    if (std::filesystem::is_directory(beside, error)) return beside;
    return programFolder.parent_path() / "share" / "locale";
}

}  // namespace lapsong
