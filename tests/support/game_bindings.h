// The game's data and functions the module binds, in the order it looks them up: the symbol
// string it passes and the module global that receives the address. Shared by the suites that
// check the binding from the loader's and the game's side.
#pragma once

struct Binding {
    const char* symbol;  // looked up exactly so
    const char* global;  // the module global that receives the address
};

inline const Binding kGameBindings[38] = {
    {"TheCamera", "TheCamera"},
    {"_Z27AtomicDefaultRenderCallBackP8RpAtomic", "AtomicDefaultRenderCallBack"},
    {"_ZN6CTimer13ms_fTimeScaleE", "ms_fTimeScale"},
    {"_ZN6CTimer12ms_fTimeStepE", "ms_fTimeStep"},
    {"_ZN8CWeather14UnderWaternessE", "UnderWaterness"},
    {"_ZN8CWeather18InterpolationValueE", "InterpolationValue"},
    {"_ZN8CWeather4WindE", "Wind"},
    {"_ZN8CWeather14NewWeatherTypeE", "NewWeatherType"},
    {"_ZN8CWeather14OldWeatherTypeE", "OldWeatherType"},
    {"_ZN8CWeather17ForcedWeatherTypeE", "ForcedWeatherType"},
    {"_ZN6CClock19ms_nGameClockMonthsE", "ms_nGameClockMonths"},
    {"_ZN10CTimeCycle16m_bExtraColourOnE", "m_bExtraColourOn"},
    {"_ZN10CTimeCycle20m_CurrentStoredValueE", "m_CurrentStoredValue"},
    {"_ZN8CWeather13WeatherRegionE", "WeatherRegion"},
    {"_ZN10CTimeCycle16m_CurrentColoursE", "m_CurrentColours"},
    {"_ZN10CTimeCycle13m_VectorToSunE", "m_VectorToSun"},
    {"_ZN6CCheat15m_aCheatsActiveE", "m_aCheatsActive"},
    {"_Z12RwStreamOpen12RwStreamType18RwStreamAccessTypePKv", "RwStreamOpen"},
    {"_Z17RwStreamFindChunkP8RwStreamjPjS1_", "RwStreamFindChunk"},
    {"_Z17RpClumpStreamReadP8RwStream", "RpClumpStreamRead"},
    {"_Z13RwStreamCloseP8RwStreamPv", "RwStreamClose"},
    {"_Z14GetFirstAtomicP7RpClump", "GetFirstAtomic"},
    {"_Z13RwFrameCreatev", "RwFrameCreate"},
    {"_Z16RpAtomicSetFrameP8RpAtomicP7RwFrame", "RpAtomicSetFrame"},
    {"_ZN18CVisibilityPlugins21RenderAtomicWithAlphaEP8RpAtomici", "RenderAtomicWithAlpha"},
    {"_Z20RwFrameUpdateObjectsP7RwFrame", "RwFrameUpdateObjects"},
    {"_Z18GetDayNightBalancev", "GetDayNightBalance"},
    {"_Z16RwFrameTranslateP7RwFramePK5RwV3d15RwOpCombineType", "RwFrameTranslate"},
    {"_Z12RwFrameScaleP7RwFramePK5RwV3d15RwOpCombineType", "RwFrameScale"},
    {"_Z13RwFrameRotateP7RwFramePK5RwV3df15RwOpCombineType", "RwFrameRotate"},
    {"_ZN22TextureDatabaseRuntime4LoadEPKcb21TextureDatabaseFormat", "TextureDatabaseLoad"},
    {"_ZN22TextureDatabaseRuntime8RegisterEPS_", "TextureDatabaseRegister"},
    {"_ZN22TextureDatabaseRuntime10UnregisterEPS_", "TextureDatabaseUnregister"},
    {"_ZN22TextureDatabaseRuntime10GetTextureEPKc", "TextureDatabaseGetTexture"},
    {"_Z21DeActivateDirectionalv", "DeActivateDirectional"},
    {"_Z17SetAmbientColoursP10RwRGBAReal", "SetAmbientColours"},
    {"_Z14SetFullAmbientv", "SetFullAmbient"},
    {"_Z16RwRenderStateSet13RwRenderStatePv", "RwRenderStateSet"},
};
