/*
 * Tests reading and writing the headphones' JSON files. readAllSongs and readPlTxt parse the song
 * list and the playlist index, taking each record either as an object with keys in any order or as
 * an array of values in field order, and they report errors as a message with a line and column.
 * writePlTxt and writePlaylistFile produce compact JSON with minimal escapes, checked byte for
 * byte. FolderPlaylistPieces writes the same playlist file in buffer-sized pieces, from
 * SongEntries and an order of positions. Round trips confirm that written files read back
 * unchanged, and parseMusicNum and formatHexId cover hex counts and identifiers.
 */
#include "playlists/drive_files.h"

#include "playlists/json_text.h"
#include "playlists/playlist_pieces.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lapsong {
namespace {

using namespace std::string_view_literals;

// name labels the case in the SCOPED_TRACE, so a failure shows which form broke.
struct AcceptCase {
    std::string_view name;
    std::string_view input;
    AllSongs expected;
};

TEST(ReadAllSongs, AcceptsEveryRecordForm) {
    const AllSongs one{"1a", {{"7", "k7"}}};
    const std::vector<AcceptCase> cases = {
        {"object in field order", R"({"musicNum":"1a","musicList":[{"index":"7","key":"k7"}]})", one},
        {"keys in any order", R"({"musicList":[{"key":"k7","index":"7"}],"musicNum":"1a"})", one},
        {"unknown keys skipped whatever their value",
         R"({"n":12,"musicNum":"1a","o":{"musicNum":3,"list":[1,{"a":null}],"t":true},)"
         R"("musicList":[{"index":"7","x":-1.5e3,"key":"k7","y":"\u00e9"}],"z":[[[]]]})",
         one},
        {"keys compared exactly", R"({"MusicNum":5,"musicNum":"1a","musicList":[{"index":"7","Key":4,"key":"k7"}]})",
         one},
        {"records as arrays", R"(["1a",[["7","k7"]]])", one},
        {"array and object songs mixed",
         R"({"musicNum":"2","musicList":[["1","a"],{"index":"2","key":"b"}]})",
         {"2", {{"1", "a"}, {"2", "b"}}}},
        {"white space between tokens",
         " \t\r\n{ \"musicNum\" :\n\"1a\" ,\r\n \"musicList\" : [ { \"index\" : \"7\" , \"key\" : \"k7\" } ] }\n ",
         one},
        {"empty song list", R"({"musicNum":"0","musicList":[]})", {"0", {}}},
        // The count sizes the list ahead; one it does not match, however large, reads as written.
        {"count far above the list",
         R"({"musicNum":"FFFFFFFFFFFFFFFF","musicList":[["1","a"]]})",
         {"FFFFFFFFFFFFFFFF", {{"1", "a"}}}},
        {"count below the list",
         R"({"musicNum":"1","musicList":[["1","a"],["2","b"]]})",
         {"1", {{"1", "a"}, {"2", "b"}}}},
        {"escapes decoded",
         R"({"musicNum":"\"\\\/\b\f\n\r\t\u00e9\u20AC","musicList":[{"index":"\ud83d\ude00","key":"caf\u00E9"}]})",
         {"\"\\/\b\f\n\r\t\xC3\xA9\xE2\x82\xAC", {{"\xF0\x9F\x98\x80", "caf\xC3\xA9"}}}},
        {"raw UTF-8 kept",
         "{\"musicNum\":\"\xC3\xA9\",\"musicList\":[[\"\xF0\x9F\x98\x80\",\"\x7F\"]]}",
         {"\xC3\xA9", {{"\xF0\x9F\x98\x80", "\x7F"}}}},
    };
    for (const auto& [name, input, expected] : cases) {
        SCOPED_TRACE(name);
        const auto read = readAllSongs(input);
        // The message is streamed only when the assertion fails, so error() is called only when
        // there is an error.
        ASSERT_TRUE(read.has_value()) << read.error().message;
        EXPECT_EQ(*read, expected);
    }
}

struct RejectCase {
    std::string_view input;
    std::string_view message;
};

// Runs each input through the reader that plTxt selects and compares the whole message, position
// included.
void expectRejected(const std::vector<RejectCase>& cases, bool plTxt) {
    for (const auto& [input, message] : cases) {
        SCOPED_TRACE(input);
        const auto error = plTxt ? readPlTxt(input).error() : readAllSongs(input).error();
        EXPECT_EQ(error.message, message);
    }
}

