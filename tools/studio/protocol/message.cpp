// Each message: "CSM1", the header's and the payload's lengths (32-bit, little-endian), then both.
#include "message.h"

#include <errno.h>
#include <string.h>
#include <sys/uio.h>
#include <unistd.h>

#include "file_read.h"

namespace studio {

namespace {

// Packs a header and a payload into one frame on a file descriptor and reads such a frame back.
// Writer and reader share the magic, the byte order and the size limits, so a change to one side
// must be made to the other.
const char kMagic[4] = {'C', 'S', 'M', '1'};

void PutWord(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = (uint8_t)(v >> (8 * i));
}

uint32_t GetWord(const uint8_t* p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

bool ReadAll(int fd, void* data, size_t size) { return common::ReadFull(fd, data, size) == size; }

}  // namespace

bool WriteMessage(int fd, const std::string& header, const void* payload, size_t size) {
    // Checked before the casts below, which would cut a longer size to 32 bits.
    if (header.size() > kMaxHeader || size > kMaxPayload) return false;
    uint8_t head[12];
    memcpy(head, kMagic, 4);
    PutWord(head + 4, (uint32_t)header.size());
    PutWord(head + 8, (uint32_t)size);
    iovec parts[3] = {
        {head, sizeof head}, {const_cast<char*>(header.data()), header.size()}, {const_cast<void*>(payload), size}};
    int first = 0;
    while (first < 3) {
        ssize_t n = writev(fd, parts + first, 3 - first);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        size_t done = (size_t)n;
        // A write may end inside a part: after a 12-byte head, 50 bytes written leave 38 to skip
        // in a 100-byte header. An empty payload is passed here too, as 0 >= 0.
        while (first < 3 && done >= parts[first].iov_len) {
            done -= parts[first].iov_len;
            first++;
        }
        if (first < 3) {
            parts[first].iov_base = static_cast<uint8_t*>(parts[first].iov_base) + done;
            parts[first].iov_len -= done;
        }
    }
    return true;
}

bool ReadMessage(int fd, Message* out) {
    uint8_t head[12];
    if (!ReadAll(fd, head, sizeof head) || memcmp(head, kMagic, 4) != 0) return false;
    uint32_t headerSize = GetWord(head + 4), payloadSize = GetWord(head + 8);
    // Refused before memory is taken for them.
    if (headerSize > kMaxHeader || payloadSize > kMaxPayload) return false;
    out->header.resize(headerSize);
    out->payload.resize(payloadSize);
    return ReadAll(fd, &out->header[0], headerSize) && ReadAll(fd, &out->payload[0], payloadSize);
}

}  // namespace studio
