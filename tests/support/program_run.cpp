// Programs run from outside, through the emulator the tree is cross-built for (its command words
// joined with '|' in CELESTROVA_EMULATOR, empty for a native tree).
#include "program_run.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#ifndef CELESTROVA_EMULATOR
#error "CELESTROVA_EMULATOR must name the emulator of a cross-built tree (or be empty)"
#endif

namespace programs {

// Reads in binary, so the bytes come back unchanged. A file that cannot be opened gives "" without
// a failure, just as an empty one does.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TempDir::TempDir() {
    const char* tmp = getenv("TMPDIR");
    // TMPDIR counts only when set and not empty. mkdtemp overwrites the X's in place, hence the
    // writable string.
    std::string t = std::string(tmp && *tmp ? tmp : "/tmp") + "/program-test-XXXXXX";
    path_ = mkdtemp(&t[0]) ? t : "";
    EXPECT_FALSE(path_.empty());
}

TempDir::~TempDir() {
    if (!path_.empty()) system(("rm -rf '" + path_ + "'").c_str());
}

void TempDir::Write(const std::string& rel, const std::string& text) const {
    std::string p = *this / rel;
    // The parent is all before the last slash: "a/f" makes path_/a, while plain "f" names the
    // folder itself, which mkdir -p accepts.
    system(("mkdir -p '" + p.substr(0, p.rfind('/')) + "'").c_str());
    std::ofstream(p, std::ios::binary) << text;
}

namespace {

// Forks, lets the child redirect its output to two files in cwd and exec, then waits and reads the
// files back. cwd must be absolute, because the child opens the output paths after its chdir.
Result Run(std::vector<std::string> argv, const std::string& cwd, const std::vector<std::string>& env,
           const std::function<bool()>& ready = nullptr, int sig = 0) {
    std::string outPath = cwd + "/.stdout", errPath = cwd + "/.stderr";
    pid_t pid = fork();
    if (pid == 0) {
        // _exit skips the exit handlers and stdio buffers copied from the test process by fork.
        if (chdir(cwd.c_str()) != 0) _exit(126);
        int o = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int e = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(o, 1);
        dup2(e, 2);
        // putenv keeps the pointer it is given, so each entry gets a copy of its own.
        for (const std::string& kv : env) putenv(strdup(kv.c_str()));
        std::vector<char*> cargv;
        for (std::string& a : argv) cargv.push_back(&a[0]);
        cargv.push_back(nullptr);
        execvp(cargv[0], cargv.data());
        // Reached only when execvp fails, so a program that cannot be started shows up as status
        // 127.
        _exit(127);
    }
    int status = 0;
    bool reaped = false;
    if (ready) {
        // 6000 tries with 10 ms of sleep make the minute, plus whatever time ready() itself takes.
        for (int tries = 0; tries < 6000; tries++) {
            if (waitpid(pid, &status, WNOHANG) == pid) {
                // The child ended before it was ready. It must not be waited for again or
                // signalled, since its pid is already released.
                reaped = true;
                break;
            }
            if (ready()) {
                kill(pid, sig);
                break;
            }
            usleep(10000);
        }
    }
    // Waits without a limit, also after the signal, so a program that handles the signal can
    // finish in its own way.
    if (!reaped) waitpid(pid, &status, 0);
    Result r;
    // An exit with 2 gives status 2 and signal 0; an end by SIGTERM gives status -1 and signal 15.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    r.out = Slurp(outPath);
    r.err = Slurp(errPath);
    // Removed so that a test listing cwd finds only what the program left there.
    unlink(outPath.c_str());
    unlink(errPath.c_str());
    return r;
}

}  // namespace

namespace {

std::vector<std::string> EmulatedCommand(const std::string& program, const std::vector<std::string>& args) {
    std::vector<std::string> argv;
    std::string emulator = CELESTROVA_EMULATOR;
    size_t pos = 0;
    // "a|b" gives "a" and "b" ahead of the program; an empty setting skips the loop, so the
    // program itself comes first.
    while (!emulator.empty() && pos <= emulator.size()) {
        size_t semi = emulator.find('|', pos);
        argv.push_back(emulator.substr(pos, semi == std::string::npos ? std::string::npos : semi - pos));
        if (semi == std::string::npos) break;
        pos = semi + 1;
    }
    argv.push_back(program);
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

}  // namespace

Result Exec(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
            const std::vector<std::string>& env) {
    return Run(EmulatedCommand(program, args), cwd, env);
}

Result ExecStopped(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                   const std::vector<std::string>& env, const std::function<bool()>& ready, int sig) {
    return Run(EmulatedCommand(program, args), cwd, env, ready, sig);
}

Result ExecNative(const std::string& program, const std::vector<std::string>& args, const std::string& cwd) {
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());
    return Run(argv, cwd, {});
}

std::vector<std::string> Entries(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) names.push_back(e->d_name);
        }
        closedir(d);
    }
    // readdir gives no particular order, so sorting makes the lists comparable.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace programs
