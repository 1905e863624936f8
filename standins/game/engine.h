// The stand-in game's own engine objects and its internal services.
//
// The objects follow RenderWare's published layout where the module reads them (the offsets are
// asserted below); the rest of each object is the stand-in's own business. This header is the
// game's, written apart from the module's declarations, so that a wrong offset on either side
// shows up as a failing test.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "standin/gtasa.h"

struct RwV3d {
    float x, y, z;
};

struct RwRGBAReal {
    float red, green, blue, alpha;
};

struct RwRGBA {
    uint8_t red, green, blue, alpha;
};

// Row-vector convention: a point p maps to p.x*right + p.y*up + p.z*at + pos.
struct RwMatrix {
    RwV3d right;
    uint32_t flags;
    RwV3d up;
    uint32_t pad1;
    RwV3d at;
    uint32_t pad2;
    RwV3d pos;
    uint32_t pad3;
};

struct RwFrame {
    RwMatrix modelling;
    RwMatrix ltm;
    int updated;
};

struct RwRaster;

struct RwTexture {
    RwRaster* raster;           // 0x00
    void* dict;                 // 0x04
    void* inDictionary[2];      // 0x08
    char name[32];              // 0x10
    char mask[32];              // 0x30
    uint32_t filterAddressing;  // 0x50
    int32_t refCount;           // 0x54
    // stand-in: level 0 of the texture's record, decoded on first use
    int width, height;
    uint8_t* pixels;  // RGBA8, width*height*4 bytes
};

struct RpMaterial {
    RwTexture* texture;  // 0x00
    RwRGBA color;        // 0x04
    char textureName[32];
};

// One mesh of a geometry's Bin Mesh: the vertex indices drawn with one material.
struct GameMesh {
    int32_t material;  // index into the geometry's material list
    int32_t numIndices;
    const uint16_t* indices;  // a triangle list or one triangle strip
};

struct RpGeometry {
    uint32_t pad0;
    uint32_t pad1;
    uint32_t flags;           // 0x08
    int32_t numTriangles;     // 0x0C
    int32_t numVertices;      // 0x10
    int32_t numMorphTargets;  // 0x14
    int32_t numTexCoordSets;  // 0x18
    uint32_t pad2;            // 0x1C
    RpMaterial** materials;   // 0x20: the material list's array
    int32_t numMaterials;     // 0x24
    // stand-in: the first morph target and the mesh
    float sphere[4];              // centre x, y, z and radius
    float* vertices;              // x, y, z per vertex
    float* normals;               // null without normals
    float* uvs;                   // u, v per vertex of the first set; null without
    uint8_t* prelit;              // r, g, b, a per vertex; null without
    uint16_t* triangles;          // v0, v1, v2 per triangle (in-memory order)
    uint16_t* triangleMaterials;  // material index per triangle
    // stand-in: the Bin Mesh of the geometry's extension; numMeshes is -1 without one
    uint32_t meshFlags;  // 0 triangle lists, 1 triangle strips
    int32_t numMeshes;
    const GameMesh* meshes;
};

struct RpAtomic;
typedef RpAtomic* (*RpAtomicCallBackRender)(RpAtomic* atomic);

struct RpClump;

struct RpAtomic {
    uint8_t type;  // 0x00
    uint8_t pad0[3];
    RwFrame* frame;  // 0x04
    uint8_t pad1[0x10];
    RpGeometry* geometry;   // 0x18
    float sphereCentre[3];  // 0x1C
    float boundingRadius;   // 0x28
    uint8_t pad2[0x1C];
    RpAtomicCallBackRender renderCallBack;  // 0x48
    RpClump* clump;
    uint32_t flags;
    RpAtomic* next;  // next atomic of the clump
};

struct RpClump {
    RpAtomic* firstAtomic;
    int numAtomics;
    RwFrame** frames;
    int numFrames;
};

// CPlaceable and CCamera of the game, as far as the sky reads them. The game's matrix has
// RenderWare's layout: position at 0x30.
struct CMatrix : RwMatrix {};

struct RwCamera {
    uint8_t pad[0x84];
    float farPlane;  // 0x84
};

