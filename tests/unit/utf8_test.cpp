/*
 * Tests the UTF-8 checks, repair and decoding declared in playlists/utf8.h. Well-formed text must
 * pass through repair unchanged. Ill-formed bytes must become one U+FFFD per maximal subpart.
 * Forward decoding is checked against the shared case table from support/utf8_cases.h, and
 * backward decoding is checked at chosen end offsets.
 */
#include "playlists/utf8.h"

#include <gtest/gtest.h>

#include <unicode/utf8.h>

#include <string>
#include <string_view>
#include <vector>

#include "support/utf8_cases.h"

namespace lapsong {
namespace {

using namespace std::string_view_literals;

TEST(Utf8, AcceptsWellFormedTextUnchanged) {
    // The cases sit at the lowest and highest code point of each sequence length. The sv literals
    // keep the embedded NUL, because their length comes from the literal rather than from the
    // first zero byte.
    const std::vector<std::string_view> valid = {
        ""sv,
        "plain ASCII \x7F"sv,
        "nul \0 inside"sv,
        "\xC2\x80 \xDF\xBF"sv,                                   // U+0080, U+07FF
        "\xE0\xA0\x80 \xED\x9F\xBF \xEE\x80\x80"sv,              // U+0800, U+D7FF, U+E000
        "\xE2\x82\xAC \xEF\xBF\xBF"sv,                           // U+20AC, U+FFFF
        "\xF0\x90\x80\x80 \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF"sv,  // U+10000, U+1F600, U+10FFFF
    };
    for (const auto text : valid) {
        EXPECT_TRUE(isValidUtf8(text)) << ::testing::PrintToString(std::string(text));
        // Repair must be the identity on valid input, not merely produce output that validates.
        EXPECT_EQ(toValidUtf8(text), text);
    }
}

struct InvalidCase {
    std::string_view name;
    std::string_view bytes;
    std::string repaired;
};

// Each maximal subpart of an ill-formed sequence becomes one U+FFFD ("\uFFFD", its UTF-8 bytes).
TEST(Utf8, ReplacesEachMaximalInvalidSubpart) {
    // "a\xC0\x80z" gives two U+FFFD because C0 can start no valid sequence, so C0 and 80 are
    // separate subparts. "ok\xE2\x82" gives one, because E2 82 is a valid prefix cut short.
    const std::vector<InvalidCase> cases = {
        {"overlong two-byte", "a\xC0\x80z", "a\uFFFD\uFFFDz"},
        {"overlong two-byte C1", "\xC1\xBF", "\uFFFD\uFFFD"},
        {"overlong three-byte", "\xE0\x80\x80", "\uFFFD\uFFFD\uFFFD"},
        {"overlong three-byte below U+0800", "\xE0\x9F\xBF", "\uFFFD\uFFFD\uFFFD"},
        {"overlong four-byte", "\xF0\x8F\xBF\xBF", "\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"high surrogate", "\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},
        {"low surrogate", "\xED\xBF\xBF", "\uFFFD\uFFFD\uFFFD"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"lead F5", "\xF5\x80\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"lead FF", "x\xFF", "x\uFFFD"},
        {"lone continuation bytes", "\x80\xBF", "\uFFFD\uFFFD"},
        {"truncated at the end", "ok\xE2\x82", "ok\uFFFD"},
        {"truncated four-byte at the end", "\xF0\x9F\x98", "\uFFFD"},
        {"truncated before ASCII", "\xE2\x82z\xC3", "\uFFFDz\uFFFD"},
        {"truncated before a valid sequence", "\xF0\x9F\xC3\xA9", "\uFFFD\xC3\xA9"},
        {"valid text around", "caf\xC3\xA9 \xFE \xF0\x9F\x98\x80", "caf\xC3\xA9 \uFFFD \xF0\x9F\x98\x80"},
        // The example of the Unicode standard, chapter 3.9 (U+FFFD substitution of maximal subparts).
        {"standard example", "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
         "a\uFFFD\uFFFD\uFFFDb\uFFFDc\uFFFD\uFFFDd"},
    };
    for (const auto& [name, bytes, repaired] : cases) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(isValidUtf8(bytes));
        EXPECT_EQ(toValidUtf8(bytes), repaired);
        // Repaired output must itself validate, so repairing twice changes nothing.
        EXPECT_TRUE(isValidUtf8(toValidUtf8(bytes)));
    }
}

// Builds the expected repaired bytes from the table's code points. U8_APPEND_UNSAFE does no
// checking, and a U8_MAX_LENGTH buffer holds any one code point, for example U+FFFD as EF BF BD.
std::string encoded(std::u32string_view codePoints) {
    std::string text;
    for (const char32_t c : codePoints) {
        char buffer[U8_MAX_LENGTH];
        std::int32_t length = 0;
        U8_APPEND_UNSAFE(buffer, length, c);
        text.append(buffer, static_cast<std::size_t>(length));
    }
    return text;
}

// The table every decoding part is checked against: read forwards character by character, and
// repaired, the bytes give its code points.
TEST(Utf8, DecodesTheSharedTableOfInvalidSequences) {
    for (const auto& [name, bytes, read] : test::invalidUtf8Cases()) {
        SCOPED_TRACE(name);
        std::u32string decoded;
        for (std::size_t at = 0; at < bytes.size();) {
            const Utf8Char c = decodeUtf8(bytes, at);
            // A zero length would loop forever, so ASSERT stops the test instead of EXPECT
            // continuing.
            ASSERT_GT(c.length, 0U);
            // Because of this check, the table cannot contain an encoded U+FFFD, since that would
            // decode as valid.
            EXPECT_EQ(c.valid, c.codePoint != U'\uFFFD');
            decoded += c.codePoint;
            at += c.length;
        }
        EXPECT_EQ(decoded, read);
        EXPECT_FALSE(isValidUtf8(bytes));
        EXPECT_EQ(toValidUtf8(bytes), encoded(read));
    }
}

TEST(Utf8, DecodesTheCharacterBeforeAnOffset) {
    const std::string_view text = "a\xC3\xA9\xF0\x9F\x98\x80\x80\xE2\x80\xAF";
    struct Case {
        std::size_t end;
        char32_t codePoint;
        std::size_t length;
    };
    // Bytes are a | C3 A9 | F0 9F 98 80 | 80 | E2 80 AF at offsets 0, 1, 3, 7 and 8. End 8 reads
    // the stray 80 alone as an invalid character of length 1. It does not join it to the complete
    // sequence before it.
    for (const auto& [end, codePoint, length] : {Case{1, U'a', 1}, Case{3, U'\u00E9', 2}, Case{7, U'\U0001F600', 4},
                                                 Case{8, U'\uFFFD', 1}, Case{11, U'\u202F', 3}}) {
        const Utf8Char c = decodeUtf8Before(text, end);
        EXPECT_EQ(c.codePoint, codePoint) << end;
        EXPECT_EQ(c.length, length) << end;
    }
}

}  // namespace
}  // namespace lapsong
