/*
 * Turns the license's light mark-up into blocks and draws them. parseLicenseText cuts the text
 * into lines and hands each to addLine, which drops "**" markers, trims Unicode white space, and
 * then starts a heading, bullet or paragraph block or extends the previous one. A flag carried
 * from line to line records whether the last line was blank, so a blank line ends a paragraph.
 * renderLicenseText parses again on every call and draws each block according to its kind.
 */
#include "ui/license_text.h"

#include <imgui.h>

#include <cstddef>
#include <optional>

#include "playlists/utf8.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace lapsong {
namespace {

// Vertical space added above each second-level heading, so it stands apart from the text before
// it.
constexpr float kHeading2Space = 6.0f;

// Removes every "**", scanning left to right; pairs that the removal brings together stay.
std::string withoutEmphasisMarkers(std::string_view line) {
    std::string result;
    result.reserve(line.size());
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line.compare(i, 2, "**") == 0) {
            // Skips the second star as well; for example, "a***b" loses its first pair and becomes
            // "a*b".
            ++i;
        } else {
            result += line[i];
        }
    }
    return result;
}

bool isUnicodeWhiteSpace(char32_t c) {
    // Tested on decoded code points, so non-breaking and ideographic spaces trim just as ASCII
    // ones do.
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view trimUnicodeWhiteSpace(std::string_view text) {
    std::size_t begin = 0;
    // A malformed sequence reads as U+FFFD, which is never white space and so ends the trimming.
    while (begin < text.size()) {
        const Utf8Char decoded = decodeUtf8(text, begin);
        if (!isUnicodeWhiteSpace(decoded.codePoint)) break;
        begin += decoded.length;
    }
    std::size_t end = text.size();
    while (end > begin) {
        const Utf8Char decoded = decodeUtf8Before(text, end);
        // Stopping when the decoded sequence is longer than what lies after begin keeps end from
        // crossing begin.
        if (!isUnicodeWhiteSpace(decoded.codePoint) || decoded.length > end - begin) break;
        end -= decoded.length;
    }
    return text.substr(begin, end - begin);
}

void addLine(std::vector<LicenseBlock>& blocks, std::string_view rawLine, bool& previousWasEmpty) {
    const std::string unmarked = withoutEmphasisMarkers(rawLine);
    const std::string_view t = trimUnicodeWhiteSpace(unmarked);
    const bool empty = t.empty();
    if (empty) {
        // No block: the next text line starts a new paragraph.
    } else if (t.starts_with("## ")) {
        blocks.push_back({LicenseBlock::Kind::Heading2, std::string(t.substr(3))});
    } else if (t.starts_with("# ")) {
        blocks.push_back({LicenseBlock::Kind::Heading1, std::string(t.substr(2))});
    } else if (t.starts_with("- ")) {
        blocks.push_back({LicenseBlock::Kind::Bullet, std::string(t.substr(2))});
    } else if (!previousWasEmpty && !blocks.empty() &&
               (blocks.back().kind == LicenseBlock::Kind::Bullet ||
                blocks.back().kind == LicenseBlock::Kind::Paragraph)) {
        // A text line right after a bullet or paragraph line joins it with one space, so a
        // bullet's wrapped lines stay one bullet; after a heading or a blank line the text starts
        // a new paragraph.
        blocks.back().text += ' ';
        blocks.back().text += t;
    } else {
        blocks.push_back({LicenseBlock::Kind::Paragraph, std::string(t)});
    }
    previousWasEmpty = empty;
}

}  // namespace

std::vector<LicenseBlock> parseLicenseText(std::string_view text) {
    std::vector<LicenseBlock> blocks;
    bool previousWasEmpty = true;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t feed = text.find('\n', start);
        const std::size_t end = feed == std::string_view::npos ? text.size() : feed;
        std::string_view line = text.substr(start, end - start);
        // Only a line ended by LF loses its CR here; a CR on an unterminated last line is trimmed
        // later as white space.
        if (feed != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        addLine(blocks, line, previousWasEmpty);
        if (feed == std::string_view::npos) break;
        // Text ending in LF yields no empty last line, because start then equals the size and the
        // loop ends.
        start = feed + 1;
    }
    return blocks;
}

void renderLicenseText(std::string_view text, const Fonts& fonts) {
    for (const LicenseBlock& block : parseLicenseText(text)) {
        switch (block.kind) {
            case LicenseBlock::Kind::Heading1: {
                // The braces end the heading font's scope before the next block is drawn.
                theme::ScopedFont heading(fonts.heading);
                widgets::wrappedText(block.text);
                break;
            }
            case LicenseBlock::Kind::Heading2:
                widgets::addSpace(kHeading2Space);
                widgets::wrappedText(block.text, theme::kStrongText);
                break;
            case LicenseBlock::Kind::Bullet: widgets::wrappedText("\xE2\x80\xA2  " + block.text); break;
            case LicenseBlock::Kind::Paragraph: widgets::wrappedText(block.text); break;
        }
    }
}

}  // namespace lapsong
