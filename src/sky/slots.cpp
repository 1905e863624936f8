// The 21 sky slots, one per weather type: made once, and the walks over them.
//
// Slots showing the same texture pointer are one sky: marks and rotations spread to all of them,
// and two slots without texture count as sharing (null equals null).
#include "sky/sky.h"

SkyboxSlot* aSkyboxes[SKYBOX_SLOT_COUNT];  // index = weather type; slot 20 also the stars

void MakeSkyboxSlots() {
    for (int i = 0; i < SKYBOX_SLOT_COUNT; i++) {
        SkyboxSlot* slot = new SkyboxSlot;
        slot->inUse = false;
        slot->texture = nullptr;
        slot->rotation = 0.0f;
        aSkyboxes[i] = slot;
    }
}

bool NoSunriseWeather(eWeatherType weather) {
    switch ((uint16_t)weather) {
    case 4:
    case 7:
    case 8:
    case 9:
    case 12:
    case 15:
    case 16: return true;
    default: return false;
    }
}

void SetRotationForThisTexture(RwTexture* texture, float rotation) {
    for (int i = 0; i < SKYBOX_SLOT_COUNT; i++) {
        if (aSkyboxes[i]->texture == texture) aSkyboxes[i]->rotation = rotation;
    }
}

void SetInUseForThisTexture(RwTexture* texture) {
    for (int i = 0; i < SKYBOX_SLOT_COUNT; i++) {
        if (aSkyboxes[i]->texture == texture) aSkyboxes[i]->inUse = true;
    }
}
