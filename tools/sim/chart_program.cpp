// The chart program runs as a child that writes the output's temporary file by its name.
#include "chart_program.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "file_write.h"

extern char** environ;

namespace sim {

bool RunChart(const std::string& program, const std::string& trace, const std::string& png, const std::string& title,
              std::string* error) {
    if (access(program.c_str(), X_OK) != 0) {
        *error = "the chart program is not built: " + program;
        return false;
    }
    // The drawer writes the output's temporary file by its name; the rename follows its success.
    common::AtomicFile out;
    if (!out.Open(png, error)) return false;
    const char* argv[] = {program.c_str(), trace.c_str(), out.temp_path().c_str(), title.c_str(), nullptr};
    pid_t pid;
    int rc = posix_spawn(&pid, program.c_str(), nullptr, nullptr, const_cast<char**>(argv), environ);
    int status = 0;
    if (rc == 0 && waitpid(pid, &status, 0) != pid) rc = -1;
    if (rc != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        out.Abandon();
        *error = "the chart program failed: " + program;
        return false;
    }
    return out.Commit(error);
}

}  // namespace sim
