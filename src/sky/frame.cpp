// The first half of each sky frame: fog, dome scales, cross-fade weights, slot refresh, rotation
// and the sky colour, handed on to the drawing passes. RenderSkybox runs the steps in their order,
// one function each.
//
// Every expression is evaluated in single precision in the order written, except the one wearing
// off of increaseRot, which is evaluated in double precision; the build keeps the bits equal on
// every target (no contraction, SSE on x86).
#include <float.h>
#include <stdlib.h>
#include <time.h>

#include "settings/settings.h"
#include "sky/sky.h"
#include "sky/wrap.h"

float increaseRot = 0.0f;    // extra rotation speed, >= 0, fed by passing time
float fogDensity = 0.0012f;  // fogDensityDefault's built-in value until the first frame
float inCityFactor = 0.0f;   // 0 .. 1
RwV3d oldSkyboxScale = {0.0f, 0.0f, 0.0f};
RwV3d newSkyboxScale = {0.0f, 0.0f, 0.0f};
RwV3d starsSkyboxScale = {0.0f, 0.0f, 0.0f};
RwRGBAReal vecSkyColor = {1.0f, 1.0f, 1.0f, 1.0f};

// rand()'s 0 .. 2^31 - 1 onto a turn of 0 .. 360 degrees (the quotient is exact in a float).
const float RAND_TO_DEGREES = 360.0f / 2147483648.0f;
// Each dome is 5 % larger than the one inside it: previous weather, next weather, stars.
const float NEXT_DOME_SCALE = 1.05f;
// Under water the thickened fog density is taken at a tenth.
const float UNDERWATER_FOG_SHARE = 0.1f;

// A test that is false for NaN, as every test of the sky is.
static bool IsNonZero(float value) { return value < 0.0f || value > 0.0f; }

// Slots not drawn last frame start afresh: the weather slots at one random angle per second of
// calendar time, the stars at the month's angle.
static void RefreshSlots() {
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
                angle = (float)rand() * RAND_TO_DEGREES;
                seed = now;
                seeded = true;
            }
            slot->rotation = angle;
        } else {
            slot->rotation = (float)*ms_nGameClockMonths * 30.0f;
        }
    }
}

// The dome can be drawn: slots made, a dome whose first material each pass can write into, and a
// bounding radius that keeps the scales finite, which is handed back.
static bool SkyIsDrawable(float* radius) {
    if (aSkyboxes[0] == nullptr || pSkyAtomic == nullptr || pSkyFrame == nullptr) return false;
    const RpGeometry* geometry = pSkyAtomic->geometry;
    if (geometry->numMaterials < 1 || geometry->materials == nullptr || geometry->materials[0] == nullptr) return false;
    *radius = pSkyAtomic->boundingRadius;
    return *radius > 0.0f && *radius <= FLT_MAX;
}

static void FindWeatherSlots(SkyFrameValues* frame) {
    frame->newIndex = WeatherSlot(*NewWeatherType);
    frame->oldIndex = WeatherSlot(*OldWeatherType);
}

static void WearOffSpeedUp() {
    if (increaseRot > 0.0f) {
        // The one double-precision expression: 0.08 squared in double, the step factor widened
        // from single precision.
        increaseRot =
            (float)((double)increaseRot + ((double)*ms_fTimeStep * -0.006399999713897708) * (double)SKY_STEP_FACTOR);
        if (increaseRot < 0.0f) increaseRot = 0.0f;
    }
}

static void ComputeFogDensity(float farClip) {
    if (skyboxFogType > 1) {
        float base = (farClip - 1000.0f) / 1000.0f;
        if (base < 0.01f) base = 0.01f;
        fogDensity = fogDensityDefault / base;
        if (*UnderWaterness > UNDERWATER_FROM)
            fogDensity = (fogDensity * (1.0f + (*UnderWaterness - UNDERWATER_FROM) * UNDERWATER_THICKENING)) *
                         UNDERWATER_FOG_SHARE;
    } else {
        fogDensity = gameDefaultFogDensity;
    }
}

