#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace lapsong::testing {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

void writeFile(const std::filesystem::path& path, std::string_view bytes);
std::string readFile(const std::filesystem::path& path);

// Sets a file's (or a link's own) modification time.
void setModified(const std::filesystem::path& path, std::int64_t seconds, std::uint32_t nanoseconds);

// Relative paths (to MUSIC) of every non-folder entry, in the order a depth-first listing in the
// system's own order finds them, files before sub-folders. Written independently of the library.
std::vector<std::string> musicInListingOrder(const std::filesystem::path& drive);

// The index and key the fixture gives the n-th song in listing order.
std::string fixtureIndex(std::size_t n);
std::string fixtureKey(std::size_t n);

// Runs `body` on a thread that permission bits bind even when the process runs as root (the
// thread gives up the capabilities that bypass them), so a test can make a folder or file
// unreadable with chmod. Gives false, without running `body`, if they cannot be given up.
bool runBoundByPermissions(const std::function<void()>& body);

// A headphone drive in a temporary folder: MUSIC with the given song files (relative paths,
// folders created as needed) and SYSTEM/allsong.lst that matches them.
class FixtureDrive {
public:
    explicit FixtureDrive(const std::vector<std::string>& songPaths = {});
    const std::filesystem::path& root() const { return dir_.path(); }
    std::filesystem::path music() const { return root() / "MUSIC"; }
    std::filesystem::path system() const { return root() / "SYSTEM"; }
    std::filesystem::path backups() const { return root() / "PLAYLIST_BACKUPS"; }

    // Adds a song file (empty) under MUSIC; call writeAllSongs() afterwards.
    void addSong(const std::string& relativePath);
    // Writes SYSTEM/allsong.lst for the songs now in MUSIC, in listing order.
    void writeAllSongs();
    // The allsong.lst text that writeAllSongs() writes.
    std::string allSongsText() const;

private:
    TempDir dir_;
};

}  // namespace lapsong::testing
