// Fuzz target for the readers of allsong.lst and PL.TXT. Each input is given to both readers.
// Besides crashes, hangs and leaks (the sanitizers' job) it checks what every outcome must be:
// - an error is one line of valid UTF-8, one of the reader's known messages, followed by
//   " at line {} column {}" naming a place inside the input;
// - a record holds only valid UTF-8, and writing it and reading it back gives the same record.
// A broken rule aborts, which the fuzzer reports like a crash.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "playlists/drive_files.h"
#include "playlists/utf8.h"

namespace {

using lapsong::AllSongs;
using lapsong::PlTxtEntry;

[[noreturn]] void broken(const char* rule, std::string_view detail) {
    std::fprintf(stderr, "reader rule broken: %s\n%.*s\n", rule, static_cast<int>(detail.size()), detail.data());
    std::abort();
}

void require(bool holds, const char* rule, std::string_view detail = {}) {
    if (!holds) broken(rule, detail);
}

constexpr std::string_view kKnownMessages[] = {
    "missing field `",
    "duplicate field `",
    "invalid length ",
    "invalid type: ",
    "trailing characters",
    "trailing comma",
    "EOF while parsing ",
    "expected ",
    "key must be a string",
    "invalid escape",
    "invalid number",
    "number out of range",
    "invalid unicode code point",
    "lone leading surrogate in hex escape",
    "unexpected end of hex escape",
    "control character (\\u0000-\\u001F) found while parsing a string",
};

// Parses the decimal number that ends `text`, moving the end past it; false if there is none.
bool takeNumberFromEnd(std::string_view& text, std::size_t& number) {
    std::size_t start = text.size();
    while (start > 0 && text[start - 1] >= '0' && text[start - 1] <= '9') --start;
    if (start == text.size() || text.size() - start > 12) return false;
    number = 0;
    for (std::size_t i = start; i < text.size(); ++i) number = number * 10 + static_cast<std::size_t>(text[i] - '0');
    text.remove_suffix(text.size() - start);
    return true;
}

bool takeSuffix(std::string_view& text, std::string_view suffix) {
    if (!text.ends_with(suffix)) return false;
    text.remove_suffix(suffix.size());
    return true;
}

void checkError(std::string_view input, const std::string& message) {
    require(lapsong::isValidUtf8(message), "the message is valid UTF-8", message);
    require(message.find('\n') == std::string::npos && message.find('\r') == std::string::npos,
            "the message is one line", message);
    std::string_view rest = message;
    std::size_t line = 0;
    std::size_t column = 0;
    require(takeNumberFromEnd(rest, column) && takeSuffix(rest, " column ") && takeNumberFromEnd(rest, line) &&
                takeSuffix(rest, " at line "),
            "the message ends with its position", message);
    bool known = false;
    for (const std::string_view prefix : kKnownMessages) known = known || rest.starts_with(prefix);
    require(known, "the message is one of the reader's", message);

    // Line L starts after the (L-1)-th line feed; the column counts bytes of that line up to
    // and including the last byte read, so it must not run past the line's end.
    require(line >= 1, "lines count from 1", message);
    std::size_t lineStart = 0;
    for (std::size_t feeds = 1; feeds < line; ++feeds) {
        const std::size_t feed = input.find('\n', lineStart);
        require(feed != std::string_view::npos, "the line lies inside the input", message);
        lineStart = feed + 1;
    }
    const std::size_t lineEnd = std::min(input.find('\n', lineStart), input.size());
    require(column <= lineEnd - lineStart, "the column lies inside its line", message);
}

void checkText(const std::string& text) { require(lapsong::isValidUtf8(text), "record texts are valid UTF-8", text); }

void checkAllSongs(std::string_view input) {
    const auto read = lapsong::readAllSongs(input);
    if (!read) return checkError(input, read.error().message);
    checkText(read->musicNum);
    for (const auto& song : read->musicList) {
        checkText(song.index);
        checkText(song.key);
    }
    (void)lapsong::parseMusicNum(read->musicNum);
    // A playlist file carries the same two fields, beside keys that allsong.lst does not have.
    const std::string written = lapsong::writePlaylistFile({"1", "2", read->musicNum, "3", read->musicList});
    const auto again = lapsong::readAllSongs(written);
    require(again.has_value() && *again == *read, "allsong.lst fields read back as written", written);
}

void checkPlTxt(std::string_view input) {
    const auto read = lapsong::readPlTxt(input);
    if (!read) return checkError(input, read.error().message);
    for (const PlTxtEntry& entry : *read) {
        for (const std::string* text : {&entry.sortId, &entry.playListId, &entry.musicNum, &entry.playListName}) {
            checkText(*text);
        }
    }
    const std::string written = lapsong::writePlTxt(*read);
    const auto again = lapsong::readPlTxt(written);
    require(again.has_value() && *again == *read, "PL.TXT entries read back as written", written);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    checkAllSongs(input);
    checkPlTxt(input);
    return 0;
}
