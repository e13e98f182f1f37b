#pragma once

#include <bitset>
#include <cstddef>
#include <string_view>
#include <vector>

namespace lapsong {

// The characters the window needs glyphs for. Only the 16-bit range: the ImGui build we use stores
// characters in 16 bits and shows everything beyond U+FFFF as the replacement character.
class GlyphSet {
public:
    static constexpr char32_t kLimit = 0x10000;

    // Starts with printable ASCII and U+FFFD, which stands in for control characters, bad bytes
    // and emoji.
    GlyphSet();

    // Adds every character of a UTF-8 text; invalid sequences are skipped (they are shown as
    // U+FFFD). Returns how many characters were new.
    std::size_t addUtf8(std::string_view text);
    // Adds the characters first..last (inclusive, clipped to the 16-bit range).
    std::size_t addRange(char32_t first, char32_t last);

    bool contains(char32_t c) const { return c < kLimit && bits_.test(c); }
    std::size_t size() const { return bits_.count(); }
    // The characters in ascending order.
    std::vector<char32_t> characters() const;

private:
    std::bitset<kLimit> bits_;
};

// What the window always has glyphs for: Basic Latin, Latin-1, Latin Extended-A and -B, General
// Punctuation ("…", "•"), arrows and the replacement character.
GlyphSet baseGlyphSet();

}  // namespace lapsong
