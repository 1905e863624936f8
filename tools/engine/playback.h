// The scenario played frame by frame: the state the simulated game holds at each frame, as the
// scenario's events leave it, and the game time passed at once (time skips) before the frame.
// No game is driven here; a game session takes what each frame brings.
#pragma once

#include <stdint.h>

#include <vector>

#include "scenario.h"

namespace sim {

// What the simulated game holds, as the scenario leaves it.
struct GameState {
    double clock = 0.0;  // minutes since midnight of the first day; never wraps
    int month = 7;
    int oldWeather = 0, newWeather = 0;
    float interpolation = 0.0f;
    int forced = 0xFFFF;  // none
    int region = 0;
    float wind = 0.0f;
    float underWater = 0.0f;
    float farClip = 1800.0f;
    bool autoStep = true;
    float timeStep = 0.0f;
    float timeScale = 1.0f;
    float gate = 0.0f;
    bool extraColour = false;
    uint8_t cheats[111] = {};
    // A cross-fade in progress.
    bool fading = false;
    long fadeStart = 0, fadeSpan = 1;
};

// One frame of the scenario.
struct FrameInput {
    long frame = 0;
    GameState state;
    std::vector<uint32_t> skips;  // game minutes passed at once before the frame, in the order given
    long skipped = 0;             // their sum
};

class Playback {
public:
    // `events` must outlive the playback and be in time order at `fps`.
    Playback(const std::vector<ScenarioEvent>& events, int fps);

    // The next frame: its events applied (none past an "end"), its cross-fade moved on.
    const FrameInput& Next();
    // Goes on with `events` in place of the events so far, which must be the same before the next
    // frame (a scenario changed from that frame on).
    void UseEvents(const std::vector<ScenarioEvent>& events);
    // Frames given out so far.
    long frames() const { return frame_; }
    // The frame of the scenario's "end" once it has been reached, else -1.
    long endFrame() const { return endFrame_; }
    int fps() const { return fps_; }

private:
    const std::vector<ScenarioEvent>* events_;
    int fps_;
    FrameInput input_;
    double clockBase_ = 0.0;  // the clock runs on from its last jump
    long clockFrame_ = 0;
    size_t next_ = 0;
    long frame_ = 0;
    long endFrame_ = -1;
};

// Whether a clock time of day (minutes) lies in (previous, current], or is the first frame's own
// (previous below 0): the frame at which a picture of that clock time is taken.
bool Reached(double previous, double current, int minute);

}  // namespace sim
