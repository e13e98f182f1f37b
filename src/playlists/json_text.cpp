/*
 * Quotes and escapes text for the writers. putString writes into room sized beforehand with
 * roomFor, and stringSize gives the exact bytes it will write. Both skip clean text with the
 * header's eight-byte tests.
 */
#include "playlists/json_text.h"

namespace lapsong::json {
namespace {

// The letter of the two-character escape of `c`, or 0 when it has none (\u00xx then).
char shortEscape(char c) {
    switch (c) {
        case '"': return '"';
        case '\\': return '\\';
        case '\b': return 'b';
        case '\t': return 't';
        case '\n': return 'n';
        case '\f': return 'f';
        case '\r': return 'r';
        default: return 0;
    }
}

}  // namespace

// Eight bytes go at a time while none of them needs an escape.
char* putString(char* out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    *out++ = '"';
    const char* in = text.data();
    const char* const end = in + text.size();
    while (in < end) {
        // A clean word is copied whole; otherwise one byte is handled below and the word test
        // resumes at the next byte.
        if (end - in >= 8) {
            std::uint64_t bytes = 0;
            std::memcpy(&bytes, in, sizeof bytes);
            if (!anyNeedsEscape(bytes)) {
                std::memcpy(out, &bytes, sizeof bytes);
                in += 8;
                out += 8;
                continue;
            }
        } else if (needsNoEscape({in, static_cast<std::size_t>(end - in)})) {
            out = putText(out, {in, static_cast<std::size_t>(end - in)});
            break;
        }
        const char c = *in++;
        if (!needsEscape(c)) {
            *out++ = c;
            continue;
        }
        *out++ = '\\';
        if (const char letter = shortEscape(c); letter != 0) {
            *out++ = letter;
            continue;
        }
        const auto byte = static_cast<unsigned char>(c);
        const char escaped[] = {'u', '0', '0', kHex[byte >> 4], kHex[byte & 0x0F]};
        std::memcpy(out, escaped, sizeof escaped);
        out += sizeof escaped;
    }
    *out++ = '"';
    return out;
}

std::size_t stringSize(std::string_view text) {
    std::size_t size = text.size() + 2;
    if (needsNoEscape(text)) return size;
    for (const char c : text) {
        if (needsEscape(c)) size += shortEscape(c) != 0 ? 1 : 5;
    }
    return size;
}

}  // namespace lapsong::json
