// Passing game time turns the sky on as well: directly when the camera's gate value is above
// 160, otherwise by raising increaseRot, which each frame adds to the turning and wears off.
#include <math.h>

#include "sky/sky.h"

// log10 of the amount; an amount of 0 counts as 0, so that no rotation or speed-up ever turns
// infinite or NaN for good.
static float AmountLog(uint32_t amount) {
    if (amount == 0) return 0.0f;
    return log10f((float)amount);
}

uint32_t HookOf_GameLogicPassTime(uint32_t amount) {
    if (TheCamera->gateValue > 160.0f) {
        // Slots exist only from the game's init on; before it there is nothing to turn.
        if (aSkyboxes[0] != nullptr) {
            float a = AmountLog(amount) * 100.0f;
            // No sharing and no wrap here: the next frame wraps and shares what it advances.
            SkyboxSlot* slot = aSkyboxes[WeatherSlot(*OldWeatherType)];
            slot->rotation = slot->rotation + (a + 0.1f) * (*ms_fTimeStep * SKY_STEP_FACTOR);
            slot = aSkyboxes[WeatherSlot(*NewWeatherType)];
            slot->rotation = slot->rotation + (a + 0.07f) * (*ms_fTimeStep * SKY_STEP_FACTOR);
            slot = aSkyboxes[STARS_SLOT];
            slot->rotation = slot->rotation + (a + 0.005f) * (*ms_fTimeStep * SKY_STEP_FACTOR);
        }
    } else if (*m_bExtraColourOn == 0 && *OldWeatherType != 20 && *NewWeatherType != 20 && *ForcedWeatherType != 20) {
        float step = *ms_fTimeStep * SKY_STEP_FACTOR;
        float boost = AmountLog(amount) * step;
        if (boost < step * 0.1f) boost = step * 0.1f;
        increaseRot = increaseRot + boost;
        float cap = step * (boost * 0.5f);
        if (increaseRot > cap) increaseRot = cap;
    }

    return GameLogicPassTime(amount);
}
