#include "platform/fonts.h"

#include <windows.h>
#include <dwrite.h>
#include <imgui.h>
#include <stb_truetype.h>

#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/com_ptr_windows.h"
#include "platform/font_atlas.h"

namespace lapsong {
namespace {

// One font file (and face within it). Its bytes are read when first used; stb_truetype, which
// ImGui rasterises with, also tells which characters it has.
struct Face {
    Face(std::wstring fontFile, int faceIndex) : file(std::move(fontFile)), index(faceIndex) {}

    std::wstring file;
    int index = 0;
    std::optional<std::vector<char>> bytes;
    stbtt_fontinfo info{};
    bool unreadable = false;

    std::vector<char>* data() {
        if (!bytes && !unreadable) {
            std::ifstream in(std::filesystem::path(file), std::ios::binary | std::ios::ate);
            const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : 0;
            std::vector<char> contents(static_cast<std::size_t>(std::max<std::streamoff>(size, 0)));
            in.seekg(0);
            const auto* raw = reinterpret_cast<const unsigned char*>(contents.data());
            const int offset =
                size > 0 && in.read(contents.data(), size) ? stbtt_GetFontOffsetForIndex(raw, index) : -1;
            if (offset < 0 || stbtt_InitFont(&info, raw, offset) == 0) {
                unreadable = true;
            } else {
                bytes = std::move(contents);
                // stbtt_InitFont kept a pointer to the bytes before they moved.
                stbtt_InitFont(&info, reinterpret_cast<const unsigned char*>(bytes->data()), offset);
            }
        }
        return bytes ? &*bytes : nullptr;
    }
    bool has(char32_t c) { return data() != nullptr && stbtt_FindGlyphIndex(&info, static_cast<int>(c)) != 0; }
};

std::wstring fontsFolder() {
    wchar_t windows[MAX_PATH] = {};
    const UINT length = GetWindowsDirectoryW(windows, MAX_PATH);
    return std::wstring(windows, length) + L"\\Fonts\\";
}

// The first of the files that can be read.
std::optional<Face> firstReadable(std::initializer_list<const wchar_t*> files) {
    for (const wchar_t* file : files) {
        Face face(fontsFolder() + file, 0);
        if (face.data() != nullptr) return face;
    }
    return std::nullopt;
}

// The installed families, walked in the system collection's order, each asked whether it has a
// character. (DirectWrite's own fallback lookup gives nothing under wine.)
class SystemFonts {
public:
    SystemFonts() {
        IDWriteFactory* factory = nullptr;
        if (FAILED(DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory),
                                       reinterpret_cast<IUnknown**>(&factory)))) {
            return;
        }
        factory_.reset(factory);
        IDWriteFontCollection* collection = nullptr;
        if (FAILED(factory_->GetSystemFontCollection(&collection, FALSE))) return;
        collection_.reset(collection);
        for (UINT32 i = 0; i < collection_->GetFontFamilyCount(); ++i) {
            IDWriteFontFamily* family = nullptr;
            if (FAILED(collection_->GetFontFamily(i, &family))) continue;
            ComPtr<IDWriteFontFamily> owned(family);
            IDWriteFont* font = nullptr;
            if (SUCCEEDED(family->GetFirstMatchingFont(DWRITE_FONT_WEIGHT_NORMAL, DWRITE_FONT_STRETCH_NORMAL,
                                                       DWRITE_FONT_STYLE_NORMAL, &font))) {
                fonts_.emplace_back(font);
            }
        }
    }

