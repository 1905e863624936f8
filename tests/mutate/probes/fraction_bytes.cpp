// A colour's fraction as the byte it gives: every float (all 2^32 bit patterns) through the
// fraction's conversion, the bytes up to 255 counted and every result folded into one digest.
//
// probe: src/sdk/config_entry.cpp:83:20 comparison: > to >=
// probe: src/sdk/config_entry.cpp:83:22 constant: 0.0f to 0.1f
#include <stdio.h>
#include <string.h>

#include "module_sources.h"

int main() {
    static unsigned long long counts[256];
    unsigned long long digest = 1469598103934665603ull, above = 0;
    uint32_t bits = 0;
    do {
        float fraction;
        memcpy(&fraction, &bits, sizeof fraction);
        uint32_t byte = FractionToByte(fraction);
        if (byte < 256)
            ++counts[byte];
        else
            ++above;
        digest = (digest ^ byte) * 1099511628211ull;
    } while (++bits != 0);
    for (int b = 0; b < 256; b++) printf("byte %3d: %llu floats\n", b, counts[b]);
    printf("above 255: %llu floats\nevery result: %016llx\n", above, digest);
    return 0;
}
