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
