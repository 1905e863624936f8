// Control and inspection of the stand-in game libGTASA.so, for tests and tools.
//
// The stand-in exports the game's own symbols (under their mangled names) for the module, and
// these plain C functions for whoever drives it: set the game's values, run its routines, and read
// back what it saw. Every event carries a sequence number from standin_seq_next() (log.h), so
// order can be compared across the loader, the game and the log.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// ---- What the game saw ----

enum GtasaEventKind {
    GE_RENDER_STATE = 1,  // RwRenderStateSet: a = state, b = value as passed, f = density read
                          //   through the pointer when state is 17 (fog density)
    GE_FULL_AMBIENT,      // SetFullAmbient()
    GE_AMBIENT,           // SetAmbientColours(): colour = the colour read through the pointer,
                          //   a = the pointer
    GE_DIRECTIONAL_OFF,   // DeActivateDirectional()
    GE_DRAW,              // RenderAtomicWithAlpha: see draw; a = atomic, b = alpha
    GE_ROUTINE,           // a game routine ran: name = "Init3" (a = arg), "RenderClouds",
                          //   "PassTime" (a = amount), "VolumetricCloudsRender",
                          //   "RenderBottomFromHeight"
    GE_CLOUD_PART,        // the clouds routine drew one of its parts: name = part name
    GE_STREAM,            // name = "open" (text = file name, a = stream), "findchunk" (a = type,
                          //   b = result, c = the length out-pointer, d = the version
                          //   out-pointer), "clumpread" (a = clump), "close" (a = stream,
                          //   b = the second argument)
    GE_TEXDB,             // name = "load" (text = db name, a = db, b = fullyLoad, c = format),
                          //   "register", "unregister" (a = db), "gettexture" (text = texture
                          //   name, a = result)
    GE_FRAME,             // name = "create", "translate", "scale", "rotate", "update",
                          //   "setframe" (a = frame); translate, scale, rotate: b = combine
                          //   type, colour[0..2] = the vector (axis for rotate), f = the angle;
                          //   setframe: b = the atomic
};

struct GtasaDraw {
    float matrix[4][3];  // the atomic's frame matrix at the draw: right, up, at, pos rows
                         //   (a point p is drawn at p.x*right + p.y*up + p.z*at + pos)
    const void* atomic;
    const void* texture;    // the first material's texture
    char textureName[32];   // its name, "" when null
    uint8_t materialAlpha;  // the first material's colour alpha byte
    int alpha;              // the alpha argument
    int fullAmbient;        // lighting in force: 1 after SetFullAmbient
    float ambient[4];       // else the colour last given to SetAmbientColours
    int directionalOff;     // 1 after DeActivateDirectional (until the next draw)
    int vertexAlpha;        // render states in force at the draw
    int fogEnable;
    int fogType;
    float fogDensity;  // read through the fog density pointer at the moment of the draw
    const float* fogDensityPtr;
};

struct GtasaEvent {
    int seq;
    int kind;  // GtasaEventKind
    char name[32];
    char text[256];
    intptr_t a, b, c, d;
    float f;
    float colour[4];
    struct GtasaDraw draw;  // GE_DRAW only
};

int gtasa_event_count(void);
const struct GtasaEvent* gtasa_event_get(int index);
void gtasa_events_clear(void);
// Index of the first event of a kind (and name, unless null) at or after `from`; -1 if none.
int gtasa_event_find(int from, int kind, const char* name);

// Render states as they stand now (after the last RwRenderStateSet calls).
int gtasa_render_state(int state);     // value as passed (pointer value for 17)
float gtasa_render_fog_density(void);  // read through the current density pointer

// Back to the state at load, for tests that share one process: the game's values, render states
// and lighting, the hook slots (the original routines again), every patch, and the events.
// Objects made (frames, streams, textures) stay.
void gtasa_reset(void);

// ---- The game's values ----

// Folder the game's file layer resolves relative names against (streams, texture databases).
void gtasa_set_files_folder(const char* path);

