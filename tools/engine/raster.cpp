// The simulator's rasterizer: perspective projection, near-plane clipping, edge-function
// coverage with perspective-correct texture coordinates, a depth test inside each pass and
// painter's order between passes (the game draws its sky passes without depth between them).
#include "raster.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <mutex>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <stb/stb_easy_font.h>

#include "bands.h"

namespace sim {

namespace {

const float kDegrees = 3.14159265358979f / 180.0f;

struct Basis {
    float right[3], up[3], forward[3];
    float focal;  // pixels per unit of tangent
    float cx, cy;
};

Basis MakeBasis(const View& view, int width, int height) {
    Basis b;
    float p = view.pitchDegrees * kDegrees;
    // Without a turn, exactly the axes along +Y: every picture of the previews' view keeps its bits.
    float cy = 1.0f, sy = 0.0f;
    if (view.yawDegrees != 0.0f) {
        cy = cosf(view.yawDegrees * kDegrees);
        sy = sinf(view.yawDegrees * kDegrees);
    }
    float cp = cosf(p), sp = sinf(p);
    b.right[0] = cy;
    b.right[1] = 0.0f - sy;
    b.right[2] = 0.0f;
    b.forward[0] = sy * cp;
    b.forward[1] = cy * cp;
    b.forward[2] = sp;
    // up = right x forward
    b.up[0] = 0.0f - sy * sp;
    b.up[1] = 0.0f - cy * sp;
    b.up[2] = cp;
    b.focal = (height * 0.5f) / tanf(view.fovYDegrees * 0.5f * kDegrees);
    b.cx = width * 0.5f;
    b.cy = height * 0.5f;
    return b;
}

float Dot(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// A vertex in view space with its texture coordinates.
struct ViewVertex {
    float x, y, z, u, v;
};

// A vertex on screen, ready for interpolation: attributes divided by view depth.
struct ScreenVertex {
    float sx, sy, invZ, uOverZ, vOverZ;
};

ViewVertex Lerp(const ViewVertex& a, const ViewVertex& b, float t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.u + (b.u - a.u) * t,
            a.v + (b.v - a.v) * t};
}

// Clips a triangle against z >= nearZ; up to four vertices remain.
int ClipNear(const ViewVertex in[3], float nearZ, ViewVertex out[4]) {
    int n = 0;
    for (int i = 0; i < 3; i++) {
        const ViewVertex& a = in[i];
        const ViewVertex& b = in[(i + 1) % 3];
        bool aIn = a.z >= nearZ;
        bool bIn = b.z >= nearZ;
        if (aIn) out[n++] = a;
        if (aIn != bIn) out[n++] = Lerp(a, b, (nearZ - a.z) / (b.z - a.z));
    }
    return n;
}

// Inlined: the inner loops call these once or twice a pixel.
#define SIM_INLINE inline __attribute__((always_inline))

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

}  // namespace

void Image::Resize(int w, int h) {
    width = w;
    height = h;
    rgb.assign((size_t)w * h * 3, 0.0f);
}

void Image::Reshape(int w, int h) {
    width = w;
    height = h;
    rgb.resize((size_t)w * h * 3);
}

Rgb Image::Get(int x, int y) const {
    const float* p = &rgb[((size_t)y * width + x) * 3];
    return {p[0], p[1], p[2]};
}

void Image::Set(int x, int y, Rgb c) {
    float* p = &rgb[((size_t)y * width + x) * 3];
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
}

std::vector<uint8_t> Image::ToRgba8() const {
    std::vector<uint8_t> out;
    ToRgba8(&out);
    return out;
}

void Image::ToRgba8(std::vector<uint8_t>* rgba) const {
    rgba->resize((size_t)width * height * 4);
    ToRgba8(rgba->data());
}

void Image::ToRgba8(uint8_t* out) const {
    ForBands(height, [&](int y0, int y1) {
        size_t i = (size_t)y0 * width;
#if defined(__SSE2__)
        // Four channels at a time, each lane clamped and rounded as RoundToInt does.
        const __m128 lo = _mm_setzero_ps(), hi = _mm_set1_ps(255.0f);
        const __m128i opaque = _mm_setr_epi32(0, 0, 0, 255);
        for (; i < (size_t)y1 * width; i++) {
            const float* p = &rgb[i * 3];
            __m128 c = _mm_movelh_ps(_mm_loadl_pi(lo, reinterpret_cast<const __m64*>(p)), _mm_load_ss(p + 2));
            __m128i n = _mm_or_si128(_mm_cvtps_epi32(Clamp4(c, lo, hi)), opaque);
            n = _mm_packs_epi32(n, n);
            n = _mm_packus_epi16(n, n);
            int32_t bytes = _mm_cvtsi128_si32(n);
            memcpy(out + i * 4, &bytes, 4);
        }
#endif
        for (; i < (size_t)y1 * width; i++) {
            for (int k = 0; k < 3; k++) out[i * 4 + k] = (uint8_t)RoundToInt(Clamp(rgb[i * 3 + k], 0.0f, 255.0f));
            out[i * 4 + 3] = 255;
        }
    });
}

void Image::Blit(const Image& src, int x, int y) {
    for (int j = 0; j < src.height; j++) {
        int ty = y + j;
        if (ty < 0 || ty >= height) continue;
        for (int i = 0; i < src.width; i++) {
            int tx = x + i;
            if (tx < 0 || tx >= width) continue;
            Set(tx, ty, src.Get(i, j));
        }
    }
}

namespace {

void Ray(const Basis& b, float px, float py, float out[3]) {
    float x = (px - b.cx) / b.focal;
    float y = -(py - b.cy) / b.focal;
    float len = sqrtf(x * x + y * y + 1.0f);
    for (int k = 0; k < 3; k++) out[k] = (b.right[k] * x + b.up[k] * y + b.forward[k]) / len;
}

}  // namespace

void ViewRay(const View& view, int width, int height, float px, float py, float out[3]) {
    Ray(MakeBasis(view, width, height), px, py, out);
}

namespace {

// The scratch storage and the gradient cache are kept from picture to picture; pictures drawn on
// several threads take turns with them.
std::mutex& DrawingLock() {
    static std::mutex lock;
    return lock;
}

// The length of each pixel's ray before it is made a unit vector: the distance along the ray
// to a point at view depth 1, as Ray works it out. It depends only on the picture's size and
// field of view, so it is worked out once for each of the few of them a run draws.
const std::vector<float>& RayLengths(const View& view, int width, int height) {
    struct Entry {
        int width, height;
        float fovY;
        std::vector<float> lengths;
    };
    static std::vector<Entry> cache;  // under the drawing lock
    for (const Entry& e : cache) {
        if (e.width == width && e.height == height && e.fovY == view.fovYDegrees) return e.lengths;
    }
    if (cache.size() >= 8) cache.erase(cache.begin());
    Entry e{width, height, view.fovYDegrees, std::vector<float>((size_t)width * height)};
    const Basis b = MakeBasis(view, width, height);
    // The sideways part of each column's ray, worked out once: the same values Ray computes.
    std::vector<float> across(width);
    for (int x = 0; x < width; x++) across[x] = (x + 0.5f - b.cx) / b.focal;
    ForBands(height, [&](int y0, int y1) {
        for (int y = y0; y < y1; y++) {
            const float up = -(y + 0.5f - b.cy) / b.focal;
            float* row = &e.lengths[(size_t)y * width];
            for (int x = 0; x < width; x++) row[x] = sqrtf(across[x] * across[x] + up * up + 1.0f);
        }
    });
    cache.push_back(std::move(e));
    return cache.back().lengths;
}

// The sky gradient's share of the top colour at each pixel, -1 below the horizon. It depends only
// on the view's pitch, field of view and the picture's size (not on its turn about the vertical:
// the rays' heights do not change with it), so it is worked out once for each of the few sizes a
// run draws.
const std::vector<float>& GradientShares(const View& view, int width, int height) {
    struct Entry {
        int width, height;
        float pitch, fovY;
        std::vector<float> shares;
    };
    static std::vector<Entry> cache;  // under the drawing lock
    for (const Entry& e : cache) {
        if (e.width == width && e.height == height && e.pitch == view.pitchDegrees && e.fovY == view.fovYDegrees)
            return e.shares;
    }
    if (cache.size() >= 8) cache.erase(cache.begin());
    Entry e{width, height, view.pitchDegrees, view.fovYDegrees, std::vector<float>((size_t)width * height)};
    const Basis b = MakeBasis(view, width, height);
    const std::vector<float>& lengths = RayLengths(view, width, height);
    // The sideways part of each column's ray, worked out once: the same values Ray computes.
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
                // Sine of the elevation: the vertical part of Ray's ray, by the same arithmetic.
                float h = (b.right[2] * across[x] + b.up[2] * up + b.forward[2]) / len[x];
                // The horizon colour holds low over the ground and gives way to the top colour
                // towards the zenith, as a sky gradient does.
                float share = h < 0.0f ? -1.0f : powf(Clamp(h / 0.85f, 0.0f, 1.0f), 0.6f);
                e.shares[(size_t)y * width + x] = share;
                e.shares[(size_t)y * width + (width - 1 - x)] = share;
            }
        }
    });
    cache.push_back(std::move(e));
    return cache.back().shares;
}

}  // namespace

