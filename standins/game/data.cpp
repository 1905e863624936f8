// The game's exported data: timer, weather, clock, time cycle, cheats and the camera.
//
// Defined as the game's own class members so that their symbols carry the names the module looks
// up. Every value starts from game_data_reset(), which the library runs when it is loaded.
#include <string.h>

#include "engine.h"

float CTimer::ms_fTimeScale;
float CTimer::ms_fTimeStep;

float CWeather::UnderWaterness;
float CWeather::InterpolationValue;
float CWeather::Wind;
uint16_t CWeather::NewWeatherType;
uint16_t CWeather::OldWeatherType;
uint16_t CWeather::ForcedWeatherType;
uint16_t CWeather::WeatherRegion;

uint8_t CClock::ms_nGameClockMonths;

uint32_t CTimeCycle::m_bExtraColourOn;
int32_t CTimeCycle::m_CurrentStoredValue;
CColourSet CTimeCycle::m_CurrentColours;
RwV3d CTimeCycle::m_VectorToSun[GAME_SUN_VECTORS];

uint8_t CCheat::m_aCheatsActive[GAME_CHEATS];

CCamera TheCamera;

namespace {

CMatrix cameraMatrix;
RwCamera rwCamera;

}  // namespace

void game_data_reset() {
    CTimer::ms_fTimeScale = 1.0f;
    CTimer::ms_fTimeStep = 1.0f;

    CWeather::UnderWaterness = 0.0f;
    CWeather::InterpolationValue = 0.0f;
    CWeather::Wind = 0.0f;
    CWeather::NewWeatherType = 0;
    CWeather::OldWeatherType = 0;
    CWeather::ForcedWeatherType = 0;
    CWeather::WeatherRegion = 0;

    CClock::ms_nGameClockMonths = 1;

    CTimeCycle::m_bExtraColourOn = 0;
    // Not the first entry, so that a reader ignoring the index reads a wrong height.
    CTimeCycle::m_CurrentStoredValue = 5;
    memset(&CTimeCycle::m_CurrentColours, 0, sizeof CTimeCycle::m_CurrentColours);
    const int16_t sky[6] = {60, 90, 140, 110, 140, 180};
    memcpy(CTimeCycle::m_CurrentColours.sky, sky, sizeof sky);
    for (int i = 0; i < GAME_SUN_VECTORS; i++) CTimeCycle::m_VectorToSun[i] = RwV3d{0.0f, 0.6f, -0.75f};
    CTimeCycle::m_VectorToSun[CTimeCycle::m_CurrentStoredValue] = RwV3d{0.0f, 0.6f, 0.5f};

    memset(CCheat::m_aCheatsActive, 0, sizeof CCheat::m_aCheatsActive);

    memset(&TheCamera, 0, sizeof TheCamera);
    memset(&rwCamera, 0, sizeof rwCamera);
    rwCamera.farPlane = 1500.0f;
    TheCamera.rwCamera = &rwCamera;
    TheCamera.matrix = &cameraMatrix;
    gtasa_set_camera_position(0.0f, 0.0f, 0.0f, 1);
    TheCamera.gateValue = 0.0f;
}

extern "C" void gtasa_set_camera_position(float x, float y, float z, int withMatrix) {
    memset(&cameraMatrix, 0, sizeof cameraMatrix);
    cameraMatrix.right.x = 1.0f;
    cameraMatrix.up.y = 1.0f;
    cameraMatrix.at.z = 1.0f;
    if (withMatrix) {
        cameraMatrix.pos = RwV3d{x, y, z};
        TheCamera.matrix = &cameraMatrix;
        TheCamera.placementPos = RwV3d{x + 1000.0f, y + 2000.0f, z + 3000.0f};
    } else {
        TheCamera.matrix = nullptr;
        TheCamera.placementPos = RwV3d{x, y, z};
    }
}

extern "C" void gtasa_set_far_clip(float farClip) { TheCamera.rwCamera->farPlane = farClip; }
