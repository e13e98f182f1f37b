/*
 * Converts between the program's UTF-8 and the system's UTF-16 with the Windows converters: each
 * function asks for the output length with a first call, then fills a string of exactly that
 * length with a second.
 */
#include "playlists/wide_text.h"

#include <windows.h>

#include <climits>

#include "playlists/utf8.h"

namespace lapsong {

std::wstring widen(std::string_view utf8) {
    // Repaired first, so invalid bytes become the same U+FFFD that the program's own decoder shows
    // for them.
    const std::string valid = toValidUtf8(utf8);
    // The converters take int counts, so longer text comes back empty; so does empty input.
    if (valid.empty() || valid.size() > INT_MAX) return {};
    const int size = static_cast<int>(valid.size());
    const int length = MultiByteToWideChar(CP_UTF8, 0, valid.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, valid.data(), size, wide.data(), length);
    return wide;
}

std::string narrow(std::wstring_view utf16) {
    // WideCharToMultiByte replaces unpaired surrogates with U+FFFD (without WC_ERR_INVALID_CHARS).
    if (utf16.empty() || utf16.size() > INT_MAX) return {};
    const int size = static_cast<int>(utf16.size());
    const int length = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, text.data(), length, nullptr, nullptr);
    return text;
}

}  // namespace lapsong
