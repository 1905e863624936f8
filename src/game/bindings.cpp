// The binding to the game: libGTASA.so's load address and handle, one global per game datum or
// function the module uses, filled by symbol name through the loader, and the three globals
// through which the hooked routines still run, filled by the loader when it hooks them.
//
// The table below is walked in its order; the module counts as bound only when every row
// resolved, so that no hook or patch ever runs with a null binding.
#include <stdio.h>
#include <string.h>

#include "game/game.h"
#include "loader/loader.h"
#include "sdk/sdk.h"

uintptr_t pGTASA;  // load address of libGTASA.so; 0 until bound
void* hGTASA;      // symbol lookup handle of libGTASA.so
bool gameBound;    // every row of the binding table resolved

CCamera* TheCamera;
float* ms_fTimeScale;
float* ms_fTimeStep;
float* UnderWaterness;
float* InterpolationValue;
float* Wind;
uint16_t* NewWeatherType;
uint16_t* OldWeatherType;
uint16_t* ForcedWeatherType;
uint8_t* ms_nGameClockMonths;
uint32_t* m_bExtraColourOn;
int32_t* m_CurrentStoredValue;
uint16_t* WeatherRegion;
CColourSet* m_CurrentColours;
RwV3d* m_VectorToSun;
uint8_t* m_aCheatsActive;

RpAtomic* (*AtomicDefaultRenderCallBack)(RpAtomic* atomic);
RwStream* (*RwStreamOpen)(RwStreamType type, RwStreamAccessType access, const void* name);
int (*RwStreamFindChunk)(RwStream* stream, uint32_t type, uint32_t* lengthOut, uint32_t* versionOut);
RpClump* (*RpClumpStreamRead)(RwStream* stream);
int (*RwStreamClose)(RwStream* stream, void* data);
RpAtomic* (*GetFirstAtomic)(RpClump* clump);
RwFrame* (*RwFrameCreate)();
RpAtomic* (*RpAtomicSetFrame)(RpAtomic* atomic, RwFrame* frame);
void (*RenderAtomicWithAlpha)(RpAtomic* atomic, int alpha);
RwFrame* (*RwFrameUpdateObjects)(RwFrame* frame);
float (*GetDayNightBalance)();
RwFrame* (*RwFrameTranslate)(RwFrame* frame, const RwV3d* v, RwOpCombineType combine);
RwFrame* (*RwFrameScale)(RwFrame* frame, const RwV3d* v, RwOpCombineType combine);
RwFrame* (*RwFrameRotate)(RwFrame* frame, const RwV3d* axis, float angle, RwOpCombineType combine);
TextureDatabaseRuntime* (*TextureDatabaseLoad)(const char* name, bool fullyLoad, TextureDatabaseFormat format);
void (*TextureDatabaseRegister)(TextureDatabaseRuntime* database);
void (*TextureDatabaseUnregister)(TextureDatabaseRuntime* database);
RwTexture* (*TextureDatabaseGetTexture)(const char* name);
void (*DeActivateDirectional)();
void (*SetAmbientColours)(RwRGBAReal* colour);
void (*SetFullAmbient)();
int (*RwRenderStateSet)(RwRenderState state, void* value);

uint32_t (*GameInit3)(void* arg);                // the game's own stage; null until hooked
void (*RenderClouds)();                          // the game's own clouds; null until hooked
uint32_t (*GameLogicPassTime)(uint32_t amount);  // the game's own time passing; null until hooked

struct GameBinding {
    const char* symbol;  // mangled name, passed to the lookup exactly as written
    void* global;        // the pointer-sized global that receives the address
};

