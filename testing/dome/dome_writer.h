// Writes RenderWare clump files of one atomic: a textured hemisphere dome, the sky's model.
#pragma once

#include <stdint.h>
#include <vector>

// The clump file's bytes: one frame, one geometry of a hemisphere of `segments` steps around and
// segments / 2 steps from the horizon to the top, with texture coordinates, one material textured
// with `textureName`, a bounding sphere enclosing every vertex, and one atomic.
std::vector<uint8_t> BuildDomeModel(int segments, const char* textureName);
// The same written to a file; false if it cannot be written.
bool WriteDomeModel(const char* path, int segments, const char* textureName);
