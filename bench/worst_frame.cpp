// The worst-frame count's driver: replays the frame fuzz target's inputs (fuzz/frame_input.h)
// through the real module, from its kept corpus and from crafted extremes, and has callgrind dump
// every frame and every time hook on its own, so that bench/instructions.py finds the most any
// single one costs. Every input runs with the fuzz target's checks.
//
//   celestrova_worst_frame [--list] CORPUS_FOLDER...
//
// Prints one line per measured call, in the order of the dumps:
//   call frame|time_hook <input> <step>
// Under callgrind (started with --collect-atstart=no) only the measured call is collected; outside
// valgrind the client requests do nothing. --list only names the crafted inputs.
//
// The clock: the module calls time() once per slot it refreshes. On a phone the calendar second
// changes at most once within a frame, so this clock moves on by one second right after the first
// call of every frame: the refresh then draws twice, the most it can. The clock stands where the
// C library's time() is and calls it for its cost (bench/instructions.py counts it as the C
// library's).
#include <dirent.h>
#include <dlfcn.h>
#include <float.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <algorithm>
#include <string>
#include <vector>

#include "callgrind_marks.h"
#include "frame_input.h"
#include "standin/gtasa.h"

namespace {

time_t g_second = 1700000000;
bool g_tickPending = false;
std::string g_input;
int g_step = 0;

typedef time_t TimeFn(time_t*);
TimeFn* g_realTime;

struct Crafted {
    std::string name;
    std::vector<uint8_t> bytes;
};

// The 12 float tunables in the order of the input's header.
struct Tunables {
    float fogDensityDefault = 0.0012f, cloudsRotationSpeed = 0.002f, starsRotationSpeed = 0.0002f, skyboxSizeXY = 0.4f,
          skyboxSizeZ = 0.4f, cloudsMultBrightness = 0.4f, cloudsNightDarkLimit = 0.8f, cloudsMinBrightness = 0.05f,
          cloudsMultSunrise = 2.5f, cloudsCityOrange = 1.0f, starsCityAlphaRemove = 0.8f, windRotScale = 0.006f;
    const float* Values() const { return &fogDensityDefault; }
};
static_assert(sizeof(Tunables) == 12 * sizeof(float), "the 12 tunables of the input");

const int16_t kNightColours[6] = {12, 14, 30, 10, 12, 24};
const int16_t kDarkColours[6] = {0, 0, 0, 0, 0, 0};

// Night with stars, both weathers textured and different, half-way through the cross-fade, in the
// city and under water: every pass is drawn and every branch of the colour is taken.
frame_input::Writer& ThreePasses(frame_input::Writer& w) {
    return w.Weather(0, 2, 0, 0.5f)
        .Region(1)
        .DayNight(1.0f)
        .Colours(kDarkColours)
        .SunHeight(0.15f)
        .Water(0.2f)
        .Camera(2488.0f, -1666.0f, 13.0f, true)
        .FarClip(1500.0f);
}

// Tunables, wind and time step everywhere the same value.
Crafted Everywhere(const char* name, float v) {
    Tunables t;
    float* values = &t.fogDensityDefault;
    for (int i = 0; i < 12; ++i) values[i] = v;
    frame_input::Writer w(0x20, 0, t.Values(), 1700000000u);
    for (int frame = 0; frame < 6; ++frame) {
        w.Weather(0, 2, 0, v)
            .Region(1)
            .Wind(v)
            .Water(v)
            .Timer(v, v)
            .Colours(kNightColours)
            .SunHeight(v)
            .Camera(v, v, v, frame & 1)
            .FarClip(v)
            .Gate(v)
            .DayNight(v);
        if (frame % 2 == 0) w.PassTime({0xFFFFFFFFu, 100u, 0u});
        w.Frame();
    }
    return {name, w.Bytes()};
}

// Rotation speeds set in the file that turn the sky by `degrees` a frame.
Crafted Speeds(const char* name, float degrees) {
    Tunables t;
    t.cloudsRotationSpeed = degrees * 2.0f;
    t.starsRotationSpeed = degrees * 2.0f;
    frame_input::Writer w(0x20, 0, t.Values(), 1700000000u);
    for (int frame = 0; frame < 6; ++frame) ThreePasses(w).Frame();
    return {name, w.Bytes()};
}

// Wind of `wind` with the sky turning in the wind.
Crafted Wind(const char* name, float wind) {
    frame_input::Writer w(0, 0, nullptr, 1700000000u);
    for (int frame = 0; frame < 6; ++frame) ThreePasses(w).Wind(wind).Timer(1.0f, 1.0f).Frame();
    return {name, w.Bytes()};
}

// Time passed in the largest amounts, turning the slots at once (gate above 160) or raising the
// speed-up (gate at or below it), with a time step that makes the turn `timeStep` times larger.
Crafted TimeSkip(const char* name, float gate, float timeStep) {
    frame_input::Writer w(0, 0, nullptr, 1700000000u);
    for (int frame = 0; frame < 6; ++frame) {
        ThreePasses(w).Gate(gate).Timer(timeStep, 1.0f).PassTime({0xFFFFFFFFu, 0xFFFFFFFFu, 0x7FFFFFFFu});
        if (frame == 3) w.Cheat(1);
        w.Frame();
    }
    return {name, w.Bytes()};
}

std::vector<Crafted> CraftedInputs() {
    std::vector<Crafted> inputs;
    inputs.push_back(Everywhere("nan", NAN));
    inputs.push_back(Everywhere("infinity", INFINITY));
    inputs.push_back(Everywhere("minus-infinity", -INFINITY));
    inputs.push_back(Everywhere("1e38", 1e38f));
    inputs.push_back(Everywhere("largest-float", FLT_MAX));
    inputs.push_back(Everywhere("minus-1e38", -1e38f));
    // Speeds that leave the rotation in each binade from 2^27 to 2^34, near its top, where the
    // wrap has the most binades to cross.
    for (int e = 27; e <= 34; ++e) {
        char name[32];
        snprintf(name, sizeof name, "speed-2^%d", e);
        inputs.push_back(Speeds(name, ldexpf(1.99f, e)));
    }
    inputs.push_back(Speeds("speed-8.5e9", 8.5e9f));
    inputs.push_back(Speeds("speed-1e38", 1e38f));
    inputs.push_back(Speeds("speed-largest-float", FLT_MAX));
    inputs.push_back(Speeds("speed-infinity", INFINITY));
    inputs.push_back(Speeds("speed-nan", NAN));
    inputs.push_back(Wind("wind-1e10", 1e10f));
    inputs.push_back(Wind("wind-1e38", 1e38f));
    inputs.push_back(Wind("wind-infinity", INFINITY));
    inputs.push_back(Wind("wind-nan", NAN));
    inputs.push_back(TimeSkip("time-skip-turn", 200.0f, 1.0f));
    inputs.push_back(TimeSkip("time-skip-turn-to-2^33", 200.0f, 5.29e6f));
    inputs.push_back(TimeSkip("time-skip-turn-huge-step", 200.0f, 1e30f));
    inputs.push_back(TimeSkip("time-skip-speed-up", 100.0f, 1.0f));
    inputs.push_back(TimeSkip("time-skip-speed-up-huge-step", 100.0f, 1e15f));
    return inputs;
}

bool ReadFile(const std::string& path, std::vector<uint8_t>& out) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return false;
    out.clear();
    uint8_t buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) out.insert(out.end(), buffer, buffer + n);
    fclose(f);
    return true;
}

