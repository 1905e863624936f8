// The sky frame: one table of frames over the edge cases, each compared to the model to the bit
// and checked against the values the case is about, written out; then the slot refresh with the
// test's clock.
#include <math.h>

#include <limits>
#include <set>

#include "sky_fixture.h"

namespace {

// The values every case starts from. The fixture's clock stands at 1700000000, and the generator
// seeded with it draws 253093532 first: every slot refreshed in that second turns to
// 253093532 x 1.6763806e-07 = 42.428112 degrees. The first frame of each case draws weather 0
// (slot 0) and turns it by 0.002 x 0.5 to 42.429112; slot 20 starts at month 1 x 30.
// The tunables are the built-in ones: clouds 0.002 and stars 0.0002 degrees per frame, wind
// scale 0.006, brightness 0.4, night limit 0.8, sunrise 2.5, city orange 1.
const uint32_t kAngleAt1700000000 = 0x4229B663u;     // 42.428112
const uint32_t kSlot0AfterFirstFrame = 0x4229B769u;  // 42.429112 = 42.428112 + 0.002 x 0.5
// The weathers' brightness by day: (0.4 x (110 + 140 + 180)) / 255 = 0.67450982.
const uint32_t kDayBrightness = 0x3F2CACADu;
// The dry fog at the far clip of 1500: 0.0012 / ((1500 - 1000) / 1000) = 0.0024.
const uint32_t kDryFog = 0x3B1D4952u;

struct FrameCase {
    const char* name;
    std::function<void(SkyFixture&)> setup;
    std::function<void(SkyFixture&, const ModelFrame&)> check;
};

template <class T>
T& Tunable(SkyFixture& f, const char* name) {
    return f.h.Global<T>(name);
}

void SetIncreaseRot(SkyFixture& f, float value) {
    SkyState s = f.ReadState();
    s.increaseRot = value;
    f.WriteState(s);
}

void SetCity(SkyFixture& f, float value) {
    SkyState s = f.ReadState();
    s.inCityFactor = value;
    f.WriteState(s);
}

// A slot keeps its rotation through the refresh only when it was drawn last frame.
void HoldRotation(SkyFixture& f, int slot, float rotation) {
    SkyState s = f.ReadState();
    s.inUse[slot] = true;
    s.rotation[slot] = rotation;
    f.WriteState(s);
}

void BlackSkyAtNight(SkyFixture& f, float dayNight) {
    for (int16_t& c : f.game.colours) c = 0;
    f.game.dayNight = dayNight;
}

// A city factor of 0.5 rising in region 1, whose part of the stars' opacity a StarsCityAlphaRemove
// of -1 makes positive.
void CityAddingToTheStars(SkyFixture& f) {
    f.game.region = 1;
    SetCity(f, 0.5f);
    Tunable<float>(f, "starsCityAlphaRemove") = -1.0f;
}

int StarsDraws(SkyFixture& f) {
    int n = 0;
    for (const GtasaEvent* e : f.draws) n += e->draw.fullAmbient;
    return n;
}

// The alpha of the frame's one stars pass; -1 without one.
int StarsDrawAlpha(SkyFixture& f) {
    EXPECT_LE(StarsDraws(f), 1);
    for (const GtasaEvent* e : f.draws)
        if (e->draw.fullAmbient) return e->draw.alpha;
    return -1;
}

std::vector<std::string> WeatherTextures(SkyFixture& f) {
    std::vector<std::string> names;
    for (const GtasaEvent* e : f.draws)
        if (!e->draw.fullAmbient) names.push_back(e->draw.textureName);
    return names;
}

std::vector<int> WeatherAlphas(SkyFixture& f) {
    std::vector<int> alphas;
    for (const GtasaEvent* e : f.draws)
        if (!e->draw.fullAmbient) alphas.push_back(e->draw.alpha);
    return alphas;
}

// Every pass in order, as "texture alpha" (the stars pass marked with a star).
std::vector<std::string> Passes(SkyFixture& f) {
    std::vector<std::string> passes;
    for (const GtasaEvent* e : f.draws)
        passes.push_back(std::string(e->draw.fullAmbient ? "*" : "") + e->draw.textureName + " " +
                         std::to_string(e->draw.alpha));
    return passes;
}

float Fog(SkyFixture& f) { return f.ReadState().fogDensity; }
float Rotation(SkyFixture& f, int slot) { return f.ReadState().rotation[slot]; }

void ExpectColour(SkyFixture& f, uint32_t red, uint32_t green, uint32_t blue) {
    const float* c = f.h.Global<float[4]>("vecSkyColor");
    EXPECT_FLOAT_BITS(FloatOf(red), c[0]);
    EXPECT_FLOAT_BITS(FloatOf(green), c[1]);
    EXPECT_FLOAT_BITS(FloatOf(blue), c[2]);
}

// Whether the sky's first render state came after the game's clouds routine.
bool SkyAfterClouds() {
    int clouds = gtasa_event_find(0, GE_ROUTINE, "RenderClouds");
    int sky = gtasa_event_find(0, GE_RENDER_STATE, nullptr);
    EXPECT_GE(clouds, 0);
    EXPECT_GE(sky, 0);
    return sky > clouds;
}

FrameCase Named(const char* name, FrameCase c) {
    c.name = name;
    return c;
}

// The city factor from 0.5, one frame in a region: 0.5 -/+ (1 x 0.001) x 1.6666666.
const uint32_t kCityLowered = 0x3EFF258Cu;  // 0.49833333
const uint32_t kCityRaised = 0x3F006D3Au;   // 0.50166667

FrameCase Region(uint16_t region, uint32_t city) {
    return {nullptr,
            [region](SkyFixture& f) {
                f.game.region = region;
                SetCity(f, 0.5f);
            },
            [city](SkyFixture& f, const ModelFrame&) { EXPECT_FLOAT_BITS(FloatOf(city), f.ReadState().inCityFactor); }};
}

FrameCase Wrap(float rotation, float expected) {
    return {nullptr,
            [rotation](SkyFixture& f) {
                Tunable<float>(f, "cloudsRotationSpeed") = 0.0f;
                Tunable<float>(f, "starsRotationSpeed") = 0.0f;
                HoldRotation(f, 0, rotation);
                HoldRotation(f, 20, rotation);
            },
            [expected](SkyFixture& f, const ModelFrame&) {
                EXPECT_FLOAT_BITS(expected, Rotation(f, 0));
                EXPECT_FLOAT_BITS(expected, Rotation(f, 20));
            }};
}

// By day with weather 0: red is the day's brightness, green and blue less the tint x 0.0625 and
// the tint / 10.
FrameCase SunHeight(float height, uint32_t green, uint32_t blue) {
    return {nullptr, [height](SkyFixture& f) { f.game.sunHeight = height; },
            [green, blue](SkyFixture& f, const ModelFrame&) { ExpectColour(f, kDayBrightness, green, blue); }};
}

// By day, with the sun at a height, from one weather to another at a cross-fade value: red is the
// day's brightness, green and blue as given.
struct SunAndWeathers {
    float sunHeight;
    uint16_t oldWeather;
    uint16_t newWeather;
    float interpolation;
};

FrameCase SunFromWeatherToWeather(SunAndWeathers c, uint32_t green, uint32_t blue) {
    return {nullptr,
            [c](SkyFixture& f) {
                f.game.sunHeight = c.sunHeight;
                f.game.oldWeather = c.oldWeather;
                f.game.newWeather = c.newWeather;
                f.game.interpolation = c.interpolation;
            },
            [=](SkyFixture& f, const ModelFrame&) { ExpectColour(f, kDayBrightness, green, blue); }};
}

// The sun at 0.1, the weather without sunrise weighing 63.75: s = 0.75, and the colour worked out
// at the cases.
FrameCase LowSunFromWeatherToWeather(uint16_t oldWeather, uint16_t newWeather, float g) {
    return SunFromWeatherToWeather({0.1f, oldWeather, newWeather, g}, 0x3F0D3C09u, 0x3EF4BDB4u);
}

FrameCase UnderWater(float water, uint32_t fog) {
    return {nullptr, [water](SkyFixture& f) { f.game.underWater = water; },
            [fog](SkyFixture& f, const ModelFrame&) { EXPECT_FLOAT_BITS(FloatOf(fog), Fog(f)); }};
}

FrameCase Slot1Weather(uint16_t oldWeather, uint16_t newWeather, std::vector<std::string> drawn) {
    return {nullptr,
            [=](SkyFixture& f) {
                f.game.oldWeather = oldWeather;
                f.game.newWeather = newWeather;
                f.game.interpolation = 0.5f;
            },
            [drawn](SkyFixture& f, const ModelFrame&) { EXPECT_EQ(drawn, WeatherTextures(f)); }};
}

// A frame from weather 0 (sunny) to weather 3 (storm) at the cross-fade value g, and its passes.
FrameCase CrossFade(float g, std::vector<std::string> passes) {
    return {nullptr,
            [g](SkyFixture& f) {
                f.game.oldWeather = 0;
                f.game.newWeather = 3;
                f.game.interpolation = g;
            },
            [passes](SkyFixture& f, const ModelFrame&) { EXPECT_EQ(passes, Passes(f)); }};
}

// A frame from weather 0 to weather 3 (whose slot is refreshed to 42.428112, slot 20 to 30
// degrees) with what `setup` changes, and the three slots' rotations after it.
FrameCase Turned(const char* name, std::function<void(SkyFixture&)> setup, uint32_t slot0, uint32_t slot3,
                 uint32_t slot20) {
    auto fromWeather0To3 = [setup](SkyFixture& f) {
        f.game.oldWeather = 0;
        f.game.newWeather = 3;
        setup(f);
    };
    return {name, fromWeather0To3, [=](SkyFixture& f, const ModelFrame&) {
                EXPECT_FLOAT_BITS(FloatOf(slot0), Rotation(f, 0));
                EXPECT_FLOAT_BITS(FloatOf(slot3), Rotation(f, 3));
                EXPECT_FLOAT_BITS(FloatOf(slot20), Rotation(f, 20));
            }};
}

const FrameCase kFrameCases[] = {
    // 0.5 + (1 x -0.0064) x 1.6666666 in double = 0.48933333
    {"IncreaseRotWearsOff", [](SkyFixture& f) { SetIncreaseRot(f, 0.5f); },
     [](SkyFixture& f, const ModelFrame&) { EXPECT_FLOAT_BITS(FloatOf(0x3EFA89E6u), f.ReadState().increaseRot); }},
    {"IncreaseRotWornOffToExactlyZero", [](SkyFixture& f) { SetIncreaseRot(f, 0.005f); },
     [](SkyFixture& f, const ModelFrame&) { EXPECT_EQ(0u, Bits(f.ReadState().increaseRot)); }},
    // 0.0117 + (1 x -0.0064) x 1.6666666 in double = 0.0010333337; the same steps in single
    // precision would give 0.0010333331 (0x3A8770E8).
    {"IncreaseRotWearsOffInDoublePrecision", [](SkyFixture& f) { SetIncreaseRot(f, 0.0117f); },
     [](SkyFixture& f, const ModelFrame&) { EXPECT_FLOAT_BITS(FloatOf(0x3A8770EDu), f.ReadState().increaseRot); }},
    {"IncreaseRotNotPositiveUnchanged", [](SkyFixture& f) { SetIncreaseRot(f, -1.0f); },
     [](SkyFixture& f, const ModelFrame&) { EXPECT_FLOAT_BITS(-1.0f, f.ReadState().increaseRot); }},
    // At 0 nothing wears off, not even by a negative time step, which would raise it.
    {"IncreaseRotZeroUnchangedByANegativeStep",
     [](SkyFixture& f) {
         SetIncreaseRot(f, 0.0f);
         f.game.timeStep = -1.0f;
     },
     [](SkyFixture& f, const ModelFrame&) { EXPECT_EQ(0u, Bits(f.ReadState().increaseRot)); }},
    // 0.012000001 + (1.125 x -(0.08 x 0.08)) x 1.6666666 in double leaves 1.8581748e-09: a
    // remainder this small shows the square of 0.08 to its last bit.
    {"IncreaseRotWornOffToATinyRemainder",
     [](SkyFixture& f) {
         SetIncreaseRot(f, FloatOf(0x3C449BA7u));
         f.game.timeStep = 1.125f;
     },
     [](SkyFixture& f, const ModelFrame&) { EXPECT_FLOAT_BITS(FloatOf(0x30FF62B7u), f.ReadState().increaseRot); }},
    // 0.0012 / 0.01 = 0.12: (1010 - 1000) / 1000 is no more than the floor
    {"FogBaseFloorAtFarClip1010", [](SkyFixture& f) { f.game.farClip = 1010.0f; },
     [](SkyFixture& f, const ModelFrame&) { EXPECT_FLOAT_BITS(FloatOf(0x3DF5C290u), Fog(f)); }},
    {"FogBaseFloorBelowFarClip1010", [](SkyFixture& f) { f.game.farClip = 300.0f; },
     [](SkyFixture& f, const ModelFrame&) { EXPECT_FLOAT_BITS(FloatOf(0x3DF5C290u), Fog(f)); }},
    // 0.0012 / ((1015 - 1000) / 1000) = 0.08: a base just above the floor is used as it is
    {"FogBaseJustAboveTheFloor", [](SkyFixture& f) { f.game.farClip = 1015.0f; },
     [](SkyFixture& f, const ModelFrame&) { EXPECT_FLOAT_BITS(FloatOf(0x3DA3D70Bu), Fog(f)); }},
    // 0.0012 / ((3000 - 1000) / 1000) = 0.0006
    {"FogFollowsTheFarClip", [](SkyFixture& f) { f.game.farClip = 3000.0f; },
     [](SkyFixture& f, const ModelFrame&) { EXPECT_FLOAT_BITS(FloatOf(0x3A1D4952u), Fog(f)); }},
    {"UnderWaterExactly04", [](SkyFixture& f) { f.game.underWater = 0.4f; },
     [](SkyFixture& f, const ModelFrame&) { EXPECT_FLOAT_BITS(FloatOf(kDryFog), Fog(f)); }},
    // (0.0024 x (1 + (water - 0.4) x 100)) x 0.1: about a tenth just above 0.4, the dry value
    // again at 0.49, 6.1 times it at 1
    Named("UnderWaterJustAbove04", UnderWater(0.4001f, 0x397E2CADu)),  // 0.0002424
    Named("UnderWater049", UnderWater(0.49f, kDryFog)),
    Named("UnderWater1", UnderWater(1.0f, 0x3C6FDC9Fu)),  // 0.01464
    {"FogType1UsesGameDefault",
     [](SkyFixture& f) {
         Tunable<int32_t>(f, "skyboxFogType") = 1;
         f.game.farClip = 3000.0f;
         f.game.underWater = 0.8f;
     },
     [](SkyFixture& f, const ModelFrame&) { EXPECT_FLOAT_BITS(1.0f, Fog(f)); }},
    {"FogType0UsesGameDefault", [](SkyFixture& f) { Tunable<int32_t>(f, "skyboxFogType") = 0; },
     [](SkyFixture& f, const ModelFrame&) { EXPECT_FLOAT_BITS(1.0f, Fog(f)); }},
    Named("Weather21DrawnWithSlot1", Slot1Weather(21, 0, {"clouds", "sunny"})),
    Named("Weather22DrawnWithSlot1", Slot1Weather(22, 3, {"clouds", "storm"})),
    Named("Weather65535DrawnWithSlot1", Slot1Weather(0, 65535, {"sunny", "clouds"})),
    // The weights 0.3 x 255 = 76.5 and (1 - 0.3) x 255 = 178.5 together: 255. Slots 1, 2 and 14
    // share "clouds": 42.428112 + 0.002 x 0.5.
    {"SameTextureOnePassSharedRotation",
     [](SkyFixture& f) {
         f.game.oldWeather = 1;
         f.game.newWeather = 2;
         f.game.interpolation = 0.3f;
     },
     [](SkyFixture& f, const ModelFrame&) {
         EXPECT_EQ(std::vector<std::string>{"clouds 255"}, Passes(f));
         for (int slot : {1, 2, 14}) EXPECT_FLOAT_BITS(FloatOf(0x4229B769u), Rotation(f, slot)) << "slot " << slot;
     }},
    // Weights of an interpolation far outside 0..1: 16777218 x 255 = 4278190592 and
    // (1 - 16777218) x 255 = -4278190080 as floats, together 512: capped at 255.
    {"SameTextureWeightCappedAt255",
     [](SkyFixture& f) {
         f.game.oldWeather = 14;
         f.game.newWeather = 2;
         f.game.interpolation = 16777218.0f;
     },
     [](SkyFixture& f, const ModelFrame&) { EXPECT_EQ(std::vector<std::string>{"clouds 255"}, Passes(f)); }},
    // Slot 0, held at 100 degrees, shows the texture of weather 7 too: it takes the rotation of
    // the weather drawn, 42.428112 + 0.002 x 0.5.
    {"Slot0TakesASharedRotation",
     [](SkyFixture& f) {
         SkyState s = f.ReadState();
         s.texture[7] = s.texture[0];
         f.WriteState(s);
         HoldRotation(f, 0, 100.0f);
         f.game.oldWeather = 7;
         f.game.newWeather = 7;
     },
     [](SkyFixture& f, const ModelFrame&) {
         EXPECT_FLOAT_BITS(FloatOf(0x4229B769u), Rotation(f, 7));
         EXPECT_FLOAT_BITS(FloatOf(0x4229B769u), Rotation(f, 0));
     }},
    // The stars' slot 20 showing weather 0's texture is the same sky: by day (no stars pass) it
    // takes slot 0's rotation (42.428112 and two turns of 0.002 x 0.5) and the weather pass's mark.
    {"StarsSlotSharingTheWeathersTextureTakesItsTurnAndMark",
     [](SkyFixture& f) {
         SkyState s = f.ReadState();
         s.texture[20] = s.texture[0];
         f.WriteState(s);
     },
     [](SkyFixture& f, const ModelFrame&) {
         SkyState s = f.ReadState();
         EXPECT_FLOAT_BITS(FloatOf(0x4229B86Fu), s.rotation[0]);
         EXPECT_FLOAT_BITS(s.rotation[0], s.rotation[20]);
         EXPECT_TRUE(s.inUse[20]);
     }},
    // No texture either: every untextured slot takes slot 5's 42.428112 + 0.002 x 0.5.
    {"BothWeathersUntexturedShareOneRotation",
     [](SkyFixture& f) {
         f.game.oldWeather = 5;
         f.game.newWeather = 6;
         f.game.interpolation = 0.5f;
     },
     [](SkyFixture& f, const ModelFrame&) {
         EXPECT_TRUE(WeatherTextures(f).empty());
         SkyState s = f.ReadState();
         for (int i = 0; i < 21; i++) {
             if (!s.texture[i]) {
                 EXPECT_FLOAT_BITS(FloatOf(0x4229B769u), s.rotation[i]) << "slot " << i;
             }
         }
     }},
    Named("Region0Lowers", Region(0, kCityLowered)),
    Named("Region4Lowers", Region(4, kCityLowered)),
    Named("Region1Raises", Region(1, kCityRaised)),
    Named("Region2Raises", Region(2, kCityRaised)),
    Named("Region3Raises", Region(3, kCityRaised)),
    Named("Region5Raises", Region(5, kCityRaised)),
    {"CityFactorStopsAt1",
     [](SkyFixture& f) {
         f.game.region = 2;
         SetCity(f, 0.9999f);
     },
     [](SkyFixture& f, const ModelFrame&) { EXPECT_FLOAT_BITS(1.0f, f.ReadState().inCityFactor); }},
    {"CityFactorStopsAt0", [](SkyFixture& f) { SetCity(f, 0.0001f); },
     [](SkyFixture& f, const ModelFrame&) { EXPECT_EQ(0u, Bits(f.ReadState().inCityFactor)); }},
    // 0.05 - (1 x 0.001) x 1.6666666 = 0.048333336: still above 0, not clamped
    {"CityFactorLoweredAboveZero", [](SkyFixture& f) { SetCity(f, 0.05f); },
     [](SkyFixture& f, const ModelFrame&) { EXPECT_FLOAT_BITS(FloatOf(0x3D45F92Du), f.ReadState().inCityFactor); }},
    {"DayNightZeroNoStars", [](SkyFixture& f) { BlackSkyAtNight(f, 0.0f); },
     [](SkyFixture& f, const ModelFrame&) { EXPECT_EQ(0, StarsDraws(f)); }},
    {"DayNightNegativeNoStars", [](SkyFixture& f) { BlackSkyAtNight(f, -0.5f); },
     [](SkyFixture& f, const ModelFrame&) { EXPECT_EQ(0, StarsDraws(f)); }},
    // 0.5 x (1 - 0) x 255 = 127.5, drawn with 127
    {"StarsAlphaHalfDrawnAs127", [](SkyFixture& f) { BlackSkyAtNight(f, 0.5f); },
     [](SkyFixture& f, const ModelFrame&) {
         ASSERT_EQ(1, StarsDraws(f));
         EXPECT_EQ(127, f.draws[0]->draw.alpha);
         EXPECT_EQ(127, f.draws[0]->draw.materialAlpha);
         EXPECT_STREQ("stars", f.draws[0]->draw.textureName);
     }},
    // 0.05 x 255 = 12.75: faint stars at the first dusk
    {"FaintStarsAtDusk", [](SkyFixture& f) { BlackSkyAtNight(f, 0.05f); },
     [](SkyFixture& f, const ModelFrame&) { EXPECT_EQ(12, StarsDrawAlpha(f)); }},
    // The city 0.25 + 0.0016666667 = 0.25166667 takes 0.25166667 x (0.8 x 0.5) from the night's
    // 0.5: 0.39933333 x 255 = 101.83
    {"CityTakesFromTheStars",
     [](SkyFixture& f) {
         BlackSkyAtNight(f, 0.5f);
         f.game.region = 1;
         SetCity(f, 0.25f);
     },
     [](SkyFixture& f, const ModelFrame&) { EXPECT_EQ(101, StarsDrawAlpha(f)); }},
    // The sky's light 6 x 30 / 255 = 0.70588237 dims the stars: 0.8 x (1 - 0.70588237) =
    // 0.2352941 in single precision, x 255 = 59.999996
    {"SkyLightDimsTheStars",
     [](SkyFixture& f) {
         BlackSkyAtNight(f, 0.8f);
         for (int16_t& c : f.game.colours) c = 30;
     },
     [](SkyFixture& f, const ModelFrame&) { EXPECT_EQ(59, StarsDrawAlpha(f)); }},
    // A light of 6 x 45 / 255 = 1.0588235 counts as 1, so the night's part is 0 and only the city
    // part, here made positive by a negative StarsCityAlphaRemove of -1, is left:
    // 0.50166667 x 0.5 = 0.25083333, x 255 = 63.96
    {"SkyLightAbove1CountsAs1",
     [](SkyFixture& f) {
         BlackSkyAtNight(f, 0.5f);
         for (int16_t& c : f.game.colours) c = 45;
         CityAddingToTheStars(f);
     },
     [](SkyFixture& f, const ModelFrame&) { EXPECT_EQ(63, StarsDrawAlpha(f)); }},
    // Each of the six sky colours counts once in the light that dims the stars: 1 + 2 + 4 + 8 + 16
    // + 32 = 63, 63 / 255 = 0.24705882, 0.8 x (1 - 0.24705882) = 0.60235298, x 255 = 153.6;
    // any channel counted in another's place moves the sum and the alpha.
    {"EverySkyColourCountsOnceInTheStarsLight",
     [](SkyFixture& f) {
         BlackSkyAtNight(f, 0.8f);
         const int16_t apart[6] = {1, 2, 4, 8, 16, 32};
         for (int k = 0; k < 6; k++) f.game.colours[k] = apart[k];
     },
     [](SkyFixture& f, const ModelFrame&) { EXPECT_EQ(153, StarsDrawAlpha(f)); }},
    // By day there are no stars, whatever the city part would give.
    {"NoStarsByDayWhateverTheCity",
     [](SkyFixture& f) {
         BlackSkyAtNight(f, 0.0f);
         CityAddingToTheStars(f);
     },
     [](SkyFixture& f, const ModelFrame&) { EXPECT_EQ(0, StarsDraws(f)); }},
    {"UntexturedStarsSlotDrawnAtNight",
     [](SkyFixture& f) {
         BlackSkyAtNight(f, 0.5f);
         SkyState s = f.ReadState();
         s.texture[20] = nullptr;
         f.WriteState(s);
     },
     [](SkyFixture& f, const ModelFrame&) {
         ASSERT_EQ(1, StarsDraws(f));
         EXPECT_EQ(nullptr, f.draws[0]->draw.texture);
         EXPECT_EQ(127, f.draws[0]->draw.alpha);
     }},
    // 0.67450982 x 0.8 (1 - 0.6 is below the limit 0.8) = 0.53960788; no tint at night outside
    // the city
    {"CityZeroAtNightNoDarkening", [](SkyFixture& f) { f.game.dayNight = 0.6f; },
     [](SkyFixture& f, const ModelFrame&) { ExpectColour(f, 0x3F0A23BEu, 0x3F0A23BEu, 0x3F0A23BEu); }},
    // City 0.0016666667 after one frame in region 1:
    // (0.67450982 - (0.6 / 12) x (1 - 0.0016666667)) x 0.8 = 0.49967453; the city's orange
    // 0.6 x (0.0016666667 x (1 x 0.25)) = 0.00025 tints green and blue
    {"CityJustAboveZeroAtNightDarkens",
     [](SkyFixture& f) {
         f.game.dayNight = 0.6f;
         f.game.region = 1;
     },
     [](SkyFixture& f, const ModelFrame&) { ExpectColour(f, 0x3EFFD557u, 0x3EFFD34Bu, 0x3EFFD210u); }},
    // A lower sky of 700 gives (0.4 x 700) / 255 = 1.0980393, kept at 1 before the night's
    // 0.8 darkens it: 0.8 (1 - 0.6 is below the limit)
    {"BrightSkyCappedBeforeTheNight",
     [](SkyFixture& f) {
         f.game.dayNight = 0.6f;
         const int16_t bright[6] = {0, 0, 0, 233, 233, 234};
         for (int k = 0; k < 6; k++) f.game.colours[k] = bright[k];
     },
     [](SkyFixture& f, const ModelFrame&) { EXPECT_FLOAT_BITS(0.8f, f.h.Global<float[4]>("vecSkyColor")[0]); }},
    // The minimum comes first, then the cap: a CloudsMinBrightness of 1.05 still gives 1.
    {"MinBrightnessAbove1CappedAt1", [](SkyFixture& f) { Tunable<float>(f, "cloudsMinBrightness") = 1.05f; },
     [](SkyFixture& f, const ModelFrame&) { EXPECT_FLOAT_BITS(1.0f, f.h.Global<float[4]>("vecSkyColor")[0]); }},
    // A paused frame (time step 0) in the countryside adds -0 to a city factor of -0 (a value a
    // caller may have left in it): -0 is not below 0, so the factor keeps its sign.
    {"PausedCityFactorKeepsItsNegativeZero",
     [](SkyFixture& f) {
         SetCity(f, -0.0f);
         f.game.timeStep = 0.0f;
     },
     [](SkyFixture& f, const ModelFrame&) { EXPECT_EQ(0x80000000u, Bits(f.ReadState().inCityFactor)); }},
    // A black sky with the night at its full 1 leaves a night factor of +0, which a dark limit of
    // -0 (a setting of "-0") does not replace: the brightness 0 x +0 stays +0, and a minimum of +0
    // keeps it, so the light's red is +0.
    {"NightDarkLimitOfNegativeZeroLeavesPositiveZero",
     [](SkyFixture& f) {
         BlackSkyAtNight(f, 1.0f);
         Tunable<float>(f, "cloudsNightDarkLimit") = -0.0f;
         Tunable<float>(f, "cloudsMinBrightness") = 0.0f;
     },
     [](SkyFixture& f, const ModelFrame&) { EXPECT_EQ(0u, Bits(f.h.Global<float[4]>("vecSkyColor")[0])); }},
    // By day over a black sky the brightness is +0, which a minimum of -0 does not replace.
    {"MinBrightnessOfNegativeZeroLeavesPositiveZero",
     [](SkyFixture& f) {
         BlackSkyAtNight(f, 0.0f);
         Tunable<float>(f, "cloudsMinBrightness") = -0.0f;
     },
     [](SkyFixture& f, const ModelFrame&) { EXPECT_EQ(0u, Bits(f.h.Global<float[4]>("vecSkyColor")[0])); }},
    // Domes of 0.5 across and 0.25 high: each dome's height is half its width (exactly, the two
    // sizes differing by a power of two), and its two widths are the same.
    {"DomeSizesAcrossAndHighApart",
     [](SkyFixture& f) {
         Tunable<float>(f, "skyboxSizeXY") = 0.5f;
         Tunable<float>(f, "skyboxSizeZ") = 0.25f;
     },
     [](SkyFixture& f, const ModelFrame&) {
         for (const char* scale : {"oldSkyboxScale", "newSkyboxScale", "starsSkyboxScale"}) {
             const float* v = f.h.Global<float[3]>(scale);
             EXPECT_FLOAT_BITS(v[0], v[1]) << scale;
             EXPECT_FLOAT_BITS(v[0], v[2] * 2.0f) << scale;
             EXPECT_GT(v[2], 0.0f) << scale;
         }
     }},
    // The alpha of the sky's light is 1 after every frame, whatever was left in it.
    {"ColourAlphaIsOne",
     [](SkyFixture& f) { f.h.Global<float[4]>("vecSkyColor")[3] = 0.25f; },
     [](SkyFixture& f, const ModelFrame&) { EXPECT_FLOAT_BITS(1.0f, f.h.Global<float[4]>("vecSkyColor")[3]); }},
    Named("SunHeight0NoTint", SunHeight(0.0f, kDayBrightness, kDayBrightness)),
    // s = 0.005 x 10 = 0.05: tint 0.05 x 2.5 + 0.005 x |1 - 0.005| = 0.129975; a low sun tints
    // a little: green 0.66638637, blue 0.66151232
    Named("SunHeight0005FaintTint", SunHeight(0.005f, 0x3F2A984Cu, 0x3F2958DFu)),
    // s = 0.1 x 10 = 1: tint 1 x 2.5 + 0.1 x |1 - 0.1| = 2.59; green 0.51263481, blue 0.41550982
    Named("SunHeight01FullTint", SunHeight(0.1f, 0x3F033C09u, 0x3ED4BDB4u)),
    // 0.3 - ((0.3 - 0.2) + (0.3 - 0.2)) = 0.099999994, one bit below 0.1: green 0.51263487,
    // blue 0.41550985
    Named("SunHeight03MirroredTo01", SunHeight(0.3f, 0x3F033C0Au, 0x3ED4BDB5u)),
    // s = 0.105 x 10 = 1.05, kept at 1: tint 1 x 2.5 + 0.105 x |1 - 0.105| = 2.593975; green
    // 0.51238638, blue 0.41511232
    Named("SunHeight0105TintCapped", SunHeight(0.105f, 0x3F032BC1u, 0x3ED4899Au)),
    Named("SunHeight05MirroredBelowZero", SunHeight(0.5f, kDayBrightness, kDayBrightness)),
    // Weather 8 has no sunrise: s = 1 - 255 / 255 - 0 / 255 = 0, no tint
    Named("NoSunriseWeatherTakesTheTint",
          SunFromWeatherToWeather({0.1f, 8, 8, 0.0f}, kDayBrightness, kDayBrightness)),
    // A weather without sunrise takes back its share of the tint: the previous weather 8 at
    // (1 - 0.75) x 255 = 63.75 gives s = 1 - 63.75 / 255 = 0.75, tint 0.75 x 2.5 + 0.1 x 0.9 =
    // 1.965: green 0.55169731, blue 0.47800982; the same from the next weather 8 at 0.25 x 255.
    Named("NoSunrisePreviousWeatherTakesItsShare", LowSunFromWeatherToWeather(8, 0, 0.75f)),
    Named("NoSunriseNextWeatherTakesItsShare", LowSunFromWeatherToWeather(0, 8, 0.25f)),
    // The sun at 0 gives no tint at all, even where a weather without sunrise weighs below 0:
    // from weather 8 at g = 1.5, (1 - 1.5) x 255 = -127.5 would leave a share of 0.5.
    Named("SunHeight0NoTintWhateverTheWeights",
          SunFromWeatherToWeather({0.0f, 8, 0, 1.5f}, kDayBrightness, kDayBrightness)),
    // Weather 8 (no sunrise) to itself at g = -0.010002315: weights 257.5506 and -2.5505903,
    // together 255.000015, capped at 255 before the tint takes them. Sun at 0.1: s = 1 - 255 / 255
    // - (-2.5505903 / 255) = 0.010002315, tint 0.010002315 x 2.5 + 0.1 x 0.9 = 0.11500578: green
    // 0.66732198, blue 0.66300923.
    Named("MergedWeightCappedBeforeTheTintTakesIt",
          SunFromWeatherToWeather({0.1f, 8, 8, FloatOf(0xBC23E0C0u)}, 0x3F2AD59Du, 0x3F29BAF9u)),
    Named("Wrap360Stays", Wrap(360.0f, 360.0f)),
    Named("Wrap370To10", Wrap(370.0f, 10.0f)),
    Named("Wrap900To180", Wrap(900.0f, 180.0f)),
    Named("Wrap1080To360", Wrap(1080.0f, 360.0f)),
    Named("WrapLeavesNegative", Wrap(-30.0f, -30.0f)),
    {"Month11StarsStartAt330",
     [](SkyFixture& f) {
         f.game.month = 11;
         Tunable<float>(f, "starsRotationSpeed") = 0.0f;
     },
     [](SkyFixture& f, const ModelFrame&) { EXPECT_FLOAT_BITS(330.0f, Rotation(f, 20)); }},
    // 255 / (1 + (0.5 - 0.4) x 100) = 23.18
    {"FogType1UnderWater05Gives23",
     [](SkyFixture& f) {
         Tunable<int32_t>(f, "skyboxFogType") = 1;
         f.game.underWater = 0.5f;
     },
     [](SkyFixture& f, const ModelFrame&) { EXPECT_EQ(std::vector<int>{23}, WeatherAlphas(f)); }},
    // 255 / (1 + (0.9 - 0.4) x 100): 0.9 - 0.4 is 0.49999997 in single precision, the divisor
    // 50.999996 and the alpha 5.0000005
    {"FogType1UnderWater09Gives5",
     [](SkyFixture& f) {
         Tunable<int32_t>(f, "skyboxFogType") = 1;
         f.game.underWater = 0.9f;
     },
     [](SkyFixture& f, const ModelFrame&) { EXPECT_EQ(std::vector<int>{5}, WeatherAlphas(f)); }},
    {"FogType1UnderWaterExactly04NotReduced",
     [](SkyFixture& f) {
         Tunable<int32_t>(f, "skyboxFogType") = 1;
         f.game.underWater = 0.4f;
     },
     [](SkyFixture& f, const ModelFrame&) { EXPECT_EQ(std::vector<int>{255}, WeatherAlphas(f)); }},
    {"FogType2UnderWaterNotReduced", [](SkyFixture& f) { f.game.underWater = 0.5f; },
     [](SkyFixture& f, const ModelFrame&) { EXPECT_EQ(std::vector<int>{255}, WeatherAlphas(f)); }},
    Named("Interpolation0OnlyThePrevious", CrossFade(0.0f, {"sunny 255"})),
    Named("Interpolation1OnlyTheNext", CrossFade(1.0f, {"storm 255"})),
    // (1 - 0.002) x 255 = 254.49 and 0.002 x 255 = 0.51, drawn with 254 and 0
    Named("WeightJustUnder255DrawsWith254", CrossFade(0.002f, {"sunny 254", "storm 0"})),
    // A weight above 0 draws, even when it truncates to an alpha of 0: (1 - 0.9999) x 255 =
    // 0.0255 and 0.9999 x 255 = 254.97
    Named("TinyPreviousWeightStillDrawn", CrossFade(0.9999f, {"sunny 0", "storm 254"})),
    Named("TinyNextWeightStillDrawn", CrossFade(0.0001f, {"sunny 254", "storm 0"})),
    {"UntexturedWeatherSkippedAndUnmarked",
     [](SkyFixture& f) {
         f.game.oldWeather = 5;
         f.game.newWeather = 0;
         f.game.interpolation = 0.5f;
     },
     [](SkyFixture& f, const ModelFrame&) {
         EXPECT_EQ(std::vector<std::string>{"sunny 127"}, Passes(f));
         EXPECT_FALSE(f.ReadState().inUse[5]);
         // Unmarked, it is refreshed again in the next frame, at the next second's angle
         // (804851155 x 1.6763806e-07 = 134.92369), and turned on from there by 0.002 x 0.5.
         f.now += 1;
         f.Frame();
         EXPECT_FLOAT_BITS(FloatOf(0x4306ECB9u), Rotation(f, 5));  // 134.92470
     }},
    // A test against NaN is false: neither weather weight is above 0.
    {"NaNInterpolationDrawsNoWeather",
     [](SkyFixture& f) { f.game.interpolation = std::numeric_limits<float>::quiet_NaN(); },
     [](SkyFixture& f, const ModelFrame&) { EXPECT_TRUE(WeatherTextures(f).empty()); }},
    {"DrawAfterOn", [](SkyFixture& f) { Tunable<uint8_t>(f, "skyboxDrawAfter") = 1; },
     [](SkyFixture&, const ModelFrame&) { EXPECT_TRUE(SkyAfterClouds()); }},
    {"DrawAfterOff", [](SkyFixture& f) { Tunable<uint8_t>(f, "skyboxDrawAfter") = 0; },
     [](SkyFixture&, const ModelFrame&) { EXPECT_FALSE(SkyAfterClouds()); }},
    {"CameraWithoutMatrix",
     [](SkyFixture& f) {
         f.game.cameraMatrix = false;
         BlackSkyAtNight(f, 0.5f);
     },
     [](SkyFixture& f, const ModelFrame&) {
         ASSERT_EQ(2u, f.draws.size());
         for (const GtasaEvent* e : f.draws) {
             EXPECT_FLOAT_BITS(10.0f, e->draw.matrix[3][0]);
             EXPECT_FLOAT_BITS(-20.0f, e->draw.matrix[3][1]);
             EXPECT_FLOAT_BITS(30.0f, e->draw.matrix[3][2]);
         }
     }},
    // Stars 0.7 x 255 = 178.5, previous weather (1 - 0.25) x 255 = 191.25, next 0.25 x 255 = 63.75;
    // turned by 0.002 x 0.5, 0.002 x 0.5 x 0.7 and 0.0002 x 0.5.
    {"TurnedDomeAtNightWithTwoWeathers",
     [](SkyFixture& f) {
         BlackSkyAtNight(f, 0.7f);
         f.game.oldWeather = 3;
         f.game.newWeather = 16;
         f.game.interpolation = 0.25f;
         HoldRotation(f, 3, 123.0f);
         HoldRotation(f, 16, 271.5f);
         HoldRotation(f, 20, 45.0f);
     },
     [](SkyFixture& f, const ModelFrame&) {
         EXPECT_EQ((std::vector<std::string>{"*stars 178", "storm 191", "rain 63"}), Passes(f));
         EXPECT_FLOAT_BITS(FloatOf(0x42F60083u), Rotation(f, 3));   // 123.001
         EXPECT_FLOAT_BITS(FloatOf(0x4387C017u), Rotation(f, 16));  // 271.5007
         EXPECT_FLOAT_BITS(FloatOf(0x4234001Au), Rotation(f, 20));  // 45.0001
     }},
    // increaseRot 0.75 wears off to 0.73933333; t = (0.73933333 x 1) x 1.6666666 = 1.2322222:
    // 42.429112 + (0.1 + t), 42.428112 + (0.07 + t), 30 + (t + 0.005)
    Turned("SkySpinCheat",
           [](SkyFixture& f) {
               f.game.cheat19 = 1;
               SetIncreaseRot(f, 0.75f);
           },
           0x422F0B9Bu, 0x422EEBDDu, 0x41F9E5D5u),  // 43.761333, 43.730335, 31.237223
    // increaseRot 0.25 wears off to 0.23933333; t = ((2.5 x 0.006 + 0.23933333) x 0.5) x
    // 1.6666666 = 0.21194444: 42.429112 + (0.001 + t), 42.428112 + (t + 0.0007), and the stars
    // without the wind: 30 + (0.0001 + (0.23933333 x 0.5) x 1.6666666)
    Turned("WindTurnsTheWeathers",
           [](SkyFixture& f) {
               f.game.wind = 2.5f;
               f.game.timeScale = 0.5f;
               SetIncreaseRot(f, 0.25f);
           },
           0x422A9177u, 0x422A9022u, 0x41F198ABu),  // 42.642056, 42.640755, 30.199545
    // 42.429112 + 0.001, 42.428112 + 0.0007, 30 + 0.0001
    Turned("WindIgnoredWhenOff",
           [](SkyFixture& f) {
               Tunable<uint8_t>(f, "windStrengthAffectsRotation") = 0;
               f.game.wind = 2.5f;
           },
           0x4229B86Fu, 0x4229B71Bu, 0x41F00034u),  // 42.430111, 42.428814, 30.0001
    // Slot 20 turns as the previous weather and as the stars: 30 + 0.001 + 0.0001 = 30.0011;
    // it is drawn twice, as the stars and as the previous weather.
    {"PreviousWeatherIsTheStarsSlot",
     [](SkyFixture& f) {
         BlackSkyAtNight(f, 0.5f);
         f.game.oldWeather = 20;
         f.game.newWeather = 0;
         f.game.interpolation = 0.5f;
     },
     [](SkyFixture& f, const ModelFrame&) {
         EXPECT_EQ((std::vector<std::string>{"*stars 127", "stars 127", "sunny 127"}), Passes(f));
         EXPECT_FLOAT_BITS(FloatOf(0x41F00240u), Rotation(f, 20));  // 30.0011
         EXPECT_FLOAT_BITS(FloatOf(0x4229B821u), Rotation(f, 0));   // 42.429112 + 0.0007
     }},
};

void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.name; }

