// The run's events as the page's timeline marks them, from the scenario alone (no game is
// played): each weather change with the two weathers, each change of region, wind, water and
// month, each clock jump and time skip, whether the page made it, and the frames the batch run
// takes its previews at.
#pragma once

#include <nlohmann/json.hpp>
#include <vector>

#include "edited_scenario.h"

namespace studio {

// [{"frame", "kind", "label", "page"}] in frame order; kind: "weather", "region", "wind",
// "underwater", "month", "clock", "skip" or "preview"; `clock`: the run's clock at every frame.
nlohmann::json TimelineMarks(const EditedScenario& scenario, const std::vector<double>& clock);

}  // namespace studio
