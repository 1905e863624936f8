// The sky: the slot table filled from the texture manifest, the dome model, the per-frame
// computation and drawing passes, and the three hook replacements.
//
// The module's exported interface: every name declared above "Inside the module" is exported;
// exports.map (written at build time from src/exports.map.in) lists them and the artifact check
// holds the Android library to that list, so a name or its type changes only with both.
#pragma once

#include <stdint.h>

#include "game/game.h"

const int SKYBOX_SLOT_COUNT = 21;
const int STARS_SLOT = 20;  // also the slot of weather type 20

// Every increment that follows the game's time step (1 for a 50 Hz tick) is scaled by 50/30 as
// well, the time step of one frame at 30 fps: the sky's speeds are tuned with that factor in.
const float SKY_STEP_FACTOR = 1.6666666f;

struct SkyboxSlot {
    bool inUse;          // drawn in the current frame; consumed by the next frame's refresh
    RwTexture* texture;  // not owned; null when the manifest gives none or it was not found
    float rotation;      // degrees about the vertical axis
};

extern SkyboxSlot* aSkyboxes[SKYBOX_SLOT_COUNT];  // null until the game-init hook ran
extern RpAtomic* pSkyAtomic;                      // the dome, first atomic of the model's clump
extern RwFrame* pSkyFrame;                        // the dome's own frame

// Per-frame state that persists between frames.
extern float increaseRot;   // extra rotation speed from passing time, worn off every frame
extern float fogDensity;    // handed to the renderer for the sky passes
extern float inCityFactor;  // 0 countryside .. 1 city
extern RwV3d oldSkyboxScale;
extern RwV3d newSkyboxScale;
extern RwV3d starsSkyboxScale;
extern RwRGBAReal vecSkyColor;  // lighting of the weather passes
extern RwV3d ZAxis;             // (0, 0, 1): the axis of every rotation

// Fills the slots from texdb/celestrova/skyboxes.dat with textures of the "celestrova" database.
void LoadSkyboxTextures();
// Loads texdb/celestrova/skybox.dff and gives its first atomic a frame of its own.
void PrepareSkyboxModel();

// Works out the frame's sky state and draws the stars and the two weather skies. Draws nothing
// and sets no render state while there are no slots, no dome or no usable dome radius.
void RenderSkybox();
bool NoSunriseWeather(eWeatherType weather);
void SetRotationForThisTexture(RwTexture* texture, float rotation);
void SetInUseForThisTexture(RwTexture* texture);

// The three hook replacements, each running the game's own routine as well: the end of the
// game's init makes the slots, their textures and the dome; its clouds drawing draws the sky
// before or after the clouds; its passing of game time turns the sky.
uint32_t HookOf_GameInit3(void* arg);
void HookOf_RenderClouds();
uint32_t HookOf_GameLogicPassTime(uint32_t amount);

// ---- Inside the module (not exported) ----

// Makes the 21 slots, each not in use, without texture and unturned; once, at the game's init.
void MakeSkyboxSlots();

// The slot of a weather type: types above 20, which have no slot, show slot 1.
inline int WeatherSlot(uint16_t weatherType) { return weatherType > 20 ? 1 : weatherType; }

// The weather type of the sky under water; its slot is also the stars'.
const uint16_t UNDERWATER_WEATHER = 20;

// The fixed turns of the previous weather's, the next weather's and the stars' slot, in degrees:
// each frame while the sky races (cheat), and added to the turn of a time skip taken at once.
const float OLD_SKY_TURN = 0.1f;
const float NEW_SKY_TURN = 0.07f;
const float STARS_TURN = 0.005f;

// How far under water (0 dry, 1 all under) the camera must be before the sky thickens, and how
// fast it then thickens: the fog grows, or with linear fog the passes thin, by
// 1 + (depth - UNDERWATER_FROM) * UNDERWATER_THICKENING.
const float UNDERWATER_FROM = 0.4f;
const float UNDERWATER_THICKENING = 100.0f;

// One frame's values, worked out by RenderSkybox and drawn by the passes.
struct SkyFrameValues {
    int oldIndex;      // slot of the previous weather
    int newIndex;      // slot of the next weather
    float oldAlpha;    // 0..255; the combined weight when sameTexture
    float newAlpha;    // 0..255
    bool sameTexture;  // both weathers show one texture pointer: one pass only
    float starsAlpha;  // 0..1, may be negative
    RwV3d cameraPos;   // every pass is placed here
};

// Sets the sky's render states, draws the stars, previous and next weather passes, and gives the
// renderer its fog defaults back.
void DrawSkyboxPasses(const SkyFrameValues* frame);