class FrameTable : public SkyFixture, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(FrameTable, MatchesTheModel) {
    const FrameCase& c = GetParam();
    // A first frame marks what it drew, so the case's frame starts from a sky in view.
    Frame();
    if (c.setup) c.setup(*this);
    ModelFrame m = Frame();
    if (c.check) c.check(*this, m);
}

INSTANTIATE_TEST_SUITE_P(Sky, FrameTable, ::testing::ValuesIn(kFrameCases),
                         [](const ::testing::TestParamInfo<FrameCase>& info) { return info.param.name; });

// Rotations far above a turn, as long time skips, wind or speeds set in the file leave them, come
// back to the bits that taking off 360 one turn at a time leaves (worked out with that loop, in
// single precision), in one frame; where a turn no longer changes the value (above 2^33) the
// largest 360 * 2^n not above it is taken off until one does. (The model is left out: it turns
// one turn at a time.)
struct HugeRotationCase {
    const char* name;
    float rotation;
    float expected;
};

const HugeRotationCase kHugeRotations[] = {
    {"JustAbove360", 360.00003f, 3.0517578e-05f},
    {"HalfDegreesBelow2Pow24", 1000000.5f, 280.5f},
    {"WholeTurnsEndAt360", 16777080.0f, 360.0f},
    {"TieAt2Pow27OddSignificand", 134217744.0f, 24.0f},
    {"TieAt2Pow27EvenSignificand", 134217760.0f, 40.0f},
    {"Binade2Pow27", 172335552.0f, 104.0f},
    {"Binade2Pow28", 344671104.0f, 328.0f},
    {"Binade2Pow29", 836444864.0f, 232.0f},
    {"Binade2Pow30", 1084479232.0f, 168.0f},
    {"Binade2Pow31", 4e9f, 296.0f},
    {"Binade2Pow32", 8.5e9f, 296.0f},
    {"LastValueATurnChanges", 8589934592.0f, 296.0f},
    {"FirstValueATurnLeavesAlone", 8589935616.0f, 296.0f},
    {"TenBillion", 1e10f, 296.0f},
    {"Huge", 1e38f, 40.0f},
    {"LargestFloat", std::numeric_limits<float>::max(), 0.0f},
    {"Infinity", INFINITY, INFINITY},
};

