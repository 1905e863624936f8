// A record's level back to RGBA pixels (8 bits a channel, rows from the top): the S3TC blocks
// (DXT1, DXT1 with 1-bit alpha, DXT3, DXT5), RGBA8888, RGB565, RGBA4444, RGBA5551, L8 and LA88.
#pragma once

#include <stdint.h>

#include <vector>

#include "record.h"

namespace texdb {

// Whether DecodeLevel reads the encoding (not PVRTC or ETC1).
bool CanDecode(uint16_t encoding);
// Decodes level `level` of the record into rgba (w * h * 4 bytes); false for an encoding it does
// not read or a level the record does not have.
bool DecodeLevel(const Record& r, int level, std::vector<uint8_t>* rgba, int* w, int* h);
// Decodes one 4x4 block of an S3TC encoding into 64 bytes of RGBA.
void DecodeBlock(uint16_t encoding, const uint8_t* block, uint8_t rgba[64]);

}  // namespace texdb
