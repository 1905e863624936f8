// The sky: the slot table filled from the texture manifest, the dome model, the per-frame
// computation and drawing passes, and the three hook replacements.
#pragma once

#include <stdint.h>

#include "game/game.h"

const int SKYBOX_SLOT_COUNT = 21;
const int STARS_SLOT = 20;  // also the slot of weather type 20

struct SkyboxSlot {
    bool inUse;          // drawn in the current frame; consumed by the next frame's refresh
    RwTexture* texture;  // not owned; null when the manifest gives none or it was not found
    float rotation;      // degrees about the vertical axis
};

extern SkyboxSlot* aSkyboxes[SKYBOX_SLOT_COUNT];  // null until the game-init hook ran
extern RpAtomic* pSkyAtomic;  // the dome, first atomic of the model's clump
extern RwFrame* pSkyFrame;    // the dome's own frame

// Per-frame state that persists between frames.
extern float increaseRot;    // extra rotation speed from passing time, worn off every frame
extern float fogDensity;     // handed to the renderer for the sky passes
extern float inCityFactor;   // 0 countryside .. 1 city
extern RwV3d oldSkyboxScale;
extern RwV3d newSkyboxScale;
extern RwV3d starsSkyboxScale;
extern RwRGBAReal vecSkyColor;  // lighting of the weather passes
extern RwV3d ZAxis;             // (0, 0, 1): the axis of every rotation

// Fills the slots from texdb/celestrova/skyboxes.dat with textures of the "celestrova" database.
void LoadSkyboxTextures();
// Loads texdb/celestrova/skybox.dff and gives its first atomic a frame of its own.
void PrepareSkyboxModel();
uint32_t HookOf_GameInit3(void* arg);

// Works out the frame's sky state and draws the stars and the two weather skies.
void RenderSkybox();
bool NoSunriseWeather(eWeatherType weather);
void SetRotationForThisTexture(RwTexture* texture, float rotation);
void SetInUseForThisTexture(RwTexture* texture);
void HookOf_RenderClouds();
uint32_t HookOf_GameLogicPassTime(uint32_t amount);