TEST(ReadAllSongs, RejectsBrokenRecordsWithTheirPosition) {
    // The column is the byte where the reader stopped. For a number, boolean or null that is the
    // value's last byte: in {"musicNum":12 the "2" is byte 14. For a sequence or a map it is the
    // opening bracket, such as the "{" at byte 29.
    expectRejected(
        {
            {R"({"musicNum":12,"musicList":[]})", "invalid type: integer `12`, expected a string at line 1 column 14"},
            {R"({"musicNum":-7})", "invalid type: integer `-7`, expected a string at line 1 column 14"},
            {R"({"musicNum":1.5})", "invalid type: floating point `1.5`, expected a string at line 1 column 15"},
            {R"({"musicNum":1e3})", "invalid type: floating point `1000.0`, expected a string at line 1 column 15"},
            {R"({"musicNum":true})", "invalid type: boolean `true`, expected a string at line 1 column 16"},
            {R"({"musicNum":null})", "invalid type: null, expected a string at line 1 column 16"},
            {R"({"musicNum":["1"]})", "invalid type: sequence, expected a string at line 1 column 13"},
            {R"({"musicNum":"1","musicList":{}})", "invalid type: map, expected a sequence at line 1 column 29"},
            {R"({"musicNum":"1","musicList":"a\"b"})",
             R"(invalid type: string "a\"b", expected a sequence at line 1 column 34)"},
            {R"({"musicNum":"1","musicList":["ab"]})",
             R"(invalid type: string "ab", expected struct SongRef at line 1 column 33)"},
            {"12", "invalid type: integer `12`, expected struct AllSongs at line 1 column 2"},
            {R"({"musicNum":"1","musicList":[{"index":"1","index":"2","key":"k"}]})",
             "duplicate field `index` at line 1 column 49"},
            {R"({"musicNum":"1","musicNum":"2","musicList":[]})", "duplicate field `musicNum` at line 1 column 26"},
            {R"({"musicList":[]})", "missing field `musicNum` at line 1 column 16"},
            {R"({"MusicNum":"1","musicList":[]})", "missing field `musicNum` at line 1 column 31"},
            {R"({"musicNum":"1","musicList":[{"index":"1"}]})", "missing field `key` at line 1 column 42"},
            {"[]", "invalid length 0, expected struct AllSongs with 2 elements at line 1 column 2"},
            {R"(["1"])", "invalid length 1, expected struct AllSongs with 2 elements at line 1 column 5"},
            {R"({"musicNum":"1","musicList":[["a"]]})",
             "invalid length 1, expected struct SongRef with 2 elements at line 1 column 34"},
            // One value too many is found at the first byte of that value, whatever follows.
            {R"({"musicNum":"1","musicList":[["a","b","c"]]})", "trailing characters at line 1 column 39"},
            {R"({"musicNum":"1","musicList":[["a","b",{"x":1}]]})", "trailing characters at line 1 column 39"},
            {R"({"musicNum":"1","musicList":[["a","b","\q"]]})", "trailing characters at line 1 column 39"},
            {R"(["1",[],3])", "trailing characters at line 1 column 9"},
        },
        false);
}

