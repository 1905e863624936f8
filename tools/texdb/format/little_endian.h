// Little-endian fields of the database's files, read from bytes and appended to them.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <string>

namespace texdb {

inline uint16_t U16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }
inline uint32_t U32(const uint8_t* p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}
// A field as its messages name it: "0x83F3".
inline std::string HexWord(uint32_t v) {
    char buf[16];
    snprintf(buf, sizeof buf, "0x%04X", v);
    return buf;
}
inline void Put16(std::string* out, uint16_t v) {
    out->push_back((char)(v & 0xFF));
    out->push_back((char)(v >> 8));
}
inline void Put32(std::string* out, uint32_t v) {
    for (int i = 0; i < 4; i++) out->push_back((char)((v >> (8 * i)) & 0xFF));
}

}  // namespace texdb
