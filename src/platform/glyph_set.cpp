#include "platform/glyph_set.h"

namespace lapsong {
namespace {

// Decodes one UTF-8 sequence at text[i]; advances i. Returns kLimit for anything not wanted:
// malformed or overlong sequences, surrogates, and characters beyond U+FFFF.
char32_t decodeOne(std::string_view text, std::size_t& i) {
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    const unsigned char lead = byte(i++);
    if (lead < 0x80) return lead;
    int length = 0;
    char32_t c = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 1;
        c = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 2;
        c = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 3;
        c = lead & 0x07;
    } else {
        return GlyphSet::kLimit;
    }
    for (int k = 0; k < length; ++k) {
        if (i >= text.size() || (byte(i) & 0xC0) != 0x80) return GlyphSet::kLimit;
        c = (c << 6) | (byte(i++) & 0x3F);
    }
    static constexpr char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
    if (c < kSmallest[length] || (c >= 0xD800 && c <= 0xDFFF)) return GlyphSet::kLimit;
    return c < GlyphSet::kLimit ? c : GlyphSet::kLimit;
}

}  // namespace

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
        const char32_t c = decodeOne(text, i);
        const bool control = c < 0x20 || c == 0x7F;  // drawn as U+FFFD
        if (c < kLimit && !control && !bits_.test(c)) {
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
