#include "platform/process.h"

#include <windows.h>

#include <fmt/format.h>

#include "playlists/wide_text.h"

namespace lapsong {

void prepareProcess() {
    // Discovery looks at every drive letter; an empty card reader or disc drive must not ask for
    // a disk.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

void reportStartupFailure(std::string_view description) {
    const std::string text = fmt::format("Error: {}", description);
    fmt::print(stderr, "{}\n", text);
    std::fflush(stderr);
    MessageBoxW(nullptr, widen(text).c_str(), L"Lapsong", MB_OK | MB_ICONERROR);
}

}  // namespace lapsong
