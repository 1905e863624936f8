// The model of the sky frame.
#include "sky_model.h"

#include <math.h>
#include <stdint.h>

#include <algorithm>
#include <cmath>

#include "fake_clock.h"
#include "module_layouts.h"
#include "standin/gtasa.h"

void GameValues::Apply() const {
    gtasa_set_timer(timeStep, timeScale);
    gtasa_set_under_waterness(underWater);
    gtasa_set_weather(oldWeather, newWeather, forcedWeather, interpolation);
    gtasa_set_wind(wind);
    gtasa_set_weather_region(region);
    gtasa_set_month(month);
    gtasa_set_extra_colour(extraColour);
    gtasa_set_colours(colours);
    gtasa_set_sun_height(sunHeight);
    gtasa_set_cheat(19, cheat19);
    gtasa_set_camera_position(camera[0], camera[1], camera[2], cameraMatrix ? 1 : 0);
    gtasa_set_far_clip(farClip);
    gtasa_set_camera_gate(gate);
    gtasa_set_day_night_balance(dayNight);
}

namespace {

// A value of single-precision arithmetic, held in a double. Each step is one double operation on
// two such values, whose result is rounded once to float by F: double's 53 bits are more than
// twice float's 24, so that rounding gives the float result of the step (sum, difference,
// product or quotient alike). Constants are the float values of the decimals written.
typedef double Single;

Single F(double x) { return (double)(float)x; }
Single Add(Single a, Single b) { return F(a + b); }
Single Sub(Single a, Single b) { return F(a - b); }
Single Mul(Single a, Single b) { return F(a * b); }
Single Div(Single a, Single b) { return F(a / b); }

// Truncation towards zero as the phone's VFP converts: saturating, NaN gives 0.
int Truncate(Single x) {
    if (x != x) return 0;
    if (x >= 2147483648.0) return INT32_MAX;
    if (x <= -2147483648.0) return INT32_MIN;
    return (int)x;
}

// The slot of a weather type: 21 and above show slot 1.
int WeatherSlot(uint16_t weather) { return weather <= 20 ? (int)weather : 1; }

bool HasNoSunrise(int weather) {
    static const int kTypes[] = {4, 7, 8, 9, 12, 15, 16};
    for (int type : kTypes)
        if (type == weather) return true;
    return false;
}

}  // namespace

