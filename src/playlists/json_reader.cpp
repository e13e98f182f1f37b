// Reading allsong.lst and PL.TXT. RapidJSON's iterative SAX parser does the syntax (its own heap
// stack, so no nesting depth can exhaust ours); the handler below holds the record rules: fields
// by exact key or by position, unknown keys skipped whole, strings only at the leaves.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <rapidjson/reader.h>

#include "playlists/drive_files.h"
#include "playlists/json_syntax.h"
#include "playlists/utf8.h"

namespace lapsong {
namespace {

using json::Failure;

// What a value must be at a point of the file.
enum class Kind : std::uint8_t {
    Text,
    SongRefList,
    PlTxtList,
    AllSongsRecord,
    PlTxtEntryRecord,
    SongRefRecord,
    Skip,        // the value of an unknown key, or any value when only the syntax is read
    OneTooMany,  // past the last field of a record given as an array
};

struct Shape {
    std::string_view name;
    std::uint8_t count;
    std::array<std::string_view, 4> fields;
    std::array<Kind, 4> kinds;
};

constexpr Shape kAllSongsShape{"AllSongs", 2, {"musicNum", "musicList"}, {Kind::Text, Kind::SongRefList}};
constexpr Shape kPlTxtEntryShape{"PlTxtEntry",
                                 4,
                                 {"sortId", "playListId", "musicNum", "playListName"},
                                 {Kind::Text, Kind::Text, Kind::Text, Kind::Text}};
constexpr Shape kSongRefShape{"SongRef", 2, {"index", "key"}, {Kind::Text, Kind::Text}};

bool isRecord(Kind kind) {
    return kind == Kind::AllSongsRecord || kind == Kind::PlTxtEntryRecord || kind == Kind::SongRefRecord;
}

const Shape& shapeOf(Kind record) {
    if (record == Kind::AllSongsRecord) return kAllSongsShape;
    if (record == Kind::PlTxtEntryRecord) return kPlTxtEntryShape;
    return kSongRefShape;
}

std::string expectedText(Kind kind) {
    if (kind == Kind::Text) return "a string";
    if (kind == Kind::SongRefList || kind == Kind::PlTxtList) return "a sequence";
    return fmt::format("struct {}", shapeOf(kind).name);
}

// An open list or record. Records nest at most three deep, so the frames stay few; the values
// of unknown keys are only counted (`skipDepth_`), never stacked.
struct Frame {
    Kind kind;
    bool asArray = false;
    std::uint8_t seen = 0;    // fields present, one bit each (object form)
    std::uint8_t values = 0;  // values so far (array form)
    int pendingField = -1;    // field of the last key, -1 for an unknown key (object form)
};

class RecordHandler {
public:
    RecordHandler(std::string_view bytes, const json::ByteStream& stream, Kind root)
        : bytes_(bytes), stream_(stream), root_(root) {}

    bool Null() {
        return scalar([] { return std::string("null"); });
    }
    bool Bool(bool value) {
        return scalar([value] { return fmt::format("boolean `{}`", value); });
    }
    bool Int(int value) {
        return scalar([value] { return json::describeInteger(std::int64_t{value}); });
    }
    bool Uint(unsigned value) {
        return scalar([value] { return json::describeInteger(std::uint64_t{value}); });
    }
    bool Int64(std::int64_t value) {
        return scalar([value] { return json::describeInteger(value); });
    }
    bool Uint64(std::uint64_t value) {
        return scalar([value] { return json::describeInteger(value); });
    }
    bool Double(double value) {
        return scalar([value] { return json::describeFloat(value); });
    }
    // Numbers arrive as their length (the typed handlers above are never called with them):
    // RapidJSON's own conversion misreads some values, such as 0e308 and 9e308.
    bool RawNumber(const char*, rapidjson::SizeType length, bool) { return number(length); }
    bool String(const char* text, rapidjson::SizeType length, bool) { return string({text, length}); }
    bool Key(const char* text, rapidjson::SizeType length, bool) { return key({text, length}); }
    bool StartObject() { return startContainer(false); }
    bool EndObject(rapidjson::SizeType) { return endContainer(); }
    bool StartArray() { return startContainer(true); }
    bool EndArray(rapidjson::SizeType) { return endContainer(); }

