// Which surface of a pass each pixel shows: per pixel the nearest of the pass's screen triangles,
// found by edge functions, with perspective-correct texture coordinates (a depth test inside the
// pass; between passes the picture keeps painter's order).
#pragma once

#include <vector>

#include "triangles.h"

namespace sim {

// For the rows [y0, y1) of a `width`-wide picture: each pixel's nearest surface among `fans`,
// its view depth in `depth` (infinite where there is none) and, where there is one, its texture
// coordinates in `us` and `vs`.
void CoverRows(const std::vector<Fan>& fans, int y0, int y1, int width, float* depth, float* us, float* vs);

}  // namespace sim
