// The conductor's game processes and what becomes of them: the live process a frame is played on,
// the scout that plays ahead and leaves snapshots, and the snapshots a live process starts from
// near any frame; which processes a change drops; and a process the module ends, which is the
// worker's end (a crash, reported to the server), except for the scout while a live process serves.
#pragma once

#include <poll.h>
#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

#include "edited_scenario.h"
#include "frame_data.h"
#include "game_process.h"
#include "game_session.h"
#include "message.h"
#include "operations.h"
#include "playback.h"
#include "process_link.h"
#include "run_curves.h"
#include "scratch_dir.h"

namespace studio {

class GameProcesses {
public:
    GameProcesses() = default;
    ~GameProcesses() { EndAll(); }
    GameProcesses(const GameProcesses&) = delete;
    GameProcesses& operator=(const GameProcesses&) = delete;

    // Listens for the game processes of the loaded game and starts the scout; `reaper`: this
    // process is the reaper of every process it starts (else it keeps no snapshots). False with
    // one line in *error.
    bool Start(sim::GameSession* session, EditedScenario* scenario, sim::Playback* playback, bool reaper,
               std::string* error);

    // The frame `frame` as a live process played it (the one played last, if it is that one);
    // null with the reason in *error.
    const FrameData* Play(long frame, std::string* error);
    // The scenario's changes were set, the first frame they change being `from`: every process
    // past it is dropped, the others go on with the changes, and a scout starts once they rest.
    void Changed(long from);

    // The descriptors to wait on (appended to *fds), how long to wait at most (-1: no end), and
    // what to make of them once the wait is over (`fds` from index `first` on): a new process, the
    // scout's last word, a process's end.
    void Watch(std::vector<pollfd>* fds) const;
    int WaitMs() const;
    void Heard(const std::vector<pollfd>& fds, size_t first);
    // Reaps what was killed and starts a scout that is due; before every wait.
    void Tend();

    protocol::StatusAnswer Status() const;
    // The curves of the frames the scouts have played so far.
    const RunCurves& curves() const { return curves_; }
    int generation() const { return generation_; }
    // Whether the module ended a game process, and how: the worker ends then.
    bool crashed() const { return crashed_; }
    const protocol::Crash& crash() const { return crash_; }

    // Ends every game process and waits for them.
    void EndAll();

private:
    struct Proc {
        pid_t pid = 0;
        int fd = -1;
        Role role = Role::Snapshot;
        long frames = 0;  // frames played
        int generation = 0;
    };

    // A message of the scout's: its rows of the curves, or its end.
    void Heard(const Message& fromScout);
    bool SpawnLive(long from, std::string* error);
    void StartScout();
    // Asks the snapshot at `from` for a process of `role`; false when it cannot.
    bool AskSnapshot(long from, Role role);
    bool AcceptOne(int timeoutMs, Proc* out);
    void Register(const Proc& p);
    void Kill(Proc* p);
    // Waits for the processes killed (or, without `wait`, takes those already gone).
    void Reap(bool wait);
    void Ended(const Proc& p);
    void Crashed(const Proc& p, int status);

    sim::ScratchDir linkDir_;
    LinkListener listener_;
    GameWorld world_ = {};
    int generation_ = 0;
    Proc live_, scout_;
    bool scoutDone_ = false;
    double scoutDue_ = 0;             // when a scout is to start after changes; 0: none due
    std::map<long, Proc> snapshots_;  // by frames played
    std::vector<pid_t> dying_;        // killed, not yet reaped
    FrameData last_;                  // the frame the live process handed over last
    int lastGeneration_ = -1;
    RunCurves curves_;
    long requestFrame_ = -1;  // what the live process is playing to, for a report of its end
    bool crashed_ = false;
    protocol::Crash crash_;
};

}  // namespace studio
