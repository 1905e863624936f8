// The first half of each sky frame: fog, dome scales, cross-fade weights, slot refresh, rotation
// and the sky colour, handed on to the drawing passes.
//
// Every expression is evaluated in single precision in the order written, except the one wearing
// off of increaseRot, which the game build evaluates in double precision; the build keeps the
// bits equal on every target (no contraction, SSE on x86).
#include <float.h>
#include <stdlib.h>
#include <time.h>

#include "settings/settings.h"
#include "sky/sky.h"
#include "sky/wrap.h"

float increaseRot = 0.0f;        // extra rotation speed, >= 0, fed by passing time
float fogDensity = 0.0012f;      // fogDensityDefault's built-in value until the first frame
float inCityFactor = 0.0f;       // 0 .. 1
RwV3d oldSkyboxScale = {0.0f, 0.0f, 0.0f};
RwV3d newSkyboxScale = {0.0f, 0.0f, 0.0f};
RwV3d starsSkyboxScale = {0.0f, 0.0f, 0.0f};
RwRGBAReal vecSkyColor = {1.0f, 1.0f, 1.0f, 1.0f};

// A test that is false for NaN, as every test of the sky is.
static bool IsNonZero(float value)
{
    return value < 0.0f || value > 0.0f;
}

// Slots not drawn last frame start afresh: the weather slots at one random angle per second of
// calendar time, the stars at the month's angle.
static void RefreshSlots()
{
    // Every draw is made right after seeding with the calendar second, so all slots refreshed
    // within one second get one angle. Seeding costs thousands of instructions in the C library,
    // so a slot whose second equals the last seed of this frame takes the angle drawn for it:
    // srand(t) then rand() always gives the same value, and the generator ends the frame in the
    // state that seeding before every draw leaves.
    bool seeded = false;
    unsigned int seed = 0;
    float angle = 0.0f;
    for (int i = 0; i < SKYBOX_SLOT_COUNT; i++) {
        SkyboxSlot* slot = aSkyboxes[i];
        if (slot->inUse) {
            slot->inUse = false;
        } else if (i < STARS_SLOT) {
            unsigned int now = (unsigned int)time(nullptr);
            if (!seeded || now != seed) {
                srand(now);
                angle = (float)rand() * 1.6763806e-07f;
                seed = now;
                seeded = true;
            }
            slot->rotation = angle;
        } else {
            slot->rotation = (float)*ms_nGameClockMonths * 30.0f;
        }
    }
}

static void AdvanceRotations(const SkyFrameValues* frame)
{
    SkyboxSlot* oldSlot = aSkyboxes[frame->oldIndex];
    SkyboxSlot* newSlot = aSkyboxes[frame->newIndex];
    SkyboxSlot* starsSlot = aSkyboxes[STARS_SLOT];
    float step = *ms_fTimeStep * 1.6666666f;
    float scale = *ms_fTimeScale;

    // The constant parts are per frame; only wind and speed-up follow the time step.
    if (m_aCheatsActive[CHEAT_SKY_SPIN] != 0) {
        float t = (increaseRot * scale) * step;
        oldSlot->rotation = oldSlot->rotation + (0.1f + t);
        if (!frame->sameTexture)
            newSlot->rotation = newSlot->rotation + (0.07f + t);
        starsSlot->rotation = starsSlot->rotation + (t + 0.005f);
    } else {
        float w = windStrengthAffectsRotation ? *Wind * windRotScale : 0.0f;
        float t = ((w + increaseRot) * scale) * step;
        oldSlot->rotation = oldSlot->rotation + (cloudsRotationSpeed * 0.5f + t);
        if (!frame->sameTexture)
            newSlot->rotation = newSlot->rotation + (t + (cloudsRotationSpeed * 0.5f) * 0.7f);
        starsSlot->rotation =
            starsSlot->rotation + (starsRotationSpeed * 0.5f + (increaseRot * scale) * step);
    }

    WrapRotation(oldSlot);
    WrapRotation(newSlot);
    WrapRotation(starsSlot);

    SetRotationForThisTexture(oldSlot->texture, oldSlot->rotation);
    if (!frame->sameTexture)
        SetRotationForThisTexture(newSlot->texture, newSlot->rotation);
}

static void ComputeSkyColour(const SkyFrameValues* frame, float dayNight)
{
    const CColourSet* colours = m_CurrentColours;
    int sumLast = colours->skyBottomRed + colours->skyBottomGreen + colours->skyBottomBlue;

    float brightness = (cloudsMultBrightness * (float)sumLast) / 255.0f;
    if (brightness > 1.0f)
        brightness = 1.0f;
    if (IsNonZero(dayNight) && IsNonZero(inCityFactor))
        brightness = brightness - (dayNight / 12.0f) * (1.0f - inCityFactor);
    float night = 1.0f - dayNight;
    if (night < cloudsNightDarkLimit)
        night = cloudsNightDarkLimit;
    brightness = brightness * night;
    if (brightness < cloudsMinBrightness)
        brightness = cloudsMinBrightness;
    if (brightness > 1.0f)
        brightness = 1.0f;

    float sunriseTint = 0.0f;
    float h = m_VectorToSun[*m_CurrentStoredValue].z;
    if (h > 0.0f) {
        // Above 0.2 the height is mirrored downwards: the tint fades out as the sun climbs on.
        if (h > 0.2f)
            h = h - ((h - 0.2f) + (h - 0.2f));
        float s = h * 10.0f;
        if (s > 1.0f)
            s = 1.0f;
        if (NoSunriseWeather((eWeatherType)frame->oldIndex))
            s = s - frame->oldAlpha / 255.0f;
        if (NoSunriseWeather((eWeatherType)frame->newIndex))
            s = s - frame->newAlpha / 255.0f;
        if (s > 0.0f) {
            sunriseTint = s * cloudsMultSunrise;
            if (h > 0.0f)
                sunriseTint = sunriseTint + h * __builtin_fabsf(1.0f - h);
        }
    }
    sunriseTint = sunriseTint + dayNight * (inCityFactor * (cloudsCityOrange * 0.25f));

    vecSkyColor.red = brightness;
    vecSkyColor.green = brightness - sunriseTint * 0.0625f;
    vecSkyColor.blue = brightness - sunriseTint / 10.0f;
    vecSkyColor.alpha = 1.0f;
}

