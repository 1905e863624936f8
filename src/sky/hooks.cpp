// The three hook replacements through which the game runs the sky: the end of its third
// initialisation stage, its clouds drawing and its passing of game time. Each runs the game's own
// routine as it was, through the pointer the loader filled when it hooked it.
#include <math.h>

#include "settings/settings.h"
#include "sky/sky.h"

// The slots, their textures and the dome are made only after the game's own third stage returned:
// the module relies on the renderer, the file streams and the texture databases being usable from
// then on.
uint32_t HookOf_GameInit3(void* arg) {
    uint32_t result = GameInit3(arg);

    MakeSkyboxSlots();
    LoadSkyboxTextures();
    PrepareSkyboxModel();

    return result;
}

void HookOf_RenderClouds() {
    if (!skyboxDrawAfter) RenderSkybox();
    RenderClouds();
    // Read again: the setting decides after the game's clouds have been drawn.
    if (skyboxDrawAfter) RenderSkybox();
}

// log10 of the amount; an amount of 0 counts as 0, so that no rotation or speed-up ever turns
// infinite or NaN for good.
static float AmountLog(uint32_t amount) {
    if (amount == 0) return 0.0f;
    return log10f((float)amount);
}

// Passing game time turns the sky on as well: directly when the camera's gate value is above
// 160, otherwise by raising increaseRot, which each frame adds to the turning and wears off.
uint32_t HookOf_GameLogicPassTime(uint32_t amount) {
    if (TheCamera->gateValue > 160.0f) {
        // Slots exist only from the game's init on; before it there is nothing to turn.
        if (aSkyboxes[0] != nullptr) {
            float a = AmountLog(amount) * 100.0f;
            float step = *ms_fTimeStep * SKY_STEP_FACTOR;
            // No sharing and no wrap here: the next frame wraps and shares what it advances.
            SkyboxSlot* slot = aSkyboxes[WeatherSlot(*OldWeatherType)];
            slot->rotation = slot->rotation + (a + OLD_SKY_TURN) * step;
            slot = aSkyboxes[WeatherSlot(*NewWeatherType)];
            slot->rotation = slot->rotation + (a + NEW_SKY_TURN) * step;
            slot = aSkyboxes[STARS_SLOT];
            slot->rotation = slot->rotation + (a + STARS_TURN) * step;
        }
    } else if (*m_bExtraColourOn == 0 && *OldWeatherType != UNDERWATER_WEATHER &&
               *NewWeatherType != UNDERWATER_WEATHER && *ForcedWeatherType != UNDERWATER_WEATHER) {
        float step = *ms_fTimeStep * SKY_STEP_FACTOR;
        // Every time skip speeds the sky up by at least a tenth of a step.
        float boost = AmountLog(amount) * step;
        if (boost < step * 0.1f) boost = step * 0.1f;
        increaseRot = increaseRot + boost;
        float cap = step * (boost * 0.5f);
        if (increaseRot > cap) increaseRot = cap;
    }

    return GameLogicPassTime(amount);
}
