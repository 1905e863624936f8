// The game processes' loops. Each begins by connecting to the conductor and saying who it is
// ("hello": role, pid, frames played, generation of the changes), then does its role's work. A
// broken link means the conductor has gone: the process ends.
#include "game_process.h"

#include <poll.h>
#include <stdio.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <vector>

#include "frame_data.h"
#include "message.h"
#include "process_link.h"
#include "run_curves.h"

namespace studio {

namespace {

using nlohmann::json;

// Forks the game processes and runs them. SpawnGameProcess forks, and the new process takes its
// changes, connects, says hello and enters the loop of its role, which ends only through Quit. A
// scout forks snapshots as it plays, and a snapshot forks live processes or scouts from the frame
// it stands at. Each works on its own copy of the world after the fork, so playing or changing it
// leaves the forking process as it was.
[[noreturn]] void Quit(int status) {
    fflush(stderr);
    _exit(status);
}

// A failed write ends the process, so callers need no check of their own.
void Say(int link, const json& header, const std::string& payload = std::string()) {
    if (!WriteMessage(link, header.dump(), payload.data(), payload.size())) Quit(0);
}

// Moves the playback and the session on together by one frame. They must stay in step, as the
// session is given the input the playback has just worked out.
FrameData PlayOne(GameWorld& w) {
    const sim::FrameInput& in = w.playback->Next();
    FrameData d;
    d.frame = in.frame;
    d.state = in.state;
    d.skipped = in.skipped;
    sim::FrameResult r = w.session->Play(in, w.scenario->fps());
    d.day = r.day;
    d.draws = std::move(r.draws);
    return d;
}

// Plays frames until `frame` has been played, keeping the draws of the last one only.
void PlayTo(GameWorld& w, long frame, FrameData* last) {
    while (w.playback->frames() <= frame) {
        if (w.playback->frames() == frame)
            *last = PlayOne(w);
        else
            PlayOne(w);
    }
}

// The playback and the generation change only after the new set has been accepted; a refused set
// leaves both alone.
bool TakeEdits(GameWorld& w, const std::string& edits, int generation, std::string* error) {
    long from = 0;
    if (!w.scenario->SetEdits(edits, &from, error)) return false;
    w.playback->UseEvents(w.scenario->events());
    w.generation = generation;
    return true;
}

[[noreturn]] void Live(GameWorld& w, int link) {
    FrameData last;
    for (;;) {
        Message m;
        if (!ReadMessage(link, &m)) Quit(0);
        json request = json::parse(m.header, nullptr, false);
        std::string op = request.value("op", "");
        if (op == "play") {
            long frame = request.value("frame", -1L);
            // Play only goes forward. After 450 frames played, a request for frame 448 gets an
            // error, and the process goes on serving.
            if (frame < w.playback->frames() - 1 || frame >= w.scenario->frames()) {
                Say(link, {{"error", "frame " + std::to_string(frame) + " is behind or past this process"}});
                continue;
            }
            if (frame != last.frame) PlayTo(w, frame, &last);
            Say(link, json::parse(FrameHeader(last)), FramePayload(last));
        } else if (op == "edits") {
            std::string error;
            if (!TakeEdits(w, request.value("edits", ""), request.value("generation", 0), &error))
                Say(link, {{"error", error}});
            else
                Say(link, {{"ok", true}, {"frames", w.playback->frames()}});
        } else {
            Quit(0);
        }
    }
}

// Never plays a frame itself, so it can be asked again and again for processes that start at the
// same point. The changes and generation come with each request and are taken by the new process
// alone.
[[noreturn]] void Snapshot(GameWorld& w, int link) {
    for (;;) {
        Message m;
        if (!ReadMessage(link, &m)) Quit(0);
        json request = json::parse(m.header, nullptr, false);
        if (request.value("op", "") != "spawn") Quit(0);
        std::string role = request.value("role", "");
        Role r = role == "scout" ? Role::Scout : Role::Live;
        // Tells only whether the fork worked; the new process announces itself over its own link.
        bool ok = SpawnGameProcess(w, r, request.value("edits", ""), request.value("generation", 0));
        Say(link, {{"ok", ok}});
    }
}

// The curves' rows of the frames played since the last hand-over.
struct Rows {
    long from = 0;
    std::vector<float> values;

    void Send(GameWorld& w, int link, long played) {
        const long count = played - from;
        if (count <= 0) return;
        std::string payload(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(float));
        Say(link, {{"op", "rows"}, {"from", from}, {"count", count}, {"generation", w.generation}}, payload);
        from = played;
        values.clear();
    }
};

[[noreturn]] void Scout(GameWorld& w, int link) {
    // Behind the live process in the queue for the cores: a picture asked for comes first.
    if (nice(10) == -1) {
    }
    const long frames = w.scenario->frames();
    const size_t columns = CurveColumns().size();
    Rows rows;
    rows.from = w.playback->frames();
    rows.values.reserve(kSnapshotEvery * columns);
    while (w.playback->frames() < frames) {
        FrameData d = PlayOne(w);
        rows.values.resize(rows.values.size() + columns);
        CurveRow(d, rows.values.data() + rows.values.size() - columns);
        long played = w.playback->frames();
        if (played % kSnapshotEvery == 0 && played < frames) {
            // The rows before the snapshot go first: a scout started from it later plays on from there.
            rows.Send(w, link, played);
            // Without a reaper the snapshots could not be waited for: this scout plays the curves only.
            if (w.reaper && !SpawnGameProcess(w, Role::Snapshot, w.scenario->edits(), w.generation)) Quit(3);
        }
        // A message (or the link's end) means: stop.
        if (played % 64 == 0) {
            pollfd p = {link, POLLIN, 0};
            if (poll(&p, 1, 0) != 0) Quit(0);
        }
    }
    rows.Send(w, link, frames);
    Say(link, {{"op", "done"}, {"frames", frames}});
    Quit(0);
}

}  // namespace

const char* RoleName(Role role) {
    switch (role) {
    case Role::Live: return "live";
    case Role::Scout: return "scout";
    case Role::Snapshot: return "snapshot";
    }
    return "";
}

bool SpawnGameProcess(GameWorld w, Role role, const std::string& edits, int generation) {
    int forked = w.reaper ? DetachedFork(w.conductor) : OwnFork();
    // The caller returns here with true or false; only the new process, which got 0, goes on.
    if (forked != 0) return forked > 0;
    // The new process.
    std::string error;
    // Before the hello, so that the generation it reports is the one it will play.
    if (!TakeEdits(w, edits, generation, &error)) {
        fprintf(stderr, "celestrova-studio-worker: %s\n", error.c_str());
        Quit(3);
    }
    int link = LinkConnect(w.linkPath);
    if (link < 0) Quit(0);
    Say(link, {{"op", "hello"},
               {"role", RoleName(role)},
               {"pid", (long)getpid()},
               {"frames", w.playback->frames()},
               {"generation", w.generation}});
    switch (role) {
    case Role::Live: Live(w, link);
    case Role::Scout: Scout(w, link);
    case Role::Snapshot: Snapshot(w, link);
    }
    Quit(0);
}

}  // namespace studio
