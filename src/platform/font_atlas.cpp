#include "platform/font_atlas.h"

#include <utility>

namespace lapsong {

std::vector<ImWchar> rangesOf(const std::vector<char32_t>& characters) {
    std::vector<ImWchar> ranges;
    for (std::size_t i = 0; i < characters.size();) {
        std::size_t end = i;
        while (end + 1 < characters.size() && characters[end + 1] == characters[end] + 1) ++end;
        ranges.push_back(static_cast<ImWchar>(characters[i]));
        ranges.push_back(static_cast<ImWchar>(characters[end]));
        i = end + 1;
    }
    ranges.push_back(0);
    return ranges;
}

const ImWchar* GlyphRangeStore::keep(std::vector<ImWchar> ranges) {
    ranges_.push_back(std::move(ranges));
    return ranges_.back().data();
}

ImFont* addFaceBytes(ImFontAtlas& atlas, std::vector<char>& bytes, int faceIndex, float pixels, const ImWchar* ranges,
                     bool mergeIntoLast) {
    ImFontConfig config;
    config.MergeMode = mergeIntoLast;
    config.FontDataOwnedByAtlas = false;  // the bytes stay with the face for the next rebuild
    config.FontNo = faceIndex;
    // The main faces oversampled across for sharper text; merged fallbacks once, keeping the atlas small.
    config.OversampleH = mergeIntoLast ? 1 : 2;
    return atlas.AddFontFromMemoryTTF(bytes.data(), static_cast<int>(bytes.size()), pixels, &config, ranges);
}

}  // namespace lapsong
