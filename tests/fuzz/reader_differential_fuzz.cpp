// Differential fuzz target: the index readers against a strict JSON reader, the record rules set
// aside. For every input, the reader's verdict on the JSON alone (json::syntaxError) must be the
// reference's: both accept, or both give the same message at the same line and column. Where the
// reference accepts, allsong.lst and PL.TXT records that hold the input as an unknown key's value
// must read too. A difference aborts, which the fuzzer reports like a crash.
//
// The reference is RapidJSON's own reader on the text as it stands, numbers kept as text (a
// number's value never decides the verdict, and RapidJSON's conversion has faults of its own).
// It refuses numbers beyond the largest double, which JSON allows; where it does, it has just
// started that number itself, so the reference stands in for that one token (same length, in
// range) and reads the whole text again. Its error codes become the reader's words through the
// same table (json::syntaxFailure), so a difference is one of verdict or of place, never of
// wording.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include "playlists/drive_files.h"
#include "playlists/json_syntax.h"
#include "playlists/utf8.h"

namespace {

using lapsong::json::Failure;

[[noreturn]] void differ(const char* what, std::string_view input, std::string_view reader,
                         std::string_view reference) {
    std::fprintf(stderr, "reader and strict reference differ: %s\ninput: %.*s\nreader: %.*s\nreference: %.*s\n", what,
                 static_cast<int>(input.size()), input.data(), static_cast<int>(reader.size()), reader.data(),
                 static_cast<int>(reference.size()), reference.data());
    std::abort();
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The RFC 8259 number at `start`, taken greedily: where its integer digits end, and its length
// when it is complete (0 when it breaks off).
struct NumberToken {
    std::size_t integerEnd = 0;
    std::size_t length = 0;
};

NumberToken numberAt(std::string_view text, std::size_t start) {
    std::size_t at = start;
    const auto digits = [&] {
        const std::size_t from = at;
        while (at < text.size() && isDigit(text[at])) ++at;
        return at > from;
    };
    NumberToken token;
    if (at < text.size() && text[at] == '-') ++at;
    if (!digits()) return token;
    token.integerEnd = at;
    if (at < text.size() && text[at] == '.' && (++at, !digits())) return token;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
        if (!digits()) return token;
    }
    token.length = at - start;
    return token;
}

// Follows the parse only to know where the last event ended (the start of a failing string is
// found from there) and to refuse decoded text that is not UTF-8 (an escaped lone low surrogate).
class ReferenceHandler : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, ReferenceHandler> {
public:
    ReferenceHandler(std::string_view original, const rapidjson::MemoryStream& stream)
        : original_(original), stream_(stream) {}

    bool Default() { return done(stream_.Tell()); }
    bool String(const char* text, rapidjson::SizeType length, bool) { return checked({text, length}); }
    bool Key(const char* text, rapidjson::SizeType length, bool) { return checked({text, length}); }
    bool StartObject() { return done(stream_.Tell() + 1); }
    bool EndObject(rapidjson::SizeType) { return done(stream_.Tell() + 1); }
    bool StartArray() { return done(stream_.Tell() + 1); }
    bool EndArray(rapidjson::SizeType) { return done(stream_.Tell() + 1); }

    std::size_t lastEventEnd = 0;
    std::optional<Failure> failure;

private:
    bool done(std::size_t end) {
        lastEventEnd = end;
        return true;
    }

    bool checked(std::string_view text) {
        const std::size_t end = stream_.Tell();
        if (lapsong::isValidUtf8(text)) return done(end);
        const std::size_t quote = lapsong::json::stringStart(original_, lastEventEnd);
        failure = lapsong::json::loneLowSurrogate(original_, quote + 1, end);
        if (!failure) failure = Failure{"invalid unicode code point", end};
        return false;
    }

