// Writes a headphone drive for the end-to-end test: MUSIC with the given songs and a matching
// SYSTEM/allsong.lst, made by the same fixture code as the unit tests.
//
//   make_test_drive DESTINATION SONG_PATH...          songs at these paths under MUSIC
//   make_test_drive DESTINATION --many COUNT FOLDER   COUNT songs in MUSIC/FOLDER
//
// The fixture is built in a temporary folder and its MUSIC and SYSTEM folders are then moved into
// DESTINATION. Moving keeps each folder's own listing order, which allsong.lst depends on; set
// TMPDIR to a folder on the destination's file system so the move is a rename.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "support/drive_fixture.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: make_test_drive DESTINATION (SONG_PATH... | --many COUNT FOLDER)\n", stderr);
        return 2;
    }
    try {
        const std::filesystem::path destination = argv[1];
        std::vector<std::string> songs;
        if (std::string(argv[2]) == "--many" && argc == 5) {
            const int count = std::atoi(argv[3]);
            for (int n = 1; n <= count; ++n) songs.push_back(fmt::format("{}/Song {:05}.mp3", argv[4], n));
        } else {
            songs.assign(argv + 2, argv + argc);
        }
        lapsong::testing::FixtureDrive drive(songs);
        std::filesystem::create_directories(destination);
        std::filesystem::rename(drive.music(), destination / "MUSIC");
        std::filesystem::rename(drive.system(), destination / "SYSTEM");
    } catch (const std::exception& error) {
        std::fprintf(stderr, "make_test_drive: %s\n", error.what());
        return 1;
    }
    return 0;
}
