// The simulator's batch run: the scenario played through a game session frame by frame, and what
// the game saw recorded: the trace, previews, contact sheet, chart and timelapse. Outputs are
// written under temporary names and renamed when complete.
#include "run.h"

#include <math.h>
#include <stdio.h>

#include <algorithm>

#include "calendar.h"
#include "chart_program.h"
#include "contact_sheet.h"
#include "files.h"
#include "game_session.h"
#include "playback.h"
#include "progress.h"
#include "sky_folder.h"
#include "sky_picture.h"
#include "timelapse.h"
#include "trace.h"

namespace sim {

namespace {

const int kContactFrames = 24;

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

    const ModuleFiles& in = o.play.module;
    if (o.play.calendarTime >= 0) FixCalendarTime(o.play.calendarTime, o.fps);
    SetCalendarFrame(0);

    GameSession session;
    if (!session.Start(in, &error)) return Fail(error);
    if (!session.hasDome()) {
        // Bad input found only once the module has read it.
        Fail("the module could not take a dome from " +
             (in.dome.empty() ? JoinPath(SkyFolder(in.files), "skybox.dff") : in.dome) + " (no clump with an atomic)");
        return 2;
    }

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
    const View view = PreviewView();

    Playback playback(scenario.events, o.fps);
    Progress progress(frames, o.progress);
    double startClock = 0.0, previousClock = -1.0;
    GameState s;
    long frame = 0;
    for (; frame < frames; frame++) {
        const FrameInput& in = playback.Next();
        s = in.state;
        if (frame == 0) startClock = s.clock;
        const FrameResult played = session.Play(in, o.fps);
        const FrameDraws& draws = played.draws;
        const DayValues& day = played.day;
        WriteTraceRow(trace.stream(), TraceFields(frame, s, day, in.skipped, draws));

        for (size_t p = 0; p < previews.size(); p++) {
            if (taken[p] || !Reached(previousClock, s.clock, previews[p])) continue;
            taken[p] = true;
            Image image = DrawSky(draws, day, s.farClip, view, o.width, o.height);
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
            auto draw = [draws, day, farClip = s.farClip, text = CaptionText(s), view, lw, lh] {
                Image picture = DrawSky(draws, day, farClip, view, lw, lh);
                Caption(&picture, text);
                return picture;
            };
            if (!timelapse.Add(draw, &error)) return Fail(error);
            nextPicture = TimelapseFrame(timelapse.pictures(), o.timelapsePerHour, o.fps);
        }
        if ((int)thumbs.size() < thumbsWanted && frame >= (long long)thumbs.size() * frames / thumbsWanted) {
            Thumb t;
            t.image = DrawSky(draws, day, s.farClip, view, tw, th);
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
    if (playback.endFrame() >= 0) {
        printf("  note: the scenario ends at frame %ld; its last state held for the %ld frames after it\n",
               playback.endFrame(), played - playback.endFrame());
    }
    if (session.settingsAdded()) {
        printf("  note: the module added %d settings missing from %s (see --check)\n", session.settingsAdded(),
               JoinPath(in.settings, "Celestrova.SA").c_str());
    }
    return 0;
}

}  // namespace sim
