// The lossy pictures the page shows while the view moves: JPEG by libjpeg-turbo, fast.
#pragma once

#include <stdint.h>

#include <string>

namespace studio {

// An RGBA picture as a JPEG file at `quality` (1 to 100); false when it cannot be encoded.
bool EncodeJpeg(const uint8_t* rgba, int width, int height, int quality, std::string* out);

}  // namespace studio
