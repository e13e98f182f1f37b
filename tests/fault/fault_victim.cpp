// The process that the fault-injection library is preloaded into: loads a drive, runs one action
// and prints the status line it ends in.
//   fault_victim DRIVE create
//   fault_victim DRIVE restore BACKUP
//   fault_victim DRIVE delete BACKUP
// LAPSONG_VICTIM_AFTER_LOAD, when set, is a shell command run between the load and the action.
// LAPSONG_VICTIM_ORDER_SEED, when set, changes the folders' orders after the load (a sort mode per
// folder and one song moved), drawn from that seed, as a user would before "Create playlists".
// LAPSONG_VICTIM_READY and LAPSONG_VICTIM_GO, when set: after the load the victim creates the
// first file and waits for the second to appear, so that two victims start their action together.
// A drive whose playlists did not load is acted on as the window would: its backups can still be
// restored and deleted, but there is no "Create playlists" to press, which a create prints as
// "Create is not offered: {why the drive did not load}".
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <variant>

#include "app/drive_work.h"
#include "playlists/song_order.h"

namespace {

void changeOrders(lapsong::LoadedLibrary& loaded, unsigned long seed) {
    std::mt19937 random(static_cast<std::mt19937::result_type>(seed));
    for (std::size_t i = 0; i < loaded.library->folders.size(); ++i) {
        const lapsong::MusicFolder& folder = loaded.library->folders[i];
        lapsong::FolderOrder& order = loaded.orders.edit(i);
        lapsong::setSortMode(folder, order, static_cast<lapsong::SortMode>(random() % 5));
        const std::size_t songs = folder.songs.size();
        if (songs > 1) lapsong::moveSong(folder, order, random() % songs, random() % (songs + 1));
    }
}

void meetTheOtherVictim(const char* ready, const char* go) {
    std::ofstream(ready).put('\n');
    while (!std::filesystem::exists(go)) std::this_thread::sleep_for(std::chrono::microseconds(200));
}

}  // namespace

int main(int argc, char** argv) {
    const std::string action = argc >= 3 ? argv[2] : "";
    if (!(argc == 3 && action == "create") && !(argc == 4 && (action == "restore" || action == "delete"))) {
        std::fprintf(stderr, "usage: %s DRIVE create | %s DRIVE restore|delete BACKUP\n", argv[0], argv[0]);
        return 2;
    }
    lapsong::App app;
    lapsong::loadDrive(app, argv[1]);
    const auto* failure = std::get_if<lapsong::LoadFailure>(&app.library);
    if (failure == nullptr && lapsong::loadedLibrary(app) == nullptr) {
        std::fprintf(stderr, "the drive did not load: %s\n", app.status.text.c_str());
        return 2;
    }
    const char* seed = std::getenv("LAPSONG_VICTIM_ORDER_SEED");
    if (seed != nullptr && failure == nullptr) {
        changeOrders(std::get<lapsong::LoadedLibrary>(app.library), std::strtoul(seed, nullptr, 10));
    }
    if (const char* afterLoad = std::getenv("LAPSONG_VICTIM_AFTER_LOAD")) {
        ::unsetenv("LD_PRELOAD");
        if (std::system(afterLoad) != 0) {
            std::fprintf(stderr, "the command after the load failed: %s\n", afterLoad);
            return 2;
        }
    }
    const char* ready = std::getenv("LAPSONG_VICTIM_READY");
    const char* go = std::getenv("LAPSONG_VICTIM_GO");
    if (ready != nullptr && go != nullptr) meetTheOtherVictim(ready, go);
    if (action == "create" && failure != nullptr) {
        std::printf("Create is not offered: %s", failure->message.c_str());
        return 0;
    }
    if (action == "create") {
        lapsong::createPlaylists(app);
    } else if (action == "restore") {
        lapsong::restoreBackupAction(app, argv[3]);
    } else {
        lapsong::deleteBackupAction(app, argv[3]);
    }
    std::fputs(app.status.text.c_str(), stdout);
    return 0;
}
