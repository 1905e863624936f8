// Programs the server starts (the worker, its check): each in a process group of its own, so that
// one that hangs is ended with every process it started.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace studio {

// Starts `command` with its stdin, stdout and stderr on the given descriptors (-1: the server's
// own), and `shared` as its descriptor 3 where given; its pid, or -1 with the reason in *error.
pid_t StartGroup(const std::vector<std::string>& command, int in, int out, int err, std::string* error,
                 int shared = -1);

}  // namespace studio
