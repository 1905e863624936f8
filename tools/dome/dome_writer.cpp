// The dome model: a RenderWare 3.6.0.3 clump of one dome about the origin, z up, seen from inside.
// Chunk sizes are patched in once each chunk is complete, so every declared size is the number of
// bytes that follow its header.
#include "dome_writer.h"

#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "file_write.h"
#include "paths.h"

namespace {

const uint32_t kStamp = 0x1803FFFF;  // library 3.6.0.3, build 0xFFFF

// The chunk types the writer makes. The game's stand-in reader (standins/game/clump_read.cpp) and
// the suites (tests/support/rw_chunks.h) name them on their own, apart on purpose: the writer is a
// tool of its own, the reader stands for the game, and the suites hold each of them to the file
// format, so a slip in one list is not shared by the others.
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
    kBinMesh = 0x50E,  // the geometry's meshes, in its extension
};

// Positions, one UV set, lit; one texture coordinate set in bits 16-23. No modulate flag: the
// module adds it when it takes the model. No strip flag: the meshes are triangle lists.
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

// Rounded to floats, a point of the dome may lie a hair outside the bounding sphere; moving its
// largest component one step towards zero at a time puts it on or inside.
void PullInside(float p[3], float limit) {
    while (Length(p) > (double)limit) {
        int largest = 0;
        for (int k = 1; k < 3; k++)
            if (fabsf(p[k]) > fabsf(p[largest])) largest = k;
        p[largest] = nextafterf(p[largest], 0.0f);
    }
}

// The bounding sphere about the origin: the horizon's radius, or the top for a dome taller than
// it is wide.
float BoundingRadius(const DomeShape& s) { return (float)(s.radius * (s.ratio > 1.0 ? s.ratio : 1.0)); }

bool WholeSphere(const DomeShape& s) { return s.belowDegrees == 90.0; }

// Rings from the lower edge (ring 0) to the top (ring `rings`), each of segments + 1 vertices: the
// seam's vertex comes twice, at u 0 and u `wraps`, so texture coordinates never wrap inside a
// triangle. v runs from 0 at the top to 1 at the lower edge.
Mesh BuildMesh(const DomeShape& s) {
    Mesh mesh;
    const double pi = 3.14159265358979323846;
    const int segments = s.segments, rings = s.rings;
    const double lowest = -s.belowDegrees * pi / 180.0;
    const bool bottomPole = WholeSphere(s);
    mesh.radius = BoundingRadius(s);
    for (int r = 0; r <= rings; r++) {
        double elevation = lowest + (pi / 2.0 - lowest) * r / rings;
        bool pole = r == rings || (r == 0 && bottomPole);
        double ringRadius = pole ? 0.0 : cos(elevation);
        double z = r == rings ? 1.0 : (r == 0 && bottomPole) ? -1.0 : sin(elevation);
        for (int i = 0; i <= segments; i++) {
            double azimuth = 2.0 * pi * (i % segments) / segments;
            float p[3] = {(float)(s.radius * ringRadius * cos(azimuth)), (float)(s.radius * ringRadius * sin(azimuth)),
                          (float)(s.radius * s.ratio * z)};
            PullInside(p, mesh.radius);
            mesh.positions.insert(mesh.positions.end(), p, p + 3);
            mesh.uvs.push_back((float)(s.wraps * i) / (float)segments);
            mesh.uvs.push_back((float)(rings - r) / (float)rings);  // 0 at the top
        }
    }
    // Each quad between two rings as two triangles whose normals, by the right-hand rule, point
    // to the centre; next to a pole one edge has shrunk to a point, and one triangle is left.
    auto index = [segments](int r, int i) { return (uint16_t)(r * (segments + 1) + i); };
    for (int r = 0; r < rings; r++) {
        for (int i = 0; i < segments; i++) {
            uint16_t a = index(r, i), b = index(r, i + 1), c = index(r + 1, i + 1), d = index(r + 1, i);
            if (!(r == 0 && bottomPole)) mesh.triangles.insert(mesh.triangles.end(), {a, d, b});
            if (r + 1 < rings) mesh.triangles.insert(mesh.triangles.end(), {b, d, c});
        }
    }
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
    w.U32(1);                                 // textured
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

    // Bin Mesh: flags 0 (triangle lists), the mesh count and the index count, then per mesh its
    // index count, material and indices as 32-bit words; one mesh, since there is one material.
    w.Begin(kExtension);
    w.Begin(kBinMesh);
    w.U32(0);
    w.U32(1);
    w.U32(3 * triangles);
    w.U32(3 * triangles);
    w.U32(0);
    for (uint16_t index : mesh.triangles) w.U32(index);
    w.End();
    w.End();
    w.End();
}

