#pragma once

#include <string>

namespace lapsong {

// Hands an address to the system's default opener (xdg-open; ShellExecute on Windows) without
// waiting for it and without a shell in between. Failures are silent: the click simply has no effect.
void openLink(const std::string& address);

}  // namespace lapsong
