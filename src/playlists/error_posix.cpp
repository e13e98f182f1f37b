#include "playlists/error.h"

#include <cstring>

#include <fmt/format.h>

namespace lapsong {

Error osError(int errorNumber) {
    // strerrordesc_np ignores the locale, so the texts stay the same whatever the user's language.
    const char* description = strerrordesc_np(errorNumber);
    std::string text = description != nullptr ? description : fmt::format("Unknown error {}", errorNumber);
    return Error{fmt::format("{} (os error {})", text, errorNumber)};
}

}  // namespace lapsong
