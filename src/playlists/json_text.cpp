#include "playlists/json_text.h"

namespace lapsong::json {

// Eight bytes go at a time while none of them needs an escape.
char* putString(char* out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    *out++ = '"';
    const char* in = text.data();
    const char* const end = in + text.size();
    while (in < end) {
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
        switch (c) {
            case '"': *out++ = '"'; break;
            case '\\': *out++ = '\\'; break;
            case '\b': *out++ = 'b'; break;
            case '\t': *out++ = 't'; break;
            case '\n': *out++ = 'n'; break;
            case '\f': *out++ = 'f'; break;
            case '\r': *out++ = 'r'; break;
            default: {
                const auto byte = static_cast<unsigned char>(c);
                const char escaped[] = {'u', '0', '0', kHex[byte >> 4], kHex[byte & 0x0F]};
                std::memcpy(out, escaped, sizeof escaped);
                out += sizeof escaped;
            }
        }
    }
    *out++ = '"';
    return out;
}

}  // namespace lapsong::json
