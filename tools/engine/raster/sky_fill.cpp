#include "sky_fill.h"

#include <math.h>

#include "bands.h"
#include "lanes.h"

namespace sim {

namespace {

// The sky gradient's share of the top colour at each pixel, -1 below the horizon. It depends only
// on the view's pitch, field of view and the picture's size (not on its turn about the vertical:
// the rays' heights do not change with it).
const std::vector<float>& GradientShares(const View& view, int width, int height, DrawScratch* scratch) {
    return scratch->gradients.Get(
        {width, height, view.pitchDegrees, view.fovYDegrees}, [&](std::vector<float>* shares) {
            const Basis b = MakeBasis(view, width, height);
            const std::vector<float>& lengths = scratch->RayLengths(view, width, height);
            // The sideways part of each column's ray, worked out once: the same values ViewRay computes.
            std::vector<float> across((width + 1) / 2);
            for (int x = 0; x < (int)across.size(); x++) across[x] = (x + 0.5f - b.cx) / b.focal;
            ForBands(height, [&](int y0, int y1) {
                for (int y = y0; y < y1; y++) {
                    // A row is the same from both ends: the pixel x places from the right has its ray's
                    // sideways part negated exactly (pixel centres and the picture's centre are
                    // half-integers), so the same height. Half the row is worked out.
                    const float up = -(y + 0.5f - b.cy) / b.focal;
                    const float* len = &lengths[(size_t)y * width];
                    for (int x = 0; x < (int)across.size(); x++) {
                        // Sine of the elevation: the vertical part of ViewRay's ray, by the same arithmetic.
                        float h = (b.right[2] * across[x] + b.up[2] * up + b.forward[2]) / len[x];
                        // The horizon colour holds low over the ground and gives way to the top colour
                        // towards the zenith, as a sky gradient does.
                        float share = h < 0.0f ? -1.0f : powf(Clamp(h / 0.85f, 0.0f, 1.0f), 0.6f);
                        (*shares)[(size_t)y * width + x] = share;
                        (*shares)[(size_t)y * width + (width - 1 - x)] = share;
                    }
                }
            });
        });
}

}  // namespace

void FillSky(Image* image, const View& view, Rgb top, Rgb horizon, Rgb ground, DrawScratch* scratch) {
    const std::vector<float>& shares = GradientShares(view, image->width, image->height, scratch);
    ForBands(image->height, [&](int y0, int y1) {
#if defined(__SSE2__)
        // The three channels side by side, each lane as the one-channel arithmetic below.
        const __m128 H = _mm_setr_ps(horizon.r, horizon.g, horizon.b, 0.0f);
        const __m128 TH = _mm_sub_ps(_mm_setr_ps(top.r, top.g, top.b, 0.0f), H);
        const __m128 G = _mm_setr_ps(ground.r, ground.g, ground.b, 0.0f);
        for (size_t i = (size_t)y0 * image->width; i < (size_t)y1 * image->width; i++) {
            float t = shares[i];
            __m128 c = t >= 0.0f ? _mm_add_ps(H, _mm_mul_ps(TH, _mm_set1_ps(t))) : G;
            float* p = &image->rgb[i * 3];
            _mm_storel_pi(reinterpret_cast<__m64*>(p), c);
            _mm_store_ss(p + 2, _mm_movehl_ps(c, c));
        }
#else
        for (int y = y0; y < y1; y++) {
            for (int x = 0; x < image->width; x++) {
                float t = shares[(size_t)y * image->width + x];
                Rgb c = ground;
                if (t >= 0.0f)
                    c = {horizon.r + (top.r - horizon.r) * t, horizon.g + (top.g - horizon.g) * t,
                         horizon.b + (top.b - horizon.b) * t};
                image->Set(x, y, c);
            }
        }
#endif
    });
}

}  // namespace sim
