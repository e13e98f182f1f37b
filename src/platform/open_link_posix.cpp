#include "platform/open_link.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace lapsong {

void openLink(const std::string& address) {
    // Everything the child needs is prepared here, so the forked child only spawns and leaves.
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return;
    for (int fd = 0; fd <= 2; ++fd) {
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    }
    // The opener (and the browser it may start) inherits none of our files, such as the display
    // connection.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    char program[] = "xdg-open";
    char* argv[] = {program, const_cast<char*>(address.c_str()), nullptr};

    // Two generations: the intermediate child starts the opener and exits at once, so the opener is
    // adopted by init and never lingers as our zombie, and we wait only for that quick exit.
    const pid_t child = fork();
    if (child == 0) {
        pid_t opener = 0;
        _exit(posix_spawnp(&opener, program, &actions, nullptr, argv, environ) == 0 ? 0 : 1);
    }
    posix_spawn_file_actions_destroy(&actions);
    if (child < 0) return;
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace lapsong
