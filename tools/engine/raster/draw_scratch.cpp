#include "draw_scratch.h"

#include <math.h>

#include "bands.h"

namespace sim {

const std::vector<float>& DrawScratch::RayLengths(const View& view, int width, int height) {
    return rayLengths.Get({width, height, 0.0f, view.fovYDegrees}, [&](std::vector<float>* lengths) {
        const Basis b = MakeBasis(view, width, height);
        // The sideways part of each column's ray, worked out once: the same values ViewRay computes.
        std::vector<float> across(width);
        for (int x = 0; x < width; x++) across[x] = (x + 0.5f - b.cx) / b.focal;
        ForBands(height, [&](int y0, int y1) {
            for (int y = y0; y < y1; y++) {
                const float up = -(y + 0.5f - b.cy) / b.focal;
                float* row = &(*lengths)[(size_t)y * width];
                for (int x = 0; x < width; x++) row[x] = sqrtf(across[x] * across[x] + up * up + 1.0f);
            }
        });
    });
}

}  // namespace sim