void RenderSkybox()
{
    // Nothing to draw with: no slots before the game's init, no dome, or a radius that would make
    // the scales infinite or NaN. The renderer is left as it is.
    if (aSkyboxes[0] == nullptr || pSkyAtomic == nullptr || pSkyFrame == nullptr)
        return;
    // Each pass writes its texture and opacity into the first material: a dome without one
    // cannot be drawn.
    const RpGeometry* geometry = pSkyAtomic->geometry;
    if (geometry->numMaterials < 1 || geometry->materials == nullptr ||
        geometry->materials[0] == nullptr)
        return;
    float radius = pSkyAtomic->boundingRadius;
    if (!(radius > 0.0f && radius <= FLT_MAX))
        return;

    SkyFrameValues frame;
    frame.newIndex = WeatherSlot(*NewWeatherType);
    frame.oldIndex = WeatherSlot(*OldWeatherType);

    if (increaseRot > 0.0f) {
        // The game build's one double-precision expression: 0.08 squared in double, the time
        // constant widened from single precision.
        increaseRot = (float)((double)increaseRot +
                              ((double)*ms_fTimeStep * -0.006399999713897708) * (double)1.6666666f);
        if (increaseRot < 0.0f)
            increaseRot = 0.0f;
    }

    float farClip = TheCamera->rwCamera->farPlane;
    if (skyboxFogType > 1) {
        float base = (farClip - 1000.0f) / 1000.0f;
        if (base < 0.01f)
            base = 0.01f;
        fogDensity = fogDensityDefault / base;
        if (*UnderWaterness > 0.4f)
            fogDensity = (fogDensity * (1.0f + (*UnderWaterness - 0.4f) * 100.0f)) * 0.1f;
    } else {
        fogDensity = gameDefaultFogDensity;
    }

    float skyScale = ((farClip * 0.95f) / radius) / 0.4f;
    float xy = skyScale * skyboxSizeXY;
    float z = skyScale * skyboxSizeZ;
    oldSkyboxScale.x = xy;
    oldSkyboxScale.y = xy;
    oldSkyboxScale.z = z;
    newSkyboxScale.x = xy * 1.05f;
    newSkyboxScale.y = xy * 1.05f;
    newSkyboxScale.z = z * 1.05f;
    starsSkyboxScale.x = (xy * 1.05f) * 1.05f;
    starsSkyboxScale.y = (xy * 1.05f) * 1.05f;
    starsSkyboxScale.z = (z * 1.05f) * 1.05f;

    float g = *InterpolationValue;
    float dayNight = GetDayNightBalance();

    const CMatrix* matrix = TheCamera->matrix;
    frame.cameraPos = matrix != nullptr ? matrix->pos : TheCamera->placementPos;

    RefreshSlots();

    // Regions 0 and 4 are the countryside.
    if ((*WeatherRegion | 4) == 4) {
        inCityFactor = inCityFactor + (*ms_fTimeStep * -0.001f) * 1.6666666f;
        if (inCityFactor < 0.0f)
            inCityFactor = 0.0f;
    } else {
        inCityFactor = inCityFactor + (*ms_fTimeStep * 0.001f) * 1.6666666f;
        if (inCityFactor > 1.0f)
            inCityFactor = 1.0f;
    }

    if (dayNight > 0.0f) {
        const CColourSet* colours = m_CurrentColours;
        int sumAll = colours->skyTopRed + colours->skyTopGreen + colours->skyTopBlue +
                     colours->skyBottomRed + colours->skyBottomGreen + colours->skyBottomBlue;
        float light = (float)sumAll / 255.0f;
        if (light > 1.0f)
            light = 1.0f;
        frame.starsAlpha =
            inCityFactor * (starsCityAlphaRemove * -0.5f) + dayNight * (1.0f - light);
    } else {
        frame.starsAlpha = 0.0f;
    }

    frame.oldAlpha = (1.0f - g) * 255.0f;
    frame.newAlpha = g * 255.0f;
    frame.sameTexture = aSkyboxes[frame.oldIndex]->texture == aSkyboxes[frame.newIndex]->texture;
    if (frame.sameTexture) {
        frame.oldAlpha = frame.newAlpha + frame.oldAlpha;
        if (frame.oldAlpha > 255.0f)
            frame.oldAlpha = 255.0f;
    }

    AdvanceRotations(&frame);
    ComputeSkyColour(&frame, dayNight);
    DrawSkyboxPasses(&frame);
}
