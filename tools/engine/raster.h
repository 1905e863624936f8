// A small software rasterizer for the simulator's sky pictures: the dome meshes the game holds,
// drawn pass by pass with the frame matrix, texture, opacity, ambient colour and fog of each draw,
// seen by a perspective camera from inside the dome. Colours are floats on the 0..255 scale so
// that blending rounds once, when the picture is written. Pictures may be drawn on several
// threads; they take turns with the storage kept from picture to picture.
#pragma once

#include <stdint.h>

#include <vector>

namespace sim {

struct Rgb {
    float r, g, b;
};

// An RGB picture, rows from the top.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<float> rgb;  // three floats per pixel, 0..255

    void Resize(int w, int h);
    // Resizes without clearing, for a picture about to be painted whole; the storage is kept.
    void Reshape(int w, int h);
    Rgb Get(int x, int y) const;
    void Set(int x, int y, Rgb c);
    // Rounded and clamped to bytes, alpha 255.
    std::vector<uint8_t> ToRgba8() const;
    void ToRgba8(std::vector<uint8_t>* out) const;
    // Into `out`, width x height x 4 bytes.
    void ToRgba8(uint8_t* out) const;
    // Copies `src` into this picture with its top-left corner at (x, y), cut to the bounds.
    void Blit(const Image& src, int x, int y);
};

// The camera stands at `position` and looks along +Y turned right by `yawDegrees` about +Z (towards
// +X) and up by `pitchDegrees`; +Z is up.
struct View {
    float position[3] = {0.0f, 0.0f, 0.0f};
    float yawDegrees = 0.0f;
    float pitchDegrees = 20.0f;
    float fovYDegrees = 70.0f;
    float nearDistance = 0.5f;
};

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

// Unit view ray through the point (px, py) of a width x height picture (pixel centres at +0.5).
void ViewRay(const View& view, int width, int height, float px, float py, float out[3]);

// Sky behind everything: `horizon` at eye height blending into `top` towards the zenith, and
// `ground` below the horizon.
void FillSky(Image* image, const View& view, Rgb top, Rgb horizon, Rgb ground);

// Draws one pass over what the picture holds: per pixel the nearest surface of the mesh, its texel
// (wrap addressing) times the ambient colour, fogged, then blended with texel alpha x pass alpha.
// No culling: the camera is inside the dome. Returns the number of pixels drawn.
int DrawPass(Image* image, const View& view, const Mesh& mesh, const Pass& pass);

// Fog share (0 = none, 1 = all fog colour) at a distance, as DrawPass applies it.
float FogAmount(const Pass& pass, float distance);

// Text in stb's easy font, `scale` pixels per font unit, top-left at (x, y).
void DrawText(Image* image, float x, float y, const char* text, Rgb colour, int scale);
int TextWidth(const char* text, int scale);
void FillRect(Image* image, int x0, int y0, int x1, int y1, Rgb colour, float opacity);

}  // namespace sim