// The previous weather's dome reaches 0.95 of the far clip at sizes of 0.4; the next weather's is
// 5 % larger, the stars' 5 % larger again.
static void ComputeDomeScales(float farClip, float radius) {
    float skyScale = ((farClip * 0.95f) / radius) / 0.4f;
    float xy = skyScale * skyboxSizeXY;
    float z = skyScale * skyboxSizeZ;
    oldSkyboxScale.x = xy;
    oldSkyboxScale.y = xy;
    oldSkyboxScale.z = z;
    newSkyboxScale.x = xy * NEXT_DOME_SCALE;
    newSkyboxScale.y = xy * NEXT_DOME_SCALE;
    newSkyboxScale.z = z * NEXT_DOME_SCALE;
    starsSkyboxScale.x = (xy * NEXT_DOME_SCALE) * NEXT_DOME_SCALE;
    starsSkyboxScale.y = (xy * NEXT_DOME_SCALE) * NEXT_DOME_SCALE;
    starsSkyboxScale.z = (z * NEXT_DOME_SCALE) * NEXT_DOME_SCALE;
}

static RwV3d CameraPosition() {
    const CMatrix* matrix = TheCamera->matrix;
    return matrix != nullptr ? matrix->pos : TheCamera->placementPos;
}

// Regions 0 and 4 are the countryside: there the factor falls towards 0, elsewhere it rises
// towards 1.
static void UpdateCityFactor() {
    if ((*WeatherRegion | 4) == 4) {
        inCityFactor = inCityFactor + (*ms_fTimeStep * -0.001f) * SKY_STEP_FACTOR;
        if (inCityFactor < 0.0f) inCityFactor = 0.0f;
    } else {
        inCityFactor = inCityFactor + (*ms_fTimeStep * 0.001f) * SKY_STEP_FACTOR;
        if (inCityFactor > 1.0f) inCityFactor = 1.0f;
    }
}

// Stars at night only, fading with the sky's light and in the city; negative means none.
static float StarsAlpha(float dayNight) {
    if (!(dayNight > 0.0f)) return 0.0f;
    const CColourSet* colours = m_CurrentColours;
    int sumAll = colours->skyTopRed + colours->skyTopGreen + colours->skyTopBlue + colours->skyBottomRed +
                 colours->skyBottomGreen + colours->skyBottomBlue;
    float light = (float)sumAll / 255.0f;
    if (light > 1.0f) light = 1.0f;
    return inCityFactor * (starsCityAlphaRemove * -0.5f) + dayNight * (1.0f - light);
}

// A texture shown by both weathers is drawn once, with the two weights together.
static void ComputeWeatherWeights(SkyFrameValues* frame, float g) {
    frame->oldAlpha = (1.0f - g) * 255.0f;
    frame->newAlpha = g * 255.0f;
    frame->sameTexture = aSkyboxes[frame->oldIndex]->texture == aSkyboxes[frame->newIndex]->texture;
    if (frame->sameTexture) {
        frame->oldAlpha = frame->newAlpha + frame->oldAlpha;
        if (frame->oldAlpha > 255.0f) frame->oldAlpha = 255.0f;
    }
}

// The slots turn in the order previous weather, next weather, stars, so a weather slot that is
// also the stars slot receives both increments.
static void AdvanceRotations(const SkyFrameValues* frame) {
    SkyboxSlot* oldSlot = aSkyboxes[frame->oldIndex];
    SkyboxSlot* newSlot = aSkyboxes[frame->newIndex];
    SkyboxSlot* starsSlot = aSkyboxes[STARS_SLOT];
    float step = *ms_fTimeStep * SKY_STEP_FACTOR;
    float scale = *ms_fTimeScale;

    // The constant parts are per frame; only wind and speed-up follow the time step.
    if (m_aCheatsActive[CHEAT_SKY_SPIN] != 0) {
        float t = (increaseRot * scale) * step;
        oldSlot->rotation = oldSlot->rotation + (OLD_SKY_TURN + t);
        if (!frame->sameTexture) newSlot->rotation = newSlot->rotation + (NEW_SKY_TURN + t);
        starsSlot->rotation = starsSlot->rotation + (t + STARS_TURN);
    } else {
        float w = windStrengthAffectsRotation ? *Wind * windRotScale : 0.0f;
        float t = ((w + increaseRot) * scale) * step;
        oldSlot->rotation = oldSlot->rotation + (cloudsRotationSpeed * 0.5f + t);
        if (!frame->sameTexture) newSlot->rotation = newSlot->rotation + (t + (cloudsRotationSpeed * 0.5f) * 0.7f);
        starsSlot->rotation = starsSlot->rotation + (starsRotationSpeed * 0.5f + (increaseRot * scale) * step);
    }
}

