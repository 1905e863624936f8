// The sky frame: one table of frames over the edge cases, each compared to the model to the bit
// and checked for what the case is about; then the slot refresh with the test's clock.
#include <math.h>

#include <limits>

#include "sky_fixture.h"

namespace {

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

int StarsDraws(SkyFixture& f) {
    int n = 0;
    for (const GtasaEvent* e : f.draws) n += e->draw.fullAmbient;
    return n;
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

float Fog(SkyFixture& f) { return f.ReadState().fogDensity; }

// The fog density of the dry sky at the fixture's far clip of 1500.
float DryFog(SkyFixture& f) { return Tunable<float>(f, "fogDensityDefault") / ((1500.0f - 1000.0f) / 1000.0f); }

FrameCase Region(uint16_t region, bool raises) {
    return {nullptr,
            [region](SkyFixture& f) {
                f.game.region = region;
                SetCity(f, 0.5f);
            },
            [raises](SkyFixture& f, const ModelFrame&) {
                float city = f.ReadState().inCityFactor;
                if (raises)
                    EXPECT_GT(city, 0.5f);
                else
                    EXPECT_LT(city, 0.5f);
            }};
}

FrameCase Named(const char* name, FrameCase c) {
    c.name = name;
    return c;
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
                SkyState s = f.ReadState();
                EXPECT_FLOAT_BITS(expected, s.rotation[0]);
                EXPECT_FLOAT_BITS(expected, s.rotation[20]);
            }};
}

FrameCase SunHeight(float height, bool tinted) {
    return {nullptr, [height](SkyFixture& f) { f.game.sunHeight = height; },
            [tinted](SkyFixture& f, const ModelFrame&) {
                const float* c = f.h.Global<float[4]>("vecSkyColor");
                if (tinted) {
                    // s = 1 at height 0.1 (also 0.3, mirrored to 0.1): tint 2.5 + 0.1 * 0.9.
                    EXPECT_NEAR((2.5 + 0.1 * 0.9) * 0.0625, c[0] - c[1], 1e-5);
                    EXPECT_NEAR((2.5 + 0.1 * 0.9) / 10.0, c[0] - c[2], 1e-5);
                } else {
                    EXPECT_FLOAT_BITS(c[0], c[1]);
                    EXPECT_FLOAT_BITS(c[0], c[2]);
                }
            }};
}

