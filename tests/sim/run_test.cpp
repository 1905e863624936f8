// celestrova-sim as a user runs it: the default run on the sample, shorter runs with options, the
// checker on faulty files, bad inputs, and the sample data against its generator.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <math.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "dome_writer.h"
#include "paths.h"
#include "png_file.h"
#include "program_run.h"
#include "refusals.h"
#include "rw_chunks.h"

namespace {

const std::string kAssets = std::string(CELESTROVA_SOURCE_DIR) + "/assets";

using namespace programs;  // running the tree's programs as a user does
using namespace rwchunks;  // the chunk types and paths of the model files the suites break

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
    ASSERT_TRUE(common::ReadPng(path, &rgba, &pw, &ph)) << path << " does not decode";
    if (w > 0) {
        EXPECT_EQ(pw, w) << path;
    }
    if (h > 0) {
        EXPECT_EQ(ph, h) << path;
    }
}

// An animated WebP as libwebp's animation decoder reads it: canvas, loop count, frames and each
// frame's end time; with `frame` given, that frame's RGBA pixels as the decoder composes it.
struct Animation {
    bool ok = false;
    int width = 0, height = 0, loop = -1, frames = 0;
    std::vector<int> ends;  // ms
    Bytes rgba;
    std::string report;
};

Animation ReadAnimation(const TempDir& dir, const std::string& path, int frame = -1) {
    Animation a;
    std::vector<std::string> args = {path};
    if (frame >= 0) args.insert(args.end(), {std::to_string(frame), dir / "frame.rgba"});
    Result r = programs::ExecNative(SIM_WEBP_FRAMES, args, dir.path());
    a.report = r.out + r.err;
    std::istringstream in(r.out);
    std::string word;
    in >> word >> a.width >> a.height >> word >> a.loop >> word >> a.frames >> word;
    int end;
    while (in >> end) a.ends.push_back(end);
    a.ok = r.status == 0 && (int)a.ends.size() == a.frames;
    if (frame >= 0) {
        std::string pixels = Slurp(dir / "frame.rgba");
        a.rgba.assign(pixels.begin(), pixels.end());
    }
    return a;
}

Bytes PngPixels(const std::string& path) {
    Bytes rgba;
    int w = 0, h = 0;
    EXPECT_TRUE(common::ReadPng(path, &rgba, &w, &h)) << path;
    return rgba;
}

// Mean absolute difference of the colour channels, and the peak signal-to-noise ratio in dB.
void Difference(const Bytes& a, const Bytes& b, double* mean, double* psnr) {
    double sum = 0.0, squares = 0.0;
    size_t n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); i++) {
        if (i % 4 == 3) continue;
        double d = (double)a[i] - (double)b[i];
        sum += fabs(d);
        squares += d * d;
        n++;
    }
    *mean = n ? sum / n : INFINITY;
    *psnr = squares == 0.0 ? INFINITY : 10.0 * log10(255.0 * 255.0 * n / squares);
}

