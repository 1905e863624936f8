// A pass: its vertices into view space, its triangles clipped at the near plane and put on
// screen, then band by band of rows the nearest surface at each pixel and its shading.
#include "raster.h"

#include <atomic>

#include "bands.h"
#include "coverage.h"
#include "shading.h"
#include "triangles.h"

namespace sim {

int DrawPass(Image* image, const View& view, const Mesh& mesh, const Pass& pass, DrawScratch* scratch) {
    const int w = image->width;
    const int h = image->height;
    if (w <= 0 || h <= 0 || !mesh.vertices || !mesh.triangles) return 0;
    const Basis b = MakeBasis(view, w, h);
    ToViewSpace(mesh, pass.matrix, view, b, &scratch->vertices);
    ScreenFans(mesh, scratch->vertices, view.nearDistance, b, w, h, &scratch->fans);

    const size_t pixels = (size_t)w * h;
    scratch->depth.resize(pixels);
    scratch->us.resize(pixels);  // read only where a surface was found, so written first
    scratch->vs.resize(pixels);
    float* depth = scratch->depth.data();
    float* us = scratch->us.data();
    float* vs = scratch->vs.data();
    const float* lengths = scratch->RayLengths(view, w, h).data();
    std::atomic<int> drawn{0};
    ForBands(h, [&](int y0, int y1) {
        CoverRows(scratch->fans, y0, y1, w, depth, us, vs);
        drawn += ShadeRows(pass, y0, y1, w, depth, us, vs, lengths, image->rgb.data());
    });
    return drawn;
}

}  // namespace sim
