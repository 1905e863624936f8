// The module's tunables with their built-in defaults, and the settings store they are read from.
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
