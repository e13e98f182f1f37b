#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ui/ui_services.h"

namespace lapsong {

// One unit of the license text as it is drawn.
struct LicenseBlock {
    enum class Kind { Heading1, Heading2, Bullet, Paragraph };

    Kind kind;
    std::string text;

    friend bool operator==(const LicenseBlock&, const LicenseBlock&) = default;
};

// Reads the license's light mark-up: "# " and "## " headings, "- " bullets, paragraphs of
// consecutive lines, "**" emphasis markers dropped. Lines end at LF, with an optional CR before it.
std::vector<LicenseBlock> parseLicenseText(std::string_view text);

// Parses `text` and draws its blocks into the current window, each wrapped at the window's width.
void renderLicenseText(std::string_view text, const Fonts& fonts);

}  // namespace lapsong
