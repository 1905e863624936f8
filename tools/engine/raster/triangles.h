// A pass's triangles on their way to the screen: its vertices in view space, each triangle
// clipped at the near plane and cut into a fan of screen triangles, each with what its pixels are
// worked out from.
#pragma once

#include <vector>

#include "pass.h"
#include "view.h"

namespace sim {

// A vertex in view space with its texture coordinates.
struct ViewVertex {
    float x, y, z, u, v;
};

// A vertex on screen, ready for interpolation: attributes divided by view depth.
struct ScreenVertex {
    float sx, sy, invZ, uOverZ, vOverZ;
};

// One triangle of a clipped polygon's fan, on screen, with what its pixels are worked out from.
struct Fan {
    ScreenVertex a, c1, c2;
    float sign, inv;
    int x0, x1, y0, y1;  // its pixels' bounds in the picture
};

// The mesh's vertices in view space: the draw's matrix (rows right, up, at, pos), then the camera.
void ToViewSpace(const Mesh& mesh, const float (*matrix)[3], const View& view, const Basis& b,
                 std::vector<ViewVertex>* out);

// The mesh's triangles clipped at the view's near plane and put on a width x height picture, in
// the mesh's order; those with no area or no pixel in the picture are left out.
void ScreenFans(const Mesh& mesh, const std::vector<ViewVertex>& vertices, float nearDistance, const Basis& b,
                int width, int height, std::vector<Fan>* fans);

}  // namespace sim
