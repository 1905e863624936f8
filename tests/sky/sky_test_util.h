// What the sky suites share: the module's slot record as the test reads it, declared here apart
// from the module's own header, and small helpers over the harness.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "harness.h"

// The slot record: one byte of drawn-mark, the texture pointer, the rotation in degrees.
struct TestSlot {
    uint8_t inUse;       // 0x00
    uint8_t pad[3];
    const void* texture;  // 0x04
    float rotation;      // 0x08
};
static_assert(sizeof(void*) != 4 || offsetof(TestSlot, rotation) == 8, "slot layout");

typedef TestSlot* SlotTable[21];

inline uint32_t Bits(float value) {
    uint32_t bits;
    memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Float equality to the bit, with both values shown on failure.
#define EXPECT_FLOAT_BITS(expected, actual)                                                   \
    EXPECT_EQ(Bits(expected), Bits(actual)) << #actual << " = " << (actual) << ", expected " \
                                            << #expected << " = " << (expected)

// The texture database's folder and the two files the module reads from it.
const char kTexdb[] = "files/texdb/celestrova";
const char kManifest[] = "files/texdb/celestrova/skyboxes.dat";
const char kDomeFile[] = "files/texdb/celestrova/skybox.dff";

// One-pixel textures of the module's database, named by their file stems.
inline void WriteTextures(ModuleHarness& h, const std::vector<std::string>& names) {
    uint8_t shade = 10;
    for (const std::string& name : names) {
        h.WritePng(std::string(kTexdb) + "/" + name + ".png", 1, 1, shade, shade, shade, 255);
        shade = (uint8_t)(shade + 20);
    }
}

// The game's events of one kind and name, in order.
inline std::vector<const GtasaEvent*> EventsNamed(int kind, const char* name) {
    return ModuleHarness::Events(kind, name);
}

// The filter-and-addressing word of a texture (RenderWare's layout: at 0x50).
inline uint32_t FilterAddressing(const void* texture) {
    uint32_t word;
    memcpy(&word, static_cast<const uint8_t*>(texture) + 0x50, sizeof word);
    return word;
}
