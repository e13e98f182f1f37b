// Numbers in the index files are always rejected or skipped, but the type error shows the value
// found, so it must be the number that was written; a skipped number is never converted. The fuzzer found inputs that RapidJSON's own
// conversion misread (0e308 came out as a tiny negative number, 9e308 as another); the reader now
// converts number texts itself.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "playlists/drive_files.h"

namespace lapsong {
namespace {

TEST(ReaderNumbers, ShowTheValueWrittenOrThatItIsOutOfRange) {
    struct Case {
        std::string input;
        std::string message;
    };
    const std::vector<Case> cases = {
        {R"({"musicNum":0e308})", "invalid type: floating point `0.0`, expected a string at line 1 column 17"},
        {R"({"musicNum":-0e300})", "invalid type: floating point `-0.0`, expected a string at line 1 column 18"},
        {R"({"musicNum":0.000e100})", "invalid type: floating point `0.0`, expected a string at line 1 column 21"},
        {R"({"musicNum":9e308})", "number out of range at line 1 column 17"},
        {R"({"musicNum":-1.8e308})", "number out of range at line 1 column 20"},
        {R"({"musicNum":1e-400})", "invalid type: floating point `0.0`, expected a string at line 1 column 18"},
        {R"({"musicNum":-0})", "invalid type: integer `0`, expected a string at line 1 column 14"},
        {R"({"musicNum":0.1})", "invalid type: floating point `0.1`, expected a string at line 1 column 15"},
        {R"({"musicNum":12345678901234567890})",
         "invalid type: integer `12345678901234567890`, expected a string at line 1 column 32"},
        {R"({"musicNum":-9223372036854775808})",
         "invalid type: integer `-9223372036854775808`, expected a string at line 1 column 32"},
        {R"({"musicNum":18446744073709551616})",
         "invalid type: floating point `18446744073709552000.0`, expected a string at line 1 column 32"},
        {R"({"musicNum":1.7976931348623157e308})", "invalid type: floating point `1" +
                                                       std::string(308, '0').replace(0, 16, "7976931348623157") +
                                                       ".0`, expected a string at line 1 column 34"},
        {R"(["1",[["1",1e400]]])", "number out of range at line 1 column 16"},
        // A number too large is still an error where its type is: after a skipped one of any size.
        {R"({"x":1e99999,"musicNum":-0.5e999})", "number out of range at line 1 column 32"},
        // One value too many is reported as such, whatever the value.
        {R"(["1",[],9e308])", "trailing characters at line 1 column 9"},
    };
    for (const auto& c : cases) {
        const auto read = readAllSongs(c.input);
        ASSERT_FALSE(read.has_value()) << c.input;
        EXPECT_EQ(read.error().message, c.message) << c.input;
    }
    const auto huge = readPlTxt(R"([{"sortId":"1","playListId":-1e400}])");
    ASSERT_FALSE(huge.has_value());
    EXPECT_EQ(huge.error().message, "number out of range at line 1 column 34");
}

// A skipped value is only checked for syntax: no number in it is converted, however large.
TEST(ReaderNumbers, SkippedNumbersOfAnySizeAreNotConverted) {
    const std::string hugeInteger(401, '9');
    const std::vector<std::string> inputs = {
        R"({"x":1e400,"musicNum":"0","musicList":[]})",
        R"({"x":-1e400,"musicNum":"0","musicList":[],"y":0e400})",
        R"({"x":)" + hugeInteger + R"(,"musicNum":"0","musicList":[]})",
        R"({"x":{"a":[1E+400,{"b":[[-9.5e308]]}],"c":"1e400"},"musicNum":"0","musicList":[]})",
        R"({"musicNum":"0","musicList":[{"index":"1e400","key":"\\\"1e400","n":[1e400,")" + hugeInteger +
            R"("]}],"z":1e400})",
    };
    for (const auto& input : inputs) {
        const auto read = readAllSongs(input);
        EXPECT_TRUE(read.has_value()) << input << ": " << read.error().message;
    }
    const auto entries = readPlTxt(R"([{"sortId":"1","n":1e400,"playListId":"2","musicNum":"3","playListName":"4"}])");
    ASSERT_TRUE(entries.has_value()) << entries.error().message;
    EXPECT_EQ(entries->size(), 1U);
}

