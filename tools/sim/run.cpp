// The simulator's batch run: the scenario played through a game session frame by frame, and what
// the game saw recorded: the trace, previews, contact sheet, chart and timelapse. Outputs are
// written under temporary names and renamed when complete (common::AtomicFile).
#include "run.h"

#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>

#include "calendar.h"
#include "chart_program.h"
#include "contact_sheet.h"
#include "file_write.h"
#include "game_session.h"
#include "paths.h"
#include "playback.h"
#include "png_file.h"
#include "progress.h"
#include "sky_folder.h"
#include "sky_picture.h"
#include "timelapse.h"
#include "trace.h"

namespace sim {

namespace {

// Upper limit on the thumbnails of the contact sheet; a run of fewer frames gets one for each
// frame.
const int kContactFrames = 24;

// Prints the error line and gives back exit status 1, so a failing step can end the run with
// `return Fail(...)`. The missing dome uses it only for the message and returns 2 itself.
int Fail(const std::string& message) {
    fprintf(stderr, "celestrova-sim: %s\n", message.c_str());
    return 1;
}

bool WritePicture(const std::string& path, const Image& image, std::string* error) {
    const std::vector<uint8_t> rgba = image.ToRgba8();
    return common::WritePng(path, rgba.data(), image.width, image.height, error);
}

}  // namespace

bool PrepareOutputDirectory(const std::string& path, std::string* error) {
    if (path.empty()) {
        *error = "the output folder name is empty";
        return false;
    }
    std::string failed;
    if (!common::MakeFolders(path, &failed)) {
        *error = "cannot create the output folder " + failed + ": " + strerror(errno);
        return false;
    }
    if (!common::IsDirectory(path)) {
        *error = "the output path " + path + " is not a folder";
        return false;
    }
    if (access(path.c_str(), W_OK | X_OK) != 0) {
        *error = "cannot write into the output folder " + path + ": " + strerror(errno);
        return false;
    }
    return true;
}

// The first length given wins: a frame count (0 included), then hours, then the scenario's end
// event, then 24 game hours. `fps` counts frames per game minute, so 1.5 hours at 30 make 1.5 * 60
// * 30 = 2700 frames. The result is a count: an end at frame 100 plays frames 0 to 99.
long RunFrames(const RunOptions& o, const Scenario& scenario) {
    if (o.frames >= 0) return o.frames;
    if (o.hours >= 0.0) return (long)llround(o.hours * 60.0 * o.fps);
    long end = scenario.EndFrame(o.fps);
    return end >= 0 ? end : 24L * 60 * o.fps;
}

namespace {

// A batch run's outputs as the frames are played: the trace row of every frame, the previews at
// their clock times, the timelapse's pictures, the contact sheet's thumbs; then the sheet, the
// chart and the summary.
class BatchRun {
public:
    BatchRun(const RunOptions& o, const Scenario& scenario)
        : o_(o),
          scenario_(scenario),
          frames_(RunFrames(o, scenario)),
          taken_(o.previewMinutes.size(), false),
          thumbsWanted_((int)std::min<long>(kContactFrames, frames_)),
          tw_(std::max(8, o.width * 2 / 5)),
          th_(std::max(8, o.height * 2 / 5)),
          view_(PreviewView()) {}

    long frames() const { return frames_; }
    GameSession& session() { return session_; }

    // The trace and, when there is one, the timelapse, open for the frames to come.
    bool OpenOutputs(std::string* error) {
        tracePath_ = common::JoinPath(o_.out, "trace.csv");
        if (!trace_.Open(tracePath_, error)) return false;
        if (!trace_.stream()) {
            *error = "cannot write " + tracePath_ + ": " + strerror(errno);
            return false;
        }
        WriteTraceHeader(trace_.stream());
        // The timelapse streams to its encoder as the run goes.
        if (o_.timelapsePerHour <= 0) return true;
        TimelapseSize(o_.width, o_.height, &lw_, &lh_);
        timelapsePath_ = common::JoinPath(o_.out, "timelapse.webp");
        if (!timelapse_.Start(o_.timelapseProgram, timelapsePath_, lw_, lh_, o_.timelapsePerHour, o_.timelapseQuality,
                              error))
            return false;
        nextPicture_ = 0;
        return true;
    }

    // Plays frame `frame` of the run and records what the game saw.
    bool Play(long frame, const FrameInput& in, std::string* error) {
        state_ = in.state;
        if (frame == 0) startClock_ = state_.clock;
        const FrameResult played = session_.Play(in, o_.fps);
        WriteTraceRow(trace_.stream(), TraceFields(frame, state_, played.day, in.skipped, played.draws));
        if (!TakePreviews(played, error)) return false;
        if (frame == nextPicture_ && !AddTimelapsePicture(played, error)) return false;
        if ((int)thumbs_.size() < thumbsWanted_ && frame >= (long long)thumbs_.size() * frames_ / thumbsWanted_) {
            Thumb t;
            t.image = DrawSky(played.draws, played.day, state_.farClip, view_, tw_, th_);
            t.state = state_;
            thumbs_.push_back(std::move(t));
        }
        previousClock_ = state_.clock;
        played_ = frame + 1;
        return true;
    }

    // The trace, contact sheet, chart and timelapse, complete.
    bool FinishOutputs(std::string* error) {
        if (!trace_.Commit(error)) return false;
        title_ = "Celestrova: " + common::BaseName(scenario_.path) + ", " + std::to_string(played_) + " frames at " +
                 std::to_string(o_.fps) + " per game minute";
        if (!thumbs_.empty()) {
            Image sheet = ContactSheet(thumbs_, tw_, th_, title_);
            std::string path = common::JoinPath(o_.out, "contact-sheet.png");
            if (!WritePicture(path, sheet, error)) return false;
            written_.push_back(path);
        }
        chartPath_ = common::JoinPath(o_.out, "chart.png");
        if (!RunChart(o_.chartProgram, tracePath_, chartPath_, title_, error)) return false;
        return o_.timelapsePerHour <= 0 || timelapse_.Finish(error);
    }

