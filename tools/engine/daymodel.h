// A small model of the game's day for the simulator: the sun's height, the day/night balance and
// the time-cycle sky colours from the clock, the month and the weather, since the stand-in game
// computes no time cycle of its own. Also the names of the game's weather types and regions.
#pragma once

#include <stdint.h>

#include "image.h"

namespace sim {

const int kWeatherCount = 21;

// The game's name of a weather type ("SUNNY_LA"), or "type N" above 20.
const char* WeatherName(int type);

const int kRegionCount = 5;

// A region's name as a player knows it ("Los Santos"), or null outside 0 to 4.
const char* RegionName(int region);

// The kinds of sky the sample textures draw.
enum SkyKind { kSkyClear, kSkyCloudy, kSkyOvercast, kSkyRainy, kSkyFoggy, kSkySandstorm, kSkyStars };
SkyKind WeatherSky(int type);
const char* SkyKindName(SkyKind kind);

struct DayInput {
    double clockHours = 12.0;  // 0 to 24
    int month = 7;             // 1 to 12
    int oldWeather = 0;
    int newWeather = 0;
    float interpolation = 0.0f;
    float underWater = 0.0f;
};

struct DayValues {
    int16_t colours[6];  // C1..C6: sky top red, green, blue, then sky bottom red, green, blue
    float sunHeight;     // sine of the sun's elevation
    float sunElevation;  // degrees
    float dayNight;      // 0 by day, 1 by night
    // For the pictures: the gradient behind the dome, the ground and the fog colour.
    Rgb skyTop, skyHorizon, ground, fog;
};

// Sunrise and sunset of a month, in clock hours.
void DayLength(int month, double* sunrise, double* sunset);
DayValues ComputeDay(const DayInput& in);

}  // namespace sim
