// The window in every language Lapsong has a catalog for: the texts are translated, and no widget
// runs out of its row, at the usual width and in a narrow window.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <libintl.h>
#include <locale.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "playlists/translate.h"
#include "ui/backup_time.h"
#include "ui/folder_list.h"
#include "ui/harness.h"
#include "ui/ui_fixtures.h"

namespace lapsong {
namespace {

using testing::appWithFolders;
using testing::folderWithSongs;
using testing::FoundItem;
using testing::WindowHarness;

std::vector<std::string> languages() {
    std::vector<std::string> codes;
    std::ifstream list(LAPSONG_SOURCE_DIR "/po/LINGUAS");
    for (std::string line; std::getline(list, line);) {
        if (!line.empty() && line.front() != '#') codes.push_back(line);
    }
    return codes;
}

// The language of every later tr(), as LANGUAGE chooses it in the program; "" is English.
void useLanguage(const std::string& code) {
    if (code.empty()) {
        unsetenv("LANGUAGE");
        setlocale(LC_MESSAGES, "C");
    } else {
        setenv("LANGUAGE", code.c_str(), 1);
        setlocale(LC_MESSAGES, "C.UTF-8");
    }
    bindtextdomain(kTextDomain, LAPSONG_CATALOG_DIR);
    bind_textdomain_codeset(kTextDomain, "UTF-8");
    // gettext keeps what it looked up; setting the domain again makes it look anew.
    textdomain(textdomain(nullptr));
}

class TranslatedWindow : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override { useLanguage(GetParam()); }
    void TearDown() override { useLanguage(""); }
};

// A drive with long names where names are cut, a status, and backups; every text of the panel shows.
App busyApp() {
    App app = appWithFolders({folderWithSongs("Intervals", {"01 Warm-up.mp3", "02 Main set.mp3"}),
                              folderWithSongs("Long distance", {"Open water.mp3"})});
    app.drives = {*app.drivePath};
    app.status = warningStatus(trFormat("Restored playlists from {}, but your music changed since that backup, so some "
                                        "songs in those playlists may be wrong. Safely eject your headphones now.",
                                        "2026-01-01T00-00-00Z"));
    app.backups = {"2026-02-01T08-30-00Z", "2026-01-01T00-00-00Z-2"};
    app.freeSpace = 1'234'567'890;
    return app;
}

// Items of one ImGui window that sit on one line and overlap side by side.
std::vector<std::string> overlapsIn(const std::vector<FoundItem>& items) {
    std::vector<std::string> found;
    for (std::size_t i = 0; i < items.size(); ++i) {
        for (std::size_t j = i + 1; j < items.size(); ++j) {
            const FoundItem& a = items[i];
            const FoundItem& b = items[j];
            if (a.window != b.window) continue;
            const float height = std::min(a.max.y - a.min.y, b.max.y - b.min.y);
            const float sharedHeight = std::min(a.max.y, b.max.y) - std::max(a.min.y, b.min.y);
            const float sharedWidth = std::min(a.max.x, b.max.x) - std::max(a.min.x, b.min.x);
            if (sharedHeight > 0.5f * height && sharedWidth > 1.0f) found.push_back(a.label + " | " + b.label);
        }
    }
    return found;
}

// Every labelled item lies within the visible width of its window, and none overlaps another.
void expectEverythingFits(const WindowHarness& window) {
    for (const FoundItem& item : window.ui.items()) {
        const ImGuiWindow* holder = ImGui::FindWindowByName(item.window.c_str());
        ASSERT_NE(holder, nullptr) << item.window;
        // A window's own scrolling moves items out of view vertically only: horizontally nothing
        // may stick out past the clip edge of the window or scrolling area that holds it.
        EXPECT_LE(item.max.x, holder->InnerClipRect.Max.x + 1.0f)
            << '"' << item.label << "\" runs out of " << item.window << " by "
            << item.max.x - holder->InnerClipRect.Max.x << " px";
        EXPECT_GE(item.min.x, holder->InnerClipRect.Min.x - 1.0f) << '"' << item.label << '"';
    }
    EXPECT_EQ(overlapsIn(window.ui.items()), std::vector<std::string>{});
}

TEST_P(TranslatedWindow, HasEveryTextTranslated) {
    // The catalog is found and used: English texts do not show (the test of layouts below would
    // otherwise pass on English alone).
    const char* english[] = {"Create playlists", "Backups", "Restore", "Refresh", "Browse…", "About & licenses"};
    for (const char* text : english) EXPECT_STRNE(tr(text), text) << GetParam();
    EXPECT_STRNE(trc("backup", "Delete"), "Delete");
    EXPECT_NE(sortModeDisplayText(SortMode::Custom), "Custom");
}

TEST_P(TranslatedWindow, EveryWidgetFitsItsRowAtTheUsualWidthAndInANarrowWindow) {
    for (const ImVec2 size : {ImVec2(640.0f, 720.0f), ImVec2(480.0f, 560.0f)}) {
        SCOPED_TRACE(fmt::format("{} at {} x {}", GetParam(), size.x, size.y));
        WindowHarness window(busyApp(), size);
        window.frames(2);
        // The folder list with a folder opened: its order selector, hint and song rows.
        const Library& library = *loadedLibrary(window.app);
        const MusicFolder& folder = library.folders.front();
        ASSERT_TRUE(window.click(
            trnFormat("{} ({} songs)", "{} ({} songs)", folder.songs.size(), folder.name, folder.songs.size())));
        window.frames(2);
        ASSERT_TRUE(window.ui.shows(tr("Drag songs to put them in your own order.")));
        ASSERT_TRUE(window.ui.shows(sortModeDisplayText(SortMode::NameAscending)));
        expectEverythingFits(window);

        // The confirmation before a backup is deleted.
        window.app.backupToDelete = window.app.backups.front();
        window.frames(3);
        ASSERT_TRUE(window.ui.shows(tr("Cancel")));
        expectEverythingFits(window);
        window.app.backupToDelete.reset();
        window.frames(2);

        // The About window over the panel, with its sections.
        window.app.showAbout = true;
        window.frames(3);
        ASSERT_TRUE(window.ui.shows(tr("Third-party licenses")));
        expectEverythingFits(window);
    }
}

// Backups read as dates in the language's conventions, and the column holds the longest of them
// whole: every month, two-digit days and a counter, at the usual width and in a narrow window.
TEST_P(TranslatedWindow, BackupTimesInTheLanguagesConventionsShowWhole) {
    EXPECT_TRUE(dateLocale().starts_with(GetParam())) << dateLocale();
    App app = busyApp();
    app.backups.clear();
    for (int month = 1; month <= 12; ++month) app.backups.push_back(fmt::format("2026-{:02}-28T12-00-00Z-10", month));
    for (const ImVec2 size : {ImVec2(640.0f, 720.0f), ImVec2(480.0f, 560.0f)}) {
        SCOPED_TRACE(fmt::format("{} at {} x {}", GetParam(), size.x, size.y));
        WindowHarness window(app, size);
        window.frames(2);
        for (const std::string& name : app.backups) {
            const std::string time = backupTimeText(name);
            EXPECT_EQ(time.find("2026-"), std::string::npos) << time;
            const auto row = window.ui.findAll(time);
            if (row.empty()) continue;  // scrolled out of view
            const float width = ImGui::CalcTextSize(time.c_str()).x;
            EXPECT_NEAR(row.front().max.x - row.front().min.x, width, 0.5f) << time << " is cut";
        }
        EXPECT_FALSE(window.ui.findAll(backupTimeText(app.backups.front())).empty());
        expectEverythingFits(window);
    }
    // English keeps the program's own form.
    useLanguage("");
    EXPECT_EQ(dateLocale(), "");
}

TEST_P(TranslatedWindow, ProgressTextsAndTheDriveRowWithoutHeadphonesFit) {
    App app;
    app.status = failureStatusOf(trFormat("{} doesn't look like Suunto headphones: it needs a MUSIC folder and a "
                                          "SYSTEM/allsong.lst file.",
                                          "/media/swimmer/USB STICK"));
    WindowHarness window(std::move(app), ImVec2(480.0f, 560.0f));
    window.frames(2);
    ASSERT_TRUE(window.ui.shows(tr("Refresh")));
    expectEverythingFits(window);
}

INSTANTIATE_TEST_SUITE_P(Catalogs, TranslatedWindow, ::testing::ValuesIn(languages()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

// English, with no catalog in the way, shows the program's own texts byte for byte.
TEST(TranslatedWindowEnglish, WithoutACatalogTheTextsAreTheEnglishOnes) {
    useLanguage("");
    WindowHarness window(busyApp());
    window.frames(2);
    EXPECT_TRUE(window.ui.shows("Create playlists"));
    EXPECT_TRUE(window.ui.shows("2 playlists will be created, one per music folder:"));
    EXPECT_TRUE(window.ui.shows("Intervals (2 songs)"));
    EXPECT_TRUE(window.ui.shows("Long distance (1 songs)"));
    EXPECT_TRUE(window.ui.shows("1.2 GB free on the headphones"));
    useLanguage("xx");  // a language without a catalog
    EXPECT_STREQ(tr("Create playlists"), "Create playlists");
    EXPECT_EQ(sortModeDisplayText(SortMode::Custom), "Custom");
    useLanguage("");
}

}  // namespace
}  // namespace lapsong
