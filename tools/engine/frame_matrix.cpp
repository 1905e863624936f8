#include "frame_matrix.h"

#include <math.h>

namespace sim {

void MatrixRotationScale(const float m[4][3], float* rotation, float* scaleXY, float* scaleZ) {
    // Rows are right, up, at: turned about z, the right row is (cos a, sin a, 0) times the scale.
    float rx = m[0][0], ry = m[0][1];
    // In double, as the stand-in game turns its frames: atan2f's last bit differs between C
    // libraries (i386's and armel's glibc), which would make the traces of two builds of the
    // module differ where the module does not.
    float a = (float)(atan2((double)ry, (double)rx) * (180.0 / 3.14159265358979));
    if (a < 0.0f) a += 360.0f;
    *rotation = a;
    *scaleXY = sqrtf(rx * rx + ry * ry + m[0][2] * m[0][2]);
    *scaleZ = sqrtf(m[2][0] * m[2][0] + m[2][1] * m[2][1] + m[2][2] * m[2][2]);
}

}  // namespace sim
