// celestrova-sim as a user runs it: the default run on the sample, shorter runs with options, the
// checker on faulty files, bad inputs, and the sample data against its generator.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "files.h"

namespace {

const std::string kAssets = std::string(CELESTROVA_SOURCE_DIR) + "/assets";

struct Result {
    int status = -1;  // exit status, or -1 when it did not exit
    std::string out, err;
};

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A fresh folder, removed with its contents at the end of the test.
class TempDir {
public:
    TempDir() {
        const char* tmp = getenv("TMPDIR");
        std::string t = std::string(tmp && *tmp ? tmp : "/tmp") + "/sim-test-XXXXXX";
        path_ = mkdtemp(&t[0]) ? t : "";
        EXPECT_FALSE(path_.empty());
    }
    ~TempDir() {
        if (!path_.empty()) system(("rm -rf '" + path_ + "'").c_str());
    }
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }
    void Write(const std::string& rel, const std::string& text) const {
        std::string p = *this / rel;
        system(("mkdir -p '" + p.substr(0, p.rfind('/')) + "'").c_str());
        std::ofstream(p, std::ios::binary) << text;
    }

private:
    std::string path_;
};

// Runs a program of the tree in `cwd`, through the emulator when the tree is cross-built (its
// command words are joined with '|').
Result Exec(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
            const std::vector<std::string>& env = {}) {
    std::vector<std::string> argv;
    std::string emulator = SIM_EMULATOR;
    size_t pos = 0;
    while (!emulator.empty() && pos <= emulator.size()) {
        size_t semi = emulator.find('|', pos);
        argv.push_back(emulator.substr(pos, semi == std::string::npos ? std::string::npos : semi - pos));
        if (semi == std::string::npos) break;
        pos = semi + 1;
    }
    argv.push_back(program);
    argv.insert(argv.end(), args.begin(), args.end());
    std::string outPath = cwd + "/.stdout", errPath = cwd + "/.stderr";
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(cwd.c_str()) != 0) _exit(126);
        int o = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int e = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(o, 1);
        dup2(e, 2);
        for (const std::string& kv : env) putenv(strdup(kv.c_str()));
        std::vector<char*> cargv;
        for (std::string& a : argv) cargv.push_back(&a[0]);
        cargv.push_back(nullptr);
        execvp(cargv[0], cargv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    Result r;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = Slurp(outPath);
    r.err = Slurp(errPath);
    unlink(outPath.c_str());
    unlink(errPath.c_str());
    return r;
}

Result RunSim(const std::vector<std::string>& args, const std::string& cwd, const std::vector<std::string>& env = {}) {
    return Exec(SIM_PROGRAM, args, cwd, env);
}

std::vector<std::string> Entries(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) names.push_back(e->d_name);
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> Split(const std::string& s, char sep) {
    std::vector<std::string> out;
    size_t pos = 0;
    while (true) {
        size_t next = s.find(sep, pos);
        out.push_back(s.substr(pos, next == std::string::npos ? std::string::npos : next - pos));
        if (next == std::string::npos) break;
        pos = next + 1;
    }
    return out;
}

struct Csv {
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;
    std::string At(size_t row, const std::string& column) const {
        size_t c = std::find(header.begin(), header.end(), column) - header.begin();
        return c < rows[row].size() ? rows[row][c] : "<no column " + column + ">";
    }
};

Csv ReadCsv(const std::string& path) {
    Csv csv;
    std::istringstream lines(Slurp(path));
    std::string line;
    bool first = true;
    while (std::getline(lines, line)) {
        if (first) {
            csv.header = Split(line, ',');
            first = false;
        } else {
            csv.rows.push_back(Split(line, ','));
        }
    }
    return csv;
}

void ExpectPng(const std::string& path, int w, int h) {
    std::vector<uint8_t> rgba;
    int pw = 0, ph = 0;
    ASSERT_TRUE(sim::ReadPng(path, &rgba, &pw, &ph)) << path << " does not decode";
    if (w > 0) EXPECT_EQ(pw, w) << path;
    if (h > 0) EXPECT_EQ(ph, h) << path;
}

