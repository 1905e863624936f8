// The game as the module sees it: the RenderWare and game layouts it reads, the bound game data
// and functions, and the hooked routines.
//
// Every layout holds only the fields the module touches, padding named by offset; the offsets are
// those of the 32-bit game build and are asserted below on 32-bit builds.
//
// The module's exported interface: every variable and function declared extern here is exported;
// exports.map (written at build time from src/exports.map.in) lists them and the artifact check
// holds the Android library to that list, so a name or its type changes only with both.
#pragma once

#include <stddef.h>
#include <stdint.h>

// ---- RenderWare types, as published ----

struct RwV3d {
    float x, y, z;
};

struct RwRGBAReal {
    float red, green, blue, alpha;
};

struct RwRGBA {
    uint8_t red, green, blue, alpha;
};

struct RwTexture {
    uint8_t pad_0x00[0x50];
    uint32_t filterAddressing;  // 0x50: filter mode in the low byte, U and V addressing above
};

struct RpMaterial {
    RwTexture* texture;  // 0x00
    RwRGBA color;        // 0x04: alpha byte at 0x07
};

struct RpGeometry {
    uint8_t pad_0x00[0x08];
    uint32_t flags;  // 0x08: rpGEOMETRY* flags
    uint8_t pad_0x0C[0x14];
    RpMaterial** materials;  // 0x20: the material list's array of material pointers
    int32_t numMaterials;    // 0x24: the material list's count
};

struct RpAtomic;
typedef RpAtomic* (*RpAtomicCallBackRender)(RpAtomic* atomic);

struct RpAtomic {
    uint8_t pad_0x00[0x18];
    RpGeometry* geometry;  // 0x18
    uint8_t pad_0x1C[0x0C];
    float boundingRadius;  // 0x28: radius of the bounding sphere
    uint8_t pad_0x2C[0x1C];
    RpAtomicCallBackRender renderCallBack;  // 0x48
};

struct RwCamera {
    uint8_t pad_0x00[0x84];
    float farPlane;  // 0x84: far clip distance
};

struct RwFrame;
struct RwStream;
struct RpClump;
struct TextureDatabaseRuntime;

enum RwOpCombineType : int32_t {
    rwCOMBINEREPLACE = 0,
    rwCOMBINEPRECONCAT = 1,
};

enum RwStreamType : int32_t { rwSTREAMFILENAME = 2 };
enum RwStreamAccessType : int32_t { rwSTREAMREAD = 1 };

enum RwRenderState : int32_t {
    rwRENDERSTATEVERTEXALPHAENABLE = 12,
    rwRENDERSTATEFOGENABLE = 14,
    rwRENDERSTATEFOGTYPE = 16,
    rwRENDERSTATEFOGDENSITY = 17,
};

// The game's texture database formats; the module only knows the one value it loads its own
// database with, which the game's Load takes as it comes.
enum TextureDatabaseFormat : int32_t {};
const TextureDatabaseFormat SKY_DATABASE_FORMAT = (TextureDatabaseFormat)1;

const uint32_t rwID_CLUMP = 0x10;
const uint32_t rpGEOMETRYMODULATEMATERIALCOLOR = 0x40;
const uint32_t rwFILTERLINEAR = 2;

// ---- Game types ----

// The game's weather types index the sky slots; 16-bit in every game datum that holds one.
enum eWeatherType : uint16_t {};

struct CMatrix {
    uint8_t pad_0x00[0x30];
    RwV3d pos;  // 0x30
};

struct CCamera {
    uint8_t pad_0x00[0x04];
    RwV3d placementPos;  // 0x04: position while the camera has no matrix
    uint8_t pad_0x10[0x04];
    CMatrix* matrix;  // 0x14: null when the placement position holds
    uint8_t pad_0x18[0x8D8 - 0x18];
    RwCamera* rwCamera;  // 0x8D8
    uint8_t pad_0x8DC[0xB84 - 0x8DC];
    float gateValue;  // 0xB84: above 160 passing time turns the sky directly
};

// The time cycle's current colour set; only the six sky components are read.
struct CColourSet {
    uint8_t pad_0x00[0x24];
    int16_t skyTopRed;       // 0x24: C1
    int16_t skyTopGreen;     // 0x26: C2
    int16_t skyTopBlue;      // 0x28: C3
    int16_t skyBottomRed;    // 0x2A: C4
    int16_t skyBottomGreen;  // 0x2C: C5
    int16_t skyBottomBlue;   // 0x2E: C6
};

