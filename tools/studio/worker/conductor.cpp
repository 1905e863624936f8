// Requests from the server, one at a time, each answered with one message:
//   {"op":"picture", "frame" | "at", "width", "height", "yaw", "pitch", "fov", "caption", "format"}
//       the picture of that frame: "png" (the file, as the batch preview writes it) or "rgba"
//   {"op":"frame", "frame" | "at"}      the frame's values, as the trace holds them
//   {"op":"edits", "edits"}             the page's changes, one scenario line each ("f10500 wind 2")
//   {"op":"scenario"}                   the scenario file's text with the changes put in
//   {"op":"status"}                     the processes: live frame, snapshots, whether the scout is done
//                                       (and whether snapshots are kept at all)
// An answer that cannot be given is {"error": "..."}. The first message on stdout is the hello:
// the run's length and clock, the settings the module read, the slots, the columns of the trace.
#include "conductor.h"

#include <errno.h>
#include <math.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "bands.h"
#include "calendar.h"
#include "edited_scenario.h"
#include "frame_data.h"
#include "game_process.h"
#include "game_session.h"
#include "message.h"
#include "paths.h"
#include "playback.h"
#include "png_file.h"
#include "process_link.h"
#include "reports.h"
#include "scenario.h"
#include "scratch_dir.h"
#include "sky_picture.h"
#include "trace.h"

namespace studio {

namespace {

using nlohmann::json;

const int kHelloTimeoutMs = 10000;
const double kScoutRestMs = 400;  // quiet after a change before the scout plays ahead again

struct Proc {
    pid_t pid = 0;
    int fd = -1;
    Role role = Role::Snapshot;
    long frames = 0;  // frames played
    int generation = 0;
};

class Conductor {
public:
    explicit Conductor(const WorkerOptions& o) : options_(o) {}
    int Run();

private:
    bool Start(std::string* error);
    void Serve();
    // An answer's payload: one of the picture buffers below, or none.
    struct Payload {
        const uint8_t* data = nullptr;
        size_t size = 0;
    };
    json Handle(const json& request, Payload* payload);
    json Picture(const json& request, Payload* payload);
    json Values(const json& request);
    json Edits(const json& request);
    bool FrameOf(const json& request, long* frame, std::string* error);
    bool Ensure(long frame, std::string* error);
    bool SpawnLive(long frame, std::string* error);
    void StartScout();
    bool AcceptOne(int timeoutMs, Proc* out);
    void Register(const Proc& p);
    void Kill(Proc* p);
    // Waits for the processes killed (or, without `wait`, takes those already gone).
    void Reap(bool wait);
    void Ended(const Proc& p);
    [[noreturn]] void Fail(const Proc& p, int status);
    std::vector<pollfd> Watched();

    WorkerOptions options_;
    sim::GameSession session_;
    EditedScenario scenario_;
    std::unique_ptr<sim::Playback> playback_;
    std::vector<double> clock_;
    sim::ScratchDir linkDir_;
    LinkListener listener_;
    GameWorld world_;
    int generation_ = 0;
    Proc live_, scout_;
    bool scoutDone_ = false;
    double scoutDue_ = 0;             // when a scout is to start after changes; 0: none due
    std::map<long, Proc> snapshots_;  // by frames played
    std::vector<pid_t> dying_;        // killed, not yet reaped
    FrameData last_;                  // the frame the live process handed over last
    sim::Image image_;                // the picture drawn last, and its encodings
    std::vector<uint8_t> rgba_, png_;
    uint8_t* shared_ = nullptr;  // the server's memory for raw pictures, or null
    size_t sharedBytes_ = 0;
    int lastGeneration_ = -1;
    long requestFrame_ = -1;  // what the live process is playing to, for a report of its end
};

double Milliseconds() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec * 1e-6;
}

// A message's header as JSON; an object, or null when it is not one.
json Header(const Message& m) {
    json h = json::parse(m.header, nullptr, false);
    return h.is_object() ? h : json();
}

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
    playback_.reset(new sim::Playback(scenario_.events(), options_.fps));
    clock_ = RunClock(scenario_);
    if (options_.pictureFd >= 0) {
        // Not handed on to the game processes: only this one draws.
        struct stat st;
        void* map = MAP_FAILED;
        if (fstat(options_.pictureFd, &st) == 0 && st.st_size > 0)
            map = mmap(nullptr, st.st_size, PROT_READ | PROT_WRITE, MAP_SHARED, options_.pictureFd, 0);
        if (map != MAP_FAILED && madvise(map, st.st_size, MADV_DONTFORK) == 0) {
            shared_ = static_cast<uint8_t*>(map);
            sharedBytes_ = st.st_size;
        } else if (map != MAP_FAILED) {
            munmap(map, st.st_size);
        }
        close(options_.pictureFd);
    }
    if (!linkDir_.Create(error) || !listener_.Open(common::JoinPath(linkDir_.path(), "link"), error)) return false;
    world_ = {&session_, &scenario_, playback_.get(), listener_.path(), getpid(), 0, reaper};
    StartScout();

