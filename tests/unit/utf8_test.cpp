#include "playlists/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace lapsong {
namespace {

using namespace std::string_view_literals;

constexpr std::string_view kFffd = "\xEF\xBF\xBD";

std::string replaced(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += kFffd;
    return text;
}

TEST(Utf8, AcceptsWellFormedTextUnchanged) {
    const std::vector<std::string_view> valid = {
        ""sv,
        "plain ASCII \x7F"sv,
        "nul \0 inside"sv,
        "\xC2\x80 \xDF\xBF"sv,                  // U+0080, U+07FF
        "\xE0\xA0\x80 \xED\x9F\xBF \xEE\x80\x80"sv,  // U+0800, U+D7FF, U+E000
        "\xE2\x82\xAC \xEF\xBF\xBF"sv,          // U+20AC, U+FFFF
        "\xF0\x90\x80\x80 \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF"sv,  // U+10000, U+1F600, U+10FFFF
    };
    for (const auto text : valid) {
        EXPECT_TRUE(isValidUtf8(text)) << ::testing::PrintToString(std::string(text));
        EXPECT_EQ(toValidUtf8(text), text);
    }
}

struct InvalidCase {
    std::string_view name;
    std::string_view bytes;
    std::string repaired;
};

// Each maximal subpart of an ill-formed sequence becomes one U+FFFD.
TEST(Utf8, ReplacesEachMaximalInvalidSubpart) {
    const std::vector<InvalidCase> cases = {
        {"overlong two-byte", "a\xC0\x80z", "a" + replaced(2) + "z"},
        {"overlong two-byte C1", "\xC1\xBF", replaced(2)},
        {"overlong three-byte", "\xE0\x80\x80", replaced(3)},
        {"overlong three-byte below U+0800", "\xE0\x9F\xBF", replaced(3)},
        {"overlong four-byte", "\xF0\x8F\xBF\xBF", replaced(4)},
        {"high surrogate", "\xED\xA0\x80", replaced(3)},
        {"low surrogate", "\xED\xBF\xBF", replaced(3)},
        {"above U+10FFFF", "\xF4\x90\x80\x80", replaced(4)},
        {"lead F5", "\xF5\x80\x80\x80", replaced(4)},
        {"lead FF", "x\xFF", "x" + replaced(1)},
        {"lone continuation bytes", "\x80\xBF", replaced(2)},
        {"truncated at the end", "ok\xE2\x82", "ok" + replaced(1)},
        {"truncated four-byte at the end", "\xF0\x9F\x98", replaced(1)},
        {"truncated before ASCII", "\xE2\x82z\xC3", replaced(1) + "z" + replaced(1)},
        {"truncated before a valid sequence", "\xF0\x9F\xC3\xA9", replaced(1) + "\xC3\xA9"},
        {"valid text around", "caf\xC3\xA9 \xFE \xF0\x9F\x98\x80", "caf\xC3\xA9 " + replaced(1) + " \xF0\x9F\x98\x80"},
        // The example of the Unicode standard, chapter 3.9 (U+FFFD substitution of maximal subparts).
        {"standard example", "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
         "a" + replaced(3) + "b" + replaced(1) + "c" + replaced(2) + "d"},
    };
    for (const auto& [name, bytes, repaired] : cases) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(isValidUtf8(bytes));
        EXPECT_EQ(toValidUtf8(bytes), repaired);
        EXPECT_TRUE(isValidUtf8(toValidUtf8(bytes)));
    }
}

}  // namespace
}  // namespace lapsong
