// The sky dome: the first atomic of the model texdb/celestrova/skybox.dff with a frame of its
// own, and the game-init hook that makes the slots, their textures and the dome.
//
// The hook runs only after the game's own third stage returned: the module relies on the
// renderer, the file streams and the texture databases being usable from then on.
#include "sky/sky.h"

RpAtomic* pSkyAtomic;  // null until the model loaded
RwFrame* pSkyFrame;    // null until the model loaded

void PrepareSkyboxModel() {
    RwStream* stream = RwStreamOpen(rwSTREAMFILENAME, rwSTREAMREAD, "texdb/celestrova/skybox.dff");
    if (stream == nullptr) return;

    if (RwStreamFindChunk(stream, rwID_CLUMP, nullptr, nullptr) != 0) {
        RpClump* clump = RpClumpStreamRead(stream);
        RpAtomic* atomic = clump != nullptr ? GetFirstAtomic(clump) : nullptr;
        // An atomic without geometry has nothing to draw: handled like a clump without atomics.
        if (atomic != nullptr && atomic->geometry != nullptr) {
            pSkyAtomic = atomic;
            pSkyAtomic->renderCallBack = AtomicDefaultRenderCallBack;
            // The material colour, whose alpha each pass sets, must modulate the dome.
            pSkyAtomic->geometry->flags |= rpGEOMETRYMODULATEMATERIALCOLOR;
            pSkyFrame = RwFrameCreate();
            RpAtomicSetFrame(pSkyAtomic, pSkyFrame);
            RwFrameUpdateObjects(pSkyFrame);
        }
    }

    RwStreamClose(stream, nullptr);
}

uint32_t HookOf_GameInit3(void* arg) {
    uint32_t result = GameInit3(arg);

    for (int i = 0; i < SKYBOX_SLOT_COUNT; i++) {
        SkyboxSlot* slot = new SkyboxSlot;
        slot->inUse = false;
        slot->texture = nullptr;
        slot->rotation = 0.0f;
        aSkyboxes[i] = slot;
    }
    LoadSkyboxTextures();
    PrepareSkyboxModel();

    return result;
}
