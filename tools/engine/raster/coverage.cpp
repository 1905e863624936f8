#include "coverage.h"

#include <math.h>
#include <stddef.h>

#include <algorithm>

#include "lanes.h"

namespace sim {

namespace {

#if defined(__SSE2__)
// The nearest-surface test of CoverRow for four pixels of a row at a time, from `x` while four
// fit in the fan's bounds: every lane computes what the one-pixel loop does, operation for
// operation (SSE's arithmetic rounds each lane as the scalar instructions do), so the depths and
// texture coordinates are the same bits. Returns the first pixel left to the one-pixel loop.
int CoverFour(const Fan& fan, float py, int x, size_t row, float* depth, float* us, float* vs) {
    const ScreenVertex& a = fan.a;
    const ScreenVertex& c1 = fan.c1;
    const ScreenVertex& c2 = fan.c2;
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f), half = _mm_set1_ps(0.5f);
    const __m128 sign = _mm_set1_ps(fan.sign), inv = _mm_set1_ps(fan.inv);
    // Per row: the second product of each edge function.
    const __m128 r0 = _mm_set1_ps((py - c1.sy) * (c2.sx - c1.sx));
    const __m128 r1 = _mm_set1_ps((py - c2.sy) * (a.sx - c2.sx));
    const __m128 r2 = _mm_set1_ps((py - a.sy) * (c1.sx - a.sx));
    const __m128 d0 = _mm_set1_ps(c2.sy - c1.sy), d1 = _mm_set1_ps(a.sy - c2.sy), d2 = _mm_set1_ps(c1.sy - a.sy);
    const __m128 x0 = _mm_set1_ps(c1.sx), x1 = _mm_set1_ps(c2.sx), x2 = _mm_set1_ps(a.sx);
    const __m128 aZ = _mm_set1_ps(a.invZ), c1Z = _mm_set1_ps(c1.invZ), c2Z = _mm_set1_ps(c2.invZ);
    const __m128 aU = _mm_set1_ps(a.uOverZ), c1U = _mm_set1_ps(c1.uOverZ), c2U = _mm_set1_ps(c2.uOverZ);
    const __m128 aV = _mm_set1_ps(a.vOverZ), c1V = _mm_set1_ps(c1.vOverZ), c2V = _mm_set1_ps(c2.vOverZ);
    for (; x + 3 <= fan.x1; x += 4) {
        __m128 px = _mm_add_ps(_mm_cvtepi32_ps(_mm_setr_epi32(x, x + 1, x + 2, x + 3)), half);
        __m128 e0 = _mm_mul_ps(_mm_sub_ps(_mm_mul_ps(_mm_sub_ps(px, x0), d0), r0), sign);
        __m128 e1 = _mm_mul_ps(_mm_sub_ps(_mm_mul_ps(_mm_sub_ps(px, x1), d1), r1), sign);
        __m128 e2 = _mm_mul_ps(_mm_sub_ps(_mm_mul_ps(_mm_sub_ps(px, x2), d2), r2), sign);
        // Kept unless an edge function is below 0 (as in the loop, NaN is kept).
        __m128 keep = _mm_and_ps(_mm_and_ps(_mm_cmpnlt_ps(e0, zero), _mm_cmpnlt_ps(e1, zero)), _mm_cmpnlt_ps(e2, zero));
        if (_mm_movemask_ps(keep) == 0) continue;
        __m128 b0 = _mm_mul_ps(e0, inv), b1 = _mm_mul_ps(e1, inv), b2 = _mm_mul_ps(e2, inv);
        __m128 iz = _mm_add_ps(_mm_add_ps(_mm_mul_ps(b0, aZ), _mm_mul_ps(b1, c1Z)), _mm_mul_ps(b2, c2Z));
        keep = _mm_and_ps(keep, _mm_cmpnle_ps(iz, zero));
        __m128 z = _mm_div_ps(one, iz);
        float* dp = depth + row + x;
        __m128 old = _mm_loadu_ps(dp);
        keep = _mm_and_ps(keep, _mm_cmpnge_ps(z, old));
        if (_mm_movemask_ps(keep) == 0) continue;
        __m128 u = _mm_mul_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(b0, aU), _mm_mul_ps(b1, c1U)), _mm_mul_ps(b2, c2U)), z);
        __m128 v = _mm_mul_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(b0, aV), _mm_mul_ps(b1, c1V)), _mm_mul_ps(b2, c2V)), z);
        _mm_storeu_ps(dp, _mm_or_ps(_mm_and_ps(keep, z), _mm_andnot_ps(keep, old)));
        float* up = us + row + x;
        float* vp = vs + row + x;
        _mm_storeu_ps(up, _mm_or_ps(_mm_and_ps(keep, u), _mm_andnot_ps(keep, _mm_loadu_ps(up))));
        _mm_storeu_ps(vp, _mm_or_ps(_mm_and_ps(keep, v), _mm_andnot_ps(keep, _mm_loadu_ps(vp))));
    }
    return x;
}
#endif

// The pixels of row `y` that `fan` covers with a surface nearer than the one they hold.
void CoverRow(const Fan& fan, int y, int w, float* depth, float* us, float* vs) {
    const ScreenVertex& a = fan.a;
    const ScreenVertex& c1 = fan.c1;
    const ScreenVertex& c2 = fan.c2;
    const float sign = fan.sign, inv = fan.inv;
    float py = y + 0.5f;
    int x = fan.x0;
#if defined(__SSE2__)
    x = CoverFour(fan, py, x, (size_t)y * w, depth, us, vs);
#endif
    for (; x <= fan.x1; x++) {
        float px = x + 0.5f;
        // Edge functions, each the doubled area opposite one vertex.
        float e0 = ((px - c1.sx) * (c2.sy - c1.sy) - (py - c1.sy) * (c2.sx - c1.sx)) * sign;
        float e1 = ((px - c2.sx) * (a.sy - c2.sy) - (py - c2.sy) * (a.sx - c2.sx)) * sign;
        float e2 = ((px - a.sx) * (c1.sy - a.sy) - (py - a.sy) * (c1.sx - a.sx)) * sign;
        if (e0 < 0.0f || e1 < 0.0f || e2 < 0.0f) continue;
        float b0 = e0 * inv, b1 = e1 * inv, b2 = e2 * inv;
        float iz = b0 * a.invZ + b1 * c1.invZ + b2 * c2.invZ;
        if (iz <= 0.0f) continue;
        float z = 1.0f / iz;
        size_t k = (size_t)y * w + x;
        if (z >= depth[k]) continue;
        depth[k] = z;
        us[k] = (b0 * a.uOverZ + b1 * c1.uOverZ + b2 * c2.uOverZ) * z;
        vs[k] = (b0 * a.vOverZ + b1 * c1.vOverZ + b2 * c2.vOverZ) * z;
    }
}

}  // namespace

void CoverRows(const std::vector<Fan>& fans, int rowsFrom, int rowsTo, int w, float* depth, float* us, float* vs) {
    std::fill(depth + (size_t)rowsFrom * w, depth + (size_t)rowsTo * w, INFINITY);
    for (const Fan& fan : fans) {
        const int y0 = std::max(fan.y0, rowsFrom), y1 = std::min(fan.y1, rowsTo - 1);
        for (int y = y0; y <= y1; y++) CoverRow(fan, y, w, depth, us, vs);
    }
}

}  // namespace sim