    std::string_view original_;
    const rapidjson::MemoryStream& stream_;
};

struct Outcome {
    rapidjson::ParseResult result;
    std::size_t end = 0;  // where the stream stopped
    std::size_t lastEventEnd = 0;
    std::optional<Failure> handlerFailure;
};

Outcome parseOnce(std::string_view original, std::string_view text) {
    constexpr unsigned kFlags =
        rapidjson::kParseValidateEncodingFlag | rapidjson::kParseNumbersAsStringsFlag | rapidjson::kParseIterativeFlag;
    rapidjson::MemoryStream stream(text.data(), text.size());
    ReferenceHandler handler(original, stream);
    rapidjson::Reader reader;
    Outcome outcome;
    outcome.result = reader.Parse<kFlags>(stream, handler);
    outcome.end = stream.Tell();
    outcome.lastEventEnd = handler.lastEventEnd;
    outcome.handlerFailure = handler.failure;
    return outcome;
}

// The strict verdict: nothing when the input is one JSON value, else the message with its place.
std::optional<std::string> referenceVerdict(std::string_view input) {
    std::string text(input);
    for (;;) {
        const Outcome outcome = parseOnce(input, text);
        std::optional<Failure> failure;
        if (!outcome.result.IsError()) {
            // A NUL byte reads as the end of the text.
            if (outcome.end >= input.size()) return std::nullopt;
            failure = Failure{"trailing characters", outcome.end + 1};
        } else if (outcome.result.Code() == rapidjson::kParseErrorTermination) {
            failure = outcome.handlerFailure;
        } else if (outcome.result.Code() != rapidjson::kParseErrorNumberTooBig) {
            failure = lapsong::json::syntaxFailure(input, outcome.result.Code(), outcome.result.Offset(),
                                                   outcome.lastEventEnd);
        } else {
            const std::size_t start = outcome.result.Offset();
            const NumberToken token = numberAt(text, start);
            if (token.length > 0) {
                // A whole number out of the double's range: valid JSON; read again with it in range.
                text.replace(start, 2, "1e");
                text.replace(start + 2, token.length - 2, token.length - 2, '0');
                continue;
            }
            // Too many integer digits in a number that breaks off later: with its integer part
            // one digit long, RapidJSON finds the break; its place moves back by the digits cut.
            const std::size_t digitsStart = text[start] == '-' ? start + 1 : start;
            const std::size_t cut = token.integerEnd - digitsStart - 1;
            std::string shorter = text;
            shorter.erase(digitsStart + 1, cut);
            const Outcome broken = parseOnce(input, shorter);
            const auto code = broken.result.Code();
            if (code != rapidjson::kParseErrorNumberMissFraction && code != rapidjson::kParseErrorNumberMissExponent) {
                differ("a long number that breaks off is not refused for its break", input, "", "");
            }
            failure = lapsong::json::syntaxFailure(input, code, broken.result.Offset() + cut, outcome.lastEventEnd);
        }
        return lapsong::json::withPosition(input, *failure);
    }
}

void checkRecordsHolding(std::string_view input) {
    const std::string value(input);
    const std::string allSongs = R"({"musicNum":"0","musicList":[],"x":)" + value + "}";
    if (const auto read = lapsong::readAllSongs(allSongs); !read) {
        differ("allsong.lst holding the value as an unknown key's is refused", allSongs, read.error().message, "valid");
    }
    const std::string plTxt =
        R"([{"sortId":"0","playListId":"1","x":)" + value + R"(,"musicNum":"0","playListName":"a"}])";
    if (const auto read = lapsong::readPlTxt(plTxt); !read) {
        differ("PL.TXT holding the value as an unknown key's is refused", plTxt, read.error().message, "valid");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::optional<std::string> reader = lapsong::json::syntaxError(input);
    const std::optional<std::string> reference = referenceVerdict(input);
    if (reader.has_value() != reference.has_value()) {
        differ(reader ? "the reader refuses valid JSON" : "the reader accepts invalid JSON", input,
               reader.value_or("accepted"), reference.value_or("accepted"));
    }
    if (reader && *reader != *reference) differ("the error differs", input, *reader, *reference);
    if (!reference) checkRecordsHolding(input);
    return 0;
}
