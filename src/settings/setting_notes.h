// What each of the module's settings does, in one line, and the values it makes sense in: the one
// text of them, which the studio's page, the README's settings table and the checker all take from
// here. The module does not include this file; its bytes do not change with a word of it.
//
// CELESTROVA_TUNABLE_NOTES has a row for each row of CELESTROVA_TUNABLES (tunable_list.h), in its
// order: the tunable, the least and the most value that makes sense (a switch: 0 and 1), and the
// line. CELESTROVA_TWEAK_NOTES has the "Game tweaks" switches by key, in the order the module reads
// them, each off unless the file says otherwise.
#pragma once

#define CELESTROVA_TUNABLE_NOTES(X)                                                                                 \
    X(skyboxDrawAfter, 0, 1, "the sky is drawn after the game's own clouds, over them; off: before them")           \
    X(skyboxFogType, 1, 3,                                                                                          \
      "the fog of the sky: 1 linear (the sky then thins out under water), 2 exponential, 3 exponential squared")    \
    X(fogDensityDefault, 0, 0.005,                                                                                  \
      "the sky's fog density for fog types 2 and 3, made thicker as the far clip distance shrinks and under water") \
    X(cloudsRotationSpeed, 0, 0.02, "how fast the weather skies turn, in degrees a frame (halved)")                 \
    X(starsRotationSpeed, 0, 0.002, "how fast the stars turn, in degrees a frame (halved)")                         \
    X(skyboxSizeXY, 0.1, 0.5, "the dome's width against the far clip distance (0.4 reaches 0.95 of it)")            \
    X(skyboxSizeZ, 0.1, 0.5, "the dome's height against the far clip distance")                                     \
    X(cloudsMultBrightness, 0, 1, "how bright the weather skies are for the time cycle's colour of the lower sky")  \
    X(cloudsNightDarkLimit, 0, 1, "the least factor the night darkens the weather skies by (1: not at all)")        \
    X(cloudsMinBrightness, 0, 1, "the least brightness of the weather skies")                                       \
    X(cloudsMultSunrise, 0, 5, "how strongly the low sun tints the weather skies at sunrise and sunset")            \
    X(cloudsCityOrange, 0, 4, "how strongly a city's lights tint the night sky orange")                             \
    X(starsCityAlphaRemove, 0, 2, "how much of the stars a city's lights take away")                                \
    X(windStrengthAffectsRotation, 0, 1, "the game's wind turns the weather skies faster")                          \
    X(windRotScale, 0, 0.05, "how much faster the weather skies turn for the wind's strength, with the switch above")

#define CELESTROVA_TWEAK_NOTES(X)                                                                               \
    X("NoLowClouds", "switches off the game's volumetric clouds (the key's name has them the other way round)") \
    X("NoHorizonClouds", "switches off the game's clouds along the horizon")                                    \
    X("NoVolumetricClouds", "switches off the game's low clouds (the key's name has them the other way round)") \
    X("NoVanillaStars", "switches off the game's own stars")
