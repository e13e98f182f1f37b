#include "platform/font_atlas.h"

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

}  // namespace lapsong
