/*
 * Tests drive discovery: defaultSearchRoots builds the listed roots and the drive-letter
 * candidates, discoverDrives searches them and fills an App, and folderToBrowseFrom picks a folder
 * to open in. Each discovery test builds fake drives under a TempDir, each a folder holding MUSIC
 * and SYSTEM/allsong.lst, and moves the default roots under it with rootsUnder. The checks cover
 * the App's drive list, its chosen path, its loaded library and the fields left untouched,
 * including what a second call does after drives appear or vanish. The drive-letter test changes
 * the working directory so that candidates such as "C:\" resolve as relative folders.
 */
#include "drives/discovery.h"

#include "app/drive_work.h"

#include <dirent.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "playlists/library.h"
#include "support/drive_fixture.h"

namespace lapsong {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::writeFile;
using Paths = std::vector<fs::path>;

// Makes `folder` look like headphones: MUSIC with one song and a matching allsong.lst.
void makeHeadphones(const fs::path& folder) {
    writeFile(folder / "MUSIC" / "Rock" / "a.mp3", "");
    // The list names one song, so its musicNum of "1" agrees with the single file written above.
    writeFile(folder / "SYSTEM" / "allsong.lst", R"({"musicNum":"1","musicList":[{"index":"1","key":"k"}]})");
}

// Entry names of a folder in the order readdir gives them.
std::vector<std::string> listingOrder(const fs::path& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    // Directory order depends on the filesystem, so the search-order test takes its expected order
    // from this listing and does not sort.
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

// The fixed roots moved under a temporary folder, so "/media/" becomes "{tmp}/media/".
SearchRoots rootsUnder(const fs::path& base, const std::optional<std::string>& user) {
    SearchRoots roots = defaultSearchRoots(user);
    // Each listed root is absolute, and appending an absolute path replaces the base;
    // relative_path drops the leading "/" so "/media" lands at base / "media".
    for (auto& root : roots.listedRoots) root = base / root.relative_path();
    // With the drive letters gone, these searches never look at folders in the working directory.
    roots.directCandidates.clear();
    return roots;
}

// Sets the process-wide working directory for its lifetime and restores the previous one on
// destruction, including when an assertion leaves the scope early.
class WorkingDirectory {
public:
    explicit WorkingDirectory(const fs::path& to) : previous_(fs::current_path()) { fs::current_path(to); }
    ~WorkingDirectory() { fs::current_path(previous_); }

private:
    fs::path previous_;
};

TEST(DefaultSearchRoots, FiveListedRootsThenTheDriveLetters) {
    struct Case {
        std::optional<std::string> user;
        Paths listed;
    };
    // An unset user, an empty name and a name with a byte that is not UTF-8 all give the same
    // roots ending in "/". A name that is an absolute path takes the place of both per-user roots.
    const std::vector<Case> cases = {
        {"alice", {"/Volumes", "/media", "/mnt", "/media/alice", "/run/media/alice"}},
        {std::nullopt, {"/Volumes", "/media", "/mnt", "/media/", "/run/media/"}},
        {"", {"/Volumes", "/media", "/mnt", "/media/", "/run/media/"}},
        {"b\xFF", {"/Volumes", "/media", "/mnt", "/media/", "/run/media/"}},
        {"/srv/drives", {"/Volumes", "/media", "/mnt", "/srv/drives", "/srv/drives"}},
    };
    for (const auto& c : cases) {
        const SearchRoots roots = defaultSearchRoots(c.user);
        std::vector<std::string> texts;
        for (const auto& root : roots.listedRoots) texts.push_back(root.native());
        std::vector<std::string> expected;
        for (const auto& root : c.listed) expected.push_back(root.native());
        EXPECT_EQ(texts, expected) << c.user.value_or("<unset>");
    }

    const SearchRoots roots = defaultSearchRoots("alice");
    // One candidate per letter from A to Z, in order.
    ASSERT_EQ(roots.directCandidates.size(), 26U);
    for (std::size_t i = 0; i < 26; ++i) {
        // For i = 2 this builds the three characters C, colon and backslash.
        const std::string letter{static_cast<char>('A' + i), ':', '\\'};
        EXPECT_EQ(roots.directCandidates[i].native(), letter);
    }
}

TEST(DiscoverDrives, NothingFoundLeavesTheAppAsCreated) {
    TempDir base;
    // A plain file in a root, a folder with MUSIC but no SYSTEM/allsong.lst, and a root that is a
    // file are all passed over.
    writeFile(base.path() / "Volumes" / "notes.txt", "a plain file is tried and rejected");
    fs::create_directories(base.path() / "Volumes" / "USB stick" / "MUSIC");
    writeFile(base.path() / "mnt", "a root that is a file");
    App app;
    discoverDrives(app, rootsUnder(base.path(), "alice"));
    // Every field the search could set keeps the value it had when the App was created.
    EXPECT_EQ(app.drives, Paths{});
    EXPECT_EQ(app.status.text, "");
    EXPECT_EQ(app.backups, std::vector<std::string>{});
    EXPECT_FALSE(app.drivePath.has_value());
    EXPECT_TRUE(std::holds_alternative<std::monostate>(app.library));
    EXPECT_FALSE(app.showAbout);
}

TEST(DiscoverDrives, ListsEveryDriveInSearchOrderAndLoadsACopyOfTheFirst) {
    TempDir base;
    const fs::path volumes = base.path() / "Volumes";
    for (const char* name : {"AQUA", "AQUA 2", "Second"}) makeHeadphones(volumes / name);
    fs::create_directories(volumes / "Backup disk");
    // The link is listed as a drive of its own, beside the folder it points to.
    fs::create_directory_symlink(volumes / "AQUA", volumes / "Linked");
    makeHeadphones(base.path() / "media" / "alice" / "SUUNTO");
    // Two levels below a root is too deep to be found, and the MUSIC.txt file below is no MUSIC
    // folder.
    makeHeadphones(base.path() / "mnt" / "copy" / "deeper");  // only the first level is searched
    writeFile(base.path() / "mnt" / "copy" / "MUSIC.txt", "");
    // This backups folder lies outside every root, so it plays no part in the search.
    fs::create_directories(base.path() / "PLAYLIST_BACKUPS" / "2025-01-01T00-00-00Z");

    Paths expected;
    // All entries of Volumes except the folder with no MUSIC, in listing order, then the user's
    // folder under media; Volumes is searched before media.
    for (const auto& name : listingOrder(volumes)) {
        if (name != "Backup disk") expected.push_back(volumes / name);
    }
    expected.push_back(base.path() / "media" / "alice" / "SUUNTO");

    App app;
    discoverDrives(app, rootsUnder(base.path(), "alice"));
    EXPECT_EQ(app.drives, expected);
    EXPECT_EQ(app.drivePath, expected.front());
    EXPECT_NE(loadedLibrary(app), nullptr);
    // The path that was loaded is still in the list after loading.
    EXPECT_EQ(app.drives.front(), expected.front());  // the load took a copy
}

TEST(DiscoverDrives, RefreshReplacesTheChosenDriveOnlyOnceItWentAway) {
    TempDir base;
    makeHeadphones(base.path() / "mnt" / "first");
    // Only this drive has backups; the last check shows they are not carried over to the other
    // drive.
    fs::create_directories(base.path() / "mnt" / "first" / "PLAYLIST_BACKUPS" / "2025-01-01T00-00-00Z");
    const SearchRoots roots = rootsUnder(base.path(), "alice");
    App app;
    discoverDrives(app, roots);
    ASSERT_EQ(app.drivePath, base.path() / "mnt" / "first");
    // A copy is kept for comparison after later refreshes.
    const Library loaded = *loadedLibrary(app);

    // Another drive now comes first in the search; the chosen one stays, and is not reloaded
    // (a reload would draw new playlist identifiers).
    makeHeadphones(base.path() / "Volumes" / "newer");
    // A refresh that keeps the chosen drive must leave this text alone.
    app.status.text = "Done! kept";
    discoverDrives(app, roots);
    // Volumes is searched before mnt, so the new drive heads the list without being chosen.
    EXPECT_EQ(app.drives, (Paths{base.path() / "Volumes" / "newer", base.path() / "mnt" / "first"}));
    EXPECT_EQ(app.drivePath, base.path() / "mnt" / "first");
    ASSERT_NE(loadedLibrary(app), nullptr);
    EXPECT_EQ(*loadedLibrary(app), loaded);
    EXPECT_EQ(app.status.text, "Done! kept");

    // Unplugged: the chosen drive went away, so the drive still plugged in is loaded as at start,
    // with its own backups.
    fs::remove_all(base.path() / "mnt" / "first");
    discoverDrives(app, roots);
    EXPECT_EQ(app.drives, (Paths{base.path() / "Volumes" / "newer"}));
    EXPECT_EQ(app.drivePath, base.path() / "Volumes" / "newer");
    EXPECT_FALSE(app.driveDisconnected);
    ASSERT_NE(loadedLibrary(app), nullptr);
    // The other drive's library replaces the earlier one.
    EXPECT_NE(*loadedLibrary(app), loaded);
    EXPECT_EQ(app.backups, std::vector<std::string>{});
}

TEST(DiscoverDrives, ADrivePluggedInLaterIsListedAndLoadedByRefresh) {
    TempDir base;
    const SearchRoots roots = rootsUnder(base.path(), "alice");
    App app;
    discoverDrives(app, roots);
    // The first call found nothing, so the second call must choose as well as list.
    ASSERT_FALSE(app.drivePath.has_value());

    makeHeadphones(base.path() / "run" / "media" / "alice" / "AQUA");
    discoverDrives(app, roots);
    EXPECT_EQ(app.drives, Paths{base.path() / "run" / "media" / "alice" / "AQUA"});
    EXPECT_EQ(app.drivePath, base.path() / "run" / "media" / "alice" / "AQUA");
    EXPECT_NE(loadedLibrary(app), nullptr);
}

TEST(DiscoverDrives, AFirstDriveThatFailsToLoadIsStillTheChosenOne) {
    TempDir base;
    makeHeadphones(base.path() / "Volumes" / "broken");
    // Overwriting the list with text that is not JSON makes loading fail while the folder still
    // passes the drive check.
    writeFile(base.path() / "Volumes" / "broken" / "SYSTEM" / "allsong.lst", "not json");
    makeHeadphones(base.path() / "mnt" / "good");
    App app;
    discoverDrives(app, rootsUnder(base.path(), "alice"));
    EXPECT_EQ(app.drives, (Paths{base.path() / "Volumes" / "broken", base.path() / "mnt" / "good"}));
    EXPECT_EQ(app.drivePath, base.path() / "Volumes" / "broken");
    // The search does not move on to the good drive; the failure is kept as the library.
    EXPECT_TRUE(std::holds_alternative<LoadFailure>(app.library));
}

TEST(DiscoverDrives, WithoutAUserNameADriveDirectlyUnderMediaIsListedTwice) {
    TempDir base;
    makeHeadphones(base.path() / "media" / "AQUA");
    makeHeadphones(base.path() / "media" / "alice" / "PERSONAL");
    makeHeadphones(base.path() / "run" / "media" / "LAPTOP");
    App app;
    // With no user the roots are "/media/" and "/run/media/", so media is listed both with and
    // without the trailing slash, and its drive is found twice.
    discoverDrives(app, rootsUnder(base.path(), std::nullopt));
    const fs::path aqua = base.path() / "media" / "AQUA";
    const fs::path laptop = base.path() / "run" / "media" / "LAPTOP";
    // The per-user folder "alice" is itself only a candidate, and fails the check.
    EXPECT_EQ(app.drives, (Paths{aqua, aqua, laptop}));
    // Joining a root that ends in "/" with a drive name must not leave a double slash.
    for (const auto& drive : app.drives) EXPECT_EQ(drive.native().find("//"), std::string::npos) << drive;
}

TEST(DiscoverDrives, DriveLettersAreFoldersInTheWorkingDirectoryHere) {
    TempDir base;
    // On this platform a backslash is an ordinary name character, so this is a folder whose name
    // is the candidate's text.
    makeHeadphones(base.path() / "C:\\");
    fs::create_directories(base.path() / "D:" / "MUSIC");  // a real subfolder, not the text "D:\"
    makeHeadphones(base.path() / "Z:\\");
    App app;
    {
        WorkingDirectory inside(base.path());
        SearchRoots roots = defaultSearchRoots("alice");
        // Only the drive letters are searched, relative to the working directory set just above.
        roots.listedRoots.clear();
        discoverDrives(app, roots);
    }
    // Letters are tried from A to Z, so C comes before Z.
    EXPECT_EQ(app.drives, (Paths{"C:\\", "Z:\\"}));
    EXPECT_EQ(app.drivePath, fs::path("C:\\"));
    EXPECT_NE(loadedLibrary(app), nullptr);
}

}  // namespace
}  // namespace lapsong

