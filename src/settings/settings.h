// The module's tunables with their built-in defaults, and the settings store they are read from.
//
// The module's exported interface: every name declared here but LoadSettings is exported;
// exports.map (written at build time from src/exports.map.in) lists them and the artifact check
// holds the Android library to that list, so a name or its type changes only with both.
#pragma once

#include <stdint.h>

#include "settings/tunable_list.h"

class Config;

#define CELESTROVA_DECLARE_TUNABLE(type, name, key, builtIn) extern type name;
CELESTROVA_TUNABLES(CELESTROVA_DECLARE_TUNABLE)
#undef CELESTROVA_DECLARE_TUNABLE

extern float gameDefaultFogDensity;  // the renderer's density outside the sky; never changed

extern Config* cfg;  // "Celestrova.SA", created at load

// The work of OnModLoad: the game tweaks, each patched at once when on (only while the game is
// bound), then the Skybox settings into the tunables. Nothing is read while cfg is not ready.
void LoadSettings();