ModelFrame ModelSkyFrame(const SkyState& before, const GameValues& game, const Tunables& t, float radius,
                         uint32_t now) {
    ModelFrame f;
    SkyState& s = f.after;
    s = before;
    Single rotation[21];
    for (int i = 0; i < 21; i++) rotation[i] = s.rotation[i];
    Single increaseRot = s.increaseRot, inCity = s.inCityFactor;
    const Single step = Mul(game.timeStep, 1.6666666f);

    const int oldSlot = WeatherSlot(game.oldWeather);
    const int newSlot = WeatherSlot(game.newWeather);

    // The speed-up wears off in one double-precision expression, rounded once at its end.
    if (increaseRot > 0.0) {
        const double square = (double)0.08f * (double)0.08f;
        increaseRot = F(increaseRot - ((double)game.timeStep * square) * (double)1.6666666f);
        if (increaseRot < 0.0) increaseRot = 0.0;
    }

    Single fog = t.gameDefaultFogDensity;
    if (t.fogType >= 2) {
        Single base = Div(Sub(game.farClip, 1000.0f), 1000.0f);
        if (base < (double)0.01f) base = 0.01f;
        fog = Div(t.fogDensityDefault, base);
        if (game.underWater > 0.4f) fog = Mul(Mul(fog, Add(1.0f, Mul(Sub(game.underWater, 0.4f), 100.0f))), 0.1f);
    }
    s.fogDensity = (float)fog;

    const Single sky = Div(Div(Mul(game.farClip, 0.95f), radius), 0.4f);
    const Single xy = Mul(sky, t.sizeXY), z = Mul(sky, t.sizeZ);
    const Single xyNext = Mul(xy, 1.05f), zNext = Mul(z, 1.05f);
    const Single scales[3][3] = {
        {xy, xy, z}, {xyNext, xyNext, zNext}, {Mul(xyNext, 1.05f), Mul(xyNext, 1.05f), Mul(zNext, 1.05f)}};
    for (int k = 0; k < 3; k++) {
        f.oldScale[k] = (float)scales[0][k];
        f.newScale[k] = (float)scales[1][k];
        f.starsScale[k] = (float)scales[2][k];
    }

    const Single g = game.interpolation;
    const Single dayNight = game.dayNight;

    // A slot drawn last frame keeps its angle; any other one below 20 gets the angle of a draw
    // made right after seeding with the second, slot 20 the month's.
    const Single drawn = F((double)DrawnValue(NextState(SeededState((unsigned)now))));  // converted to float
    const Single refreshAngle = Mul(drawn, kRandToDegrees);
    for (int i = 0; i < 21; i++) {
        if (s.inUse[i])
            s.inUse[i] = false;
        else
            rotation[i] = i == 20 ? Mul((double)game.month, 30.0f) : refreshAngle;
    }

    const bool countryside = game.region == 0 || game.region == 4;
    inCity = Add(inCity, Mul(Mul(game.timeStep, countryside ? -0.001f : 0.001f), 1.6666666f));
    if (countryside && inCity < 0.0) inCity = 0.0;
    if (!countryside && inCity > 1.0) inCity = 1.0;

    const int16_t* c = game.colours;
    Single starsAlpha = 0.0;
    if (dayNight > 0.0) {
        Single light = Div((double)(c[0] + c[1] + c[2] + c[3] + c[4] + c[5]), 255.0f);
        if (light > 1.0) light = 1.0;
        starsAlpha = Add(Mul(inCity, Mul(t.starsCityAlphaRemove, -0.5f)), Mul(dayNight, Sub(1.0f, light)));
    }

    Single oldAlpha = Mul(Sub(1.0f, g), 255.0f);
    const Single newAlpha = Mul(g, 255.0f);
    const bool sameTexture = s.texture[oldSlot] == s.texture[newSlot];
    if (sameTexture) oldAlpha = std::min(Add(newAlpha, oldAlpha), 255.0);

    // Turning: constant parts per frame, the wind and the speed-up per time step.
    Single oldTurn, newTurn, starsTurn;
    const Single scale = game.timeScale;
    const Single speedUp = Mul(Mul(increaseRot, scale), step);
    if (game.cheat19 != 0) {
        oldTurn = Add(0.1f, speedUp);
        newTurn = Add(0.07f, speedUp);
        starsTurn = Add(speedUp, 0.005f);
    } else {
        const Single wind = t.windAffects ? Mul(game.wind, t.windRotScale) : 0.0;
        const Single windAndSpeedUp = Mul(Mul(Add(wind, increaseRot), scale), step);
        const Single halfClouds = Mul(t.cloudsRotationSpeed, 0.5f);
        oldTurn = Add(halfClouds, windAndSpeedUp);
        newTurn = Add(windAndSpeedUp, Mul(halfClouds, 0.7f));
        starsTurn = Add(Mul(t.starsRotationSpeed, 0.5f), speedUp);
    }
    rotation[oldSlot] = Add(rotation[oldSlot], oldTurn);
    if (!sameTexture) rotation[newSlot] = Add(rotation[newSlot], newTurn);
    rotation[20] = Add(rotation[20], starsTurn);
    for (int slot : {oldSlot, newSlot, 20})
        while (rotation[slot] > 360.0) rotation[slot] = Sub(rotation[slot], 360.0f);
    // Every slot showing a drawn weather's texture takes its angle; the next weather's only when
    // it has a texture of its own.
    auto share = [&](int shown) {
        const Single angle = rotation[shown];
        for (int i = 0; i < 21; i++)
            if (s.texture[i] == s.texture[shown]) rotation[i] = angle;
    };
    share(oldSlot);
    if (!sameTexture) share(newSlot);

    // The colour of the weather passes.
    Single brightness = std::min(Div(Mul(t.multBrightness, (double)(c[3] + c[4] + c[5])), 255.0f), 1.0);
    // Not 0, and not NaN either: a test against NaN is false.
    auto nonZero = [](Single x) { return x < 0.0 || x > 0.0; };
    if (nonZero(dayNight) && nonZero(inCity))
        brightness = Sub(brightness, Mul(Div(dayNight, 12.0f), Sub(1.0f, inCity)));
    brightness = Mul(brightness, std::max(Sub(1.0f, dayNight), (double)t.nightDarkLimit));
    if (brightness < t.minBrightness) brightness = t.minBrightness;
    if (brightness > 1.0) brightness = 1.0;
    Single tint = 0.0;
    Single h = game.sunHeight;
    if (h > 0.0) {
        if (h > (double)0.2f) h = Sub(h, Add(Sub(h, 0.2f), Sub(h, 0.2f)));
        Single rise = std::min(Mul(h, 10.0f), 1.0);
        if (HasNoSunrise(oldSlot)) rise = Sub(rise, Div(oldAlpha, 255.0f));
        if (HasNoSunrise(newSlot)) rise = Sub(rise, Div(newAlpha, 255.0f));
        if (rise > 0.0) {
            tint = Mul(rise, t.multSunrise);
            if (h > 0.0) tint = Add(tint, Mul(h, std::fabs(Sub(1.0f, h))));
        }
    }
    tint = Add(tint, Mul(dayNight, Mul(inCity, Mul(t.cityOrange, 0.25f))));
    f.colour[0] = (float)brightness;
    f.colour[1] = (float)Sub(brightness, Mul(tint, 0.0625f));
    f.colour[2] = (float)Sub(brightness, Div(tint, 10.0f));
    f.colour[3] = 1.0f;

    // The passes: stars, previous weather, next weather, each with the alpha the game is given.
    const bool thinned = t.fogType <= 1 && game.underWater > 0.4f;
    const Single divisor = Add(1.0f, Mul(Sub(game.underWater, 0.4f), 100.0f));
    struct Pass {
        bool drawn;
        int slot;
        Single weight;
        const float* scale;
    };
    const Pass passes[3] = {
        {starsAlpha > 0.0, 20, Mul(starsAlpha, 255.0f), f.starsScale},
        {oldAlpha > 0.0 && s.texture[oldSlot] != nullptr, oldSlot, oldAlpha, f.oldScale},
        {!sameTexture && newAlpha > 0.0 && s.texture[newSlot] != nullptr, newSlot, newAlpha, f.newScale},
    };
    for (int p = 0; p < 3; p++) {
        if (!passes[p].drawn) continue;
        ModelDraw d;
        d.slot = passes[p].slot;
        d.stars = p == 0;
        d.texture = s.texture[d.slot];
        for (int k = 0; k < 3; k++) d.scale[k] = passes[p].scale[k];
        d.rotation = (float)rotation[d.slot];
        d.alpha = Truncate(passes[p].weight);
        if (thinned) d.alpha = Truncate(Div((double)(float)d.alpha, divisor));
        f.draws.push_back(d);
        // The stars mark slot 20 alone; a weather marks every slot showing its texture.
        for (int i = 0; i < 21; i++)
            if (d.stars ? i == 20 : s.texture[i] == d.texture) s.inUse[i] = true;
    }

    s.increaseRot = (float)increaseRot;
    s.inCityFactor = (float)inCity;
    for (int i = 0; i < 21; i++) s.rotation[i] = (float)rotation[i];
    return f;
}