// Stand-ins keep every offset, so a syntax error after a skipped huge number is where it was.
TEST(ReaderNumbers, SyntaxErrorsAroundSkippedNumbersKeepTheirPlace) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"x":1e400 "musicNum":"0"})", "expected `,` or `}` at line 1 column 12"},
        {R"({"x":[1e400,]})", "trailing comma at line 1 column 13"},
        {R"({"x":1e400.5})", "expected `,` or `}` at line 1 column 11"},
        {R"({"x":1.e400})", "invalid number at line 1 column 8"},
        {R"({"x":1e+})", "invalid number at line 1 column 9"},
        {R"({"x":01e400})", "expected `,` or `}` at line 1 column 7"},
        {"{\"x\":1e400,\n \"musicNum\":\"0\"}", "missing field `musicList` at line 2 column 16"},
    };
    for (const auto& [input, message] : cases) {
        const auto read = readAllSongs(input);
        ASSERT_FALSE(read.has_value()) << input;
        EXPECT_EQ(read.error().message, message) << input;
    }
}

// A number glued to the token before it is not a token of its own: standing in for it would
// merge the two into one valid number ("1" and "1e00" read "11e00").
TEST(ReaderNumbers, ANumberThatContinuesATokenIsAnErrorWhereItStarts) {
    const std::string longDigits(400, '1');
    const std::vector<std::pair<std::string, std::string>> allSongs = {
        {R"({"x":1-100,"musicNum":"0","musicList":[]})", "expected `,` or `}` at line 1 column 7"},
        {R"({"x":--100,"musicNum":"0","musicList":[]})", "invalid number at line 1 column 7"},
        {R"({"musicNum":"0","musicList":[],"x":[7-12]})", "expected `,` or `]` at line 1 column 38"},
        {R"({"musicNum":"0","musicList":[],"x":[10-12]})", "expected `,` or `]` at line 1 column 39"},
        {R"({"x":[1.-100],"musicNum":"0","musicList":[]})", "invalid number at line 1 column 9"},
        {R"({"x":[1e+-100],"musicNum":"0","musicList":[]})", "invalid number at line 1 column 10"},
        {R"({"x":[-0-100],"musicNum":"0","musicList":[]})", "expected `,` or `]` at line 1 column 9"},
        // Digits beyond the largest double in a number that breaks off: the break is the error.
        {R"({"x":)" + longDigits + R"(.})", "invalid number at line 1 column 407"},
        {R"({"x":-)" + longDigits + R"(e})", "invalid number at line 1 column 408"},
        {R"({"x":)" + longDigits + R"(.)", "EOF while parsing a value at line 1 column 406"},
    };
    for (const auto& [input, message] : allSongs) {
        const auto read = readAllSongs(input);
        ASSERT_FALSE(read.has_value()) << input;
        EXPECT_EQ(read.error().message, message) << input;
    }
    const auto entries =
        readPlTxt(R"([{"sortId":"0","q":1-100,"playListId":"a","musicNum":"1","playListName":"a.lst"}])");
    ASSERT_FALSE(entries.has_value());
    EXPECT_EQ(entries.error().message, "expected `,` or `}` at line 1 column 21");
}

TEST(ReaderNumbers, SkippedNumbersOfEveryFormLeaveTheRecordIntact) {
    const auto read = readAllSongs(R"({"a":[0,-0,0e308,1e-400,1.5E+3,-2.25e-2,18446744073709551616],"musicNum":"1",)"
                                   R"("musicList":[{"index":"1","key":"k","n":-9223372036854775809}]})");
    ASSERT_TRUE(read.has_value()) << read.error().message;
    EXPECT_EQ(*read, (AllSongs{"1", {{"1", "k"}}}));
}

}  // namespace
}  // namespace lapsong
