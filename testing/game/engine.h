// The stand-in game's own engine objects and its internal services.
//
// The objects follow RenderWare's published layout where the module reads them (the offsets are
// asserted below); the rest of each object is the stand-in's own business. This header is the
// game's, written apart from the module's declarations, so that a wrong offset on either side
// shows up as a failing test.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "standin/gtasa.h"

struct RwV3d {
    float x, y, z;
};

struct RwRGBAReal {
    float red, green, blue, alpha;
};

struct RwRGBA {
    uint8_t red, green, blue, alpha;
};

// Row-vector convention: a point p maps to p.x*right + p.y*up + p.z*at + pos.
struct RwMatrix {
    RwV3d right;
    uint32_t flags;
    RwV3d up;
    uint32_t pad1;
    RwV3d at;
    uint32_t pad2;
    RwV3d pos;
    uint32_t pad3;
};

struct RwFrame {
    RwMatrix modelling;
    RwMatrix ltm;
    int updated;
};

struct RwRaster;

struct RwTexture {
    RwRaster* raster;           // 0x00
    void* dict;                 // 0x04
    void* inDictionary[2];      // 0x08
    char name[32];              // 0x10
    char mask[32];              // 0x30
    uint32_t filterAddressing;  // 0x50
    int32_t refCount;           // 0x54
    // stand-in: the decoded PNG
    int width, height;
    uint8_t* pixels;            // RGBA8, width*height*4 bytes
};

struct RpMaterial {
    RwTexture* texture;  // 0x00
    RwRGBA color;        // 0x04
    char textureName[32];
};

struct RpGeometry {
    uint32_t pad0;
    uint32_t pad1;
    uint32_t flags;              // 0x08
    int32_t numTriangles;        // 0x0C
    int32_t numVertices;         // 0x10
    int32_t numMorphTargets;     // 0x14
    int32_t numTexCoordSets;     // 0x18
    uint32_t pad2;               // 0x1C
    RpMaterial** materials;      // 0x20: the material list's array
    int32_t numMaterials;        // 0x24
    // stand-in: the first morph target and the mesh
    float sphere[4];             // centre x, y, z and radius
    float* vertices;             // x, y, z per vertex
    float* normals;              // null without normals
    float* uvs;                  // u, v per vertex of the first set; null without
    uint8_t* prelit;             // r, g, b, a per vertex; null without
    uint16_t* triangles;         // v0, v1, v2 per triangle (in-memory order)
    uint16_t* triangleMaterials; // material index per triangle
};

struct RpAtomic;
typedef RpAtomic* (*RpAtomicCallBackRender)(RpAtomic* atomic);

struct RpClump;

struct RpAtomic {
    uint8_t type;                           // 0x00
    uint8_t pad0[3];
    RwFrame* frame;                         // 0x04
    uint8_t pad1[0x10];
    RpGeometry* geometry;                   // 0x18
    float sphereCentre[3];                  // 0x1C
    float boundingRadius;                   // 0x28
    uint8_t pad2[0x1C];
    RpAtomicCallBackRender renderCallBack;  // 0x48
    RpClump* clump;
    uint32_t flags;
    RpAtomic* next;                         // next atomic of the clump
};

struct RpClump {
    RpAtomic* firstAtomic;
    int numAtomics;
    RwFrame** frames;
    int numFrames;
};

// CPlaceable and CCamera of the game, as far as the sky reads them.
struct CMatrix {
    RwV3d right;
    uint32_t flags;
    RwV3d up;
    uint32_t pad1;
    RwV3d at;
    uint32_t pad2;
    RwV3d pos;  // 0x30
    uint32_t pad3;
};

struct RwCamera {
    uint8_t pad[0x84];
    float farPlane;  // 0x84
};

struct CCamera {
    void* vtable;               // 0x00
    RwV3d placementPos;         // 0x04
    float heading;              // 0x10
    CMatrix* matrix;            // 0x14
    uint8_t pad0[0x8D8 - 0x18];
    RwCamera* rwCamera;         // 0x8D8
    uint8_t pad1[0xB84 - 0x8DC];
    float gateValue;            // 0xB84
    uint8_t pad2[0x100];
};

struct CColourSet {
    uint8_t pad[0x24];
    int16_t sky[6];  // 0x24 .. 0x2E: sky top r, g, b, sky bottom r, g, b
    uint8_t pad2[0x40];
};

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(offsetof(RwTexture, filterAddressing) == 0x50, "texture");
static_assert(offsetof(RpMaterial, color) == 0x04, "material");
static_assert(offsetof(RpGeometry, flags) == 0x08, "geometry");
static_assert(offsetof(RpGeometry, materials) == 0x20, "geometry");
static_assert(offsetof(RpAtomic, geometry) == 0x18, "atomic");
static_assert(offsetof(RpAtomic, boundingRadius) == 0x28, "atomic");
static_assert(offsetof(RpAtomic, renderCallBack) == 0x48, "atomic");
static_assert(offsetof(CMatrix, pos) == 0x30, "matrix");
static_assert(offsetof(RwCamera, farPlane) == 0x84, "camera");
static_assert(offsetof(CCamera, matrix) == 0x14, "camera");
static_assert(offsetof(CCamera, rwCamera) == 0x8D8, "camera");
static_assert(offsetof(CCamera, gateValue) == 0xB84, "camera");
static_assert(offsetof(CColourSet, sky) == 0x24, "colour set");
#endif

// ---- Services shared inside the stand-in ----

// Appends an event (its seq is stamped here) and returns it for filling in.
GtasaEvent* game_record(int kind, const char* name);

// Absolute path of a file relative to the game's files folder, in a static buffer.
const char* game_file_path(const char* relative);

// Frames: identity on creation.
RwFrame* game_frame_create();
