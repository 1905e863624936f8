// The frame target's inputs (frame_input.h gives their form): arbitrary game values, NaN,
// infinities and extremes included, through many calls of the clouds hook (a whole rendered
// frame) and the time hook, over the sample sky.
//
// Checked after every frame:
// - the game's own clouds ran once and the pass-time routine once per call, with its result;
// - at every draw, the low 8 bits of the alpha handed to the game equal the material's alpha byte,
//   and the fog in force is the sky's (on, the sky's type, the module's density);
// - while every time step fed in is finite and not negative, the city factor stays from 0 to 1;
// - when every value lies in its natural range (interpolation and day/night balance from 0 to 1,
//   the colours from 0 to 255, the water from 0 to 1, the city star removal not negative, and so
//   the city factor from 0 to 1), every alpha lies from 0 to 255;
// - afterwards the render states are restored: fog off, type linear, the density pointer at
//   gameDefaultFogDensity, vertex alpha on;
// - no slot's rotation is above 360; it may be NaN or infinite only when a value fed in was not
//   finite or so large (above 1e7) that a product of a few of them can overflow.
#include <math.h>
#include <string.h>
#include <time.h>

#include "frame_input.h"
#include "fuzz_env.h"
#include "settings/settings.h"
#include "sky/sky.h"

namespace frame_input {
namespace {

const uint32_t kPassTimeResult = 0xC0FFEEu;
const int kMaxSteps = 48;

SkyboxSlot** g_slots;
float* g_increaseRot;
float* g_inCityFactor;
float* g_fogDensity;
float* g_gameDefaultFogDensity;
int32_t* g_fogType;
bool* g_drawAfter;
bool* g_windAffects;

// The float tunables, with their values after OnModLoad (the built-in defaults).
struct FloatTunable {
    const char* name;
    float lo, hi;            // natural range
    float* value = nullptr;  // found once the module is loaded
    float start = 0.0f;      // its value then
};
FloatTunable g_floats[] = {
    {"fogDensityDefault", 0.0f, 0.01f},   {"cloudsRotationSpeed", 0.0f, 0.02f}, {"starsRotationSpeed", 0.0f, 0.002f},
    {"skyboxSizeXY", 0.1f, 1.0f},         {"skyboxSizeZ", 0.1f, 1.0f},          {"cloudsMultBrightness", 0.0f, 1.0f},
    {"cloudsNightDarkLimit", 0.0f, 1.0f}, {"cloudsMinBrightness", 0.0f, 1.0f},  {"cloudsMultSunrise", 0.0f, 5.0f},
    {"cloudsCityOrange", 0.0f, 2.0f},     {"starsCityAlphaRemove", 0.0f, 2.0f}, {"windRotScale", 0.0f, 0.05f},
};
const int kFloatTunables = sizeof(g_floats) / sizeof(g_floats[0]);
const int kStarsCityAlphaRemove = 10;
int32_t g_fogTypeStart;

// The game's values as this input left them, for the natural-range test.
struct Shadow {
    float interpolation, dayNight, underWater;
    int16_t colours[6];
    bool timeStepSane;  // every time step of this input so far finite and not negative
};

struct Fed {
    bool wild = false;  // a value that is not finite
    bool huge = false;  // a finite value above 1e7 in magnitude

