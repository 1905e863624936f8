// The module's tunables with their built-in defaults, static data that OnModLoad overwrites once
// from the settings file. The sky code reads them every frame and never writes them.
#include "settings/settings.h"

bool skyboxDrawAfter = true;        // on: the sky after the game's clouds
int32_t skyboxFogType = 2;          // 1 linear, 2 exponential, 3 exponential squared
float fogDensityDefault = 0.0012f;  // read from "SkyboxFogDistance"
float cloudsRotationSpeed = 0.002f;
float starsRotationSpeed = 0.0002f;
float skyboxSizeXY = 0.4f;  // times the far clip distance
float skyboxSizeZ = 0.4f;   // times the far clip distance
float cloudsMultBrightness = 0.4f;
float cloudsNightDarkLimit = 0.8f;
float cloudsMinBrightness = 0.05f;
float cloudsMultSunrise = 2.5f;
float cloudsCityOrange = 1.0f;
float starsCityAlphaRemove = 0.8f;
bool windStrengthAffectsRotation = true;  // read from "WindAffectsRotationSpeed"
float windRotScale = 0.006f;
float gameDefaultFogDensity = 1.0f;  // no key: never changed
