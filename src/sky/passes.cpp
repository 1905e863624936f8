// The second half of each sky frame: the sky's render states, the stars and the two weather
// passes of the one dome model.
//
// One model serves all 21 slots: each pass stores its texture and opacity into the dome's first
// material, so nothing is restored between passes.
#include <stdint.h>

#include "target.h"

#include "settings/settings.h"
#include "sky/sky.h"

RwV3d ZAxis = {0.0f, 0.0f, 1.0f};  // the axis of every rotation; never changed

static void DrawPass(const SkyFrameValues* frame, const RwV3d* scale, float rotation, RwTexture* texture, float weight,
                     bool starsPass) {
    // Replace, then preconcatenate: the dome turns about its own axis, is scaled, then placed.
    RwFrameTranslate(pSkyFrame, &frame->cameraPos, rwCOMBINEREPLACE);
    RwFrameScale(pSkyFrame, scale, rwCOMBINEPRECONCAT);
    RwFrameRotate(pSkyFrame, &ZAxis, rotation, rwCOMBINEPRECONCAT);
    RwFrameUpdateObjects(pSkyFrame);

    RpMaterial* material = pSkyAtomic->geometry->materials[0];
    material->texture = texture;  // a plain store: no reference taken or released

    if (starsPass)
        aSkyboxes[STARS_SLOT]->inUse = true;
    else
        SetInUseForThisTexture(texture);

    int alpha = TargetTruncateToInt(weight);
    // Linear fog cannot thicken under water, so the passes are thinned instead.
    if (skyboxFogType <= 1 && *UnderWaterness > UNDERWATER_FROM)
        alpha =
            TargetTruncateToInt((float)alpha / (1.0f + (*UnderWaterness - UNDERWATER_FROM) * UNDERWATER_THICKENING));

    if (starsPass)
        SetFullAmbient();
    else
        SetAmbientColours(&vecSkyColor);
    DeActivateDirectional();

    material->color.alpha = (uint8_t)alpha;
    RenderAtomicWithAlpha(pSkyAtomic, alpha);
}

void DrawSkyboxPasses(const SkyFrameValues* frame) {
    RwRenderStateSet(rwRENDERSTATEVERTEXALPHAENABLE, (void*)1);
    RwRenderStateSet(rwRENDERSTATEFOGENABLE, (void*)1);
    RwRenderStateSet(rwRENDERSTATEFOGTYPE, (void*)(intptr_t)skyboxFogType);
    RwRenderStateSet(rwRENDERSTATEFOGDENSITY, &fogDensity);

    // The stars are drawn even without a texture: the dome then shows untextured.
    if (frame->starsAlpha > 0.0f) {
        SkyboxSlot* stars = aSkyboxes[STARS_SLOT];
        DrawPass(frame, &starsSkyboxScale, stars->rotation, stars->texture, frame->starsAlpha * 255.0f, true);
    }

    SkyboxSlot* oldSlot = aSkyboxes[frame->oldIndex];
    if (frame->oldAlpha > 0.0f && oldSlot->texture != nullptr)
        DrawPass(frame, &oldSkyboxScale, oldSlot->rotation, oldSlot->texture, frame->oldAlpha, false);

    SkyboxSlot* newSlot = aSkyboxes[frame->newIndex];
    if (!frame->sameTexture && frame->newAlpha > 0.0f && newSlot->texture != nullptr)
        DrawPass(frame, &newSkyboxScale, newSlot->rotation, newSlot->texture, frame->newAlpha, false);

    RwRenderStateSet(rwRENDERSTATEFOGDENSITY, &gameDefaultFogDensity);
    RwRenderStateSet(rwRENDERSTATEFOGTYPE, (void*)1);
    RwRenderStateSet(rwRENDERSTATEFOGENABLE, (void*)0);
}