    // The file and face index of the first family that has the character.
    std::optional<std::pair<std::wstring, int>> faceFor(char32_t c) {
        for (auto& font : fonts_) {
            BOOL exists = FALSE;
            if (FAILED(font->HasCharacter(static_cast<UINT32>(c), &exists)) || !exists) continue;
            if (auto file = fileOf(*font)) return file;
        }
        return std::nullopt;
    }

private:
    static std::optional<std::pair<std::wstring, int>> fileOf(IDWriteFont& font) {
        IDWriteFontFace* rawFace = nullptr;
        if (FAILED(font.CreateFontFace(&rawFace))) return std::nullopt;
        ComPtr<IDWriteFontFace> face(rawFace);
        UINT32 count = 1;
        IDWriteFontFile* rawFile = nullptr;
        if (FAILED(face->GetFiles(&count, &rawFile)) || rawFile == nullptr) return std::nullopt;
        ComPtr<IDWriteFontFile> file(rawFile);
        const void* key = nullptr;
        UINT32 keySize = 0;
        IDWriteFontFileLoader* rawLoader = nullptr;
        if (FAILED(file->GetReferenceKey(&key, &keySize)) || FAILED(file->GetLoader(&rawLoader))) return std::nullopt;
        ComPtr<IDWriteFontFileLoader> loader(rawLoader);
        IDWriteLocalFontFileLoader* rawLocal = nullptr;
        if (FAILED(loader->QueryInterface(__uuidof(IDWriteLocalFontFileLoader), reinterpret_cast<void**>(&rawLocal)))) {
            return std::nullopt;
        }
        ComPtr<IDWriteLocalFontFileLoader> local(rawLocal);
        UINT32 length = 0;
        if (FAILED(local->GetFilePathLengthFromKey(key, keySize, &length))) return std::nullopt;
        std::wstring path(length + 1, L'\0');
        if (FAILED(local->GetFilePathFromKey(key, keySize, path.data(), length + 1))) return std::nullopt;
        path.resize(length);
        return std::pair{path, static_cast<int>(face->GetIndex())};
    }

    ComPtr<IDWriteFactory> factory_;
    ComPtr<IDWriteFontCollection> collection_;
    std::vector<ComPtr<IDWriteFont>> fonts_;
};

}  // namespace

// Segoe UI (Windows' own interface face), else Tahoma; Consolas, else Courier New, for monospace.
struct FontLoader::State {
    std::optional<Face> sans = firstReadable({L"segoeui.ttf", L"tahoma.ttf", L"arial.ttf"});
    std::optional<Face> mono = firstReadable({L"consola.ttf", L"cour.ttf", L"lucon.ttf"});
    std::optional<SystemFonts> system;
    // Fallback faces by file and index, found when a character first needs one.
    std::map<std::pair<std::wstring, int>, Face> fallbacks;
    std::map<char32_t, Face*> fallbackOf;
    GlyphRangeStore rangeStore;

    Face* fallbackFor(char32_t c) {
        if (auto known = fallbackOf.find(c); known != fallbackOf.end()) return known->second;
        if (!system) system.emplace();
        Face* found = nullptr;
        if (auto file = system->faceFor(c)) {
            auto [entry, added] = fallbacks.try_emplace(*file, file->first, file->second);
            if (entry->second.has(c)) found = &entry->second;
        }
        fallbackOf[c] = found;
        return found;
    }

    // Which other faces draw the wanted characters the main face lacks; the sans face first.
    std::map<Face*, std::vector<char32_t>> fallbackPlan(Face& main, const std::vector<char32_t>& wanted) {
        std::map<Face*, std::vector<char32_t>> plan;
        for (const char32_t c : wanted) {
            if (main.has(c)) continue;
            if (sans && &*sans != &main && sans->has(c)) {
                plan[&*sans].push_back(c);
            } else if (Face* face = fallbackFor(c); face != nullptr && face->file != main.file) {
                plan[face].push_back(c);
            }
        }
        return plan;
    }
};

FontLoader::FontLoader() : state_(std::make_unique<State>()) {}

FontLoader::~FontLoader() = default;

Fonts FontLoader::build(ImFontAtlas& atlas, const GlyphSet& glyphs, float pixelsPerPoint) {
    return buildFontAtlas(atlas, *state_, glyphs, pixelsPerPoint);
}

}  // namespace lapsong