    json hello = {{"op", "hello"},
                  {"pid", (long)getpid()},
                  {"frames", scenario_.frames()},
                  {"fps", options_.fps},
                  {"clock", ClockJumps(clock_, options_.fps)},
                  {"columns", sim::TraceColumns()},
                  {"settings", SettingsReport()},
                  {"settingsAdded", session_.settingsAdded()},
                  {"slots", SlotsReport()},
                  {"dome", session_.hasDome()},
                  {"scenario", scenario_.path()}};
    if (!WriteMessage(1, hello.dump())) {
        *error = "the server has gone";
        return false;
    }
    return true;
}

std::vector<pollfd> Conductor::Watched() {
    std::vector<pollfd> fds = {{0, POLLIN, 0}, {listener_.fd(), POLLIN, 0}};
    if (live_.fd >= 0) fds.push_back({live_.fd, POLLIN, 0});
    if (scout_.fd >= 0) fds.push_back({scout_.fd, POLLIN, 0});
    for (const auto& s : snapshots_) fds.push_back({s.second.fd, POLLIN, 0});
    return fds;
}

void Conductor::Serve() {
    for (;;) {
        Reap(false);
        if (scoutDue_ > 0 && Milliseconds() >= scoutDue_) {
            scoutDue_ = 0;
            StartScout();
        }
        int timeout = dying_.empty() ? -1 : 100;
        if (scoutDue_ > 0) timeout = std::max(1, (int)(scoutDue_ - Milliseconds()) + 1);
        std::vector<pollfd> fds = Watched();
        if (poll(fds.data(), fds.size(), timeout) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents) {
            Proc p;
            if (AcceptOne(0, &p)) Register(p);
        }
        for (size_t i = 2; i < fds.size(); i++) {
            if (!fds[i].revents) continue;
            // A game process speaks only when asked, except the scout at its end; anything else
            // is its end.
            Proc* p = fds[i].fd == live_.fd ? &live_ : fds[i].fd == scout_.fd ? &scout_ : nullptr;
            long snapshot = -1;
            if (!p) {
                for (auto& s : snapshots_) {
                    if (s.second.fd == fds[i].fd) {
                        p = &s.second;
                        snapshot = s.first;
                    }
                }
            }
            if (!p) continue;
            Message m;
            if (ReadMessage(p->fd, &m)) {
                if (p == &scout_ && Header(m).value("op", "") == "done") scoutDone_ = true;
                continue;
            }
            Proc gone = *p;
            if (p == &live_ || p == &scout_) {
                p->fd = -1;
                p->pid = 0;
            } else {
                snapshots_.erase(snapshot);
            }
            Ended(gone);
        }
        if (fds[0].revents) {
            Message m;
            if (!ReadMessage(0, &m)) return;  // the server has gone
            json request = Header(m);
            Payload payload;
            json answer = request.is_null() ? json{{"error", "a request is a JSON object"}} : Handle(request, &payload);
            if (!WriteMessage(1, answer.dump(), payload.data, payload.size)) return;
        }
    }
}

json Conductor::Handle(const json& request, Payload* payload) {
    std::string op = request.value("op", "");
    if (op == "picture") return Picture(request, payload);
    if (op == "frame") return Values(request);
    if (op == "edits") return Edits(request);
    if (op == "scenario") return {{"text", scenario_.SavedText()}, {"path", scenario_.path()}};
    if (op == "status") {
        return {{"live", live_.fd >= 0 ? json(live_.frames) : json()},
                {"snapshots", snapshots_.size()},
                {"scoutDone", scoutDone_},
                {"keepsSnapshots", world_.reaper},
                {"generation", generation_}};
    }
    return {{"error", "no such request: " + op}};
}

