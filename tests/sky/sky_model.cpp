// The model of the sky frame and the time hook.
#include "sky_model.h"

#include <math.h>

#include "fake_clock.h"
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

int SlotOf(uint16_t weather) { return weather > 20 ? 1 : (int)weather; }

bool NoSunrise(int weather) {
    return weather == 4 || weather == 7 || weather == 8 || weather == 9 || weather == 12 || weather == 15 ||
           weather == 16;
}

float Wrapped(float r) {
    while (r > 360.0f) r = r - 360.0f;
    return r;
}

void ShareRotation(SkyState& s, const void* texture, float rotation) {
    for (int i = 0; i < 21; i++)
        if (s.texture[i] == texture) s.rotation[i] = rotation;
}

void MarkTexture(SkyState& s, const void* texture) {
    for (int i = 0; i < 21; i++)
        if (s.texture[i] == texture) s.inUse[i] = true;
}

}  // namespace

ModelFrame ModelSkyFrame(const SkyState& before, const GameValues& game, const Tunables& t, float radius,
                         uint32_t now) {
    ModelFrame f;
    SkyState& s = f.after;
    s = before;

    const int newIndex = SlotOf(game.newWeather);
    const int oldIndex = SlotOf(game.oldWeather);

    if (s.increaseRot > 0.0f) {
        double worn = (double)s.increaseRot + ((double)game.timeStep * -0.006399999713897708) * (double)1.6666666f;
        s.increaseRot = (float)worn;
        if (s.increaseRot < 0.0f) s.increaseRot = 0.0f;
    }

    const float farClip = game.farClip;
    if (t.fogType > 1) {
        float base = (farClip - 1000.0f) / 1000.0f;
        if (base < 0.01f) base = 0.01f;
        s.fogDensity = t.fogDensityDefault / base;
        if (game.underWater > 0.4f) s.fogDensity = (s.fogDensity * (1.0f + (game.underWater - 0.4f) * 100.0f)) * 0.1f;
    } else {
        s.fogDensity = t.gameDefaultFogDensity;
    }

    const float skyScale = ((farClip * 0.95f) / radius) / 0.4f;
    const float xy = skyScale * t.sizeXY, z = skyScale * t.sizeZ;
    const float oldScale[3] = {xy, xy, z};
    const float newScale[3] = {xy * 1.05f, xy * 1.05f, z * 1.05f};
    const float starsScale[3] = {(xy * 1.05f) * 1.05f, (xy * 1.05f) * 1.05f, (z * 1.05f) * 1.05f};
    for (int k = 0; k < 3; k++) {
        f.oldScale[k] = oldScale[k];
        f.newScale[k] = newScale[k];
        f.starsScale[k] = starsScale[k];
    }

    const float g = game.interpolation;
    const float dayNight = game.dayNight;

    // Every slot not drawn last frame starts afresh; the generator is seeded before each draw.
    for (int i = 0; i < 21; i++) {
        if (s.inUse[i]) {
            s.inUse[i] = false;
        } else if (i < 20) {
            uint32_t state = NextState(SeededState((unsigned)now));
            s.rotation[i] = (float)DrawnValue(state) * 1.6763806e-07f;
        } else {
            s.rotation[i] = (float)game.month * 30.0f;
        }
    }

    if ((game.region | 4) == 4) {
        s.inCityFactor = s.inCityFactor + (game.timeStep * -0.001f) * 1.6666666f;
        if (s.inCityFactor < 0.0f) s.inCityFactor = 0.0f;
    } else {
        s.inCityFactor = s.inCityFactor + (game.timeStep * 0.001f) * 1.6666666f;
        if (s.inCityFactor > 1.0f) s.inCityFactor = 1.0f;
    }

    const int16_t* c = game.colours;
    float starsAlpha = 0.0f;
    if (dayNight > 0.0f) {
        int sumAll = c[0] + c[1] + c[2] + c[3] + c[4] + c[5];
        float light = (float)sumAll / 255.0f;
        if (light > 1.0f) light = 1.0f;
        starsAlpha = s.inCityFactor * (t.starsCityAlphaRemove * -0.5f) + dayNight * (1.0f - light);
    }

    float oldAlpha = (1.0f - g) * 255.0f;
    const float newAlpha = g * 255.0f;
    const bool sameTexture = s.texture[oldIndex] == s.texture[newIndex];
    if (sameTexture) {
        oldAlpha = newAlpha + oldAlpha;
        if (oldAlpha > 255.0f) oldAlpha = 255.0f;
    }

    const float step = game.timeStep * 1.6666666f;
    const float scale = game.timeScale;
    if (game.cheat19 != 0) {
        const float spin = (s.increaseRot * scale) * step;
        s.rotation[oldIndex] = s.rotation[oldIndex] + (0.1f + spin);
        if (!sameTexture) s.rotation[newIndex] = s.rotation[newIndex] + (0.07f + spin);
        s.rotation[20] = s.rotation[20] + (spin + 0.005f);
    } else {
        const float wind = t.windAffects ? game.wind * t.windRotScale : 0.0f;
        const float spin = ((wind + s.increaseRot) * scale) * step;
        s.rotation[oldIndex] = s.rotation[oldIndex] + (t.cloudsRotationSpeed * 0.5f + spin);
        if (!sameTexture) s.rotation[newIndex] = s.rotation[newIndex] + (spin + (t.cloudsRotationSpeed * 0.5f) * 0.7f);
        s.rotation[20] = s.rotation[20] + (t.starsRotationSpeed * 0.5f + (s.increaseRot * scale) * step);
    }
    s.rotation[oldIndex] = Wrapped(s.rotation[oldIndex]);
    s.rotation[newIndex] = Wrapped(s.rotation[newIndex]);
    s.rotation[20] = Wrapped(s.rotation[20]);
    ShareRotation(s, s.texture[oldIndex], s.rotation[oldIndex]);
    if (!sameTexture) ShareRotation(s, s.texture[newIndex], s.rotation[newIndex]);

    // The sky colour.
    const int sumLast = c[3] + c[4] + c[5];
    float brightness = (t.multBrightness * (float)sumLast) / 255.0f;
    if (brightness > 1.0f) brightness = 1.0f;
    const bool night = dayNight < 0.0f || dayNight > 0.0f;
    const bool city = s.inCityFactor < 0.0f || s.inCityFactor > 0.0f;
    if (night && city) brightness = brightness - (dayNight / 12.0f) * (1.0f - s.inCityFactor);
    float darkening = 1.0f - dayNight;
    if (darkening < t.nightDarkLimit) darkening = t.nightDarkLimit;
    brightness = brightness * darkening;
    if (brightness < t.minBrightness) brightness = t.minBrightness;
    if (brightness > 1.0f) brightness = 1.0f;

    float tint = 0.0f;
    float h = game.sunHeight;
    if (h > 0.0f) {
        if (h > 0.2f) h = h - ((h - 0.2f) + (h - 0.2f));
        float rise = h * 10.0f;
        if (rise > 1.0f) rise = 1.0f;
        if (NoSunrise(oldIndex)) rise = rise - oldAlpha / 255.0f;
        if (NoSunrise(newIndex)) rise = rise - newAlpha / 255.0f;
        if (rise > 0.0f) {
            tint = rise * t.multSunrise;
            if (h > 0.0f) tint = tint + h * fabsf(1.0f - h);
        }
    }
    tint = tint + dayNight * (s.inCityFactor * (t.cityOrange * 0.25f));
    f.colour[0] = brightness;
    f.colour[1] = brightness - tint * 0.0625f;
    f.colour[2] = brightness - tint / 10.0f;
    f.colour[3] = 1.0f;

    // The passes, each with the alpha the game is given.
    auto alphaOf = [&](float weight) {
        int alpha = (int)weight;
        if (t.fogType <= 1 && game.underWater > 0.4f)
            alpha = (int)((float)alpha / (1.0f + (game.underWater - 0.4f) * 100.0f));
        return alpha;
    };
    auto addDraw = [&](int slot, bool stars, const float* sc, float weight) {
        ModelDraw d;
        d.slot = slot;
        d.stars = stars;
        d.texture = s.texture[slot];
        for (int k = 0; k < 3; k++) d.scale[k] = sc[k];
        d.rotation = s.rotation[slot];
        d.alpha = alphaOf(weight);
        f.draws.push_back(d);
    };
    if (starsAlpha > 0.0f) {
        addDraw(20, true, starsScale, starsAlpha * 255.0f);
        s.inUse[20] = true;
    }
    if (oldAlpha > 0.0f && s.texture[oldIndex]) {
        addDraw(oldIndex, false, oldScale, oldAlpha);
        MarkTexture(s, s.texture[oldIndex]);
    }
    if (!sameTexture && newAlpha > 0.0f && s.texture[newIndex]) {
        addDraw(newIndex, false, newScale, newAlpha);
        MarkTexture(s, s.texture[newIndex]);
    }
    return f;
}

SkyState ModelPassTime(const SkyState& before, const GameValues& game, uint32_t amount) {
    SkyState s = before;
    const float step = game.timeStep * 1.6666666f;
    const float lg = amount == 0 ? 0.0f : log10f((float)amount);
    if (game.gate > 160.0f) {
        const float a = lg * 100.0f;
        const int o = SlotOf(game.oldWeather), n = SlotOf(game.newWeather);
        s.rotation[o] = s.rotation[o] + (a + 0.1f) * step;
        s.rotation[n] = s.rotation[n] + (a + 0.07f) * step;
        s.rotation[20] = s.rotation[20] + (a + 0.005f) * step;
    } else if (game.extraColour == 0 && game.oldWeather != 20 && game.newWeather != 20 && game.forcedWeather != 20) {
        float boost = lg * step;
        if (boost < step * 0.1f) boost = step * 0.1f;
        s.increaseRot = s.increaseRot + boost;
        const float cap = step * (boost * 0.5f);
        if (s.increaseRot > cap) s.increaseRot = cap;
    }
    return s;
}
