// The renderer: render states, the lighting set-up and atomic draws, each recorded as it happens.
//
// A draw records what was in force at that moment (world matrix, first material, lighting,
// render states), because the module overwrites the shared material and the states between its
// passes: only a record taken at the draw shows what each pass looked like.
#include <stdio.h>
#include <string.h>

#include "engine.h"

float game_day_night_balance;

namespace {

enum { STATE_COUNT = 64 };

// The game's own fog density, where the density state points until someone points it elsewhere.
float gameFogDensity = 0.0025f;

intptr_t states[STATE_COUNT];

struct Lighting {
    int fullAmbient;
    float ambient[4];
    int directionalOff;
} lighting;

float read_density(intptr_t pointer) { return pointer ? *(const float*)pointer : 0.0f; }

}  // namespace

void game_render_reset() {
    memset(states, 0, sizeof states);
    states[rwRENDERSTATEFOGTYPE] = 1;
    states[rwRENDERSTATEFOGDENSITY] = (intptr_t)&gameFogDensity;
    memset(&lighting, 0, sizeof lighting);
    game_day_night_balance = 0.0f;
}

int RwRenderStateSet(RwRenderState state, void* value) {
    GtasaEvent* e = game_record(GE_RENDER_STATE, "state");
    e->a = (intptr_t)state;
    e->b = (intptr_t)value;
    if (state == rwRENDERSTATEFOGDENSITY) e->f = read_density((intptr_t)value);
    if ((int)state >= 0 && (int)state < STATE_COUNT) states[state] = (intptr_t)value;
    return 1;
}

void SetFullAmbient() {
    game_record(GE_FULL_AMBIENT, "SetFullAmbient");
    lighting.fullAmbient = 1;
}

void SetAmbientColours(RwRGBAReal* colour) {
    GtasaEvent* e = game_record(GE_AMBIENT, "SetAmbientColours");
    e->a = (intptr_t)colour;
    if (!colour) return;
    const float c[4] = {colour->red, colour->green, colour->blue, colour->alpha};
    memcpy(e->colour, c, sizeof c);
    memcpy(lighting.ambient, c, sizeof c);
    lighting.fullAmbient = 0;
}

void DeActivateDirectional() {
    game_record(GE_DIRECTIONAL_OFF, "DeActivateDirectional");
    lighting.directionalOff = 1;
}

void CVisibilityPlugins::RenderAtomicWithAlpha(RpAtomic* atomic, int alpha) {
    GtasaEvent* e = game_record(GE_DRAW, "RenderAtomicWithAlpha");
    e->a = (intptr_t)atomic;
    e->b = alpha;
    GtasaDraw& d = e->draw;
    d.atomic = atomic;
    d.alpha = alpha;
    if (atomic) {
        gtasa_atomic_matrix(atomic, d.matrix);
        const RpGeometry* g = atomic->geometry;
        if (g && g->materials && g->numMaterials > 0 && g->materials[0]) {
            const RpMaterial* m = g->materials[0];
            d.texture = m->texture;
            // The name field holds at most 31 characters and need not end in a NUL.
            if (m->texture) snprintf(d.textureName, sizeof d.textureName, "%.31s", m->texture->name);
            d.materialAlpha = m->color.alpha;
        }
    }
    d.fullAmbient = lighting.fullAmbient;
    memcpy(d.ambient, lighting.ambient, sizeof d.ambient);
    d.directionalOff = lighting.directionalOff;
    d.vertexAlpha = (int)states[rwRENDERSTATEVERTEXALPHAENABLE];
    d.fogEnable = (int)states[rwRENDERSTATEFOGENABLE];
    d.fogType = (int)states[rwRENDERSTATEFOGTYPE];
    d.fogDensityPtr = (const float*)states[rwRENDERSTATEFOGDENSITY];
    d.fogDensity = read_density(states[rwRENDERSTATEFOGDENSITY]);
    // Directional light is switched off for one draw; the game turns it back on afterwards.
    lighting.directionalOff = 0;
    if (atomic && atomic->renderCallBack) atomic->renderCallBack(atomic);
}

RpAtomic* AtomicDefaultRenderCallBack(RpAtomic* atomic) { return atomic; }

float GetDayNightBalance() { return game_day_night_balance; }

extern "C" int gtasa_render_state(int state) {
    if (state < 0 || state >= STATE_COUNT) return 0;
    return (int)states[state];
}

extern "C" float gtasa_render_fog_density(void) { return read_density(states[rwRENDERSTATEFOGDENSITY]); }