    float Note(float v) {
        if (!isfinite(v))
            wild = true;
        else if (fabsf(v) > 1e7f)
            huge = true;
        return v;
    }
};

uint16_t Weather(fuzz::Reader& in) {
    uint8_t s = in.U8();
    return s < 200 ? static_cast<uint16_t>(s % 25) : in.U16();
}

uint32_t Amount(fuzz::Reader& in) {
    static const uint32_t kAmounts[] = {0, 1, 2, 10, 100, 1000, 60000, 0x7FFFFFFFu, 0xFFFFFFFFu};
    uint8_t s = in.U8();
    if (s < sizeof(kAmounts) / sizeof(kAmounts[0])) return kAmounts[s];
    if (s < 200) return static_cast<uint32_t>(s) * 37u;
    return in.U32();
}

void ResetGame() {
    gtasa_set_weather(0, 0, 0, 0.0f);
    gtasa_set_weather_region(0);
    gtasa_set_wind(0.0f);
    gtasa_set_under_waterness(0.0f);
    gtasa_set_timer(1.0f, 1.0f);
    gtasa_set_month(1);
    const int16_t colours[6] = {60, 90, 140, 110, 140, 180};
    gtasa_set_colours(colours);
    gtasa_set_sun_height(0.5f);
    gtasa_set_extra_colour(0);
    gtasa_set_cheat(CHEAT_SKY_SPIN, 0);
    gtasa_set_camera_position(0.0f, 0.0f, 0.0f, 1);
    gtasa_set_far_clip(1500.0f);
    gtasa_set_camera_gate(0.0f);
    gtasa_set_day_night_balance(0.0f);
}

bool InRange(float v, float lo, float hi) { return v >= lo && v <= hi; }

void CheckFrame(const Shadow& shadow, const Fed& fed, int passTimes) {
    int clouds = 0, passed = 0, draws = 0;
    bool natural = InRange(shadow.interpolation, 0.0f, 1.0f) && InRange(shadow.dayNight, 0.0f, 1.0f) &&
                   InRange(shadow.underWater, 0.0f, 1.0f) &&
                   InRange(*g_floats[kStarsCityAlphaRemove].value, 0.0f, 1e30f) && InRange(*g_inCityFactor, 0.0f, 1.0f);
    // The city factor ramps by the time step and is clamped only on the side it moves towards,
    // so only a negative (or NaN) step takes it out of 0 .. 1.
    FUZZ_CHECK(!shadow.timeStepSane || InRange(*g_inCityFactor, 0.0f, 1.0f),
               "city factor %g after time steps that were all finite and not negative", (double)*g_inCityFactor);
    for (int c = 0; c < 6; ++c) natural = natural && shadow.colours[c] >= 0 && shadow.colours[c] <= 255;

    for (int i = 0; i < gtasa_event_count(); ++i) {
        const GtasaEvent* e = gtasa_event_get(i);
        if (e->kind == GE_ROUTINE && strcmp(e->name, "RenderClouds") == 0) ++clouds;
        if (e->kind == GE_ROUTINE && strcmp(e->name, "PassTime") == 0) ++passed;
        if (e->kind != GE_DRAW) continue;
        ++draws;
        const GtasaDraw& d = e->draw;
        FUZZ_CHECK((d.alpha & 0xFF) == d.materialAlpha, "drawn with alpha %d but material alpha %d", d.alpha,
                   d.materialAlpha);
        FUZZ_CHECK(!natural || (d.alpha >= 0 && d.alpha <= 255),
                   "drawn (texture \"%s\", full ambient %d) with alpha %d from game values in their "
                   "natural ranges: interpolation %g, day/night %g, water %g, city %g, colours %d %d %d %d %d %d",
                   d.textureName, d.fullAmbient, d.alpha, (double)shadow.interpolation, (double)shadow.dayNight,
                   (double)shadow.underWater, (double)*g_inCityFactor, shadow.colours[0], shadow.colours[1],
                   shadow.colours[2], shadow.colours[3], shadow.colours[4], shadow.colours[5]);
        FUZZ_CHECK(d.fogEnable == 1 && d.fogType == *g_fogType && d.fogDensityPtr == g_fogDensity,
                   "drawn without the sky's fog (enable %d, type %d)", d.fogEnable, d.fogType);
    }
    FUZZ_CHECK(clouds == 1, "the game's clouds ran %d times in one frame", clouds);
    FUZZ_CHECK(passed == passTimes, "the game passed time %d times for %d calls", passed, passTimes);
    FUZZ_CHECK(draws <= 3, "%d draws in one frame", draws);
    FUZZ_CHECK(gtasa_render_state(14) == 0 && gtasa_render_state(16) == 1 &&
                   gtasa_render_state(17) == (int)(intptr_t)g_gameDefaultFogDensity && gtasa_render_state(12) == 1,
               "render states not restored: fog %d, type %d, density %#x, vertex alpha %d", gtasa_render_state(14),
               gtasa_render_state(16), gtasa_render_state(17), gtasa_render_state(12));
    for (int i = 0; i < SKYBOX_SLOT_COUNT; ++i) {
        float r = g_slots[i]->rotation;
        if (isfinite(r))
            FUZZ_CHECK(r <= 360.0f, "slot %d at rotation %g after a frame", i, (double)r);
        else
            FUZZ_CHECK(fed.wild || fed.huge, "slot %d at rotation %g from finite game values below 1e7", i, (double)r);
    }
}

}  // namespace

void Load() {
    fuzz::LoadModule(fuzz::Setup());
    FUZZ_CHECK(*fuzz::Global<RpAtomic*>("pSkyAtomic"), "the sample dome did not load");
    g_slots = fuzz::Global<SkyboxSlot*>("aSkyboxes");
    g_increaseRot = fuzz::Global<float>("increaseRot");
    g_inCityFactor = fuzz::Global<float>("inCityFactor");
    g_fogDensity = fuzz::Global<float>("fogDensity");
    g_gameDefaultFogDensity = fuzz::Global<float>("gameDefaultFogDensity");
    g_fogType = fuzz::Global<int32_t>("skyboxFogType");
    g_drawAfter = fuzz::Global<bool>("skyboxDrawAfter");
    g_windAffects = fuzz::Global<bool>("windStrengthAffectsRotation");
    g_fogTypeStart = *g_fogType;
    for (FloatTunable& t : g_floats) {
        t.value = fuzz::Global<float>(t.name);
        t.start = *t.value;
    }
    gtasa_set_pass_time_result(kPassTimeResult);
}

void Run(const uint8_t* data, size_t size) {
    fuzz::Reader in(data, size);
    Fed fed;

    // The same start for every input: the sky as the game's third stage left it.
    ResetGame();
    for (int i = 0; i < SKYBOX_SLOT_COUNT; ++i) {
        g_slots[i]->inUse = false;
        g_slots[i]->rotation = 0.0f;
    }
    *g_increaseRot = 0.0f;
    *g_inCityFactor = 0.0f;
    for (FloatTunable& t : g_floats) *t.value = t.start;
    *g_fogType = g_fogTypeStart;
    *g_fogDensity = g_floats[0].start;

    uint8_t header = in.U8();
    *g_drawAfter = (header & 1) != 0;
    *g_windAffects = (header & 2) == 0;
    *g_fogType = static_cast<int32_t>(2 ^ ((header >> 2) & 3));  // 0 .. 3, clear bits: 2
    if (header & 0x10) *g_fogType = static_cast<int32_t>(in.U32());
    if (header & 0x20) {
        for (FloatTunable& t : g_floats) *t.value = fed.Note(in.Float(t.lo, t.hi));
    }
    // A 32-bit clock, as on the phone: past 2^31 - 1 it goes on at the most negative second.
    uint32_t second = in.U32();
    SetClock(static_cast<time_t>(second));

    Shadow shadow = {0.0f, 0.0f, 0.0f, {60, 90, 140, 110, 140, 180}, true};
    for (int step = 0; step < kMaxSteps && !in.Empty(); ++step) {
        uint16_t mask = in.U16();
        if (mask & 0x0001) {
            uint16_t oldType = Weather(in), newType = Weather(in), forced = Weather(in);
            shadow.interpolation = fed.Note(in.Float(0.0f, 1.0f));
            gtasa_set_weather(oldType, newType, forced, shadow.interpolation);
        }
        if (mask & 0x0002) {
            uint8_t s = in.U8();
            gtasa_set_weather_region(s < 200 ? static_cast<uint16_t>(s % 8) : in.U16());
        }
        if (mask & 0x0004) gtasa_set_wind(fed.Note(in.Float(0.0f, 2.0f)));
        if (mask & 0x0008) {
            shadow.underWater = fed.Note(in.Float(0.0f, 1.0f));
            gtasa_set_under_waterness(shadow.underWater);
        }
        if (mask & 0x0010) {
            float timeStep = fed.Note(in.Float(0.0f, 3.0f));
            if (!(timeStep >= 0.0f && isfinite(timeStep))) shadow.timeStepSane = false;
            gtasa_set_timer(timeStep, fed.Note(in.Float(0.0f, 2.0f)));
        }
        if (mask & 0x0020) gtasa_set_month(in.U8());
        if (mask & 0x0040) {
            bool raw = in.U8() >= 200;
            for (int c = 0; c < 6; ++c)
                shadow.colours[c] = raw ? static_cast<int16_t>(in.U16()) : static_cast<int16_t>(in.U8());
            gtasa_set_colours(shadow.colours);
        }
        if (mask & 0x0080) gtasa_set_sun_height(fed.Note(in.Float(-1.0f, 1.0f)));
        if (mask & 0x0100) {
            uint8_t s = in.U8();
            gtasa_set_extra_colour(s < 200 ? s & 1u : in.U32());
        }
        if (mask & 0x0200) gtasa_set_cheat(CHEAT_SKY_SPIN, in.U8());
        if (mask & 0x0400) {
            float x = fed.Note(in.Float(-3000.0f, 3000.0f));
            float y = fed.Note(in.Float(-3000.0f, 3000.0f));
            float z = fed.Note(in.Float(-100.0f, 1000.0f));
            gtasa_set_camera_position(x, y, z, in.U8() & 1);
        }
        if (mask & 0x0800) gtasa_set_far_clip(fed.Note(in.Float(0.0f, 3000.0f)));
        if (mask & 0x1000) gtasa_set_camera_gate(fed.Note(in.Float(0.0f, 320.0f)));
        if (mask & 0x2000) {
            shadow.dayNight = fed.Note(in.Float(0.0f, 1.0f));
            gtasa_set_day_night_balance(shadow.dayNight);
        }
        int passTimes = 0;
        if (mask & 0x4000) {
            passTimes = in.U8() % 4;
            for (int p = 0; p < passTimes; ++p) {
                uint32_t result = PassTime(Amount(in));
                FUZZ_CHECK(result == kPassTimeResult, "the time hook returned %#x, the game %#x", result,
                           kPassTimeResult);
            }
        }
        if (mask & 0x8000) {
            second += in.U8();
            SetClock(static_cast<time_t>(second));
        }

        RenderFrame();
        CheckFrame(shadow, fed, passTimes);
        gtasa_events_clear();
    }
}

}  // namespace frame_input

