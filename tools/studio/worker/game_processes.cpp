// A game process speaks only when asked, except the scout at its end; anything else on its link
// is its end. Processes killed are reaped later, between requests.
#include "game_processes.h"

#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "message.h"
#include "milliseconds.h"
#include "paths.h"

namespace studio {

namespace {

using nlohmann::json;

// Milliseconds, used twice: for a new process to connect while SpawnLive waits, and for its hello
// once it has connected.
const int kHelloTimeoutMs = 10000;
const double kScoutRestMs = 400;  // quiet after a change before the scout plays ahead again

json Header(const Message& m) { return protocol::ParseHeader(m.header); }

// sigabbrev_np gives the signal without its SIG, so a segmentation fault reads "killed by SIGSEGV"
// with the prefix "SIG" and "killed by SEGV" with an empty one.
std::string EndedHow(int status, const char* signalPrefix) {
    return WIFSIGNALED(status) ? std::string("killed by ") + signalPrefix + sigabbrev_np(WTERMSIG(status))
                               : "ended with status " + std::to_string(WEXITSTATUS(status));
}

}  // namespace

// The order matters: the listener's path goes into world_, which every fork is handed, and
// StartScout reads how far the curves reach, so both must be set before it.
bool GameProcesses::Start(sim::GameSession* session, EditedScenario* scenario, sim::Playback* playback, bool reaper,
                          std::string* error) {
    if (!linkDir_.Create(error) || !listener_.Open(common::JoinPath(linkDir_.path(), "link"), error)) return false;
    world_ = {session, scenario, playback, listener_.path(), getpid(), 0, reaper};
    curves_.Reset(scenario->frames());
    StartScout();
    return true;
}

// The listener goes in first because Heard takes fds[first] for it; the others are found again by
// descriptor, so their order is free.
void GameProcesses::Watch(std::vector<pollfd>* fds) const {
    fds->push_back({listener_.fd(), POLLIN, 0});
    if (live_.fd >= 0) fds->push_back({live_.fd, POLLIN, 0});
    if (scout_.fd >= 0) fds->push_back({scout_.fd, POLLIN, 0});
    for (const auto& s : snapshots_) fds->push_back({s.second.fd, POLLIN, 0});
}

int GameProcesses::WaitMs() const {
    // The cast cuts the fraction off, so 1 is added lest the wait end before the scout is due:
    // 250.7 ms left gives 251. One overdue by 5.3 ms gives -4, raised to 1, since a negative wait
    // would have no end.
    if (scoutDue_ > 0) return std::max(1, (int)(scoutDue_ - Milliseconds()) + 1);
    // While killed processes are still to be reaped the wait ends every 100 ms, so that Tend can
    // try them again.
    return dying_.empty() ? -1 : 100;
}

void GameProcesses::Tend() {
    Reap(false);
    if (scoutDue_ > 0 && Milliseconds() >= scoutDue_) {
        scoutDue_ = 0;
        StartScout();
    }
}

void GameProcesses::Heard(const std::vector<pollfd>& fds, size_t first) {
    if (fds[first].revents) {
        Proc p;
        if (AcceptOne(0, &p)) Register(p);
    }
    // Stops at the first crash, so that a second process's end in the same round does not
    // overwrite its report.
    for (size_t i = first + 1; i < fds.size() && !crashed_; i++) {
        if (!fds[i].revents) continue;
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
        // Register may just have put a new scout in the old one's place and closed the old
        // descriptor, which then matches no process here.
        if (!p) continue;
        Message m;
        if (ReadMessage(p->fd, &m)) {
            if (p == &scout_) Heard(m);
            continue;
        }
        // Copied first: p points into the member or map entry emptied next, and Ended still needs
        // its pid, descriptor and role.
        Proc gone = *p;
        if (p == &live_ || p == &scout_) {
            p->fd = -1;
            p->pid = 0;
        } else {
            snapshots_.erase(snapshot);
        }
        Ended(gone);
    }
}

void GameProcesses::Heard(const Message& fromScout) {
    json h = Header(fromScout);
    const std::string op = h.value("op", "");
    if (op == "done") scoutDone_ = true;
    // Rows played with earlier changes are dropped, as they would mix two versions of the run in
    // one set of curves.
    if (op != "rows" || h.value("generation", -1) != generation_) return;
    const long from = h.value("from", -1L), count = h.value("count", -1L);
    // The payload must be exactly count rows of one float per column: with 5 columns, 90 rows are
    // 90 * 5 * 4 = 1800 bytes. Anything else is ignored.
    if (count < 0 || fromScout.payload.size() != (size_t)count * CurveColumns().size() * sizeof(float)) return;
    std::vector<float> rows((size_t)count * CurveColumns().size());
    if (!rows.empty()) memcpy(rows.data(), fromScout.payload.data(), fromScout.payload.size());
    curves_.Take(from, count, rows.data());
}

const FrameData* GameProcesses::Play(long frame, std::string* error) {
    if (last_.frame == frame && lastGeneration_ == generation_) return &last_;
    long best = 0;  // the conductor is the snapshot of frame 0
    // The map runs in ascending order, so the last match is the nearest: with snapshots at 450,
    // 900 and 1350, frame 1000 starts from 900.
    for (const auto& s : snapshots_) {
        if (s.first <= frame) best = s.first;
    }
    // A process only plays forward, and frames is the number of the next frame it would play. With
    // the live process at 701 and snapshots at 450 and 900, frame 800 is played on from 701, frame
    // 1000 starts anew from 900 (less to play), and frame 600 starts anew from 450.
    bool useLive = live_.fd >= 0 && live_.frames <= frame + 1 && live_.frames >= best &&
                   (live_.frames <= frame || last_.frame == frame);
    if (!useLive && !SpawnLive(best, error)) return nullptr;
    // Kept until the answer is in, so that Crashed can name the frame being played if the process
    // ends on the way.
    requestFrame_ = frame;
    Message m;
    if (!WriteMessage(live_.fd, json{{"op", "play"}, {"frame", frame}}.dump()) || !ReadMessage(live_.fd, &m)) {
        Proc gone = live_;
        live_ = Proc();
        Ended(gone);
        *error = "the live process has gone";
        return nullptr;
    }
    requestFrame_ = -1;
    if (protocol::IsError(Header(m), error)) return nullptr;
    if (!ReadFrame(m.header, m.payload, &last_)) {
        *error = "the live process handed over a broken frame";
        return nullptr;
    }
    live_.frames = frame + 1;
    lastGeneration_ = generation_;
    return &last_;
}

void GameProcesses::Changed(long from) {
    generation_++;
    // Every process that has played the first frame changed is of no more use; those before it
    // go on with the changes.
    for (auto it = snapshots_.begin(); it != snapshots_.end();) {
        // A snapshot at N has played frames 0 to N - 1. For a change from frame 900, the one at
        // 900 stays and the one at 1350 goes.
        if (it->first > from) {
            Kill(&it->second);
            it = snapshots_.erase(it);
        } else {
            // Only noted here: a snapshot is sent the edits themselves when AskSnapshot next asks
            // it for a process.
            it->second.generation = generation_;
            ++it;
        }
    }
    if (live_.fd >= 0 && live_.frames > from) Kill(&live_);
    if (live_.fd >= 0) {
        // The live process plays on itself, so it must take the edits now; if it doesn't confirm
        // them it is killed, and the next Play that needs one starts another.
        Message m;
        if (!WriteMessage(
                live_.fd,
                json{{"op", "edits"}, {"edits", world_.scenario->edits()}, {"generation", generation_}}.dump()) ||
            !ReadMessage(live_.fd, &m) || !Header(m).value("ok", false))
            Kill(&live_);
        else
            live_.generation = generation_;
    }
    curves_.Drop(from);
    // A frame before the change looks the same under the new generation, so it is marked as
    // current and Play can still return it without playing.
    if (last_.frame >= from)
        last_.frame = -1;
    else
        lastGeneration_ = generation_;
    Kill(&scout_);
    // A new scout once the changes have rested: changes come in bursts (a slider dragged), and
    // the pictures of them come first.
    scoutDue_ = Milliseconds() + kScoutRestMs;
    scoutDone_ = false;
}

protocol::StatusAnswer GameProcesses::Status() const {
    protocol::StatusAnswer s;
    s.live = live_.fd >= 0 ? live_.frames : -1;
    s.snapshots = snapshots_.size();
    s.scoutDone = scoutDone_;
    s.keepsSnapshots = world_.reaper;
    s.generation = generation_;
    s.curves = curves_.through();
    return s;
}

// `from` must be a key of snapshots_, since the lookup would otherwise insert an empty entry. The
// answer comes from the snapshot; the new process makes itself known separately, by connecting to
// the listener.
bool GameProcesses::AskSnapshot(long from, Role role) {
    Message m;
    const int fd = snapshots_[from].fd;
    return WriteMessage(fd, json{{"op", "spawn"},
                                 {"role", RoleName(role)},
                                 {"edits", world_.scenario->edits()},
                                 {"generation", generation_}}
                                .dump()) &&
           ReadMessage(fd, &m) && Header(m).value("ok", false);
}

bool GameProcesses::SpawnLive(long from, std::string* error) {
    Kill(&live_);
    bool ok = from == 0 ? SpawnGameProcess(world_, Role::Live, world_.scenario->edits(), generation_)
                        : AskSnapshot(from, Role::Live);
    // A scout or its snapshots may connect before the live process does. They are registered as
    // usual and the wait begins again with its full timeout.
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

void GameProcesses::StartScout() {
    scoutDone_ = false;
    // From the last snapshot whose frames the curves hold already (without a reaper there are
    // none: the scout plays the curves from frame 0, and leaves no snapshots).
    long from = 0;
    // With curves through frame 1000 and snapshots at 900 and 1350, the scout starts from 900;
    // from 1350 it would leave a gap in the curves.
    for (const auto& s : snapshots_) {
        if (s.first <= curves_.through()) from = s.first;
    }
    if (from == 0)
        SpawnGameProcess(world_, Role::Scout, world_.scenario->edits(), generation_);
    else
        AskSnapshot(from, Role::Scout);
}

bool GameProcesses::AcceptOne(int timeoutMs, Proc* out) {
    int fd = listener_.Accept(timeoutMs);
    if (fd < 0) return false;
    Message m;
    json hello;
    pollfd p = {fd, POLLIN, 0};
    // The poll bounds the wait for a process that connects and then says nothing, which would
    // otherwise hold up the conductor in ReadMessage.
    if (poll(&p, 1, kHelloTimeoutMs) != 1 || !ReadMessage(fd, &m) || (hello = Header(m)).value("op", "") != "hello") {
        close(fd);
        return false;
    }
    std::string role = hello.value("role", "");
    out->pid = hello.value("pid", 0);
    out->fd = fd;
    out->role = role == "live" ? Role::Live : role == "scout" ? Role::Scout : Role::Snapshot;
    out->frames = hello.value("frames", 0L);
    // A hello without a generation gets -1, which matches none, so Register kills the process.
    out->generation = hello.value("generation", -1);
    return true;
}

// Takes over the process: it is either stored, its descriptor with it, or killed.
void GameProcesses::Register(const Proc& p) {
    Proc q = p;
    if (q.generation != generation_) {
        Kill(&q);  // made before the changes it misses
        return;
    }
    switch (q.role) {
    case Role::Snapshot:
        // A scout started from 900 can reach 1350 while a snapshot there is still kept; the first
        // one stays.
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

// Only a positive pid is signalled, as kill with 0 would reach the worker's whole process group.
// Emptying *p makes a second Kill of it do nothing.
void GameProcesses::Kill(Proc* p) {
    // Reaped later: a change drops dozens of snapshots, and waiting for each to be gone would
    // keep the picture asked for waiting as long.
    if (p->pid > 0 && kill(p->pid, SIGKILL) == 0) dying_.push_back(p->pid);
    if (p->fd >= 0) close(p->fd);
    *p = Proc();
}

void GameProcesses::Reap(bool wait) {
    for (auto it = dying_.begin(); it != dying_.end();) {
        int status;
        pid_t r = waitpid(*it, &status, wait ? 0 : WNOHANG);
        // An error such as ECHILD means there is nothing left to wait for, so the pid is dropped
        // too; 0 means it is still running.
        if (r == *it || (r < 0 && errno != EINTR))
            it = dying_.erase(it);
        else
            ++it;
    }
}

// Closes and reaps a process whose link has ended, then decides whether that was a crash. Status
// 0, which also stands if waitpid fails, is a plain end; a signal or another status is not.
void GameProcesses::Ended(const Proc& p) {
    int status = 0;
    if (p.fd >= 0) close(p.fd);
    if (p.pid <= 0) return;
    while (waitpid(p.pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFSIGNALED(status) && !(WIFEXITED(status) && WEXITSTATUS(status) != 0)) return;
    if (p.role == Role::Scout && live_.fd >= 0) {
        // The module ended playing ahead: the frames before serve on from the live process, and
        // the live process itself ends there if it is asked for that far.
        long last = snapshots_.empty() ? 0 : snapshots_.rbegin()->first;
        fprintf(stderr,
                "celestrova-studio-worker: the module's scout process was %s playing ahead past frame %ld; no "
                "snapshots after it\n",
                EndedHow(status, "SIG").c_str(), last);
        scoutDone_ = true;
        return;
    }
    Crashed(p, status);
}

void GameProcesses::Crashed(const Proc& p, int status) {
    // A live process's own count stops at its last answer: at 701 and asked for 800, the report
    // says 800.
    long frame = p.role == Role::Live && requestFrame_ >= 0 ? requestFrame_ : p.frames;
    std::string what = p.role == Role::Live    ? "playing to frame " + std::to_string(frame)
                       : p.role == Role::Scout ? "playing ahead"
                                               : "waiting at frame " + std::to_string(p.frames);
    fprintf(stderr, "celestrova-studio-worker: the module's %s process was %s, %s\n", RoleName(p.role),
            EndedHow(status, "").c_str(), what.c_str());
    crash_ = protocol::Crash();
    crash_.role = RoleName(p.role);
    if (WIFSIGNALED(status)) crash_.signal = std::string("SIG") + sigabbrev_np(WTERMSIG(status));
    if (WIFEXITED(status)) crash_.status = WEXITSTATUS(status);
    crash_.what = what;
    crashed_ = true;
}

// All are killed before any is waited for, so they end side by side. The destructor calls this
// too, and after an earlier call finds nothing to do.
void GameProcesses::EndAll() {
    Kill(&live_);
    Kill(&scout_);
    for (auto& s : snapshots_) Kill(&s.second);
    snapshots_.clear();
    Reap(true);
}

}  // namespace studio
