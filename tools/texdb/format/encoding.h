// Pixel encodings of the records (the OpenGL enum stored in each record) and the game's size
// arithmetic: the bytes of one level, how many levels a chain has, the bytes of a whole payload,
// and the segment the run-length packing works on.
#pragma once

#include <stdint.h>

namespace texdb {

enum Encoding : uint16_t {
    kRgba8888 = 0x1401,
    kL8 = 0x1909,
    kLa88 = 0x190A,
    kRgba4444 = 0x8033,
    kRgba5551 = 0x8034,
    kRgb565 = 0x8363,
    kDxt1 = 0x83F0,
    kDxt1Alpha = 0x83F1,
    kDxt3 = 0x83F2,
    kDxt5 = 0x83F3,
    kPvrtc4 = 0x8C00,
    kPvrtc2 = 0x8C01,
    kPvrtc4Alpha = 0x8C02,
    kPvrtc2Alpha = 0x8C03,
    kEtc1 = 0x8D64,
};

// "DXT1", "RGBA8888", ...; null for a value the game does not know.
const char* EncodingName(uint16_t encoding);
// Whether the encoding is one of the S3TC block encodings (4x4 texels a block).
bool IsDxt(uint16_t encoding);

// Bytes of one level of w x h texels; 0 for an encoding the game does not know.
uint64_t LevelSize(uint16_t encoding, uint32_t w, uint32_t h);
// Levels of a record: 1 without the mip bit; with it, every level down to 1x1 (each side halves,
// never below 1, until both are 1).
int LevelCount(uint32_t width, uint32_t height, bool mips);
// Sides of level `level` of a width x height record.
uint32_t LevelSide(uint32_t side, int level);
// Bytes of the whole payload, every level present; 0 for an unknown encoding.
uint64_t TotalSize(uint16_t encoding, uint32_t width, uint32_t height, bool mips);
// Bytes from the payload's start to level `level`.
uint64_t LevelOffset(uint16_t encoding, uint32_t width, uint32_t height, int level);
// The run-length packing's segment for the encoding.
uint32_t RleSegment(uint16_t encoding);

}  // namespace texdb
