// The module's tunables with their built-in defaults, and the settings store they are read from.
#pragma once

#include <stdint.h>

class Config;

extern bool skyboxDrawAfter;       // draw the sky after the game's clouds
extern int32_t skyboxFogType;      // RenderWare fog type of the sky passes
extern float fogDensityDefault;    // base fog density for fog types above 1
extern float cloudsRotationSpeed;  // degrees per frame, halved
extern float starsRotationSpeed;   // degrees per frame, halved
extern float skyboxSizeXY;         // horizontal dome size relative to the far clip
extern float skyboxSizeZ;          // vertical dome size relative to the far clip
extern float cloudsMultBrightness;
extern float cloudsNightDarkLimit;
extern float cloudsMinBrightness;
extern float cloudsMultSunrise;
extern float cloudsCityOrange;
extern float starsCityAlphaRemove;
extern bool windStrengthAffectsRotation;
extern float windRotScale;
extern float gameDefaultFogDensity;  // the renderer's density outside the sky; never changed

extern Config* cfg;  // "Celestrova.SA", created at load

// The work of OnModLoad: the game tweaks, each patched at once when on (only while the game is
// bound), then the Skybox settings into the tunables. Nothing is read while cfg is not ready.
void LoadSettings();