FrameCase UnderWater(float water, double ratio, double tolerance) {
    return {nullptr, [water](SkyFixture& f) { f.game.underWater = water; },
            [ratio, tolerance](SkyFixture& f, const ModelFrame&) {
                EXPECT_NEAR(ratio, (double)Fog(f) / (double)DryFog(f), tolerance);
            }};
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

const FrameCase kFrameCases[] = {
    {"IncreaseRotWearsOff", [](SkyFixture& f) { SetIncreaseRot(f, 0.5f); },
     [](SkyFixture& f, const ModelFrame&) {
         float r = f.ReadState().increaseRot;
         EXPECT_GT(r, 0.0f);
         EXPECT_LT(r, 0.5f);
     }},
    {"IncreaseRotWornOffToExactlyZero", [](SkyFixture& f) { SetIncreaseRot(f, 0.005f); },
     [](SkyFixture& f, const ModelFrame&) { EXPECT_EQ(0u, Bits(f.ReadState().increaseRot)); }},
    // Worn off to about 0.001, where a float step is small enough to show the double-precision
    // expression's constants.
    {"IncreaseRotWearsOffInDoublePrecision", [](SkyFixture& f) { SetIncreaseRot(f, 0.0117f); },
     [](SkyFixture& f, const ModelFrame&) {
         float single = 0.0117f + (1.0f * -(0.08f * 0.08f)) * 1.6666666f;
         EXPECT_NE(Bits(single), Bits(f.ReadState().increaseRot));
     }},
    {"IncreaseRotNotPositiveUnchanged", [](SkyFixture& f) { SetIncreaseRot(f, -1.0f); },
     [](SkyFixture& f, const ModelFrame&) { EXPECT_FLOAT_BITS(-1.0f, f.ReadState().increaseRot); }},
    {"FogBaseFloorAtFarClip1010", [](SkyFixture& f) { f.game.farClip = 1010.0f; },
     [](SkyFixture& f, const ModelFrame&) { EXPECT_FLOAT_BITS(Tunable<float>(f, "fogDensityDefault") / 0.01f, Fog(f)); }},
    {"FogBaseFloorBelowFarClip1010", [](SkyFixture& f) { f.game.farClip = 300.0f; },
     [](SkyFixture& f, const ModelFrame&) { EXPECT_FLOAT_BITS(Tunable<float>(f, "fogDensityDefault") / 0.01f, Fog(f)); }},
    {"FogFollowsTheFarClip", [](SkyFixture& f) { f.game.farClip = 3000.0f; },
     [](SkyFixture& f, const ModelFrame&) { EXPECT_FLOAT_BITS(Tunable<float>(f, "fogDensityDefault") / 2.0f, Fog(f)); }},
    {"UnderWaterExactly04", [](SkyFixture& f) { f.game.underWater = 0.4f; },
     [](SkyFixture& f, const ModelFrame&) { EXPECT_FLOAT_BITS(DryFog(f), Fog(f)); }},
    Named("UnderWaterJustAbove04", UnderWater(0.4001f, 0.101, 0.001)),
    Named("UnderWater049", UnderWater(0.49f, 1.0, 0.001)),
    Named("UnderWater1", UnderWater(1.0f, 6.1, 0.001)),
    {"FogType1UsesGameDefault",
     [](SkyFixture& f) {
         Tunable<int32_t>(f, "skyboxFogType") = 1;
         f.game.farClip = 3000.0f;
         f.game.underWater = 0.8f;
     },
     [](SkyFixture& f, const ModelFrame&) { EXPECT_FLOAT_BITS(Tunable<float>(f, "gameDefaultFogDensity"), Fog(f)); }},
    {"FogType0UsesGameDefault", [](SkyFixture& f) { Tunable<int32_t>(f, "skyboxFogType") = 0; },
     [](SkyFixture& f, const ModelFrame&) { EXPECT_FLOAT_BITS(Tunable<float>(f, "gameDefaultFogDensity"), Fog(f)); }},
    Named("Weather21DrawnWithSlot1", Slot1Weather(21, 0, {"clouds", "sunny"})),
    Named("Weather22DrawnWithSlot1", Slot1Weather(22, 3, {"clouds", "storm"})),
    Named("Weather65535DrawnWithSlot1", Slot1Weather(0, 65535, {"sunny", "clouds"})),
    {"SameTextureOnePassSharedRotation",
     [](SkyFixture& f) {
         f.game.oldWeather = 1;
         f.game.newWeather = 2;
         f.game.interpolation = 0.3f;
     },
     [](SkyFixture& f, const ModelFrame&) {
         ASSERT_EQ(std::vector<std::string>{"clouds"}, WeatherTextures(f));
         float combined = 0.3f * 255.0f + (1.0f - 0.3f) * 255.0f;
         EXPECT_EQ((int)(combined > 255.0f ? 255.0f : combined), WeatherAlphas(f)[0]);
         SkyState s = f.ReadState();
         EXPECT_FLOAT_BITS(s.rotation[1], s.rotation[2]);
         EXPECT_FLOAT_BITS(s.rotation[1], s.rotation[14]);
     }},
    // An interpolation far outside 0..1 whose two weights, rounded, sum to 512: capped at 255.
    {"SameTextureWeightCappedAt255",
     [](SkyFixture& f) {
         f.game.oldWeather = 14;
         f.game.newWeather = 2;
         f.game.interpolation = 16777218.0f;
     },
     [](SkyFixture& f, const ModelFrame&) {
         volatile float g = 16777218.0f;
         ASSERT_GT(g * 255.0f + (1.0f - g) * 255.0f, 256.0f);
         EXPECT_EQ(std::vector<int>{255}, WeatherAlphas(f));
     }},
    {"BothWeathersUntexturedShareOneRotation",
     [](SkyFixture& f) {
         f.game.oldWeather = 5;
         f.game.newWeather = 6;
         f.game.interpolation = 0.5f;
     },
     [](SkyFixture& f, const ModelFrame&) {
         EXPECT_TRUE(WeatherTextures(f).empty());
         SkyState s = f.ReadState();
         for (int i = 0; i < 21; i++)
             if (!s.texture[i]) EXPECT_FLOAT_BITS(s.rotation[5], s.rotation[i]) << "slot " << i;
     }},
    Named("Region0Lowers", Region(0, false)),
    Named("Region4Lowers", Region(4, false)),
    Named("Region1Raises", Region(1, true)),
    Named("Region2Raises", Region(2, true)),
    Named("Region3Raises", Region(3, true)),
    Named("Region5Raises", Region(5, true)),
    {"CityFactorStopsAt1",
     [](SkyFixture& f) {
         f.game.region = 2;
         SetCity(f, 0.9999f);
     },
     [](SkyFixture& f, const ModelFrame&) { EXPECT_FLOAT_BITS(1.0f, f.ReadState().inCityFactor); }},
    {"CityFactorStopsAt0", [](SkyFixture& f) { SetCity(f, 0.0001f); },
     [](SkyFixture& f, const ModelFrame&) { EXPECT_EQ(0u, Bits(f.ReadState().inCityFactor)); }},
    {"DayNightZeroNoStars", [](SkyFixture& f) { BlackSkyAtNight(f, 0.0f); },
     [](SkyFixture& f, const ModelFrame&) { EXPECT_EQ(0, StarsDraws(f)); }},
    {"DayNightNegativeNoStars", [](SkyFixture& f) { BlackSkyAtNight(f, -0.5f); },
     [](SkyFixture& f, const ModelFrame&) { EXPECT_EQ(0, StarsDraws(f)); }},
    {"StarsAlphaHalfDrawnAs127", [](SkyFixture& f) { BlackSkyAtNight(f, 0.5f); },
     [](SkyFixture& f, const ModelFrame&) {
         ASSERT_EQ(1, StarsDraws(f));
         EXPECT_EQ(127, f.draws[0]->draw.alpha);
         EXPECT_EQ(127, f.draws[0]->draw.materialAlpha);
         EXPECT_STREQ("stars", f.draws[0]->draw.textureName);
     }},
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
    {"CityZeroAtNightNoDarkening", [](SkyFixture& f) { f.game.dayNight = 0.6f; },
     [](SkyFixture& f, const ModelFrame&) {
         float plain = (Tunable<float>(f, "cloudsMultBrightness") * 430.0f) / 255.0f * 0.8f;
         EXPECT_FLOAT_BITS(plain, f.h.Global<float[4]>("vecSkyColor")[0]);
     }},
    {"CityJustAboveZeroAtNightDarkens",
     [](SkyFixture& f) {
         f.game.dayNight = 0.6f;
         f.game.region = 1;
     },
     [](SkyFixture& f, const ModelFrame&) {
         float plain = (Tunable<float>(f, "cloudsMultBrightness") * 430.0f) / 255.0f * 0.8f;
         EXPECT_NEAR(plain - 0.05 * 0.8, f.h.Global<float[4]>("vecSkyColor")[0], 1e-3);
     }},
    Named("SunHeight0NoTint", SunHeight(0.0f, false)),
    Named("SunHeight01FullTint", SunHeight(0.1f, true)),
    Named("SunHeight03MirroredTo01", SunHeight(0.3f, true)),
    Named("SunHeight05MirroredBelowZero", SunHeight(0.5f, false)),
    {"NoSunriseWeatherTakesTheTint",
     [](SkyFixture& f) {
         f.game.sunHeight = 0.1f;
         f.game.oldWeather = 8;
         f.game.newWeather = 8;
     },
     [](SkyFixture& f, const ModelFrame&) {
         const float* c = f.h.Global<float[4]>("vecSkyColor");
         EXPECT_FLOAT_BITS(c[0], c[1]);
     }},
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
     [](SkyFixture& f, const ModelFrame&) { EXPECT_FLOAT_BITS(330.0f, f.ReadState().rotation[20]); }},
    {"FogType1UnderWater05Gives23",
     [](SkyFixture& f) {
         Tunable<int32_t>(f, "skyboxFogType") = 1;
         f.game.underWater = 0.5f;
     },
     [](SkyFixture& f, const ModelFrame&) { EXPECT_EQ(std::vector<int>{23}, WeatherAlphas(f)); }},
    {"FogType1UnderWaterExactly04NotReduced",
     [](SkyFixture& f) {
         Tunable<int32_t>(f, "skyboxFogType") = 1;
         f.game.underWater = 0.4f;
     },
     [](SkyFixture& f, const ModelFrame&) { EXPECT_EQ(std::vector<int>{255}, WeatherAlphas(f)); }},
    {"FogType2UnderWaterNotReduced", [](SkyFixture& f) { f.game.underWater = 0.5f; },
     [](SkyFixture& f, const ModelFrame&) { EXPECT_EQ(std::vector<int>{255}, WeatherAlphas(f)); }},
    {"Interpolation0OnlyThePrevious",
     [](SkyFixture& f) {
         f.game.oldWeather = 0;
         f.game.newWeather = 3;
         f.game.interpolation = 0.0f;
     },
     [](SkyFixture& f, const ModelFrame&) {
         EXPECT_EQ(std::vector<std::string>{"sunny"}, WeatherTextures(f));
         EXPECT_EQ(std::vector<int>{255}, WeatherAlphas(f));
     }},
    {"Interpolation1OnlyTheNext",
     [](SkyFixture& f) {
         f.game.oldWeather = 0;
         f.game.newWeather = 3;
         f.game.interpolation = 1.0f;
     },
     [](SkyFixture& f, const ModelFrame&) {
         EXPECT_EQ(std::vector<std::string>{"storm"}, WeatherTextures(f));
         EXPECT_EQ(std::vector<int>{255}, WeatherAlphas(f));
     }},
    {"WeightJustUnder255DrawsWith254",
     [](SkyFixture& f) {
         f.game.oldWeather = 0;
         f.game.newWeather = 3;
         f.game.interpolation = 0.002f;
     },
     [](SkyFixture& f, const ModelFrame&) { EXPECT_EQ((std::vector<int>{254, 0}), WeatherAlphas(f)); }},
    {"UntexturedWeatherSkippedAndUnmarked",
     [](SkyFixture& f) {
         f.game.oldWeather = 5;
         f.game.newWeather = 0;
         f.game.interpolation = 0.5f;
     },
     [](SkyFixture& f, const ModelFrame&) {
         EXPECT_EQ(std::vector<std::string>{"sunny"}, WeatherTextures(f));
         EXPECT_FALSE(f.ReadState().inUse[5]);
         // Unmarked, it is refreshed again in the next frame, at the next second's angle, and
         // turned on from there.
         f.now += 1;
         f.Frame();
         float angle = (float)DrawnValue(NextState(SeededState(f.now))) * 1.6763806e-07f;
         EXPECT_FLOAT_BITS(angle + Tunable<float>(f, "cloudsRotationSpeed") * 0.5f, f.ReadState().rotation[5]);
     }},
    // A test against NaN is false: neither weather weight is above 0.
    {"NaNInterpolationDrawsNoWeather",
     [](SkyFixture& f) { f.game.interpolation = std::numeric_limits<float>::quiet_NaN(); },
     [](SkyFixture& f, const ModelFrame&) { EXPECT_TRUE(WeatherTextures(f).empty()); }},
    {"DrawAfterOn", [](SkyFixture& f) { Tunable<uint8_t>(f, "skyboxDrawAfter") = 1; }, nullptr},
    {"DrawAfterOff", [](SkyFixture& f) { Tunable<uint8_t>(f, "skyboxDrawAfter") = 0; }, nullptr},
    {"CameraWithoutMatrix",
     [](SkyFixture& f) {
         f.game.cameraMatrix = false;
         BlackSkyAtNight(f, 0.5f);
     },
     [](SkyFixture& f, const ModelFrame&) {
         ASSERT_EQ(2u, f.draws.size());
         for (const GtasaEvent* e : f.draws) EXPECT_FLOAT_BITS(-20.0f, e->draw.matrix[3][1]);
     }},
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
     [](SkyFixture& f, const ModelFrame&) { EXPECT_EQ(3u, f.draws.size()); }},
    {"SkySpinCheat",
     [](SkyFixture& f) {
         f.game.cheat19 = 1;
         f.game.oldWeather = 0;
         f.game.newWeather = 3;
         SetIncreaseRot(f, 0.75f);
     },
     nullptr},
    {"WindTurnsTheWeathers",
     [](SkyFixture& f) {
         f.game.wind = 2.5f;
         f.game.timeScale = 0.5f;
         f.game.oldWeather = 0;
         f.game.newWeather = 3;
         SetIncreaseRot(f, 0.25f);
     },
     nullptr},
    {"WindIgnoredWhenOff",
     [](SkyFixture& f) {
         Tunable<uint8_t>(f, "windStrengthAffectsRotation") = 0;
         f.game.wind = 2.5f;
         f.game.oldWeather = 0;
         f.game.newWeather = 3;
     },
     nullptr},
    {"PreviousWeatherIsTheStarsSlot",
     [](SkyFixture& f) {
         BlackSkyAtNight(f, 0.5f);
         f.game.oldWeather = 20;
         f.game.newWeather = 0;
         f.game.interpolation = 0.5f;
     },
     nullptr},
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