void FillSky(Image* image, const View& view, Rgb top, Rgb horizon, Rgb ground) {
    std::lock_guard<std::mutex> lock(DrawingLock());
    const std::vector<float>& shares = GradientShares(view, image->width, image->height);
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

namespace {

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

}  // namespace

float FogAmount(const Pass& pass, float distance) { return Fog(pass, distance); }

namespace {

// One triangle of a clipped polygon's fan, on screen, with what its pixels are worked out from.
struct Fan {
    ScreenVertex a, c1, c2;
    float sign, inv;
    int x0, x1, y0, y1;  // its pixels' bounds in the picture
};

#if defined(__SSE2__)
// The nearest-surface test of DrawPass for four pixels of a row at a time, from `x` while four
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

}  // namespace

int DrawPass(Image* image, const View& view, const Mesh& mesh, const Pass& pass) {
    const int w = image->width;
    const int h = image->height;
    if (w <= 0 || h <= 0 || !mesh.vertices || !mesh.triangles) return 0;
    Basis b = MakeBasis(view, w, h);

    // Scratch storage kept from draw to draw: a fresh picture-sized buffer for every pass would
    // cost more in page faults than the drawing itself.
    std::lock_guard<std::mutex> lock(DrawingLock());
    static std::vector<ViewVertex> vv;
    static std::vector<Fan> fans;
    static std::vector<float> depth, us, vs;

    // Vertices into view space: the draw's matrix (rows right, up, at, pos), then the camera.
    vv.resize(mesh.vertexCount);
    const float(*m)[3] = pass.matrix;
    for (int i = 0; i < mesh.vertexCount; i++) {
        const float* p = mesh.vertices + i * 3;
        float world[3], d[3];
        for (int k = 0; k < 3; k++) world[k] = p[0] * m[0][k] + p[1] * m[1][k] + p[2] * m[2][k] + m[3][k];
        for (int k = 0; k < 3; k++) d[k] = world[k] - view.position[k];
        vv[i].x = Dot(d, b.right);
        vv[i].y = Dot(d, b.up);
        vv[i].z = Dot(d, b.forward);
        vv[i].u = mesh.uvs ? mesh.uvs[i * 2] : 0.0f;
        vv[i].v = mesh.uvs ? mesh.uvs[i * 2 + 1] : 0.0f;
    }

    // Triangles clipped at the near plane and put on screen, in the mesh's order.
    fans.clear();
    for (int t = 0; t < mesh.triangleCount; t++) {
        const uint16_t* idx = mesh.triangles + t * 3;
        if (idx[0] >= mesh.vertexCount || idx[1] >= mesh.vertexCount || idx[2] >= mesh.vertexCount) continue;
        ViewVertex tri[3] = {vv[idx[0]], vv[idx[1]], vv[idx[2]]};
        ViewVertex poly[4];
        int n = ClipNear(tri, view.nearDistance, poly);
        if (n < 3) continue;
        ScreenVertex s[4];
        for (int i = 0; i < n; i++) {
            float iz = 1.0f / poly[i].z;
            s[i].sx = b.cx + poly[i].x * iz * b.focal;
            s[i].sy = b.cy - poly[i].y * iz * b.focal;
            s[i].invZ = iz;
            s[i].uOverZ = poly[i].u * iz;
            s[i].vOverZ = poly[i].v * iz;
        }
        for (int f = 1; f + 1 < n; f++) {
            Fan fan;
            fan.a = s[0];
            fan.c1 = s[f];
            fan.c2 = s[f + 1];
            const ScreenVertex& a = fan.a;
            const ScreenVertex& c1 = fan.c1;
            const ScreenVertex& c2 = fan.c2;
            float area = (c2.sx - a.sx) * (c1.sy - a.sy) - (c2.sy - a.sy) * (c1.sx - a.sx);
            if (area == 0.0f || !isfinite(area)) continue;
            float minX = std::min({a.sx, c1.sx, c2.sx}), maxX = std::max({a.sx, c1.sx, c2.sx});
            float minY = std::min({a.sy, c1.sy, c2.sy}), maxY = std::max({a.sy, c1.sy, c2.sy});
            fan.x0 = std::max(0, (int)floorf(minX));
            fan.x1 = std::min(w - 1, (int)ceilf(maxX));
            fan.y0 = std::max(0, (int)floorf(minY));
            fan.y1 = std::min(h - 1, (int)ceilf(maxY));
            if (fan.x0 > fan.x1 || fan.y0 > fan.y1) continue;
            fan.sign = area > 0.0f ? 1.0f : -1.0f;
            fan.inv = 1.0f / (area * fan.sign);
            fans.push_back(fan);
        }
    }

    depth.resize((size_t)w * h);
    us.resize((size_t)w * h);  // read only where a surface was found, so written first
    vs.resize((size_t)w * h);
    const float inf = INFINITY;
    const std::vector<float>& lengths = RayLengths(view, w, h);
    float passAlpha = Clamp(pass.alpha, 0.0f, 255.0f) / 255.0f;
    float amb[3];
    for (int k = 0; k < 3; k++) amb[k] = std::max(0.0f, pass.ambient[k]);
    const float fogc[3] = {pass.fogColour.r, pass.fogColour.g, pass.fogColour.b};
    std::mutex drawnLock;
    int drawn = 0;

    // Each band of rows on its own: the nearest surface per pixel (its depth and texture
    // coordinates), then its pixels shaded and blended.
    ForBands(h, [&](int by0, int by1) {
        std::fill(depth.begin() + (size_t)by0 * w, depth.begin() + (size_t)by1 * w, inf);
        for (const Fan& fan : fans) {
            const ScreenVertex& a = fan.a;
            const ScreenVertex& c1 = fan.c1;
            const ScreenVertex& c2 = fan.c2;
            const float sign = fan.sign, inv = fan.inv;
            const int y0 = std::max(fan.y0, by0), y1 = std::min(fan.y1, by1 - 1);
            for (int y = y0; y <= y1; y++) {
                float py = y + 0.5f;
                int x = fan.x0;
#if defined(__SSE2__)
                x = CoverFour(fan, py, x, (size_t)y * w, depth.data(), us.data(), vs.data());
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
        }
        int count = 0;
#if defined(__SSE2__)
        const bool fourLanes = pass.texture.rgba && pass.texture.width > 0 && pass.texture.height > 0 && !pass.nearest;
        const __m128 amb4 = _mm_setr_ps(amb[0], amb[1], amb[2], 0.0f);
        const __m128 fog4 = _mm_setr_ps(fogc[0], fogc[1], fogc[2], 0.0f);
#endif
        // One pixel's shading, for the pixels left by the four-pixel shading.
        auto shade = [&](size_t k) {
            float distance = depth[k] * lengths[k];
#if defined(__SSE2__)
            if (fourLanes) {
                ShadeFour(pass.texture, us[k], vs[k], Fog(pass, distance), passAlpha, amb4, fog4, &image->rgb[k * 3]);
                return;
            }
#endif
            float texel[4];
            Sample(pass.texture, us[k], vs[k], pass.nearest, texel);
            float fog = Fog(pass, distance);
            float src[3] = {texel[0] * amb[0], texel[1] * amb[1], texel[2] * amb[2]};
            float alpha = (texel[3] / 255.0f) * passAlpha;
            float* dst = &image->rgb[k * 3];
            for (int c = 0; c < 3; c++) {
                float v = Clamp(src[c] + (fogc[c] - src[c]) * fog, 0.0f, 255.0f);
                dst[c] = dst[c] + (v - dst[c]) * alpha;
            }
        };
#if defined(__SSE2__)
        PassLanes lanes;
        lanes.passAlpha = _mm_set1_ps(passAlpha);
        for (int c = 0; c < 3; c++) {
            lanes.amb[c] = _mm_set1_ps(amb[c]);
            lanes.fogc[c] = _mm_set1_ps(fogc[c]);
        }
        const __m128 inf4 = _mm_set1_ps(inf);
#endif
        for (int y = by0; y < by1; y++) {
            const size_t row = (size_t)y * w;
            int x = 0;
#if defined(__SSE2__)
            for (; fourLanes && x + 4 <= w; x += 4) {
                const size_t k = row + x;
                const int mask = _mm_movemask_ps(_mm_cmpneq_ps(_mm_loadu_ps(&depth[k]), inf4));
                if (mask == 0) continue;
                count += __builtin_popcount(mask);
                if (ShadePixelsFour(pass, lanes, depth.data(), us.data(), vs.data(), lengths.data(), k, mask,
                                    image->rgb.data()))
                    continue;
                for (int l = 0; l < 4; l++) {
                    if (mask >> l & 1) shade(k + l);
                }
            }
#endif
            for (; x < w; x++) {
                const size_t k = row + x;
                if (depth[k] == inf) continue;
                count++;
                shade(k);
            }
        }
        std::lock_guard<std::mutex> counted(drawnLock);
        drawn += count;
    });
    return drawn;
}

void FillRect(Image* image, int x0, int y0, int x1, int y1, Rgb colour, float opacity) {
    x0 = std::max(0, x0);
    y0 = std::max(0, y0);
    x1 = std::min(image->width, x1);
    y1 = std::min(image->height, y1);
    for (int y = y0; y < y1; y++) {
        for (int x = x0; x < x1; x++) {
            Rgb d = image->Get(x, y);
            image->Set(
                x, y,
                {d.r + (colour.r - d.r) * opacity, d.g + (colour.g - d.g) * opacity, d.b + (colour.b - d.b) * opacity});
        }
    }
}

int TextWidth(const char* text, int scale) { return stb_easy_font_width(const_cast<char*>(text)) * scale; }

void DrawText(Image* image, float x, float y, const char* text, Rgb colour, int scale) {
    // The font gives quads of four vertices (x, y, z floats and four colour bytes each), all of
    // them axis-aligned rectangles, so each is filled as one. The buffer is the call's own:
    // captions are drawn on more than one thread.
    std::vector<char> buffer(64 * 1024);
    int quads = stb_easy_font_print(0.0f, 0.0f, const_cast<char*>(text), nullptr, buffer.data(), (int)buffer.size());
    for (int q = 0; q < quads; q++) {
        float qx0 = 1e9f, qy0 = 1e9f, qx1 = -1e9f, qy1 = -1e9f;
        for (int v = 0; v < 4; v++) {
            float vx, vy;
            memcpy(&vx, buffer.data() + (q * 4 + v) * 16, 4);
            memcpy(&vy, buffer.data() + (q * 4 + v) * 16 + 4, 4);
            qx0 = std::min(qx0, vx);
            qy0 = std::min(qy0, vy);
            qx1 = std::max(qx1, vx);
            qy1 = std::max(qy1, vy);
        }
        FillRect(image, (int)lrintf(x + qx0 * scale), (int)lrintf(y + qy0 * scale), (int)lrintf(x + qx1 * scale),
                 (int)lrintf(y + qy1 * scale), colour, 1.0f);
    }
}

}  // namespace sim
