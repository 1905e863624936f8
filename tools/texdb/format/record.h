// The records of NAME.dxt.dat and NAME.dxt.tmb: back to back, no header, no padding. Each is
//   u16 name hash (low 16 bits), u16 encoding, u16 width, u16 height (bit 15: full mip chain),
//   u32 stored size (4 + the payload bytes that follow), u32 RLE word (0: raw), payload
// and the next starts 12 + stored size bytes after it. All little-endian.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace texdb {

const size_t kRecordHeader = 16;
const uint16_t kMipBit = 0x8000;

struct Record {
    uint16_t hash16 = 0;
    uint16_t encoding = 0;
    uint16_t width = 0, height = 0;  // level 0, height without the mip bit
    bool mips = false;               // every level down to 1x1 follows level 0
    uint32_t rle = 0;                // the RLE word as stored: 0 raw, else the marker byte
    // The stored size word as read (4 + the payload's bytes in the file, fewer than `pixels` for a
    // packed one); 0 for a record made in memory, which AppendRecord stores raw.
    uint32_t stored = 0;
    // The payload unpacked: TotalSize bytes, the levels largest first. A raw record stores
    // exactly these; a packed one stores them run-length packed.
    std::vector<uint8_t> pixels;
};

// Reads the record that starts at `offset` of the file's bytes: *next is where the next one
// starts. False with the reason (without the file's name) when it is cut short, its sizes do not
// add up, its encoding is unknown or its packing does not unpack to exactly the payload's size.
// Without `pixels` the payload is checked but not kept.
bool ReadRecord(const uint8_t* data, size_t size, size_t offset, Record* out, size_t* next, std::string* why,
                bool pixels = true);
// Only the header fields and the stored size, without reading the payload.
bool ReadRecordHeader(const uint8_t* data, size_t size, size_t offset, Record* out, uint32_t* stored, std::string* why);

// Unpacks a run-length packed payload into `total` bytes: a byte equal to the marker is followed by
// a count and one segment written count times; any other byte starts a literal segment. False
// when the input ends first or leaves bytes over.
bool RleUnpack(const uint8_t* in, size_t size, uint8_t marker, uint32_t segment, uint64_t total,
               std::vector<uint8_t>* out);

// Appends the record, raw (its RLE word must be 0 and its pixels TotalSize bytes).
void AppendRecord(const Record& r, std::string* out);
// Bytes the record takes in its file, raw.
uint64_t RecordBytes(const Record& r);
// The record's stored size word: as read, or as AppendRecord writes it.
uint64_t StoredSize(const Record& r);

}  // namespace texdb