struct CCamera {
    void* vtable;        // 0x00
    RwV3d placementPos;  // 0x04
    float heading;       // 0x10
    CMatrix* matrix;     // 0x14
    uint8_t pad0[0x8D8 - 0x18];
    RwCamera* rwCamera;  // 0x8D8
    uint8_t pad1[0xB84 - 0x8DC];
    float gateValue;  // 0xB84
    uint8_t pad2[0x100];
};

struct CColourSet {
    uint8_t pad[0x24];
    int16_t sky[6];  // 0x24 .. 0x2E: sky top r, g, b, sky bottom r, g, b
    uint8_t pad2[0x40];
};

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(offsetof(RwTexture, filterAddressing) == 0x50, "texture");
static_assert(offsetof(RpMaterial, color) == 0x04, "material");
static_assert(offsetof(RpGeometry, flags) == 0x08, "geometry");
static_assert(offsetof(RpGeometry, materials) == 0x20, "geometry");
static_assert(offsetof(RpGeometry, numMaterials) == 0x24, "geometry");
static_assert(offsetof(RpAtomic, geometry) == 0x18, "atomic");
static_assert(offsetof(RpAtomic, boundingRadius) == 0x28, "atomic");
static_assert(offsetof(RpAtomic, renderCallBack) == 0x48, "atomic");
static_assert(offsetof(CMatrix, pos) == 0x30, "matrix");
static_assert(offsetof(RwCamera, farPlane) == 0x84, "camera");
static_assert(offsetof(CCamera, placementPos) == 0x04, "camera");
static_assert(offsetof(CCamera, matrix) == 0x14, "camera");
static_assert(offsetof(CCamera, rwCamera) == 0x8D8, "camera");
static_assert(offsetof(CCamera, gateValue) == 0xB84, "camera");
static_assert(offsetof(CColourSet, sky) == 0x24, "colour set");
#endif

// ---- Services shared inside the stand-in ----

// Appends an event (its seq is stamped here) and returns it for filling in.
GtasaEvent* game_record(int kind, const char* name);

// Absolute path of a file relative to the game's files folder, in a static buffer.
const char* game_file_path(const char* relative);

// Frames: identity on creation.
RwFrame* game_frame_create();

// ---- The game's own declarations of what it exports ----
//
// Ordinary C++ declarations: the compiler's mangling of these classes, enums and signatures gives
// the symbol names the module looks up.

enum RwRenderState {
    rwRENDERSTATEVERTEXALPHAENABLE = 12,
    rwRENDERSTATEFOGENABLE = 14,
    rwRENDERSTATEFOGTYPE = 16,
    rwRENDERSTATEFOGDENSITY = 17,
};

enum RwOpCombineType {
    rwCOMBINEREPLACE = 0,
    rwCOMBINEPRECONCAT = 1,
    rwCOMBINEPOSTCONCAT = 2,
};

class CTimer {
public:
    static float ms_fTimeScale;
    static float ms_fTimeStep;
};

class CWeather {
public:
    static float UnderWaterness;
    static float InterpolationValue;
    static float Wind;
    static uint16_t NewWeatherType;
    static uint16_t OldWeatherType;
    static uint16_t ForcedWeatherType;
    static uint16_t WeatherRegion;
};

class CClock {
public:
    static uint8_t ms_nGameClockMonths;
};

enum { GAME_SUN_VECTORS = 16, GAME_CHEATS = 111 };

class CTimeCycle {
public:
    static uint32_t m_bExtraColourOn;
    static int32_t m_CurrentStoredValue;  // index into m_VectorToSun
    static CColourSet m_CurrentColours;
    static RwV3d m_VectorToSun[GAME_SUN_VECTORS];
};

class CCheat {
public:
    static uint8_t m_aCheatsActive[GAME_CHEATS];
};

extern CCamera TheCamera;

class CVisibilityPlugins {
public:
    static void RenderAtomicWithAlpha(RpAtomic* atomic, int alpha);
};

class CClouds {
public:
    static void VolumetricCloudsRender();
    static void RenderBottomFromHeight();
};

