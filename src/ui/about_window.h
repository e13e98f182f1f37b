#pragma once

#include <string_view>

#include "app/app.h"
#include "ui/ui_services.h"

namespace lapsong {

// The texts built into the program at build time (never read from disk).
std::string_view productHeading();        // product name and version
std::string_view productPageAddress();    // the product's page on the maker's web site
std::string_view licenseText();           // our end-user license, in the license mark-up
std::string_view componentNoticesText();  // the licenses of the components we ship, plain text

// The floating About window, while app.showAbout is set; its close control clears the flag.
// Called on every frame, after the footer and before the central area.
void showAboutWindow(App& app, const UiServices& services, const Fonts& fonts);

// The same window over other texts, for measuring it with texts of other sizes.
struct AboutTexts {
    std::string_view license;
    std::string_view notices;
};
void showAboutWindow(App& app, const UiServices& services, const Fonts& fonts, const AboutTexts& texts);

}  // namespace lapsong