TEST(ReadAllSongs, RejectsBadSyntaxWithItsPosition) {
    // An empty or blank input is reported at column 0 of its last line. The sv suffix keeps the
    // embedded NUL bytes inside the input, where a plain C string would end the text. Extra bytes
    // before the object are not skipped, and the reader fails at the first of them.
    expectRejected(
        {
            {"", "EOF while parsing a value at line 1 column 0"},
            {" \n", "EOF while parsing a value at line 2 column 0"},
            {"\xEF\xBB\xBF{\"musicNum\":\"1\",\"musicList\":[]}", "expected value at line 1 column 1"},
            {R"({"musicNum":"1","musicList":[]} x)", "trailing characters at line 1 column 33"},
            {R"({"musicNum":"1","musicList":[]}})", "trailing characters at line 1 column 32"},
            {"{\"musicNum\":\"1\",\"musicList\":[]}\0"sv, "trailing characters at line 1 column 32"},
            {R"({"musicNum":"1)", "EOF while parsing a string at line 1 column 14"},
            {R"({"musicNum":"1")", "EOF while parsing an object at line 1 column 15"},
            {R"({"musicNum":)", "EOF while parsing a value at line 1 column 12"},
            {R"({"musicNum":"1","musicList":[)", "EOF while parsing a list at line 1 column 29"},
            {R"({"musicNum" "1"})", "expected `:` at line 1 column 13"},
            {R"({"musicNum":"1" "musicList":[]})", "expected `,` or `}` at line 1 column 17"},
            {R"({musicNum:"1"})", "key must be a string at line 1 column 2"},
            {R"({"x":[1 2]})", "expected `,` or `]` at line 1 column 9"},
            {R"({"x":[1,]})", "trailing comma at line 1 column 9"},
            {R"({"x":1,})", "trailing comma at line 1 column 8"},
            {R"({"x":})", "expected value at line 1 column 6"},
            {R"({"x":nul})", "expected ident at line 1 column 9"},
            {R"({"x":-})", "invalid number at line 1 column 7"},
            {R"({"x":1.})", "invalid number at line 1 column 8"},
            {R"({"musicNum":1e400})", "number out of range at line 1 column 17"},
            {R"({"musicNum":"\q"})", "invalid escape at line 1 column 15"},
            {R"({"musicNum":"\u12x4"})", "invalid escape at line 1 column 18"},
            {"{\"musicNum\":\"a\tb\"}",
             "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 15"},
            {"{\"musicNum\":\"a\0\"}"sv,
             "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 15"},
            // Positions count lines and the bytes of the last line, carriage returns included.
            {"{\n\"musicNum\":\n12}", "invalid type: integer `12`, expected a string at line 3 column 2"},
            {"{\r\n  \"musicNum\": \"1\",\r\n  \"musicList\": [[\"a\"]\r\n  ]\r\n}",
             "invalid length 1, expected struct SongRef with 2 elements at line 3 column 21"},
            {"{\"musicNum\":\"1\",\n\"musicList\":[\n", "EOF while parsing a list at line 3 column 0"},
        },
        false);
}

TEST(ReadAllSongs, EveryStringMustBeValidUtf8) {
    // A leading surrogate escape at the end of a string reports the end of the hex escape, and any
    // other unpaired surrogate reports a lone leading surrogate. Raw bytes that do not form UTF-8
    // are rejected at the bad sequence, but a string cut off mid-character at the end of the input
    // reads as EOF.
    expectRejected(
        {
            {R"({"musicNum":"\ud800"})", "unexpected end of hex escape at line 1 column 20"},
            {R"({"musicNum":"\ud800\u0041"})", "lone leading surrogate in hex escape at line 1 column 25"},
            {R"({"musicNum":"\udc00"})", "lone leading surrogate in hex escape at line 1 column 19"},
            {R"({"musicNum":"\udc00\q"})", "lone leading surrogate in hex escape at line 1 column 19"},
            {R"({"musicNum":"\ude00\ud83d"})", "lone leading surrogate in hex escape at line 1 column 19"},
            // Unknown keys and their values are checked as well.
            {R"({"x":"a\udc00","musicNum":"1","musicList":[]})",
             "lone leading surrogate in hex escape at line 1 column 13"},
            {R"({"\udc00":"1"})", "lone leading surrogate in hex escape at line 1 column 8"},
            {"{\"musicNum\":\"a\xFF\x62\"}", "invalid unicode code point at line 1 column 15"},
            {"{\"musicNum\":\"\xC0\x80\"}", "invalid unicode code point at line 1 column 14"},
            {"{\"musicNum\":\"\xED\xA0\x80\"}", "invalid unicode code point at line 1 column 15"},
            {"{\"musicNum\":\"\xF4\x90\x80\x80\"}", "invalid unicode code point at line 1 column 15"},
            {"{\"musicNum\":\"\xE2\x82\"}", "invalid unicode code point at line 1 column 16"},
            {"{\"musicNum\":\"\xE2\x82", "EOF while parsing a string at line 1 column 15"},
        },
        false);
}

