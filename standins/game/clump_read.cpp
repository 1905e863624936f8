// The engine's clump reader: frames, geometries with their materials, and atomics, read from a
// RenderWare binary stream positioned at a clump's first child.
//
// Every child is located the engine's way (the chunk search, which skips what it does not want),
// and every struct is read through a cursor bounded by its declared size, which must also be used
// up exactly. Counts are checked against the bytes that remain before anything is allocated, and
// nothing is made visible (no frame is created) until the whole clump has been read.
#include <stdio.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "engine.h"

namespace {

// The chunk types the reader knows. The dome tool (tools/dome/dome_writer.cpp) and the suites
// (tests/support/rw_chunks.h) name them on their own, apart on purpose: the reader stands for the
// game and the writer is a tool of its own, and the suites hold each of them to the file format,
// so a slip in one list is not shared by the others.
enum : uint32_t {
    kStruct = 0x01,
    kString = 0x02,
    kExtension = 0x03,
    kCamera = 0x05,
    kTexture = 0x06,
    kMaterial = 0x07,
    kMaterialList = 0x08,
    kFrameList = 0x0E,
    kGeometry = 0x0F,
    kLight = 0x12,
    kAtomic = 0x14,
    kGeometryList = 0x1A,
    kBinMesh = 0x50E,
};

enum : uint32_t {
    kFlagTextured = 0x04,
    kFlagPrelit = 0x08,
    kFlagTextured2 = 0x80,
    kFlagNative = 0x01000000,
};

// A struct payload, read field by field; any read past its end fails the cursor for good.
struct Cursor {
    const uint8_t* p = nullptr;
    uint32_t left = 0;
    bool ok = true;

