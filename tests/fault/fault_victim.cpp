// The process that the fault-injection library is preloaded into: loads a drive, runs one action
// and prints the status line it ends in.
//   fault_victim DRIVE create
//   fault_victim DRIVE restore BACKUP
// LAPSONG_VICTIM_AFTER_LOAD, when set, is a shell command run between the load and the action.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <variant>

#include "app/drive_work.h"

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
        std::fprintf(stderr, "the drive did not load: %s\n", failure != nullptr ? failure->message.c_str() : app.status.text.c_str());
        return 2;
    }
    if (const char* afterLoad = std::getenv("LAPSONG_VICTIM_AFTER_LOAD")) {
        ::unsetenv("LD_PRELOAD");
        if (std::system(afterLoad) != 0) {
            std::fprintf(stderr, "the command after the load failed: %s\n", afterLoad);
            return 2;
        }
    }
    if (action == "create") {
        lapsong::createPlaylists(app);
    } else {
        lapsong::restoreBackupAction(app, argv[3]);
    }
    std::fputs(app.status.text.c_str(), stdout);
    return 0;
}
