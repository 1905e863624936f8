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
// The printf format a column's numbers are written in ("%d", "%.4f", "%.6g"); "%s" for a text.
const char* TraceFormat(const std::string& column);

// A pass as the trace holds it: its last draw's texture, opacity, turn, scale, lighting colour and
// fog; `drawn` false when the pass was not drawn (its fields are then empty).
struct PassValues {
    bool drawn = false;
    std::string texture;
    int alpha = 0;
    float rotation = 0, scaleXY = 0, scaleZ = 0;
    float r = 0, g = 0, b = 0;
    int fogType = 0;
    float fogDensity = 0;
};
PassValues PassOf(const std::vector<GtasaDraw>& draws);
// One frame's values, each as the trace writes it (unquoted).
std::vector<std::string> TraceFields(long frame, const GameState& state, const DayValues& day, long skipped,
                                     const FrameDraws& draws);

void WriteTraceHeader(FILE* f);
void WriteTraceRow(FILE* f, const std::vector<std::string>& fields);

}  // namespace sim
