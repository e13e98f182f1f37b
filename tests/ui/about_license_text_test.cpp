#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "support/utf8_cases.h"
#include "ui/about_window.h"
#include "ui/license_text.h"

namespace lapsong {

// Readable failures: found by argument lookup, so it lives beside LicenseBlock.
void PrintTo(const LicenseBlock& block, std::ostream* out);
// Indexes kNames by the kind's integer value, so the names must stay in the order of
// LicenseBlock::Kind's enumerators.
void PrintTo(const LicenseBlock& block, std::ostream* out) {
    static constexpr const char* kNames[] = {"Heading1", "Heading2", "Bullet", "Paragraph"};
    *out << kNames[static_cast<int>(block.kind)] << "(\"" << block.text << "\")";
}

namespace {

using Kind = LicenseBlock::Kind;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::StartsWith;

// Short builders for expected blocks, so each row of the case table reads as a kind and a text.
LicenseBlock h1(std::string text) { return {Kind::Heading1, std::move(text)}; }
LicenseBlock h2(std::string text) { return {Kind::Heading2, std::move(text)}; }
LicenseBlock bullet(std::string text) { return {Kind::Bullet, std::move(text)}; }
LicenseBlock paragraph(std::string text) { return {Kind::Paragraph, std::move(text)}; }

// One table row: name becomes the test's suffix, text is the parser's input, and blocks is the
// exact expected output in order.
struct ParseCase {
    const char* name;
    std::string_view text;
    std::vector<LicenseBlock> blocks;
};

class ParseLicenseText : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseLicenseText, GivesTheBlocks) {
    EXPECT_THAT(parseLicenseText(GetParam().text), ElementsAreArray(GetParam().blocks));
}

// Rules the rows fix: "**" pairs are removed before the line's kind is chosen, so "**## Heading**"
// becomes a level-2 heading. A lone "**" is removed too, leaving two spaces in "a  b". Only "# ",
// "## " and "- " after optional white space, including Unicode white space, start headings and
// bullets. Non-blank lines join with one space until a blank or white-space-only line. A line that
// holds only a prefix is trimmed to plain text and joins the block above, so "- item\n- " gives
// the single bullet "item -".
const ParseCase kParseCases[] = {
    {"EmphasisPairIsDropped", "Open **About & licenses** now", {paragraph("Open About & licenses now")}},
    {"LoneMarkerIsDropped", "a ** b**", {paragraph("a  b")}},
    {"ThreeAsterisksLeaveOne", "***x", {paragraph("*x")}},
    {"MarkersGoBeforeTheKindIsChosen", "**## Heading**", {h2("Heading")}},
    {"LineOfMarkersOnlyIsEmpty", "one\n****\ntwo", {paragraph("one"), paragraph("two")}},
    {"HashFollowedByLetterIsText", "#Heading", {paragraph("#Heading")}},
    {"HyphenFollowedByLetterIsText", "-item", {paragraph("-item")}},
    {"AsteriskBulletIsText", "* item", {paragraph("* item")}},
    {"NumberedLineIsText", "1. item", {paragraph("1. item")}},
    {"ThreeHashesAreText", "### Level three", {paragraph("### Level three")}},
    {"Headings", "# One\n## Two", {h1("One"), h2("Two")}},
    {"IndentedBulletAndHeading", "   - indented\n\t# Title", {bullet("indented"), h1("Title")}},
    {"UnicodeSpaceIsTrimmed", "\u00A0\u3000- wide\u2003\u205F", {bullet("wide")}},
    {"SpacesAfterThePrefixStay", "##   spaced\n-  two", {h2("  spaced"), bullet(" two")}},
    {"ConsecutiveLinesJoin", "one\ntwo\n  three", {paragraph("one two three")}},
    {"BlankLineSplits", "one\n\ntwo", {paragraph("one"), paragraph("two")}},
    {"WhiteSpaceLineSplits", "one\n \t\ntwo", {paragraph("one"), paragraph("two")}},
    {"LineAfterBulletContinuesIt", "- first\n  goes on\n- second", {bullet("first goes on"), bullet("second")}},
    {"LineAfterBlankDoesNotContinueBullet", "- first\n\nnext", {bullet("first"), paragraph("next")}},
    {"LineAfterHeadingStartsParagraph", "# Title\ntext\nmore", {h1("Title"), paragraph("text more")}},
    {"BulletAfterParagraphLine", "lead-in:\n- a", {paragraph("lead-in:"), bullet("a")}},
    {"OnlyHashPrefixIsParagraph", "# ", {paragraph("#")}},
    {"OnlyBulletPrefixIsParagraph", "- ", {paragraph("-")}},
    {"OnlyHeading2PrefixIsParagraph", "## ", {paragraph("##")}},
    {"OnlyPrefixJoinsParagraphAbove", "text\n# ", {paragraph("text #")}},
    {"OnlyPrefixJoinsBulletAbove", "- item\n- ", {bullet("item -")}},
    {"OnlyPrefixAfterBlankStartsParagraph", "text\n\n- ", {paragraph("text"), paragraph("-")}},
    {"LastLineWithoutLineFeedCounts", "one\ntwo", {paragraph("one two")}},
    {"EmptyText", "", {}},
    {"OnlyLineFeeds", "\n\n\n", {}},
    {"FourByteCharactersStay", "\xF0\x9F\x8E\xB5 song", {paragraph("\xF0\x9F\x8E\xB5 song")}},
};

// The name generator labels each instance after its row, such as
// Cases/ParseLicenseText.EmphasisPairIsDropped; gtest requires these names to be unique and made
// of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ParseLicenseText, ::testing::ValuesIn(kParseCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ParseLicenseTextLineEnds, CarriageReturnBeforeLineFeedChangesNothing) {
    // The two texts differ only by a carriage return before each line feed; "## 1. Next" is still
    // a heading because the number comes after the prefix.
    const std::string_view lf = "# Title\n\nIntro line\ngoes on\n- a\n  b\n## 1. Next\n";
    const std::string_view crlf = "# Title\r\n\r\nIntro line\r\ngoes on\r\n- a\r\n  b\r\n## 1. Next\r\n";
    EXPECT_EQ(parseLicenseText(crlf), parseLicenseText(lf));
    EXPECT_THAT(parseLicenseText(lf),
                ElementsAre(h1("Title"), paragraph("Intro line goes on"), bullet("a b"), h2("1. Next")));
}

