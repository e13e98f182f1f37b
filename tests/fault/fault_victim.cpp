// The process that the fault-injection library is preloaded into: loads a drive, runs one action
// and prints the status line it ends in.
//   fault_victim DRIVE create
//   fault_victim DRIVE restore BACKUP
#include <cstdio>
#include <string>
#include <variant>

#include "playlists/app_actions.h"
#include "playlists/load_drive.h"

int main(int argc, char** argv) {
    const std::string action = argc >= 3 ? argv[2] : "";
    if (!(argc == 3 && action == "create") && !(argc == 4 && action == "restore")) {
        std::fprintf(stderr, "usage: %s DRIVE create | %s DRIVE restore BACKUP\n", argv[0], argv[0]);
        return 2;
    }
    lapsong::App app;
    lapsong::loadDrive(app, argv[1]);
    if (lapsong::loadedLibrary(app) == nullptr) {
        const auto* failure = std::get_if<lapsong::LoadFailure>(&app.library);
        std::fprintf(stderr, "the drive did not load: %s\n", failure != nullptr ? failure->message.c_str() : app.status.c_str());
        return 2;
    }
    if (action == "create") {
        lapsong::createPlaylists(app);
    } else {
        lapsong::restoreBackupAction(app, argv[3]);
    }
    std::fputs(app.status.c_str(), stdout);
    return 0;
}