const char* const kColumns =
    "frame,clock,hours,old,new,interp,region,wind,underwater,farclip,daynight,sun,skip,"
    "stars_texture,stars_alpha,stars_rotation,stars_scale_xy,stars_scale_z,stars_r,stars_g,stars_b,stars_fogtype,stars_"
    "fogdensity,"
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
    // The day as a timelapse: a picture every 5 game minutes, 480x270 for previews of 640x360,
    // a game hour a second.
    Animation timelapse = ReadAnimation(cwd, out + "/timelapse.webp");
    ASSERT_TRUE(timelapse.ok) << timelapse.report;
    EXPECT_EQ(timelapse.frames, 288);
    EXPECT_EQ(timelapse.width, 480);
    EXPECT_EQ(timelapse.height, 270);
    EXPECT_EQ(timelapse.loop, 0) << "round and round";
    EXPECT_EQ(timelapse.ends.back(), 24000);
    // Nothing but the outputs: no temporary file is left beside them.
    std::vector<std::string> expected = {"chart.png", "contact-sheet.png", "timelapse.webp", "trace.csv"};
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
              "0:05 fade 8 60\n"  // frame 150: CLOUDY_LA to RAINY_SF over 60 frames
              "0:10 skip 60\n");  // frame 300: an hour passes at once
    Result r = RunSim({"--scenario", "s.scn", "--frames", "600", "--size", "64x36", "--fps", "30", "--preview-times",
                       "06:00,06:05,07:05,12:00", "--out", "o"},
                      dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    ExpectPng(dir / "o/preview-0600.png", 64, 36);
    ExpectPng(dir / "o/preview-0605.png", 64, 36);
    ExpectPng(dir / "o/preview-0705.png", 64, 36);  // reached by the skip from 06:10 to 07:10
    EXPECT_FALSE(common::IsReadableFile(dir / "o/preview-1200.png"));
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
              "1:00 wind 5\n"  // after the end: never applies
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
        std::vector<std::string> args = {"--scenario", "s.scn",  "--fps", "1",     "--preview-times",
                                         "none",       "--size", "32x32", "--out", "o"};
        args.insert(args.end(), c.length.begin(), c.length.end());
        Result r = RunSim(args, dir.path());
        ASSERT_EQ(r.status, 0) << r.err;
        Csv t = ReadCsv(dir / "o/trace.csv");
        ASSERT_EQ((long)t.rows.size(), c.frames);
        EXPECT_EQ(t.rows.back()[0], std::to_string(c.frames - 1));
        std::string closing =
            "celestrova-sim: frames 0 to " + std::to_string(c.frames - 1) + ", clock 06:00:00 to " + c.lastClock + "\n";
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

// An hour at 2 frames a game minute, with a preview at 00:30: frame 60, timelapse picture 6. The
// pictures follow the game's time, not its frames, and any size within 480x270 is the
// timelapse's own, so a small one shows the same.
const std::vector<std::string> kHour = {"--fps", "2",      "--frames", "120",   "--preview-times",
                                        "00:30", "--size", "160x90",   "--out", "o"};

TEST(SimRun, TimelapsePictureIsThePreviewOfItsClockTime) {
    TempDir dir;
    std::vector<std::string> args = kHour;
    args.insert(args.end(), {"--timelapse-quality", "lossless"});
    Result r = RunSim(args, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("o/timelapse.webp (12 pictures of 160x90, 12 a game hour, lossless)"), std::string::npos)
        << r.out;
    Animation six = ReadAnimation(dir, dir / "o/timelapse.webp", 6);
    ASSERT_TRUE(six.ok) << six.report;
    EXPECT_EQ(six.frames, 12);
    // A game hour a second: each picture shows for a twelfth of it, to the nearest ms.
    EXPECT_EQ(six.ends, (std::vector<int>{83, 167, 250, 333, 417, 500, 583, 667, 750, 833, 917, 1000}));
    const Bytes preview = PngPixels(dir / "o/preview-0030.png");
    ASSERT_EQ(six.rgba.size(), preview.size());
    EXPECT_TRUE(six.rgba == preview) << "picture 6, lossless, is the preview at 00:30 pixel for pixel";
    Animation five = ReadAnimation(dir, dir / "o/timelapse.webp", 5);
    EXPECT_FALSE(five.rgba == preview) << "picture 5 is 00:25";

    // Lossy, the default: the same picture within the encoder's loss. Six hours of the sample day,
    // through sunrise and captions of every length, to 05:50: picture 35 of a picture every 10
    // game minutes, at the timelapse's full size (the encoder's loss depends on it), after 35
    // encoded as changes to the ones before. (Pictures encoded so carried their losses on: 29 dB
    // there, 4.5 off on average.) Five frames a game minute: the same day from a sixth of the frames.
    TempDir lossy;
    r = RunSim({"--hours", "6", "--fps", "5", "--timelapse-rate", "6", "--preview-times", "05:50", "--size", "480x270",
                "--out", "o"},
               lossy.path());
    ASSERT_EQ(r.status, 0) << r.err;
    Animation at0550 = ReadAnimation(lossy, lossy / "o/timelapse.webp", 35);
    ASSERT_TRUE(at0550.ok) << at0550.report;
    EXPECT_EQ(at0550.frames, 36);
    double mean = 0.0, psnr = 0.0;
    Difference(at0550.rgba, PngPixels(lossy / "o/preview-0550.png"), &mean, &psnr);
    EXPECT_LE(mean, 2.5);
    EXPECT_GE(psnr, 36.0);
}

TEST(SimRun, TimelapseRateAndSizeFollowTheOptions) {
    // Runs of an hour (120 frames at 2 a game minute: the pictures follow the game's time, not its
    // frames) unless a case says otherwise. The rates are shown on small pictures: one a game
    // minute for half an hour, and a fourth picture for 3 hours and a frame. The sizes on two
    // pictures each: within 480x270 as it is, else shrunk to fit, by its width or its height
    // (sizes a little over, as the contact sheet is drawn at two fifths of the size too).
    const struct {
        std::vector<std::string> args;
        int frames;
        int width = 480, height = 270;
        int lastEnd = 1000;  // ms: the run's game hours, a second each
    } cases[] = {
        {.args = {"--timelapse-rate", "4", "--frames", "120", "--size", "64x36"},
         .frames = 4,
         .width = 64,
         .height = 36},
        // one a game minute for half an hour
        {.args = {"--timelapse-rate", "60", "--frames", "60", "--size", "64x36"},
         .frames = 30,
         .width = 64,
         .height = 36,
         .lastEnd = 500},
        // 3 hours and a frame: a fourth picture
        {.args = {"--timelapse-rate", "1", "--frames", "361", "--size", "64x36"},
         .frames = 4,
         .width = 64,
         .height = 36,
         .lastEnd = 4000},
        // within 480x270: as it is
        {.args = {"--size", "200x150", "--frames", "120", "--timelapse-rate", "2"},
         .frames = 2,
         .width = 200,
         .height = 150},
        // shrunk to 480 wide
        {.args = {"--size", "640x240", "--frames", "120", "--timelapse-rate", "2"}, .frames = 2, .height = 180},
        // shrunk to 270 high
        {.args = {"--size", "150x300", "--frames", "120", "--timelapse-rate", "2"}, .frames = 2, .width = 135},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1] + " " + c.args[3]);
        TempDir dir;
        std::vector<std::string> args = {"--fps", "2", "--preview-times", "none", "--out", "o"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Result r = RunSim(args, dir.path());
        ASSERT_EQ(r.status, 0) << r.err;
        Animation a = ReadAnimation(dir, dir / "o/timelapse.webp");
        ASSERT_TRUE(a.ok) << a.report;
        EXPECT_EQ(a.frames, c.frames);
        EXPECT_EQ(a.width, c.width);
        EXPECT_EQ(a.height, c.height);
        EXPECT_EQ(a.ends.back(), c.lastEnd);
    }
    TempDir off;
    Result r = RunSim({"--frames", "60", "--preview-times", "none", "--no-timelapse", "--out", "o"}, off.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Entries(off / "o"), (std::vector<std::string>{"chart.png", "contact-sheet.png", "trace.csv"}));
    EXPECT_EQ(r.out.find("timelapse"), std::string::npos) << r.out;
}

