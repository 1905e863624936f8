// The dome model: a RenderWare 3.6.0.3 clump of one hemisphere of radius 1 about the origin, z up,
// seen from inside. Chunk sizes are patched in once each chunk is complete, so every declared size
// is the number of bytes that follow its header.
#include "dome_writer.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

namespace {

const uint32_t kStamp = 0x1803FFFF;  // library 3.6.0.3, build 0xFFFF

enum : uint32_t {
    kStruct = 0x01,
    kString = 0x02,
    kExtension = 0x03,
    kTexture = 0x06,
    kMaterial = 0x07,
    kMaterialList = 0x08,
    kFrameList = 0x0E,
    kGeometry = 0x0F,
    kClump = 0x10,
    kAtomic = 0x14,
    kGeometryList = 0x1A,
};

// Positions, one UV set, lit; one texture coordinate set in bits 16-23. No modulate flag: the
// module adds it when it takes the model.
const uint32_t kGeometryFormat = 0x02 | 0x04 | 0x20 | (1u << 16);
const uint32_t kFilterAddressing = 0x1102;  // linear filter, wrap in U and V

class ChunkWriter {
public:
    void U32(uint32_t v) {
        for (int i = 0; i < 4; i++) out_.push_back((uint8_t)(v >> (8 * i)));
    }
    void I32(int32_t v) { U32((uint32_t)v); }
    void U16(uint16_t v) {
        out_.push_back((uint8_t)v);
        out_.push_back((uint8_t)(v >> 8));
    }
    void F32(float v) {
        uint32_t bits;
        memcpy(&bits, &v, sizeof bits);
        U32(bits);
    }
    void Begin(uint32_t type) {
        U32(type);
        U32(0);
        U32(kStamp);
        open_.push_back(out_.size());
    }
    void End() {
        size_t start = open_.back();
        open_.pop_back();
        uint32_t size = (uint32_t)(out_.size() - start);
        for (int i = 0; i < 4; i++) out_[start - 8 + i] = (uint8_t)(size >> (8 * i));
    }
    // Text, its NUL, and zeros up to a multiple of four.
    void String(const char* text) {
        Begin(kString);
        size_t length = strlen(text);
        size_t padded = (length + 4) & ~(size_t)3;
        for (size_t i = 0; i < padded; i++) out_.push_back(i < length ? (uint8_t)text[i] : 0);
        End();
    }
    void EmptyExtension() {
        Begin(kExtension);
        End();
    }
    std::vector<uint8_t> Take() { return std::move(out_); }

private:
    std::vector<uint8_t> out_;
    std::vector<size_t> open_;
};

struct Mesh {
    std::vector<float> positions;  // x, y, z
    std::vector<float> uvs;        // u, v
    std::vector<uint16_t> triangles;
    float radius;
};

double Length(const float p[3]) {
    return sqrt((double)p[0] * (double)p[0] + (double)p[1] * (double)p[1] + (double)p[2] * (double)p[2]);
}

// Rounded to floats, a point of the unit sphere may lie a hair outside it; moving its largest
// component one step towards zero at a time puts it on or inside, so radius 1 encloses it.
void PullInside(float p[3]) {
    while (Length(p) > 1.0) {
        int largest = 0;
        for (int k = 1; k < 3; k++)
            if (fabsf(p[k]) > fabsf(p[largest])) largest = k;
        p[largest] = nextafterf(p[largest], 0.0f);
    }
}

// Rings from the horizon (ring 0) to the pole (ring `rings`), each of segments + 1 vertices: the
// seam's vertex comes twice, at u 0 and u 1, so texture coordinates never wrap inside a triangle.
Mesh BuildMesh(int segments, int rings) {
    Mesh mesh;
    const double pi = 3.14159265358979323846;
    for (int r = 0; r <= rings; r++) {
        double elevation = (pi / 2.0) * r / rings;
        double ringRadius = r == rings ? 0.0 : cos(elevation);
        double z = r == 0 ? 0.0 : r == rings ? 1.0 : sin(elevation);
        for (int i = 0; i <= segments; i++) {
            double azimuth = 2.0 * pi * (i % segments) / segments;
            float p[3] = {(float)(ringRadius * cos(azimuth)), (float)(ringRadius * sin(azimuth)), (float)z};
            PullInside(p);
            mesh.positions.insert(mesh.positions.end(), p, p + 3);
            mesh.uvs.push_back((float)i / (float)segments);
            mesh.uvs.push_back((float)(rings - r) / (float)rings);  // 0 at the top
        }
    }
    // Each quad between two rings as two triangles whose normals, by the right-hand rule, point
    // to the centre; next to the pole the upper edge has shrunk to a point, and one triangle is left.
    auto index = [segments](int r, int i) { return (uint16_t)(r * (segments + 1) + i); };
    for (int r = 0; r < rings; r++) {
        for (int i = 0; i < segments; i++) {
            uint16_t a = index(r, i), b = index(r, i + 1), c = index(r + 1, i + 1), d = index(r + 1, i);
            mesh.triangles.insert(mesh.triangles.end(), {a, d, b});
            if (r + 1 < rings) mesh.triangles.insert(mesh.triangles.end(), {b, d, c});
        }
    }
    mesh.radius = 1.0f;  // every vertex is pulled inside it
    return mesh;
}

void WriteGeometry(ChunkWriter& w, const Mesh& mesh, const char* textureName) {
    const uint32_t vertices = (uint32_t)(mesh.positions.size() / 3);
    const uint32_t triangles = (uint32_t)(mesh.triangles.size() / 3);
    w.Begin(kGeometry);
    w.Begin(kStruct);
    w.U32(kGeometryFormat);
    w.U32(triangles);
    w.U32(vertices);
    w.U32(1);  // morph targets
    for (float value : mesh.uvs) w.F32(value);
    for (uint32_t t = 0; t < triangles; t++) {
        // The file's order: second vertex, first vertex, material, third vertex.
        w.U16(mesh.triangles[3 * t + 1]);
        w.U16(mesh.triangles[3 * t]);
        w.U16(0);
        w.U16(mesh.triangles[3 * t + 2]);
    }
    for (int k = 0; k < 3; k++) w.F32(0.0f);  // sphere centre
    w.F32(mesh.radius);
    w.U32(1);  // has vertices
    w.U32(0);  // no normals
    for (float value : mesh.positions) w.F32(value);
    w.End();

    w.Begin(kMaterialList);
    w.Begin(kStruct);
    w.U32(1);
    w.I32(-1);  // the material follows
    w.End();
    w.Begin(kMaterial);
    w.Begin(kStruct);
    w.U32(0);           // flags
    w.U32(0xFFFFFFFF);  // colour: white, opaque (bytes r, g, b, a)
    w.U32(0);
    w.U32(1);           // textured
    for (int k = 0; k < 3; k++) w.F32(1.0f);  // ambient, specular, diffuse
    w.End();
    w.Begin(kTexture);
    w.Begin(kStruct);
    w.U32(kFilterAddressing);
    w.End();
    w.String(textureName);
    w.String("");  // no mask
    w.EmptyExtension();
    w.End();
    w.EmptyExtension();
    w.End();
    w.End();

    w.EmptyExtension();
    w.End();
}

}  // namespace

