// The module's records as the suites read and write them in the loaded library: the sky slot,
// the SDK's logger, settings store and entry, the colour and the dependency row. Declared here
// from the outside, with their offsets asserted on the 32-bit targets, so that a field the module
// moves shows up as a failing build or test instead of being read through the module's own header.
#pragma once

#include <stddef.h>
#include <stdint.h>

// A field's offset on the 32-bit targets, where the module's layouts are fixed.
#define LAYOUT_OFFSET(type, field, offset) \
    static_assert(sizeof(void*) != 4 || offsetof(type, field) == (offset), #type "." #field " at " #offset)

// ---- The sky ----

// One slot of the 21 in aSkyboxes: the drawn-mark byte, the texture pointer, the rotation in
// degrees.
struct SkyboxSlot {
    uint8_t inUse;  // 0x00
    uint8_t pad_0x01[3];
    const void* texture;  // 0x04
    float rotation;       // 0x08
};
LAYOUT_OFFSET(SkyboxSlot, texture, 0x04);
LAYOUT_OFFSET(SkyboxSlot, rotation, 0x08);

const int kSkyboxSlots = 21;  // one per weather type 0 .. 20; 20 is also the stars
typedef SkyboxSlot* SlotTable[kSkyboxSlots];

// A refreshed weather slot turns to rand()'s draw times 360 / 2^31 degrees (exact in a float, the
// float nearest 1.6763806e-07): rand()'s 0 .. 2^31 - 1 onto one turn.
const float kRandToDegrees = 360.0f / 2147483648.0f;

// ---- The SDK ----

// A priority number of the Android log (4 info, 6 error), handed to it unchanged.
enum eLogPrio : int32_t {};

struct Logger {
    const char* tag;     // 0x00
    bool outputEnabled;  // 0x04
};
LAYOUT_OFFSET(Logger, outputEnabled, 0x04);

struct Config {
    bool ready;        // 0x00
    bool unsaved;      // 0x01
    const char* name;  // 0x04
    uint32_t handle;   // 0x08
    void* service;     // 0x0C: the loader's settings service
};
LAYOUT_OFFSET(Config, unsaved, 0x01);
LAYOUT_OFFSET(Config, name, 0x04);
LAYOUT_OFFSET(Config, handle, 0x08);
LAYOUT_OFFSET(Config, service, 0x0C);

struct ConfigEntry {
    Config* owner;          // 0x000
    bool hasValue;          // 0x004
    char section[64];       // 0x005
    char key[64];           // 0x045
    float floatValue;       // 0x088
    int32_t intValue;       // 0x08C
    char text[384];         // 0x090
    char defaultText[384];  // 0x210
};
LAYOUT_OFFSET(ConfigEntry, hasValue, 0x004);
LAYOUT_OFFSET(ConfigEntry, section, 0x005);
LAYOUT_OFFSET(ConfigEntry, key, 0x045);
LAYOUT_OFFSET(ConfigEntry, floatValue, 0x088);
LAYOUT_OFFSET(ConfigEntry, intValue, 0x08C);
LAYOUT_OFFSET(ConfigEntry, text, 0x090);
LAYOUT_OFFSET(ConfigEntry, defaultText, 0x210);
static_assert(sizeof(void*) != 4 || sizeof(ConfigEntry) == 0x390, "ConfigEntry is 912 bytes");

// Four bytes in memory order, passed and returned as one 32-bit word.
struct rgba_t {
    uint8_t r, g, b, a;
};
static_assert(sizeof(rgba_t) == 4, "rgba_t is one 32-bit word");

struct ModDependency {
    const char* id;       // 0x00
    const char* version;  // 0x04
};
LAYOUT_OFFSET(ModDependency, version, 0x04);