    const Failure& failure() const { return failure_; }
    std::size_t lastEventEnd() const { return lastEventEnd_; }
    AllSongs takeAllSongs() { return std::move(allSongs_); }
    std::vector<PlTxtEntry> takeEntries() { return std::move(entries_); }

    // Offset of a value that follows the last field of a record given as an array, once the
    // "," before it has been read: that value is one too many.
    std::optional<std::size_t> extraValueStart() const {
        if (skipDepth_ > 0 || frames_.empty()) return std::nullopt;
        const Frame& top = frames_.back();
        if (!isRecord(top.kind) || !top.asArray || top.values < shapeOf(top.kind).count) return std::nullopt;
        std::size_t at = skipWhitespace(lastEventEnd_);
        if (at >= bytes_.size() || bytes_[at] != ',') return std::nullopt;
        at = skipWhitespace(at + 1);
        if (at >= bytes_.size() || bytes_[at] == ']') return std::nullopt;
        return at;
    }

private:
    std::size_t skipWhitespace(std::size_t at) const {
        while (at < bytes_.size() &&
               (bytes_[at] == ' ' || bytes_[at] == '\t' || bytes_[at] == '\n' || bytes_[at] == '\r')) {
            ++at;
        }
        return at;
    }

    Kind expected() const {
        if (frames_.empty()) return root_;
        const Frame& top = frames_.back();
        if (top.kind == Kind::SongRefList) return Kind::SongRefRecord;
        if (top.kind == Kind::PlTxtList) return Kind::PlTxtEntryRecord;
        const Shape& shape = shapeOf(top.kind);
        if (!top.asArray)
            return top.pendingField < 0 ? Kind::Skip : shape.kinds[static_cast<std::size_t>(top.pendingField)];
        return top.values < shape.count ? shape.kinds[top.values] : Kind::OneTooMany;
    }

    std::string& fieldText() {
        const Frame& top = frames_.back();
        const int field = top.asArray ? top.values : top.pendingField;
        if (top.kind == Kind::AllSongsRecord) return allSongs_.musicNum;
        if (top.kind == Kind::SongRefRecord) return field == 0 ? song_.index : song_.key;
        switch (field) {
            case 0: return entry_.sortId;
            case 1: return entry_.playListId;
            case 2: return entry_.musicNum;
            default: return entry_.playListName;
        }
    }

    void valueDone() {
        if (!frames_.empty() && frames_.back().asArray && isRecord(frames_.back().kind)) ++frames_.back().values;
    }

    bool fail(std::string message, std::size_t readCount) {
        failure_ = Failure{std::move(message), readCount};
        return false;
    }

    bool typeError(const std::string& found, Kind kind, std::size_t readCount) {
        return fail(fmt::format("invalid type: {}, expected {}", found, expectedText(kind)), readCount);
    }

    bool oneTooMany() {
        const auto start = extraValueStart();
        return fail("trailing characters", start ? *start + 1 : stream_.Tell());
    }

    // The decoded text is not UTF-8 although RapidJSON checked the raw bytes: an escaped lone
    // low surrogate got through.
    bool invalidText(std::size_t stringEnd) {
        const std::size_t quote = json::stringStart(bytes_, lastEventEnd_);
        if (auto lone = json::loneLowSurrogate(bytes_, quote + 1, stringEnd)) {
            failure_ = *lone;
            return false;
        }
        return fail("invalid unicode code point", stringEnd);
    }

    template <typename Describe>
    bool scalar(Describe describe) {
        const std::size_t end = stream_.Tell();
        if (skipDepth_ == 0) {
            const Kind kind = expected();
            if (kind == Kind::OneTooMany) return oneTooMany();
            if (kind != Kind::Skip) return typeError(describe(), kind, end);
            valueDone();
        }
        lastEventEnd_ = end;
        return true;
    }

