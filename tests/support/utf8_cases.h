#pragma once

// Invalid UTF-8, with what the program's one decoder reads from it: every part that decodes text
// (names, their sort keys, the glyphs the window loads, the license's trimming, right-to-left
// reordering) must read these bytes the same way. Each maximal invalid subpart reads as one
// U+FFFD.

#include <string_view>
#include <vector>

namespace lapsong::test {

struct InvalidUtf8Case {
    std::string_view name;
    std::string_view bytes;
    std::u32string_view read;  // the code points read, U+FFFD for each invalid subpart
};

inline const std::vector<InvalidUtf8Case>& invalidUtf8Cases() {
    using namespace std::string_view_literals;
    static const std::vector<InvalidUtf8Case> cases = {
        {"overlong space", "a\xC0\xA0z"sv, U"a\uFFFD\uFFFDz"sv},
        {"overlong three-byte no-break space", "\xE0\x82\xA0\xC3\xA9"sv, U"\uFFFD\uFFFD\uFFFD\u00E9"sv},
        {"overlong four-byte", "\xF0\x8F\xBF\xBF"sv, U"\uFFFD\uFFFD\uFFFD\uFFFD"sv},
        {"high surrogate", "\xED\xA0\x80x"sv, U"\uFFFD\uFFFD\uFFFDx"sv},
        {"low surrogate after a letter", "\xC3\xA9\xED\xBF\xBF"sv, U"\u00E9\uFFFD\uFFFD\uFFFD"sv},
        {"above U+10FFFF", "\xF4\x90\x80\x80"sv, U"\uFFFD\uFFFD\uFFFD\uFFFD"sv},
        {"lead F5", "\xF5\x80\x80\x80"sv, U"\uFFFD\uFFFD\uFFFD\uFFFD"sv},
        {"lone continuation bytes", "\x80\xBF\xE2\x82\xAC"sv, U"\uFFFD\uFFFD\u20AC"sv},
        {"truncated at the end", "ok\xE2\x82"sv, U"ok\uFFFD"sv},
        {"truncated before a letter", "\xE2\x82z\xF0\x9F\x98\xC3\xA9"sv, U"\uFFFDz\uFFFD\u00E9"sv},
        {"truncated four-byte before an emoji", "\xF0\x9F\xF0\x9F\x98\x80"sv, U"\uFFFD\U0001F600"sv},
        {"invalid lead bytes", "\xFE\xFF\xC1\xBF"sv, U"\uFFFD\uFFFD\uFFFD\uFFFD"sv},
    };
    return cases;
}

}  // namespace lapsong::test
