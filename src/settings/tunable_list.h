// The module's fifteen tunables, the one list of them: type, name, key in the settings file's
// "Skybox" section, and built-in default, in the order OnModLoad reads them.
//
// Each use expands the list with a macro of its own: the declarations (settings.h), the
// definitions (tunables.cpp), the table the settings are read by (settings_load.cpp) and, at build
// time, the tunables' part of the export list (exports.map.in, through cmake/exports_map.cmake,
// which takes the second field of every X row).
//
// skyboxDrawAfter: the sky after the game's clouds, else before them.
// skyboxFogType: RenderWare fog type of the sky passes: 1 linear, 2 exponential, 3 exponential
//   squared.
// fogDensityDefault: base fog density for fog types above 1.
// cloudsRotationSpeed, starsRotationSpeed: degrees per frame, halved.
// skyboxSizeXY, skyboxSizeZ: horizontal and vertical dome size, times the far clip distance.
//
// The module's exported interface: every name of the list is exported; exports.map (written at
// build time from src/exports.map.in) lists them and the artifact check holds the Android library
// to that list, so a name or its type changes only with both.
#pragma once

#define CELESTROVA_TUNABLES(X)                                             \
    X(bool, skyboxDrawAfter, "SkyboxDrawAfter", true)                      \
    X(int32_t, skyboxFogType, "SkyboxFogType", 2)                          \
    X(float, fogDensityDefault, "SkyboxFogDistance", 0.0012f)              \
    X(float, cloudsRotationSpeed, "CloudsRotationSpeed", 0.002f)           \
    X(float, starsRotationSpeed, "StarsRotationSpeed", 0.0002f)            \
    X(float, skyboxSizeXY, "SkyboxSizeXY", 0.4f)                           \
    X(float, skyboxSizeZ, "SkyboxSizeZ", 0.4f)                             \
    X(float, cloudsMultBrightness, "CloudsMultBrightness", 0.4f)           \
    X(float, cloudsNightDarkLimit, "CloudsNightDarkLimit", 0.8f)           \
    X(float, cloudsMinBrightness, "CloudsMinBrightness", 0.05f)            \
    X(float, cloudsMultSunrise, "CloudsMultSunrise", 2.5f)                 \
    X(float, cloudsCityOrange, "CloudsCityOrange", 1.0f)                   \
    X(float, starsCityAlphaRemove, "StarsCityAlphaRemove", 0.8f)           \
    X(bool, windStrengthAffectsRotation, "WindAffectsRotationSpeed", true) \
    X(float, windRotScale, "WindRotationScale", 0.006f)