std::vector<std::string> FolderFiles(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (!dir) return names;
    while (dirent* e = readdir(dir))
        if (e->d_name[0] != '.') names.push_back(e->d_name);
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

void Measured(const char* kind, void (*call)(uint32_t), uint32_t arg) {
    CALLGRIND_ZERO_STATS;
    CALLGRIND_TOGGLE_COLLECT;
    call(arg);
    CALLGRIND_TOGGLE_COLLECT;
    CALLGRIND_DUMP_STATS_AT(kind);
    printf("call %s %s %d\n", kind, g_input.c_str(), g_step);
}

uint32_t g_passTimeResult;
void Frame(uint32_t) { gtasa_run_frame(); }
void PassTimeCall(uint32_t amount) { g_passTimeResult = gtasa_run_pass_time(amount); }

void RunInput(const std::string& name, const std::vector<uint8_t>& bytes) {
    g_input = name;
    g_step = 0;
    frame_input::Run(bytes.data(), bytes.size());
}

}  // namespace

namespace frame_input {

void SetClock(time_t second) { g_second = second; }

void RenderFrame() {
    g_tickPending = true;
    Measured("frame", Frame, 0);
    g_tickPending = false;
    ++g_step;
}

uint32_t PassTime(uint32_t amount) {
    Measured("time_hook", PassTimeCall, amount);
    return g_passTimeResult;
}

}  // namespace frame_input

extern "C" time_t time(time_t* out) {
    g_realTime(nullptr);
    time_t now = g_second;
    if (g_tickPending) {
        g_tickPending = false;
        ++g_second;
    }
    if (out) *out = now;
    return now;
}

int main(int argc, char** argv) {
    std::vector<Crafted> crafted = CraftedInputs();
    if (argc == 2 && strcmp(argv[1], "--list") == 0) {
        for (const Crafted& c : crafted) printf("%s\n", c.name.c_str());
        return 0;
    }
    if (argc < 2) {
        fprintf(stderr, "usage: %s [--list] CORPUS_FOLDER...\n", argv[0]);
        return 2;
    }
    g_realTime = reinterpret_cast<TimeFn*>(dlsym(RTLD_NEXT, "time"));
    if (!g_realTime) {
        fprintf(stderr, "worst-frame: no time() in the C library\n");
        return 1;
    }
    frame_input::Load();
    // One input before any count, so that no first-call work of a library counts: its calls are
    // measured too, and bench/instructions.py leaves out the dumps of the input named "warm-up".
    RunInput("warm-up", crafted[0].bytes);

    int inputs = 0;
    for (const Crafted& c : crafted) {
        RunInput("crafted/" + c.name, c.bytes);
        ++inputs;
    }
    std::vector<uint8_t> bytes;
    for (int i = 1; i < argc; ++i) {
        std::vector<std::string> names = FolderFiles(argv[i]);
        if (names.empty()) {
            fprintf(stderr, "worst-frame: no inputs in %s\n", argv[i]);
            return 1;
        }
        for (const std::string& name : names) {
            std::string path = std::string(argv[i]) + "/" + name;
            if (!ReadFile(path, bytes)) {
                fprintf(stderr, "worst-frame: cannot read %s\n", path.c_str());
                return 1;
            }
            RunInput("corpus/" + name, bytes);
            ++inputs;
        }
    }
    printf("inputs %d\n", inputs);
    return 0;
}