namespace lapsong {
namespace {

TEST(FolderToBrowseFrom, TheFirstListedRootThatHoldsAFolder) {
    TempDir place;
    const fs::path missing = place.path() / "missing";
    const fs::path filesOnly = place.path() / "files-only";
    const fs::path withFolder = place.path() / "with-folder";
    const fs::path later = place.path() / "later";
    writeFile(filesOnly / "a-file", "x");
    fs::create_directories(withFolder / "stick");
    fs::create_directories(later / "other");
    // The missing root and the root holding only files are skipped, and the search stops at the
    // first root holding a folder, before later.
    EXPECT_EQ(folderToBrowseFrom(SearchRoots{{missing, filesOnly, withFolder, later}, {}}), withFolder);
    // None holds a folder: the caller opens the home folder.
    EXPECT_EQ(folderToBrowseFrom(SearchRoots{{missing, filesOnly}, {"A:\\"}}), std::nullopt);
}

// The user's own mount folder comes first, even empty and even while the shared one above it
// holds folders (that of the user, for one).
TEST(FolderToBrowseFrom, TheUsersOwnMountFolderWhenItExists) {
    TempDir place;
    const fs::path media = place.path() / "media";
    const fs::path own = media / "swimmer";
    const fs::path runMedia = place.path() / "run-media" / "swimmer";
    fs::create_directories(own);
    fs::create_directories(runMedia / "AQUA");
    // The third group of roots is tried first, in order: own exists, though empty, and wins over
    // media, which holds a folder.
    EXPECT_EQ(folderToBrowseFrom(SearchRoots{{media, own}, {}, {own, runMedia}}), own);
    // The first folder of that group is missing, so the next existing one is chosen.
    EXPECT_EQ(folderToBrowseFrom(SearchRoots{{media}, {}, {place.path() / "missing", runMedia}}), runMedia);
    // No folder of that group exists, so the listed roots decide, and media holds the user's
    // folder.
    EXPECT_EQ(folderToBrowseFrom(SearchRoots{{media}, {}, {place.path() / "missing"}}), media);
}

}  // namespace
}  // namespace lapsong
