// The conductor answers the server's requests (protocol/operations.h says which) one at a time on
// stdin and stdout, between them listening to its game processes. A crash of one of them ends the
// serving: its report goes to the server in place of an answer, and the worker ends with 70.
#include "conductor.h"

#include <errno.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "bands.h"
#include "calendar.h"
#include "edited_scenario.h"
#include "game_processes.h"
#include "game_session.h"
#include "message.h"
#include "milliseconds.h"
#include "operations.h"
#include "picture_maker.h"
#include "playback.h"
#include "process_link.h"
#include "reports.h"
#include "run_curves.h"
#include "scenario.h"
#include "sky_picture.h"
#include "timeline.h"
#include "trace.h"

namespace studio {

namespace {

using nlohmann::json;

// Start readies what the game processes are forked from, then Serve loops: it tends them, waits,
// and passes a request through Answer and Handle to the method for its op. Those methods return
// their failures as error answers, while a crash is seen through processes_.crashed(), which Serve
// and Answer check after the calls that can find one.
class Conductor {
public:
    explicit Conductor(const WorkerOptions& o) : options_(o) {}
    int Run();

private:
    bool Start(std::string* error);
    json Hello() const;
    // Serves until the server has gone (0) or a game process crashed (kWorkerCrashed, reported).
    int Serve();
    // Answers one request; false when the server has gone.
    bool Answer(const Message& m);
    json Handle(const json& request, Payload* payload);
    json Picture(const json& request, Payload* payload);
    json Values(const json& request);
    json Edits(const json& request);
    json Status();
    json Curves(Payload* payload);
    // The frame a request names, played; null with the reason in *error.
    const FrameData* Played(const protocol::FrameChoice& when, long* frame, std::string* error);

