// What the rasterizer's inner loops share: forced inlining, clamping and rounding, one value at a
// time and four lanes at a time (SSE2 where there is one). A lane computes what the one-value form
// does, operation for operation, so both give the same bits.
#pragma once

#include <math.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Inlined: the inner loops call these once or twice a pixel.
#define SIM_INLINE inline __attribute__((always_inline))

namespace sim {

SIM_INLINE float Clamp(float x, float lo, float hi) { return x < lo ? lo : (x > hi ? hi : x); }

// lrintf in the default rounding mode (to nearest, ties to even), without the call.
SIM_INLINE int RoundToInt(float x) {
#if defined(__SSE2__)
    return _mm_cvtss_si32(_mm_set_ss(x));
#else
    return (int)lrintf(x);
#endif
}

#if defined(__SSE2__)
// Clamp in each lane: NaN stays NaN, as in Clamp.
SIM_INLINE __m128 Clamp4(__m128 x, __m128 lo, __m128 hi) {
    __m128 below = _mm_cmplt_ps(x, lo), above = _mm_cmpgt_ps(x, hi);
    __m128 r = _mm_or_ps(_mm_and_ps(above, hi), _mm_andnot_ps(above, x));
    return _mm_or_ps(_mm_and_ps(below, lo), _mm_andnot_ps(below, r));
}
#endif

}  // namespace sim
