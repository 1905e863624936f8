// The simulator's run: sets the game's values for each frame from the scenario and the day model,
// lets the game draw a frame (the module's clouds hook draws the sky), and records what the game
// saw: the trace, previews, contact sheet, chart and timelapse. Outputs are written under
// temporary names and renamed when complete.
#include "run.h"

#include <math.h>
#include <spawn.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

#include "calendar.h"
#include "daymodel.h"
#include "files.h"
#include "raster.h"
#include "session.h"
#include "standin/gtasa.h"
#include "standin/qrv.h"
#include "timelapse.h"

extern char** environ;

namespace sim {

namespace {

const float kCamera[3] = {2488.0f, -1666.0f, 20.0f};  // a street corner; the dome follows the camera
const int kContactFrames = 24;
const int kContactColumns = 6;

// What the simulated game holds, as the scenario leaves it.
struct GameState {
    double clock = 0.0;  // minutes since midnight of the first day; never wraps
    int month = 7;
    int oldWeather = 0, newWeather = 0;
    float interpolation = 0.0f;
    int forced = 0xFFFF;  // none
    int region = 0;
    float wind = 0.0f;
    float underWater = 0.0f;
    float farClip = 1800.0f;
    bool autoStep = true;
    float timeStep = 0.0f;
    float timeScale = 1.0f;
    float gate = 0.0f;
    bool extraColour = false;
    uint8_t cheats[111] = {};
    // A cross-fade in progress.
    bool fading = false;
    long fadeStart = 0, fadeSpan = 1;
};

double Now() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

// A bar on stderr once the run has taken a second; on a terminal it redraws in place, elsewhere a
// line marks each quarter.
class Progress {
public:
    Progress(long total, bool enabled) : total_(total), enabled_(enabled), start_(Now()), tty_(isatty(2)) {}
    void Update(long done) {
        if (!enabled_ || (done & 255) != 0) return;
        double t = Now();
        if (t - start_ < 1.0) return;
        int percent = (int)(done * 100LL / std::max(1L, total_));
        if (tty_) {
            if (t - last_ < 0.1) return;
            last_ = t;
            int filled = percent * 30 / 100;
            fprintf(stderr, "\r[%.*s%.*s] %3d%%  frame %ld of %ld", filled,
                    "==============================", 30 - filled, "                              ", percent, done,
                    total_);
            shown_ = true;
        } else if (percent / 25 > quarter_) {
            quarter_ = percent / 25;
            fprintf(stderr, "celestrova-sim: %d%% (frame %ld of %ld)\n", percent, done, total_);
        }
    }
    void Finish() {
        if (shown_) fprintf(stderr, "\r[==============================] 100%%  frame %ld of %ld\n", total_, total_);
    }

private:
    long total_;
    bool enabled_;
    double start_, last_ = 0.0;
    bool tty_;
    bool shown_ = false;
    int quarter_ = 0;
};

void ApplyGame(const GameState& s, const DayValues& day, int fps) {
    gtasa_set_weather((uint16_t)s.oldWeather, (uint16_t)s.newWeather, (uint16_t)s.forced, s.interpolation);
    gtasa_set_weather_region((uint16_t)s.region);
    gtasa_set_wind(s.wind);
    gtasa_set_under_waterness(s.underWater);
    // The game's time step counts fiftieths of a second; a game minute lasts a second.
    gtasa_set_timer(s.autoStep ? 50.0f / fps : s.timeStep, s.timeScale);
    gtasa_set_month((uint8_t)s.month);
    gtasa_set_colours(day.colours);
    gtasa_set_sun_height(day.sunHeight);
    gtasa_set_day_night_balance(day.dayNight);
    gtasa_set_extra_colour(s.extraColour ? 1u : 0u);
    for (int i = 0; i < 111; i++) gtasa_set_cheat(i, s.cheats[i]);
    gtasa_set_camera_position(kCamera[0], kCamera[1], kCamera[2], 1);
    gtasa_set_far_clip(s.farClip);
    gtasa_set_camera_gate(s.gate);
}

DayValues Day(const GameState& s) {
    DayInput in;
    in.clockHours = fmod(s.clock / 60.0, 24.0);
    in.month = s.month;
    in.oldWeather = s.oldWeather;
    in.newWeather = s.newWeather;
    in.interpolation = s.interpolation;
    in.underWater = s.underWater;
    return ComputeDay(in);
}

// Applies one event; a time skip is passed to the game at once.
long ApplyEvent(const ScenarioEvent& e, long frame, int fps, GameState* s) {
    long skipped = 0;
    switch (e.kind) {
    case EventKind::Clock: {
        // The next time the clock shows that time, so the clock never runs backwards.
        double day = floor(s->clock / 1440.0) * 1440.0;
        double t = day + e.value;
        if (t < s->clock) t += 1440.0;
        s->clock = t;
        break;
    }
    case EventKind::Month: s->month = e.type1; break;
    case EventKind::Weather:
        s->oldWeather = e.type1;
        s->newWeather = e.type2;
        s->interpolation = (float)e.value;
        s->fading = false;
        break;
    case EventKind::Interp:
        s->interpolation = (float)e.value;
        s->fading = false;
        break;
    case EventKind::Fade:
        s->oldWeather = s->newWeather;
        s->newWeather = e.type1;
        s->interpolation = 0.0f;
        s->fading = true;
        s->fadeStart = frame;
        s->fadeSpan = e.on ? std::max(1L, (long)((e.span * (long long)fps + 30) / 60)) : e.span;
        break;
    case EventKind::Forced: s->forced = e.automatic ? 0xFFFF : e.type1; break;
    case EventKind::Region: s->region = e.type1; break;
    case EventKind::Wind: s->wind = (float)e.value; break;
    case EventKind::UnderWater: s->underWater = (float)e.value; break;
    case EventKind::FarClip: s->farClip = (float)e.value; break;
    case EventKind::TimeStep:
        s->autoStep = e.automatic;
        s->timeStep = (float)e.value;
        break;
    case EventKind::TimeScale: s->timeScale = (float)e.value; break;
    case EventKind::Skip:
        skipped = (long)e.value;
        gtasa_run_pass_time((uint32_t)e.value);
        s->clock += e.value;
        break;
    case EventKind::Gate: s->gate = (float)e.value; break;
    case EventKind::Cheat: s->cheats[e.type1] = e.on ? 1 : 0; break;
    case EventKind::ExtraColour: s->extraColour = e.on; break;
    case EventKind::End: break;
    }
    return skipped;
}

std::string CsvText(const char* s) {
    if (!strpbrk(s, ",\"\n\r")) return s;
    std::string out = "\"";
    for (const char* p = s; *p; p++) {
        if (*p == '"') out += '"';
        out += *p;
    }
    return out + "\"";
}

const char* const kPassNames[3] = {"stars", "old", "new"};

void WriteTraceHeader(FILE* f) {
    fputs("frame,clock,hours,old,new,interp,region,wind,underwater,farclip,daynight,sun,skip", f);
    for (const char* p : kPassNames) {
        fprintf(f, ",%s_texture,%s_alpha,%s_rotation,%s_scale_xy,%s_scale_z,%s_r,%s_g,%s_b,%s_fogtype,%s_fogdensity", p,
                p, p, p, p, p, p, p, p, p);
    }
    fputc('\n', f);
}

void WritePass(FILE* f, const std::vector<GtasaDraw>& draws) {
    if (draws.empty()) {
        fputs(",,,,,,,,,,", f);
        return;
    }
    const GtasaDraw& d = draws.back();
    float rot, xy, z;
    MatrixRotationScale(d.matrix, &rot, &xy, &z);
    float r = d.fullAmbient ? 1.0f : d.ambient[0];
    float g = d.fullAmbient ? 1.0f : d.ambient[1];
    float b = d.fullAmbient ? 1.0f : d.ambient[2];
    fprintf(f, ",%s,%d,%.4f,%.4f,%.4f,%.5f,%.5f,%.5f,%d,%.6g", CsvText(d.textureName).c_str(), d.alpha, rot, xy, z, r,
            g, b, d.fogEnable ? d.fogType : 0, d.fogDensity);
}

void WriteTraceRow(FILE* f, long frame, const GameState& s, const DayValues& day, long skipped,
                   const FrameDraws& draws) {
    fprintf(f, "%ld,%s,%.6f,%d,%d,%.5f,%d,%.4g,%.4g,%.6g,%.4f,%.4f,%ld", frame, FormatClock(s.clock).c_str(),
            s.clock / 60.0, s.oldWeather, s.newWeather, s.interpolation, s.region, s.wind, s.underWater, s.farClip,
            day.dayNight, day.sunHeight, skipped);
    WritePass(f, draws.stars);
    WritePass(f, draws.previous);
    WritePass(f, draws.next);
    fputc('\n', f);
}

View Camera() {
    View v;
    for (int k = 0; k < 3; k++) v.position[k] = kCamera[k];
    v.pitchDegrees = 20.0f;
    v.fovYDegrees = 70.0f;
    v.nearDistance = 0.5f;
    return v;
}

// The sky of one frame: the day's gradient behind, then every draw in its order.
Image RenderSky(const FrameDraws& draws, const DayValues& day, float farClip, int width, int height) {
    Image image;
    image.Resize(width, height);
    View view = Camera();
    FillSky(&image, view, day.skyTop, day.skyHorizon, day.ground);
    for (const GtasaDraw& d : draws.all) {
        MeshData m;
        if (!AtomicMesh(d.atomic, &m)) continue;
        Mesh mesh;
        mesh.vertices = m.vertices;
        mesh.vertexCount = m.vertexCount;
        mesh.uvs = m.uvs;
        mesh.triangles = m.triangles;
        mesh.triangleCount = m.triangleCount;
        Pass pass;
        memcpy(pass.matrix, d.matrix, sizeof pass.matrix);
        pass.texture.rgba = gtasa_texture_pixels(d.texture, &pass.texture.width, &pass.texture.height);
        pass.alpha = (float)d.alpha;
        for (int k = 0; k < 3; k++) pass.ambient[k] = d.fullAmbient ? 1.0f : d.ambient[k];
        pass.fogType = d.fogEnable ? d.fogType : kFogOff;
        pass.fogDensity = d.fogDensity;
        pass.fogEnd = farClip;
        pass.fogColour = day.fog;
        DrawPass(&image, view, mesh, pass);
    }
    return image;
}

std::string WeatherLabel(const GameState& s) {
    std::string label = WeatherName(s.oldWeather);
    if (s.newWeather != s.oldWeather && s.interpolation > 0.0f) {
        char buf[16];
        snprintf(buf, sizeof buf, " %d%% ", (int)lrintf(s.interpolation * 100.0f));
        label += std::string(" >") + buf + WeatherName(s.newWeather);
    }
    return label;
}

const char* RegionName(int region) {
    static const char* const names[] = {"countryside", "Los Santos", "San Fierro", "Las Venturas", "desert"};
    return region >= 0 && region < 5 ? names[region] : "region";
}

std::string CaptionText(const GameState& s) {
    std::string text = FormatClock(s.clock).substr(0, 5) + "  " + WeatherLabel(s) + "  " + RegionName(s.region);
    if (s.underWater > 0.0f) text += "  under water";
    return text;
}

void Caption(Image* image, const std::string& text) {
    int scale = image->width >= 480 && TextWidth(text.c_str(), 2) + 24 <= image->width ? 2 : 1;
    int h = 9 * scale + 8;
    FillRect(image, 0, image->height - h, TextWidth(text.c_str(), scale) + 8 * scale + 4, image->height, {0, 0, 0},
             0.45f);
    DrawText(image, 4.0f * scale, (float)(image->height - h + 4), text.c_str(), {235, 235, 235}, scale);
}

struct Thumb {
    Image image;
    GameState state;
};

Image ContactSheet(const std::vector<Thumb>& thumbs, int tw, int th, const std::string& title) {
    const int margin = 8, label = 34, head = 36;
    int columns = std::min(kContactColumns, std::max(1, (int)thumbs.size()));
    int rows = ((int)thumbs.size() + columns - 1) / columns;
    Image sheet;
    sheet.Resize(margin + columns * (tw + margin), head + rows * (th + label + margin) + margin);
    FillRect(&sheet, 0, 0, sheet.width, sheet.height, {24, 26, 30}, 1.0f);
    DrawText(&sheet, margin, 10, title.c_str(), {230, 230, 230}, 2);
    for (size_t i = 0; i < thumbs.size(); i++) {
        int x = margin + (int)(i % columns) * (tw + margin);
        int y = head + (int)(i / columns) * (th + label + margin);
        sheet.Blit(thumbs[i].image, x, y);
        DrawText(&sheet, x, y + th + 4, FormatClock(thumbs[i].state.clock).substr(0, 5).c_str(), {240, 240, 240}, 2);
        const GameState& st = thumbs[i].state;
        DrawText(&sheet, x + 70, y + th + 6, WeatherName(st.oldWeather), {190, 190, 190}, 1);
        if (st.newWeather != st.oldWeather && st.interpolation > 0.0f) {
            char next[64];
            snprintf(next, sizeof next, "> %d%% %s", (int)lrintf(st.interpolation * 100.0f),
                     WeatherName(st.newWeather));
            DrawText(&sheet, x + 70, y + th + 18, next, {190, 190, 190}, 1);
        }
    }
    return sheet;
}

bool RunChart(const std::string& program, const std::string& trace, const std::string& png, const std::string& title,
              std::string* error) {
    if (access(program.c_str(), X_OK) != 0) {
        *error = "the chart program is not built: " + program;
        return false;
    }
    // The drawer writes the output's temporary file by its name; the rename follows its success.
    OutputFile out;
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

bool CopySettings(const std::string& from, const std::string& to, std::string* error) {
    std::string source = JoinPath(from, "Celestrova.SA");
    if (!IsReadableFile(source)) return true;  // the module writes every default, as on first start
    std::string text;
    if (!ReadTextFile(source, &text)) {
        *error = "cannot read " + source;
        return false;
    }
    return WriteFileAtomic(JoinPath(to, "Celestrova.SA"), text.data(), text.size(), error);
}

// Whether a clock time of day (minutes) lies in (previous, current], or is the first frame's own.
bool Reached(double previous, double current, int minute) {
    bool first = previous < 0.0;
    double lo = first ? current : previous;
    double t = minute + 1440.0 * ceil((lo - minute) / 1440.0);
    if (!first && t <= previous) t += 1440.0;
    return first ? t == current : t <= current;
}

int Fail(const std::string& message) {
    fprintf(stderr, "celestrova-sim: %s\n", message.c_str());
    return 1;
}

}  // namespace

long RunFrames(const RunOptions& o, const Scenario& scenario) {
    if (o.frames >= 0) return o.frames;
    if (o.hours >= 0.0) return (long)llround(o.hours * 60.0 * o.fps);
    long end = scenario.EndFrame(o.fps);
    return end >= 0 ? end : 24L * 60 * o.fps;
}

int RunSimulation(const RunOptions& o, const Scenario& scenario) {
    std::string error;
    const long frames = RunFrames(o, scenario);

    if (o.calendarTime >= 0) FixCalendarTime(o.calendarTime, o.fps);
    SetCalendarFrame(0);

    // The module reads its settings from a copy, so that keys it adds do not change the user's file.
    ScratchDir scratch;
    if (!scratch.Create(&error)) return Fail(error);
    std::string settings = JoinPath(scratch.path(), "settings");
    std::string files = o.files;
    if (mkdir(settings.c_str(), 0777) != 0) return Fail("cannot lay out " + settings);
    if (!CopySettings(o.settings, settings, &error)) return Fail(error);
    if (!o.dome.empty()) {
        files = JoinPath(scratch.path(), "files");
        if (mkdir(files.c_str(), 0777) != 0 || !MirrorSkyFolder(o.files, files, {"skybox.dff"}, &error))
            return Fail(error.empty() ? "cannot lay out " + files : error);
        if (!LinkDome(files, o.dome)) return Fail("cannot use the dome model " + o.dome);
    }
    if (!LoadModule(files, settings, &error)) return Fail(error);
    if (!ModuleDome()) {
        // Bad input found only once the module has read it.
        Fail("the module could not take a dome from " +
             (o.dome.empty() ? JoinPath(SkyFolder(o.files), "skybox.dff") : o.dome) + " (no clump with an atomic)");
        return 2;
    }
    int added = 0;
    for (int i = qrv_call_find(0, "WriteValue"); i >= 0; i = qrv_call_find(i + 1, "WriteValue")) added++;

    OutputFile trace;
    std::string tracePath = JoinPath(o.out, "trace.csv");
    if (!trace.Open(tracePath, &error)) return Fail(error);
    WriteTraceHeader(trace.stream());

    // The timelapse streams to its encoder as the run goes.
    Timelapse timelapse;
    int lw = 0, lh = 0;
    long nextPicture = -1;  // the frame of the next timelapse picture; -1: none
    if (o.timelapsePerHour > 0) {
        TimelapseSize(o.width, o.height, &lw, &lh);
        if (!timelapse.Start(o.timelapseProgram, JoinPath(o.out, "timelapse.webp"), lw, lh, o.timelapsePerHour,
                             o.timelapseQuality, &error))
            return Fail(error);
        nextPicture = 0;
    }

    std::vector<int> previews = o.previewMinutes;
    std::vector<bool> taken(previews.size(), false);
    std::vector<std::string> written;
    std::vector<Thumb> thumbs;
    const int thumbsWanted = (int)std::min<long>(kContactFrames, frames);
    const int tw = std::max(8, o.width * 2 / 5), th = std::max(8, o.height * 2 / 5);

    GameState s;
    double clockBase = 0.0, startClock = 0.0;  // the clock runs on from its last jump
    long clockFrame = 0;
    size_t next = 0;
    const std::vector<ScenarioEvent>& events = scenario.events;
    Progress progress(frames, o.progress);
    double previousClock = -1.0;
    long endFrame = -1;  // where the scenario ended, when the run goes on past it
    long frame = 0;
    for (; frame < frames; frame++) {
        long skipped = 0;
        SetCalendarFrame(frame);
        s.clock = clockBase + (double)(frame - clockFrame) / o.fps;
        while (next < events.size() && events[next].FrameAt(o.fps) <= frame) {
            // A run asked to be longer than the scenario goes on with the game as the scenario
            // left it; nothing after the end applies.
            if (events[next].kind == EventKind::End) {
                endFrame = frame;
                next = events.size();
                break;
            }
            double before = s.clock;
            skipped += ApplyEvent(events[next], frame, o.fps, &s);
            if (s.clock != before) {
                clockBase = s.clock;
                clockFrame = frame;
            }
            next++;
        }
        if (frame == 0) startClock = s.clock;
        if (s.fading) {
            long into = frame - s.fadeStart;
            if (into >= s.fadeSpan) {
                s.oldWeather = s.newWeather;
                s.interpolation = 0.0f;
                s.fading = false;
            } else {
                s.interpolation = (float)into / (float)s.fadeSpan;
            }
        }
        DayValues day = Day(s);
        ApplyGame(s, day, o.fps);
        gtasa_events_clear();
        gtasa_run_frame();
        FrameDraws draws = CollectDraws();
        WriteTraceRow(trace.stream(), frame, s, day, skipped, draws);

        for (size_t p = 0; p < previews.size(); p++) {
            if (taken[p] || !Reached(previousClock, s.clock, previews[p])) continue;
            taken[p] = true;
            Image image = RenderSky(draws, day, s.farClip, o.width, o.height);
            Caption(&image, CaptionText(s));
            char name[32];
            snprintf(name, sizeof name, "preview-%02d%02d.png", previews[p] / 60, previews[p] % 60);
            std::string path = JoinPath(o.out, name);
            if (!WritePng(path, image, &error)) return Fail(error);
            written.push_back(path);
        }
        if (frame == nextPicture) {
            // Drawn from copies of the frame's draws, values and caption, and the meshes and
            // textures the game holds unchanged for the run.
            auto draw = [draws, day, farClip = s.farClip, text = CaptionText(s), lw, lh] {
                Image picture = RenderSky(draws, day, farClip, lw, lh);
                Caption(&picture, text);
                return picture;
            };
            if (!timelapse.Add(draw, &error)) return Fail(error);
            nextPicture = TimelapseFrame(timelapse.pictures(), o.timelapsePerHour, o.fps);
        }
        if ((int)thumbs.size() < thumbsWanted && frame >= (long long)thumbs.size() * frames / thumbsWanted) {
            Thumb t;
            t.image = RenderSky(draws, day, s.farClip, tw, th);
            t.state = s;
            thumbs.push_back(std::move(t));
        }
        previousClock = s.clock;
        progress.Update(frame + 1);
    }
    progress.Finish();
    const long played = frame;
    if (!trace.Commit(&error)) return Fail(error);

    std::string title = "Celestrova: " + BaseName(scenario.path) + ", " + std::to_string(played) + " frames at " +
                        std::to_string(o.fps) + " per game minute";
    if (!thumbs.empty()) {
        Image sheet = ContactSheet(thumbs, tw, th, title);
        std::string path = JoinPath(o.out, "contact-sheet.png");
        if (!WritePng(path, sheet, &error)) return Fail(error);
        written.push_back(path);
    }
    std::string chart = JoinPath(o.out, "chart.png");
    if (!RunChart(o.chartProgram, tracePath, chart, title, &error)) return Fail(error);
    std::string timelapsePath = JoinPath(o.out, "timelapse.webp");
    if (o.timelapsePerHour > 0 && !timelapse.Finish(&error)) return Fail(error);

    // The clock of the first and the last frame played, as in the trace's first and last rows.
    std::string span = FormatClock(startClock) + " to " + FormatClock(s.clock);
    const long lastDay = (long)floor(s.clock / 1440.0) + 1;
    if (lastDay != (long)floor(startClock / 1440.0) + 1) span += " of day " + std::to_string(lastDay);
    printf("celestrova-sim: frames 0 to %ld, clock %s\n", played - 1, span.c_str());
    printf("  trace    %s\n  chart    %s\n", tracePath.c_str(), chart.c_str());
    for (const std::string& w : written) printf("  picture  %s\n", w.c_str());
    if (o.timelapsePerHour > 0) {
        printf("  picture  %s (%d pictures of %dx%d, %d a game hour, %s)\n", timelapsePath.c_str(),
               timelapse.pictures(), lw, lh, o.timelapsePerHour,
               o.timelapseQuality > 0 ? ("quality " + std::to_string(o.timelapseQuality)).c_str() : "lossless");
    }
    for (size_t p = 0; p < previews.size(); p++) {
        if (!taken[p])
            printf("  note: the clock never reached %02d:%02d, no preview\n", previews[p] / 60, previews[p] % 60);
    }
    if (endFrame >= 0) {
        printf("  note: the scenario ends at frame %ld; its last state held for the %ld frames after it\n", endFrame,
               played - endFrame);
    }
    if (added) {
        printf("  note: the module added %d settings missing from %s (see --check)\n", added,
               JoinPath(o.settings, "Celestrova.SA").c_str());
    }
    return 0;
}

}  // namespace sim
