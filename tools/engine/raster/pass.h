// One draw of a mesh, as the game made it: the mesh, its frame matrix, texture, opacity, lighting
// and fog.
#pragma once

#include <stdint.h>

#include "image.h"

namespace sim {

// A triangle mesh as the game holds it: x, y, z per vertex, u, v per vertex (may be null),
// three vertex indices per triangle.
struct Mesh {
    const float* vertices = nullptr;
    int vertexCount = 0;
    const float* uvs = nullptr;
    const uint16_t* triangles = nullptr;
    int triangleCount = 0;
};

// RGBA8 texels, rows from the top; a null `rgba` samples as opaque white.
struct Texels {
    const uint8_t* rgba = nullptr;
    int width = 0;
    int height = 0;
};

enum FogType { kFogOff = 0, kFogLinear = 1, kFogExponential = 2, kFogExponentialSquared = 3 };

// One draw of a mesh.
struct Pass {
    float matrix[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};  // right, up, at, pos
    Texels texture;
    float alpha = 255.0f;                   // opacity of the draw, 0..255
    float ambient[3] = {1.0f, 1.0f, 1.0f};  // lighting colour that multiplies the texel
    int fogType = kFogOff;                  // RenderWare's fog type; 0 = fog disabled
    float fogDensity = 0.0f;
    float fogUnit = 100.0f;  // exponential fog: the distance that counts as 1
    float fogEnd = 1000.0f;  // linear fog: where it is complete (far clip)
    Rgb fogColour = {0, 0, 0};
    bool nearest = false;  // nearest texel instead of bilinear filtering
};

}  // namespace sim
