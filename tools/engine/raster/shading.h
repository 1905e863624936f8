// What a pass's surface gives each pixel: the texel (wrap addressing, bilinear or nearest) times
// the ambient colour, fogged by the distance along the pixel's ray, blended over what the picture
// holds with texel alpha x pass alpha.
#pragma once

#include "pass.h"

namespace sim {

// Shades the pixels of the rows [y0, y1) of a `width`-wide picture that hold a surface (a finite
// `depth`, see CoverRows), `lengths` giving each pixel's ray length (DrawScratch::RayLengths);
// the number of pixels shaded.
int ShadeRows(const Pass& pass, int y0, int y1, int width, const float* depth, const float* us, const float* vs,
              const float* lengths, float* rgb);

}  // namespace sim
