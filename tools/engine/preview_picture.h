// The batch preview's picture, where both front-ends start from: its size and its view's angles,
// and the sizes the engine draws at all. Constants only, so that the studio's native server holds
// the same numbers as the 32-bit programs that draw.
#pragma once

namespace sim {

// A picture's side, in pixels: below 16 there is no sky to see, above 8192 a picture takes more
// than a quarter of a gigabyte.
constexpr int kPictureSideMin = 16;
constexpr int kPictureSideMax = 8192;

// The previews' size, and their view: towards the horizon along +Y, turned up by 20 degrees,
// with a vertical field of view of 70 degrees.
constexpr int kPreviewWidth = 640;
constexpr int kPreviewHeight = 360;
constexpr float kPreviewPitchDegrees = 20.0f;
constexpr float kPreviewFovDegrees = 70.0f;

// The clock times the batch run takes its previews at unless told others (HH:MM, by commas): the
// night, the sunrise, the day's weathers and the dive, the dusk and the city at night.
constexpr const char* kPreviewTimes = "01:00,05:50,08:30,10:45,12:00,13:41,16:30,19:45,20:45,23:45";

}  // namespace sim
