// The run's chart, drawn by the native chart program from the trace.
#pragma once

#include <string>

namespace sim {

// Has `program` draw the chart of `trace` into `png` (under a temporary name, renamed when the
// program succeeded); false with one line in *error.
bool RunChart(const std::string& program, const std::string& trace, const std::string& png, const std::string& title,
              std::string* error);

}  // namespace sim
