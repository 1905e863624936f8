// What a frame matrix the module hands the game says: its turn about z and its scales.
#pragma once

namespace sim {

// The rotation (degrees, 0 to 360) and scales of a frame matrix built as rotate, scale, translate.
void MatrixRotationScale(const float m[4][3], float* rotation, float* scaleXY, float* scaleZ);

}  // namespace sim
