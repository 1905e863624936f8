#include "shading.h"

#include <math.h>
#include <stddef.h>
#include <string.h>

#include <algorithm>

#include "lanes.h"

namespace sim {

namespace {

// The two texel columns (or rows) either side of the floor `i`, wrapped into [0, size).
SIM_INLINE void WrapIndex(int i, int size, int* i0, int* i1) {
    int m;
    if ((size & (size - 1)) == 0) {
        m = i & (size - 1);  // the same as ((i % size) + size) % size for a power of two
    } else {
        m = i % size;  // the same as ((i % size) + size) % size, with one division instead of three
        if (m < 0) m += size;
    }
    *i0 = m;
    *i1 = m + 1 == size ? 0 : m + 1;
}

SIM_INLINE float Wrap(float t, int size, int* i0, int* i1) {
    float x = t * size - 0.5f;
    float f = floorf(x);
    WrapIndex((int)f, size, i0, i1);
    return x - f;
}

SIM_INLINE void Sample(const Texels& tex, float u, float v, bool nearest, float out[4]) {
    if (!tex.rgba || tex.width <= 0 || tex.height <= 0) {
        out[0] = out[1] = out[2] = out[3] = 255.0f;
        return;
    }
    if (nearest) {
        int x = (int)floorf(u * tex.width);
        int y = (int)floorf(v * tex.height);
        x = ((x % tex.width) + tex.width) % tex.width;
        y = ((y % tex.height) + tex.height) % tex.height;
        const uint8_t* p = tex.rgba + ((size_t)y * tex.width + x) * 4;
        for (int k = 0; k < 4; k++) out[k] = p[k];
        return;
    }
    int x0, x1, y0, y1;
    float fx = Wrap(u, tex.width, &x0, &x1);
    float fy = Wrap(v, tex.height, &y0, &y1);
    const uint8_t* p00 = tex.rgba + ((size_t)y0 * tex.width + x0) * 4;
    const uint8_t* p10 = tex.rgba + ((size_t)y0 * tex.width + x1) * 4;
    const uint8_t* p01 = tex.rgba + ((size_t)y1 * tex.width + x0) * 4;
    const uint8_t* p11 = tex.rgba + ((size_t)y1 * tex.width + x1) * 4;
    for (int k = 0; k < 4; k++) {
        float top = p00[k] + (p10[k] - p00[k]) * fx;
        float bottom = p01[k] + (p11[k] - p01[k]) * fx;
        out[k] = top + (bottom - top) * fy;
    }
}

SIM_INLINE float Fog(const Pass& pass, float distance) {
    switch (pass.fogType) {
    case kFogLinear: return pass.fogEnd > 0.0f ? Clamp(distance / pass.fogEnd, 0.0f, 1.0f) : 1.0f;
    case kFogExponential: return Clamp(1.0f - expf(-pass.fogDensity * (distance / pass.fogUnit)), 0.0f, 1.0f);
    case kFogExponentialSquared: {
        float k = pass.fogDensity * (distance / pass.fogUnit);
        return Clamp(1.0f - expf(-k * k), 0.0f, 1.0f);
    }
    default: return 0.0f;
    }
}

#if defined(__SSE2__)
// A texel's four channels as floats.
SIM_INLINE __m128 Texel(const uint8_t* p) {
    int32_t bytes;
    memcpy(&bytes, p, 4);
    const __m128i zero = _mm_setzero_si128();
    return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(bytes), zero), zero));
}

