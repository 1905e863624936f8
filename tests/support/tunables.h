// The module's fifteen tunables as the suites know them, in the order OnModLoad reads them: the
// key in the settings file's "Skybox" section, the global the module exports, its kind, the
// built-in value and the text the module writes for the key into a settings file that lacks it.
#pragma once

#include <stdint.h>

#include "harness.h"

enum class TunableKind { kBool, kInt, kFloat };

struct Tunable {
    const char* key;
    const char* global;
    TunableKind kind;
    float builtIn;  // bools as 1 and 0; a float literal of the module's type, compared bit for bit
    const char* defaultText;
};

constexpr Tunable BoolTunable(const char* key, const char* global, bool on) {
    return {key, global, TunableKind::kBool, on ? 1.0f : 0.0f, on ? "1" : "0"};
}
constexpr Tunable IntTunable(const char* key, const char* global, float value, const char* text) {
    return {key, global, TunableKind::kInt, value, text};
}
constexpr Tunable FloatTunable(const char* key, const char* global, float value, const char* text) {
    return {key, global, TunableKind::kFloat, value, text};
}

inline constexpr Tunable kTunables[15] = {
    BoolTunable("SkyboxDrawAfter", "skyboxDrawAfter", true),
    IntTunable("SkyboxFogType", "skyboxFogType", 2, "2"),
    FloatTunable("SkyboxFogDistance", "fogDensityDefault", 0.0012f, "0.001200"),
    FloatTunable("CloudsRotationSpeed", "cloudsRotationSpeed", 0.002f, "0.002000"),
    FloatTunable("StarsRotationSpeed", "starsRotationSpeed", 0.0002f, "0.000200"),
    FloatTunable("SkyboxSizeXY", "skyboxSizeXY", 0.4f, "0.400000"),
    FloatTunable("SkyboxSizeZ", "skyboxSizeZ", 0.4f, "0.400000"),
    FloatTunable("CloudsMultBrightness", "cloudsMultBrightness", 0.4f, "0.400000"),
    FloatTunable("CloudsNightDarkLimit", "cloudsNightDarkLimit", 0.8f, "0.800000"),
    FloatTunable("CloudsMinBrightness", "cloudsMinBrightness", 0.05f, "0.050000"),
    FloatTunable("CloudsMultSunrise", "cloudsMultSunrise", 2.5f, "2.500000"),
    FloatTunable("CloudsCityOrange", "cloudsCityOrange", 1.0f, "1.000000"),
    FloatTunable("StarsCityAlphaRemove", "starsCityAlphaRemove", 0.8f, "0.800000"),
    BoolTunable("WindAffectsRotationSpeed", "windStrengthAffectsRotation", true),
    FloatTunable("WindRotationScale", "windRotScale", 0.006f, "0.006000"),
};

// The tunable's value as the loaded module holds it, as a float (bools as 1 and 0).
inline float TunableValue(ModuleHarness& h, const Tunable& t) {
    switch (t.kind) {
    case TunableKind::kBool: return h.Global<bool>(t.global) ? 1.0f : 0.0f;
    case TunableKind::kInt: return static_cast<float>(h.Global<int32_t>(t.global));
    default: return h.Global<float>(t.global);
    }
}
