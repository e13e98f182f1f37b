#include "ui/bidi.h"

#include <fribidi.h>

#include <algorithm>
#include <vector>

#include "playlists/utf8.h"

namespace lapsong {
namespace {

bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Decoded by the program's own decoder rather than FriBidi's, so an invalid sequence reads as the
// U+FFFD that every other view shows for it.
std::vector<FriBidiChar> toUnicode(std::string_view text) {
    std::vector<FriBidiChar> characters;
    characters.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const Utf8Char read = decodeUtf8(text, at);
        characters.push_back(read.codePoint);
        at += read.length;
    }
    return characters;
}

bool anyRightToLeft(const std::vector<FriBidiChar>& characters) {
    return std::any_of(characters.begin(), characters.end(),
                       [](FriBidiChar c) { return FRIBIDI_IS_RTL(fribidi_get_bidi_type(c)); });
}

}  // namespace

bool hasRightToLeft(std::string_view text) { return !isAscii(text) && anyRightToLeft(toUnicode(text)); }

std::string visualOrder(std::string_view text) {
    if (isAscii(text)) return std::string(text);
    const std::vector<FriBidiChar> logical = toUnicode(text);
    if (!anyRightToLeft(logical)) return std::string(text);

    std::vector<FriBidiChar> visual(logical.size() + 1);
    // The window reads left to right: a name starts at the left edge, and the right-to-left runs
    // inside it are turned round. A composed text ("name (3 songs)") keeps its own order around
    // the name.
    FriBidiParType direction = FRIBIDI_PAR_LTR;
    const auto length = static_cast<FriBidiStrIndex>(logical.size());
    if (fribidi_log2vis(logical.data(), length, &direction, visual.data(), nullptr, nullptr, nullptr) == 0) {
        return std::string(text);
    }
    // A lam-alef ligature leaves a zero-width filler where the alef was: the font has nothing to
    // draw for it.
    visual.resize(static_cast<std::size_t>(length));
    std::erase(visual, FRIBIDI_CHAR_FILL);
    std::string shown(visual.size() * 4 + 1, '\0');
    const FriBidiStrIndex bytes = fribidi_unicode_to_charset(FRIBIDI_CHAR_SET_UTF8, visual.data(),
                                                             static_cast<FriBidiStrIndex>(visual.size()), shown.data());
    shown.resize(static_cast<std::size_t>(std::max<FriBidiStrIndex>(bytes, 0)));
    return shown;
}

}  // namespace lapsong