// One pixel of DrawPass's shading with a bilinear texture, the four channels side by side: the
// lanes compute what Sample and the blend do per channel, operation for operation.
SIM_INLINE void ShadeFour(const Texels& tex, float u, float v, float fog, float passAlpha, __m128 amb, __m128 fogc,
                          float* dst) {
    int x0, x1, y0, y1;
    float fx = Wrap(u, tex.width, &x0, &x1);
    float fy = Wrap(v, tex.height, &y0, &y1);
    __m128 p00 = Texel(tex.rgba + ((size_t)y0 * tex.width + x0) * 4);
    __m128 p10 = Texel(tex.rgba + ((size_t)y0 * tex.width + x1) * 4);
    __m128 p01 = Texel(tex.rgba + ((size_t)y1 * tex.width + x0) * 4);
    __m128 p11 = Texel(tex.rgba + ((size_t)y1 * tex.width + x1) * 4);
    const __m128 FX = _mm_set1_ps(fx), FY = _mm_set1_ps(fy);
    __m128 top = _mm_add_ps(p00, _mm_mul_ps(_mm_sub_ps(p10, p00), FX));
    __m128 bottom = _mm_add_ps(p01, _mm_mul_ps(_mm_sub_ps(p11, p01), FX));
    __m128 texel = _mm_add_ps(top, _mm_mul_ps(_mm_sub_ps(bottom, top), FY));
    float alpha = (_mm_cvtss_f32(_mm_shuffle_ps(texel, texel, _MM_SHUFFLE(3, 3, 3, 3))) / 255.0f) * passAlpha;
    __m128 src = _mm_mul_ps(texel, amb);
    __m128 s = Clamp4(_mm_add_ps(src, _mm_mul_ps(_mm_sub_ps(fogc, src), _mm_set1_ps(fog))), _mm_setzero_ps(),
                      _mm_set1_ps(255.0f));
    __m128 d = _mm_movelh_ps(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(dst)), _mm_load_ss(dst + 2));
    __m128 r = _mm_add_ps(d, _mm_mul_ps(_mm_sub_ps(s, d), _mm_set1_ps(alpha)));
    _mm_storel_pi(reinterpret_cast<__m64*>(dst), r);
    _mm_store_ss(dst + 2, _mm_movehl_ps(r, r));
}

// floorf in each lane, for lanes below 2^23 in size (integers from there on), and their floors as
// integers; -0 stays -0.
SIM_INLINE __m128 Floor4(__m128 x, __m128i* whole) {
    const __m128 sign = _mm_set1_ps(-0.0f);
    __m128i i = _mm_cvttps_epi32(x);
    __m128 t = _mm_cvtepi32_ps(i);
    __m128 up = _mm_cmpgt_ps(t, x);  // truncated upwards: below zero, not whole
    *whole = _mm_add_epi32(i, _mm_castps_si128(up));
    return _mm_or_ps(_mm_sub_ps(t, _mm_and_ps(up, _mm_set1_ps(1.0f))), _mm_and_ps(x, sign));
}

// Whether every lane is below 2^23 in size (and none is NaN): Floor4's range.
SIM_INLINE bool Floorable4(__m128 x) {
    __m128 size = _mm_andnot_ps(_mm_set1_ps(-0.0f), x);
    return _mm_movemask_ps(_mm_cmplt_ps(size, _mm_set1_ps(8388608.0f))) == 0xF;
}

// expf of the lanes in `mask`; the others 0.
SIM_INLINE __m128 Exp4(__m128 x, int mask) {
    alignas(16) float in[4];
    _mm_store_ps(in, x);
    float out[4];
    for (int l = 0; l < 4; l++) out[l] = mask >> l & 1 ? expf(in[l]) : 0.0f;
    return _mm_setr_ps(out[0], out[1], out[2], out[3]);
}

// Fog's share in each lane of `mask`, as Fog works it out.
SIM_INLINE __m128 Fog4(const Pass& pass, __m128 distance, int mask) {
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
    switch (pass.fogType) {
    case kFogLinear:
        return pass.fogEnd > 0.0f ? Clamp4(_mm_div_ps(distance, _mm_set1_ps(pass.fogEnd)), zero, one) : one;
    case kFogExponential: {
        __m128 power = _mm_mul_ps(_mm_set1_ps(-pass.fogDensity), _mm_div_ps(distance, _mm_set1_ps(pass.fogUnit)));
        return Clamp4(_mm_sub_ps(one, Exp4(power, mask)), zero, one);
    }
    case kFogExponentialSquared: {
        __m128 k = _mm_mul_ps(_mm_set1_ps(pass.fogDensity), _mm_div_ps(distance, _mm_set1_ps(pass.fogUnit)));
        __m128 power = _mm_mul_ps(_mm_xor_ps(k, _mm_set1_ps(-0.0f)), k);
        return Clamp4(_mm_sub_ps(one, Exp4(power, mask)), zero, one);
    }
    default: return zero;
    }
}