// Lookup order is part of the module's behaviour towards the loader.
static const GameBinding gameBindings[] = {
    {"TheCamera", &TheCamera},
    {"_Z27AtomicDefaultRenderCallBackP8RpAtomic", &AtomicDefaultRenderCallBack},
    {"_ZN6CTimer13ms_fTimeScaleE", &ms_fTimeScale},
    {"_ZN6CTimer12ms_fTimeStepE", &ms_fTimeStep},
    {"_ZN8CWeather14UnderWaternessE", &UnderWaterness},
    {"_ZN8CWeather18InterpolationValueE", &InterpolationValue},
    {"_ZN8CWeather4WindE", &Wind},
    {"_ZN8CWeather14NewWeatherTypeE", &NewWeatherType},
    {"_ZN8CWeather14OldWeatherTypeE", &OldWeatherType},
    {"_ZN8CWeather17ForcedWeatherTypeE", &ForcedWeatherType},
    {"_ZN6CClock19ms_nGameClockMonthsE", &ms_nGameClockMonths},
    {"_ZN10CTimeCycle16m_bExtraColourOnE", &m_bExtraColourOn},
    {"_ZN10CTimeCycle20m_CurrentStoredValueE", &m_CurrentStoredValue},
    {"_ZN8CWeather13WeatherRegionE", &WeatherRegion},
    {"_ZN10CTimeCycle16m_CurrentColoursE", &m_CurrentColours},
    {"_ZN10CTimeCycle13m_VectorToSunE", &m_VectorToSun},
    {"_ZN6CCheat15m_aCheatsActiveE", &m_aCheatsActive},
    {"_Z12RwStreamOpen12RwStreamType18RwStreamAccessTypePKv", &RwStreamOpen},
    {"_Z17RwStreamFindChunkP8RwStreamjPjS1_", &RwStreamFindChunk},
    {"_Z17RpClumpStreamReadP8RwStream", &RpClumpStreamRead},
    {"_Z13RwStreamCloseP8RwStreamPv", &RwStreamClose},
    {"_Z14GetFirstAtomicP7RpClump", &GetFirstAtomic},
    {"_Z13RwFrameCreatev", &RwFrameCreate},
    {"_Z16RpAtomicSetFrameP8RpAtomicP7RwFrame", &RpAtomicSetFrame},
    {"_ZN18CVisibilityPlugins21RenderAtomicWithAlphaEP8RpAtomici", &RenderAtomicWithAlpha},
    {"_Z20RwFrameUpdateObjectsP7RwFrame", &RwFrameUpdateObjects},
    {"_Z18GetDayNightBalancev", &GetDayNightBalance},
    {"_Z16RwFrameTranslateP7RwFramePK5RwV3d15RwOpCombineType", &RwFrameTranslate},
    {"_Z12RwFrameScaleP7RwFramePK5RwV3d15RwOpCombineType", &RwFrameScale},
    {"_Z13RwFrameRotateP7RwFramePK5RwV3df15RwOpCombineType", &RwFrameRotate},
    {"_ZN22TextureDatabaseRuntime4LoadEPKcb21TextureDatabaseFormat", &TextureDatabaseLoad},
    {"_ZN22TextureDatabaseRuntime8RegisterEPS_", &TextureDatabaseRegister},
    {"_ZN22TextureDatabaseRuntime10UnregisterEPS_", &TextureDatabaseUnregister},
    {"_ZN22TextureDatabaseRuntime10GetTextureEPKc", &TextureDatabaseGetTexture},
    {"_Z21DeActivateDirectionalv", &DeActivateDirectional},
    {"_Z17SetAmbientColoursP10RwRGBAReal", &SetAmbientColours},
    {"_Z14SetFullAmbientv", &SetFullAmbient},
    {"_Z16RwRenderStateSet13RwRenderStatePv", &RwRenderStateSet},
};

static_assert(sizeof(gameBindings) / sizeof(gameBindings[0]) == 38, "38 game bindings");

void BindGame() {
    pGTASA = qrv->FindLibraryBase("libGTASA.so");
    hGTASA = qrv->OpenLibraryHandle("libGTASA.so");
    if (pGTASA == 0 || hGTASA == nullptr) {
        logger->Error("libGTASA.so not found: the game is not hooked");
        return;
    }

    // Names of the symbols that did not resolve, cut at the buffer's end like any log line.
    char missing[768];
    size_t missingLength = 0;
    missing[0] = '\0';
    for (const GameBinding& binding : gameBindings) {
        uintptr_t address = qrv->ResolveSymbol(hGTASA, binding.symbol);
        // Every global of the table is one pointer wide; the address is stored as returned.
        memcpy(binding.global, &address, sizeof(address));
        if (address == 0 && missingLength < sizeof(missing) - 1) {
            int written = snprintf(missing + missingLength, sizeof(missing) - missingLength, "%s%s",
                                   missingLength == 0 ? "" : " ", binding.symbol);
            if (written > 0) missingLength += (size_t)written;
        }
    }

    gameBound = missing[0] == '\0';
    if (!gameBound) logger->Error("libGTASA.so lacks symbols, the game is not hooked: %s", missing);
}