void gtasa_set_weather(uint16_t oldType, uint16_t newType, uint16_t forcedType, float interpolation);
void gtasa_set_weather_region(uint16_t region);
void gtasa_set_wind(float wind);
void gtasa_set_under_waterness(float value);
void gtasa_set_timer(float timeStep, float timeScale);
void gtasa_set_month(uint8_t month);
void gtasa_set_colours(const int16_t c1to6[6]);  // sky colour components C1..C6
void gtasa_set_sun_height(float height);         // vertical component of the current sun vector
                                                 //   (the entry m_CurrentStoredValue selects, 5)
void gtasa_set_extra_colour(uint32_t on);
void gtasa_set_cheat(int index, uint8_t on);
// withMatrix nonzero: the camera's matrix holds the position and its placement another one
// (x + 1000, y + 2000, z + 3000), so it shows which was read; 0: no matrix, the placement holds it.
void gtasa_set_camera_position(float x, float y, float z, int withMatrix);
void gtasa_set_far_clip(float farClip);
void gtasa_set_camera_gate(float value);
void gtasa_set_day_night_balance(float value);
void gtasa_set_init3_result(uint32_t result);
void gtasa_set_pass_time_result(uint32_t result);

// ---- The game's routines, as the game calls them (through their hookable entries) ----

uint32_t gtasa_run_init3(void* arg);
void gtasa_run_clouds(void);
uint32_t gtasa_run_pass_time(uint32_t amount);
// One rendered frame of the sky: the clouds routine, then the low and the volumetric clouds.
void gtasa_run_frame(void);

// ---- The loader's side: hooks and patches of the game's code ----

// Load address of the game's code image, base of the fixed code offsets.
uintptr_t gtasa_code_base(void);
// Routes the hookable routine at `target` to `replacement`; *original gets what ran before.
// Returns 0 for an address where no hookable routine lies.
int gtasa_install_hook(uintptr_t target, void* replacement, void** original);
// From now on the game's code from `from` to `to` (Thumb addresses) is skipped; 0 if `from` is
// not inside the game's code.
int gtasa_write_branch(uintptr_t from, uintptr_t to);
// The function at `function` (as its symbol resolves) returns at once from now on; 0 if it is not
// one of the game's patchable functions.
int gtasa_write_return(uintptr_t function);

// ---- Objects, for drawing what the module drew ----

const char* gtasa_texture_name(const void* texture);
// RGBA8 pixels of a texture: level 0 of its database record, decoded; null when none.
const uint8_t* gtasa_texture_pixels(const void* texture, int* width, int* height);
// Why the texture database `name` did not load, one line naming the file; "" when it loaded or
// was never asked for.
const char* gtasa_texdb_refusal(const char* name);
// The mesh of an atomic's geometry (first morph target): vertices as x, y, z; uvs as u, v
// (null without texture coordinates); triangles as three vertex indices each. 0 without geometry.
int gtasa_atomic_mesh(const void* atomic, const float** vertices, int* vertexCount, const float** uvs,
                      const uint16_t** triangles, int* triangleCount);
// An atomic's frame matrix (rows right, up, at, pos); 0 without a frame.
int gtasa_atomic_matrix(const void* atomic, float matrix[4][3]);

// ---- Models as the game read them, for whoever judges a model file ----

// The atomics of a clump, and its first one (null when it has none).
int gtasa_clump_atomics(const void* clump, const void** first);
// An atomic's bounding sphere: centre x, y, z and radius. 0 for no atomic.
int gtasa_atomic_sphere(const void* atomic, float sphere[4]);

struct GtasaGeometryInfo {
    int vertices, triangles;  // of the first morph target
    int materials;            // entries of the material list
    int firstMaterial;        // 1 when its first entry holds a material
    int texCoordSets;         // 0 without texture coordinates
    int meshes;               // meshes of the geometry's Bin Mesh; -1 without one
    int meshStrips;           // 1 when they are triangle strips, 0 triangle lists
};
// What an atomic's geometry holds; 0 for no atomic or an atomic without geometry.
int gtasa_atomic_geometry(const void* atomic, struct GtasaGeometryInfo* info);
// One mesh of the geometry's Bin Mesh: its material index and its vertex indices (a triangle list,
// or one strip); 0 when there is no such mesh.
int gtasa_atomic_mesh_part(const void* atomic, int mesh, int* material, const uint16_t** indices, int* count);

#ifdef __cplusplus
}
#endif
