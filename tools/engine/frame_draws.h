// The sky passes of one frame, as the game saw the module draw them.
#pragma once

#include <vector>

#include "standin/gtasa.h"

namespace sim {

struct FrameDraws {
    std::vector<GtasaDraw> all;                    // in the order drawn
    std::vector<GtasaDraw> stars, previous, next;  // at most one each in practice
};
// Sorts the frame's draws into passes: the stars pass is lit with full ambient, the weather
// passes with the sky colour; of these the previous weather's is drawn first at the module's
// previous-weather scale.
FrameDraws CollectDraws();

}  // namespace sim
