// posix_spawnp with the descriptors put in place and a new process group; a captured command's
// stdout read under poll against its deadline.
#include "subprocess.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

// Starts child programs and reports how they ended. StartGroup leaves the reaping to its caller,
// who owns the pid it returns. Capture builds on it: it hands the child a pipe as stdout, drains
// that pipe until its end or the deadline, kills the group if the deadline came first, and reaps
// the child before judging its status.
extern char** environ;

namespace studio {

namespace {

// The nanosecond part may be negative and still comes out right: from 1.9 s to 3.1 s gives 2000 -
// 800 = 1200.
long MillisecondsSince(const timespec& start) {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
}

// Reads `fd` to its end or until `timeoutMs` have passed since `start`; false on the timeout.
bool ReadUntil(int fd, const timespec& start, int timeoutMs, std::string* out) {
    for (;;) {
        // Worked out anew on each pass, so the limit covers the whole read and steady output
        // cannot extend it.
        long left = timeoutMs - MillisecondsSince(start);
        if (left <= 0) return false;
        pollfd p = {fd, POLLIN, 0};
        int n = poll(&p, 1, (int)left);
        if (n <= 0) continue;
        char buf[65536];
        ssize_t got = read(fd, buf, sizeof buf);
        if (got < 0 && errno == EINTR) continue;
        // The end comes only once every copy of the write end is closed, those of the child's own
        // children included. A read error counts as the end too.
        if (got <= 0) return true;
        out->append(buf, (size_t)got);
    }
}

}  // namespace

pid_t StartGroup(const std::vector<std::string>& command, int in, int out, int err, std::string* error, int shared,
                 const std::string& tmpdir) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copies made by dup2 lose close-on-exec, so pipes opened with O_CLOEXEC reach the child
    // only under these numbers. The actions run in order: a source must not bear the number of an
    // earlier target.
    if (in >= 0) posix_spawn_file_actions_adddup2(&actions, in, 0);
    if (out >= 0) posix_spawn_file_actions_adddup2(&actions, out, 1);
    if (err >= 0) posix_spawn_file_actions_adddup2(&actions, err, 2);
    if (shared >= 0) posix_spawn_file_actions_adddup2(&actions, shared, 3);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // The server holds SIGINT and SIGTERM back for its own waiter; its programs take them as usual.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);
    // Group 0 makes the child's pid the group's id, which kill(-pid) relies on.
    posix_spawnattr_setpgroup(&attr, 0);
    std::vector<std::string> all = command;
    std::vector<char*> argv;
    // These pointers lead into `all`, which must stay unchanged until the spawn.
    for (std::string& a : all) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    // The server's environment, with TMPDIR in place where the child's scratch has a folder given.
    std::vector<std::string> env;
    for (char** e = environ; *e; e++) {
        if (tmpdir.empty() || strncmp(*e, "TMPDIR=", 7) != 0) env.push_back(*e);
    }
    if (!tmpdir.empty()) env.push_back("TMPDIR=" + tmpdir);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(&e[0]);
    envp.push_back(nullptr);
    pid_t pid;
    int rc = posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // posix_spawnp returns the error number itself, and pid is not to be used then.
    if (rc != 0) {
        *error = "cannot start " + command[0] + ": " + strerror(rc);
        return -1;
    }
    return pid;
}

std::string EndedHow(int status) {
    if (WIFSIGNALED(status)) return std::string("was killed by SIG") + sigabbrev_np(WTERMSIG(status));
    if (WIFEXITED(status)) return "ended with status " + std::to_string(WEXITSTATUS(status));
    return "ended";
}

bool Capture(const std::vector<std::string>& command, const std::string& name, int timeoutMs, std::string* out,
             std::string* error, const std::string& tmpdir) {
    int pipeOut[2];
    if (pipe2(pipeOut, O_CLOEXEC) != 0) {
        *error = "cannot start " + name;
        return false;
    }
    pid_t pid = StartGroup(command, -1, pipeOut[1], -1, error, -1, tmpdir);
    // While this copy stayed open, the read would never see the pipe's end.
    close(pipeOut[1]);
    if (pid < 0) {
        close(pipeOut[0]);
        return false;
    }
    out->clear();
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    const bool ended = ReadUntil(pipeOut[0], start, timeoutMs, out);
    close(pipeOut[0]);
    // Must come before waitpid, which would otherwise block on a hung child.
    if (!ended) kill(-pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!ended) {
        *error = name + " gave no answer within " + std::to_string(timeoutMs / 1000) + " s";
        return false;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        *error = name + " " + EndedHow(status);
        return false;
    }
    return true;
}

}  // namespace studio
