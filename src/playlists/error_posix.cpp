#include "playlists/error.h"

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace lapsong {

Error osError(int errorNumber) {
    // strerrordesc_np ignores the locale, so the texts stay the same whatever the user's language.
    const char* description = strerrordesc_np(errorNumber);
    std::string text = description != nullptr ? description : fmt::format("Unknown error {}", errorNumber);
    std::string message = fmt::format("{} (os error {})", text, errorNumber);
    ErrorKind kind = ErrorKind::Other;
    switch (errorNumber) {
        case ENOENT: kind = ErrorKind::Missing; break;
        // A FUSE drive whose process ended, a device that went away under its mount, a failing read or write.
        case ENOTCONN:
        case ECONNABORTED:
        case ENODEV:
        case EIO: kind = ErrorKind::DriveGone; break;
        case ENOSPC: kind = ErrorKind::NoSpace; break;
        default: break;
    }
    return Error{message, kind, message};
}

}  // namespace lapsong
