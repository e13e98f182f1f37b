// Writes smaller copies of the program's icon for the desktop's icon theme, so the menus and task
// bars get a picture drawn for their size instead of scaling the 256-pixel one on every use.
//
//   resize_icon INPUT.png SIZE OUTPUT.png
//
// Resampled in sRGB with the alpha channel weighted, so the tile's soft edge stays clean. The
// output depends on the input alone (no time stamps), so builds give the same files.
#include <stb_image.h>
#include <stb_image_resize.h>
#include <stb_image_write.h>

#include <charconv>
#include <cstdio>
#include <memory>
#include <string_view>
#include <vector>

namespace {

constexpr int kChannels = 4;  // RGBA
constexpr int kAlphaChannel = 3;

struct StbFree {
    void operator()(unsigned char* pixels) const { stbi_image_free(pixels); }
};

int fail(const char* what, std::string_view detail) {
    std::fprintf(stderr, "resize_icon: %s: %.*s\n", what, static_cast<int>(detail.size()), detail.data());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) return fail("usage", "resize_icon INPUT.png SIZE OUTPUT.png");
    const std::string_view sizeText = argv[2];
    int size = 0;
    const auto [end, error] = std::from_chars(sizeText.data(), sizeText.data() + sizeText.size(), size);
    if (error != std::errc{} || end != sizeText.data() + sizeText.size() || size < 1 || size > 4096) {
        return fail("not a size in pixels", sizeText);
    }

    int width = 0;
    int height = 0;
    int channelsInFile = 0;
    std::unique_ptr<unsigned char, StbFree> input(stbi_load(argv[1], &width, &height, &channelsInFile, kChannels));
    if (!input) return fail(argv[1], stbi_failure_reason());
    if (width != height) return fail("the icon is not square", argv[1]);
    if (size > width) return fail("only shrinks, and the icon is smaller than", sizeText);

    std::vector<unsigned char> output(static_cast<std::size_t>(size) * size * kChannels);
    if (!stbir_resize_uint8_srgb(input.get(), width, height, 0, output.data(), size, size, 0, kChannels, kAlphaChannel,
                                 0)) {
        return fail("could not resample", argv[1]);
    }
    if (!stbi_write_png(argv[3], size, size, kChannels, output.data(), size * kChannels)) {
        return fail("could not write", argv[3]);
    }
    return 0;
}
