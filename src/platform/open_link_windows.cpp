#include "platform/open_link.h"

#include <windows.h>
#include <shellapi.h>

#include "playlists/wide_text.h"

namespace lapsong {

// The system's default handler for the address (the web browser for a web page). Failures are
// silent, as elsewhere.
void openLink(const std::string& address) {
    ShellExecuteW(nullptr, L"open", widen(address).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

}  // namespace lapsong