TEST(SimRun, AFailedTimelapseLeavesNoTimelapseAndNoTemporaryFile) {
    TempDir dir;
    Result r = RunSim({"--frames", "30", "--size", "32x32", "--preview-times", "none", "--out", "o"}, dir.path(),
                      {"CELESTROVA_SIM_TIMELAPSE=/bin/false"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find("the timelapse program failed"), std::string::npos) << r.err;
    EXPECT_EQ(Entries(dir / "o"), (std::vector<std::string>{"chart.png", "contact-sheet.png", "trace.csv"}));

    // An encoder that is not there: nothing is written at all.
    TempDir none;
    r = RunSim({"--frames", "30", "--size", "32x32", "--preview-times", "none", "--out", "o"}, none.path(),
               {"CELESTROVA_SIM_TIMELAPSE=/nonexistent/encoder"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find("the timelapse program is not built: /nonexistent/encoder"), std::string::npos) << r.err;
    EXPECT_EQ(Entries(none / "o"), std::vector<std::string>());
}

TEST(SimRun, ARunStoppedByASignalLeavesNothingInTheTemporaryFolder) {
    // Stopped once the module's scratch copy of the sky is laid out (the database built into it):
    // the copy goes with the run, as the outputs' temporary files do.
    for (int sig : {SIGINT, SIGTERM}) {
        TempDir dir, tmp;
        auto laidOut = [&] {
            for (const std::string& name : Entries(tmp.path())) {
                if (!Entries(tmp / name + "/files/texdb/celestrova").empty()) return true;
            }
            return false;
        };
        Result r = ExecStopped(SIM_PROGRAM, {"--out", "o"}, dir.path(), {"TMPDIR=" + tmp.path()}, laidOut, sig);
        EXPECT_EQ(r.signal, sig) << "the run ended before it was stopped: " << r.status << " " << r.err;
        EXPECT_EQ(Entries(tmp.path()), std::vector<std::string>()) << strsignal(sig);
    }
}

TEST(SimRun, HelpListsTheOptions) {
    TempDir dir;
    Result r = RunSim({"--help"}, dir.path());
    EXPECT_EQ(r.status, 0);
    for (const char* o :
         {"--files", "--settings", "--scenario", "--out", "--hours", "--frames", "--fps", "--preview-times", "--size",
          "--timelapse-rate", "--timelapse-quality", "--no-timelapse", "--calendar-time", "--check", "--help"})
        EXPECT_NE(r.out.find(o), std::string::npos) << o;
}

// ---- Bad input: one error line, a non-zero exit, nothing under the output names ----

class SimBadInput : public testing::TestWithParam<Refusal> {};

TEST_P(SimBadInput, IsOneErrorLineAndNoOutput) {
    const Refusal& b = GetParam();
    TempDir dir;
    dir.Write("bad.scn", "0:00 weather 1 1\n\n0:10 wheather 1 2\n");
    dir.Write("late.scn", "1:00 wind 1\n0:30 wind 2\n");
    dir.Write("afile", "x");
    system(("mkdir -p '" + (dir / "nomanifest/texdb/celestrova/skyboxes.dat") + "'").c_str());
    system(("mkdir -p '" + (dir / "nodome/texdb/celestrova") + "'").c_str());
    system(("cp '" + kAssets + "/files/texdb/celestrova/skyboxes.dat' '" + (dir / "nodome/texdb/celestrova/") + "'")
               .c_str());
    std::vector<std::string> args = b.args;
    if (std::find(args.begin(), args.end(), "--out") == args.end()) {
        args.push_back("--out");
        args.push_back("o");
    }
    args.insert(args.end(), {"--frames", "60"});
    Result r = RunSim(args, dir.path());
    ExpectRefused(r, b);
    EXPECT_EQ(Entries(dir / "o"), std::vector<std::string>()) << b.what;
}

INSTANTIATE_TEST_SUITE_P(
    SimRun, SimBadInput,
    testing::Values(
        Refusal{"missing files folder", {"--files", "nowhere"}, "cannot read the files folder nowhere"},
        Refusal{"files folder without texdb", {"--files", "."}, "has no readable texdb/celestrova/"},
        Refusal{"manifest not a file", {"--files", "nomanifest"}, "cannot read the manifest"},
        Refusal{"missing dome", {"--files", "nodome"}, "cannot read the dome model"},
        Refusal{"missing dome option", {"--dome", "none.dff"}, "cannot read the dome model none.dff"},
        Refusal{"missing dome to check", {"--check", "--dome", "none.dff"}, "cannot read the dome model none.dff"},
        Refusal{"dome not a model", {"--dome", "afile"}, "the module could not take a dome from afile"},
        Refusal{"missing settings folder", {"--settings", "nowhere"}, "cannot read the settings folder nowhere"},
        Refusal{"missing scenario", {"--scenario", "none.scn"}, "cannot read the scenario file none.scn"},
        Refusal{"scenario line", {"--scenario", "bad.scn"}, "bad.scn:3: unknown event \"wheather\""},
        Refusal{"scenario order", {"--scenario", "late.scn"}, "late.scn:2: this event comes before"},
        Refusal{"output is a file", {"--out", "afile"}, "afile is not a folder"},
        Refusal{"output under a file", {"--out", "afile/o"}, "cannot create the output folder afile/o"},
        Refusal{"size", {"--size", "64"}, "--size must be WxH"},
        Refusal{"preview time", {"--preview-times", "06:00,25:00"}, "bad clock time \"25:00\""},
        Refusal{"fps", {"--fps", "0"}, "--fps"}, Refusal{"hours and frames", {"--hours", "1"}, "excludes"},
        Refusal{"calendar time below 0", {"--calendar-time", "-1"}, "--calendar-time must be a whole number"},
        Refusal{"calendar time not a number", {"--calendar-time", "noon"}, "--calendar-time must be a whole number"},
        Refusal{"calendar time not whole", {"--calendar-time", "1.5"}, "--calendar-time must be a whole number"},
        Refusal{"calendar time past 32 bits", {"--calendar-time", "2147483648"}, "from 0 to 2147483647"},
        Refusal{"calendar time running past 32 bits",
                {"--calendar-time", "2147483647"},
                "the run's last frame would see 2147483648"},
        Refusal{"no timelapse pictures", {"--timelapse-rate", "0"}, "--timelapse-rate"},
        Refusal{"more timelapse pictures than game minutes", {"--timelapse-rate", "61"}, "--timelapse-rate"},
        Refusal{"timelapse rate not a number", {"--timelapse-rate", "often"}, "--timelapse-rate"},
        Refusal{
            "timelapse quality 0", {"--timelapse-quality", "0"}, "--timelapse-quality must be 1 to 100 or lossless"},
        Refusal{"timelapse quality 101", {"--timelapse-quality", "101"}, "--timelapse-quality must be 1 to 100"},
        Refusal{"timelapse quality a word", {"--timelapse-quality", "best"}, "--timelapse-quality must be 1 to 100"},
        Refusal{"timelapse rate and none", {"--no-timelapse", "--timelapse-rate", "4"}, "excludes"},
        Refusal{"timelapse quality and none", {"--timelapse-quality", "50", "--no-timelapse"}, "excludes"},
        Refusal{"unknown option", {"--colour"}, "--colour"}),
    CaseName<Refusal>);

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
    // The only notes say that the sample's PNGs have no database of their own yet and what the
    // dome holds: the manifest and the settings file have none.
    const std::string sky = kAssets + "/files/texdb/celestrova";
    const std::string dome = sky + "/skybox.dff: note: ";
    std::vector<std::string> notes;
    for (const std::string& line : Split(r.out, '\n')) {
        if (line.find(": note: ") == std::string::npos) continue;
        if (line.compare(0, sky.size() + 8, sky + ": note: ") == 0) {
            EXPECT_EQ(line, sky +
                                ": note: no texture database: checked with the one built from its 7 PNGs; the game "
                                "needs it built (celestrova-texdb build " +
                                sky + ")");
            continue;
        }
        EXPECT_EQ(line.compare(0, dome.size(), dome), 0) << line;
        notes.push_back(line.substr(std::min(line.size(), dome.size())));
    }
    const std::vector<std::string> expected = {
        "1 atomic; 1225 vertices, 2256 triangles, bounding sphere radius 1 about (0, 0, 0)",
        "texture coordinates: 1 set",
        "Bin Mesh: 1 triangle-list mesh holding every triangle once",
    };
    EXPECT_EQ(notes, expected) << r.out;
}

// ---- The texture database ----

// A sky folder of PNGs: a day sky for every weather and stars, 64x32, with alpha, and the sample's
// dome.
void WritePngSky(const TempDir& dir, const std::string& files) {
    const std::string sky = files + "/texdb/celestrova/";
    std::string manifest = "skytexs\n";
    for (int slot = 0; slot < 20; slot++) manifest += std::to_string(slot) + " sky_day\n";
    dir.Write(sky + "skyboxes.dat", manifest + "20 sky_stars\nend\n");
    dir.Write(sky + "skybox.dff", Slurp(kAssets + "/files/texdb/celestrova/skybox.dff"));
    for (int t = 0; t < 2; t++) {
        std::vector<uint8_t> rgba(64 * 32 * 4);
        for (int i = 0; i < 64 * 32; i++) {
            const uint8_t v = (uint8_t)(i % 64 * 4);
            const uint8_t texel[4] = {v, (uint8_t)(i / 64 * 8), (uint8_t)(t ? 240 : 90), (uint8_t)(t ? v : 200)};
            memcpy(&rgba[(size_t)i * 4], texel, 4);
        }
        std::string error;
        EXPECT_TRUE(common::WritePng(dir / (sky + (t ? "sky_stars.png" : "sky_day.png")), rgba.data(), 64, 32, &error))
            << error;
    }
}

// A folder of PNGs is built into a database of the run's own, which the run says; the folder is
// not written. A folder holding the database celestrova-texdb builds from the same PNGs is loaded
// as it is and gives the same pictures; --check says when its PNGs are newer than it.
TEST(SimDatabase, APngFolderIsBuiltForTheRunAndADatabaseIsLoadedAsItIs) {
    TempDir dir;
    WritePngSky(dir, "pngs");
    const std::vector<std::string> before = Entries(dir / "pngs/texdb/celestrova");
    const std::vector<std::string> run = {
        "--settings", kAssets + "/settings", "--hours",         "1",         "--preview-times", "00:30", "--size",
        "64x36",      "--no-timelapse",      "--calendar-time", "1700000000"};
    auto with = [&](std::vector<std::string> args) {
        args.insert(args.end(), run.begin(), run.end());
        return args;
    };
    Result fromPngs = RunSim(with({"--files", "pngs", "--out", "a"}), dir.path());
    ASSERT_EQ(fromPngs.status, 0) << fromPngs.err;
    EXPECT_NE(fromPngs.out.find("  note: built the texture database of the 2 PNGs in pngs/texdb/celestrova into a "
                                "scratch folder (the folder itself is not written"),
              std::string::npos)
        << fromPngs.out;
    EXPECT_EQ(Entries(dir / "pngs/texdb/celestrova"), before) << "nothing written into the user's folder";

    WritePngSky(dir, "built");
    Result build = ExecNative(SIM_TEXDB, {"build", "built/texdb/celestrova"}, dir.path());
    ASSERT_EQ(build.status, 0) << build.err;
    Result fromDatabase = RunSim(with({"--files", "built", "--out", "b"}), dir.path());
    ASSERT_EQ(fromDatabase.status, 0) << fromDatabase.err;
    EXPECT_EQ(fromDatabase.out.find("note: built"), std::string::npos) << fromDatabase.out;
    EXPECT_TRUE(Slurp(dir / "a/preview-0030.png") == Slurp(dir / "b/preview-0030.png"))
        << "the same database, the same picture";

    Result fresh = RunSim({"--check", "--files", "built", "--settings", kAssets + "/settings"}, dir.path());
    EXPECT_EQ(fresh.status, 0) << fresh.out;
    EXPECT_EQ(fresh.out.find("built/texdb/celestrova/sky_day.png"), std::string::npos) << fresh.out;
    const struct timespec later[2] = {{time(nullptr) + 10, 0}, {time(nullptr) + 10, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (dir / "built/texdb/celestrova/sky_day.png").c_str(), later, 0), 0);
    Result stale = RunSim({"--check", "--files", "built", "--settings", kAssets + "/settings"}, dir.path());
    EXPECT_EQ(stale.status, 0) << stale.out;
    EXPECT_NE(stale.out.find("built/texdb/celestrova/sky_day.png: note: newer than the database "
                             "built/texdb/celestrova/celestrova.txt"),
              std::string::npos)
        << stale.out;

    // A PNG the game could not take: the run stops with the builder's line.
    dir.Write("pngs/texdb/celestrova/sky fog.png", Slurp(dir / "pngs/texdb/celestrova/sky_day.png"));
    Result refused = RunSim(with({"--files", "pngs", "--out", "c"}), dir.path());
    EXPECT_NE(refused.status, 0);
    EXPECT_EQ(refused.err,
              "celestrova-sim: celestrova-texdb: pngs/texdb/celestrova/sky fog.png: the name \"sky fog\" "
              "holds a blank (the game's txt splits words there)\n");
}

// ---- --check on the dome ----

// An 8-segment dome of 4 rings: 5 x 9 = 45 vertices, 8 x 7 = 56 triangles.
Bytes SmallDome() { return BuildDomeModel(8, "sky"); }

// The geometry struct's payload: format, counts, 45 texture coordinates, 56 triangles, then the
// sphere (centre, radius).
const size_t kRadiusInGeometry = 16 + 8 * 45 + 8 * 56 + 12;

Bytes WithRadius(float radius) {
    Bytes b = SmallDome();
    size_t geometry = Payload(b, {kClump, kGeometryList, kGeometry, kStruct});
    uint32_t bits;
    memcpy(&bits, &radius, 4);
    SetWord(b, geometry + kRadiusInGeometry, bits);
    return b;
}

// No triangles and no Bin Mesh; with `materials` false, no material either.
Bytes Emptied(bool materials) {
    Bytes b = SmallDome();
    const size_t geometry = Payload(b, {kClump, kGeometryList, kGeometry, kStruct});
    SetWord(b, geometry + 4, 0);
    Cut(&b, {kClump, kGeometryList, kGeometry, kStruct}, 16 + 8 * 45, 8 * 56);
    CutChunk(&b, {kClump, kGeometryList, kGeometry, kExtension, kBinMesh});
    if (!materials) {
        SetWord(b, Payload(b, {kClump, kGeometryList, kGeometry, kMaterialList, kStruct}), 0);
        Cut(&b, {kClump, kGeometryList, kGeometry, kMaterialList, kStruct}, 4, 4);
        CutChunk(&b, {kClump, kGeometryList, kGeometry, kMaterialList, kMaterial});
    }
    return b;
}

// A files folder whose manifest gives every slot one small texture, an empty settings folder, and
// the model: --check then has nothing to say but about the dome.
Result CheckDome(const TempDir& dir, const Bytes& model) {
    std::string manifest = "skytexs\n";
    for (int slot = 0; slot <= 20; slot++) manifest += std::to_string(slot) + " t\n";
    dir.Write("files/texdb/celestrova/skyboxes.dat", manifest + "end\n");
    const uint8_t texel[4] = {90, 120, 200, 255};
    std::string error;
    EXPECT_TRUE(common::WritePng(dir / "files/texdb/celestrova/t.png", texel, 1, 1, &error)) << error;
    dir.Write("settings/.keep", "");
    dir.Write("d.dff", std::string(model.begin(), model.end()));
    return RunSim({"--check", "--files", "files", "--settings", "settings", "--dome", "d.dff"}, dir.path());
}

// The finding lines about the model, after its name.
std::vector<std::string> DomeFindings(const Result& r) {
    std::vector<std::string> findings;
    for (const std::string& line : Split(r.out, '\n')) {
        if (line.compare(0, 7, "d.dff: ") == 0) findings.push_back(line.substr(7));
    }
    return findings;
}

TEST(SimCheck, NamesEveryCauseOfNoSkyInTheDome) {
    Bytes otherChunk(12, 0);
    SetWord(otherChunk, 0, kTexture);  // a lone texture chunk header
    Bytes cut = SmallDome();
    cut.resize(cut.size() / 2);
    Bytes noAtomic = SmallDome();
    SetWord(noAtomic, 24, 0);  // the clump struct's atomic count
    const struct {
        const char* what;
        Bytes model;
        std::vector<const char*> errors;  // each followed by ": the module draws no sky"
    } cases[] = {
        {"not a model", otherChunk, {"there is no clump chunk in it"}},
        {"cut short", cut, {"its clump cannot be read"}},
        {"no atomic", noAtomic, {"its clump has no atomic"}},
        {"no material", Emptied(false), {"its geometry has no first material"}},
        {"radius 0", WithRadius(0.0f), {"radius is 0, not positive and finite"}},
        {"radius negative", WithRadius(-5.0f), {"radius is -5, not positive and finite"}},
        {"radius infinite", WithRadius(INFINITY), {"radius is inf, not positive and finite"}},
        {"radius NaN", WithRadius(NAN), {"radius is nan, not positive and finite"}},
        {"no material, radius 0",
         [] {
             Bytes b = Emptied(false);
             SetWord(b, Payload(b, {kClump, kGeometryList, kGeometry, kStruct}) + 16 + 8 * 45 + 12, 0);
             return b;
         }(),
         {"no first material", "radius is 0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        Result r = CheckDome(dir, c.model);
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        std::vector<std::string> errors;
        for (const std::string& f : DomeFindings(r)) {
            if (f.compare(0, 7, "error: ") == 0) errors.push_back(f);
        }
        ASSERT_EQ(errors.size(), c.errors.size()) << r.out;
        for (size_t i = 0; i < errors.size(); i++) {
            EXPECT_NE(errors[i].find(c.errors[i]), std::string::npos) << errors[i];
            const std::string noSky = ": the module draws no sky";
            EXPECT_EQ(errors[i].substr(errors[i].size() - noSky.size()), noSky) << errors[i];
        }
        EXPECT_NE(r.out.find("celestrova-sim: " + std::to_string(c.errors.size()) + " problem"), std::string::npos)
            << r.out;
    }

    // No model in the files folder at all.
    TempDir dir;
    CheckDome(dir, {});
    Result r = RunSim({"--check", "--files", "files", "--settings", "settings"}, dir.path());
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("files/texdb/celestrova/skybox.dff: error: there is no such file: the module draws no sky\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("celestrova-sim: 1 problem\n"), std::string::npos) << r.out;
    // A folder where the model should be: there, but not a file the game opens.
    dir.Write("files/texdb/celestrova/skybox.dff/x", "");
    r = RunSim({"--check", "--files", "files", "--settings", "settings"}, dir.path());
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(
        r.out.find("files/texdb/celestrova/skybox.dff: error: the game cannot open it: the module draws no sky\n"),
        std::string::npos)
        << r.out;
}

Bytes Fixture(const char* name) {
    std::string f = Slurp(std::string(CELESTROVA_FIXTURES_DIR) + "/rw/" + name);
    return Bytes(f.begin(), f.end());
}

TEST(SimCheck, SaysWhatADrawableDomeHolds) {
    const struct {
        const char* what;
        Bytes model;
        std::vector<std::string> findings;  // after "d.dff: "
    } cases[] = {
        {"the dome writer's",
         SmallDome(),
         {"note: 1 atomic; 45 vertices, 56 triangles, bounding sphere radius 1 about (0, 0, 0)",
          "note: texture coordinates: 1 set", "note: Bin Mesh: 1 triangle-list mesh holding every triangle once"}},
        {"no triangles",
         Emptied(true),
         {"error: its geometry has no triangles: the sky shows nothing",
          "note: 1 atomic; 45 vertices, 0 triangles, bounding sphere radius 1 about (0, 0, 0)",
          "note: texture coordinates: 1 set", "note: no Bin Mesh: the game builds the meshes from the triangles"}},
        {"a Bin Mesh that misses a triangle",
         [] {
             // The last triangle's three indices cut from the one mesh, its counts made to fit.
             Bytes b = SmallDome();
             size_t mesh = Payload(b, {kClump, kGeometryList, kGeometry, kExtension, kBinMesh});
             SetWord(b, mesh + 8, 3 * 55);
             SetWord(b, mesh + 12, 3 * 55);
             Cut(&b, {kClump, kGeometryList, kGeometry, kExtension, kBinMesh}, 20 + 4 * 3 * 55, 12);
             return b;
         }(),
         {"note: 1 atomic; 45 vertices, 56 triangles, bounding sphere radius 1 about (0, 0, 0)",
          "note: texture coordinates: 1 set",
          "error: the Bin Mesh (1 triangle-list mesh, 55 triangles) does not hold each of the geometry's triangles "
          "once: "
          "the game draws the meshes"}},
        {"another tool's model without texture coordinates",
         Fixture("checker.dff"),
         {"note: 1 atomic; 334 vertices, 288 triangles, bounding sphere radius 35.3907 about (0, 0, 0)",
          "note: no texture coordinates: the sky textures cannot show on it",
          "note: Bin Mesh: 2 triangle-list meshes holding every triangle once"}},
        {"another tool's model of eleven atomics",
         Fixture("multi-atomic.dff"),
         {"note: 11 atomics (the module draws the first); 116 vertices, 128 triangles, bounding sphere radius 0.929006 "
          "about (-0.0111034, -0.0632291, 0.800828)",
          "note: texture coordinates: 1 set", "note: Bin Mesh: 1 triangle-list mesh holding every triangle once"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        Result r = CheckDome(dir, c.model);
        std::vector<std::string> findings = DomeFindings(r);
        EXPECT_EQ(findings, c.findings) << r.out;
        bool error = std::any_of(findings.begin(), findings.end(), [](const std::string& f) { return f[0] == 'e'; });
        EXPECT_EQ(r.status, error ? 1 : 0) << r.out << r.err;
    }
}

TEST(SimCheck, NamesEveryFaultWithItsLine) {
    TempDir dir;
    std::string sky = "files/texdb/celestrova/";
    for (const char* f : {"sky_clear.png", "sky_cloudy.png", "sky_stars.png", "skybox.dff"})
        system(
            ("mkdir -p '" + (dir / sky) + "' && cp '" + kAssets + "/" + sky + f + "' '" + (dir / sky) + "'").c_str());
    dir.Write(sky + "skyboxes.dat",
              "0, sky_clear\n"                        // 1: before the section
              "skytexs\n"                             // 2
              "1, sky_cloudy\n"                       // 3
              "# 2, sky_clear\n"                      // 4: a comment (a note)
              "  # indented\n"                        // 5: blanks, then '#': no comment
              "21, sky_clear\n"                       // 6
              "-1 sky_clear\n"                        // 7
              "3 sky_missing\n"                       // 8
              "three sky_clear\n"                     // 9
              "5 sky_abcdefghijklmnopqrstuvwxyz01\n"  // 10: 33 characters
              "6, sky_clear\n"                        // 11: replaced by line 12 (a note)
              "6, sky_cloudy\n"                       // 12
              "20 sky_stars\n"                        // 13
              "end\n"                                 // 14
              "7, sky_clear\n");                      // 15: after the end
    dir.Write("settings/Celestrova.SA",
              "[Game tweaks]\n"
              "NoLowClouds = true\n"  // 2
              "[Skybox]\n"
              "SkyboxFogType = 2.5\n"        // 4
              "SkyboxFogDistance = far\n"    // 5
              "SkyboxSizeXY = 0.4\n"         // 6: fine
              "CloudsMultSunrise = 1e999\n"  // 7
              "SkyboxSizeZ = 3\n");          // 8: read as written, but past the sense (a note)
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
        {s, 2, "error", "NoLowClouds = \"true\" is not 0 or 1: the module reads it as off"},
        {s, 4, "error", "SkyboxFogType = \"2.5\" is not a whole number"},
        {s, 5, "error", "SkyboxFogDistance = \"far\" is not a number"},
        {s, 7, "error", "CloudsMultSunrise = \"1e999\" is not a number (the module reads inf)"},
        {s, 8, "note",
         "SkyboxSizeZ = \"3\" is outside 0.1 to 0.5, the values that make sense (the module uses it as it is)"},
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

// Asked for help, the generator says how to run it; given an option it does not know, it refuses.
// Neither writes the sample into a folder named after the option.
TEST(SimAssets, AnOptionIsNoFolderToWriteInto) {
    TempDir dir;
    struct Case {
        const char* arg;
        int status;
        bool onStdout;
    };
    for (const Case& c : {Case{"--help", 0, true}, Case{"-h", 0, true}, Case{"--out", 2, false}}) {
        Result r = Exec(SIM_MAKE_ASSETS, {c.arg}, dir.path());
        EXPECT_EQ(r.status, c.status) << c.arg;
        EXPECT_EQ(c.onStdout ? r.out : r.err,
                  "usage: celestrova-make-assets DIR   (writes DIR/files and DIR/settings)\n")
            << c.arg;
        EXPECT_EQ(c.onStdout ? r.err : r.out, "") << c.arg;
    }
    EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{});
}

// ---- Installed ----

// Installed into a prefix, then moved elsewhere, the simulator plays the sample day with nothing
// but its length given: everything it needs lies relative to its own executable, nothing in the
// build or source tree. The first game hour and a frame reach the first default preview (01:00);
// the whole day, with every output, is the default run's test above.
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
         {prefix + "/bin/celestrova-sim", prefix + "/bin/celestrova-sim-chart",
          prefix + "/bin/celestrova-sim-timelapse", prefix + "/bin/celestrova-dome", lib + "libCelestrova.so",
          lib + "libQRV.so", lib + "libGTASA.so", lib + "liblog.so", data + "files/texdb/celestrova/skyboxes.dat",
          data + "files/texdb/celestrova/skybox.dff", data + "settings/Celestrova.SA", data + "scenarios/day.scn"})
        EXPECT_TRUE(common::IsReadableFile(f)) << f << " is not installed";
    EXPECT_EQ(Slurp(data + "scenarios/day.scn"), Slurp(kAssets + "/scenarios/day.scn"));

    const std::string program = prefix + "/bin/celestrova-sim";
    system(("mkdir -p '" + (dir / "work") + "'").c_str());
    Result help = Exec(program, {"--help"}, dir / "work");
    ASSERT_EQ(help.status, 0) << help.err;
    for (const std::string& shown : {"--files DIR=" + data + "files", "--settings DIR=" + data + "settings",
                                     "--scenario FILE=" + data + "scenarios/day.scn", lib + "libCelestrova.so",
                                     prefix + "/bin/celestrova-sim-chart", prefix + "/bin/celestrova-sim-timelapse"})
        EXPECT_NE(help.out.find(shown), std::string::npos) << shown << "\n" << help.out;
    EXPECT_EQ(help.out.find(SIM_BUILD_DIR), std::string::npos) << help.out;
    EXPECT_EQ(help.out.find(CELESTROVA_SOURCE_DIR), std::string::npos) << help.out;

    Result day = Exec(program, {"--frames", "1801"}, dir / "work");
    ASSERT_EQ(day.status, 0) << day.err;
    EXPECT_EQ(day.out.find("celestrova-sim: frames 0 to 1800, clock 00:00:00 to 01:00:00\n"), 0u) << day.out;
    EXPECT_EQ(ReadCsv(dir / "work/out/sim/trace.csv").rows.size(), 60u * 30 + 1);
    ExpectPng(dir / "work/out/sim/chart.png", 1600, 1120);
    ExpectPng(dir / "work/out/sim/preview-0100.png", 640, 360);
    EXPECT_TRUE(common::IsReadableFile(dir / "work/out/sim/timelapse.webp"));
    Result dome = Exec(prefix + "/bin/celestrova-dome", {"dome.dff"}, dir / "work");
    EXPECT_EQ(dome.status, 0) << dome.err;
    EXPECT_TRUE(common::IsReadableFile(dir / "work/dome.dff"));
    Result check = Exec(program, {"--check"}, dir / "work");
    EXPECT_EQ(check.status, 0) << check.out << check.err;
}

}  // namespace
