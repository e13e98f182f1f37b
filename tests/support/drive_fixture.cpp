/*
 * Writes and reads test files and builds a fixture drive. The FixtureDrive constructor creates
 * MUSIC and SYSTEM, writes each given song as an empty file, then writes SYSTEM/allsong.lst for
 * every file found under MUSIC. allSongsText numbers songs in the order musicInListingOrder gives,
 * so songs added later need writeAllSongs to bring the list up to date.
 */
#include "support/drive_fixture.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include <fmt/format.h>

#include "playlists/file_access.h"

namespace lapsong::testing {

void writeFile(const std::filesystem::path& path, std::string_view bytes) {
    // Parent folders are made first, so a path several levels deep can be written in one call.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

// Indexes and keys count from 1: the first song (n = 0) gets index "1" and key "key-1".
std::string fixtureIndex(std::size_t n) { return fmt::format("{}", n + 1); }
std::string fixtureKey(std::size_t n) { return fmt::format("key-{}", n + 1); }

FixtureDrive::FixtureDrive(const std::vector<std::string>& songPaths) {
    std::filesystem::create_directories(music());
    std::filesystem::create_directories(system());
    for (const auto& song : songPaths) addSong(song);
    writeAllSongs();
}

void FixtureDrive::addSong(const std::string& relativePath) { writeFile(music() / pathOfName(relativePath), ""); }

std::string FixtureDrive::allSongsText() const {
    const auto songs = musicInListingOrder(root());
    // The song count is written in hexadecimal, so 26 songs give "musicNum":"1a"; the doubled
    // braces are literal braces in fmt.
    std::string text = fmt::format(R"({{"musicNum":"{:x}","musicList":[)", songs.size());
    for (std::size_t i = 0; i < songs.size(); ++i) {
        if (i > 0) text += ',';
        text += fmt::format(R"({{"index":"{}","key":"{}"}})", fixtureIndex(i), fixtureKey(i));
    }
    text += "]}";
    return text;
}

void FixtureDrive::writeAllSongs() { writeFile(system() / "allsong.lst", allSongsText()); }

}  // namespace lapsong::testing