// ---- Writer ----

namespace frame_input {
namespace {

void PutU8(std::vector<uint8_t>& out, uint8_t v) { out.push_back(v); }
void PutU16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    PutU16(out, static_cast<uint16_t>(v));
    PutU16(out, static_cast<uint16_t>(v >> 16));
}
// Any float: the selector that reads the bits that follow.
void PutFloat(std::vector<uint8_t>& out, float v) {
    uint32_t bits;
    memcpy(&bits, &v, sizeof bits);
    PutU8(out, 255);
    PutU32(out, bits);
}
// A weather type or region as a U16 of its own.
void PutWide(std::vector<uint8_t>& out, uint16_t v) {
    PutU8(out, 255);
    PutU16(out, v);
}

}  // namespace

Writer::Writer(uint8_t header, int32_t fogType, const float* tunables, uint32_t second) {
    PutU8(bytes_, header);
    if (header & 0x10) PutU32(bytes_, static_cast<uint32_t>(fogType));
    if (header & 0x20)
        for (int i = 0; i < kFloatTunables; ++i) PutFloat(bytes_, tunables[i]);
    PutU32(bytes_, second);
}

std::vector<uint8_t>& Writer::Field(uint16_t bit) {
    mask_ |= bit;
    std::vector<uint8_t>& field = fields_[__builtin_ctz(bit)];
    field.clear();
    return field;
}