const char* const kColumns =
    "frame,clock,hours,old,new,interp,region,wind,underwater,farclip,daynight,sun,skip,"
    "stars_texture,stars_alpha,stars_rotation,stars_scale_xy,stars_scale_z,stars_r,stars_g,stars_b,stars_fogtype,stars_fogdensity,"
    "old_texture,old_alpha,old_rotation,old_scale_xy,old_scale_z,old_r,old_g,old_b,old_fogtype,old_fogdensity,"
    "new_texture,new_alpha,new_rotation,new_scale_xy,new_scale_z,new_r,new_g,new_b,new_fogtype,new_fogdensity";

TEST(SimRun, DefaultRunPlaysTheSampleDayAndWritesEveryOutput) {
    TempDir cwd;
    Result r = RunSim({}, cwd.path());
    ASSERT_EQ(r.status, 0) << r.err;
    std::string out = cwd / "out/sim";
    const char* previews[] = {"0100", "0550", "0830", "1045", "1200", "1341", "1630", "1945", "2045", "2345"};
    for (const char* p : previews) ExpectPng(out + "/preview-" + p + ".png", 640, 360);
    ExpectPng(out + "/chart.png", 1600, 1120);
    ExpectPng(out + "/contact-sheet.png", 0, 0);
    Csv trace = ReadCsv(out + "/trace.csv");
    EXPECT_EQ(trace.header, Split(kColumns, ','));
    ASSERT_EQ(trace.rows.size(), 24u * 60 * 30);  // a game day at 30 frames per game minute
    EXPECT_EQ(trace.rows.back()[0], "43199");
    // Nothing but the outputs: no temporary file is left beside them.
    std::vector<std::string> expected = {"chart.png", "contact-sheet.png", "trace.csv"};
    for (const char* p : previews) expected.push_back(std::string("preview-") + p + ".png");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Entries(out), expected);
    EXPECT_NE(r.out.find(out.substr(cwd.path().size() + 1)), std::string::npos) << r.out;
    // A game day, two hours of it skipped at once: the last frame is 23:59:58 of game time and
    // shows 01:59:58 of the next day.
    EXPECT_EQ(r.out.find("celestrova-sim: frames 0 to 43199, clock 00:00:00 to 01:59:58 of day 2\n"), 0u) << r.out;
}