    // A number is only ever reported, never kept, so it is converted only for a type error; a
    // skipped one has had its syntax checked and nothing more, whatever its size.
    bool number(std::size_t length) {
        const std::size_t end = stream_.Tell();
        if (skipDepth_ == 0) {
            const Kind kind = expected();
            if (kind == Kind::OneTooMany) return oneTooMany();
            if (kind != Kind::Skip) {
                // The parser saw a stand-in of the same length (json::withNumbersInRange).
                const auto described = json::describeNumber(bytes_.substr(end - length, length));
                if (!described) return fail("number out of range", end);
                return typeError(*described, kind, end);
            }
            valueDone();
        }
        lastEventEnd_ = end;
        return true;
    }

    bool string(std::string_view text) {
        const std::size_t end = stream_.Tell();
        const Kind kind = skipDepth_ > 0 ? Kind::Skip : expected();
        if (kind == Kind::OneTooMany) return oneTooMany();
        if (!isValidUtf8(text)) return invalidText(end);
        if (skipDepth_ == 0) {
            if (kind == Kind::Text) {
                fieldText() = text;
            } else if (kind != Kind::Skip) {
                return typeError(json::describeString(text), kind, end);
            }
            valueDone();
        }
        lastEventEnd_ = end;
        return true;
    }

    bool key(std::string_view name) {
        const std::size_t end = stream_.Tell();
        if (!isValidUtf8(name)) return invalidText(end);
        if (skipDepth_ == 0) {
            // Outside skipped values every object is a record in object form.
            Frame& top = frames_.back();
            const Shape& shape = shapeOf(top.kind);
            top.pendingField = -1;
            for (std::uint8_t i = 0; i < shape.count; ++i) {
                if (shape.fields[i] != name) continue;
                const auto bit = static_cast<std::uint8_t>(1U << i);
                if ((top.seen & bit) != 0) return fail(fmt::format("duplicate field `{}`", name), end);
                top.seen = static_cast<std::uint8_t>(top.seen | bit);
                top.pendingField = i;
            }
        }
        lastEventEnd_ = end;
        return true;
    }

    // The list is allocated once when the count came first, as the program writes it. A count the
    // bytes cannot hold (no song takes fewer than 8: ["",""] and a comma) is not trusted that far.
    void reserveSongs() {
        const auto count = parseMusicNum(allSongs_.musicNum);
        if (!count) return;
        allSongs_.musicList.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(*count, bytes_.size() / 8)));
    }

    bool startContainer(bool isArray) {
        // RapidJSON calls before taking the bracket; it has been read all the same.
        const std::size_t end = stream_.Tell() + 1;
        if (skipDepth_ > 0) {
            ++skipDepth_;
        } else {
            const Kind kind = expected();
            const char* found = isArray ? "sequence" : "map";
            if (kind == Kind::OneTooMany) return oneTooMany();
            if (kind == Kind::Skip) {
                skipDepth_ = 1;
            } else if (kind == Kind::Text) {
                return typeError(found, kind, end);
            } else if (kind == Kind::SongRefList || kind == Kind::PlTxtList) {
                if (!isArray) return typeError(found, kind, end);
                if (kind == Kind::SongRefList) reserveSongs();
                frames_.push_back(Frame{kind});
            } else {
                if (kind == Kind::SongRefRecord) song_ = {};
                if (kind == Kind::PlTxtEntryRecord) entry_ = {};
                frames_.push_back(Frame{kind, isArray});
            }
        }
        lastEventEnd_ = end;
        return true;
    }

