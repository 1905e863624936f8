// The dome model: arbitrary bytes as texdb/celestrova/skybox.dff through the module's
// PrepareSkyboxModel() and the stand-in game's RenderWare reader (built with ASan like the
// module, so the reader's own reads are checked too), then one night frame with the result.
//
// Checked: every stream opened was closed; a dome that loaded has the game's default render
// callback, the modulate flag 0x40 in its geometry and a frame of its own; the frame drew nothing
// and set no render state when the dome is unusable (none loaded, radius not positive or not
// finite, no first material to draw with), and otherwise left the render states restored and
// drew with the material's alpha.
#include <math.h>
#include <string.h>

#include <string>

#include "fuzz_env.h"
#include "settings/settings.h"
#include "sky/sky.h"

namespace {

RpAtomic** g_atomic;
RwFrame** g_frame;
SkyboxSlot** g_slots;
void (*g_prepare)();
void* g_defaultCallback;
float* g_gameDefaultFogDensity;
std::string g_domePath;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::LoadModule(fuzz::Setup());
    g_atomic = fuzz::Global<RpAtomic*>("pSkyAtomic");
    g_frame = fuzz::Global<RwFrame*>("pSkyFrame");
    g_slots = fuzz::Global<SkyboxSlot*>("aSkyboxes");
    g_gameDefaultFogDensity = fuzz::Global<float>("gameDefaultFogDensity");
    FUZZ_CHECK(*g_atomic, "the sample dome did not load");
    g_prepare = fuzz::Function<void()>("_Z18PrepareSkyboxModelv");
    g_defaultCallback = fuzz::GameSymbol("_Z27AtomicDefaultRenderCallBackP8RpAtomic");
    g_domePath = fuzz::TexdbDir() + "/skybox.dff";

    // Night with stars, both weathers textured and half-way through a cross-fade.
    gtasa_set_weather(0, 2, 0, 0.5f);
    gtasa_set_day_night_balance(0.7f);
    gtasa_set_timer(1.0f, 1.0f);
    gtasa_set_far_clip(1500.0f);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::WriteFile(g_domePath, data, size);
    *g_atomic = nullptr;
    *g_frame = nullptr;
    gtasa_events_clear();

    g_prepare();

    int opened = 0, closed = 0;
    intptr_t stream = 0;
    for (int i = 0; i < gtasa_event_count(); ++i) {
        const GtasaEvent* e = gtasa_event_get(i);
        if (e->kind != GE_STREAM) continue;
        if (strcmp(e->name, "open") == 0 && e->a) ++opened, stream = e->a;
        if (strcmp(e->name, "close") == 0) {
            FUZZ_CHECK(e->a == stream, "a stream the module did not open was closed");
            ++closed;
        }
    }
    FUZZ_CHECK(opened == 1 && closed == 1, "%d streams opened, %d closed", opened, closed);

    RpAtomic* atomic = *g_atomic;
    bool usable = false;
    if (atomic) {
        FUZZ_CHECK((void*)atomic->renderCallBack == g_defaultCallback,
                   "the dome's render callback is not the game's default one");
        FUZZ_CHECK(atomic->geometry && (atomic->geometry->flags & rpGEOMETRYMODULATEMATERIALCOLOR),
                   "the dome's geometry lacks the modulate flag");
        FUZZ_CHECK(*g_frame, "the dome has no frame");
        float m[4][3];
        FUZZ_CHECK(gtasa_atomic_matrix(atomic, m), "the dome's frame is not attached");
        float r = atomic->boundingRadius;
        const RpGeometry* g = atomic->geometry;
        bool material = g->numMaterials >= 1 && g->materials && g->materials[0];
        usable = r > 0.0f && isfinite(r) && material;
    } else {
        FUZZ_CHECK(!*g_frame, "a frame was made without a dome");
    }

    // The same start for every input: the slots not drawn, at no angle.
    for (int i = 0; i < SKYBOX_SLOT_COUNT; ++i) {
        g_slots[i]->inUse = false;
        g_slots[i]->rotation = 0.0f;
    }
    gtasa_events_clear();
    gtasa_run_frame();
    int draws = 0, states = 0, clouds = 0;
    for (int i = 0; i < gtasa_event_count(); ++i) {
        const GtasaEvent* e = gtasa_event_get(i);
        if (e->kind == GE_RENDER_STATE) ++states;
        if (e->kind == GE_ROUTINE && strcmp(e->name, "RenderClouds") == 0) ++clouds;
        if (e->kind != GE_DRAW) continue;
        ++draws;
        FUZZ_CHECK((e->draw.alpha & 0xFF) == e->draw.materialAlpha, "drawn with alpha %d but material alpha %d",
                   e->draw.alpha, e->draw.materialAlpha);
        FUZZ_CHECK(e->draw.alpha >= 0 && e->draw.alpha <= 255, "drawn with alpha %d", e->draw.alpha);
    }
    FUZZ_CHECK(clouds == 1, "the game's clouds ran %d times in one frame", clouds);
    if (!usable) {
        FUZZ_CHECK(draws == 0 && states == 0, "an unusable dome gave %d draws and %d render states", draws, states);
    } else {
        FUZZ_CHECK(draws >= 1 && draws <= 3, "the dome was drawn %d times at night", draws);
        FUZZ_CHECK(gtasa_render_state(14) == 0 && gtasa_render_state(16) == 1 &&
                       gtasa_render_state(17) == (int)(intptr_t)g_gameDefaultFogDensity,
                   "render states not restored after the frame");
    }
    return 0;
}