TEST(SimRun, OptionsSetLengthSizeAndPreviewTimes) {
    TempDir dir;
    dir.Write("s.scn",
              "0:00 clock 06:00\n"
              "0:00 weather 4 4\n"
              "0:05 fade 8 60\n"   // frame 150: CLOUDY_LA to RAINY_SF over 60 frames
              "0:10 skip 60\n");   // frame 300: an hour passes at once
    Result r = RunSim({"--scenario", "s.scn", "--frames", "600", "--size", "64x36", "--fps", "30", "--preview-times",
                    "06:00,06:05,07:05,12:00", "--out", "o"},
                   dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    ExpectPng(dir / "o/preview-0600.png", 64, 36);
    ExpectPng(dir / "o/preview-0605.png", 64, 36);
    ExpectPng(dir / "o/preview-0705.png", 64, 36);  // reached by the skip from 06:10 to 07:10
    EXPECT_FALSE(sim::IsReadableFile(dir / "o/preview-1200.png"));
    EXPECT_NE(r.out.find("never reached 12:00"), std::string::npos) << r.out;
    ExpectPng(dir / "o/contact-sheet.png", 0, 0);

    Csv t = ReadCsv(dir / "o/trace.csv");
    ASSERT_EQ(t.rows.size(), 600u);
    for (size_t i = 0; i < t.rows.size(); i++) {
        ASSERT_EQ(t.rows[i].size(), t.header.size()) << "row " << i;
        ASSERT_EQ(t.rows[i][0], std::to_string(i));
    }
    EXPECT_EQ(t.At(0, "clock"), "06:00:00");
    EXPECT_EQ(t.At(30, "clock"), "06:01:00");
    EXPECT_EQ(t.At(0, "old_texture"), "sky_overcast");  // the sample manifest gives slot 4 this
    EXPECT_EQ(t.At(0, "new_texture"), "");
    EXPECT_EQ(t.At(180, "interp"), "0.50000");
    EXPECT_EQ(t.At(180, "old_texture"), "sky_overcast");
    EXPECT_EQ(t.At(180, "new_texture"), "sky_rainy");
    int sum = atoi(t.At(180, "old_alpha").c_str()) + atoi(t.At(180, "new_alpha").c_str());
    EXPECT_GE(sum, 254);
    EXPECT_LE(sum, 255);
    EXPECT_EQ(t.At(210, "old"), "8");  // the fade is over: both weathers are the new one
    EXPECT_EQ(t.At(300, "skip"), "60");
    EXPECT_EQ(t.At(299, "clock"), "06:09:58");
    EXPECT_EQ(t.At(300, "clock"), "07:10:00");
    EXPECT_EQ(t.At(299, "skip"), "0");
}

TEST(SimRun, AnyModelTheGameReadsCanBeTheDome) {
    TempDir dir;
    Result r = RunSim({"--dome", std::string(CELESTROVA_FIXTURES_DIR) + "/rw/sphere-textured.dff", "--frames", "30",
                    "--size", "48x32", "--preview-times", "00:00", "--out", "o"},
                   dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    ExpectPng(dir / "o/preview-0000.png", 48, 32);
}

// A length given on the command line is the run's length, before, at or past the scenario's end;
// past it the game holds the state the scenario left. The closing line names the clock of the
// first and the last frame played, as the trace's first and last rows show it.
TEST(SimRun, TheLengthAskedForIsTheRunsLength) {
    TempDir dir;
    // One frame per game minute: the scenario ends at frame 60.
    dir.Write("s.scn",
              "0:00 clock 06:00\n"
              "0:00 weather 4 4\n"
              "0:00 wind 0.5\n"
              "0:30 weather 8 8\n"
              "1:00 end\n"
              "1:00 wind 5\n"          // after the end: never applies
              "1:30 weather 9 9\n");
    const struct {
        std::vector<std::string> length;
        long frames;
        const char* lastClock;  // of the last frame played, and the day when it is not the first
        bool past;              // whether the run goes on past the scenario's end
    } cases[] = {
        {{}, 60, "06:59:00", false},
        {{"--hours", "0.5"}, 30, "06:29:00", false},
        {{"--frames", "30"}, 30, "06:29:00", false},
        {{"--hours", "1"}, 60, "06:59:00", false},
        {{"--frames", "60"}, 60, "06:59:00", false},
        {{"--hours", "2"}, 120, "07:59:00", true},
        {{"--frames", "90"}, 90, "07:29:00", true},
        {{"--hours", "20"}, 1200, "01:59:00 of day 2", true},
    };
    for (const auto& c : cases) {
        std::string what = c.length.empty() ? "no length" : c.length[0] + " " + c.length[1];
        SCOPED_TRACE(what);
        std::vector<std::string> args = {"--scenario", "s.scn", "--fps", "1", "--preview-times", "none", "--size",
                                         "32x32", "--out", "o"};
        args.insert(args.end(), c.length.begin(), c.length.end());
        Result r = RunSim(args, dir.path());
        ASSERT_EQ(r.status, 0) << r.err;
        Csv t = ReadCsv(dir / "o/trace.csv");
        ASSERT_EQ((long)t.rows.size(), c.frames);
        EXPECT_EQ(t.rows.back()[0], std::to_string(c.frames - 1));
        std::string closing = "celestrova-sim: frames 0 to " + std::to_string(c.frames - 1) + ", clock 06:00:00 to " +
                              c.lastClock + "\n";
        EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1), closing) << r.out;
        EXPECT_EQ(r.out.find("the scenario ends at frame 60;") != std::string::npos, c.past) << r.out;
        // The scenario's last state, at the last frame and after its end.
        EXPECT_EQ(t.At(t.rows.size() - 1, "old"), c.frames > 30 ? "8" : "4");
        EXPECT_EQ(t.At(t.rows.size() - 1, "wind"), "0.5");
        EXPECT_EQ(t.At(t.rows.size() - 1, "old_texture"), c.frames > 30 ? "sky_rainy" : "sky_overcast");
    }
}