Writer& Writer::Weather(uint16_t oldType, uint16_t newType, uint16_t forced, float interpolation) {
    std::vector<uint8_t>& f = Field(0x0001);
    PutWide(f, oldType);
    PutWide(f, newType);
    PutWide(f, forced);
    PutFloat(f, interpolation);
    return *this;
}
Writer& Writer::Region(uint16_t region) {
    PutWide(Field(0x0002), region);
    return *this;
}
Writer& Writer::Wind(float wind) {
    PutFloat(Field(0x0004), wind);
    return *this;
}
Writer& Writer::Water(float underWaterness) {
    PutFloat(Field(0x0008), underWaterness);
    return *this;
}
Writer& Writer::Timer(float timeStep, float timeScale) {
    std::vector<uint8_t>& f = Field(0x0010);
    PutFloat(f, timeStep);
    PutFloat(f, timeScale);
    return *this;
}
Writer& Writer::Month(uint8_t month) {
    PutU8(Field(0x0020), month);
    return *this;
}
Writer& Writer::Colours(const int16_t colours[6]) {
    std::vector<uint8_t>& f = Field(0x0040);
    PutU8(f, 255);
    for (int c = 0; c < 6; ++c) PutU16(f, static_cast<uint16_t>(colours[c]));
    return *this;
}
Writer& Writer::SunHeight(float height) {
    PutFloat(Field(0x0080), height);
    return *this;
}
Writer& Writer::ExtraColour(uint32_t on) {
    std::vector<uint8_t>& f = Field(0x0100);
    PutU8(f, 255);
    PutU32(f, on);
    return *this;
}
Writer& Writer::Cheat(uint8_t on) {
    PutU8(Field(0x0200), on);
    return *this;
}
Writer& Writer::Camera(float x, float y, float z, bool matrix) {
    std::vector<uint8_t>& f = Field(0x0400);
    PutFloat(f, x);
    PutFloat(f, y);
    PutFloat(f, z);
    PutU8(f, matrix ? 1 : 0);
    return *this;
}
Writer& Writer::FarClip(float farClip) {
    PutFloat(Field(0x0800), farClip);
    return *this;
}
Writer& Writer::Gate(float gate) {
    PutFloat(Field(0x1000), gate);
    return *this;
}
Writer& Writer::DayNight(float balance) {
    PutFloat(Field(0x2000), balance);
    return *this;
}
Writer& Writer::PassTime(const std::vector<uint32_t>& amounts) {
    std::vector<uint8_t>& f = Field(0x4000);
    PutU8(f, static_cast<uint8_t>(amounts.size()));
    for (uint32_t a : amounts) {
        PutU8(f, 255);
        PutU32(f, a);
    }
    return *this;
}
Writer& Writer::Tick(uint8_t seconds) {
    PutU8(Field(0x8000), seconds);
    return *this;
}

Writer& Writer::Frame() {
    PutU16(bytes_, mask_);
    for (int bit = 0; bit < 16; ++bit)
        if (mask_ & (1u << bit)) bytes_.insert(bytes_.end(), fields_[bit].begin(), fields_[bit].end());
    mask_ = 0;
    return *this;
}

}  // namespace frame_input