TEST(ReadAllSongs, DeepNestingInAnUnknownValueNeverCrashes) {
    // A million levels of nesting in a skipped value must neither overflow the stack nor be
    // rejected once closed.
    constexpr std::size_t kDepth = 1'000'000;
    const std::string open = R"({"deep":)" + std::string(kDepth, '[');
    const auto unclosed = readAllSongs(open);
    ASSERT_FALSE(unclosed.has_value());
    // The EOF column equals the input length, the column of its last byte.
    EXPECT_EQ(unclosed.error().message, "EOF while parsing a list at line 1 column " + std::to_string(open.size()));

    const auto closed = readAllSongs(open + std::string(kDepth, ']') + R"(,"musicNum":"1","musicList":[]})");
    ASSERT_TRUE(closed.has_value()) << closed.error().message;
    EXPECT_EQ(*closed, (AllSongs{"1", {}}));

    std::string objects = R"({"musicNum":"1","musicList":[],"deep":)";
    for (std::size_t i = 0; i < kDepth / 10; ++i) objects += R"({"a":)";
    // The inner value is closed by the tenth-depth braces, and the final brace closes the outer
    // record.
    objects += "1" + std::string(kDepth / 10, '}') + "}";
    const auto nestedObjects = readAllSongs(objects);
    ASSERT_TRUE(nestedObjects.has_value()) << nestedObjects.error().message;
}

TEST(ReadPlTxt, ReadsEntriesInBothForms) {
    EXPECT_EQ(readPlTxt("[]"), std::vector<PlTxtEntry>{});
    EXPECT_EQ(readPlTxt(" [ \n] "), std::vector<PlTxtEntry>{});
    const auto read = readPlTxt(
        R"([{"playListName":"allsong.lst","musicNum":"1a","playListId":"ffffffff","sortId":"00000000","x":[{}]},)"
        R"(["00000001","0a1b2c3d","0000000c","Live.lst"]])");
    ASSERT_TRUE(read.has_value()) << read.error().message;
    EXPECT_EQ(*read, (std::vector<PlTxtEntry>{{"00000000", "ffffffff", "1a", "allsong.lst"},
                                              {"00000001", "0a1b2c3d", "0000000c", "Live.lst"}}));
}

TEST(ReadPlTxt, RejectsBrokenEntries) {
    expectRejected(
        {
            {"{}", "invalid type: map, expected a sequence at line 1 column 1"},
            {"null", "invalid type: null, expected a sequence at line 1 column 4"},
            {R"(["a"])", R"(invalid type: string "a", expected struct PlTxtEntry at line 1 column 4)"},
            {"[[]]", "invalid length 0, expected struct PlTxtEntry with 4 elements at line 1 column 3"},
            {R"([["0","1","2"]])", "invalid length 3, expected struct PlTxtEntry with 4 elements at line 1 column 14"},
            {R"([["0","1","2","3","4"]])", "trailing characters at line 1 column 19"},
            {R"([["0","1","2","3"]] [])", "trailing characters at line 1 column 21"},
            {"[\r\n {\"sortId\":\"0\",\"musicNum\":\"1\",\r\n  \"playListName\":\"a\"}\r\n]",
             "missing field `playListId` at line 3 column 21"},
            {"[\n  {\n    \"sortId\": \"0\",\n    \"playListId\": 5\n  }\n]",
             "invalid type: integer `5`, expected a string at line 4 column 19"},
            {"[\n\n", "EOF while parsing a list at line 3 column 0"},
        },
        true);
}

TEST(WritePlTxt, WritesCompactBytesWithMinimalEscapes) {
    EXPECT_EQ(writePlTxt({}), "[]");
    EXPECT_EQ(writePlTxt({{"00000000", "ffffffff", "1A", "allsong.lst"}}),
              R"([{"sortId":"00000000","playListId":"ffffffff","musicNum":"1A","playListName":"allsong.lst"}])");
    EXPECT_EQ(
        writePlTxt({{"00000000", "ffffffff", "2", "allsong.lst"},
                    {"0000000a", "0a1b2c3d", "00001000", "Live \"24\" \\ AC/DC \xC3\xA9\x7F.lst"},
                    {"0000000b", "1", "2", "\b\t\n\f\r\x01\x1f"}}),
        R"([{"sortId":"00000000","playListId":"ffffffff","musicNum":"2","playListName":"allsong.lst"},)"
        R"({"sortId":"0000000a","playListId":"0a1b2c3d","musicNum":"00001000","playListName":"Live \"24\" \\ AC/DC )"
        "\xC3\xA9\x7F"
        R"(.lst"},{"sortId":"0000000b","playListId":"1","musicNum":"2","playListName":"\b\t\n\f\r\u0001\u001f"}])");
}

