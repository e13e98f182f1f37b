// Error texts of the JSON reader. RapidJSON reports an error code and an offset, often the start
// of the token; the user is told what went wrong in short words and where the reading stopped,
// so each code is turned into a message and the byte whose reading revealed the fault.
#include "playlists/json_syntax.h"
#include "playlists/utf8.h"

#include <algorithm>
#include <charconv>
#include <system_error>

#include <fmt/format.h>

namespace lapsong::json {
namespace {

constexpr std::string_view kEofInString = "EOF while parsing a string";
constexpr std::string_view kEofInValue = "EOF while parsing a value";
constexpr std::string_view kEofInObject = "EOF while parsing an object";
constexpr std::string_view kEofInList = "EOF while parsing a list";
constexpr std::string_view kInvalidEscape = "invalid escape";
constexpr std::string_view kControlCharacter = "control character (\\u0000-\\u001F) found while parsing a string";
constexpr std::string_view kLoneSurrogate = "lone leading surrogate in hex escape";
constexpr std::string_view kUnexpectedEndOfEscape = "unexpected end of hex escape";
constexpr std::string_view kInvalidCodePoint = "invalid unicode code point";

bool isWhitespace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The last byte before `offset` that is not white space, or '\0' if there is none.
char previousToken(std::string_view bytes, std::size_t offset) {
    while (offset > 0) {
        const char c = bytes[--offset];
        if (!isWhitespace(c)) return c;
    }
    return '\0';
}

Failure at(std::string_view message, std::size_t readCount) { return {std::string(message), readCount}; }

// The four hex digits at `from`: their value, or the error of the first bad digit or the end.
struct Hex4 {
    unsigned value = 0;
    std::optional<Failure> failure;
};

Hex4 readHex4(std::string_view bytes, std::size_t from) {
    Hex4 result;
    for (std::size_t i = from; i < from + 4; ++i) {
        if (i >= bytes.size()) {
            result.failure = at(kEofInString, bytes.size());
            return result;
        }
        const int digit = hexValue(bytes[i]);
        if (digit < 0) {
            result.failure = at(kInvalidEscape, i + 1);
            return result;
        }
        result.value = (result.value << 4) | static_cast<unsigned>(digit);
    }
    return result;
}

// Reads the \u escape that starts at `escape` again, byte by byte, to find what RapidJSON
// rejected in it (it reports the backslash) and the byte that showed it.
Failure unicodeEscapeFailure(std::string_view bytes, std::size_t escape) {
    const Hex4 first = readHex4(bytes, escape + 2);
    if (first.failure) return *first.failure;
    if (first.value >= 0xDC00 && first.value <= 0xDFFF) return at(kLoneSurrogate, escape + 6);
    if (first.value < 0xD800 || first.value > 0xDBFF) return at(kInvalidEscape, escape + 2);
    for (std::size_t i = escape + 6; i < escape + 8; ++i) {
        if (i >= bytes.size()) return at(kEofInString, bytes.size());
        if (bytes[i] != (i == escape + 6 ? '\\' : 'u')) return at(kUnexpectedEndOfEscape, i + 1);
    }
    const Hex4 second = readHex4(bytes, escape + 8);
    if (second.failure) return *second.failure;
    return at(kLoneSurrogate, escape + 12);
}

// A byte sequence that is not UTF-8, starting at `start`: the error is found at the lead byte
// if it cannot start a sequence, else at the first continuation byte that does not fit.
Failure invalidEncodingFailure(std::string_view bytes, std::size_t start) {
    const Utf8Sequence sequence = readUtf8Sequence(bytes, start);
    switch (sequence.kind) {
        case Utf8Sequence::Kind::BadLead: return at(kInvalidCodePoint, start + 1);
        case Utf8Sequence::Kind::Truncated: return at(kEofInString, bytes.size());
        case Utf8Sequence::Kind::BadContinuation: return at(kInvalidCodePoint, start + sequence.length + 1);
        case Utf8Sequence::Kind::Valid: break;
    }
    return at(kInvalidCodePoint, start + sequence.length);
}

bool isIdentPrefix(std::string_view run) {
    for (const std::string_view ident : {"true", "false", "null"}) {
        if (!run.empty() && ident.starts_with(run)) return true;
    }
    return false;
}

// RapidJSON says "invalid value" both for a bad token and for a value missing before a
// bracket or the end; the bytes around the offset tell which.
Failure invalidValueFailure(std::string_view bytes, std::size_t offset) {
    if (offset >= bytes.size()) {
        return at(previousToken(bytes, offset) == '[' ? kEofInList : kEofInValue, bytes.size());
    }
    if (bytes[offset] == ']' && previousToken(bytes, offset) == ',') return at("trailing comma", offset + 1);
    std::size_t runStart = offset;
    while (runStart > 0 && bytes[runStart - 1] >= 'a' && bytes[runStart - 1] <= 'z') --runStart;
    if (isIdentPrefix(bytes.substr(runStart, offset - runStart))) return at("expected ident", offset + 1);
    if (offset > 0 && bytes[offset - 1] == '-') return at("invalid number", offset + 1);
    return at("expected value", offset + 1);
}

std::size_t numberEnd(std::string_view bytes, std::size_t start) {
    std::size_t end = start;
    constexpr std::string_view kNumberBytes = "0123456789+-.eE";
    while (end < bytes.size() && kNumberBytes.find(bytes[end]) != std::string_view::npos) ++end;
    return end;
}

Failure stringFailure(std::string_view bytes, rapidjson::ParseErrorCode code, std::size_t offset) {
    const bool atEnd = offset >= bytes.size();
    switch (code) {
        case rapidjson::kParseErrorStringMissQuotationMark:
            return atEnd ? at(kEofInString, bytes.size()) : at(kControlCharacter, offset + 1);
        case rapidjson::kParseErrorStringEscapeInvalid:
            if (!atEnd && bytes[offset] == '\\') {
                return offset + 1 >= bytes.size() ? at(kEofInString, bytes.size()) : at(kInvalidEscape, offset + 2);
            }
            return at(kControlCharacter, offset + 1);
        case rapidjson::kParseErrorStringUnicodeEscapeInvalidHex:
        case rapidjson::kParseErrorStringUnicodeSurrogateInvalid: return unicodeEscapeFailure(bytes, offset);
        default: return invalidEncodingFailure(bytes, offset);
    }
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A JSON number (RFC 8259) read from its first byte: its length when complete, or the offset of
// the byte that breaks it (the end of the text when it stops early).
struct NumberScan {
    std::size_t length = 0;
    std::optional<std::size_t> brokenAt;
};

NumberScan scanNumber(std::string_view bytes, std::size_t start) {
    std::size_t at = start;
    const auto digitsFrom = [&](std::size_t from) {
        while (at < bytes.size() && isDigit(bytes[at])) ++at;
        return at > from;
    };
    const auto broken = [&] { return NumberScan{0, at}; };
    if (at < bytes.size() && bytes[at] == '-') ++at;
    if (at < bytes.size() && bytes[at] == '0') {
        ++at;
    } else if (!digitsFrom(at)) {
        return broken();
    }
    if (at < bytes.size() && bytes[at] == '.' && !digitsFrom(++at)) return broken();
    if (at < bytes.size() && (bytes[at] == 'e' || bytes[at] == 'E')) {
        ++at;
        if (at < bytes.size() && (bytes[at] == '+' || bytes[at] == '-')) ++at;
        if (!digitsFrom(at)) return broken();
    }
    return {at - start, std::nullopt};
}

// True where the parser may start a value: at the beginning or after white space, "[", "," or
// ":". Anywhere else a number's first byte continues the token before it ("1-100"), so a
// stand-in there would merge with it.
bool startsToken(std::string_view bytes, std::size_t at) {
    if (at == 0) return true;
    const char before = bytes[at - 1];
    return isWhitespace(before) || before == '[' || before == ',' || before == ':';
}

// Offset just past the string whose opening quote is at `quote` (or the end of the text).
std::size_t stringEnd(std::string_view bytes, std::size_t quote) {
    std::size_t close = quote;
    while ((close = bytes.find('"', close + 1)) != std::string_view::npos) {
        std::size_t backslashes = 0;
        while (bytes[close - 1 - backslashes] == '\\') ++backslashes;
        if (backslashes % 2 == 0) return close + 1;  // not escaped
    }
    return bytes.size();
}

}  // namespace

std::optional<std::string> withNumbersInRange(std::string_view bytes) {
    std::optional<std::string> copy;
    std::size_t at = 0;
    while (at < bytes.size()) {
        const char c = bytes[at];
        if (c == '"') {
            at = stringEnd(bytes, at);
        } else if ((c == '-' || isDigit(c)) && startsToken(bytes, at)) {
            const std::size_t length = scanNumber(bytes, at).length;
            if (length >= 3) {
                if (!copy) copy.emplace(bytes);
                copy->replace(at, 2, "1e");
                copy->replace(at + 2, length - 2, length - 2, '0');
            }
            at += std::max<std::size_t>(length, 1);
        } else {
            ++at;
        }
    }
    return copy;
}

std::string withPosition(std::string_view bytes, const Failure& failure) {
    const std::string_view read = bytes.substr(0, std::min(failure.readCount, bytes.size()));
    const std::size_t lastNewline = read.rfind('\n');
    const std::size_t lineStart = lastNewline == std::string_view::npos ? 0 : lastNewline + 1;
    const auto line = 1 + std::count(read.begin(), read.begin() + static_cast<std::ptrdiff_t>(lineStart), '\n');
    return fmt::format("{} at line {} column {}", failure.message, line, read.size() - lineStart);
}

std::size_t stringStart(std::string_view bytes, std::size_t from) {
    const std::size_t quote = bytes.find('"', std::min(from, bytes.size()));
    return quote == std::string_view::npos ? bytes.size() : quote;
}

std::optional<Failure> loneLowSurrogate(std::string_view bytes, std::size_t from, std::size_t to) {
    to = std::min(to, bytes.size());
    std::size_t i = from;
    while (i < to) {
        if (bytes[i] != '\\') {
            ++i;
            continue;
        }
        if (i + 1 >= to || bytes[i + 1] != 'u') {
            i += 2;
            continue;
        }
        const Hex4 hex = readHex4(bytes, i + 2);
        if (hex.failure) return std::nullopt;
        if (hex.value >= 0xDC00 && hex.value <= 0xDFFF) return at(kLoneSurrogate, i + 6);
        // A high surrogate up to here was followed by its pair, or RapidJSON would have stopped.
        i += (hex.value >= 0xD800 && hex.value <= 0xDBFF) ? 12 : 6;
    }
    return std::nullopt;
}

Failure syntaxFailure(std::string_view bytes, rapidjson::ParseErrorCode code, std::size_t offset,
                      std::size_t lastEventEnd) {
    const bool atEnd = offset >= bytes.size();
    switch (code) {
        case rapidjson::kParseErrorDocumentEmpty:
            return atEnd ? at(kEofInValue, bytes.size()) : at("expected value", offset + 1);
        case rapidjson::kParseErrorDocumentRootNotSingular: return at("trailing characters", offset + 1);
        case rapidjson::kParseErrorValueInvalid: return invalidValueFailure(bytes, offset);
        case rapidjson::kParseErrorObjectMissName:
            if (atEnd) return at(kEofInObject, bytes.size());
            if (bytes[offset] == '}' && previousToken(bytes, offset) == ',') return at("trailing comma", offset + 1);
            return at("key must be a string", offset + 1);
        case rapidjson::kParseErrorObjectMissColon:
            return atEnd ? at(kEofInObject, bytes.size()) : at("expected `:`", offset + 1);
        case rapidjson::kParseErrorObjectMissCommaOrCurlyBracket:
            return atEnd ? at(kEofInObject, bytes.size()) : at("expected `,` or `}`", offset + 1);
        case rapidjson::kParseErrorArrayMissCommaOrSquareBracket:
            return atEnd ? at(kEofInList, bytes.size()) : at("expected `,` or `]`", offset + 1);
        case rapidjson::kParseErrorStringMissQuotationMark:
        case rapidjson::kParseErrorStringEscapeInvalid:
        case rapidjson::kParseErrorStringUnicodeEscapeInvalidHex:
        case rapidjson::kParseErrorStringUnicodeSurrogateInvalid:
        case rapidjson::kParseErrorStringInvalidEncoding: {
            // A lone low surrogate earlier in the same string is the first error.
            const std::size_t quote = stringStart(bytes, lastEventEnd);
            if (auto lone = loneLowSurrogate(bytes, quote + 1, offset)) return *lone;
            return stringFailure(bytes, code, offset);
        }
        case rapidjson::kParseErrorNumberTooBig: {
            // Every complete number where a value starts has a stand-in, so the parser ran out of
            // range in the digits of one that breaks off later ("1111…1.]"): that is the error.
            const NumberScan number = scanNumber(bytes, offset);
            if (!number.brokenAt) return at("number out of range", numberEnd(bytes, offset));
            return *number.brokenAt >= bytes.size() ? at(kEofInValue, bytes.size())
                                                    : at("invalid number", *number.brokenAt + 1);
        }
        case rapidjson::kParseErrorNumberMissFraction:
        case rapidjson::kParseErrorNumberMissExponent:
            return atEnd ? at(kEofInValue, bytes.size()) : at("invalid number", offset + 1);
        default: return at("expected value", std::min(offset + 1, bytes.size()));
    }
}

std::string describeInteger(std::int64_t value) { return fmt::format("integer `{}`", value); }
std::string describeInteger(std::uint64_t value) { return fmt::format("integer `{}`", value); }

// Shortest digits that read back as the same double, written out without an exponent and with
// ".0" when there is no fraction: 1e3 is `1000.0`, 1.5 is `1.5`.
std::string describeFloat(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string_view scientific(buffer, static_cast<std::size_t>(result.ptr - buffer));
    const std::size_t e = scientific.find('e');
    std::string_view mantissa = scientific.substr(0, e);
    int exponent = 0;
    const std::string_view exponentText = scientific.substr(e + 1);
    std::from_chars(exponentText.data() + (exponentText.front() == '+' ? 1 : 0),
                    exponentText.data() + exponentText.size(), exponent);
    std::string sign;
    if (mantissa.front() == '-') {
        sign = "-";
        mantissa.remove_prefix(1);
    }
    std::string digits;
    for (const char c : mantissa) {
        if (c != '.') digits += c;
    }
    // The decimal point stands after `pointAt` digits.
    const long pointAt = 1L + exponent;
    std::string text;
    if (pointAt <= 0) {
        text = "0." + std::string(static_cast<std::size_t>(-pointAt), '0') + digits;
    } else if (static_cast<std::size_t>(pointAt) >= digits.size()) {
        text = digits + std::string(static_cast<std::size_t>(pointAt) - digits.size(), '0') + ".0";
    } else {
        text = digits.substr(0, static_cast<std::size_t>(pointAt)) + "." +
               digits.substr(static_cast<std::size_t>(pointAt));
    }
    return fmt::format("floating point `{}{}`", sign, text);
}

namespace {

// The power of ten of the token's first non-zero digit (1.5e3 gives 3, 0.01 gives -2), or
// nothing when every digit is zero. Saturates far beyond any double.
std::optional<long> leadingDigitPower(std::string_view token) {
    if (!token.empty() && token.front() == '-') token.remove_prefix(1);
    const std::size_t e = token.find_first_of("eE");
    const std::string_view mantissa = token.substr(0, e);
    long exponent = 0;
    if (e != std::string_view::npos) {
        std::string_view digits = token.substr(e + 1);
        const bool negative = !digits.empty() && digits.front() == '-';
        if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) digits.remove_prefix(1);
        for (const char c : digits) exponent = std::min(exponent * 10 + (c - '0'), 100'000L);
        if (negative) exponent = -exponent;
    }
    const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
    long position = 0;  // power of ten of the digit at hand
    for (std::size_t i = 0; i < mantissa.size(); ++i) {
        if (i == point) continue;
        position = i < point ? static_cast<long>(point - i - 1) : -static_cast<long>(i - point);
        if (mantissa[i] != '0') return position + exponent;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> describeNumber(std::string_view token) {
    const char* begin = token.data();
    const char* end = token.data() + token.size();
    if (token.find_first_of(".eE") == std::string_view::npos) {
        std::int64_t negative = 0;
        std::uint64_t positive = 0;
        const auto read =
            token.starts_with('-') ? std::from_chars(begin, end, negative) : std::from_chars(begin, end, positive);
        if (read.ec == std::errc{} && read.ptr == end) {
            return token.starts_with('-') ? describeInteger(negative) : describeInteger(positive);
        }
        // Too large for 64 bits: a floating point number, as JSON readers give it.
    }
    double value = 0;
    const auto read = std::from_chars(begin, end, value);
    if (read.ec == std::errc::result_out_of_range) {
        const auto power = leadingDigitPower(token);
        if (power && *power > 0) return std::nullopt;
        value = token.starts_with('-') ? -0.0 : 0.0;
    } else if (read.ec != std::errc{}) {
        return std::nullopt;
    }
    return describeFloat(value);
}

std::string describeString(std::string_view text) {
    std::string out = "string \"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\0': out += "\\0"; break;
            default:
                if (byte < 0x20 || byte == 0x7F) {
                    out += fmt::format("\\u{{{:x}}}", byte);
                } else {
                    out += c;
                }
        }
    }
    out += '"';
    return out;
}

}  // namespace lapsong::json