const int CHEAT_SKY_SPIN = 19;  // entry of CCheat::m_aCheatsActive read by the rotation

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(offsetof(RwTexture, filterAddressing) == 0x50, "RwTexture layout");
static_assert(offsetof(RpMaterial, texture) == 0x00, "RpMaterial layout");
static_assert(offsetof(RpMaterial, color) == 0x04, "RpMaterial layout");
static_assert(offsetof(RpMaterial, color) + offsetof(RwRGBA, alpha) == 0x07, "RpMaterial alpha");
static_assert(offsetof(RpGeometry, flags) == 0x08, "RpGeometry layout");
static_assert(offsetof(RpGeometry, materials) == 0x20, "RpGeometry layout");
static_assert(offsetof(RpGeometry, numMaterials) == 0x24, "RpGeometry layout");
static_assert(offsetof(RpAtomic, geometry) == 0x18, "RpAtomic layout");
static_assert(offsetof(RpAtomic, boundingRadius) == 0x28, "RpAtomic layout");
static_assert(offsetof(RpAtomic, renderCallBack) == 0x48, "RpAtomic layout");
static_assert(offsetof(RwCamera, farPlane) == 0x84, "RwCamera layout");
static_assert(offsetof(CMatrix, pos) == 0x30, "CMatrix layout");
static_assert(offsetof(CCamera, placementPos) == 0x04, "CCamera layout");
static_assert(offsetof(CCamera, matrix) == 0x14, "CCamera layout");
static_assert(offsetof(CCamera, rwCamera) == 0x8D8, "CCamera layout");
static_assert(offsetof(CCamera, gateValue) == 0xB84, "CCamera layout");
static_assert(offsetof(CColourSet, skyTopRed) == 0x24, "CColourSet layout");
static_assert(offsetof(CColourSet, skyBottomBlue) == 0x2E, "CColourSet layout");
static_assert(sizeof(RwV3d) == 12, "RwV3d is three floats");
#endif

// ---- Library of the game ----

extern uintptr_t pGTASA;  // load address of libGTASA.so, base of the fixed code offsets
extern void* hGTASA;      // handle of libGTASA.so for symbol lookups
extern bool gameBound;    // every binding resolved: hooks and patches may be made

// ---- Bound game data (pointers to the game's variables) ----

extern CCamera* TheCamera;
extern float* ms_fTimeScale;
extern float* ms_fTimeStep;
extern float* UnderWaterness;
extern float* InterpolationValue;
extern float* Wind;
extern uint16_t* NewWeatherType;
extern uint16_t* OldWeatherType;
extern uint16_t* ForcedWeatherType;
extern uint8_t* ms_nGameClockMonths;
extern uint32_t* m_bExtraColourOn;
extern int32_t* m_CurrentStoredValue;
extern uint16_t* WeatherRegion;
extern CColourSet* m_CurrentColours;
extern RwV3d* m_VectorToSun;
extern uint8_t* m_aCheatsActive;

// ---- Bound game functions ----

extern RpAtomic* (*AtomicDefaultRenderCallBack)(RpAtomic* atomic);
extern RwStream* (*RwStreamOpen)(RwStreamType type, RwStreamAccessType access, const void* name);
extern int (*RwStreamFindChunk)(RwStream* stream, uint32_t type, uint32_t* lengthOut, uint32_t* versionOut);
extern RpClump* (*RpClumpStreamRead)(RwStream* stream);
extern int (*RwStreamClose)(RwStream* stream, void* data);
extern RpAtomic* (*GetFirstAtomic)(RpClump* clump);
extern RwFrame* (*RwFrameCreate)();
extern RpAtomic* (*RpAtomicSetFrame)(RpAtomic* atomic, RwFrame* frame);
extern void (*RenderAtomicWithAlpha)(RpAtomic* atomic, int alpha);
extern RwFrame* (*RwFrameUpdateObjects)(RwFrame* frame);
extern float (*GetDayNightBalance)();
extern RwFrame* (*RwFrameTranslate)(RwFrame* frame, const RwV3d* v, RwOpCombineType combine);
extern RwFrame* (*RwFrameScale)(RwFrame* frame, const RwV3d* v, RwOpCombineType combine);
extern RwFrame* (*RwFrameRotate)(RwFrame* frame, const RwV3d* axis, float angle, RwOpCombineType combine);
extern TextureDatabaseRuntime* (*TextureDatabaseLoad)(const char* name, bool fullyLoad, TextureDatabaseFormat format);
extern void (*TextureDatabaseRegister)(TextureDatabaseRuntime* database);
extern void (*TextureDatabaseUnregister)(TextureDatabaseRuntime* database);
extern RwTexture* (*TextureDatabaseGetTexture)(const char* name);
extern void (*DeActivateDirectional)();
extern void (*SetAmbientColours)(RwRGBAReal* colour);
extern void (*SetFullAmbient)();
extern int (*RwRenderStateSet)(RwRenderState state, void* value);

// ---- Hooked game routines, callable as they were ----

extern uint32_t (*GameInit3)(void* arg);
extern void (*RenderClouds)();
extern uint32_t (*GameLogicPassTime)(uint32_t amount);

// Looks up libGTASA.so and every game datum and function; sets gameBound when all resolved,
// else logs one error line naming what is missing.
void BindGame();
