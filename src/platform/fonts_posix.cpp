#include "platform/fonts.h"

#include <fontconfig/fontconfig.h>
#include <imgui.h>
#include <stb_truetype.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/font_atlas.h"

namespace lapsong {
namespace {

// ImGui stops the program on font data its rasteriser cannot read, so each face is tried first.
bool rasteriserReads(const std::vector<char>& bytes, int index) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const int offset = stbtt_GetFontOffsetForIndex(data, index);
    stbtt_fontinfo info;
    return offset >= 0 && stbtt_InitFont(&info, data, offset) != 0;
}

struct CharSetRelease {
    void operator()(FcCharSet* charset) const { FcCharSetDestroy(charset); }
};

// One font file (and face within it) that fontconfig offered. Its bytes are read when first used.
struct Face {
    std::string file;
    int index = 0;
    std::unique_ptr<FcCharSet, CharSetRelease> charset;
    std::optional<std::vector<char>> bytes;
    bool unreadable = false;

    bool has(char32_t c) const { return charset && FcCharSetHasChar(charset.get(), c); }

    std::vector<char>* data() {
        if (!bytes && !unreadable) {
            std::ifstream in(file, std::ios::binary | std::ios::ate);
            const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : 0;
            std::vector<char> contents(static_cast<std::size_t>(std::max<std::streamoff>(size, 0)));
            in.seekg(0);
            if (size <= 0 || !in.read(contents.data(), size) || !rasteriserReads(contents, index)) {
                unreadable = true;
            } else {
                bytes = std::move(contents);
            }
        }
        return bytes ? &*bytes : nullptr;
    }
};

// Only formats that ImGui's rasteriser (stb_truetype) reads: TrueType and OpenType with CFF outlines.
bool readableFormat(FcPattern* font) {
    FcChar8* format = nullptr;
    if (FcPatternGetString(font, FC_FONTFORMAT, 0, &format) != FcResultMatch) return false;
    const char* text = reinterpret_cast<const char*>(format);
    return std::strcmp(text, "TrueType") == 0 || std::strcmp(text, "CFF") == 0;
}

std::optional<Face> faceOf(FcPattern* font) {
    FcChar8* file = nullptr;
    int index = 0;
    FcCharSet* charset = nullptr;
    if (!readableFormat(font) || FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch) {
        return std::nullopt;
    }
    FcPatternGetInteger(font, FC_INDEX, 0, &index);
    index &= 0xFFFF;  // the upper bits name an instance of a variable font; the face is the lower
    if (FcPatternGetCharSet(font, FC_CHARSET, 0, &charset) != FcResultMatch) return std::nullopt;
    return Face{reinterpret_cast<const char*>(file), index,
                std::unique_ptr<FcCharSet, CharSetRelease>(FcCharSetCopy(charset)), std::nullopt, false};
}

// A pattern for a family name, with the user's and the system's substitutions applied.
FcPattern* patternFor(const char* family) {
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family));
    if (pattern == nullptr) return nullptr;
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    return pattern;
}

std::optional<Face> bestFace(FcPattern* pattern) {
    if (pattern == nullptr) return std::nullopt;
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    if (match == nullptr) return std::nullopt;
    std::optional<Face> face = faceOf(match);
    FcPatternDestroy(match);
    return face;
}

}  // namespace

struct FontLoader::State {
    std::optional<Face> sans;
    std::optional<Face> mono;
    // Every installed face in fontconfig's order of preference for the sans family, for characters
    // the main faces lack. Found when first needed: most libraries never need it.
    std::optional<std::vector<Face>> fallbacks;
    FcPattern* sansPattern = nullptr;
    GlyphRangeStore rangeStore;

    std::vector<Face>& fallbackFaces() {
        if (!fallbacks) {
            fallbacks.emplace();
            FcResult result = FcResultNoMatch;
            FcFontSet* sorted =
                sansPattern == nullptr ? nullptr : FcFontSort(nullptr, sansPattern, FcTrue, nullptr, &result);
            if (sorted != nullptr) {
                for (int i = 0; i < sorted->nfont; ++i) {
                    if (auto face = faceOf(sorted->fonts[i])) fallbacks->push_back(std::move(*face));
                }
                FcFontSetDestroy(sorted);
            }
        }
        return *fallbacks;
    }

    // For a main face: which other faces draw the wanted characters it lacks. The sans face comes
    // first (it covers more than the monospace one); the installed faces are searched only for
    // characters beyond the fixed set, whose few gaps in DejaVu are invisible format characters.
    std::map<Face*, std::vector<char32_t>> fallbackPlan(const Face& main, const std::vector<char32_t>& wanted) {
        static const GlyphSet fixed = baseGlyphSet();
        std::map<Face*, std::vector<char32_t>> plan;
        for (const char32_t c : wanted) {
            if (main.has(c)) continue;
            if (sans && &*sans != &main && sans->has(c)) {
                plan[&*sans].push_back(c);
                continue;
            }
            if (fixed.contains(c)) continue;
            for (Face& face : fallbackFaces()) {
                if (face.file != main.file && face.has(c)) {
                    plan[&face].push_back(c);
                    break;
                }
            }
        }
        return plan;
    }
};

FontLoader::FontLoader() : state_(std::make_unique<State>()) {
    if (!FcInit()) return;
    state_->sansPattern = patternFor("DejaVu Sans");
    state_->sans = bestFace(state_->sansPattern);
    FcPattern* monoPattern = patternFor("DejaVu Sans Mono:spacing=mono");
    state_->mono = bestFace(monoPattern);
    if (monoPattern != nullptr) FcPatternDestroy(monoPattern);
}

FontLoader::~FontLoader() {
    if (state_->sansPattern != nullptr) FcPatternDestroy(state_->sansPattern);
}

Fonts FontLoader::build(ImFontAtlas& atlas, const GlyphSet& glyphs, float pixelsPerPoint) {
    return buildFontAtlas(atlas, *state_, glyphs, pixelsPerPoint);
}

}  // namespace lapsong
