// What the sky suites share: small helpers over the harness.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "bits.h"
#include "harness.h"
#include "module_layouts.h"

// The texture database's folder and the two files the module reads from it.
const char kTexdb[] = "files/texdb/celestrova";
const char kManifest[] = "files/texdb/celestrova/skyboxes.dat";
const char kDomeFile[] = "files/texdb/celestrova/skybox.dff";

// One-pixel textures of the module's database.
inline void WriteTextures(ModuleHarness& h, const std::vector<std::string>& names) {
    uint8_t shade = 10;
    for (const std::string& name : names) {
        h.WriteTexture(kTexdb, name, 1, 1, shade, shade, shade, 255);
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
