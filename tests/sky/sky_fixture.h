// A loaded module past the game's init, with a manifest of shared and missing textures and a
// generated dome, and frames run through the clouds hook and checked against the model.
#pragma once

#include <functional>

#include "fake_clock.h"
#include "sky_model.h"
#include "sky_test_util.h"

// Slots: 0 sunny; 1, 2 and 14 clouds; 3 storm; 8 and 16 rain; 20 stars; every other one empty.
extern const char kSkyManifest[];

// Public throughout, so that the cases of a table can set it up and look into it.
class SkyFixture : public ::testing::Test {
public:
    void SetUp() override;

    SkyState ReadState();
    // Sets the module's per-frame state and the slots' marks, rotations and textures.
    void WriteState(const SkyState& s);
    Tunables ReadTunables();
    float Radius();
    const void* Texture(int slot) { return ReadState().texture[slot]; }

    // Runs one frame through the clouds hook at the clock `now`, checks every result against the
    // model and returns the model's frame. The draws the game saw are left in `draws`.
    ModelFrame Frame();
    void CheckFrame(const ModelFrame& m, const Tunables& t);

    ModuleHarness h;
    GameValues game;
    uint32_t now = 1700000000u;
    std::vector<const GtasaEvent*> draws;
};
