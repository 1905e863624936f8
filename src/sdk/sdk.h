// The mod SDK's small classes: the identity record, the logger and the settings store.
//
// None has a base class or virtual operations; ModInfo's layout is read by the loader and is
// asserted below. Text fields are fixed-size buffers that cut longer text.
//
// The module's exported interface: the logger and every member of these classes are exported;
// exports.map (written at build time from src/exports.map.in) lists them and the artifact check
// holds the Android library to that list, so a name or its type changes only with both.
#pragma once

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

class LoaderConfigInterface;

// ---- Identity ----

class ModInfo {
public:
    ModInfo(const char* id, const char* name, const char* version, const char* author);

    char id[48];  // lower-cased, at most 47 characters
    char name[48];
    char version[24];
    char author[48];
    uint16_t major;
    uint16_t minor;
    uint16_t revision;
    uint16_t build;
};

struct ModDependency {
    const char* id;       // id of the module required
    const char* version;  // its minimum version, as text
};

// No pointers inside: the layout is the same on every build.
static_assert(offsetof(ModInfo, id) == 0, "ModInfo layout");
static_assert(offsetof(ModInfo, name) == 48, "ModInfo layout");
static_assert(offsetof(ModInfo, version) == 96, "ModInfo layout");
static_assert(offsetof(ModInfo, author) == 120, "ModInfo layout");
static_assert(offsetof(ModInfo, major) == 168, "ModInfo layout");
static_assert(offsetof(ModInfo, minor) == 170, "ModInfo layout");
static_assert(offsetof(ModInfo, revision) == 172, "ModInfo layout");
static_assert(offsetof(ModInfo, build) == 174, "ModInfo layout");
static_assert(sizeof(ModInfo) == 176, "ModInfo layout");

// ---- Logger ----

// Priority numbers of the Android log, handed to it unchanged.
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

class Logger {
public:
    Logger();
    // Used for the one static instance, so that it is valid before any constructor has run.
    constexpr Logger(const char* initialTag, bool enabled) : tag(initialTag), outputEnabled(enabled) {}

    static Logger* GetLogger();
    void ToggleOutput(bool enable);
    void SetTag(const char* newTag);

    void Print(eLogPrio prio, const char* fmt, ...);
    void PrintV(eLogPrio prio, const char* fmt, va_list args);
    void PrintTag(eLogPrio prio, const char* messageTag, const char* fmt, ...);
    void PrintTagV(eLogPrio prio, const char* messageTag, const char* fmt, va_list args);
    void Info(const char* fmt, ...);
    void InfoV(const char* fmt, va_list args);
    void Error(const char* fmt, ...);
    void ErrorV(const char* fmt, va_list args);

    const char* tag;  // kept, never copied
    bool outputEnabled;
};

extern Logger* logger;

// ---- Settings store ----

// A colour of four bytes in memory order r, g, b, a: one 32-bit word with r in bits 0-7.
struct rgba_t {
    uint8_t r, g, b, a;
};
static_assert(sizeof(rgba_t) == 4, "rgba_t is one 32-bit word");

class Config;

class ConfigEntry {
public:
    void SetString(const char* value);
    void SetInt(int value);
    void SetFloat(float value);
    void SetBool(bool value);
    void SetColor(rgba_t value, bool fractionForm);
    rgba_t ParseColor();
    void GetString(char* buffer, unsigned int size);

    Config* owner;
    bool hasValue;
    char section[64];
    char key[64];
    float floatValue;
    int32_t intValue;
    char text[384];
    char defaultText[384];
};

class Config {
public:
    explicit Config(const char* name);

    void Init();
    void Save();

    ConfigEntry* Bind(const char* key, const char* defaultValue, const char* section);
    ConfigEntry* Bind(const char* key, int defaultValue, const char* section);
    ConfigEntry* Bind(const char* key, float defaultValue, const char* section);
    ConfigEntry* Bind(const char* key, bool defaultValue, const char* section);
    ConfigEntry* Bind(const char* key, rgba_t defaultValue, const char* section);

    const char* GetString(const char* key, const char* defaultValue, const char* section);
    int GetInt(const char* key, int defaultValue, const char* section);
    float GetFloat(const char* key, float defaultValue, const char* section);
    bool GetBool(const char* key, bool defaultValue, const char* section);
    rgba_t GetColor(const char* key, rgba_t defaultValue, const char* section);

    static ConfigEntry* pLastEntry;

    bool ready;
    bool unsaved;
    const char* name;
    uint32_t handle;
    LoaderConfigInterface* service;
};
