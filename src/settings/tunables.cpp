// The module's tunables with their built-in defaults, static data that OnModLoad overwrites once
// from the settings file. The sky code reads them every frame and never writes them.
#include "settings/settings.h"

#define CELESTROVA_DEFINE_TUNABLE(type, name, key, builtIn) type name = builtIn;
CELESTROVA_TUNABLES(CELESTROVA_DEFINE_TUNABLE)
#undef CELESTROVA_DEFINE_TUNABLE

float gameDefaultFogDensity = 1.0f;  // no key: never changed
