// The texture database's speed goals, on two cores (the first two this program may use; the tool
// it starts inherits them):
//   build     celestrova-texdb build of 21 PNGs of 2048x1024 (the sample's seven, three times
//             over): full mip chains, thumbnails, the four files written; at most 2 s
//   rebuild   one 2048x1024 texture of that database encoded anew from its PNG and the database
//             written (a scratch copy), the database held in memory between changes as a
//             front-end holds it (UpdateTextures, WriteInto); at most 200 ms
// Each is taken five times; the median counts, and a measure that misses is taken once more
// (another program's burst on the same cores shows as a miss). Exits 1 when a goal is missed.
//
//   texdb-speed --texdb PROGRAM --sample DIR --scratch DIR
#include <sched.h>
#include <spawn.h>
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "database.h"
#include "database_check.h"
#include "png_folder.h"

extern char** environ;
namespace fs = std::filesystem;

namespace {

double Now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec * 1e-6;
}

bool PinToTwoCores(std::string* cores) {
    cpu_set_t mine, two;
    if (sched_getaffinity(0, sizeof mine, &mine) != 0) return false;
    CPU_ZERO(&two);
    int n = 0;
    for (int c = 0; c < CPU_SETSIZE && n < 2; c++) {
        if (!CPU_ISSET(c, &mine)) continue;
        CPU_SET(c, &two);
        *cores += (n++ ? "," : "") + std::to_string(c);
    }
    return n == 2 && sched_setaffinity(0, sizeof two, &two) == 0;
}

bool Run(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", 1, 0);
    pid_t pid;
    int status = 0;
    bool ok = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0 &&
              waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    posix_spawn_file_actions_destroy(&actions);
    return ok;
}

template <typename Fn>
double Median(Fn once) {
    std::vector<double> ms;
    for (int i = 0; i < 5; i++) {
        const double start = Now();
        if (!once()) return -1;
        ms.push_back(Now() - start);
    }
    std::sort(ms.begin(), ms.end());
    return ms[2];
}

}  // namespace

int main(int argc, char** argv) {
    std::string texdb, sample, scratch;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!strcmp(argv[i], "--texdb")) texdb = argv[i + 1];
        if (!strcmp(argv[i], "--sample")) sample = argv[i + 1];
        if (!strcmp(argv[i], "--scratch")) scratch = argv[i + 1];
    }
    if (texdb.empty() || sample.empty() || scratch.empty()) {
        fprintf(stderr, "usage: texdb-speed --texdb PROGRAM --sample DIR --scratch DIR\n");
        return 2;
    }
    std::string cores;
    if (!PinToTwoCores(&cores)) {
        fprintf(stderr, "texdb-speed: cannot run on two cores\n");
        return 1;
    }
    const std::string pngs = scratch + "/pngs", out = scratch + "/database";
    std::error_code ec;
    fs::remove_all(scratch, ec);
    fs::create_directories(pngs);
    std::vector<std::string> names;
    for (int copy = 1; copy <= 3; copy++) {
        for (const std::string& f : texdb::PngFiles(sample)) {
            const std::string name = "copy" + std::to_string(copy) + "_" + fs::path(f).stem().string();
            fs::copy_file(f, pngs + "/" + name + ".png");
            names.push_back(name);
        }
    }
    if (names.size() != 21) {
        fprintf(stderr, "texdb-speed: %s holds %zu PNGs, not 7\n", sample.c_str(), names.size() / 3);
        return 1;
    }
    auto build = [&] { return Run({texdb, "build", pngs, "--out", out, "--jobs", "2"}); };
    texdb::Database db;
    std::string why;
    if (!build() || !texdb::ReadDatabase(out, texdb::kSkyDatabase, &db, &why)) {
        fprintf(stderr, "texdb-speed: the build failed: %s\n", why.c_str());
        return 1;
    }
    texdb::BuildOptions options;
    options.jobs = 2;
    options.scratch = true;
    std::vector<std::string> notes;
    size_t next = 0;
    auto rebuild = [&] {
        const std::vector<std::string> one = {names[next++ % names.size()]};
        return texdb::UpdateTextures(pngs, one, options, &db, &notes, &why) && texdb::WriteInto(out, db, options, &why);
    };

    struct Goal {
        const char* what;
        double budget;
        std::function<double()> measure;
    };
    const Goal goals[] = {{"build 21 textures of 2048x1024", 2000.0, [&] { return Median(build); }},
                          {"rebuild one of them", 200.0, [&] { return Median(rebuild); }}};
    printf("celestrova-texdb on cores %s:\n%-34s %9s %10s  %s\n", cores.c_str(), "measure", "median", "goal", "result");
    int missed = 0;
    for (const Goal& g : goals) {
        double ms = g.measure();
        if (ms > g.budget) ms = g.measure();
        const bool ok = ms >= 0 && ms <= g.budget;
        printf("%-34s %6.0f ms %7.0f ms  %s\n", g.what, ms, g.budget, ms < 0 ? "FAILED: " : ok ? "PASS" : "MISS");
        if (ms < 0) fprintf(stderr, "texdb-speed: %s\n", why.c_str());
        missed += !ok;
    }
    fs::remove_all(scratch, ec);
    return missed ? 1 : 0;
}
