#include "platform/glyph_set.h"

#include "playlists/utf8.h"

namespace lapsong {

GlyphSet::GlyphSet() {
    addRange(0x20, 0x7E);
    addRange(0xFFFD, 0xFFFD);
}

std::size_t GlyphSet::addUtf8(std::string_view text) {
    // Most names are plain ASCII, which every set holds: skip them without decoding.
    unsigned char highBits = 0;
    for (const char c : text) highBits |= static_cast<unsigned char>(c);
    if (highBits < 0x80) return 0;

    std::size_t added = 0;
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Char read = decodeUtf8(text, i);
        i += read.length;
        const char32_t c = read.codePoint;
        const bool control = c < 0x20 || c == 0x7F;  // drawn as U+FFFD
        // An invalid sequence is drawn as U+FFFD, which every set holds.
        if (read.valid && c < kLimit && !control && !bits_.test(c)) {
            bits_.set(c);
            ++added;
        }
    }
    return added;
}

std::size_t GlyphSet::addRange(char32_t first, char32_t last) {
    std::size_t added = 0;
    for (char32_t c = first; c <= last && c < kLimit; ++c) {
        if (!bits_.test(c)) {
            bits_.set(c);
            ++added;
        }
    }
    return added;
}

std::vector<char32_t> GlyphSet::characters() const {
    std::vector<char32_t> result;
    result.reserve(size());
    for (char32_t c = 0; c < kLimit; ++c) {
        if (bits_.test(c)) result.push_back(c);
    }
    return result;
}

GlyphSet baseGlyphSet() {
    GlyphSet set;
    set.addRange(0xA0, 0x24F);     // Latin-1 Supplement, Latin Extended-A and -B
    set.addRange(0x2000, 0x206F);  // General Punctuation
    set.addRange(0x2190, 0x21FF);  // Arrows
    return set;
}

}  // namespace lapsong
