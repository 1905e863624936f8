// A mark's label says what a person sees change there: the weathers by number and name, the
// region by its name, the clock before and after. The states come from one playback of the
// scenario, which is all a label needs.
#include "timeline.h"

#include <math.h>
#include <stdio.h>

#include <algorithm>
#include <map>
#include <string>

#include "daymodel.h"
#include "playback.h"
#include "preview_picture.h"
#include "preview_times.h"
#include "reports.h"
#include "scenario.h"

namespace studio {

namespace {

using nlohmann::json;

const char* const kMonths[12] = {"January", "February", "March",     "April",   "May",      "June",
                                 "July",    "August",   "September", "October", "November", "December"};

std::string Weather(int type) { return std::to_string(type) + " " + sim::WeatherName(type); }

std::string Number(double value) {
    char text[32];
    snprintf(text, sizeof text, "%g", value);
    return text;
}

// "HH:MM" of a clock in minutes.
std::string Minute(double clock) { return sim::FormatClock(clock).substr(0, 5); }

// "1:00" of game seconds.
std::string GameTime(long seconds) {
    char text[32];
    snprintf(text, sizeof text, "%ld:%02ld", seconds / 3600, seconds / 60 % 60);
    return text;
}

// What an event changes, with the state it leaves at its frame; "" for the events not marked.
std::string Label(const sim::ScenarioEvent& e, const sim::GameState& s, double before, double after, int fps,
                  const char** kind) {
    switch (e.kind) {
    case sim::EventKind::Weather:
        *kind = "weather";
        return "weather " + Weather(s.oldWeather) + " to " + Weather(s.newWeather) + ", blend " +
               Number(s.interpolation);
    case sim::EventKind::Fade:
        *kind = "weather";
        return "fade from " + Weather(s.oldWeather) + " to " + Weather(s.newWeather) + " over " +
               (e.on ? GameTime(e.span) : std::to_string(e.span) + " frames");
    case sim::EventKind::Forced:
        *kind = "weather";
        return e.automatic ? "no forced weather" : "forced weather " + Weather(e.type1);
    case sim::EventKind::Region: {
        *kind = "region";
        const char* name = sim::RegionName(e.type1);
        return "region " + (name ? std::string(name) : std::to_string(e.type1));
    }
    case sim::EventKind::Wind: *kind = "wind"; return "wind " + Number(s.wind);
    case sim::EventKind::UnderWater: *kind = "underwater"; return "under water " + Number(s.underWater);
    case sim::EventKind::Month:
        *kind = "month";
        return "month " + std::to_string(s.month) +
               (s.month >= 1 && s.month <= 12 ? std::string(", ") + kMonths[s.month - 1] : "");
    case sim::EventKind::Clock:
        *kind = "clock";
        return "clock set to " + Minute(after) +
               (fabs(after - before) > 1.0 / fps / 2 ? " from " + Minute(before) : "");
    case sim::EventKind::Skip:
        *kind = "skip";
        return "time skip of " + Number(e.value) + " game minutes, " + Minute(after - e.value) + " to " + Minute(after);
    default: return "";
    }
}

}  // namespace

json TimelineMarks(const EditedScenario& scenario, const std::vector<double>& clock) {
    const std::vector<sim::ScenarioEvent>& events = scenario.events();
    const int fps = scenario.fps();
    // The state at the frame of each event, its events applied.
    std::map<long, sim::GameState> states;
    for (const sim::ScenarioEvent& e : events) {
        long f = e.FrameAt(fps);
        if (f >= 0 && f < scenario.frames()) states[f];
    }
    sim::Playback playback(events, fps);
    while (playback.frames() < scenario.frames() && !states.empty() && playback.frames() <= states.rbegin()->first) {
        const sim::FrameInput& in = playback.Next();
        auto it = states.find(in.frame);
        if (it != states.end()) it->second = in.state;
    }
    json marks = json::array();
    std::vector<std::pair<long, json>> all;
    for (size_t i = 0; i < events.size(); i++) {
        const sim::ScenarioEvent& e = events[i];
        const long f = e.FrameAt(fps);
        if (f < 0 || f >= scenario.frames() || f >= (long)clock.size()) continue;
        const char* kind = "";
        // The clock as it would have run on into this frame, and as it is.
        const double before = f > 0 ? clock[f - 1] + 1.0 / fps : clock[f];
        std::string label = Label(e, states[f], before, clock[f], fps, &kind);
        if (label.empty()) continue;
        all.push_back({f, {{"frame", f}, {"kind", kind}, {"label", label}, {"page", (bool)scenario.changed()[i]}}});
    }
    // The previews' frames, as the batch run takes them.
    std::vector<int> minutes;
    std::string bad;
    sim::ParsePreviewTimes(sim::kPreviewTimes, &minutes, &bad);
    for (int minute : minutes) {
        long f = FrameAtClock(clock, minute);
        if (f >= 0)
            all.push_back(
                {f, {{"frame", f}, {"kind", "preview"}, {"label", "preview " + Minute(minute)}, {"page", false}}});
    }
    std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& m : all) marks.push_back(std::move(m.second));
    return marks;
}

}  // namespace studio