void PrintTo(const HugeRotationCase& c, std::ostream* os) { *os << c.name; }

class HugeRotation : public SkyFixture, public ::testing::WithParamInterface<HugeRotationCase> {};

TEST_P(HugeRotation, WrapsInOneFrameToWhereTheTurnsEnd) {
    const HugeRotationCase& c = GetParam();
    Frame();
    Tunable<float>(*this, "cloudsRotationSpeed") = 0.0f;
    Tunable<float>(*this, "starsRotationSpeed") = 0.0f;
    HoldRotation(*this, 0, c.rotation);
    HoldRotation(*this, 20, c.rotation);
    game.Apply();
    gtasa_run_clouds();
    SkyState s = ReadState();
    EXPECT_FLOAT_BITS(c.expected, s.rotation[0]);
    EXPECT_FLOAT_BITS(c.expected, s.rotation[20]);
}

INSTANTIATE_TEST_SUITE_P(Sky, HugeRotation, ::testing::ValuesIn(kHugeRotations),
                         [](const ::testing::TestParamInfo<HugeRotationCase>& info) { return info.param.name; });

TEST_F(SkyFixture, NanRotationKeepsItsBits) {
    Frame();
    Tunable<float>(*this, "cloudsRotationSpeed") = 0.0f;
    Tunable<float>(*this, "starsRotationSpeed") = 0.0f;
    HoldRotation(*this, 0, std::numeric_limits<float>::quiet_NaN());
    game.Apply();
    gtasa_run_clouds();
    EXPECT_FLOAT_BITS(std::numeric_limits<float>::quiet_NaN(), ReadState().rotation[0]);
}