std::vector<uint8_t> BuildDomeModel(int segments, const char* textureName) {
    if (segments < 4 || !textureName || !textureName[0] || strlen(textureName) > 31) return {};
    const int rings = segments / 2;
    if ((long long)(rings + 1) * (segments + 1) > 65535) return {};
    const Mesh mesh = BuildMesh(segments, rings);

    ChunkWriter w;
    w.Begin(kClump);
    w.Begin(kStruct);
    w.U32(1);  // atomics
    w.U32(0);  // lights
    w.U32(0);  // cameras
    w.End();

    w.Begin(kFrameList);
    w.Begin(kStruct);
    w.U32(1);
    const float identity[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
    for (const auto& row : identity)
        for (float value : row) w.F32(value);
    w.I32(-1);  // the root
    w.U32(0);   // matrix flags
    w.End();
    w.EmptyExtension();
    w.End();

    w.Begin(kGeometryList);
    w.Begin(kStruct);
    w.U32(1);
    w.End();
    WriteGeometry(w, mesh, textureName);
    w.End();

    w.Begin(kAtomic);
    w.Begin(kStruct);
    w.U32(0);  // frame
    w.U32(0);  // geometry
    w.U32(5);  // collision test and render
    w.U32(0);
    w.End();
    w.EmptyExtension();
    w.End();

    w.EmptyExtension();
    w.End();
    return w.Take();
}

bool WriteDomeModel(const char* path, int segments, const char* textureName) {
    std::vector<uint8_t> bytes = BuildDomeModel(segments, textureName);
    if (bytes.empty() || !path) return false;
    FILE* file = fopen(path, "wb");
    if (!file) return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    ok = fclose(file) == 0 && ok;
    return ok;
}
