// Unix sockets and forks of the worker's processes.
#include "process_link.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace studio {

namespace {

// A socket's name fits in sun_path. A longer path (under a deep TMPDIR) is reached through a
// descriptor of its folder, /proc/self/fd/N/NAME, which *folder holds until the bind or the
// connect is done (-1 when the path is used as it is). Nothing allocated: a game process calls it
// as it begins, forked from a process that may have had other threads.
bool Address(const std::string& path, sockaddr_un* addr, int* folder) {
    memset(addr, 0, sizeof *addr);
    addr->sun_family = AF_UNIX;
    *folder = -1;
    if (path.size() < sizeof addr->sun_path) {
        memcpy(addr->sun_path, path.data(), path.size());
        return true;
    }
    const size_t slash = path.rfind('/');
    char dir[PATH_MAX];
    if (slash == std::string::npos || slash >= sizeof dir) return false;
    memcpy(dir, path.data(), slash);
    dir[slash] = 0;
    *folder = open(slash ? dir : "/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (*folder < 0) return false;
    const int n = snprintf(addr->sun_path, sizeof addr->sun_path, "/proc/self/fd/%d%s", *folder, path.c_str() + slash);
    if (n > 0 && (size_t)n < sizeof addr->sun_path) return true;
    close(*folder);
    *folder = -1;
    return false;
}

// Only the process's own files stay open: stderr, and stdin and stdout on /dev/null.
void KeepOnlyStderr() {
    int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null >= 0) {
        dup2(null, 0);
        dup2(null, 1);
    }
    if (close_range(3, ~0u, 0) != 0) {
        for (int fd = 3; fd < 1024; fd++) close(fd);
    }
}

}  // namespace

LinkListener::~LinkListener() {
    if (fd_ >= 0) close(fd_);
    // Only the process that opened it removes the socket's name; its forks leave it.
    if (!path_.empty() && owner_ == getpid()) unlink(path_.c_str());
}

bool LinkListener::Open(const std::string& path, std::string* error) {
    sockaddr_un addr;
    int folder;
    if (!Address(path, &addr, &folder)) {
        *error = "the worker's socket path cannot be named: " + path;
        return false;
    }
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool bound = fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    const int bindErrno = errno;
    if (folder >= 0) close(folder);
    if (!bound || listen(fd_, 256) != 0) {
        *error = "cannot listen on " + path + ": " + strerror(bound ? errno : bindErrno);
        return false;
    }
    path_ = path;
    owner_ = getpid();
    return true;
}

int LinkListener::Accept(int timeoutMs) {
    pollfd p = {fd_, POLLIN, 0};
    int n;
    do {
        n = poll(&p, 1, timeoutMs);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) return -1;
    return accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
}

int LinkConnect(const std::string& path) {
    sockaddr_un addr;
    int folder;
    if (!Address(path, &addr, &folder)) return -1;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        fd = -1;
    }
    if (folder >= 0) close(folder);
    return fd;
}

bool BecomeReaper() { return prctl(PR_SET_CHILD_SUBREAPER, 1) == 0; }

int DetachedFork(pid_t reaper) {
    pid_t middle = fork();
    if (middle < 0) return -1;
    if (middle > 0) {
        int status;
        while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
        }
        return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 1 : -1;
    }
    pid_t child = fork();
    if (child != 0) _exit(child > 0 ? 0 : 1);
    // Handed to the reaper once the middle process is gone; from then on, the reaper's end is
    // this process's end too.
    while (getppid() != reaper) {
        if (getppid() == 1) _exit(0);
        usleep(20);
    }
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != reaper) _exit(0);
    KeepOnlyStderr();
    return 0;
}

int OwnFork() {
    pid_t parent = getpid();
    pid_t child = fork();
    if (child < 0) return -1;
    if (child > 0) return 1;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(0);
    KeepOnlyStderr();
    return 0;
}

}  // namespace studio
