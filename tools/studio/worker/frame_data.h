// One played frame as the worker's processes hand it on: the scenario's state, the day's values
// and the module's draws, by value. Every process of the worker is a fork of the one that loaded
// the module, so the meshes and textures the draws point at lie at the same addresses in each.
#pragma once

#include <string>

#include "daymodel.h"
#include "frame_draws.h"
#include "playback.h"

namespace studio {

struct FrameData {
    long frame = -1;
    sim::GameState state;
    long skipped = 0;
    sim::DayValues day;
    sim::FrameDraws draws;
};

// The header fields and the payload of a frame's message.
std::string FrameHeader(const FrameData& data);
std::string FramePayload(const FrameData& data);
// Reads them back; false when they do not fit together.
bool ReadFrame(const std::string& header, const std::string& payload, FrameData* out);

}  // namespace studio
