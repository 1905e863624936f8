// Programs the server starts (the worker, its check, the worker asked where its parts are): each
// in a process group of its own, so that one that hangs is ended with every process it started.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace studio {

// Starts `command` with its stdin, stdout and stderr on the given descriptors (-1: the server's
// own), and `shared` as its descriptor 3 where given, and TMPDIR set to `tmpdir` where given; its
// pid, or -1 with the reason in *error.
pid_t StartGroup(const std::vector<std::string>& command, int in, int out, int err, std::string* error, int shared = -1,
                 const std::string& tmpdir = "");

// How a process ended, from its wait status: "was killed by SIGSEGV", "ended with status 2".
std::string EndedHow(int status);

// Runs `command` and gives its stdout, ending its group if it takes longer than `timeoutMs`;
// false when it does not end well, with one line in *error that calls it `name` ("the check
// gave no answer within 120 s", "the check ended with status 2"). TMPDIR as StartGroup sets it.
bool Capture(const std::vector<std::string>& command, const std::string& name, int timeoutMs, std::string* out,
             std::string* error, const std::string& tmpdir = "");

}  // namespace studio