bool Conductor::FrameOf(const json& request, long* frame, std::string* error) {
    if (request.contains("at")) {
        if (!request["at"].is_number_integer()) {
            *error = "at: a clock time";
            return false;
        }
        int minute = request["at"].get<int>();
        *frame = FrameAtClock(clock_, minute);
        if (*frame < 0) {
            char text[64];
            snprintf(text, sizeof text, "at: the clock never shows %02d:%02d in this run", minute / 60, minute % 60);
            *error = text;
            return false;
        }
        return true;
    }
    *frame = request.value("frame", 0L);
    if (*frame < 0 || *frame >= scenario_.frames()) {
        *error = "frame: 0 to " + std::to_string(scenario_.frames() - 1);
        return false;
    }
    return true;
}

json Conductor::Picture(const json& request, Payload* payload) {
    long frame;
    std::string error;
    const double start = Milliseconds();
    if (!FrameOf(request, &frame, &error) || !Ensure(frame, &error)) return {{"error", error}};
    const double played = Milliseconds();
    int width = request.value("width", 640), height = request.value("height", 360);
    if (width < 16 || height < 16 || width > 4096 || height > 4096) return {{"error", "width, height: 16 to 4096"}};
    sim::View view = sim::PreviewView();
    view.yawDegrees = request.value("yaw", 0.0f);
    view.pitchDegrees = request.value("pitch", view.pitchDegrees);
    view.fovYDegrees = request.value("fov", view.fovYDegrees);
    sim::DrawSky(last_.draws, last_.day, last_.state.farClip, view, width, height, &image_);
    if (request.value("caption", true)) sim::Caption(&image_, sim::CaptionText(last_.state));
    std::string format = request.value("format", "png");
    const size_t bytes = (size_t)width * height * 4;
    const bool shared = format != "png" && bytes <= sharedBytes_;
    if (shared)
        image_.ToRgba8(shared_);
    else
        image_.ToRgba8(&rgba_);
    const double drawn = Milliseconds();
    if (format == "png") {
        if (!common::EncodePng(rgba_.data(), width, height, &png_)) return {{"error", "cannot encode the picture"}};
        *payload = {png_.data(), png_.size()};
    } else {
        format = "rgba";
        if (!shared) *payload = {rgba_.data(), rgba_.size()};
    }
    // Where the time went, for the benchmarks.
    json ms = {{"play", played - start}, {"draw", drawn - played}, {"encode", Milliseconds() - drawn}};
    json answer = {{"frame", frame},   {"clock", sim::FormatClock(last_.state.clock)},
                   {"width", width},   {"height", height},
                   {"format", format}, {"ms", ms}};
    if (shared) answer["shared"] = bytes;
    return answer;
}

json Conductor::Values(const json& request) {
    long frame;
    std::string error;
    if (!FrameOf(request, &frame, &error) || !Ensure(frame, &error)) return {{"error", error}};
    return {{"frame", frame},
            {"clock", sim::FormatClock(last_.state.clock)},
            {"caption", sim::CaptionText(last_.state)},
            {"month", last_.state.month},
            {"fields", sim::TraceFields(frame, last_.state, last_.day, last_.skipped, last_.draws)}};
}

json Conductor::Edits(const json& request) {
    long from = 0;
    std::string error;
    if (!request.contains("edits") || !request["edits"].is_string()) return {{"error", "edits: scenario lines"}};
    if (!scenario_.SetEdits(request["edits"].get<std::string>(), &from, &error)) return {{"error", error}};
    if (from >= scenario_.frames()) return {{"ok", true}, {"from", from}};
    generation_++;
    // Every process that has played the first frame changed is of no more use; those before it
    // go on with the changes.
    for (auto it = snapshots_.begin(); it != snapshots_.end();) {
        if (it->first > from) {
            Kill(&it->second);
            it = snapshots_.erase(it);
        } else {
            it->second.generation = generation_;
            ++it;
        }
    }
    if (live_.fd >= 0 && live_.frames > from) Kill(&live_);
    if (live_.fd >= 0) {
        Message m;
        if (!WriteMessage(live_.fd,
                          json{{"op", "edits"}, {"edits", scenario_.edits()}, {"generation", generation_}}.dump()) ||
            !ReadMessage(live_.fd, &m) || !Header(m).value("ok", false))
            Kill(&live_);
        else
            live_.generation = generation_;
    }
    if (last_.frame >= from)
        last_.frame = -1;
    else
        lastGeneration_ = generation_;
    Kill(&scout_);
    // A new scout once the changes have rested: changes come in bursts (a slider dragged), and
    // the pictures of them come first.
    scoutDue_ = Milliseconds() + kScoutRestMs;
    scoutDone_ = false;
    return {{"ok", true}, {"from", from}};
}

