// Scenario files: what happens in the simulated game and when, one timed event per line.
//
//   # comment                        (also after an event)
//   TIME EVENT ARGUMENTS
//
// TIME is the run's game time since its first frame, H:MM or H:MM:SS (one game minute per
// --fps frames), or a frame number written fN. Events come in time order; events of one time
// apply in the order written, before that frame is drawn. The events are listed in
// EventKind below and in docs/simulator.md.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace sim {

enum class EventKind {
    Clock,        // clock H:MM[:SS]          the game clock jumps there (no time passes)
    Month,        // month 1..12
    Weather,      // weather OLD NEW [INTERP] previous and next weather type, cross-fade value
    Interp,       // interp VALUE             the cross-fade value
    Fade,         // fade NEW SPAN            next weather becomes previous, NEW is next, the
                  //                          cross-fade runs 0 to 1 over SPAN (frames, or H:MM),
                  //                          then NEW is both
    Forced,       // forced TYPE|none         the forced weather type
    Region,       // region N|countryside|la|sf|vegas|desert
    Wind,         // wind STRENGTH
    UnderWater,   // underwater VALUE         how far the camera is under water, 0..1
    FarClip,      // farclip DISTANCE
    TimeStep,     // timestep VALUE|auto      the game's frame time step (auto: 50 / fps)
    TimeScale,    // timescale VALUE
    Skip,         // skip MINUTES             the game passes that much time at once
    Gate,         // gate VALUE               the camera value that selects how a skip turns the sky
    Cheat,        // cheat N on|off
    ExtraColour,  // extracolour on|off
    End,          // end                      the run ends before this frame
};

struct ScenarioEvent {
    int line = 0;
    long frame = -1;   // given as fN, else -1
    long seconds = 0;  // given as game time, in game seconds since the start
    EventKind kind = EventKind::End;
    double value = 0.0;  // the event's number (clock in minutes, strength, distance, ...)
    int type1 = 0;       // weather types, region, cheat index
    int type2 = 0;
    bool on = false;         // on/off events; for Fade, whether the span is given as game time
    bool automatic = false;  // timestep auto; forced none
    long span = 0;           // Fade: frames, or game seconds when `on`

    // The frame at which the event applies for a given number of frames per game minute.
    long FrameAt(int fps) const;
};

struct Scenario {
    std::string path;
    std::vector<ScenarioEvent> events;
    // The frame of the first "end" event, or -1.
    long EndFrame(int fps) const;
    // Checks that the events are in time order at this rate; else false with one line in *error.
    bool CheckOrder(int fps, std::string* error) const;
};

// Reads a scenario file. On failure returns false with one line in *error, naming the file and
// the line: "day.scn:12: unknown event "wheather"".
bool ReadScenario(const std::string& path, Scenario* out, std::string* error);
// The same for text already read; `name` is used in messages.
bool ParseScenario(const std::string& text, const std::string& name, Scenario* out, std::string* error);

// "H:MM" or "H:MM:SS" to game seconds; false when it does not parse.
bool ParseGameTime(const std::string& text, long* seconds);
std::string FormatClock(double minutes);  // "HH:MM:SS" of a clock in minutes, wrapped at 24 h

}  // namespace sim