// Channel `c` (0 red to 3 alpha) of four texels, as floats.
template <int c>
SIM_INLINE __m128 Channel(__m128i texels) {
    return _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(texels, 8 * c), _mm_set1_epi32(0xFF)));
}

// What every pixel of a pass shades with, in lanes.
struct PassLanes {
    __m128 passAlpha;
    __m128 amb[3], fogc[3];
};

// Four pixels of a row of DrawPass's shading with a bilinear texture, side by side: the pixels
// of `mask` (at most four from `k`) shaded and blended, each lane computing what Sample, Fog and
// the blend do for one pixel, operation for operation. False, with nothing drawn, when a texture
// coordinate is out of Floor4's range (the one-pixel shading takes them).
SIM_INLINE bool ShadePixelsFour(const Pass& pass, const PassLanes& lanes, const float* depth, const float* us,
                                const float* vs, const float* lengths, size_t k, int mask, float* rgb) {
    const Texels& tex = pass.texture;
    const __m128 covered = _mm_castsi128_ps(
        _mm_cmpeq_epi32(_mm_and_si128(_mm_set1_epi32(mask), _mm_setr_epi32(1, 2, 4, 8)), _mm_setr_epi32(1, 2, 4, 8)));
    const __m128 half = _mm_set1_ps(0.5f);
    // Pixels without a surface hold stale coordinates: 0 in their place keeps the texel fetches in bounds.
    __m128 tx = _mm_sub_ps(_mm_mul_ps(_mm_and_ps(covered, _mm_loadu_ps(us + k)), _mm_set1_ps((float)tex.width)), half);
    __m128 ty = _mm_sub_ps(_mm_mul_ps(_mm_and_ps(covered, _mm_loadu_ps(vs + k)), _mm_set1_ps((float)tex.height)), half);
    if (!Floorable4(tx) || !Floorable4(ty)) return false;
    __m128i ix, iy;
    __m128 fx = _mm_sub_ps(tx, Floor4(tx, &ix));
    __m128 fy = _mm_sub_ps(ty, Floor4(ty, &iy));
    alignas(16) int32_t cols[4], rows[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(cols), ix);
    _mm_store_si128(reinterpret_cast<__m128i*>(rows), iy);
    uint32_t t00[4], t10[4], t01[4], t11[4];
    for (int l = 0; l < 4; l++) {
        int x0, x1, y0, y1;
        WrapIndex(cols[l], tex.width, &x0, &x1);
        WrapIndex(rows[l], tex.height, &y0, &y1);
        const uint8_t* r0 = tex.rgba + (size_t)y0 * tex.width * 4;
        const uint8_t* r1 = tex.rgba + (size_t)y1 * tex.width * 4;
        memcpy(&t00[l], r0 + (size_t)x0 * 4, 4);
        memcpy(&t10[l], r0 + (size_t)x1 * 4, 4);
        memcpy(&t01[l], r1 + (size_t)x0 * 4, 4);
        memcpy(&t11[l], r1 + (size_t)x1 * 4, 4);
    }
    // Put together in registers: read back from memory, four stores would stall the load.
    const __m128i q00 = _mm_setr_epi32(t00[0], t00[1], t00[2], t00[3]);
    const __m128i q10 = _mm_setr_epi32(t10[0], t10[1], t10[2], t10[3]);
    const __m128i q01 = _mm_setr_epi32(t01[0], t01[1], t01[2], t01[3]);
    const __m128i q11 = _mm_setr_epi32(t11[0], t11[1], t11[2], t11[3]);
    __m128 texel[4];
    auto bilinear = [&](__m128 p00, __m128 p10, __m128 p01, __m128 p11) {
        __m128 top = _mm_add_ps(p00, _mm_mul_ps(_mm_sub_ps(p10, p00), fx));
        __m128 bottom = _mm_add_ps(p01, _mm_mul_ps(_mm_sub_ps(p11, p01), fx));
        return _mm_add_ps(top, _mm_mul_ps(_mm_sub_ps(bottom, top), fy));
    };
    texel[0] = bilinear(Channel<0>(q00), Channel<0>(q10), Channel<0>(q01), Channel<0>(q11));
    texel[1] = bilinear(Channel<1>(q00), Channel<1>(q10), Channel<1>(q01), Channel<1>(q11));
    texel[2] = bilinear(Channel<2>(q00), Channel<2>(q10), Channel<2>(q01), Channel<2>(q11));
    texel[3] = bilinear(Channel<3>(q00), Channel<3>(q10), Channel<3>(q01), Channel<3>(q11));
    const __m128 alpha = _mm_mul_ps(_mm_div_ps(texel[3], _mm_set1_ps(255.0f)), lanes.passAlpha);
    // A pixel under a transparent texel keeps its colour: no fog to work out for it.
    const int seen = mask & _mm_movemask_ps(_mm_cmpneq_ps(alpha, _mm_setzero_ps()));
    if (seen == 0) return true;
    const __m128 blend = _mm_and_ps(covered, _mm_cmpneq_ps(alpha, _mm_setzero_ps()));
    const __m128 fog = Fog4(pass, _mm_mul_ps(_mm_loadu_ps(depth + k), _mm_loadu_ps(lengths + k)), seen);
    // The picture's four pixels, channel by channel: r0 g0 b0 r1 | g1 b1 r2 g2 | b2 r3 g3 b3.
    float* dst = rgb + k * 3;
    const __m128 a = _mm_loadu_ps(dst), b = _mm_loadu_ps(dst + 4), c = _mm_loadu_ps(dst + 8);
    const __m128 d[3] = {_mm_shuffle_ps(a, _mm_shuffle_ps(b, c, _MM_SHUFFLE(1, 1, 2, 2)), _MM_SHUFFLE(2, 0, 3, 0)),
                         _mm_shuffle_ps(_mm_shuffle_ps(a, b, _MM_SHUFFLE(0, 0, 1, 1)),
                                        _mm_shuffle_ps(b, c, _MM_SHUFFLE(2, 2, 3, 3)), _MM_SHUFFLE(2, 0, 2, 0)),
                         _mm_shuffle_ps(_mm_shuffle_ps(a, b, _MM_SHUFFLE(1, 1, 2, 2)),
                                        _mm_shuffle_ps(c, c, _MM_SHUFFLE(3, 3, 0, 0)), _MM_SHUFFLE(2, 0, 2, 0))};
    __m128 out[3];
    for (int ch = 0; ch < 3; ch++) {
        __m128 src = _mm_mul_ps(texel[ch], lanes.amb[ch]);
        __m128 v = Clamp4(_mm_add_ps(src, _mm_mul_ps(_mm_sub_ps(lanes.fogc[ch], src), fog)), _mm_setzero_ps(),
                          _mm_set1_ps(255.0f));
        __m128 blended = _mm_add_ps(d[ch], _mm_mul_ps(_mm_sub_ps(v, d[ch]), alpha));
        out[ch] = _mm_or_ps(_mm_and_ps(blend, blended), _mm_andnot_ps(blend, d[ch]));
    }
    // Back to r0 g0 b0 r1 | g1 b1 r2 g2 | b2 r3 g3 b3.
    const __m128 R = out[0], G = out[1], B = out[2];
    _mm_storeu_ps(dst, _mm_shuffle_ps(_mm_unpacklo_ps(R, G), _mm_shuffle_ps(B, R, _MM_SHUFFLE(1, 1, 0, 0)),
                                      _MM_SHUFFLE(2, 0, 1, 0)));
    _mm_storeu_ps(dst + 4, _mm_shuffle_ps(_mm_shuffle_ps(G, B, _MM_SHUFFLE(1, 1, 1, 1)),
                                          _mm_shuffle_ps(R, G, _MM_SHUFFLE(2, 2, 2, 2)), _MM_SHUFFLE(2, 0, 2, 0)));
    _mm_storeu_ps(dst + 8, _mm_shuffle_ps(_mm_shuffle_ps(B, R, _MM_SHUFFLE(3, 3, 2, 2)),
                                          _mm_shuffle_ps(G, B, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(2, 0, 2, 0)));
    return true;
}
#endif

// What every pixel of a pass is shaded with, worked out once.
struct PassShading {
    float passAlpha;
    float amb[3];
    float fogc[3];
#if defined(__SSE2__)
    bool fourLanes;  // a bilinear texture: the channels and the pixels side by side
    __m128 amb4, fog4;
    PassLanes lanes;
#endif

    explicit PassShading(const Pass& pass) {
        passAlpha = Clamp(pass.alpha, 0.0f, 255.0f) / 255.0f;
        for (int k = 0; k < 3; k++) amb[k] = std::max(0.0f, pass.ambient[k]);
        fogc[0] = pass.fogColour.r;
        fogc[1] = pass.fogColour.g;
        fogc[2] = pass.fogColour.b;
#if defined(__SSE2__)
        fourLanes = pass.texture.rgba && pass.texture.width > 0 && pass.texture.height > 0 && !pass.nearest;
        amb4 = _mm_setr_ps(amb[0], amb[1], amb[2], 0.0f);
        fog4 = _mm_setr_ps(fogc[0], fogc[1], fogc[2], 0.0f);
        lanes.passAlpha = _mm_set1_ps(passAlpha);
        for (int c = 0; c < 3; c++) {
            lanes.amb[c] = _mm_set1_ps(amb[c]);
            lanes.fogc[c] = _mm_set1_ps(fogc[c]);
        }
#endif
    }
};

// One pixel's shading, for the pixels left by the four-pixel shading.
SIM_INLINE void ShadePixel(const Pass& pass, const PassShading& s, size_t k, const float* depth, const float* us,
                           const float* vs, const float* lengths, float* rgb) {
    float distance = depth[k] * lengths[k];
#if defined(__SSE2__)
    if (s.fourLanes) {
        ShadeFour(pass.texture, us[k], vs[k], Fog(pass, distance), s.passAlpha, s.amb4, s.fog4, &rgb[k * 3]);
        return;
    }
#endif
    float texel[4];
    Sample(pass.texture, us[k], vs[k], pass.nearest, texel);
    float fog = Fog(pass, distance);
    float src[3] = {texel[0] * s.amb[0], texel[1] * s.amb[1], texel[2] * s.amb[2]};
    float alpha = (texel[3] / 255.0f) * s.passAlpha;
    float* dst = &rgb[k * 3];
    for (int c = 0; c < 3; c++) {
        float v = Clamp(src[c] + (s.fogc[c] - src[c]) * fog, 0.0f, 255.0f);
        dst[c] = dst[c] + (v - dst[c]) * alpha;
    }
}

}  // namespace

