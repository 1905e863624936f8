// The frame values the game saw, one row per frame: the trace's columns, as trace.csv holds them
// and as the studio shows them for the frame on screen.
#pragma once

#include <stdio.h>

#include <string>
#include <vector>

#include "daymodel.h"
#include "frame_draws.h"
#include "playback.h"

namespace sim {

// The column names, in order.
const std::vector<std::string>& TraceColumns();
// One frame's values, each as the trace writes it (unquoted).
std::vector<std::string> TraceFields(long frame, const GameState& state, const DayValues& day, long skipped,
                                     const FrameDraws& draws);

void WriteTraceHeader(FILE* f);
void WriteTraceRow(FILE* f, const std::vector<std::string>& fields);

}  // namespace sim
