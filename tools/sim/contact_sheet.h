// The run's contact sheet: small skies across the run, each with its clock and weather.
#pragma once

#include <string>
#include <vector>

#include "image.h"
#include "playback.h"

namespace sim {

struct Thumb {
    Image image;
    GameState state;
};

// The thumbs of `tw` x `th` in rows of six under `title`.
Image ContactSheet(const std::vector<Thumb>& thumbs, int tw, int th, const std::string& title);

}  // namespace sim
