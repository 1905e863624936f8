// What every dome the game reads must hold, checked on its triangles as the stand-in game keeps
// them: three float positions a vertex, three 16-bit vertex indices a triangle.
#pragma once

#include <gtest/gtest.h>

#include <stdint.h>

// Seen from the centre, every triangle faces it (its right-hand normal points inward, so the sky
// is drawn on the inside of the dome) and none has shrunk to a line.
inline void ExpectTrianglesFaceTheCentre(const float* v, const uint16_t* tri, int triangleCount) {
    for (int t = 0; t < triangleCount; t++) {
        const float* a = v + 3 * tri[3 * t];
        const float* b = v + 3 * tri[3 * t + 1];
        const float* c = v + 3 * tri[3 * t + 2];
        double e[3], f[3], centroid[3];
        for (int k = 0; k < 3; k++) {
            e[k] = (double)b[k] - a[k];
            f[k] = (double)c[k] - a[k];
            centroid[k] = ((double)a[k] + b[k] + c[k]) / 3.0;
        }
        double n[3] = {e[1] * f[2] - e[2] * f[1], e[2] * f[0] - e[0] * f[2], e[0] * f[1] - e[1] * f[0]};
        EXPECT_GT(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 0.0) << "triangle " << t;
        EXPECT_LT(n[0] * centroid[0] + n[1] * centroid[1] + n[2] * centroid[2], 0.0) << "triangle " << t;
    }
}
