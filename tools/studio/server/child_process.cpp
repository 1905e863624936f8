// posix_spawnp with the descriptors put in place and a new process group.
#include "child_process.h"

#include <spawn.h>
#include <string.h>

// Starts a program, found through PATH, with this process's environment, chosen descriptors and a
// process group of its own. It returns the child's pid, or -1 with an error text.
extern char** environ;

namespace studio {

pid_t StartGroup(const std::vector<std::string>& command, int in, int out, int err, std::string* error, int shared) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // A negative descriptor adds no action, so the child keeps whatever it inherits at that
    // number.
    if (in >= 0) posix_spawn_file_actions_adddup2(&actions, in, 0);
    if (out >= 0) posix_spawn_file_actions_adddup2(&actions, out, 1);
    if (err >= 0) posix_spawn_file_actions_adddup2(&actions, err, 2);
    if (shared >= 0) posix_spawn_file_actions_adddup2(&actions, shared, 3);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    // Group 0 makes the child's own pid the group's id, so the returned pid can be used to signal
    // the whole group.
    posix_spawnattr_setpgroup(&attr, 0);
    // The arguments must be writable pointers, so they point into this copy, which has to outlive
    // the spawn call. The command must hold at least the program's name.
    std::vector<std::string> all = command;
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    pid_t pid;
    int rc = posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // The error is the return value, not errno.
    if (rc != 0) {
        *error = "cannot start " + command[0] + ": " + strerror(rc);
        return -1;
    }
    return pid;
}

}  // namespace studio
