#include "platform/fonts.h"

#include <windows.h>
#include <dwrite.h>
#include <imgui.h>
#include <stb_truetype.h>

#include <algorithm>
#include <bitset>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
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
// character, then the faces in the Fonts folders that the collection does not list. (DirectWrite's
// own fallback lookup gives nothing under wine.)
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
            for (UINT32 j = 0; j < family->GetFontCount(); ++j) {
                IDWriteFont* member = nullptr;
                if (FAILED(family->GetFont(j, &member))) continue;
                ComPtr<IDWriteFont> ownedMember(member);
                if (auto file = fileOf(*member)) listedFiles_.insert(lowercase(file->first));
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
        if (!unlistedFaces_) unlistedFaces_ = readUnlistedFaces();
        for (UnlistedFace& face : *unlistedFaces_) {
            if (c < GlyphSet::kLimit && charactersOf(face).test(c)) return std::pair{face.file, face.index};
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

    // A face of a file in a Fonts folder that the collection does not list, and the characters it
    // has once it was first asked. Its bytes are not kept: the atlas reads the file again if the
    // face is used.
    struct UnlistedFace {
        std::wstring file;
        int index = 0;
        bool regular = false;
        std::unique_ptr<std::bitset<GlyphSet::kLimit>> characters;
    };

    static std::wstring lowercase(std::wstring text) {
        CharLowerBuffW(text.data(), static_cast<DWORD>(text.size()));
        return text;
    }

    // The collection holds only the fonts the registry lists; a face copied into a Fonts folder
    // without an entry there (as wine's prefixes get theirs) is drawn by GDI but unknown to
    // DirectWrite. On Windows every installed face is listed, so this reads nothing there.
    // Regular faces first (neither bold nor italic), then by file name.
    std::vector<UnlistedFace> readUnlistedFaces() const {
        std::vector<std::filesystem::path> folders{std::filesystem::path(fontsFolder())};
        if (const wchar_t* local = _wgetenv(L"LOCALAPPDATA"); local != nullptr && *local != L'\0') {
            folders.push_back(std::filesystem::path(local) / L"Microsoft" / L"Windows" / L"Fonts");
        }
        std::vector<std::filesystem::path> files;
        for (const auto& folder : folders) {
            std::error_code error;
            for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
                 entry.increment(error)) {
                const std::wstring extension = lowercase(entry->path().extension().wstring());
                if (extension != L".ttf" && extension != L".ttc" && extension != L".otf") continue;
                if (listedFiles_.contains(lowercase(entry->path().wstring()))) continue;
                files.push_back(entry->path());
            }
        }
        std::sort(files.begin(), files.end());
        std::vector<UnlistedFace> faces;
        for (const auto& file : files) {
            std::error_code sizeError;
            const std::uintmax_t size = std::filesystem::file_size(file, sizeError);
            if (sizeError || size == 0) continue;
            std::vector<char> contents(static_cast<std::size_t>(size));
            std::ifstream in(file, std::ios::binary);
            if (!in.read(contents.data(), static_cast<std::streamsize>(contents.size()))) continue;
            const auto* raw = reinterpret_cast<const unsigned char*>(contents.data());
            const int count = std::max(stbtt_GetNumberOfFonts(raw), 1);
            for (int index = 0; index < count; ++index) {
                const int offset = stbtt_GetFontOffsetForIndex(raw, index);
                stbtt_fontinfo info{};
                if (offset < 0 || stbtt_InitFont(&info, raw, offset) == 0) continue;
                // The head table's macStyle: bit 0 bold, bit 1 italic.
                const bool regular = info.head > 0 && static_cast<std::size_t>(info.head) + 46 <= contents.size() &&
                                     (raw[info.head + 45] & 0x3) == 0;
                faces.push_back(UnlistedFace{file.wstring(), index, regular, nullptr});
            }
        }
        std::stable_sort(faces.begin(), faces.end(),
                         [](const UnlistedFace& a, const UnlistedFace& b) { return a.regular && !b.regular; });
        return faces;
    }

    // Every character of the 16-bit range the face has, found when first needed; none when its
    // file cannot be read any more.
    static const std::bitset<GlyphSet::kLimit>& charactersOf(UnlistedFace& face) {
        if (face.characters) return *face.characters;
        face.characters = std::make_unique<std::bitset<GlyphSet::kLimit>>();
        Face read(face.file, face.index);
        if (read.data() != nullptr) {
            for (char32_t c = 0x20; c < GlyphSet::kLimit; ++c) {
                if (stbtt_FindGlyphIndex(&read.info, static_cast<int>(c)) != 0) face.characters->set(c);
            }
        }
        return *face.characters;
    }

    ComPtr<IDWriteFactory> factory_;
    ComPtr<IDWriteFontCollection> collection_;
    std::vector<ComPtr<IDWriteFont>> fonts_;
    std::set<std::wstring> listedFiles_;  // lowercase
    std::optional<std::vector<UnlistedFace>> unlistedFaces_;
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
