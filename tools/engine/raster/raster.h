// A small software rasterizer for the simulator's sky pictures: the dome meshes the game holds,
// drawn pass by pass with the frame matrix, texture, opacity, ambient colour and fog of each draw,
// seen by a perspective camera from inside the dome. Its parts: the picture (image.h), the camera
// (view.h), a pass's triangles on screen (triangles.h), which surface each pixel shows
// (coverage.h), how it is shaded (shading.h), the sky behind (sky_fill.h), captions (text.h), the
// storage drawing works in (draw_scratch.h) and the band threads a picture is drawn on (bands.h).
#pragma once

#include "draw_scratch.h"
#include "image.h"
#include "pass.h"
#include "view.h"

namespace sim {

// Draws one pass over what the picture holds: per pixel the nearest surface of the mesh, its texel
// (wrap addressing) times the ambient colour, fogged, then blended with texel alpha x pass alpha.
// No culling: the camera is inside the dome. Returns the number of pixels drawn.
int DrawPass(Image* image, const View& view, const Mesh& mesh, const Pass& pass, DrawScratch* scratch);

}  // namespace sim
