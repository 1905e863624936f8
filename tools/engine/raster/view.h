// The camera the sky is seen with: where it stands and where it looks, and the axes and
// projection a picture of a given size takes from it.
#pragma once

namespace sim {

// The camera stands at `position` and looks along +Y turned right by `yawDegrees` about +Z (towards
// +X) and up by `pitchDegrees`; +Z is up.
struct View {
    float position[3] = {0.0f, 0.0f, 0.0f};
    float yawDegrees = 0.0f;
    float pitchDegrees = 20.0f;
    float fovYDegrees = 70.0f;
    float nearDistance = 0.5f;
};

// A view's axes in the world, and its projection onto a width x height picture.
struct Basis {
    float right[3], up[3], forward[3];
    float focal;  // pixels per unit of tangent
    float cx, cy;
};

Basis MakeBasis(const View& view, int width, int height);

// Unit view ray through the point (px, py) of a width x height picture (pixel centres at +0.5).
void ViewRay(const View& view, int width, int height, float px, float py, float out[3]);

}  // namespace sim
