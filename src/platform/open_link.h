#pragma once

#include <string>

#include "playlists/error.h"

namespace lapsong {

// Hands an address to the system's default handler for it (GIO's default application for its
// scheme; ShellExecute on Windows) without waiting for it and without a shell in between. Fails,
// with the system's reason, when no handler could be started.
Result<void> openLink(const std::string& address);

}  // namespace lapsong
