// The module's records as the suites read and write them in the loaded library: the sky slot,
// the SDK's logger, settings store and entry, the colour and the dependency row. Declared here
// from the outside, with their offsets asserted on the 32-bit targets, so that a field the module
// moves shows up as a failing build or test instead of being read through the module's own header.
#pragma once

#include <stddef.h>
#include <stdint.h>

// ---- The sky ----

// One slot of the 21 in aSkyboxes: the drawn-mark byte, the texture pointer, the rotation in
// degrees.
struct SkyboxSlot {
    uint8_t inUse;        // 0x00
    uint8_t pad_0x01[3];
    const void* texture;  // 0x04
    float rotation;       // 0x08
};
const int kSkyboxSlots = 21;  // one per weather type 0 .. 20; 20 is also the stars
typedef SkyboxSlot* SlotTable[kSkyboxSlots];

// ---- The SDK ----

// The Android log's priority numbers, as the logger's operations take them.
enum eLogPrio : int32_t {
    LOGP_UNKNOWN = 0,
    LOGP_DEFAULT = 1,
    LOGP_VERBOSE = 2,
    LOGP_DEBUG = 3,
    LOGP_INFO = 4,
    LOGP_WARN = 5,
    LOGP_ERROR = 6,
    LOGP_FATAL = 7,
    LOGP_SILENT = 8,
};

struct Logger {
    const char* tag;     // 0x00
    bool outputEnabled;  // 0x04
};

struct Config {
    bool ready;          // 0x00
    bool unsaved;        // 0x01
    const char* name;    // 0x04
    uint32_t handle;     // 0x08
    void* service;       // 0x0C: the loader's settings service
};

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

// Four bytes in memory order, passed and returned as one 32-bit word.
struct rgba_t {
    uint8_t r, g, b, a;
};

struct ModDependency {
    const char* id;       // 0x00
    const char* version;  // 0x04
};

static_assert(sizeof(rgba_t) == 4, "rgba_t is one 32-bit word");
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(offsetof(SkyboxSlot, texture) == 0x04, "SkyboxSlot layout");
static_assert(offsetof(SkyboxSlot, rotation) == 0x08, "SkyboxSlot layout");
static_assert(sizeof(SkyboxSlot) == 0x0C, "SkyboxSlot layout");
static_assert(offsetof(Logger, outputEnabled) == 0x04, "Logger layout");
static_assert(sizeof(Logger) == 0x08, "Logger layout");
static_assert(offsetof(Config, unsaved) == 0x01, "Config layout");
static_assert(offsetof(Config, name) == 0x04, "Config layout");
static_assert(offsetof(Config, handle) == 0x08, "Config layout");
static_assert(offsetof(Config, service) == 0x0C, "Config layout");
static_assert(sizeof(Config) == 0x10, "Config layout");
static_assert(offsetof(ConfigEntry, hasValue) == 0x004, "ConfigEntry layout");
static_assert(offsetof(ConfigEntry, section) == 0x005, "ConfigEntry layout");
static_assert(offsetof(ConfigEntry, key) == 0x045, "ConfigEntry layout");
static_assert(offsetof(ConfigEntry, floatValue) == 0x088, "ConfigEntry layout");
static_assert(offsetof(ConfigEntry, intValue) == 0x08C, "ConfigEntry layout");
static_assert(offsetof(ConfigEntry, text) == 0x090, "ConfigEntry layout");
static_assert(offsetof(ConfigEntry, defaultText) == 0x210, "ConfigEntry layout");
static_assert(sizeof(ConfigEntry) == 0x390, "ConfigEntry layout");
static_assert(offsetof(ModDependency, version) == 0x04, "ModDependency layout");
#endif
