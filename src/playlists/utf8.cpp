#include "playlists/utf8.h"

#include <cstddef>
#include <cstdint>

namespace lapsong {
namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

}  // namespace

Utf8Sequence readUtf8Sequence(std::string_view bytes, std::size_t at) {
    using Kind = Utf8Sequence::Kind;
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
    const std::uint8_t lead = byte(at);
    if (lead < 0x80) return {Kind::Valid, 1};
    std::size_t length = 0;
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
        return {Kind::BadLead, 1};
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (at + i >= bytes.size()) return {Kind::Truncated, i};
        const std::uint8_t next = byte(at + i);
        const std::uint8_t min = i == 1 ? low : 0x80;
        const std::uint8_t max = i == 1 ? high : 0xBF;
        if (next < min || next > max) return {Kind::BadContinuation, i};
    }
    return {Kind::Valid, length};
}

bool isValidUtf8(std::string_view bytes) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        if (static_cast<std::uint8_t>(bytes[at]) < 0x80) {
            ++at;
            continue;
        }
        const Utf8Sequence sequence = readUtf8Sequence(bytes, at);
        if (sequence.kind != Utf8Sequence::Kind::Valid) return false;
        at += sequence.length;
    }
    return true;
}

std::string toValidUtf8(std::string_view bytes) {
    if (isValidUtf8(bytes)) return std::string(bytes);
    std::string text;
    text.reserve(bytes.size() + 8);
    std::size_t at = 0;
    while (at < bytes.size()) {
        const Utf8Sequence sequence = readUtf8Sequence(bytes, at);
        if (sequence.kind == Utf8Sequence::Kind::Valid) {
            text.append(bytes.substr(at, sequence.length));
        } else {
            text.append(kReplacementCharacter);
        }
        at += sequence.length;
    }
    return text;
}

}  // namespace lapsong
