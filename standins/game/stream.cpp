// RenderWare streams of the game: a file under the files folder, read whole at open, and the
// engine's chunk search over it. Every read is checked against the bytes the file holds.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "engine.h"

namespace {

uint32_t ReadWord(const uint8_t* p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// The library version packed in a chunk's stamp: the new form carries a build number in the low
// half, the old form (upper half zero) is the version shifted right by 8.
uint32_t UnpackVersion(uint32_t stamp) {
    if (stamp & 0xFFFF0000u) return (((stamp >> 14) & 0x3FF00u) + 0x30000u) | ((stamp >> 16) & 0x3Fu);
    return stamp << 8;
}

bool ReadFile(const char* path, std::vector<uint8_t>* out) {
    FILE* file = fopen(path, "rb");
    if (!file) return false;
    uint8_t block[16384];
    size_t got;
    bool ok = true;
    while ((got = fread(block, 1, sizeof(block), file)) > 0) {
        if (out->size() + got > 0xFFFFFFF0u) {  // positions are 32-bit
            ok = false;
            break;
        }
        out->insert(out->end(), block, block + got);
    }
    if (ferror(file)) ok = false;  // also a folder opened by name
    fclose(file);
    return ok;
}

}  // namespace

int game_stream_find_chunk(RwStream* stream, uint32_t type, uint32_t* length, uint32_t* version) {
    if (!stream) return 0;
    for (;;) {
        if (stream->size - stream->position < 12) return 0;
        const uint8_t* header = stream->data + stream->position;
        uint32_t chunkType = ReadWord(header);
        uint32_t chunkSize = ReadWord(header + 4);
        uint32_t chunkVersion = UnpackVersion(ReadWord(header + 8));
        stream->position += 12;
        if (chunkType != type) {
            // A chunk passed over is skipped whole, children and all; a skip past the end fails.
            if (chunkSize > stream->size - stream->position) {
                stream->position = stream->size;
                return 0;
            }
            stream->position += chunkSize;
            continue;
        }
        // Every 3.x library writes the chunks read here in the same layout.
        if (chunkVersion < 0x30000u || chunkVersion > 0x3FFFFu) return 0;
        if (length) *length = chunkSize;
        if (version) *version = chunkVersion;
        return 1;
    }
}

RwStream* RwStreamOpen(RwStreamType type, RwStreamAccessType access, const void* name) {
    const char* fileName = type == rwSTREAMFILENAME && name ? (const char*)name : "";
    RwStream* stream = nullptr;
    std::vector<uint8_t> bytes;
    if (type == rwSTREAMFILENAME && access == rwSTREAMREAD && name && ReadFile(game_file_path(fileName), &bytes)) {
        stream = (RwStream*)calloc(1, sizeof(RwStream));
        // One byte more, so an empty file still has a buffer of its own.
        stream->data = (uint8_t*)malloc(bytes.size() + 1);
        if (!bytes.empty()) memcpy(stream->data, bytes.data(), bytes.size());
        stream->size = (uint32_t)bytes.size();
        stream->position = 0;
    }
    GtasaEvent* event = game_record(GE_STREAM, "open");
    snprintf(event->text, sizeof(event->text), "%s", fileName);
    event->a = (intptr_t)stream;
    return stream;
}

int RwStreamFindChunk(RwStream* stream, unsigned int type, unsigned int* length, unsigned int* version) {
    int found = game_stream_find_chunk(stream, type, length, version);
    GtasaEvent* event = game_record(GE_STREAM, "findchunk");
    event->a = (intptr_t)type;
    event->b = found;
    event->c = (intptr_t)length;
    event->d = (intptr_t)version;
    return found;
}

int RwStreamClose(RwStream* stream, void* data) {
    GtasaEvent* event = game_record(GE_STREAM, "close");
    event->a = (intptr_t)stream;
    event->b = (intptr_t)data;
    if (!stream) return 0;
    free(stream->data);
    free(stream);
    return 1;
}
