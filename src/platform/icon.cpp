/*
 * Rejects bytes that do not start as a PNG, then has stb_image decode them into RGBA that the
 * returned IconImage owns as a copy.
 */
#include "platform/icon.h"

#include <algorithm>
#include <climits>
#include <iterator>

#include <stb_image.h>

namespace lapsong {

std::optional<IconImage> decodePng(std::span<const unsigned char> png) {
    // stb_image would also take JPEG, GIF and others; the icon must be a PNG.
    static constexpr unsigned char kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // stb_image takes the length as an int, so larger input is refused; input shorter than the
    // signature is refused before the comparison reads it.
    if (png.size() < std::size(kPngSignature) || png.size() > static_cast<std::size_t>(INT_MAX) ||
        !std::equal(std::begin(kPngSignature), std::end(kPngSignature), png.begin())) {
        return std::nullopt;
    }

    int width = 0;
    int height = 0;
    int channelsInFile = 0;
    // STBI_rgb_alpha forces four bytes per pixel whatever the file holds, so a 16 by 16 icon
    // copies 1024 bytes.
    stbi_uc* pixels = stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &width, &height, &channelsInFile,
                                            STBI_rgb_alpha);
    if (pixels == nullptr) return std::nullopt;
    IconImage image{width, height, {}};
    image.rgba.assign(pixels, pixels + static_cast<std::size_t>(width) * height * 4);
    stbi_image_free(pixels);
    return image;
}

}  // namespace lapsong
