// What the fault suites share: the sample sky laid out in the harness folder, and one game
// session (the third stage, frames by day and night, time passed in both ways) with what the
// game saw of it.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "harness.h"

namespace faults {

// The sample sky: textures "day", "rain" and "stars", a manifest giving weather 0 "day", 8
// "rain" and slot 20 "stars", and a dome of 8 segments. Pieces can be left out.
struct Sky {
    bool textures = true;
    bool manifest = true;
    bool dome = true;
};
void WriteSky(ModuleHarness& h, const Sky& sky = Sky());
// Every game tweak on, so that a patch made in a game not hooked would show.
extern const char kAllTweaksOn[];

// One event as the comparison sees it.
struct Seen {
    int kind;
    std::string name;
    intptr_t a, b;
    bool operator==(const Seen& o) const { return kind == o.kind && name == o.name && a == o.a && b == o.b; }
};
void PrintTo(const Seen& s, std::ostream* os);

struct Session {
    uint32_t init3Result;
    std::vector<uint32_t> passTimeResults;
    std::vector<Seen> routines;  // the game's own routines and cloud parts, in order
    int draws;                   // atomic draws
    int renderStates;
    int otherEvents;  // streams, databases, frames, lighting
};

// Runs the third stage, a day frame, a night frame at weather 8, and passes time with the camera
// gate above and at 160, then a last frame; clears the game's records first.
Session RunSession();

}  // namespace faults
