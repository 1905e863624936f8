// The picture store, and its bytes: each channel clamped and rounded once.
#include "image.h"

#include <string.h>

#include "bands.h"
#include "lanes.h"

namespace sim {

// Every float is overwritten, so the picture comes out black even when the size stays the same.
void Image::Resize(int w, int h) {
    width = w;
    height = h;
    rgb.assign((size_t)w * h * 3, 0.0f);
}

// Old floats stay by index, not by pixel: narrowed from 4 to 2 wide, what was pixel (0, 1) turns
// up at (0, 2).
void Image::Reshape(int w, int h) {
    width = w;
    height = h;
    rgb.resize((size_t)w * h * 3);
}

// Nothing checks the bounds: x equal to width reads the first pixel of the next row.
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
        // Counts pixels and outlives the SSE2 loop, so the plain loop below takes over wherever
        // that one stopped.
        size_t i = (size_t)y0 * width;
#if defined(__SSE2__)
        // Four channels at a time, each lane clamped and rounded as RoundToInt does.
        const __m128 lo = _mm_setzero_ps(), hi = _mm_set1_ps(255.0f);
        const __m128i opaque = _mm_setr_epi32(0, 0, 0, 255);
        for (; i < (size_t)y1 * width; i++) {
            const float* p = &rgb[i * 3];
            // Loads exactly three floats, since four would run past the end of the storage at the
            // last pixel; the empty fourth lane takes the 255.
            __m128 c = _mm_movelh_ps(_mm_loadl_pi(lo, reinterpret_cast<const __m64*>(p)), _mm_load_ss(p + 2));
            __m128i n = _mm_or_si128(_mm_cvtps_epi32(Clamp4(c, lo, hi)), opaque);
            n = _mm_packs_epi32(n, n);
            n = _mm_packus_epi16(n, n);
            int32_t bytes = _mm_cvtsi128_si32(n);
            memcpy(out + i * 4, &bytes, 4);
        }
#endif
        for (; i < (size_t)y1 * width; i++) {
            // Ties go to even: 2.5 gives 2 and 3.5 gives 4.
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
            // Set does not check, so columns outside are dropped here: with x = -2, source column
            // 2 lands at 0.
            if (tx < 0 || tx >= width) continue;
            Set(tx, ty, src.Get(i, j));
        }
    }
}

}  // namespace sim
