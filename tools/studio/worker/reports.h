// What the worker tells the server of the module it loaded and the scenario it plays: the
// settings the module read, the texture of each sky slot, the run's clock, and the check's
// findings, as JSON.
#pragma once

#include <nlohmann/json.hpp>
#include <vector>

#include "check.h"
#include "edited_scenario.h"

namespace studio {

// Every settings key the module read at its start: section, key, the value it read, and whether
// the file missed it (the module then wrote its default, which is the value).
nlohmann::json SettingsReport();
// Each slot's texture name, or null.
nlohmann::json SlotsReport();
// The clock (game minutes, not wrapped) at every frame of the run, from the scenario alone.
std::vector<double> RunClock(const EditedScenario& scenario);
// Where the clock does not run on by a frame's time from the frame before: [frame, clock] pairs,
// the first frame's included.
nlohmann::json ClockJumps(const std::vector<double>& clock, int fps);
// The first frame at which the clock reaches `minute` of the day, as a preview of that time is
// taken; -1 when it never does.
long FrameAtClock(const std::vector<double>& clock, int minute);
nlohmann::json CheckReport(const sim::CheckResult& result);

}  // namespace studio
