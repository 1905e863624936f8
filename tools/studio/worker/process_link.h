// How the worker's processes find each other: a Unix socket in a folder of the worker's own
// (mode 0700) that every game process connects to when it begins, and a fork that makes the new
// process a child of the worker's first process, whichever process forks it.
#pragma once

#include <sys/types.h>

#include <string>

namespace studio {

class LinkListener {
public:
    LinkListener() = default;
    ~LinkListener();
    LinkListener(const LinkListener&) = delete;
    LinkListener& operator=(const LinkListener&) = delete;

    // Listens on `path`; false with one line in *error.
    bool Open(const std::string& path, std::string* error);
    int fd() const { return fd_; }
    const std::string& path() const { return path_; }
    // The next connection, within `timeoutMs`; -1 if none came.
    int Accept(int timeoutMs);

private:
    int fd_ = -1;
    std::string path_;
    pid_t owner_ = 0;
};

// A connection to the listener at `path`; -1 when there is none.
int LinkConnect(const std::string& path);

// Makes the calling process the one its descendants are handed to when their parents end
// (prctl's child subreaper), so that it can wait for every process of the worker.
bool BecomeReaper();
// Forks a process whose parent ends at once, so that it is handed to the reaper: 0 in the new
// process, 1 in the caller, -1 when it cannot. The new process ends when the reaper does, and has
// only stderr of the caller's files (stdin and stdout are /dev/null).
int DetachedFork(pid_t reaper);
// Where no process can be a reaper (qemu's user mode): a plain fork of the conductor itself, with
// the same ends as DetachedFork's. 0 in the new process, 1 in the caller, -1 when it cannot.
int OwnFork();

}  // namespace studio