int ShadeRows(const Pass& pass, int y0, int y1, int w, const float* depth, const float* us, const float* vs,
              const float* lengths, float* rgb) {
    const PassShading s(pass);
    const float inf = INFINITY;
    int count = 0;
#if defined(__SSE2__)
    const __m128 inf4 = _mm_set1_ps(inf);
#endif
    for (int y = y0; y < y1; y++) {
        const size_t row = (size_t)y * w;
        int x = 0;
#if defined(__SSE2__)
        for (; s.fourLanes && x + 4 <= w; x += 4) {
            const size_t k = row + x;
            const int mask = _mm_movemask_ps(_mm_cmpneq_ps(_mm_loadu_ps(&depth[k]), inf4));
            if (mask == 0) continue;
            count += __builtin_popcount(mask);
            if (ShadePixelsFour(pass, s.lanes, depth, us, vs, lengths, k, mask, rgb)) continue;
            for (int l = 0; l < 4; l++) {
                if (mask >> l & 1) ShadePixel(pass, s, k + l, depth, us, vs, lengths, rgb);
            }
        }
#endif
        for (; x < w; x++) {
            const size_t k = row + x;
            if (depth[k] == inf) continue;
            count++;
            ShadePixel(pass, s, k, depth, us, vs, lengths, rgb);
        }
    }
    return count;
}

}  // namespace sim