// Only a carriage return directly before a line feed is dropped; a lone one stays as a character
// of the paragraph.
TEST(ParseLicenseTextLineEnds, CarriageReturnInsideALineStays) {
    EXPECT_THAT(parseLicenseText("a\rb\n"), ElementsAre(paragraph("a\rb")));
}

// Our own license follows the layout the About window is written for.
// Trimming reads characters with the shared decoder: an invalid sequence, even an overlong form
// of a space, is U+FFFD and stays.
TEST(ParseLicenseTextLineEnds, InvalidBytesAreNeverTrimmedAsWhiteSpace) {
    // Each case's bytes sit between Unicode white space on both sides. The white space must be
    // trimmed while every byte of the invalid sequence is kept, so the single paragraph must equal
    // the raw bytes.
    for (const auto& [name, bytes, read] : test::invalidUtf8Cases()) {
        const auto blocks = parseLicenseText("\u00A0 " + std::string(bytes) + "\u2003");
        ASSERT_EQ(blocks.size(), 1U) << name;
        EXPECT_EQ(blocks[0].text, bytes) << name;
    }
}

TEST(BuiltInLicense, HasTheTitleNoticeIntroAndEightNumberedSections) {
    const std::vector<LicenseBlock> blocks = parseLicenseText(licenseText());
    ASSERT_GE(blocks.size(), 4u);
    EXPECT_EQ(blocks[0].kind, Kind::Heading1);
    EXPECT_THAT(blocks[0].text, StartsWith("Lapsong"));
    EXPECT_EQ(blocks[1].kind, Kind::Paragraph);
    EXPECT_THAT(blocks[1].text, StartsWith("Copyright"));
    EXPECT_EQ(blocks[2].kind, Kind::Paragraph);

    std::vector<std::string> sections;
    int titles = 0;
    for (const LicenseBlock& block : blocks) {
        if (block.kind == Kind::Heading2) sections.push_back(block.text);
        if (block.kind == Kind::Heading1) ++titles;
    }
    EXPECT_EQ(titles, 1);
    // ASSERT, not EXPECT, so the numbering loop runs only over exactly eight headings; section i,
    // counted from 0, must start with i+1 and ". ", as in "3. ".
    ASSERT_EQ(sections.size(), 8u);
    for (std::size_t i = 0; i < sections.size(); ++i) {
        EXPECT_THAT(sections[i], StartsWith(std::to_string(i + 1) + ". "));
    }
    EXPECT_EQ(blocks[3].kind, Kind::Heading2) << "the intro is one paragraph";
}

