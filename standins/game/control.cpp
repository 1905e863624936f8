// The control side: tests and tools set the game's values directly, as the running game would
// have left them.
#include "engine.h"

// Also runs when the library is loaded, from the constructor in code_image.cpp. Clearing the
// events last leaves the list empty whatever the resets before it record; event pointers handed
// out earlier are then invalid.
extern "C" void gtasa_reset(void) {
    game_data_reset();
    game_render_reset();
    game_image_reset();
    game_patches_reset();
    gtasa_events_clear();
}

extern "C" void gtasa_set_weather(uint16_t oldType, uint16_t newType, uint16_t forcedType, float interpolation) {
    CWeather::OldWeatherType = oldType;
    CWeather::NewWeatherType = newType;
    CWeather::ForcedWeatherType = forcedType;
    CWeather::InterpolationValue = interpolation;
}

extern "C" void gtasa_set_weather_region(uint16_t region) { CWeather::WeatherRegion = region; }

extern "C" void gtasa_set_wind(float wind) { CWeather::Wind = wind; }

extern "C" void gtasa_set_under_waterness(float value) { CWeather::UnderWaterness = value; }

extern "C" void gtasa_set_timer(float timeStep, float timeScale) {
    CTimer::ms_fTimeStep = timeStep;
    CTimer::ms_fTimeScale = timeScale;
}

extern "C" void gtasa_set_month(uint8_t month) { CClock::ms_nGameClockMonths = month; }

extern "C" void gtasa_set_colours(const int16_t c1to6[6]) {
    // Entries 0 to 2 are the sky top's r, g, b and 3 to 5 the bottom's, so c1to6[3] is the bottom
    // red.
    for (int i = 0; i < 6; i++) CTimeCycle::m_CurrentColours.sky[i] = c1to6[i];
}

extern "C" void gtasa_set_sun_height(float height) {
    // Only the entry in use changes, number 5 after a reset; its x and y stay, so the vector is
    // not renormalised.
    CTimeCycle::m_VectorToSun[CTimeCycle::m_CurrentStoredValue].z = height;
}

extern "C" void gtasa_set_extra_colour(uint32_t on) { CTimeCycle::m_bExtraColourOn = on; }

extern "C" void gtasa_set_cheat(int index, uint8_t on) {
    // Indices outside 0 to 110 are ignored.
    if (index >= 0 && index < GAME_CHEATS) CCheat::m_aCheatsActive[index] = on;
}

extern "C" void gtasa_set_camera_gate(float value) { TheCamera.gateValue = value; }

extern "C" void gtasa_set_day_night_balance(float value) { game_day_night_balance = value; }

// Seen only when the original routine runs; a hook that does not call it returns its own value.
extern "C" void gtasa_set_init3_result(uint32_t result) { game_init3_result = result; }

extern "C" void gtasa_set_pass_time_result(uint32_t result) { game_pass_time_result = result; }