bool Conductor::Ensure(long frame, std::string* error) {
    if (last_.frame == frame && lastGeneration_ == generation_) return true;
    long best = 0;  // this process is the snapshot of frame 0
    for (const auto& s : snapshots_) {
        if (s.first <= frame) best = s.first;
    }
    bool useLive = live_.fd >= 0 && live_.frames <= frame + 1 && live_.frames >= best &&
                   (live_.frames <= frame || last_.frame == frame);
    if (!useLive && !SpawnLive(best, error)) return false;
    requestFrame_ = frame;
    Message m;
    if (!WriteMessage(live_.fd, json{{"op", "play"}, {"frame", frame}}.dump()) || !ReadMessage(live_.fd, &m)) {
        Proc gone = live_;
        live_ = Proc();
        Ended(gone);
        *error = "the live process has gone";
        return false;
    }
    requestFrame_ = -1;
    json h = Header(m);
    if (h.contains("error")) {
        *error = h.value("error", "");
        return false;
    }
    if (!ReadFrame(m.header, m.payload, &last_)) {
        *error = "the live process handed over a broken frame";
        return false;
    }
    live_.frames = frame + 1;
    lastGeneration_ = generation_;
    return true;
}

bool Conductor::SpawnLive(long from, std::string* error) {
    Kill(&live_);
    bool ok;
    if (from == 0) {
        ok = SpawnGameProcess(world_, Role::Live, scenario_.edits(), generation_);
    } else {
        Proc& s = snapshots_[from];
        Message m;
        ok =
            WriteMessage(
                s.fd, json{{"op", "spawn"}, {"role", "live"}, {"edits", scenario_.edits()}, {"generation", generation_}}
                          .dump()) &&
            ReadMessage(s.fd, &m) && Header(m).value("ok", false);
    }
    while (ok) {
        Proc p;
        if (!AcceptOne(kHelloTimeoutMs, &p)) break;
        if (p.role == Role::Live && p.generation == generation_) {
            live_ = p;
            return true;
        }
        Register(p);
    }
    *error = "no live process started";
    return false;
}

void Conductor::StartScout() {
    scoutDone_ = false;
    if (!world_.reaper) return;  // its snapshots could not be waited for
    long from = snapshots_.empty() ? 0 : snapshots_.rbegin()->first;
    if (from == 0) {
        SpawnGameProcess(world_, Role::Scout, scenario_.edits(), generation_);
        return;
    }
    Proc& s = snapshots_[from];
    Message m;
    WriteMessage(
        s.fd,
        json{{"op", "spawn"}, {"role", "scout"}, {"edits", scenario_.edits()}, {"generation", generation_}}.dump());
    ReadMessage(s.fd, &m);
}

bool Conductor::AcceptOne(int timeoutMs, Proc* out) {
    int fd = listener_.Accept(timeoutMs);
    if (fd < 0) return false;
    Message m;
    json hello;
    pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, kHelloTimeoutMs) != 1 || !ReadMessage(fd, &m) || (hello = Header(m)).value("op", "") != "hello") {
        close(fd);
        return false;
    }
    std::string role = hello.value("role", "");
    out->pid = hello.value("pid", 0);
    out->fd = fd;
    out->role = role == "live" ? Role::Live : role == "scout" ? Role::Scout : Role::Snapshot;
    out->frames = hello.value("frames", 0L);
    out->generation = hello.value("generation", -1);
    return true;
}

