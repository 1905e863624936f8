// The worker's game processes, each a fork of the process that loaded the module, connected to
// that first process (the conductor) by a link:
//   live      plays forward on request and hands over each frame asked for;
//   scout     plays ahead through the run without pictures, leaving a snapshot every few frames;
//   snapshot  waits at its frame until the conductor asks it for a live process or a scout.
// A process told to become one of these never returns: it ends with _exit, so that nothing of
// the conductor's (its scratch folders) is undone by it.
#pragma once

#include <sys/types.h>

#include <string>

#include "edited_scenario.h"
#include "game_session.h"
#include "playback.h"

namespace studio {

// Frames between two snapshots the scout leaves.
const long kSnapshotEvery = 450;

enum class Role { Live, Scout, Snapshot };
const char* RoleName(Role role);

// What every game process holds: the loaded game, the scenario with the changes it was told of,
// and how far it has played.
struct GameWorld {
    sim::GameSession* session;
    EditedScenario* scenario;
    sim::Playback* playback;
    std::string linkPath;  // the conductor's listener
    pid_t conductor;
    int generation = 0;  // of the changes it plays
    bool reaper = true;  // the conductor is the reaper of every process; else only its own are
};

// Forks a process of `role` at the world's frame, first taking the changes `edits` of
// `generation`. Returns in the caller only (false when it cannot fork).
bool SpawnGameProcess(GameWorld world, Role role, const std::string& edits, int generation);

}  // namespace studio
