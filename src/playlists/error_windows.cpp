#include "playlists/error.h"

#include <windows.h>

#include <fmt/format.h>

#include "playlists/wide_text.h"

namespace lapsong {

// The number is a Windows system error code (GetLastError). The description is asked for in
// English, whatever the user's language, so texts stay the same everywhere; a system without the
// English texts gives its own language.
Error osError(int errorNumber) {
    const auto code = static_cast<DWORD>(errorNumber);
    constexpr DWORD kFlags =
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    wchar_t* buffer = nullptr;
    DWORD length = FormatMessageW(kFlags, nullptr, code, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                                  reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    if (length == 0) {
        length = FormatMessageW(kFlags, nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    }
    std::string description;
    if (length != 0 && buffer != nullptr) {
        std::wstring_view text(buffer, length);
        // The system's texts end with a line break.
        while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) {
            text.remove_suffix(1);
        }
        description = narrow(text);
    }
    if (buffer != nullptr) LocalFree(buffer);
    if (description.empty()) description = fmt::format("Unknown error {}", errorNumber);
    const bool full = code == ERROR_DISK_FULL || code == ERROR_HANDLE_DISK_FULL;
    return Error{fmt::format("{} (os error {})", description, errorNumber),
                 full ? ErrorKind::NoSpace : ErrorKind::Other};
}

}  // namespace lapsong
