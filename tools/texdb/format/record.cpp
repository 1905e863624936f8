/*
 * Reads records out of a file's bytes and writes them back raw. ReadRecord lets ReadRecordHeader
 * fill and check the fixed fields, then compares the payload with the size its encoding and sides
 * call for, directly when raw and through RleUnpack when packed, and reports where the next record
 * starts. The record then holds unpacked bytes, which is why AppendRecord can write an RLE word of
 * 0.
 */
#include "record.h"

#include <stdio.h>
#include <string.h>

#include "encoding.h"
#include "little_endian.h"

namespace texdb {

// Fields are stored in r before they are checked, so after a false return r may hold refused
// values.
bool ReadRecordHeader(const uint8_t* data, size_t size, size_t offset, Record* r, uint32_t* stored, std::string* why) {
    const std::string at = "the record at byte " + std::to_string(offset);
    // The offset is compared with the size first because size - offset is unsigned and would wrap.
    if (offset > size || size - offset < kRecordHeader) {
        *why = at + " is cut short: " + std::to_string(size - (offset > size ? size : offset)) +
               " bytes left, a record's header takes 16";
        return false;
    }
    const uint8_t* p = data + offset;
    r->hash16 = U16(p);
    r->encoding = U16(p + 2);
    r->width = U16(p + 4);
    r->height = U16(p + 6) & 0x7FFF;
    r->mips = (U16(p + 6) & kMipBit) != 0;
    *stored = U32(p + 8);
    r->stored = *stored;
    r->rle = U32(p + 12);
    if (!EncodingName(r->encoding)) {
        *why = at + " has the encoding " + HexWord(r->encoding) + ", which the game does not know (it reads 0 bytes)";
        return false;
    }
    if (!r->width || !r->height) {
        *why = at + " is " + std::to_string(r->width) + "x" + std::to_string(r->height) + " texels";
        return false;
    }
    // Must come before the subtraction below, which would wrap for a smaller value.
    if (*stored < 4) {
        *why = at + " has the stored size " + std::to_string(*stored) + ", below the 4 of its RLE word";
        return false;
    }
    if (*stored - 4 > size - offset - kRecordHeader) {
        *why = at + " is cut short: it stores " + std::to_string(*stored - 4) + " payload bytes, the file holds " +
               std::to_string(size - offset - kRecordHeader) + " after its header";
        return false;
    }
    return true;
}

bool ReadRecord(const uint8_t* data, size_t size, size_t offset, Record* r, size_t* next, std::string* why,
                bool pixels) {
    uint32_t stored = 0;
    if (!ReadRecordHeader(data, size, offset, r, &stored, why)) return false;
    const std::string at = "the record at byte " + std::to_string(offset);
    const uint64_t total = TotalSize(r->encoding, r->width, r->height, r->mips);
    if (IsDxt(r->encoding) && ((r->width >= 4 && r->width % 4) || (r->height >= 4 && r->height % 4))) {
        *why = at + " is " + std::to_string(r->width) + "x" + std::to_string(r->height) + " " +
               EncodingName(r->encoding) + ": a side of 4 or more that is no multiple of 4 does not fill whole blocks";
        return false;
    }
    const uint8_t* payload = data + offset + kRecordHeader;
    // The stored size counts the RLE word, which is already part of the 16-byte header: a stored
    // size of 36 leaves 32 payload bytes, and the next record starts 48 bytes after this one.
    const size_t packed = stored - 4;
    if (r->rle == 0) {
        if (packed != total) {
            *why = at + " stores " + std::to_string(packed) + " payload bytes; its " + std::to_string(r->width) + "x" +
                   std::to_string(r->height) + " " + EncodingName(r->encoding) + (r->mips ? " with" : " without") +
                   " mips takes " + std::to_string(total);
            return false;
        }
        if (pixels) r->pixels.assign(payload, payload + packed);
    } else if (r->rle > 255) {
        *why = at + " has the RLE word " + std::to_string(r->rle) + ": a marker is one byte, 1 to 255";
        return false;
    } else if (!RleUnpack(payload, packed, (uint8_t)r->rle, RleSegment(r->encoding), total, &r->pixels)) {
        *why = at + " is run-length packed into " + std::to_string(packed) +
               " bytes that do not unpack to exactly its " + std::to_string(total) + " payload bytes";
        return false;
    }
    // RleUnpack needs r->pixels to check the packing, so the bytes are dropped afterwards; this
    // also empties what a reused Record held before.
    if (!pixels) r->pixels.clear();
    *next = offset + kRecordHeader + packed;
    return true;
}

bool RleUnpack(const uint8_t* in, size_t size, uint8_t marker, uint32_t segment, uint64_t total,
               std::vector<uint8_t>* out) {
    out->clear();
    // The most the input can unpack to: runs of 255 segments, each taking 2 + segment bytes.
    if (total > (uint64_t)(size / (2 + segment)) * 255 * segment + segment) return false;
    // The sides in a header may claim gigabytes; the bound above ties this reservation to the
    // input actually present.
    out->reserve((size_t)total + segment);
    size_t pos = 0;
    while (out->size() < total) {
        if (pos >= size) return false;
        // The marker counts just at the start of a segment; inside one the same byte is plain
        // data. With marker 7 and segment 4, the bytes 7 3 A B C D give 12 bytes, ABCD three
        // times.
        if (in[pos] == marker) {
            if (size - pos < 2 + (size_t)segment) return false;
            const uint8_t count = in[pos + 1];
            // A run past the payload's last segment would write beyond the game's buffer.
            if (out->size() + (uint64_t)count * segment >= total + segment) return false;
            // A count of 0 adds nothing, yet uses up its 2 + segment bytes of input.
            for (int i = 0; i < count; i++) out->insert(out->end(), in + pos + 2, in + pos + 2 + segment);
            pos += 2 + segment;
        } else {
            if (size - pos < segment) return false;
            out->insert(out->end(), in + pos, in + pos + segment);
            pos += segment;
        }
    }
    // The game's buffer is rounded up: a last segment may run past the payload's end.
    if (out->size() - total >= segment || pos != size) return false;
    // Cuts off the overhang of the last segment: a payload of 5 bytes with segment 4 unpacks to 8
    // and is cut back to 5.
    out->resize((size_t)total);
    return true;
}

uint64_t RecordBytes(const Record& r) { return kRecordHeader + r.pixels.size(); }

// For a record read packed this is the packed size, so it can be smaller than RecordBytes, which
// counts the payload raw.
uint64_t StoredSize(const Record& r) { return r.stored ? r.stored : 4 + (uint64_t)r.pixels.size(); }

void AppendRecord(const Record& r, std::string* out) {
    Put16(out, r.hash16);
    Put16(out, r.encoding);
    Put16(out, r.width);
    // The height must stay below 0x8000, or its top bit would be read back as the mip flag.
    Put16(out, (uint16_t)(r.height | (r.mips ? kMipBit : 0)));
    Put32(out, (uint32_t)(r.pixels.size() + 4));
    Put32(out, 0);
    out->append(reinterpret_cast<const char*>(r.pixels.data()), r.pixels.size());
}

}  // namespace texdb
