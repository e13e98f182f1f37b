// The window at desktop scales 1, 1.5 and 2: fonts and sizes grow together, so the layout in points
// stays the same.
#include <gtest/gtest.h>

#include <imgui.h>

#include "ui/harness.h"
#include "ui/ui_fixtures.h"

namespace lapsong {
namespace {

using testing::appWithFolders;
using testing::folderWithSongs;
using testing::WindowHarness;

constexpr float kBodyPoints = 15.0f;

float height(const testing::FoundItem& item) { return item.max.y - item.min.y; }
float width(const testing::FoundItem& item) { return item.max.x - item.min.x; }

TEST(DesktopScale, FontsSpacingAndWindowSizesFollowTheScale) {
    App app = appWithFolders({folderWithSongs("Rock", {"a.mp3"})});
    app.backups = {"2026-01-01T00-00-00Z"};
    WindowHarness reference(app);
    reference.frames(2);
    const auto referenceCreate = reference.ui.find("Create playlists");
    const auto referenceRestore = reference.ui.find("Restore");
    ASSERT_TRUE(referenceCreate && referenceRestore);

    for (const float scale : {1.0f, 1.5f, 2.0f}) {
        SCOPED_TRACE(scale);
        WindowHarness window(app, ImVec2(640.0f * scale, 720.0f * scale), scale);
        window.frames(2);
        EXPECT_FLOAT_EQ(window.ui.fonts().body->FontSize, kBodyPoints * scale);
        EXPECT_FLOAT_EQ(window.ui.fonts().pixelsPerPoint, scale);

        const auto create = window.ui.find("Create playlists");
        const auto restore = window.ui.find("Restore");
        ASSERT_TRUE(create && restore);
        // Frame padding and the font both scale, so buttons are the same size in points.
        EXPECT_NEAR(height(*create), height(*referenceCreate) * scale, 1.0f);
        EXPECT_NEAR(width(*create), width(*referenceCreate) * scale, 2.0f * scale);
        // Everything above the backups (rows, spacing, separators, the 8 points before the
        // button) scales too, up to ImGui's rounding of the scaled sizes to whole pixels.
        EXPECT_NEAR(restore->min.y, referenceRestore->min.y * scale, referenceRestore->min.y * scale * 0.03f);
        EXPECT_FLOAT_EQ(ImGui::GetStyle().ItemSpacing.y, 4.0f * scale);

        ASSERT_TRUE(window.click("About & licenses"));
        window.frames(2);
        const auto about = window.ui.windowRect("About");
        ASSERT_TRUE(about);
        EXPECT_FLOAT_EQ(about->max.x - about->min.x, 520.0f * scale);
        EXPECT_FLOAT_EQ(about->max.y - about->min.y, 560.0f * scale);
    }
}

}  // namespace
}  // namespace lapsong