std::string Number(double value) {
    char text[32];
    snprintf(text, sizeof text, "%g", value);
    return text;
}

std::vector<uint8_t> ClumpBytes(const Mesh& mesh, const char* textureName) {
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

}  // namespace

std::string DomeShapeProblem(const DomeShape& s) {
    if (s.segments < 4) return "a dome needs at least 4 segments around, not " + std::to_string(s.segments);
    if (s.rings < 1) return "a dome needs at least 1 ring up, not " + std::to_string(s.rings);
    if (!(s.belowDegrees >= 0.0 && s.belowDegrees <= 90.0))
        return "the lower edge must lie 0 to 90 degrees below the horizon, not " + Number(s.belowDegrees);
    if (WholeSphere(s) && s.rings < 2) return "a whole sphere (90 degrees below) needs at least 2 rings up";
    if (s.wraps < 1 || s.wraps > s.segments)
        return "the texture must wrap round 1 to " + std::to_string(s.segments) +
               " times (at most once per segment), not " + std::to_string(s.wraps);
    if (!(s.ratio > 0.0 && s.ratio <= 10.0))
        return "the height / width ratio must be above 0 and at most 10, not " + Number(s.ratio);
    if (!(s.radius >= 0.001 && s.radius <= 1e6))
        return "the radius must be 0.001 to 1000000 model units, not " + Number(s.radius);
    if (s.texture.empty() || s.texture.size() > 31)
        return "the texture name must have 1 to 31 characters, not " + std::to_string(s.texture.size());
    for (unsigned char c : s.texture) {
        if (c <= ' ' || c > '~') return "the texture name must be printable ASCII without blanks";
    }
    const long long vertices = ((long long)s.rings + 1) * ((long long)s.segments + 1);
    if (vertices > 65535) {
        return std::to_string(s.segments) + " segments and " + std::to_string(s.rings) + " rings give " +
               std::to_string(vertices) + " vertices; 16-bit indices reach 65535";
    }
    return "";
}

bool BuildDome(const DomeShape& shape, DomeModel* model, std::string* problem) {
    std::string why = DomeShapeProblem(shape);
    if (!why.empty()) {
        if (problem) *problem = why;
        return false;
    }
    const Mesh mesh = BuildMesh(shape);
    model->bytes = ClumpBytes(mesh, shape.texture.c_str());
    model->vertices = (int)(mesh.positions.size() / 3);
    model->triangles = (int)(mesh.triangles.size() / 3);
    for (float& c : model->centre) c = 0.0f;
    model->radius = mesh.radius;
    return true;
}

bool WriteDomeFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    if (common::BaseName(path).empty() || common::IsDirectory(path)) {
        *error = path + " is a folder";
        return false;
    }
    common::AtomicFile file;
    if (!file.Open(path, error)) {
        *error = "cannot write into " + folder + ": " + strerror(errno);
        return false;
    }
    if (!common::WriteAll(file.fd(), bytes.data(), bytes.size())) {
        *error = "cannot write " + path + ": " + strerror(errno);
        return false;
    }
    return file.Commit(error);
}

std::vector<uint8_t> BuildDomeModel(int segments, const char* textureName) {
    if (!textureName) return {};
    DomeShape shape;
    shape.segments = segments;
    shape.rings = segments / 2;
    shape.texture = textureName;
    DomeModel model;
    if (!BuildDome(shape, &model, nullptr)) return {};
    return model.bytes;
}

bool WriteDomeModel(const char* path, int segments, const char* textureName) {
    std::vector<uint8_t> bytes = BuildDomeModel(segments, textureName);
    std::string error;
    return !bytes.empty() && path && WriteDomeFile(path, bytes, &error);
}
