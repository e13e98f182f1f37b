#pragma once

// Internal to the JSON reader: the input stream it parses and the texts of its errors.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <rapidjson/error/error.h>

namespace lapsong::json {

// A byte stream over the whole file that never reads past its end. Like RapidJSON's own
// streams it shows the end as '\0', so a real NUL byte also stops the parser; the reader
// tells the two apart by the offset.
class ByteStream {
public:
    using Ch = char;

    explicit ByteStream(std::string_view bytes)
        : begin_(bytes.data()), at_(bytes.data()), end_(bytes.data() + bytes.size()) {}

    Ch Peek() const { return at_ == end_ ? '\0' : *at_; }
    Ch Take() { return at_ == end_ ? '\0' : *at_++; }
    std::size_t Tell() const { return static_cast<std::size_t>(at_ - begin_); }

    // Write side of the stream concept; only used by in-situ parsing, which the reader never asks for.
    Ch* PutBegin() { return nullptr; }
    void Put(Ch) {}
    void Flush() {}
    std::size_t PutEnd(Ch*) { return 0; }

private:
    const char* begin_;
    const char* at_;
    const char* end_;
};

// RapidJSON refuses a number beyond the largest double while it scans it, even as a value the
// reader skips. Gives a copy of the text in which every complete number token of three bytes or
// more that starts where a value can start (first in the text, or after white space, "[", ","
// or ":") reads "1e000…" (same length, so every offset stays), or nothing when there is no such
// token. The reader parses the copy and takes each number's real text from the original.
std::optional<std::string> withNumbersInRange(std::string_view bytes);

// The reader's verdict on the JSON alone, every value skipped as an unknown key's value is:
// the error with its position, or nothing when the text is one valid JSON value.
std::optional<std::string> syntaxError(std::string_view bytes);

// An error with the number of bytes read when it was found (the last of them is where it is).
struct Failure {
    std::string message;
    std::size_t readCount = 0;
};

// "{message} at line {} column {}": 1-based line, column counted in bytes from the line's start.
std::string withPosition(std::string_view bytes, const Failure& failure);

// The error for one of RapidJSON's own error codes (anything but handler termination).
// `lastEventEnd` is the offset just past the last value or key the handler was given: the
// token that failed starts after it.
Failure syntaxFailure(std::string_view bytes, rapidjson::ParseErrorCode code, std::size_t offset,
                      std::size_t lastEventEnd);

// RapidJSON passes a lone low surrogate escape (\udc00) through as invalid UTF-8. Looks for the
// first one in the raw text of a string body [from, to), which RapidJSON has already checked up
// to `to`, and gives its error.
std::optional<Failure> loneLowSurrogate(std::string_view bytes, std::size_t from, std::size_t to);

// Offset of the opening quote of the string token that starts at or after `from`.
std::size_t stringStart(std::string_view bytes, std::size_t from);

// Descriptions of a found value in type errors: integer `12`, floating point `1.5`, string "a".
std::string describeInteger(std::int64_t value);
std::string describeInteger(std::uint64_t value);
std::string describeFloat(double value);
std::string describeString(std::string_view text);

// The description of a number token that RapidJSON has checked: integer `n` when it fits in 64
// bits, floating point `x` otherwise (a value too small for a double is 0). Nothing when it lies
// beyond the largest double.
std::optional<std::string> describeNumber(std::string_view token);

}  // namespace lapsong::json