RpAtomic* AtomicDefaultRenderCallBack(RpAtomic* atomic);
RwFrame* RwFrameCreate();
RwFrame* RwFrameUpdateObjects(RwFrame* frame);
RwFrame* RwFrameTranslate(RwFrame* frame, const RwV3d* v, RwOpCombineType combine);
RwFrame* RwFrameScale(RwFrame* frame, const RwV3d* v, RwOpCombineType combine);
RwFrame* RwFrameRotate(RwFrame* frame, const RwV3d* axis, float angle, RwOpCombineType combine);
RpAtomic* RpAtomicSetFrame(RpAtomic* atomic, RwFrame* frame);
float GetDayNightBalance();
void DeActivateDirectional();
void SetAmbientColours(RwRGBAReal* colour);
void SetFullAmbient();
int RwRenderStateSet(RwRenderState state, void* value);

// ---- More services shared inside the stand-in ----

// Values the control functions set and the game's routines hand back.
extern float game_day_night_balance;
extern uint32_t game_init3_result;
extern uint32_t game_pass_time_result;

// Back to the values at load (data.cpp), the render and lighting state (render.cpp), the hook
// slots and patches (code_image.cpp, clouds.cpp).
void game_data_reset();
void game_render_reset();
void game_image_reset();
void game_patches_reset();

// Code offsets from the image base that belong to the one game build the module is made for.
enum : uintptr_t {
    GAME_IMAGE_SIZE = 0x680000,
    GAME_SLOT_INIT3 = 0x6742F0,
    GAME_SLOT_CLOUDS = 0x672FFC,
    GAME_SLOT_PASS_TIME = 0x66F620,
    GAME_CLOUDS_BODY = 0x59EF00,  // the clouds routine's parts start here
};

// The address a dispatch slot holds, and a code address's offset check.
void* game_slot_get(uintptr_t offset);
int game_in_image(uintptr_t address);

// The original routines that the slots hold at load.
uint32_t game_init3_original(void* arg);
void game_clouds_original();
uint32_t game_pass_time_original(uint32_t amount);

// ---- Streams, the clump reader and texture databases (stream.cpp, clump_read.cpp, texdb.cpp) ----

enum RwStreamType {
    rwNASTREAM = 0,
    rwSTREAMFILE = 1,
    rwSTREAMFILENAME = 2,
    rwSTREAMMEMORY = 3,
};

enum RwStreamAccessType {
    rwNASTREAMACCESS = 0,
    rwSTREAMREAD = 1,
    rwSTREAMWRITE = 2,
    rwSTREAMAPPEND = 3,
};

// A read stream over a file read whole into memory when it is opened.
struct RwStream {
    uint8_t* data;
    uint32_t size;
    uint32_t position;  // never beyond size
};

RwStream* RwStreamOpen(RwStreamType type, RwStreamAccessType access, const void* name);
int RwStreamFindChunk(RwStream* stream, unsigned int type, unsigned int* length, unsigned int* version);
int RwStreamClose(RwStream* stream, void* data);
RpClump* RpClumpStreamRead(RwStream* stream);
RpAtomic* GetFirstAtomic(RpClump* clump);

// The game's values: DF_Default picks one of the others by what the graphics chip takes.
enum TextureDatabaseFormat {
    DF_UNC = 0,
    DF_DXT = 1,
    DF_360 = 2,
    DF_PS3 = 3,
    DF_PVR = 4,
    DF_ETC = 5,
    DF_Default = 6,
};

// Only the static members are the game's interface; a database's contents are texdb.cpp's.
class TextureDatabaseRuntime {
public:
    static TextureDatabaseRuntime* Load(const char* name, bool fullyLoad, TextureDatabaseFormat format);
    static void Register(TextureDatabaseRuntime* database);
    static void Unregister(TextureDatabaseRuntime* database);
    static RwTexture* GetTexture(const char* name);
};

// RwStreamFindChunk's search without its event, for the clump reader's own lookups of children.
int game_stream_find_chunk(RwStream* stream, uint32_t type, uint32_t* length, uint32_t* version);
// GetTexture's lookup without its event, for the textures of materials read from a stream.
RwTexture* game_texture_find(const char* name);
