/*
 * Computes sizes without touching pixel data. LevelSize gives one level's bytes, LevelSide and
 * LevelCount walk the chain, and LevelOffset adds up the levels before a given one, which makes
 * TotalSize the offset just past the last level. An unknown encoding gets a null name and 0 bytes,
 * so the sums built on it are 0 as well.
 */
#include "encoding.h"

namespace texdb {

namespace {

// Returns 64 bits so that the products in LevelSize cannot wrap in 32.
uint64_t AtLeast(uint64_t v, uint64_t floor) { return v < floor ? floor : v; }

}  // namespace

const char* EncodingName(uint16_t encoding) {
    switch (encoding) {
    case kRgba8888: return "RGBA8888";
    case kL8: return "L8";
    case kLa88: return "LA88";
    case kRgba4444: return "RGBA4444";
    case kRgba5551: return "RGBA5551";
    case kRgb565: return "RGB565";
    case kDxt1: return "DXT1";
    case kDxt1Alpha: return "DXT1A";
    case kDxt3: return "DXT3";
    case kDxt5: return "DXT5";
    case kPvrtc4: return "PVRTC4";
    case kPvrtc2: return "PVRTC2";
    case kPvrtc4Alpha: return "PVRTC4A";
    case kPvrtc2Alpha: return "PVRTC2A";
    case kEtc1: return "ETC1";
    default: return nullptr;
    }
}

bool IsDxt(uint16_t encoding) {
    return encoding == kDxt1 || encoding == kDxt1Alpha || encoding == kDxt3 || encoding == kDxt5;
}

uint64_t LevelSize(uint16_t encoding, uint32_t w, uint32_t h) {
    switch (encoding) {
    case kDxt1:
    case kDxt1Alpha:
    // Half a byte a texel with sides of at least 4: a 2x1 level counts as 4x4 and takes 8 bytes,
    // one whole block.
    case kEtc1: return AtLeast(w, 4) * AtLeast(h, 4) / 2;
    case kDxt3:
    case kDxt5: return AtLeast(w, 4) * AtLeast(h, 4);
    case kRgba8888: return (uint64_t)w * h * 4;
    case kRgb565:
    case kRgba4444:
    case kRgba5551:
    case kLa88: return (uint64_t)w * h * 2;
    case kL8: return (uint64_t)w * h;
    case kPvrtc4:
    // Four bits a texel on sides of at least 8, so a 1x1 level takes 32 bytes; the + 7 rounds bits
    // up to bytes.
    case kPvrtc4Alpha: return (AtLeast(w, 8) * 4 * AtLeast(h, 8) + 7) / 8;
    case kPvrtc2:
    case kPvrtc2Alpha: return (AtLeast(w, 16) * 2 * AtLeast(h, 8) + 7) / 8;
    default: return 0;
    }
}

// Shifting a 32-bit value by 32 or more is undefined, hence the test of the level first.
uint32_t LevelSide(uint32_t side, int level) { return level >= 32 || (side >> level) == 0 ? 1 : side >> level; }

int LevelCount(uint32_t width, uint32_t height, bool mips) {
    if (!mips) return 1;
    // An 8x2 record with mips has 4 levels: 8x2, 4x1, 2x1 and 1x1.
    int levels = 1;
    while (LevelSide(width, levels - 1) > 1 || LevelSide(height, levels - 1) > 1) levels++;
    return levels;
}

uint64_t LevelOffset(uint16_t encoding, uint32_t width, uint32_t height, int level) {
    uint64_t offset = 0;
    for (int i = 0; i < level; i++) offset += LevelSize(encoding, LevelSide(width, i), LevelSide(height, i));
    return offset;
}

uint64_t TotalSize(uint16_t encoding, uint32_t width, uint32_t height, bool mips) {
    return LevelOffset(encoding, width, height, LevelCount(width, height, mips));
}

uint32_t RleSegment(uint16_t encoding) {
    switch (encoding) {
    case kDxt1:
    case kDxt1Alpha:
    case kEtc1: return 8;
    case kDxt3:
    case kDxt5:
    case kPvrtc4:
    case kPvrtc4Alpha: return 16;
    case kPvrtc2:
    case kPvrtc2Alpha: return 32;
    default: return 4;
    }
}

}  // namespace texdb