    bool Has(uint64_t bytes) {
        if (ok && bytes <= left) return true;
        ok = false;
        return false;
    }
    uint32_t U32() {
        if (!Has(4)) return 0;
        uint32_t v = (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
        p += 4;
        left -= 4;
        return v;
    }
    int32_t I32() { return (int32_t)U32(); }
    float F32() {
        uint32_t bits = U32();
        float v;
        memcpy(&v, &bits, sizeof v);
        return v;
    }
    uint16_t U16() {
        if (!Has(2)) return 0;
        uint16_t v = (uint16_t)(p[0] | p[1] << 8);
        p += 2;
        left -= 2;
        return v;
    }
    void Bytes(uint8_t* out, uint32_t n) {
        if (!Has(n) || n == 0) return;  // an empty array has no storage to copy into
        memcpy(out, p, n);
        p += n;
        left -= n;
    }
    void Skip(uint64_t n) {
        if (!Has(n)) return;
        p += n;
        left -= (uint32_t)n;
    }
    // Read to the end and nothing left over: the declared size was the true one.
    bool Done() const { return ok && left == 0; }
};

uint32_t Remaining(const RwStream* stream) { return stream->size - stream->position; }

// Finds the next struct and hands its payload to a cursor; the stream moves past it.
bool FindStruct(RwStream* stream, Cursor* cursor, uint32_t* version) {
    uint32_t length = 0;
    if (!game_stream_find_chunk(stream, kStruct, &length, version)) return false;
    if (length > Remaining(stream)) return false;
    cursor->p = stream->data + stream->position;
    cursor->left = length;
    cursor->ok = true;
    stream->position += length;
    return true;
}

// Finds the next chunk of a type and passes over its payload (plugin data is not wanted).
bool SkipChunk(RwStream* stream, uint32_t type) {
    uint32_t length = 0;
    if (!game_stream_find_chunk(stream, type, &length, nullptr)) return false;
    if (length > Remaining(stream)) return false;
    stream->position += length;
    return true;
}

// A string chunk: its text ends at a NUL inside the chunk.
bool ReadString(RwStream* stream, std::string* out) {
    uint32_t length = 0;
    if (!game_stream_find_chunk(stream, kString, &length, nullptr)) return false;
    if (length > Remaining(stream)) return false;
    const char* text = (const char*)stream->data + stream->position;
    const void* end = memchr(text, 0, length);
    if (!end) return false;
    out->assign(text, (const char*)end - text);
    stream->position += length;
    return true;
}

struct GeometryStore {
    RpGeometry geometry;
    std::vector<float> vertices, normals, uvs;
    std::vector<uint8_t> prelit;
    std::vector<uint16_t> triangles, triangleMaterials;
    std::vector<RpMaterial*> materialList;  // one entry per slot; reused slots share a material
    bool hasMeshes = false;
    uint32_t meshFlags = 0;
    std::vector<GameMesh> meshes;
    std::vector<uint16_t> meshIndices;  // every mesh's indices, one after the other
};

struct FrameData {
    RwMatrix matrix;
    int32_t parent;
};

struct ClumpStore {
    RpClump clump;
    std::vector<std::unique_ptr<GeometryStore>> geometries;
    std::vector<std::unique_ptr<RpMaterial>> materials;
    std::vector<std::unique_ptr<RpAtomic>> atomics;
    std::vector<RwFrame*> frames;
    std::vector<int32_t> frameParents;
};

// Clumps read live until the process ends, as the game's do.
std::vector<ClumpStore*>& Clumps() {
    static auto* clumps = new std::vector<ClumpStore*>();
    return *clumps;
}

// A render callback of the reader's own, so that whoever replaces it can be seen to.
RpAtomic* ReadAtomicRenderCallBack(RpAtomic* atomic) { return atomic; }

RpMaterial* ReadMaterial(RwStream* stream, ClumpStore* store) {
    if (!game_stream_find_chunk(stream, kMaterial, nullptr, nullptr)) return nullptr;
    Cursor c;
    uint32_t version = 0;
    if (!FindStruct(stream, &c, &version)) return nullptr;
    std::unique_ptr<RpMaterial> material(new RpMaterial());
    memset(material.get(), 0, sizeof(RpMaterial));
    c.U32();  // flags, unused
    c.Bytes(&material->color.red, 1);
    c.Bytes(&material->color.green, 1);
    c.Bytes(&material->color.blue, 1);
    c.Bytes(&material->color.alpha, 1);
    c.U32();  // unused
    uint32_t textured = c.U32();
    if (version >= 0x30400) c.Skip(12);  // ambient, specular, diffuse
    if (!c.Done()) return nullptr;
    if (textured) {
        if (!game_stream_find_chunk(stream, kTexture, nullptr, nullptr)) return nullptr;
        Cursor t;
        if (!FindStruct(stream, &t, nullptr)) return nullptr;
        t.U32();  // filter and addressing: the texture found keeps its own
        if (!t.Done()) return nullptr;
        std::string name, mask;
        if (!ReadString(stream, &name) || !ReadString(stream, &mask)) return nullptr;
        if (!SkipChunk(stream, kExtension)) return nullptr;
        snprintf(material->textureName, sizeof(material->textureName), "%s", name.c_str());
        material->texture = game_texture_find(name.c_str());
    }
    if (!SkipChunk(stream, kExtension)) return nullptr;
    store->materials.push_back(std::move(material));
    return store->materials.back().get();
}

bool ReadMaterialList(RwStream* stream, ClumpStore* store, GeometryStore* geometry) {
    if (!game_stream_find_chunk(stream, kMaterialList, nullptr, nullptr)) return false;
    Cursor c;
    if (!FindStruct(stream, &c, nullptr)) return false;
    int32_t count = c.I32();
    if (count < 0 || !c.Has(4ull * (uint32_t)count)) return false;
    std::vector<int32_t> indices((size_t)count);
    for (int32_t& index : indices) index = c.I32();
    if (!c.Done()) return false;
    for (int32_t slot = 0; slot < count; slot++) {
        int32_t index = indices[(size_t)slot];
        RpMaterial* material = nullptr;
        if (index == -1) {
            material = ReadMaterial(stream, store);
        } else if (index >= 0 && index < slot) {
            material = geometry->materialList[(size_t)index];  // a slot read earlier
        }
        if (!material) return false;
        geometry->materialList.push_back(material);
    }
    return true;
}

// A Bin Mesh plugin chunk: flags (0 triangle lists, 1 strips), the mesh count and the index
// count, then per mesh its index count, its material and its indices as 32-bit words. Each index
// must name a vertex and each material an entry of the list, and the counts must add up.
bool ReadBinMesh(Cursor& c, GeometryStore* g) {
    uint32_t flags = c.U32(), count = c.U32(), total = c.U32();
    if (!c.ok || flags > 1 || !c.Has(8ull * count + 4ull * total)) return false;
    const uint32_t vertices = (uint32_t)g->geometry.numVertices;
    std::vector<GameMesh> meshes(count);
    std::vector<uint16_t> indices;
    indices.reserve(total);
    std::vector<size_t> starts(count);
    for (uint32_t m = 0; m < count; m++) {
        uint32_t n = c.U32();
        int32_t material = c.I32();
        if (!c.Has(4ull * n) || n > total - indices.size()) return false;
        if (material < 0 || (size_t)material >= g->materialList.size()) return false;
        starts[m] = indices.size();
        for (uint32_t i = 0; i < n; i++) {
            uint32_t index = c.U32();
            if (index >= vertices) return false;
            indices.push_back((uint16_t)index);
        }
        meshes[m].material = material;
        meshes[m].numIndices = (int32_t)n;
    }
    if (!c.Done() || indices.size() != total) return false;
    g->meshIndices = std::move(indices);
    for (uint32_t m = 0; m < count; m++) meshes[m].indices = g->meshIndices.data() + starts[m];
    g->meshes = std::move(meshes);
    g->meshFlags = flags;
    g->hasMeshes = true;
    return true;
}

// The geometry's extension, walked plugin chunk by plugin chunk inside its own size: a Bin Mesh
// is read, every other plugin's data passed over.
bool ReadGeometryExtension(RwStream* stream, GeometryStore* g) {
    uint32_t length = 0;
    if (!game_stream_find_chunk(stream, kExtension, &length, nullptr)) return false;
    if (length > Remaining(stream)) return false;
    const uint8_t* p = stream->data + stream->position;
    uint32_t left = length;
    stream->position += length;
    while (left > 0) {
        Cursor header{p, left, true};
        uint32_t type = header.U32(), size = header.U32();
        header.U32();  // the library stamp
        if (!header.ok || size > left - 12) return false;
        if (type == kBinMesh) {
            Cursor c{p + 12, size, true};
            if (!ReadBinMesh(c, g)) return false;
        }
        p += 12 + size;
        left -= 12 + size;
    }
    return true;
}

RpGeometry* ReadGeometry(RwStream* stream, ClumpStore* store) {
    if (!game_stream_find_chunk(stream, kGeometry, nullptr, nullptr)) return nullptr;
    Cursor c;
    uint32_t version = 0;
    if (!FindStruct(stream, &c, &version)) return nullptr;
    std::unique_ptr<GeometryStore> g(new GeometryStore());
    RpGeometry& geometry = g->geometry;
    memset(&geometry, 0, sizeof geometry);
    uint32_t flags = c.U32();
    int32_t numTriangles = c.I32();
    int32_t numVertices = c.I32();
    int32_t numMorphTargets = c.I32();
    if (!c.ok || numTriangles < 0 || numVertices < 0 || numVertices > 65535 || numMorphTargets < 1) return nullptr;
    // Platform data in place of the mesh is not something the stand-in can draw.
    if (flags & kFlagNative) return nullptr;
    uint32_t texSets = (flags >> 16) & 0xFF;
    if (texSets == 0) texSets = (flags & kFlagTextured) ? 1 : (flags & kFlagTextured2) ? 2 : 0;
    if (version < 0x34000) c.Skip(12);  // ambient, specular, diffuse

    const uint32_t v = (uint32_t)numVertices, t = (uint32_t)numTriangles;
    if (flags & kFlagPrelit) {
        if (!c.Has(4ull * v)) return nullptr;
        g->prelit.resize(4ull * v);
        c.Bytes(g->prelit.data(), 4 * v);
    }
    for (uint32_t set = 0; set < texSets; set++) {
        if (!c.Has(8ull * v)) return nullptr;
        if (set > 0) {
            c.Skip(8ull * v);  // only the first set is kept
            continue;
        }
        g->uvs.resize(2ull * v);
        for (float& value : g->uvs) value = c.F32();
    }
    if (!c.Has(8ull * t)) return nullptr;
    g->triangles.resize(3ull * t);
    g->triangleMaterials.resize(t);
    for (uint32_t i = 0; i < t; i++) {
        // The file's order: second vertex, first vertex, material, third vertex.
        uint16_t second = c.U16(), first = c.U16(), materialIndex = c.U16(), third = c.U16();
        if (first >= v || second >= v || third >= v) return nullptr;
        g->triangles[3 * i] = first;
        g->triangles[3 * i + 1] = second;
        g->triangles[3 * i + 2] = third;
        g->triangleMaterials[i] = materialIndex;
    }
    for (int32_t target = 0; target < numMorphTargets; target++) {
        float sphere[4];
        for (float& value : sphere) value = c.F32();
        uint32_t hasVertices = c.U32(), hasNormals = c.U32();
        if (!c.ok) return nullptr;
        std::vector<float>* arrays[2] = {&g->vertices, &g->normals};
        uint32_t present[2] = {hasVertices, hasNormals};
        for (int k = 0; k < 2; k++) {
            if (!present[k]) continue;
            if (!c.Has(12ull * v)) return nullptr;
            if (target > 0) {
                c.Skip(12ull * v);  // only the first morph target is kept
                continue;
            }
            arrays[k]->resize(3ull * v);
            for (float& value : *arrays[k]) value = c.F32();
        }
        if (target == 0) memcpy(geometry.sphere, sphere, sizeof sphere);
    }
    if (!c.Done()) return nullptr;

    if (!ReadMaterialList(stream, store, g.get())) return nullptr;
    for (uint16_t materialIndex : g->triangleMaterials) {
        if (materialIndex >= g->materialList.size()) return nullptr;
    }
    geometry.numVertices = numVertices;  // the Bin Mesh's indices are checked against it
    if (!ReadGeometryExtension(stream, g.get())) return nullptr;

    geometry.flags = flags;
    geometry.numTriangles = numTriangles;
    geometry.numVertices = numVertices;
    geometry.numMorphTargets = numMorphTargets;
    geometry.numTexCoordSets = (int32_t)texSets;
    geometry.materials = g->materialList.empty() ? nullptr : g->materialList.data();
    geometry.numMaterials = (int32_t)g->materialList.size();
    geometry.vertices = g->vertices.empty() ? nullptr : g->vertices.data();
    geometry.normals = g->normals.empty() ? nullptr : g->normals.data();
    geometry.uvs = g->uvs.empty() ? nullptr : g->uvs.data();
    geometry.prelit = g->prelit.empty() ? nullptr : g->prelit.data();
    geometry.triangles = g->triangles.empty() ? nullptr : g->triangles.data();
    geometry.triangleMaterials = g->triangleMaterials.empty() ? nullptr : g->triangleMaterials.data();
    geometry.meshFlags = g->meshFlags;
    geometry.numMeshes = g->hasMeshes ? (int32_t)g->meshes.size() : -1;
    geometry.meshes = g->meshes.empty() ? nullptr : g->meshes.data();
    store->geometries.push_back(std::move(g));
    return &store->geometries.back()->geometry;
}

bool ReadFrameList(RwStream* stream, std::vector<FrameData>* frames) {
    if (!game_stream_find_chunk(stream, kFrameList, nullptr, nullptr)) return false;
    Cursor c;
    if (!FindStruct(stream, &c, nullptr)) return false;
    int32_t count = c.I32();
    if (count < 0 || !c.Has(56ull * (uint32_t)count)) return false;
    frames->resize((size_t)count);
    for (int32_t i = 0; i < count; i++) {
        FrameData& frame = (*frames)[(size_t)i];
        memset(&frame, 0, sizeof frame);
        RwV3d* rows[4] = {&frame.matrix.right, &frame.matrix.up, &frame.matrix.at, &frame.matrix.pos};
        for (RwV3d* row : rows) {
            row->x = c.F32();
            row->y = c.F32();
            row->z = c.F32();
        }
        frame.parent = c.I32();
        c.U32();  // matrix flags, not used on read
        // A parent is a frame read before this one.
        if (frame.parent < -1 || frame.parent >= i) return false;
    }
    if (!c.Done()) return false;
    for (int32_t i = 0; i < count; i++) {
        if (!SkipChunk(stream, kExtension)) return false;
    }
    return true;
}

// The world matrix of a frame under its parent (row vectors: the frame's own matrix first).
RwMatrix Under(const RwMatrix& m, const RwMatrix& parent) {
    const RwV3d* p[4] = {&parent.right, &parent.up, &parent.at, &parent.pos};
    auto apply = [&](const RwV3d& r, bool point) {
        RwV3d out;
        out.x = r.x * p[0]->x + r.y * p[1]->x + r.z * p[2]->x + (point ? p[3]->x : 0.0f);
        out.y = r.x * p[0]->y + r.y * p[1]->y + r.z * p[2]->y + (point ? p[3]->y : 0.0f);
        out.z = r.x * p[0]->z + r.y * p[1]->z + r.z * p[2]->z + (point ? p[3]->z : 0.0f);
        return out;
    };
    RwMatrix world = m;
    world.right = apply(m.right, false);
    world.up = apply(m.up, false);
    world.at = apply(m.at, false);
    world.pos = apply(m.pos, true);
    return world;
}

RpClump* ReadClump(RwStream* stream) {
    Cursor c;
    uint32_t version = 0;
    if (!FindStruct(stream, &c, &version)) return nullptr;
    int32_t numAtomics = c.I32(), numLights = 0, numCameras = 0;
    if (version > 0x33000) {
        numLights = c.I32();
        numCameras = c.I32();
    }
    if (!c.Done() || numAtomics < 0 || numLights < 0 || numCameras < 0) return nullptr;

    std::unique_ptr<ClumpStore> store(new ClumpStore());
    memset(&store->clump, 0, sizeof store->clump);

    std::vector<FrameData> frames;
    if (!ReadFrameList(stream, &frames)) return nullptr;

    // Before 3.4 there is no geometry list: each atomic carries its own geometry.
    const bool geometryList = version >= 0x30400;
    std::vector<RpGeometry*> geometries;
    if (geometryList) {
        if (!game_stream_find_chunk(stream, kGeometryList, nullptr, nullptr)) return nullptr;
        Cursor g;
        if (!FindStruct(stream, &g, nullptr)) return nullptr;
        int32_t count = g.I32();
        if (!g.Done() || count < 0) return nullptr;
        for (int32_t i = 0; i < count; i++) {
            RpGeometry* geometry = ReadGeometry(stream, store.get());
            if (!geometry) return nullptr;
            geometries.push_back(geometry);
        }
    }

    struct AtomicData {
        int32_t frame;
        RpGeometry* geometry;
        uint32_t flags;
    };
    std::vector<AtomicData> atomics;
    for (int32_t i = 0; i < numAtomics; i++) {
        if (!game_stream_find_chunk(stream, kAtomic, nullptr, nullptr)) return nullptr;
        Cursor a;
        uint32_t atomicVersion = 0;
        if (!FindStruct(stream, &a, &atomicVersion)) return nullptr;
        AtomicData data;
        data.frame = a.I32();
        int32_t geometryIndex = geometryList ? a.I32() : 0;
        data.flags = a.U32();
        a.U32();  // unused
        if (!a.Done() || data.frame < 0 || (size_t)data.frame >= frames.size()) return nullptr;
        if (geometryList) {
            if (geometryIndex < 0 || (size_t)geometryIndex >= geometries.size()) return nullptr;
            data.geometry = geometries[(size_t)geometryIndex];
        } else {
            data.geometry = ReadGeometry(stream, store.get());
            if (!data.geometry) return nullptr;
        }
        if (!SkipChunk(stream, kExtension)) return nullptr;
        atomics.push_back(data);
    }
    // Lights and cameras, each behind a struct with its frame index, are not kept.
    for (int32_t i = 0; i < numLights; i++) {
        if (!SkipChunk(stream, kStruct) || !SkipChunk(stream, kLight)) return nullptr;
    }
    for (int32_t i = 0; i < numCameras; i++) {
        if (!SkipChunk(stream, kStruct) || !SkipChunk(stream, kCamera)) return nullptr;
    }
    if (!SkipChunk(stream, kExtension)) return nullptr;

    // Read whole: now the objects are made.
    ClumpStore* s = store.get();
    for (const FrameData& data : frames) {
        RwFrame* frame = game_frame_create();
        frame->modelling = data.matrix;
        frame->ltm = data.parent < 0 ? data.matrix : Under(data.matrix, s->frames[(size_t)data.parent]->ltm);
        s->frames.push_back(frame);
        s->frameParents.push_back(data.parent);
    }
    RpAtomic* previous = nullptr;
    for (const AtomicData& data : atomics) {
        std::unique_ptr<RpAtomic> atomic(new RpAtomic());
        memset(atomic.get(), 0, sizeof(RpAtomic));
        atomic->type = 1;
        atomic->frame = s->frames[(size_t)data.frame];
        atomic->geometry = data.geometry;
        // The first morph target's sphere, as attaching a geometry copies it.
        memcpy(atomic->sphereCentre, data.geometry->sphere, sizeof atomic->sphereCentre);
        atomic->boundingRadius = data.geometry->sphere[3];
        atomic->renderCallBack = ReadAtomicRenderCallBack;
        atomic->clump = &s->clump;
        atomic->flags = data.flags;
        if (previous)
            previous->next = atomic.get();
        else
            s->clump.firstAtomic = atomic.get();
        previous = atomic.get();
        s->atomics.push_back(std::move(atomic));
    }
    s->clump.numAtomics = (int)s->atomics.size();
    s->clump.frames = s->frames.empty() ? nullptr : s->frames.data();
    s->clump.numFrames = (int)s->frames.size();
    Clumps().push_back(store.release());
    return &s->clump;
}

}  // namespace

RpClump* RpClumpStreamRead(RwStream* stream) {
    RpClump* clump = stream ? ReadClump(stream) : nullptr;
    GtasaEvent* event = game_record(GE_STREAM, "clumpread");
    event->a = (intptr_t)clump;
    return clump;
}

RpAtomic* GetFirstAtomic(RpClump* clump) { return clump ? clump->firstAtomic : nullptr; }

int gtasa_atomic_mesh(const void* atomic, const float** vertices, int* vertexCount, const float** uvs,
                      const uint16_t** triangles, int* triangleCount) {
    const RpAtomic* a = (const RpAtomic*)atomic;
    const RpGeometry* g = a ? a->geometry : nullptr;
    if (!g) return 0;
    if (vertices) *vertices = g->vertices;
    if (vertexCount) *vertexCount = g->vertices ? g->numVertices : 0;
    if (uvs) *uvs = g->uvs;
    if (triangles) *triangles = g->triangles;
    if (triangleCount) *triangleCount = g->triangles ? g->numTriangles : 0;
    return 1;
}

int gtasa_clump_atomics(const void* clump, const void** first) {
    const RpClump* c = (const RpClump*)clump;
    if (first) *first = c ? c->firstAtomic : nullptr;
    return c ? c->numAtomics : 0;
}

int gtasa_atomic_sphere(const void* atomic, float sphere[4]) {
    const RpAtomic* a = (const RpAtomic*)atomic;
    if (!a) return 0;
    memcpy(sphere, a->sphereCentre, sizeof a->sphereCentre);
    sphere[3] = a->boundingRadius;
    return 1;
}

int gtasa_atomic_geometry(const void* atomic, GtasaGeometryInfo* info) {
    const RpAtomic* a = (const RpAtomic*)atomic;
    const RpGeometry* g = a ? a->geometry : nullptr;
    if (!g) return 0;
    info->vertices = g->numVertices;
    info->triangles = g->numTriangles;
    info->materials = g->numMaterials;
    info->firstMaterial = g->numMaterials > 0 && g->materials && g->materials[0];
    info->texCoordSets = g->numTexCoordSets;
    info->meshes = g->numMeshes;
    info->meshStrips = g->meshFlags == 1;
    return 1;
}

int gtasa_atomic_mesh_part(const void* atomic, int mesh, int* material, const uint16_t** indices, int* count) {
    const RpAtomic* a = (const RpAtomic*)atomic;
    const RpGeometry* g = a ? a->geometry : nullptr;
    if (!g || mesh < 0 || mesh >= g->numMeshes) return 0;
    const GameMesh& m = g->meshes[mesh];
    if (material) *material = m.material;
    if (indices) *indices = m.indices;
    if (count) *count = m.numIndices;
    return 1;
}
