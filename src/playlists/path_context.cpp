/*
 * Prefixes an error's message with the displayed path, keeping its kind and system text.
 */
#include <fmt/format.h>

#include "playlists/file_access.h"

namespace lapsong {

Error withPathContext(const Error& error, const std::filesystem::path& path) {
    return Error{fmt::format("{}: {}", displayPath(path), error.message), error.kind, error.systemText};
}

}  // namespace lapsong
