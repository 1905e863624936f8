// The sky frame worked out on the test's side, step by step in another form than the module's
// (double values rounded to float after each step), so that a test compares the module's results
// to the bit and a slip in one of the two does not repeat in the other.
#pragma once

#include <stdint.h>

#include <vector>

// The game's values a frame or the time hook reads.
struct GameValues {
    float timeStep = 1.0f;
    float timeScale = 1.0f;
    float underWater = 0.0f;
    float interpolation = 0.0f;
    float wind = 0.0f;
    uint16_t oldWeather = 0;
    uint16_t newWeather = 0;
    uint16_t forcedWeather = 0;
    uint16_t region = 0;
    uint8_t month = 1;
    uint32_t extraColour = 0;
    int16_t colours[6] = {60, 90, 140, 110, 140, 180};
    float sunHeight = 0.0f;
    uint8_t cheat19 = 0;
    float camera[3] = {10.0f, -20.0f, 30.0f};
    bool cameraMatrix = true;
    float farClip = 1500.0f;
    float gate = 0.0f;
    float dayNight = 0.0f;

    // Gives the stand-in game these values.
    void Apply() const;
};

// The module's tunables, as it holds them.
struct Tunables {
    bool drawAfter;
    int32_t fogType;
    float fogDensityDefault, gameDefaultFogDensity;
    float sizeXY, sizeZ;
    float starsCityAlphaRemove;
    bool windAffects;
    float windRotScale, cloudsRotationSpeed, starsRotationSpeed;
    float multBrightness, nightDarkLimit, minBrightness, multSunrise, cityOrange;
};

// The module's state that lasts from frame to frame.
struct SkyState {
    float increaseRot;
    float fogDensity;
    float inCityFactor;
    bool inUse[21];
    const void* texture[21];
    float rotation[21];
};

struct ModelDraw {
    int slot;    // whose texture and rotation
    bool stars;  // the stars pass (full ambient), else a weather pass
    const void* texture;
    float scale[3];
    float rotation;
    int alpha;
};

struct ModelFrame {
    SkyState after;
    float oldScale[3], newScale[3], starsScale[3];
    float colour[4];
    std::vector<ModelDraw> draws;
};

// One call of the sky routine: the state before, the game's values, the tunables, the bounding
// radius of the dome and the calendar second the clock gives.
ModelFrame ModelSkyFrame(const SkyState& before, const GameValues& game, const Tunables& t, float radius, uint32_t now);
