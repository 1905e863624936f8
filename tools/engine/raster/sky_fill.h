// The sky behind everything a pass draws.
#pragma once

#include "draw_scratch.h"
#include "image.h"
#include "view.h"

namespace sim {

// Sky behind everything: `horizon` at eye height blending into `top` towards the zenith, and
// `ground` below the horizon.
void FillSky(Image* image, const View& view, Rgb top, Rgb horizon, Rgb ground, DrawScratch* scratch);

}  // namespace sim