TEST(WritePlaylistFile, WritesCompactBytesInFieldOrder) {
    EXPECT_EQ(
        writePlaylistFile({"00000001", "0a1b2c3d", "00000000", "Empty", {}}),
        R"({"sortId":"00000001","playListId":"0a1b2c3d","musicNum":"00000000","playListName":"Empty","musicList":[]})");
    EXPECT_EQ(
        writePlaylistFile({"00000002", "deadbeef", "00000002", "Say \"Hi\"\x1b", {{"5", "k\\5"}, {"\xC3\xA9", "/"}}}),
        R"({"sortId":"00000002","playListId":"deadbeef","musicNum":"00000002","playListName":"Say \"Hi\"\u001b",)"
        R"("musicList":[{"index":"5","key":"k\\5"},{"index":")"
        "\xC3\xA9"
        R"(","key":"/"}]})");
}

// A text as the headphones' JSON writes it, escape by escape.
std::string escaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            const std::map<char, std::string> shortForms = {
                {'\b', "\\b"}, {'\t', "\\t"}, {'\n', "\\n"}, {'\f', "\\f"}, {'\r', "\\r"}};
            out += shortForms.contains(c) ? shortForms.at(c) : fmt::format("\\u{:04x}", byte);
        } else {
            out += c;
        }
    }
    return out;
}

std::string expectedPlaylist(const PlaylistFields& fields, const std::vector<SongRef>& songs) {
    // Doubled braces are literal braces in fmt, and each field passes through the reference
    // escaper.
    std::string out = fmt::format(
        R"({{"sortId":"{}","playListId":"{}","musicNum":"{}","playListName":"{}","musicList":[)",
        escaped(fields.sortId), escaped(fields.playListId), escaped(fields.musicNum), escaped(fields.playListName));
    for (std::size_t i = 0; i < songs.size(); ++i) {
        // A comma goes before every song except the first.
        out += fmt::format(R"({}{{"index":"{}","key":"{}"}})", i > 0 ? "," : "", escaped(songs[i].index),
                           escaped(songs[i].key));
    }
    return out + "]}";
}

// A folder's playlist as it is written to the drive, piece by piece.
std::vector<std::string> piecesOf(const PlaylistFields& fields, const SongEntries& entries,
                                  const std::vector<std::size_t>& order, std::size_t bufferBytes) {
    // The order lists positions in entries, so {1, 0} writes the second entry first.
    FolderPlaylistPieces pieces(fields, SongsInOrder(entries, order), bufferBytes);
    std::vector<std::string> out;
    // next returns an empty view once the file is done, which ends the loop.
    for (std::string_view piece = pieces.next(); !piece.empty(); piece = pieces.next()) out.emplace_back(piece);
    // The end stays the end, and a further call must not start again or yield more bytes.
    EXPECT_TRUE(pieces.next().empty()) << "a piece after the end";
    return out;
}

std::string joined(const std::vector<std::string>& pieces) {
    std::string out;
    for (const auto& piece : pieces) out += piece;
    return out;
}

// Texts are escaped eight bytes at a time: every character that needs an escape, and the bytes
// closest to one (0x1F, 0x20, 0x21, 0x23, 0x5B, 0x5D, 0x7F, UTF-8), at every place within and
// across those eight, in a name, an index and a key, from a playlist of copies and from the
// library's songs (written in pieces of a small buffer and of the usual one).
TEST(WritePlaylistFile, EscapesAtEveryOffsetFromCopiesAndFromTheLibrary) {
    // The filler holds a two-byte UTF-8 character, so special bytes also land beside and inside a
    // multibyte sequence.
    const std::string filler = "abcdefgh\xC3\xA9ijklmnopq";
    for (const char special : {'"', '\\', '\x01', '\x1f', '\n', ' ', '!', '#', '[', ']', '\x7f', '\xC3'}) {
        // at runs up to the filler's size, so the special byte is also tried at the very end.
        for (std::size_t at = 0; at <= filler.size(); ++at) {
            std::string text = filler;
            text.insert(at, 1, special);
            // shortText ends with the special byte, which tries it as the last byte of a string.
            const std::string shortText = text.substr(0, at + 1);
            const PlaylistFields fields{"00000001", "12345678", "00000002", text};
            const std::vector<SongRef> refs = {{shortText, text}, {text, ""}};
            const std::string expected = expectedPlaylist(fields, refs);
            const auto where = fmt::format("byte {} at {}", static_cast<int>(static_cast<unsigned char>(special)), at);
            EXPECT_EQ(writePlaylistFile({"00000001", "12345678", "00000002", text, refs}), expected) << where;
            SongEntries entries;
            entries.add(text, "");
            // Entries go in as text then shortText, and order {1, 0} below reverses them to match
            // refs.
            entries.add(shortText, text);
            // A one-byte buffer forces the smallest pieces, and the usual size tests the normal
            // path.
            for (const std::size_t buffer : {std::size_t{1}, FolderPlaylistPieces::kBufferBytes}) {
                EXPECT_EQ(joined(piecesOf(fields, entries, {1, 0}, buffer)), expected)
                    << where << ", buffer " << buffer;
            }
        }
    }
}

