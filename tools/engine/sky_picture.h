// The sky picture of a frame: the module's draws rasterized pass by pass in the order drawn over
// the day's gradient, seen from the camera, with the caption the previews carry.
#pragma once

#include <string>

#include "daymodel.h"
#include "frame_draws.h"
#include "image.h"
#include "playback.h"
#include "preview_picture.h"
#include "view.h"

namespace sim {

// The previews' view: from the camera towards the horizon along +Y, turned up and as wide as
// preview_picture.h says.
View PreviewView();

// The sky of one frame in `view`: the day's gradient behind, then every draw in its order.
Image DrawSky(const FrameDraws& draws, const DayValues& day, float farClip, const View& view, int width, int height);
// The same into `image`, whose storage is kept.
void DrawSky(const FrameDraws& draws, const DayValues& day, float farClip, const View& view, int width, int height,
             Image* image);

// The caption of a state: clock, weather (and the cross-fade), region, under water.
std::string CaptionText(const GameState& state);
// Draws the caption in the picture's lower left corner.
void Caption(Image* image, const std::string& text);

}  // namespace sim