// The sky state the loader finds in the module's exported globals as soon as the library is
// loaded, before any entry runs: no slots and no dome yet, no speed-up, the countryside, the fog
// density of the built-in SkyboxFogDistance (0.0012), scales of zero, white light, the Z axis.
TEST(SkyStateAtLoad, HoldsTheStartValues) {
    ModuleHarness h;
    ASSERT_TRUE(h.Open());
    EXPECT_EQ(0u, Bits(h.Global<float>("increaseRot")));
    EXPECT_FLOAT_BITS(FloatOf(0x3A9D4952u), h.Global<float>("fogDensity"));  // 0.0012
    EXPECT_EQ(0u, Bits(h.Global<float>("inCityFactor")));
    for (const char* scale : {"oldSkyboxScale", "newSkyboxScale", "starsSkyboxScale"})
        for (int k = 0; k < 3; k++) EXPECT_EQ(0u, Bits(h.Global<float[3]>(scale)[k])) << scale << "[" << k << "]";
    for (int k = 0; k < 4; k++)
        EXPECT_FLOAT_BITS(1.0f, h.Global<float[4]>("vecSkyColor")[k]) << "vecSkyColor[" << k << "]";
    const float zAxis[3] = {0.0f, 0.0f, 1.0f};
    for (int k = 0; k < 3; k++) EXPECT_FLOAT_BITS(zAxis[k], h.Global<float[3]>("ZAxis")[k]) << "ZAxis[" << k << "]";
    const SlotTable& slots = h.Global<SlotTable>("aSkyboxes");
    for (int i = 0; i < 21; i++) EXPECT_EQ(nullptr, slots[i]) << "slot " << i;
    EXPECT_EQ(nullptr, h.Global<void*>("pSkyAtomic"));
    EXPECT_EQ(nullptr, h.Global<void*>("pSkyFrame"));
}

