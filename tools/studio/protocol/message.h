// The studio's framed messages, between the server and its worker and inside the worker: a JSON
// header and a payload of bytes (a picture, a frame's draws), each preceded by its length.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

namespace studio {

// Largest header and payload a reader takes; a longer one is a broken stream.
const uint32_t kMaxHeader = 16u << 20;
const uint32_t kMaxPayload = 256u << 20;

struct Message {
    std::string header;   // JSON text
    std::string payload;  // bytes
};

// Writes one whole message; false when the stream is closed or broken.
bool WriteMessage(int fd, const std::string& header, const void* payload = nullptr, size_t size = 0);
// Reads one whole message; false at the end of the stream, on an error, or on a length past the limits.
bool ReadMessage(int fd, Message* out);

}  // namespace studio
