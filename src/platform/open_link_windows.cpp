#include "platform/open_link.h"

#include <windows.h>
#include <shellapi.h>

#include "playlists/wide_text.h"

namespace lapsong {

// The system's default handler for the address (the web browser for a web page).
Result<void> openLink(const std::string& address) {
    SetLastError(ERROR_SUCCESS);
    const auto started = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", widen(address).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    if (started > 32) return {};
    // The shell sets the system's error; its own small return codes are the fallback.
    const DWORD error = GetLastError();
    return fail(osError(static_cast<int>(error != ERROR_SUCCESS ? error : static_cast<DWORD>(started))));
}

}  // namespace lapsong
