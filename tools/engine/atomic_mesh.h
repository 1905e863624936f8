// The geometry of an atomic the game holds (the dome), as the rasterizer draws it.
#pragma once

#include "pass.h"

namespace sim {

// An atomic's first morph target. Cached per atomic; callable from any thread.
bool AtomicMesh(const void* atomic, Mesh* out);

}  // namespace sim