// The angle a weather's sky starts at when it comes into view: the C library's generator seeded
// with the calendar second, its value taken from 0..2^31 to 0..360 degrees.
float StartAngle(unsigned second) {
    srand(second);
    return (float)rand() * (360.0f / 2147483648.0f);
}

float AngleApart(float a, float b) {
    float d = fabsf(a - b);
    return std::min(d, 360.0f - d);
}

TEST(SimRun, CalendarTimeIsTheClockTheModuleSees) {
    TempDir dir;
    // Two weathers come into view, at the last frame of second 2 and the first of second 3 (30
    // frames a second); the settings hold every sky still at the angle it started at.
    dir.Write("s.scn",
              "0:00 weather 0 0\n"
              "f89 weather 0 4 0.5\n"
              "f90 weather 0 8 0.5\n");
    dir.Write("settings/Celestrova.SA", "[Skybox]\nCloudsRotationSpeed = 0\nStarsRotationSpeed = 0\n");
    auto run = [&](const std::string& seconds, const std::string& out) {
        Result r = RunSim({"--scenario", "s.scn", "--settings", "settings", "--frames", "120", "--fps", "30",
                           "--preview-times", "none", "--size", "32x32", "--calendar-time", seconds, "--out", out},
                          dir.path());
        EXPECT_EQ(r.status, 0) << r.err;
        return ReadCsv(dir / (out + "/trace.csv"));
    };
    std::string first;
    for (unsigned start : {1000000000u, 2000000000u}) {
        SCOPED_TRACE(start);
        Csv t = run(std::to_string(start), "o" + std::to_string(start));
        ASSERT_EQ(t.rows.size(), 120u);
        EXPECT_LT(AngleApart(atof(t.At(0, "old_rotation").c_str()), StartAngle(start)), 0.01f);
        EXPECT_EQ(t.At(89, "new_texture"), "sky_overcast");
        EXPECT_LT(AngleApart(atof(t.At(89, "new_rotation").c_str()), StartAngle(start + 2)), 0.01f);
        EXPECT_EQ(t.At(90, "new_texture"), "sky_rainy");
        EXPECT_LT(AngleApart(atof(t.At(90, "new_rotation").c_str()), StartAngle(start + 3)), 0.01f);
        EXPECT_NE(t.At(0, "old_rotation"), first);
        first = t.At(0, "old_rotation");
    }
    // The same calendar time, the same run, byte for byte.
    run("1000000000", "again");
    EXPECT_EQ(Slurp(dir / "again/trace.csv"), Slurp(dir / "o1000000000/trace.csv"));
}

TEST(SimRun, HelpListsTheOptions) {
    TempDir dir;
    Result r = RunSim({"--help"}, dir.path());
    EXPECT_EQ(r.status, 0);
    for (const char* o : {"--files", "--settings", "--scenario", "--out", "--hours", "--frames", "--fps",
                          "--preview-times", "--size", "--calendar-time", "--check", "--help"})
        EXPECT_NE(r.out.find(o), std::string::npos) << o;
}

// ---- Bad input: one error line, a non-zero exit, nothing under the output names ----

struct BadInput {
    const char* what;
    std::vector<std::string> args;
    const char* message;  // part of the one error line
};
void PrintTo(const BadInput& b, std::ostream* os) { *os << b.what; }

class SimBadInput : public testing::TestWithParam<BadInput> {};

