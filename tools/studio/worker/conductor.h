// The worker's first process: it loads the module (and then never plays a frame, so it stays
// the game as it stood at frame 0), answers the server's requests on stdin and stdout, and has
// its game processes play (game_processes.h): a live process for the frames asked for, a scout
// that plays ahead and leaves snapshots, and the snapshots, from which a live process starts near
// any frame. It draws and encodes the pictures itself (picture_maker.h), from the draws a live
// process hands over.
#pragma once

#include "play_options.h"

namespace studio {

struct WorkerOptions {
    sim::PlayOptions play;
    int fps = 30;
    int pictureFd = -1;  // memory shared with the server that raw pictures are written into; -1: none
};

// The worker's status after a game process ended abnormally (the server was told how).
const int kWorkerCrashed = 70;

// Serves until stdin ends: 0; 2 with one line on stderr when the files or the scenario cannot be
// used; kWorkerCrashed after a game process ended abnormally.
int RunConductor(const WorkerOptions& options);

}  // namespace studio
