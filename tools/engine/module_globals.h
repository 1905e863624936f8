// What the loaded module holds, read through its exported globals: its dome and its sky slots.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace sim {

// Address of an exported global of the module; null when absent.
void* ModuleGlobal(const char* name);
// The dome atomic the module took from its model file, null when it has none.
const void* ModuleDome();

// One of the module's sky slots as it lies in memory on the 32-bit targets: one per weather type
// 0 to 20 (20 is also the stars).
struct SlotRecord {
    uint8_t inUse;
    const void* texture;
    float rotation;
};
static_assert(sizeof(void*) != 4 || offsetof(SlotRecord, texture) == 4, "SlotRecord.texture at 4");
static_assert(sizeof(void*) != 4 || offsetof(SlotRecord, rotation) == 8, "SlotRecord.rotation at 8");
// The module's slot table (kWeatherCount pointers), null when it has none.
SlotRecord** ModuleSlots();

}  // namespace sim