void Conductor::Register(const Proc& p) {
    Proc q = p;
    if (q.generation != generation_) {
        Kill(&q);  // made before the changes it misses
        return;
    }
    switch (q.role) {
    case Role::Snapshot:
        if (snapshots_.count(q.frames))
            Kill(&q);
        else
            snapshots_[q.frames] = q;
        break;
    case Role::Scout:
        Kill(&scout_);
        scout_ = q;
        break;
    case Role::Live: Kill(&q); break;  // asked for by no one
    }
}

void Conductor::Kill(Proc* p) {
    // Reaped later: a change drops dozens of snapshots, and waiting for each to be gone would
    // keep the picture asked for waiting as long.
    if (p->pid > 0 && kill(p->pid, SIGKILL) == 0) dying_.push_back(p->pid);
    if (p->fd >= 0) close(p->fd);
    *p = Proc();
}

void Conductor::Reap(bool wait) {
    for (auto it = dying_.begin(); it != dying_.end();) {
        int status;
        pid_t r = waitpid(*it, &status, wait ? 0 : WNOHANG);
        if (r == *it || (r < 0 && errno != EINTR))
            it = dying_.erase(it);
        else
            ++it;
    }
}

void Conductor::Ended(const Proc& p) {
    int status = 0;
    if (p.fd >= 0) close(p.fd);
    if (p.pid <= 0) return;
    while (waitpid(p.pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFSIGNALED(status) && !(WIFEXITED(status) && WEXITSTATUS(status) != 0)) return;
    if (p.role == Role::Scout && live_.fd >= 0) {
        // The module ended playing ahead: the frames before serve on from the live process, and
        // the live process itself ends there if it is asked for that far.
        std::string how = WIFSIGNALED(status) ? std::string("killed by SIG") + sigabbrev_np(WTERMSIG(status))
                                              : "ended with status " + std::to_string(WEXITSTATUS(status));
        long last = snapshots_.empty() ? 0 : snapshots_.rbegin()->first;
        fprintf(stderr,
                "celestrova-studio-worker: the module's scout process was %s playing ahead past frame %ld; no "
                "snapshots after it\n",
                how.c_str(), last);
        scoutDone_ = true;
        return;
    }
    Fail(p, status);
}

void Conductor::Fail(const Proc& p, int status) {
    std::string how = WIFSIGNALED(status) ? std::string("killed by ") + sigabbrev_np(WTERMSIG(status))
                                          : "ended with status " + std::to_string(WEXITSTATUS(status));
    long frame = p.role == Role::Live && requestFrame_ >= 0 ? requestFrame_ : p.frames;
    std::string what = p.role == Role::Live    ? "playing to frame " + std::to_string(frame)
                       : p.role == Role::Scout ? "playing ahead"
                                               : "waiting at frame " + std::to_string(p.frames);
    fprintf(stderr, "celestrova-studio-worker: the module's %s process was %s, %s\n", RoleName(p.role), how.c_str(),
            what.c_str());
    json report = {{"op", "crash"},
                   {"role", RoleName(p.role)},
                   {"signal", WIFSIGNALED(status) ? json(std::string("SIG") + sigabbrev_np(WTERMSIG(status))) : json()},
                   {"status", WIFEXITED(status) ? json(WEXITSTATUS(status)) : json()},
                   {"what", what}};
    WriteMessage(1, report.dump());
    Kill(&live_);
    Kill(&scout_);
    for (auto& s : snapshots_) Kill(&s.second);
    Reap(true);
    fflush(stderr);
    // The scratch folders go with the process's objects.
    throw 70;
}

int Conductor::Run() {
    std::string error;
    if (!Start(&error)) {
        fprintf(stderr, "celestrova-studio-worker: %s\n", error.c_str());
        return 2;
    }
    try {
        Serve();
    } catch (int status) {
        return status;
    }
    Kill(&live_);
    Kill(&scout_);
    for (auto& s : snapshots_) Kill(&s.second);
    Reap(true);
    return 0;
}

}  // namespace

int RunConductor(const WorkerOptions& options) {
    signal(SIGPIPE, SIG_IGN);
    // The pictures are drawn on every core the worker may run on (the studio is meant for two).
    cpu_set_t cpus;
    int cores = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 1;
    sim::SetBandThreads(std::min(cores, 4));
    Conductor conductor(options);
    return conductor.Run();
}

}  // namespace studio