TEST_P(SimBadInput, IsOneErrorLineAndNoOutput) {
    const BadInput& b = GetParam();
    TempDir dir;
    dir.Write("bad.scn", "0:00 weather 1 1\n\n0:10 wheather 1 2\n");
    dir.Write("late.scn", "1:00 wind 1\n0:30 wind 2\n");
    dir.Write("afile", "x");
    system(("mkdir -p '" + (dir / "nomanifest/texdb/celestrova/skyboxes.dat") + "'").c_str());
    system(("mkdir -p '" + (dir / "nodome/texdb/celestrova") + "'").c_str());
    system(("cp '" + kAssets + "/files/texdb/celestrova/skyboxes.dat' '" + (dir / "nodome/texdb/celestrova/") + "'").c_str());
    std::vector<std::string> args = b.args;
    if (std::find(args.begin(), args.end(), "--out") == args.end()) {
        args.push_back("--out");
        args.push_back("o");
    }
    args.insert(args.end(), {"--frames", "60"});
    Result r = RunSim(args, dir.path());
    EXPECT_EQ(r.status, 2) << b.what;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << b.what << ":\n" << r.err;
    EXPECT_NE(r.err.find(b.message), std::string::npos) << b.what << ":\n" << r.err;
    EXPECT_EQ(Entries(dir / "o"), std::vector<std::string>()) << b.what;
}

INSTANTIATE_TEST_SUITE_P(
    SimRun, SimBadInput,
    testing::Values(
        BadInput{"missing files folder", {"--files", "nowhere"}, "cannot read the files folder nowhere"},
        BadInput{"files folder without texdb", {"--files", "."}, "has no readable texdb/celestrova/"},
        BadInput{"manifest not a file", {"--files", "nomanifest"}, "cannot read the manifest"},
        BadInput{"missing dome", {"--files", "nodome"}, "cannot read the dome model"},
        BadInput{"missing dome option", {"--dome", "none.dff"}, "cannot read the dome model none.dff"},
        BadInput{"dome not a model", {"--dome", "afile"}, "the module could not take a dome from afile"},
        BadInput{"missing settings folder", {"--settings", "nowhere"}, "cannot read the settings folder nowhere"},
        BadInput{"missing scenario", {"--scenario", "none.scn"}, "cannot read the scenario file none.scn"},
        BadInput{"scenario line", {"--scenario", "bad.scn"}, "bad.scn:3: unknown event \"wheather\""},
        BadInput{"scenario order", {"--scenario", "late.scn"}, "late.scn:2: this event comes before"},
        BadInput{"output is a file", {"--out", "afile"}, "afile is not a folder"},
        BadInput{"output under a file", {"--out", "afile/o"}, "cannot create the output folder afile/o"},
        BadInput{"size", {"--size", "64"}, "--size must be WxH"},
        BadInput{"preview time", {"--preview-times", "06:00,25:00"}, "bad clock time \"25:00\""},
        BadInput{"fps", {"--fps", "0"}, "--fps"},
        BadInput{"hours and frames", {"--hours", "1"}, "excludes"},
        BadInput{"calendar time below 0", {"--calendar-time", "-1"}, "--calendar-time must be a whole number"},
        BadInput{"calendar time not a number", {"--calendar-time", "noon"}, "--calendar-time must be a whole number"},
        BadInput{"calendar time not whole", {"--calendar-time", "1.5"}, "--calendar-time must be a whole number"},
        BadInput{"calendar time past 32 bits", {"--calendar-time", "2147483648"}, "from 0 to 2147483647"},
        BadInput{"calendar time running past 32 bits", {"--calendar-time", "2147483647"},
                 "the run's last frame would see 2147483648"},
        BadInput{"unknown option", {"--colour"}, "--colour"}),
    [](const testing::TestParamInfo<BadInput>& info) {
        std::string n;
        for (const char* p = info.param.what; *p; p++) n += isalnum((unsigned char)*p) ? *p : '_';
        return n;
    });

