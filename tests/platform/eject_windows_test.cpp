// Eject on Windows, as far as it can be tried without a removable drive: only a drive letter's
// own root is ever locked and dismounted.
#include "platform/eject.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/drive_fixture.h"

namespace lapsong {
namespace {

namespace fs = std::filesystem;

TEST(Eject, AFolderOnADriveIsNeverTakenForItsDrive) {
    testing::TempDir folder;
    const fs::path inside = folder.path() / "E";
    fs::create_directories(inside);
    for (const fs::path& path : {folder.path(), inside}) {
        SCOPED_TRACE(path.string());
        const auto ejected = ejectDrive(path);
        ASSERT_FALSE(ejected.has_value());
        EXPECT_FALSE(ejected.error().busy);
        EXPECT_NE(ejected.error().reason.find("is a folder, not a drive of its own"), std::string::npos)
            << ejected.error().reason;
    }
    EXPECT_TRUE(fs::is_directory(inside));
}

}  // namespace
}  // namespace lapsong
