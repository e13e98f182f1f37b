#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace lapsong {

// A decoded image for the window icon: RGBA bytes, row by row from the top.
struct IconImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

// The PNG bytes of resources/icon.png, built into the program.
std::span<const unsigned char> embeddedIconPng();

// Decodes PNG bytes into RGBA pixels; none when the bytes are not a readable PNG.
std::optional<IconImage> decodePng(std::span<const unsigned char> png);

}  // namespace lapsong
