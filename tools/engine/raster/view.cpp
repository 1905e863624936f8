/*
 * Turns a camera's angles and a picture's size into world axes and a pinhole projection, and sends
 * picture points back out as world directions. ViewRay builds the basis anew on each call.
 */
#include "view.h"

#include <math.h>

namespace sim {

namespace {

const float kDegrees = 3.14159265358979f / 180.0f;

void Ray(const Basis& b, float px, float py, float out[3]) {
    float x = (px - b.cx) / b.focal;
    // Picture rows count downwards while up is positive, hence the minus.
    float y = -(py - b.cy) / b.focal;
    float len = sqrtf(x * x + y * y + 1.0f);
    for (int k = 0; k < 3; k++) out[k] = (b.right[k] * x + b.up[k] * y + b.forward[k]) / len;
}

}  // namespace

Basis MakeBasis(const View& view, int width, int height) {
    Basis b;
    float p = view.pitchDegrees * kDegrees;
    // Without a turn, exactly the axes along +Y: every picture of the previews' view keeps its bits.
    float cy = 1.0f, sy = 0.0f;
    if (view.yawDegrees != 0.0f) {
        cy = cosf(view.yawDegrees * kDegrees);
        sy = sinf(view.yawDegrees * kDegrees);
    }
    float cp = cosf(p), sp = sinf(p);
    b.right[0] = cy;
    // Subtracting from zero gives +0 where a plain minus would give -0 without a turn.
    b.right[1] = 0.0f - sy;
    b.right[2] = 0.0f;
    b.forward[0] = sy * cp;
    b.forward[1] = cy * cp;
    b.forward[2] = sp;
    // up = right x forward
    b.up[0] = 0.0f - sy * sp;
    b.up[1] = 0.0f - cy * sp;
    b.up[2] = cp;
    // For a height of 200 and a 90 degree field of view this is 100 / tan(45°), or 100 pixels.
    b.focal = (height * 0.5f) / tanf(view.fovYDegrees * 0.5f * kDegrees);
    b.cx = width * 0.5f;
    b.cy = height * 0.5f;
    return b;
}

void ViewRay(const View& view, int width, int height, float px, float py, float out[3]) {
    Ray(MakeBasis(view, width, height), px, py, out);
}

}  // namespace sim
