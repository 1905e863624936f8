// The frame target's input, run by the fuzz target and by the worst-frame count (bench/): game
// values, time passed and frames, checked after every frame (frame_input.cpp says what).
//
// Input: a header, then steps of at most 48 frames.
// - header: a byte (bit 0 skyboxDrawAfter; bit 1 set: wind does not turn the sky; bits 2-3 the fog
//   type 2 ^ value; bit 4: the fog type as a U32 follows; bit 5: the 12 float tunables follow, in
//   the order of frame_input.cpp), then the calendar second (U32).
// - step: a mask (U16); for each bit set, in this order, the values of the game it sets:
//   0x0001 weathers: old, new, forced (a byte below 200 gives the type byte % 25, else a U16
//          follows), interpolation (F); 0x0002 region (a byte below 200 gives byte % 8, else U16);
//   0x0004 wind (F); 0x0008 water (F); 0x0010 time step, time scale (F, F); 0x0020 month (U8);
//   0x0040 colours (a byte of 200 or more: six U16 follow, else six U8); 0x0080 sun height (F);
//   0x0100 extra colour (a byte below 200 gives byte & 1, else U32); 0x0200 sky-spin cheat (U8);
//   0x0400 camera x, y, z (F) and whether it has a matrix (U8 & 1); 0x0800 far clip (F);
//   0x1000 camera gate (F); 0x2000 day/night balance (F); 0x4000 time passed (U8 % 4 times, each
//   an amount: a byte below 9 picks one of 0, 1, 2, 10, 100, 1000, 60000, 2^31 - 1, 2^32 - 1,
//   below 200 gives byte * 37, else U32); 0x8000 seconds the clock moves on (U8).
//   Then one frame is rendered.
// F is a float as fuzz::Reader::Float reads it (a byte of 224 or more, then its bits as a U32).
// Numbers are little-endian; past the end every read gives zeros.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <time.h>

#include <vector>

namespace frame_input {

// What the executable that runs the inputs provides.
void SetClock(time_t second);        // the calendar second of the module's time() from now on
void RenderFrame();                  // one rendered frame: the game's clouds hook
uint32_t PassTime(uint32_t amount);  // the game passing time through its time hook

// Loads the module once per process, with the sample sky.
void Load();
// Runs one input from the sky as the game's third stage left it; a broken check aborts.
void Run(const uint8_t* data, size_t size);

// Writes an input of this form, for crafted cases.
class Writer {
public:
    // The header: the byte, the fog type when bit 4 is set, the tunables when bit 5 is set
    // (`tunables` then holds 12), and the calendar second.
    Writer(uint8_t header, int32_t fogType, const float* tunables, uint32_t second);

    // The values of the next step; Frame() writes the step.
    Writer& Weather(uint16_t oldType, uint16_t newType, uint16_t forced, float interpolation);
    Writer& Region(uint16_t region);
    Writer& Wind(float wind);
    Writer& Water(float underWaterness);
    Writer& Timer(float timeStep, float timeScale);
    Writer& Month(uint8_t month);
    Writer& Colours(const int16_t colours[6]);
    Writer& SunHeight(float height);
    Writer& ExtraColour(uint32_t on);
    Writer& Cheat(uint8_t on);
    Writer& Camera(float x, float y, float z, bool matrix);
    Writer& FarClip(float farClip);
    Writer& Gate(float gate);
    Writer& DayNight(float balance);
    Writer& PassTime(const std::vector<uint32_t>& amounts);  // at most 3
    Writer& Tick(uint8_t seconds);
    Writer& Frame();

    const std::vector<uint8_t>& Bytes() const { return bytes_; }

private:
    std::vector<uint8_t>& Field(uint16_t bit);
    std::vector<uint8_t> bytes_;
    std::vector<uint8_t> fields_[16];
    uint16_t mask_ = 0;
};

}  // namespace frame_input