    WorkerOptions options_;
    sim::GameSession session_;
    EditedScenario scenario_;
    std::unique_ptr<sim::Playback> playback_;
    // Worked out once in Start and not again after an edit, so it relies on no accepted change
    // moving the game's clock.
    std::vector<double> clock_;
    // Start hands it pointers to session_, scenario_ and playback_, which are declared above it
    // and so are destroyed after it.
    GameProcesses processes_;
    PictureMaker pictures_;
    std::string curvesPayload_;  // the curves' answer's payload, until it is written
};

// The scenario and the module are loaded before processes_ starts, because the game processes are
// forks and take over what this process holds at that moment.
bool Conductor::Start(std::string* error) {
    if (options_.play.calendarTime >= 0) sim::FixCalendarTime(options_.play.calendarTime, options_.fps);
    sim::SetCalendarFrame(0);
    if (!scenario_.Load(options_.play.scenario, options_.fps, error)) return false;
    // Without a reaper (qemu's user mode has none) the worker keeps no snapshots: a live process
    // of its own plays from frame 0 whenever the clock goes back.
    const bool reaper = BecomeReaper();
    if (!reaper)
        fprintf(stderr, "celestrova-studio-worker: no snapshots here: the clock going back plays from frame 0\n");
    if (!session_.Start(options_.play.module, error)) return false;
    if (!session_.databaseNote().empty())
        fprintf(stderr, "celestrova-studio-worker: %s\n", session_.databaseNote().c_str());
    playback_.reset(new sim::Playback(scenario_.events(), options_.fps));
    clock_ = RunClock(scenario_);
    if (options_.pictureFd >= 0) pictures_.Share(options_.pictureFd);
    if (!processes_.Start(&session_, &scenario_, playback_.get(), reaper, error)) return false;
    // Sent last, so a server that has the hello knows that the files loaded and the game processes
    // were started.
    if (!WriteMessage(1, Hello().dump())) {
        *error = "the server has gone";
        return false;
    }
    return true;
}

json Conductor::Hello() const {
    protocol::Hello h;
    h.pid = (long)getpid();
    // Stays right for the worker's whole life, since SetEdits never changes the run's length.
    h.frames = scenario_.frames();
    h.fps = options_.fps;
    h.clock = ClockJumps(clock_, options_.fps);
    h.columns = sim::TraceColumns();
    h.settings = SettingsReport();
    h.settingsAdded = session_.settingsAdded();
    h.slots = SlotsReport();
    h.dome = session_.hasDome();
    h.scenario = scenario_.path();
    return protocol::Encode(h);
}

int Conductor::Serve() {
    for (;;) {
        processes_.Tend();
        // stdin takes slot 0 and the entries processes_ adds come behind it, which is why Heard is
        // told to begin at 1.
        std::vector<pollfd> fds = {{0, POLLIN, 0}};
        processes_.Watch(&fds);
        if (poll(fds.data(), fds.size(), processes_.WaitMs()) < 0) {
            if (errno == EINTR) continue;
            return 0;
        }
        processes_.Heard(fds, 1);
        // The game processes are heard first: after a crash a waiting request is left unread and
        // the report below stands in for its answer. Any revents counts, not just POLLIN, so a
        // closed stdin reaches ReadMessage, whose failure ends the loop.
        if (!processes_.crashed() && fds[0].revents) {
            Message m;
            if (!ReadMessage(0, &m) || !Answer(m)) return 0;  // the server has gone
        }
        // The crash may have come up in Heard or while a request was being answered. The write's
        // result is not looked at because the worker ends either way.
        if (processes_.crashed()) {
            WriteMessage(1, protocol::Encode(processes_.crash()).dump());
            return kWorkerCrashed;
        }
    }
}

bool Conductor::Answer(const Message& m) {
    json request = protocol::ParseHeader(m.header);
    Payload payload;
    // A header that is no JSON object costs only an error answer; the serving goes on.
    json answer = request.is_null() ? protocol::ErrorAnswer("a request is a JSON object") : Handle(request, &payload);
    // A request that found a game process crashed is answered by the crash's report.
    if (processes_.crashed()) return true;
    return WriteMessage(1, answer.dump(), payload.data, payload.size);
}

json Conductor::Handle(const json& request, Payload* payload) {
    const std::string op = protocol::OpOf(request);
    if (op == protocol::PictureRequest::kOp) return Picture(request, payload);
    if (op == protocol::FrameRequest::kOp) return Values(request);
    if (op == protocol::EditsRequest::kOp) return Edits(request);
    if (op == protocol::ScenarioRequest::kOp)
        return protocol::Encode(protocol::ScenarioAnswer{scenario_.SavedText(), scenario_.path()});
    if (op == protocol::StatusRequest::kOp) return protocol::Encode(processes_.Status());
    if (op == protocol::TimelineRequest::kOp)
        return protocol::Encode(protocol::TimelineAnswer{TimelineMarks(scenario_, clock_)});
    if (op == protocol::CurvesRequest::kOp) return Curves(payload);
    return protocol::ErrorAnswer("no such request: " + op);
}

const FrameData* Conductor::Played(const protocol::FrameChoice& when, long* frame, std::string* error) {
    // A clock time wins over a frame number. It counts minutes from midnight, so 390, if the clock
    // never shows it, is reported as 06:30.
    if (when.atMinute >= 0) {
        *frame = FrameAtClock(clock_, when.atMinute);
        if (*frame < 0) {
            char text[64];
            snprintf(text, sizeof text, "at: the clock never shows %02d:%02d in this run", when.atMinute / 60,
                     when.atMinute % 60);
            *error = text;
            return nullptr;
        }
    } else {
        *frame = when.frame;
        if (*frame >= scenario_.frames()) {
            *error = "frame: 0 to " + std::to_string(scenario_.frames() - 1);
            return nullptr;
        }
    }
    return processes_.Play(*frame, error);
}

json Conductor::Picture(const json& request, Payload* payload) {
    protocol::PictureRequest r;
    protocol::PictureAnswer answer;
    std::string error;
    const double start = Milliseconds();
    if (!protocol::Decode(request, &r, &error)) return protocol::ErrorAnswer(error);
    const FrameData* frame = Played(r.when, &answer.frame, &error);
    if (!frame) return protocol::ErrorAnswer(error);
    // Covers decoding the request and getting the frame played, but not the drawing that follows.
    answer.playMs = Milliseconds() - start;
    if (!pictures_.Make(*frame, r, &answer, payload, &error)) return protocol::ErrorAnswer(error);
    return protocol::Encode(answer);
}

json Conductor::Values(const json& request) {
    protocol::FrameRequest r;
    protocol::FrameAnswer answer;
    std::string error;
    if (!protocol::Decode(request, &r, &error)) return protocol::ErrorAnswer(error);
    const FrameData* frame = Played(r.when, &answer.frame, &error);
    if (!frame) return protocol::ErrorAnswer(error);
    answer.clock = sim::FormatClock(frame->state.clock);
    answer.caption = sim::CaptionText(frame->state);
    answer.month = frame->state.month;
    answer.fields = sim::TraceFields(answer.frame, frame->state, frame->day, frame->skipped, frame->draws);
    return protocol::Encode(answer);
}

// Plays nothing and does not wait for more: the rows go out as they stand, with the generation of
// the changes they are reported under.
json Conductor::Curves(Payload* payload) {
    const RunCurves& curves = processes_.curves();
    // Payload holds a bare pointer, so the bytes must outlive this call: Answer writes them after
    // Curves has returned. The next curves request overwrites them, by which time this answer is
    // written.
    curvesPayload_ = curves.ByColumn();
    payload->data = reinterpret_cast<const uint8_t*>(curvesPayload_.data());
    payload->size = curvesPayload_.size();
    protocol::CurvesAnswer answer;
    answer.columns = CurveColumnsReport();
    answer.frames = curves.frames();
    answer.through = curves.through();
    answer.generation = processes_.generation();
    return protocol::Encode(answer);
}

json Conductor::Edits(const json& request) {
    protocol::EditsRequest r;
    protocol::EditsAnswer answer;
    std::string error;
    if (!protocol::Decode(request, &r, &error) || !scenario_.SetEdits(r.edits, &answer.from, &error))
        return protocol::ErrorAnswer(error);
    // from equals frames() when the new changes match the old ones, and then the game processes
    // are left alone.
    if (answer.from < scenario_.frames()) processes_.Changed(answer.from);
    return protocol::Encode(answer);
}

int Conductor::Run() {
    std::string error;
    if (!Start(&error)) {
        fprintf(stderr, "celestrova-studio-worker: %s\n", error.c_str());
        return 2;
    }
    const int status = Serve();
    // Reached on both ways out of Serve, whether the server has gone or a game process crashed.
    processes_.EndAll();
    fflush(stderr);
    return status;
}

}  // namespace

int RunConductor(const WorkerOptions& options) {
    // With SIGPIPE ignored, a write to a pipe whose reader has gone fails with an error instead of
    // killing the process, so WriteMessage can return false. Forked game processes inherit this.
    signal(SIGPIPE, SIG_IGN);
    // The pictures are drawn on every core the worker may run on (the studio is meant for two).
    cpu_set_t cpus;
    int cores = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 1;
    // At most four threads: 16 cores give 4, 2 give 2, and an unreadable affinity counts as one
    // core.
    sim::SetBandThreads(std::min(cores, 4));
    Conductor conductor(options);
    return conductor.Run();
}

}  // namespace studio
