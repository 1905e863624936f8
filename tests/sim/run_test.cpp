// celestrova-sim as a user runs it: the default run on the sample, shorter runs with options, the
// checker on faulty files, bad inputs, and the sample data against its generator.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "files.h"
#include "program_run.h"

namespace {

const std::string kAssets = std::string(CELESTROVA_SOURCE_DIR) + "/assets";

using programs::Entries;
using programs::Exec;
using programs::Result;
using programs::Slurp;
using programs::TempDir;

Result RunSim(const std::vector<std::string>& args, const std::string& cwd, const std::vector<std::string>& env = {}) {
    return Exec(SIM_PROGRAM, args, cwd, env);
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

TEST(SimRun, HelpListsTheOptions) {
    TempDir dir;
    Result r = RunSim({"--help"}, dir.path());
    EXPECT_EQ(r.status, 0);
    for (const char* o : {"--files", "--settings", "--scenario", "--out", "--hours", "--frames", "--fps",
                          "--preview-times", "--size", "--check", "--help"})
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

}  // namespace
