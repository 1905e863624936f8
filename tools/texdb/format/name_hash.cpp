/*
 * Hashes a name's bytes as unsigned values, wrapping modulo 2^32.
 */
#include "name_hash.h"

namespace texdb {

uint32_t NameHash(const std::string& name) {
    uint32_t h = 0;
    for (unsigned char c : name) h = h + (h << 5) + c;
    return h + (h >> 5);
}

}  // namespace texdb
