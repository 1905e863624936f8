// The pictures the rasterizer draws into. Colours are floats on the 0..255 scale so that blending
// rounds once, when the picture is written.
#pragma once

#include <stdint.h>

#include <vector>

namespace sim {

struct Rgb {
    float r, g, b;
};

// An RGB picture, rows from the top.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<float> rgb;  // three floats per pixel, 0..255

    void Resize(int w, int h);
    // Resizes without clearing, for a picture about to be painted whole; the storage is kept.
    void Reshape(int w, int h);
    Rgb Get(int x, int y) const;
    void Set(int x, int y, Rgb c);
    // Rounded and clamped to bytes, alpha 255.
    std::vector<uint8_t> ToRgba8() const;
    void ToRgba8(std::vector<uint8_t>* out) const;
    // Into `out`, width x height x 4 bytes.
    void ToRgba8(uint8_t* out) const;
    // Copies `src` into this picture with its top-left corner at (x, y), cut to the bounds.
    void Blit(const Image& src, int x, int y);
};

}  // namespace sim