// The weathers that take back the sunrise tint, asked of the exported test over every 16-bit
// weather type.
TEST(SkyWeathers, NoSunriseExactlyForTypes4789121516) {
    ModuleHarness h;
    ASSERT_TRUE(h.Open());
    auto noSunrise = h.Function<bool(uint16_t)>("_Z16NoSunriseWeather12eWeatherType");
    ASSERT_NE(nullptr, noSunrise);
    const std::set<int> kWithoutSunrise = {4, 7, 8, 9, 12, 15, 16};
    for (int weather = 0; weather <= 0xFFFF; weather++)
        ASSERT_EQ(kWithoutSunrise.count(weather) == 1, noSunrise((uint16_t)weather)) << "weather " << weather;
}

// ---- The slot refresh, with the test's clock and generator ----

// The test's generator (fake_clock.cpp) seeded with a second and drawn once: 1700000000 gives
// the state 0x1E2BCD39 and 253093532 (42.428112 degrees); 1700000001 gives 804851155 (134.92369);
// 1700000006 gives 1416155619 (237.40160). Each x 1.6763806e-07.
const uint32_t kAngleAt1700000001 = 0x4306EC77u;
const uint32_t kAngleAt1700000006 = 0x436D66CFu;

typedef SkyFixture SkySlotRefresh;