// The size a string is known to take before it is written is the size it takes, for every byte.
TEST(WritePlaylistFile, StringSizesAreTheSizesWritten) {
    for (int byte = 0; byte < 256; ++byte) {
        // The byte is tried at the start, in the middle and at the end of an eleven-byte text.
        for (const std::size_t at : {std::size_t{0}, std::size_t{5}, std::size_t{11}}) {
            std::string text = "abcdefghijk";
            text.insert(at, 1, static_cast<char>(byte));
            // roomFor gives the worst-case room, and putString returns the end of what it wrote.
            std::string out(json::roomFor(text.size()), '\0');
            const auto written = static_cast<std::size_t>(json::putString(out.data(), text) - out.data());
            EXPECT_EQ(json::stringSize(text), written) << "byte " << byte << " at " << at;
        }
    }
}

// A playlist longer than many buffers, with songs that need escapes here and there and one longer
// than a buffer, comes out whole whatever the buffer: no song split, lost or written twice where
// one piece ends and the next begins. Entries laid out in the playlist's order come out as they
// lie, in their own piece when longer than the buffer, or with the rest of the file when shorter.
TEST(WritePlaylistFile, PiecesOfAnySizeJoinToTheWholeFile) {
    std::vector<SongRef> songs;
    SongEntries entries;
    for (std::size_t i = 0; i < 3000; ++i) {
        // The key is i * 7919 in hex, zero-padded to width 1 + i % 40: for i = 3 that is 23757,
        // "5ccd".
        std::string key = fmt::format("{:0{}x}", i * 7919, 1 + i % 40);
        // Every 97th key carries quotes and a newline that need escapes.
        if (i % 97 == 0) key += "\"quoted\"\n";
        // Each of these 5,000 control bytes escapes to six bytes, so this song alone outgrows the
        // small buffers.
        if (i == 1234) key += std::string(5000, '\x01');
        songs.push_back({std::to_string(i + 1), key});
        entries.add(songs.back().index, songs.back().key);
    }
    // Shared because layOut below takes the same order.
    const auto order = std::make_shared<std::vector<std::size_t>>(songs.size());
    // 1237 and 3000 share no factor, so this is a permutation: 1 goes to 1237 and 3 to 711.
    for (std::size_t i = 0; i < order->size(); ++i) (*order)[i] = (i * 1237) % order->size();
    std::vector<SongRef> refs;
    for (const std::size_t position : *order) refs.push_back(songs[position]);
    // musicNum 00000bb8 is the song count 3000 written in hex.
    const PlaylistFields fields{"0000000a", "0a1b2c3d", "00000bb8", "Box \"Set\""};
    const std::string expected = expectedPlaylist(fields, refs);
    for (const std::size_t buffer : {std::size_t{1}, std::size_t{100}, std::size_t{4096}}) {
        EXPECT_EQ(joined(piecesOf(fields, entries, *order, buffer)), expected) << "buffer " << buffer;
    }
    // The usual buffer is never outgrown here (the longest song takes 30,000 bytes at most).
    const auto pieces = piecesOf(fields, entries, *order, FolderPlaylistPieces::kBufferBytes);
    EXPECT_EQ(joined(pieces), expected);
    // At least two pieces, none larger than the buffer.
    EXPECT_GT(pieces.size(), 1U);
    for (const auto& piece : pieces) EXPECT_LE(piece.size(), FolderPlaylistPieces::kBufferBytes);

    SongEntries laidOut;
    // layOut places each song's index and key in the given order, fetched through the callback by
    // position.
    laidOut.layOut(order, [&songs](std::size_t position) {
        return std::pair<std::string_view, std::string_view>(songs[position].index, songs[position].key);
    });
    // Laid out or added one by one, the same songs compare equal.
    EXPECT_EQ(laidOut, entries);
    const auto asTheyLie = piecesOf(fields, laidOut, *order, FolderPlaylistPieces::kBufferBytes);
    EXPECT_EQ(joined(asTheyLie), expected);
    // When the order matches the layout, the songs are written straight from where they lie, as
    // one piece.
    ASSERT_EQ(asTheyLie.size(), 3U) << "the start, the songs as they lie, the end";
    EXPECT_EQ(asTheyLie[2], "]}");
    // Another order of the same entries is copied song by song.
    std::vector<std::size_t> reversed(order->rbegin(), order->rend());
    std::reverse(refs.begin(), refs.end());
    EXPECT_EQ(joined(piecesOf(fields, laidOut, reversed, FolderPlaylistPieces::kBufferBytes)),
              expectedPlaylist(fields, refs));
    // A few laid-out songs come whole in one piece.
    const auto few = std::make_shared<std::vector<std::size_t>>(std::vector<std::size_t>{2, 0, 1});
    SongEntries fewLaidOut;
    fewLaidOut.layOut(few, [&songs](std::size_t position) {
        return std::pair<std::string_view, std::string_view>(songs[position].index, songs[position].key);
    });
    const auto onePiece = piecesOf(fields, fewLaidOut, *few, FolderPlaylistPieces::kBufferBytes);
    // The head, the three songs and the tail all fit within one buffer.
    ASSERT_EQ(onePiece.size(), 1U);
    EXPECT_EQ(onePiece[0], expectedPlaylist(fields, {songs[2], songs[0], songs[1]}));
}