    // What was written, and what the user may have wanted and did not get.
    void Report(long endFrame) const {
        // The clock of the first and the last frame played, as in the trace's first and last rows.
        std::string span = FormatClock(startClock_) + " to " + FormatClock(state_.clock);
        const long lastDay = (long)floor(state_.clock / 1440.0) + 1;
        if (lastDay != (long)floor(startClock_ / 1440.0) + 1) span += " of day " + std::to_string(lastDay);
        printf("celestrova-sim: frames 0 to %ld, clock %s\n", played_ - 1, span.c_str());
        printf("  trace    %s\n  chart    %s\n", tracePath_.c_str(), chartPath_.c_str());
        for (const std::string& w : written_) printf("  picture  %s\n", w.c_str());
        if (o_.timelapsePerHour > 0) {
            printf("  picture  %s (%d pictures of %dx%d, %d a game hour, %s)\n", timelapsePath_.c_str(),
                   timelapse_.pictures(), lw_, lh_, o_.timelapsePerHour,
                   o_.timelapseQuality > 0 ? ("quality " + std::to_string(o_.timelapseQuality)).c_str() : "lossless");
        }
        const std::vector<int>& previews = o_.previewMinutes;
        for (size_t p = 0; p < previews.size(); p++) {
            if (!taken_[p])
                printf("  note: the clock never reached %02d:%02d, no preview\n", previews[p] / 60, previews[p] % 60);
        }
        if (endFrame >= 0) {
            printf("  note: the scenario ends at frame %ld; its last state held for the %ld frames after it\n",
                   endFrame, played_ - endFrame);
        }
        if (session_.settingsAdded()) {
            printf("  note: the module added %d settings missing from %s (see --check)\n", session_.settingsAdded(),
                   common::JoinPath(o_.play.module.settings, "Celestrova.SA").c_str());
        }
        if (!session_.databaseNote().empty()) printf("  note: %s\n", session_.databaseNote().c_str());
    }

private:
    // The previews whose clock time this frame reached.
    bool TakePreviews(const FrameResult& played, std::string* error) {
        const std::vector<int>& previews = o_.previewMinutes;
        for (size_t p = 0; p < previews.size(); p++) {
            if (taken_[p] || !Reached(previousClock_, state_.clock, previews[p])) continue;
            taken_[p] = true;
            Image image = DrawSky(played.draws, played.day, state_.farClip, view_, o_.width, o_.height);
            Caption(&image, CaptionText(state_));
            char name[32];
            snprintf(name, sizeof name, "preview-%02d%02d.png", previews[p] / 60, previews[p] % 60);
            std::string path = common::JoinPath(o_.out, name);
            if (!WritePicture(path, image, error)) return false;
            written_.push_back(path);
        }
        return true;
    }

    bool AddTimelapsePicture(const FrameResult& played, std::string* error) {
        // Drawn from copies of the frame's draws, values and caption, and the meshes and textures
        // the game holds unchanged for the run.
        auto draw = [draws = played.draws, day = played.day, farClip = state_.farClip, text = CaptionText(state_),
                     view = view_, lw = lw_, lh = lh_] {
            Image picture = DrawSky(draws, day, farClip, view, lw, lh);
            Caption(&picture, text);
            return picture;
        };
        if (!timelapse_.Add(draw, error)) return false;
        nextPicture_ = TimelapseFrame(timelapse_.pictures(), o_.timelapsePerHour, o_.fps);
        return true;
    }

    const RunOptions& o_;
    const Scenario& scenario_;
    const long frames_;
    // The game first: the timelapse's thread draws from the meshes and textures it holds.
    GameSession session_;
    common::AtomicFile trace_;
    std::string tracePath_, chartPath_, timelapsePath_, title_;
    Timelapse timelapse_;
    int lw_ = 0, lh_ = 0;
    long nextPicture_ = -1;    // the frame of the next timelapse picture; -1: none
    std::vector<bool> taken_;  // of the previews
    std::vector<std::string> written_;
    std::vector<Thumb> thumbs_;
    const int thumbsWanted_, tw_, th_;
    const View view_;
    double startClock_ = 0.0, previousClock_ = -1.0;
    GameState state_;
    long played_ = 0;
};

}  // namespace

int RunSimulation(const RunOptions& o, const Scenario& scenario) {
    const ModuleFiles& in = o.play.module;
    if (o.play.calendarTime >= 0) FixCalendarTime(o.play.calendarTime, o.fps);
    SetCalendarFrame(0);

    BatchRun run(o, scenario);
    std::string error;
    if (!run.session().Start(in, &error)) return Fail(error);
    if (!run.session().hasDome()) {
        // Bad input found only once the module has read it.
        Fail("the module could not take a dome from " +
             (in.dome.empty() ? common::JoinPath(SkyFolder(in.files), "skybox.dff") : in.dome) +
             " (no clump with an atomic)");
        return 2;
    }
    if (!run.OpenOutputs(&error)) return Fail(error);
    Playback playback(scenario.events, o.fps);
    Progress progress(run.frames(), o.progress);
    for (long frame = 0; frame < run.frames(); frame++) {
        if (!run.Play(frame, playback.Next(), &error)) return Fail(error);
        progress.Update(frame + 1);
    }
    progress.Finish();
    if (!run.FinishOutputs(&error)) return Fail(error);
    run.Report(playback.endFrame());
    return 0;
}

}  // namespace sim
