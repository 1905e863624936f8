// Writes RenderWare clump files of one atomic: a textured hemisphere dome, the sky's model.
#pragma once

#include <stdint.h>
#include <vector>

// The clump file's bytes: one frame, one geometry of a hemisphere of `segments` steps around and
// segments / 2 steps from the horizon to the top, with texture coordinates, one material textured
// with `textureName`, a bounding sphere enclosing every vertex, and one atomic. Empty when
// `segments` is below 4 or gives more vertices than 16-bit indices reach, or when the name is
// empty or longer than 31 characters.
std::vector<uint8_t> BuildDomeModel(int segments, const char* textureName);
// The same written to a file; false if it cannot be built or written.
bool WriteDomeModel(const char* path, int segments, const char* textureName);
