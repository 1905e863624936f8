// Writes sky dome models: RenderWare 3.6.0.3 clump files of one frame, one atomic and one
// geometry with one textured material, the shape chosen by a DomeShape. celestrova-dome, the
// sample data generator and the tests all make their domes here.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

// The shape of a dome about the origin, z up, seen from inside. Rings run evenly in elevation
// from the lower edge to the top; each ring has segments + 1 vertices, the seam's twice.
struct DomeShape {
    int segments = 48;               // steps around the horizon
    int rings = 24;                  // steps from the lower edge up to the top
    double belowDegrees = 0.0;       // the lower edge's angle below the horizon: 0 a hemisphere, 90 a sphere
    int wraps = 1;                   // times the texture goes round (u runs from 0 to wraps)
    double ratio = 1.0;              // height / width: below 1 a flattened dome
    double radius = 1.0;             // the horizon's radius in model units
    std::string texture = "skybox";  // the material's texture name
};

// What a model holds besides its bytes.
struct DomeModel {
    std::vector<uint8_t> bytes;
    int vertices = 0;
    int triangles = 0;
    float centre[3] = {0.0f, 0.0f, 0.0f};  // of the bounding sphere
    float radius = 0.0f;                   // of the bounding sphere; every vertex lies inside it
};

// Why the game could not take a dome of this shape, in one line; empty when it can be built.
std::string DomeShapeProblem(const DomeShape& shape);

// The model's bytes: the geometry with one texture coordinate set, its triangles and a Bin Mesh
// extension (one triangle-list mesh for the one material, indices in triangle order), the
// material white and opaque. False with the problem when the shape cannot be built.
bool BuildDome(const DomeShape& shape, DomeModel* model, std::string* problem);

// Writes the bytes under a temporary name in the target's folder and renames it into place, so
// the target never holds half a model. False with a reason.
bool WriteDomeFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error);

// The tests' short forms: a hemisphere of `segments` steps around and segments / 2 rings, with
// the texture `textureName`; empty, or false, when it cannot be built (or written).
std::vector<uint8_t> BuildDomeModel(int segments, const char* textureName);
bool WriteDomeModel(const char* path, int segments, const char* textureName);