// The next weather's slot is wrapped also when it did not turn.
static void WrapAdvancedRotations(const SkyFrameValues* frame) {
    WrapRotation(aSkyboxes[frame->oldIndex]);
    WrapRotation(aSkyboxes[frame->newIndex]);
    WrapRotation(aSkyboxes[STARS_SLOT]);
}

// Every slot that shows a visible texture turns in step with it.
static void ShareRotations(const SkyFrameValues* frame) {
    const SkyboxSlot* oldSlot = aSkyboxes[frame->oldIndex];
    SetRotationForThisTexture(oldSlot->texture, oldSlot->rotation);
    if (!frame->sameTexture) {
        const SkyboxSlot* newSlot = aSkyboxes[frame->newIndex];
        SetRotationForThisTexture(newSlot->texture, newSlot->rotation);
    }
}

// The weathers' light from the time cycle's lower sky, darkened at night outside the city and
// by the night itself, kept between the minimum and 1.
static float CloudBrightness(float dayNight) {
    const CColourSet* colours = m_CurrentColours;
    int sumLast = colours->skyBottomRed + colours->skyBottomGreen + colours->skyBottomBlue;

    float brightness = (cloudsMultBrightness * (float)sumLast) / 255.0f;
    if (brightness > 1.0f) brightness = 1.0f;
    if (IsNonZero(dayNight) && IsNonZero(inCityFactor))
        brightness = brightness - (dayNight / 12.0f) * (1.0f - inCityFactor);
    float night = 1.0f - dayNight;
    if (night < cloudsNightDarkLimit) night = cloudsNightDarkLimit;
    brightness = brightness * night;
    if (brightness < cloudsMinBrightness) brightness = cloudsMinBrightness;
    if (brightness > 1.0f) brightness = 1.0f;
    return brightness;
}

// The sun's tint while it is low, taken back by the weathers that have no sunrise, and the city's
// orange at night.
static float SunriseTint(const SkyFrameValues* frame, float dayNight) {
    float sunriseTint = 0.0f;
    float h = m_VectorToSun[*m_CurrentStoredValue].z;
    if (h > 0.0f) {
        // Above 0.2 the height is mirrored downwards: the tint fades out as the sun climbs on.
        if (h > 0.2f) h = h - ((h - 0.2f) + (h - 0.2f));
        float s = h * 10.0f;
        if (s > 1.0f) s = 1.0f;
        if (NoSunriseWeather((eWeatherType)frame->oldIndex)) s = s - frame->oldAlpha / 255.0f;
        if (NoSunriseWeather((eWeatherType)frame->newIndex)) s = s - frame->newAlpha / 255.0f;
        if (s > 0.0f) {
            sunriseTint = s * cloudsMultSunrise;
            if (h > 0.0f) sunriseTint = sunriseTint + h * __builtin_fabsf(1.0f - h);
        }
    }
    return sunriseTint + dayNight * (inCityFactor * (cloudsCityOrange * 0.25f));
}

static void ComputeSkyColour(const SkyFrameValues* frame, float dayNight) {
    float brightness = CloudBrightness(dayNight);
    float sunriseTint = SunriseTint(frame, dayNight);
    vecSkyColor.red = brightness;
    vecSkyColor.green = brightness - sunriseTint * 0.0625f;
    vecSkyColor.blue = brightness - sunriseTint / 10.0f;
    vecSkyColor.alpha = 1.0f;
}

void RenderSkybox() {
    // Without slots, dome or usable radius the renderer is left as it is.
    float radius;
    if (!SkyIsDrawable(&radius)) return;

    SkyFrameValues frame;
    FindWeatherSlots(&frame);
    WearOffSpeedUp();
    float farClip = TheCamera->rwCamera->farPlane;  // read every frame: the scales follow it
    ComputeFogDensity(farClip);
    ComputeDomeScales(farClip, radius);
    float g = *InterpolationValue;
    float dayNight = GetDayNightBalance();
    frame.cameraPos = CameraPosition();
    RefreshSlots();
    UpdateCityFactor();
    frame.starsAlpha = StarsAlpha(dayNight);
    ComputeWeatherWeights(&frame, g);
    AdvanceRotations(&frame);
    WrapAdvancedRotations(&frame);
    ShareRotations(&frame);
    ComputeSkyColour(&frame, dayNight);
    DrawSkyboxPasses(&frame);
}