TEST(SimRun, AFailedChartLeavesNoChartAndNoTemporaryFile) {
    TempDir dir;
    Result r = RunSim({"--frames", "30", "--size", "32x32", "--preview-times", "none", "--out", "o"}, dir.path(),
                   {"CELESTROVA_SIM_CHART=/bin/false"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find("the chart program failed"), std::string::npos) << r.err;
    // What was complete stays; the chart is not there, not even half.
    EXPECT_EQ(Entries(dir / "o"), (std::vector<std::string>{"contact-sheet.png", "trace.csv"}));
}

// ---- --check ----

TEST(SimCheck, TheSampleHasNoFaults) {
    TempDir dir;
    Result r = RunSim({"--check"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("error"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("note"), std::string::npos) << r.out;
}

TEST(SimCheck, NamesEveryFaultWithItsLine) {
    TempDir dir;
    std::string sky = "files/texdb/celestrova/";
    for (const char* f : {"sky_clear.png", "sky_cloudy.png", "sky_stars.png", "skybox.dff"})
        system(("mkdir -p '" + (dir / sky) + "' && cp '" + kAssets + "/" + sky + f + "' '" + (dir / sky) + "'").c_str());
    dir.Write(sky + "skyboxes.dat",
              "0, sky_clear\n"                  // 1: before the section
              "skytexs\n"                       // 2
              "1, sky_cloudy\n"                 // 3
              "# 2, sky_clear\n"                // 4: a comment (a note)
              "  # indented\n"                  // 5: blanks, then '#': no comment
              "21, sky_clear\n"                 // 6
              "-1 sky_clear\n"                  // 7
              "3 sky_missing\n"                 // 8
              "three sky_clear\n"               // 9
              "5 sky_abcdefghijklmnopqrstuvwxyz01\n"  // 10: 33 characters
              "6, sky_clear\n"                  // 11: replaced by line 12 (a note)
              "6, sky_cloudy\n"                 // 12
              "20 sky_stars\n"                  // 13
              "end\n"                           // 14
              "7, sky_clear\n");                // 15: after the end
    dir.Write("settings/Celestrova.SA",
              "[Game tweaks]\n"
              "NoLowClouds = true\n"            // 2
              "[Skybox]\n"
              "SkyboxFogType = 2.5\n"           // 4
              "SkyboxFogDistance = far\n"       // 5
              "SkyboxSizeXY = 0.4\n"            // 6: fine
              "CloudsMultSunrise = 1e999\n");   // 7
    Result r = RunSim({"--check", "--files", "files", "--settings", "settings"}, dir.path());
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    const std::string m = "files/texdb/celestrova/skyboxes.dat", s = "settings/Celestrova.SA";
    // Each finding: the file and line it names, error or note, and what it says.
    const struct {
        std::string file;
        int line;
        const char* kind;
        const char* says;
    } findings[] = {
        {s, 2, "error", "NoLowClouds = \"true\" is not a whole number"},
        {s, 4, "error", "SkyboxFogType = \"2.5\" is not a whole number"},
        {s, 5, "error", "SkyboxFogDistance = \"far\" is not a number"},
        {s, 7, "error", "CloudsMultSunrise = \"1e999\" is not a number"},
        {m, 1, "error", "before \"skytexs\""},
        {m, 4, "note", "a comment"},
        {m, 5, "error", "does not parse"},
        {m, 6, "error", "index 21 is out of range"},
        {m, 7, "error", "index -1 is out of range"},
        {m, 8, "error", "texture \"sky_missing\" is not in the database"},
        {m, 9, "error", "does not parse"},
        {m, 10, "error", "longer than 31 characters"},
        {m, 11, "note", "slot 6 is given again by line 12"},
        {m, 15, "error", "after \"end\""},
    };
    std::vector<std::string> lines = Split(r.out, '\n');
    auto has = [&](const std::string& prefix, const char* says) {
        for (const std::string& l : lines) {
            if (l.compare(0, prefix.size(), prefix) == 0 && l.find(says) != std::string::npos) return true;
        }
        return false;
    };
    for (const auto& f : findings) {
        std::string prefix = f.file + ":" + std::to_string(f.line) + ": " + f.kind + ": ";
        EXPECT_TRUE(has(prefix, f.says)) << prefix << f.says << "\n" << r.out;
    }
    // Lines that are right are not named.
    for (int ok : {2, 3, 12, 13, 14}) EXPECT_FALSE(has(m + ":" + std::to_string(ok) + ":", "")) << ok;
    EXPECT_FALSE(has(s + ":6:", "")) << r.out;
    // Slots left without a texture: all but 1, 6 and 20.
    for (int slot = 0; slot <= 20; slot++) {
        bool empty = slot != 1 && slot != 6 && slot != 20;
        EXPECT_EQ(r.out.find(m + ": error: slot " + std::to_string(slot) + " (") != std::string::npos, empty) << slot;
    }
}

// ---- The sample data ----

TEST(SimAssets, TheSampleIsWhatItsGeneratorWrites) {
    TempDir dir;
    Result r = Exec(SIM_MAKE_ASSETS, {dir.path()}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* sub : {"files/texdb/celestrova", "settings"}) {
        std::vector<std::string> made = Entries(dir / sub), kept = Entries(kAssets + "/" + sub);
        EXPECT_EQ(made, kept) << sub;
        for (const std::string& f : made) {
            EXPECT_TRUE(Slurp(dir / (std::string(sub) + "/" + f)) == Slurp(kAssets + "/" + sub + "/" + f))
                << sub << "/" << f << " differs from what the generator writes";
        }
    }
}

// ---- Installed ----

// Installed into a prefix, then moved elsewhere, the simulator plays the sample day with no option:
// everything it needs lies relative to its own executable, nothing in the build or source tree.
TEST(SimInstall, AMovedPrefixPlaysTheSampleDay) {
    TempDir dir;
    const std::string log = dir / "install.log";
    const std::string install = std::string("'") + SIM_CMAKE + "' --install '" + SIM_BUILD_DIR + "' --prefix '" +
                                (dir / "first") + "' >'" + log + "' 2>&1";
    ASSERT_EQ(system(install.c_str()), 0) << Slurp(log);
    ASSERT_EQ(rename((dir / "first").c_str(), (dir / "moved").c_str()), 0);
    const std::string prefix = dir / "moved";
    const std::string lib = prefix + "/" + SIM_INSTALL_LIBDIR + "/celestrova-sim/";
    const std::string data = prefix + "/share/celestrova/";
    for (const std::string& f :
         {prefix + "/bin/celestrova-sim", prefix + "/bin/celestrova-sim-chart", lib + "libCelestrova.so",
          lib + "libQRV.so", lib + "libGTASA.so", lib + "liblog.so", data + "files/texdb/celestrova/skyboxes.dat",
          data + "files/texdb/celestrova/skybox.dff", data + "settings/Celestrova.SA", data + "scenarios/day.scn"})
        EXPECT_TRUE(sim::IsReadableFile(f)) << f << " is not installed";
    EXPECT_EQ(Slurp(data + "scenarios/day.scn"), Slurp(kAssets + "/scenarios/day.scn"));

    const std::string program = prefix + "/bin/celestrova-sim";
    system(("mkdir -p '" + (dir / "work") + "'").c_str());
    Result help = Exec(program, {"--help"}, dir / "work");
    ASSERT_EQ(help.status, 0) << help.err;
    for (const std::string& shown : {"--files DIR=" + data + "files", "--settings DIR=" + data + "settings",
                                     "--scenario FILE=" + data + "scenarios/day.scn", lib + "libCelestrova.so",
                                     prefix + "/bin/celestrova-sim-chart"})
        EXPECT_NE(help.out.find(shown), std::string::npos) << shown << "\n" << help.out;
    EXPECT_EQ(help.out.find(SIM_BUILD_DIR), std::string::npos) << help.out;
    EXPECT_EQ(help.out.find(CELESTROVA_SOURCE_DIR), std::string::npos) << help.out;

    Result day = Exec(program, {}, dir / "work");
    ASSERT_EQ(day.status, 0) << day.err;
    EXPECT_EQ(day.out.find("celestrova-sim: frames 0 to 43199, clock 00:00:00 to 01:59:58 of day 2\n"), 0u) << day.out;
    EXPECT_EQ(ReadCsv(dir / "work/out/sim/trace.csv").rows.size(), 24u * 60 * 30);
    ExpectPng(dir / "work/out/sim/chart.png", 1600, 1120);
    ExpectPng(dir / "work/out/sim/preview-0550.png", 640, 360);
    Result check = Exec(program, {"--check"}, dir / "work");
    EXPECT_EQ(check.status, 0) << check.out << check.err;
}

}  // namespace