    bool endContainer() {
        const std::size_t end = stream_.Tell() + 1;
        if (skipDepth_ > 0) {
            if (--skipDepth_ == 0) valueDone();
        } else {
            const Frame frame = frames_.back();
            if (isRecord(frame.kind)) {
                const Shape& shape = shapeOf(frame.kind);
                if (frame.asArray && frame.values < shape.count) {
                    return fail(fmt::format("invalid length {}, expected struct {} with {} elements", frame.values,
                                            shape.name, shape.count),
                                end);
                }
                for (std::uint8_t i = 0; !frame.asArray && i < shape.count; ++i) {
                    if ((frame.seen & (1U << i)) == 0)
                        return fail(fmt::format("missing field `{}`", shape.fields[i]), end);
                }
                if (frame.kind == Kind::SongRefRecord) allSongs_.musicList.push_back(std::move(song_));
                if (frame.kind == Kind::PlTxtEntryRecord) entries_.push_back(std::move(entry_));
            }
            frames_.pop_back();
            valueDone();
        }
        lastEventEnd_ = end;
        return true;
    }

    std::string_view bytes_;
    const json::ByteStream& stream_;
    Kind root_;
    std::vector<Frame> frames_;
    std::size_t skipDepth_ = 0;
    std::size_t lastEventEnd_ = 0;
    Failure failure_;

    AllSongs allSongs_;
    SongRef song_;
    PlTxtEntry entry_;
    std::vector<PlTxtEntry> entries_;
};

// Parses the whole file; gives the first error with its position, or nothing.
std::optional<Error> parse(std::string_view bytes, RecordHandler& handler, json::ByteStream& stream, bool validUtf8) {
    constexpr unsigned kFlags = rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag;
    rapidjson::Reader reader;
    // Text that is UTF-8 throughout needs no check string by string, which costs the parser most of
    // its time; any other text is parsed with the check, which finds the first bad byte.
    const rapidjson::ParseResult result =
        validUtf8 ? reader.Parse<kFlags>(stream, handler)
                  : reader.Parse < kFlags | rapidjson::kParseValidateEncodingFlag > (stream, handler);
    std::optional<Failure> failure;
    if (result.IsError()) {
        const auto extra = handler.extraValueStart();
        if (result.Code() == rapidjson::kParseErrorTermination) {
            failure = handler.failure();
        } else if (extra && result.Offset() >= *extra) {
            failure = Failure{"trailing characters", *extra + 1};
        } else {
            failure = json::syntaxFailure(bytes, result.Code(), result.Offset(), handler.lastEventEnd());
        }
    } else if (stream.Tell() < bytes.size()) {
        // RapidJSON took a NUL byte after the value for the end of the text.
        failure = Failure{"trailing characters", stream.Tell() + 1};
    }
    if (!failure) return std::nullopt;
    return Error{json::withPosition(bytes, *failure)};
}

// Reads the file as the record `root` and gives what `take` takes from the handler.
template <typename Take>
auto read(std::string_view bytes, Kind root, Take take) -> Result<decltype(take(std::declval<RecordHandler&>()))> {
    const std::optional<std::string> inRange = json::withNumbersInRange(bytes);
    json::ByteStream stream(inRange ? std::string_view(*inRange) : bytes);
    RecordHandler handler(bytes, stream, root);
    if (auto error = parse(bytes, handler, stream, isValidUtf8(bytes))) return fail(std::move(*error));
    return take(handler);
}

}  // namespace

namespace json {

std::optional<std::string> syntaxError(std::string_view bytes) {
    const auto read = lapsong::read(bytes, Kind::Skip, [](RecordHandler&) { return true; });
    if (read) return std::nullopt;
    return read.error().message;
}

}  // namespace json

Result<AllSongs> readAllSongs(std::string_view bytes) {
    return read(bytes, Kind::AllSongsRecord, [](RecordHandler& handler) { return handler.takeAllSongs(); });
}

Result<std::vector<PlTxtEntry>> readPlTxt(std::string_view bytes) {
    return read(bytes, Kind::PlTxtList, [](RecordHandler& handler) { return handler.takeEntries(); });
}

}  // namespace lapsong