TEST(DriveFiles, WrittenFilesReadBackUnchanged) {
    std::string everyCharacter;
    // Every ASCII byte but NUL, then multibyte characters, which exercise each escape and the raw
    // bytes together.
    for (int c = 1; c < 0x80; ++c) everyCharacter += static_cast<char>(c);
    everyCharacter += "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
    const std::vector<PlTxtEntry> entries = {{"00000000", "ffffffff", "+1a", "allsong.lst"},
                                             {"00000001", "12345678", "0000000c", everyCharacter + ".lst"}};
    EXPECT_EQ(readPlTxt(writePlTxt(entries)), entries);

    // A playlist file's extra fields are unknown keys to the all-songs reader.
    const PlaylistFile playlist{"00000001", "12345678", "00000002", everyCharacter, {{"1", everyCharacter}, {"2", ""}}};
    // The reader skips sortId, playListId and playListName as unknown keys and keeps musicNum and
    // musicList.
    EXPECT_EQ(readAllSongs(writePlaylistFile(playlist)), (AllSongs{"00000002", playlist.musicList}));
}

TEST(MusicNum, ParsesOptionalPlusAndHexDigitsThatFit) {
    // Hex in either case after at most one "+", with leading zeros of any length, as long as the
    // value fits in 64 bits. Spaces, "0x", a minus sign and non-hex digits are rejected.
    const std::vector<std::pair<std::string_view, std::optional<std::uint64_t>>> cases = {
        {"1A", 26},
        {"1a", 26},
        {"+1a", 26},
        {"0000001a", 26},
        {"0", 0},
        {"00000000000000001", 1},
        {"0000000000000000000000ffffffffffffffff", UINT64_MAX},
        {"ffffffffffffffff", UINT64_MAX},
        {"+FFFFFFFFFFFFFFFF", UINT64_MAX},
        {"10000000000000000", std::nullopt},
        {"fffffffffffffffff", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"-1", std::nullopt},
        {"++1", std::nullopt},
        {"0x1a", std::nullopt},
        {"1 a", std::nullopt},
        {" 1a", std::nullopt},
        {"1a ", std::nullopt},
        {"1g", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(parseMusicNum(text), expected) << '"' << text << '"';
    }
}

TEST(MusicNum, FormatsLowercasePaddedToEightDigits) {
    // Lowercase and at least eight digits; wider values keep every digit and are never cut.
    EXPECT_EQ(formatHexId(0), "00000000");
    EXPECT_EQ(formatHexId(12), "0000000c");
    EXPECT_EQ(formatHexId(4096), "00001000");
    EXPECT_EQ(formatHexId(0xffffffff), "ffffffff");
    EXPECT_EQ(formatHexId(0x1abcdef01), "1abcdef01");
    EXPECT_EQ(formatHexId(UINT64_MAX), "ffffffffffffffff");
}

}  // namespace
}  // namespace lapsong
