// One headless frame with the About window over a notices text of 437 kB (the size the window is
// designed for; ours is smaller), with the "Third-party licenses" section closed and open, at the top
// of the text and scrolled to its end. The open frames should stay within a quarter of a 60 Hz
// frame (4 ms of CPU).
#include <benchmark/benchmark.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <string>
#include <string_view>

#include "ui/about_window.h"
#include "ui/harness.h"
#include "ui/main_panel.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace lapsong {
namespace {

constexpr std::size_t kNoticesSize = 437 * 1000;

// Our notices repeated up to 437 kB, cut at a line end.
const std::string& largeNotices() {
    static const std::string text = [] {
        std::string built;
        while (built.size() < kNoticesSize) built += componentNoticesText();
        built.resize(built.rfind('\n', kNoticesSize) + 1);
        return built;
    }();
    return text;
}

class AboutFrame {
public:
    AboutFrame() {
        app_.showAbout = true;
        frames(3);
    }

    // The whole window as the program draws it, with the large notices in the About window.
    void frame() {
        ui_.frame([this] {
            theme::ScopedFont body(ui_.fonts().body);
            showAboutWindow(app_, services_, ui_.fonts(), AboutTexts{licenseText(), largeNotices()});
            widgets::beginCentralPanel("##main", 0.0f);
            showMainPanel(app_, job_, services_, ui_.fonts());
            widgets::endCentralPanel();
        });
    }

    void frames(int count) {
        for (int i = 0; i < count; ++i) frame();
    }

    void clickSection(std::string_view header) {
        const auto item = ui_.find(header);
        if (!item) return;
        ui_.setMousePos(item->center());
        frames(2);
        ui_.setMouseDown(0, true);
        frame();
        ui_.setMouseDown(0, false);
        frames(2);
        ui_.setMousePos(ImVec2(-1000.0f, -1000.0f));
        frames(2);
    }

    bool noticesShown() const { return ui_.shows(largeNotices()); }
    bool licenseShown() const { return ui_.shows("1. What you may do"); }

    void scrollToEnd() {
        ImGui::SetCurrentContext(ui_.context());
        for (ImGuiWindow* window : GImGui->Windows) {
            if (std::string_view(window->Name).find("##about-sections") != std::string_view::npos) {
                ImGui::SetScrollY(window, window->ScrollMax.y);
            }
        }
        frames(2);
    }

private:
    App app_;
    DriveJob job_;
    UiServices services_;
    testing::UiHarness ui_;
};

void run(benchmark::State& state, AboutFrame& about) {
    for (auto _ : state) about.frame();
    state.counters["notices_bytes"] = static_cast<double>(largeNotices().size());
}

void BM_AboutFrame_NoticesClosed(benchmark::State& state) {
    AboutFrame about;
    if (about.noticesShown()) state.SkipWithError("the notices should be closed");
    run(state, about);
}

void BM_AboutFrame_NoticesOpenAtTop(benchmark::State& state) {
    AboutFrame about;
    about.clickSection("Third-party licenses");
    if (!about.noticesShown()) state.SkipWithError("the notices did not open");
    run(state, about);
}

void BM_AboutFrame_NoticesOpenAtEnd(benchmark::State& state) {
    AboutFrame about;
    about.clickSection("Third-party licenses");
    about.scrollToEnd();
    if (!about.noticesShown()) state.SkipWithError("the notices did not open");
    run(state, about);
}

void BM_AboutFrame_BothSectionsOpen(benchmark::State& state) {
    AboutFrame about;
    about.clickSection("Third-party licenses");
    about.clickSection("License");
    if (!about.noticesShown() || !about.licenseShown()) state.SkipWithError("the sections did not open");
    run(state, about);
}

BENCHMARK(BM_AboutFrame_NoticesClosed)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AboutFrame_NoticesOpenAtTop)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AboutFrame_NoticesOpenAtEnd)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AboutFrame_BothSectionsOpen)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace lapsong

BENCHMARK_MAIN();
