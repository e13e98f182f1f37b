/*
 * Parses hex text, with an optional leading '+', into a 64-bit value, giving nothing for empty
 * text, any non-hex character or a value past 64 bits; formats a value back as lowercase hex of at
 * least eight digits.
 */
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "playlists/drive_files.h"

namespace lapsong {

std::optional<std::uint64_t> parseMusicNum(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    // A lone "+" is refused too.
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        std::uint64_t digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<std::uint64_t>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<std::uint64_t>(c - 'a') + 10;
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<std::uint64_t>(c - 'A') + 10;
        } else {
            return std::nullopt;
        }
        // Leading zeros never overflow; any other digit past 64 bits does.
        if (value > (UINT64_MAX >> 4)) return std::nullopt;
        value = (value << 4) | digit;
    }
    return value;
}

// For example, 255 gives "000000ff"; values wider than eight digits print in full.
std::string formatHexId(std::uint64_t value) { return fmt::format("{:08x}", value); }

}  // namespace lapsong
