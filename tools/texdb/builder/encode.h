// A picture made into the records the game reads: the full mip chain down to 1x1 (each level
// filtered from the one above with stb_image_resize, in linear light, weighted by alpha, wrapping
// across the sides as a sky wraps round the horizon and clamped at the top and bottom), every
// level DXT-compressed with stb_dxt, and a thumbnail: level 3 of the chain (an eighth of each side)
// as a record of its own without mips.
#pragma once

#include <stdint.h>

#include <vector>

#include "record.h"

namespace texdb {

// Whether any texel's alpha is below 255.
bool HasAlpha(const uint8_t* rgba, int width, int height);

// The level of the chain that becomes the thumbnail (or the last, for a small picture).
const int kThumbnailLevel = 3;

struct EncodedTexture {
    Record full;   // every level, mips set
    Record thumb;  // one level, no mips
};

// Encodes the picture as DXT1 (kDxt1: alpha dropped), DXT5 (kDxt5) or RGBA8888 (kRgba8888), both
// records carrying `hash16`; the work split over `threads` threads (at least 1).
void EncodeTexture(const uint8_t* rgba, int width, int height, uint16_t encoding, uint16_t hash16, int threads,
                   EncodedTexture* out);

// Resizes a picture as the chain's levels are made (used to make a side a power of two).
std::vector<uint8_t> ResizePicture(const uint8_t* rgba, int width, int height, int toWidth, int toHeight);

}  // namespace texdb