TEST_F(SkySlotRefresh, FirstFrameAfterInitRefreshesEverySlot) {
    game.month = 4;
    Frame();
    SkyState s = ReadState();
    // Slot 0 is drawn and turned on; 1, 2 and 14 keep the refreshed angle like every other one.
    for (int i = 1; i < 20; i++) EXPECT_FLOAT_BITS(FloatOf(kAngleAt1700000000), s.rotation[i]) << "slot " << i;
    EXPECT_FLOAT_BITS(FloatOf(kSlot0AfterFirstFrame), s.rotation[0]);
    EXPECT_FLOAT_BITS(FloatOf(0x42F0000Du), s.rotation[20]) << "month 4 x 30 + 0.0002 x 0.5 = 120.0001";
    EXPECT_EQ(0x1E2BCD39u, GeneratorState()) << "as if seeded with the second, then drawn once";
}

TEST_F(SkySlotRefresh, OneAnglePerSecond) {
    Frame();
    EXPECT_FLOAT_BITS(FloatOf(kAngleAt1700000000), Rotation(*this, 9));
    Frame();
    EXPECT_FLOAT_BITS(FloatOf(kAngleAt1700000000), Rotation(*this, 9)) << "refreshed again within the same second";
    now += 1;
    Frame();
    for (int i = 4; i < 20; i++) {
        if (!ReadState().texture[i]) {
            EXPECT_FLOAT_BITS(FloatOf(kAngleAt1700000001), Rotation(*this, i)) << "slot " << i;
        }
    }
}

