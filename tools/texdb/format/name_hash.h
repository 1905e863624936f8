// The game's texture name hash: the full 32 bits find an entry, the low 16 bits are stored in
// each record of the .dat and .tmb.
#pragma once

#include <stdint.h>

#include <string>

namespace texdb {

// Over the bytes exactly as written (no case folding): h = h * 33 + c for each byte, then
// h + (h >> 5), all modulo 2^32.
uint32_t NameHash(const std::string& name);

}  // namespace texdb