TEST(BuiltInLicense, IntroSpansTwoSourceLinesAndSectionTwoHasALeadInAndFiveBullets) {
    const std::string_view text = licenseText();
    const std::vector<LicenseBlock> blocks = parseLicenseText(text);
    // The intro: a paragraph made of exactly two source lines.
    const std::string& intro = blocks[2].text;
    // Finds the intro in the raw text by its first 20 characters and takes the source up to the
    // next blank line. One line feed inside means exactly two source lines. The prefix is found
    // only when no line break falls within those 20 characters, because joining replaced the break
    // with a space.
    const std::size_t introStart = text.find(intro.substr(0, 20));
    ASSERT_NE(introStart, std::string_view::npos);
    const std::string_view introSource = text.substr(introStart, text.find("\n\n", introStart) - introStart);
    EXPECT_EQ(std::count(introSource.begin(), introSource.end(), '\n'), 1);

    const auto second =
        std::find_if(blocks.begin(), blocks.end(), [](const LicenseBlock& b) { return b.text.starts_with("2. "); });
    ASSERT_NE(second, blocks.end());
    // The section heading, its lead-in, five bullets and the next heading need 8 blocks, starting
    // at second.
    ASSERT_GE(blocks.end() - second, 8);
    EXPECT_EQ(second[1].kind, Kind::Paragraph);
    for (int i = 2; i <= 6; ++i) EXPECT_EQ(second[i].kind, Kind::Bullet) << second[i].text;
    EXPECT_EQ(second[7].kind, Kind::Heading2);
    // Two bullets continue on a second source line: their text is longer than their first line.
    int continued = 0;
    for (int i = 2; i <= 6; ++i) {
        // Finds each bullet's source line by "- " and its first 20 characters; lineEnd - at - 2 is
        // the length of that line without the prefix. For example, a 30-character first line under
        // a 50-character joined text counts as continued.
        const std::size_t at = text.find("- " + second[i].text.substr(0, 20));
        ASSERT_NE(at, std::string_view::npos);
        const std::size_t lineEnd = text.find('\n', at);
        if (lineEnd - at - 2 < second[i].text.size()) ++continued;
    }
    EXPECT_EQ(continued, 2);
}

TEST(BuiltInLicense, OnlyEmphasisIsTheFooterButtonNameInSectionFour) {
    const std::string_view text = licenseText();
    // The first "**" must open exactly "**About & licenses**", which is 20 characters long, and no
    // further "**" may follow it. It must also lie between the headings of sections 4 and 5.
    const std::size_t first = text.find("**");
    ASSERT_NE(first, std::string_view::npos);
    EXPECT_EQ(text.substr(first, 20), "**About & licenses**");
    EXPECT_EQ(text.find("**", first + 20), std::string_view::npos);
    const std::size_t four = text.find("## 4. ");
    const std::size_t five = text.find("## 5. ");
    EXPECT_LT(four, first);
    EXPECT_LT(first, five);
}

}  // namespace
}  // namespace lapsong