// The generator is seeded with the second it is at every draw: a clock that moves on between two
// reads gives each refreshed slot the angle of its own second.
TEST_F(SkySlotRefresh, EachDrawTakesTheSecondItIsSeededWith) {
    game.Apply();
    SetClock((time_t)now);
    SetClockTick(1);
    gtasa_run_clouds();
    SetClockTick(0);
    SkyState s = ReadState();
    // Slot 0 is drawn and turned on; slots 1 to 19 are read at the seconds now + 1 to now + 19.
    for (int i = 1; i < 20; i++) {
        float angle = (float)DrawnValue(NextState(SeededState(now + (uint32_t)i))) * 1.6763806e-07f;
        EXPECT_FLOAT_BITS(angle, s.rotation[i]) << "slot " << i;
    }
    EXPECT_EQ(NextState(SeededState(now + 19u)), GeneratorState());
}

TEST_F(SkySlotRefresh, MarksLiveOneFrame) {
    BlackSkyAtNight(*this, 0.5f);
    Frame();
    SkyState first = ReadState();
    EXPECT_TRUE(first.inUse[0]);
    EXPECT_TRUE(first.inUse[20]);
    EXPECT_FALSE(first.inUse[1]);
    EXPECT_FALSE(first.inUse[3]);

    // The next weather takes over: slot 0 keeps its angle for one frame, as its mark is used up.
    game.oldWeather = 3;
    game.newWeather = 3;
    now += 5;
    Frame();
    SkyState second = ReadState();
    EXPECT_FALSE(second.inUse[0]);
    EXPECT_FLOAT_BITS(first.rotation[0], second.rotation[0]);
    EXPECT_TRUE(second.inUse[3]);

    now += 1;
    Frame();
    EXPECT_FLOAT_BITS(FloatOf(kAngleAt1700000006), Rotation(*this, 0)) << "not drawn last frame: refreshed";
}

}  // namespace
