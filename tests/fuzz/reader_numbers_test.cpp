// Numbers in the index files are always rejected or skipped, but the type error shows the value
// found, so it must be the number that was written. The fuzzer found inputs that RapidJSON's own
// conversion misread (0e308 came out as a tiny negative number, 9e308 as another); the reader now
// converts number texts itself.
#include <gtest/gtest.h>

#include <string>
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
        {R"({"musicNum":1.7976931348623157e308})",
         "invalid type: floating point `1" + std::string(308, '0').replace(0, 16, "7976931348623157") +
             ".0`, expected a string at line 1 column 34"},
        // A number too large is refused even as the value of a key that is skipped.
        {R"({"extra":[9e308],"musicNum":"1","musicList":[]})", "number out of range at line 1 column 15"},
        // One value too many is reported as such, whatever the value.
        {R"(["1",[],9e308])", "trailing characters at line 1 column 9"},
    };
    for (const auto& c : cases) {
        const auto read = readAllSongs(c.input);
        ASSERT_FALSE(read.has_value()) << c.input;
        EXPECT_EQ(read.error().message, c.message) << c.input;
    }
}

TEST(ReaderNumbers, SkippedNumbersOfEveryFormLeaveTheRecordIntact) {
    const auto read = readAllSongs(R"({"a":[0,-0,0e308,1e-400,1.5E+3,-2.25e-2,18446744073709551616],"musicNum":"1",)"
                                   R"("musicList":[{"index":"1","key":"k","n":-9223372036854775809}]})");
    ASSERT_TRUE(read.has_value()) << read.error().message;
    EXPECT_EQ(*read, (AllSongs{"1", {{"1", "k"}}}));
}

}  // namespace
}  // namespace lapsong
