/*
 * Turns a stored level into RGBA bytes. DecodeLevel checks the encoding, the level and the
 * payload's size, finds the level with the arithmetic of encoding.h, then either decodes 4x4
 * blocks through DecodeBlock and crops them to the level's edges, or converts texel by texel
 * through Texel. DecodeBlock relies on ColourBlock, which writes whole RGBA texels, and then
 * replaces the alpha for DXT3 and DXT5.
 */
#include "pixels.h"

#include <string.h>

#include "encoding.h"
#include "little_endian.h"

namespace texdb {

namespace {

// 5, 6 and 4 bits widened to 8 by repeating their top bits.
uint8_t Widen5(unsigned v) { return (uint8_t)(v << 3 | v >> 2); }
// Repeating the top bits maps the full range onto the full range: 63 becomes 252 + 3 = 255, and 32
// becomes 130.
uint8_t Widen6(unsigned v) { return (uint8_t)(v << 2 | v >> 4); }
uint8_t Widen4(unsigned v) { return (uint8_t)(v << 4 | v); }

// The colour part of a block (the first 8 bytes of DXT1, the last 8 of DXT3 and DXT5): two 565
// end points and 2-bit indices, the first texel in the lowest bits. With c0 <= c1 (DXT1 only)
// the third colour is the mean and the fourth black, transparent for DXT1 with alpha.
void ColourBlock(const uint8_t* b, bool threeColourMode, bool transparentBlack, uint8_t rgba[64]) {
    const unsigned c0 = U16(b), c1 = U16(b + 2);
    uint8_t p[4][4];
    p[0][0] = Widen5(c0 >> 11), p[0][1] = Widen6(c0 >> 5 & 63), p[0][2] = Widen5(c0 & 31);
    p[1][0] = Widen5(c1 >> 11), p[1][1] = Widen6(c1 >> 5 & 63), p[1][2] = Widen5(c1 & 31);
    p[0][3] = p[1][3] = p[2][3] = p[3][3] = 255;
    // Equal end points count as three-colour mode too. DXT3 and DXT5 pass threeColourMode as false
    // and get four colours whatever the order of the end points.
    const bool four = !threeColourMode || c0 > c1;
    for (int c = 0; c < 3; c++) {
        if (four) {
            p[2][c] = (uint8_t)((2 * p[0][c] + p[1][c]) / 3);
            p[3][c] = (uint8_t)((p[0][c] + 2 * p[1][c]) / 3);
        } else {
            p[2][c] = (uint8_t)((p[0][c] + p[1][c]) / 2);
            p[3][c] = 0;
        }
    }
    if (!four && transparentBlack) p[3][3] = 0;
    const uint32_t indices = U32(b + 4);
    // Copies the alpha along with the colour, so callers with an alpha of their own must write it
    // after this call.
    for (int t = 0; t < 16; t++) memcpy(rgba + 4 * t, p[indices >> (2 * t) & 3], 4);
}

// DXT5's alpha: two 8-bit end points and 3-bit indices; with a0 > a1 six steps between them,
// else four and then 0 and 255.
void AlphaBlock(const uint8_t* b, uint8_t rgba[64]) {
    unsigned a[8];
    a[0] = b[0];
    a[1] = b[1];
    if (a[0] > a[1]) {
        // With end points 255 and 0 the steps are 218, 182, 145, 109, 72 and 36; the division
        // rounds down.
        for (int i = 1; i < 7; i++) a[i + 1] = ((7 - i) * a[0] + i * a[1]) / 7;
    } else {
        for (int i = 1; i < 5; i++) a[i + 1] = ((5 - i) * a[0] + i * a[1]) / 5;
        a[6] = 0;
        a[7] = 255;
    }
    uint64_t bits = 0;
    // Sixteen 3-bit indices fill these 6 bytes and some cross a byte boundary, so the 48 bits are
    // gathered into one integer first.
    for (int i = 0; i < 6; i++) bits |= (uint64_t)b[2 + i] << (8 * i);
    for (int t = 0; t < 16; t++) rgba[4 * t + 3] = (uint8_t)a[bits >> (3 * t) & 7];
}

void Texel(uint16_t encoding, const uint8_t* in, uint8_t* out) {
    switch (encoding) {
    case kRgba8888: memcpy(out, in, 4); return;
    case kRgb565: {
        const unsigned v = U16(in);
        out[0] = Widen5(v >> 11), out[1] = Widen6(v >> 5 & 63), out[2] = Widen5(v & 31), out[3] = 255;
        return;
    }
    case kRgba4444: {
        const unsigned v = U16(in);
        out[0] = Widen4(v >> 12), out[1] = Widen4(v >> 8 & 15), out[2] = Widen4(v >> 4 & 15), out[3] = Widen4(v & 15);
        return;
    }
    case kRgba5551: {
        const unsigned v = U16(in);
        out[0] = Widen5(v >> 11), out[1] = Widen5(v >> 6 & 31), out[2] = Widen5(v >> 1 & 31);
        out[3] = (v & 1) ? 255 : 0;
        return;
    }
    case kL8: out[0] = out[1] = out[2] = in[0], out[3] = 255; return;
    case kLa88: out[0] = out[1] = out[2] = in[0], out[3] = in[1]; return;
    default: memset(out, 0, 4); return;
    }
}

}  // namespace

bool CanDecode(uint16_t encoding) {
    switch (encoding) {
    case kDxt1:
    case kDxt1Alpha:
    case kDxt3:
    case kDxt5:
    case kRgba8888:
    case kRgb565:
    case kRgba4444:
    case kRgba5551:
    case kL8:
    case kLa88: return true;
    default: return false;
    }
}

void DecodeBlock(uint16_t encoding, const uint8_t* block, uint8_t rgba[64]) {
    switch (encoding) {
    case kDxt1: ColourBlock(block, true, false, rgba); return;
    case kDxt1Alpha: ColourBlock(block, true, true, rgba); return;
    case kDxt3:
        ColourBlock(block + 8, false, false, rgba);
        // Two texels share a byte, the even one in the low half: texel 5 is the high half of
        // block[2], and a value of 10 there widens to 170.
        for (int t = 0; t < 16; t++) rgba[4 * t + 3] = Widen4(block[t / 2] >> (4 * (t & 1)) & 15);
        return;
    case kDxt5:
        ColourBlock(block + 8, false, false, rgba);
        AlphaBlock(block, rgba);
        return;
    default: memset(rgba, 0, 64); return;
    }
}

// The outputs are written after the last check, so a false return leaves rgba, w and h as they
// were.
bool DecodeLevel(const Record& r, int level, std::vector<uint8_t>* rgba, int* w, int* h) {
    if (!CanDecode(r.encoding) || level < 0 || level >= LevelCount(r.width, r.height, r.mips)) return false;
    const uint32_t lw = LevelSide(r.width, level), lh = LevelSide(r.height, level);
    const uint64_t start = LevelOffset(r.encoding, r.width, r.height, level);
    const uint64_t bytes = LevelSize(r.encoding, lw, lh);
    if (start + bytes > r.pixels.size()) return false;
    const uint8_t* in = r.pixels.data() + start;
    rgba->assign((size_t)lw * lh * 4, 0);
    *w = (int)lw;
    *h = (int)lh;
    if (IsDxt(r.encoding)) {
        const uint32_t blockBytes = r.encoding == kDxt1 || r.encoding == kDxt1Alpha ? 8 : 16;
        const uint32_t across = (lw + 3) / 4, down = (lh + 3) / 4;
        uint8_t block[64];
        for (uint32_t by = 0; by < down; by++) {
            for (uint32_t bx = 0; bx < across; bx++) {
                DecodeBlock(r.encoding, in + (size_t)(by * across + bx) * blockBytes, block);
                // The bounds drop the texels of a block that lie past the level's edge: a 2x2
                // level keeps the top left four of its block's sixteen.
                for (uint32_t y = 0; y < 4 && by * 4 + y < lh; y++) {
                    for (uint32_t x = 0; x < 4 && bx * 4 + x < lw; x++)
                        memcpy(&(*rgba)[((size_t)(by * 4 + y) * lw + bx * 4 + x) * 4], block + (y * 4 + x) * 4, 4);
                }
            }
        }
        return true;
    }
    // CanDecode and IsDxt have left just the uncompressed encodings here, so what is neither
    // RGBA8888 nor L8 takes 2 bytes a texel.
    const uint32_t texel = r.encoding == kRgba8888 ? 4 : r.encoding == kL8 ? 1 : 2;
    for (size_t i = 0; i < (size_t)lw * lh; i++) Texel(r.encoding, in + i * texel, &(*rgba)[i * 4]);
    return true;
}

}  // namespace texdb
