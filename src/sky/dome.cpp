// The sky dome: the first atomic of the model texdb/celestrova/skybox.dff with a frame of its
// own.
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
