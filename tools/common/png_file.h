// PNG files of RGBA8 pictures (8 bits a channel, rows from the top), through stb_image and
// stb_image_write.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace common {

bool EncodePng(const uint8_t* rgba, int width, int height, std::vector<uint8_t>* png);
// Encoded and written whole (WriteFileAtomic); false with a reason.
bool WritePng(const std::string& path, const uint8_t* rgba, int width, int height, std::string* error);
// Any PNG file (a regular file: see ReadWholeFile), as RGBA8; false when it cannot be read or
// decoded.
bool ReadPng(const std::string& path, std::vector<uint8_t>* rgba, int* width, int* height);

}  // namespace common