// ---- The slot refresh, with the test's clock and generator ----

class SkySlotRefresh : public SkyFixture {
protected:
    float Angle(uint32_t second) { return (float)DrawnValue(NextState(SeededState(second))) * 1.6763806e-07f; }
};

TEST_F(SkySlotRefresh, FirstFrameAfterInitRefreshesEverySlot) {
    game.month = 4;
    Frame();
    SkyState s = ReadState();
    // Slot 0 is drawn and turned on; 1, 2 and 14 keep the refreshed angle like every other one.
    for (int i = 1; i < 20; i++) EXPECT_FLOAT_BITS(Angle(now), s.rotation[i]) << "slot " << i;
    EXPECT_GT(s.rotation[0], Angle(now));
    EXPECT_NEAR(120.0f, s.rotation[20], 0.001f) << "stars at month x 30";
    EXPECT_EQ(NextState(SeededState(now)), GeneratorState()) << "as if seeded with the second, then drawn once";
}

TEST_F(SkySlotRefresh, OneAnglePerSecond) {
    Frame();
    float first = ReadState().rotation[9];
    EXPECT_FLOAT_BITS(Angle(now), first);
    Frame();
    EXPECT_FLOAT_BITS(first, ReadState().rotation[9]) << "refreshed again within the same second";
    now += 1;
    Frame();
    EXPECT_FLOAT_BITS(Angle(now), ReadState().rotation[9]);
    EXPECT_NE(Bits(first), Bits(ReadState().rotation[9])) << "the next second gives another angle";
    for (int i = 4; i < 20; i++)
        if (!ReadState().texture[i]) EXPECT_FLOAT_BITS(Angle(now), ReadState().rotation[i]) << "slot " << i;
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
    EXPECT_FLOAT_BITS(Angle(now), ReadState().rotation[0]) << "not drawn last frame: refreshed";
}

}  // namespace
