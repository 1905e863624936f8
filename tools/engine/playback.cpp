// The scenario's events applied to the game's state frame by frame, with the clock running a game
// minute every `fps` frames from its last jump.
#include "playback.h"

#include <math.h>

#include <algorithm>

namespace sim {

namespace {

// Applies one event; a time skip is noted for the game to pass before the frame.
void ApplyEvent(const ScenarioEvent& e, long frame, int fps, FrameInput* in) {
    GameState* s = &in->state;
    switch (e.kind) {
    case EventKind::Clock: {
        // The next time the clock shows that time, so the clock never runs backwards.
        double day = floor(s->clock / 1440.0) * 1440.0;
        double t = day + e.value;
        if (t < s->clock) t += 1440.0;
        s->clock = t;
        break;
    }
    case EventKind::Month: s->month = e.type1; break;
    case EventKind::Weather:
        s->oldWeather = e.type1;
        s->newWeather = e.type2;
        s->interpolation = (float)e.value;
        s->fading = false;
        break;
    case EventKind::Interp:
        s->interpolation = (float)e.value;
        s->fading = false;
        break;
    case EventKind::Fade:
        s->oldWeather = s->newWeather;
        s->newWeather = e.type1;
        s->interpolation = 0.0f;
        s->fading = true;
        s->fadeStart = frame;
        s->fadeSpan = e.on ? std::max(1L, (long)((e.span * (long long)fps + 30) / 60)) : e.span;
        break;
    case EventKind::Forced: s->forced = e.automatic ? 0xFFFF : e.type1; break;
    case EventKind::Region: s->region = e.type1; break;
    case EventKind::Wind: s->wind = (float)e.value; break;
    case EventKind::UnderWater: s->underWater = (float)e.value; break;
    case EventKind::FarClip: s->farClip = (float)e.value; break;
    case EventKind::TimeStep:
        s->autoStep = e.automatic;
        s->timeStep = (float)e.value;
        break;
    case EventKind::TimeScale: s->timeScale = (float)e.value; break;
    case EventKind::Skip:
        in->skipped += (long)e.value;
        in->skips.push_back((uint32_t)e.value);
        s->clock += e.value;
        break;
    case EventKind::Gate: s->gate = (float)e.value; break;
    case EventKind::Cheat: s->cheats[e.type1] = e.on ? 1 : 0; break;
    case EventKind::ExtraColour: s->extraColour = e.on; break;
    case EventKind::End: break;
    }
}

}  // namespace

Playback::Playback(const std::vector<ScenarioEvent>& events, int fps) : events_(&events), fps_(fps) {}

const FrameInput& Playback::Next() {
    const long frame = frame_++;
    FrameInput& in = input_;
    GameState& s = in.state;
    in.frame = frame;
    in.skips.clear();
    in.skipped = 0;
    s.clock = clockBase_ + (double)(frame - clockFrame_) / fps_;
    const std::vector<ScenarioEvent>& events = *events_;
    while (next_ < events.size() && events[next_].FrameAt(fps_) <= frame) {
        // A run longer than the scenario goes on with the game as the scenario left it; nothing
        // after the end applies.
        if (events[next_].kind == EventKind::End) {
            endFrame_ = frame;
            next_ = events.size();
            break;
        }
        double before = s.clock;
        ApplyEvent(events[next_], frame, fps_, &in);
        if (s.clock != before) {
            clockBase_ = s.clock;
            clockFrame_ = frame;
        }
        next_++;
    }
    if (s.fading) {
        long into = frame - s.fadeStart;
        if (into >= s.fadeSpan) {
            s.oldWeather = s.newWeather;
            s.interpolation = 0.0f;
            s.fading = false;
        } else {
            s.interpolation = (float)into / (float)s.fadeSpan;
        }
    }
    return in;
}

void Playback::UseEvents(const std::vector<ScenarioEvent>& events) {
    events_ = &events;
    if (endFrame_ >= 0) return;  // nothing applies past the end
    next_ = 0;
    while (next_ < events.size() && events[next_].FrameAt(fps_) < frame_) next_++;
}

bool Reached(double previous, double current, int minute) {
    bool first = previous < 0.0;
    double lo = first ? current : previous;
    double t = minute + 1440.0 * ceil((lo - minute) / 1440.0);
    if (!first && t <= previous) t += 1440.0;
    return first ? t == current : t <= current;
}

}  // namespace sim
