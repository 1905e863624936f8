// The geometry of an atomic the game holds (the dome), as the rasterizer draws it.
#pragma once

#include <stdint.h>

namespace sim {

// An atomic's first morph target.
struct MeshData {
    const float* vertices = nullptr;
    int vertexCount = 0;
    const float* uvs = nullptr;
    const uint16_t* triangles = nullptr;
    int triangleCount = 0;
};
// Cached per atomic; callable from any thread.
bool AtomicMesh(const void* atomic, MeshData* out);

}  // namespace sim
