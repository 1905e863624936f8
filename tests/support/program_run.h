// Runs the tree's programs as a user does, for the suites that test them from outside: in a
// folder of the test's own, through the emulator when the tree is cross-built, with stdout and
// stderr caught.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace programs {

struct Result {
    int status = -1;  // exit status, or -1 when it did not exit
    int signal = 0;   // the signal that ended it, 0 when it exited
    std::string out, err;
};

std::string Slurp(const std::string& path);

// A fresh folder, removed with its contents at the end of the test.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }
    // Writes a file, its folders made as needed.
    void Write(const std::string& rel, const std::string& text) const;

private:
    std::string path_;
};

// Runs `program` of the tree with `args` in `cwd`, with the extra environment entries `env`
// ("NAME=value").
Result Exec(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
            const std::vector<std::string>& env = {});
// The same, sent `sig` as a user stops a program once `ready()` holds (asked every 10 ms, for a
// minute at most); `ready` never holding, the program runs to its end.
Result ExecStopped(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                   const std::vector<std::string>& env, const std::function<bool()>& ready, int sig);
// The same for a program built for this machine itself, never through the emulator.
Result ExecNative(const std::string& program, const std::vector<std::string>& args, const std::string& cwd);

// The names in a folder, sorted; none when it does not exist.
std::vector<std::string> Entries(const std::string& dir);

}  // namespace programs
