#include "ui/about_window.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include <span>
#include <string>

#include "playlists/translate.h"
#include "ui/clipped_text.h"
#include "ui/keyboard.h"
#include "ui/license_text.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace lapsong {

// Generated at build time from resources/ (see cmake/about.cmake).
std::span<const unsigned char> embeddedLicenseText();
std::span<const unsigned char> embeddedComponentNotices();
std::string_view embeddedProductHeading();
std::string_view embeddedProductPageAddress();

namespace {

// The window's identity whatever its title's language (ImGui's "###": the title is not the identity).
constexpr const char* kWindowIdentity = "###About";
constexpr float kDefaultWidth = 520.0f;
constexpr float kDefaultHeight = 560.0f;
constexpr float kSpaceBeforeSections = 8.0f;

std::string_view asText(std::span<const unsigned char> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// When the main window shrinks, the About window shrinks and moves with it, so its title bar and
// close control stay reachable.
void keepInsideMainWindow() {
    const ImGuiWindow* about = ImGui::FindWindowByName(kWindowIdentity);
    if (about == nullptr) return;
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const ImVec2 size(std::min(about->SizeFull.x, viewport->WorkSize.x),
                      std::min(about->SizeFull.y, viewport->WorkSize.y));
    const ImVec2 position(
        std::clamp(about->Pos.x, viewport->WorkPos.x, viewport->WorkPos.x + viewport->WorkSize.x - size.x),
        std::clamp(about->Pos.y, viewport->WorkPos.y, viewport->WorkPos.y + viewport->WorkSize.y - size.y));
    if (size.x != about->SizeFull.x || size.y != about->SizeFull.y) ImGui::SetNextWindowSize(size);
    if (position.x != about->Pos.x || position.y != about->Pos.y) ImGui::SetNextWindowPos(position);
}

}  // namespace

std::string_view productHeading() { return embeddedProductHeading(); }
std::string_view productPageAddress() { return embeddedProductPageAddress(); }
std::string_view licenseText() { return asText(embeddedLicenseText()); }
std::string_view componentNoticesText() { return asText(embeddedComponentNotices()); }

void showAboutWindow(App& app, const UiServices& services, const Fonts& fonts) {
    showAboutWindow(app, services, fonts, AboutTexts{licenseText(), componentNoticesText()});
}

void showAboutWindow(App& app, const UiServices& services, const Fonts& fonts, const AboutTexts& texts) {
    // ImGui shows a window whatever its open flag says; the flag only feeds the close control.
    if (!app.showAbout) return;
    ImGui::SetNextWindowSize(ImVec2(theme::points(kDefaultWidth), theme::points(kDefaultHeight)),
                             ImGuiCond_FirstUseEver);
    keepInsideMainWindow();
    const std::string title = std::string(tr("About")) + kWindowIdentity;
    if (ImGui::Begin(title.c_str(), &app.showAbout)) {
        keyboard::setTabGroup(keyboard::TabGroup::About);
        // Escape closes the window like its close control; an open drop-down elsewhere takes
        // Escape for itself first.
        if (ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows) &&
            !ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId) &&
            ImGui::IsKeyPressed(ImGui::GetIO().KeyMap[ImGuiKey_Escape], false)) {
            app.showAbout = false;
        }
        {
            theme::ScopedFont heading(fonts.heading);
            widgets::text(productHeading());
        }
        const std::string address(productPageAddress());
        widgets::hyperlink(address, address, services);
        // A browser that cannot start is said so where the user clicked.
        if (services.linkFailure) {
            if (const std::string failure = services.linkFailure(); !failure.empty()) {
                widgets::wrappedText(failure, theme::kErrorText);
            }
        }
        widgets::wrappedText(tr("Not affiliated with, endorsed by, or supported by Suunto"));
        widgets::addSpace(kSpaceBeforeSections);

        // All the space left, scrolling vertically only; its identity is fixed, so its scroll
        // position lasts for the run.
        ImGui::BeginChild("##about-sections", ImVec2(0.0f, 0.0f), false, ImGuiWindowFlags_NavFlattened);
        if (widgets::collapsingSection("License", tr("License"))) renderLicenseText(texts.license, fonts);
        if (widgets::collapsingSection("Third-party licenses", tr("Third-party licenses"))) {
            theme::ScopedFont monospace(fonts.monospace);
            clippedWrappedText(texts.notices);
        }
        ImGui::EndChild();
    }
    ImGui::End();
}

}  // namespace lapsong
