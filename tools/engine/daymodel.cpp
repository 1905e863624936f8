// Day model: the sun runs a sine arc between sunrise and sunset (longer days in summer) and
// dips below the horizon at night; the sky colours follow the sun's elevation through a few key
// colours (night, twilight, sunrise, morning, day), dulled or tinted by the weather.
#include "daymodel.h"

#include <math.h>
#include <stdio.h>

namespace sim {

namespace {

const char* const kWeatherNames[kWeatherCount] = {
    "EXTRASUNNY_LA",      "SUNNY_LA",
    "EXTRASUNNY_SMOG_LA", "SUNNY_SMOG_LA",
    "CLOUDY_LA",          "SUNNY_SF",
    "EXTRASUNNY_SF",      "CLOUDY_SF",
    "RAINY_SF",           "FOGGY_SF",
    "SUNNY_VEGAS",        "EXTRASUNNY_VEGAS",
    "CLOUDY_VEGAS",       "EXTRASUNNY_COUNTRYSIDE",
    "SUNNY_COUNTRYSIDE",  "CLOUDY_COUNTRYSIDE",
    "RAINY_COUNTRYSIDE",  "EXTRASUNNY_DESERT",
    "SUNNY_DESERT",       "SANDSTORM_DESERT",
    "UNDERWATER",
};

const SkyKind kWeatherSkies[kWeatherCount] = {
    kSkyClear,    kSkyCloudy,   kSkyClear, kSkyCloudy, kSkyOvercast, kSkyCloudy,    kSkyClear,
    kSkyOvercast, kSkyRainy,    kSkyFoggy, kSkyCloudy, kSkyClear,    kSkyOvercast,  kSkyClear,
    kSkyCloudy,   kSkyOvercast, kSkyRainy, kSkyClear,  kSkyCloudy,   kSkySandstorm, kSkyStars,
};

struct Key {
    float elevation;
    Rgb top, horizon;
};

// Sky colours by the sun's elevation in degrees, on the game's 0..255 scale.
const Key kKeys[] = {
    {-90.0f, {5, 7, 20}, {12, 16, 34}},       {-14.0f, {5, 7, 20}, {12, 16, 34}},
    {-8.0f, {14, 18, 45}, {40, 36, 62}},      {-3.0f, {35, 45, 92}, {150, 92, 82}},
    {2.0f, {60, 86, 142}, {235, 146, 86}},    {8.0f, {70, 115, 182}, {226, 186, 152}},
    {18.0f, {60, 120, 205}, {166, 200, 230}}, {40.0f, {44, 108, 210}, {156, 196, 236}},
    {90.0f, {40, 104, 210}, {150, 192, 236}},
};

struct WeatherLook {
    float brightness;  // multiplies the colours
    float grey;        // share of the colour turned to its own grey
    Rgb tint;          // colour mixed in
    float tintShare;
};

WeatherLook Look(int type) {
    switch (WeatherSky(type)) {
    case kSkyCloudy: return {0.95f, 0.15f, {0, 0, 0}, 0.0f};
    case kSkyOvercast: return {0.78f, 0.55f, {0, 0, 0}, 0.0f};
    case kSkyRainy: return {0.58f, 0.70f, {0, 0, 0}, 0.0f};
    case kSkyFoggy: return {0.88f, 0.80f, {0, 0, 0}, 0.0f};
    case kSkySandstorm: return {0.80f, 0.30f, {190, 128, 68}, 0.55f};
    default: return {1.0f, 0.0f, {0, 0, 0}, 0.0f};
    }
}

Rgb Mix(Rgb a, Rgb b, float t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

Rgb Apply(const WeatherLook& w, Rgb c, float light) {
    float grey = (c.r + c.g + c.b) / 3.0f;
    c = Mix(c, {grey, grey, grey}, w.grey);
    // A tint is lit like the sky it colours, so it is no brighter than the sky at night.
    Rgb tint = {w.tint.r * light, w.tint.g * light, w.tint.b * light};
    c = Mix(c, tint, w.tintShare);
    return {c.r * w.brightness, c.g * w.brightness, c.b * w.brightness};
}

float Clamp(float x, float lo, float hi) { return x < lo ? lo : (x > hi ? hi : x); }

int16_t Channel(float v) { return (int16_t)lrintf(Clamp(v, 0.0f, 255.0f)); }

}  // namespace

const char* WeatherName(int type) {
    if (type >= 0 && type < kWeatherCount) return kWeatherNames[type];
    static char buf[32];
    snprintf(buf, sizeof buf, "type %d", type);
    return buf;
}

const char* RegionName(int region) {
    static const char* const names[kRegionCount] = {"countryside", "Los Santos", "San Fierro", "Las Venturas",
                                                    "desert"};
    return region >= 0 && region < kRegionCount ? names[region] : nullptr;
}

SkyKind WeatherSky(int type) {
    // The game reads types above 20 as type 1.
    if (type < 0 || type >= kWeatherCount) type = 1;
    return kWeatherSkies[type];
}

const char* SkyKindName(SkyKind kind) {
    static const char* const names[] = {"clear", "cloudy", "overcast", "rainy", "foggy", "sandstorm", "stars"};
    return names[kind];
}

void DayLength(int month, double* sunrise, double* sunset) {
    // Longest day in June and July, shortest in December and January, centred on 13:00.
    double length = 12.0 + 2.5 * cos(2.0 * M_PI * (month - 6.5) / 12.0);
    *sunrise = 13.0 - length / 2.0;
    *sunset = 13.0 + length / 2.0;
}

DayValues ComputeDay(const DayInput& in) {
    double sunrise, sunset;
    DayLength(in.month, &sunrise, &sunset);
    double t = fmod(in.clockHours, 24.0);
    if (t < 0.0) t += 24.0;
    double elevation;
    if (t >= sunrise && t <= sunset) {
        elevation = 62.0 * sin(M_PI * (t - sunrise) / (sunset - sunrise));
    } else {
        double night = 24.0 - (sunset - sunrise);
        double since = t > sunset ? t - sunset : t + 24.0 - sunset;
        elevation = -40.0 * sin(M_PI * since / night);
    }

    DayValues v;
    v.sunElevation = (float)elevation;
    v.sunHeight = (float)sin(elevation * M_PI / 180.0);
    // Night from 6 degrees below the horizon, day from 2 degrees above.
    v.dayNight = Clamp((float)((2.0 - elevation) / 8.0), 0.0f, 1.0f);

    Rgb top = kKeys[0].top, horizon = kKeys[0].horizon;
    const int keys = sizeof kKeys / sizeof kKeys[0];
    for (int i = 0; i + 1 < keys; i++) {
        if (elevation >= kKeys[i].elevation && elevation <= kKeys[i + 1].elevation) {
            float s = (float)((elevation - kKeys[i].elevation) / (kKeys[i + 1].elevation - kKeys[i].elevation));
            top = Mix(kKeys[i].top, kKeys[i + 1].top, s);
            horizon = Mix(kKeys[i].horizon, kKeys[i + 1].horizon, s);
            break;
        }
    }

    float light = Clamp((float)((elevation + 10.0) / 20.0), 0.12f, 1.0f);
    WeatherLook oldLook = Look(in.oldWeather), newLook = Look(in.newWeather);
    float g = Clamp(in.interpolation, 0.0f, 1.0f);
    top = Mix(Apply(oldLook, top, light), Apply(newLook, top, light), g);
    horizon = Mix(Apply(oldLook, horizon, light), Apply(newLook, horizon, light), g);

    v.colours[0] = Channel(top.r);
    v.colours[1] = Channel(top.g);
    v.colours[2] = Channel(top.b);
    v.colours[3] = Channel(horizon.r);
    v.colours[4] = Channel(horizon.g);
    v.colours[5] = Channel(horizon.b);

    v.skyTop = top;
    v.skyHorizon = horizon;
    v.fog = horizon;
    // Dark land under the sky, lit like it, with a little of the horizon's colour.
    v.ground = {12.0f + 26.0f * light + horizon.r * 0.10f, 12.0f + 28.0f * light + horizon.g * 0.10f,
                10.0f + 22.0f * light + horizon.b * 0.10f};
    // Under water the view is the water's colour; the fog takes it on as the camera sinks.
    float water = Clamp((in.underWater - 0.2f) / 0.6f, 0.0f, 1.0f);
    if (water > 0.0f) {
        Rgb deep = {14.0f * light + 4.0f, 52.0f * light + 8.0f, 66.0f * light + 10.0f};
        v.fog = Mix(v.fog, deep, water);
        v.skyTop = Mix(v.skyTop, deep, water);
        v.skyHorizon = Mix(v.skyHorizon, deep, water);
        v.ground = Mix(v.ground, deep, water);
    }
    return v;
}

}  // namespace sim
