// RenderWare chunk trees in a model file's bytes, for tests that make broken models out of good
// ones: every chunk is a type, a payload size and a library stamp, then the payload.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <initializer_list>
#include <vector>

#include "bits.h"

namespace rwchunks {

typedef std::vector<uint8_t> Bytes;

// The chunk types of the suites' side, named once, as they nest in a model file: the game's
// reader and the dome tool keep lists of their own (standins/game/clump_read.cpp,
// tools/dome/dome_writer.cpp), apart on purpose, so that the suites hold each to the file format
// rather than to the other.
enum ChunkType : uint32_t {
    kUvAnimationDictionary = 0x2B,  // a top-level chunk the game's search passes over
    kClump = 0x10,                  // a model
    kStruct = 0x01,                 // first in most chunks: their own data
    kFrameList = 0x0E,              // in the clump
    kGeometryList = 0x1A,           // in the clump
    kGeometry = 0x0F,               // in the geometry list
    kMaterialList = 0x08,           // in the geometry
    kMaterial = 0x07,               // in the material list
    kTexture = 0x06,                // in the material
    kString = 0x02,                 // in the texture: its names
    kExtension = 0x03,              // last in most chunks: their plugins' data
    kBinMesh = 0x50E,               // in the geometry's extension: its meshes
    kAtomic = 0x14,                 // in the clump
};

// The chunks that hold chunks rather than data.
inline bool IsContainer(uint32_t type) {
    switch (type) {
    case kExtension:
    case kTexture:
    case kMaterial:
    case kMaterialList:
    case kFrameList:
    case kGeometry:
    case kClump:
    case kAtomic:
    case kGeometryList: return true;
    default: return false;
    }
}

// Header offsets of the chunks along a path of types, each the first of its type among the
// children of the one before (the first among the file's top-level chunks); short when one of
// them is not there.
inline std::vector<size_t> ChunkPath(const Bytes& b, std::initializer_list<uint32_t> types) {
    std::vector<size_t> headers;
    size_t at = 0, end = b.size();
    for (uint32_t type : types) {
        while (at + 12 <= end && Word(b, at) != type) at += 12 + Word(b, at + 4);
        if (at + 12 > end) return headers;
        headers.push_back(at);
        end = at + 12 + Word(b, at + 4);
        at += 12;
    }
    return headers;
}

// The header offset of the last chunk of a path; a missing one fails the test and gives 0.
inline size_t Header(const Bytes& b, std::initializer_list<uint32_t> types) {
    std::vector<size_t> headers = ChunkPath(b, types);
    if (headers.size() == types.size()) return headers.back();
    ADD_FAILURE() << "no chunk of type 0x" << std::hex << types.begin()[headers.size()] << " at depth "
                  << headers.size();
    return 0;
}

// Where the payload of the last chunk of a path begins; a missing one fails the test.
inline size_t Payload(const Bytes& b, std::initializer_list<uint32_t> types) { return Header(b, types) + 12; }

// Inserts bytes into the payload of the last chunk of a path, growing every enclosing chunk's size.
inline bool InsertInto(Bytes* b, std::initializer_list<uint32_t> types, size_t offset, const Bytes& data) {
    std::vector<size_t> headers = ChunkPath(*b, types);
    if (headers.size() != types.size()) return false;
    b->insert(b->begin() + (long)(headers.back() + 12 + offset), data.begin(), data.end());
    for (size_t header : headers) SetWord(*b, header + 4, Word(*b, header + 4) + (uint32_t)data.size());
    return true;
}

// Removes `length` bytes at `offset` into the payload of the last chunk of a path, shrinking
// every enclosing chunk's size.
inline bool Cut(Bytes* b, std::initializer_list<uint32_t> types, size_t offset, size_t length) {
    std::vector<size_t> headers = ChunkPath(*b, types);
    if (headers.size() != types.size()) return false;
    size_t from = headers.back() + 12 + offset;
    b->erase(b->begin() + (long)from, b->begin() + (long)(from + length));
    for (size_t header : headers) SetWord(*b, header + 4, Word(*b, header + 4) - (uint32_t)length);
    return true;
}

// Removes the last chunk of a path whole, shrinking every enclosing chunk's size.
inline bool CutChunk(Bytes* b, std::initializer_list<uint32_t> types) {
    std::vector<size_t> headers = ChunkPath(*b, types);
    if (headers.size() != types.size()) return false;
    const size_t from = headers.back(), length = 12 + Word(*b, from + 4);
    headers.pop_back();
    b->erase(b->begin() + (long)from, b->begin() + (long)(from + length));
    for (size_t header : headers) SetWord(*b, header + 4, Word(*b, header + 4) - (uint32_t)length);
    return true;
}

}  // namespace rwchunks
