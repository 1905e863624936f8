// Reading whole files and descriptors. The lowest layer of the tools: the engine, the stand-ins
// and the native programs read through it alike.
#pragma once

#include <stddef.h>

#include <string>

namespace common {

// The whole of a regular file; false when there is none, when `path` is anything else (a folder,
// a pipe, a device: nothing that could block or never end), or when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string* bytes);

// Up to `size` bytes from `fd`, retried when a signal interrupts; the count read, short only at the
// end of the stream or on an error.
size_t ReadFull(int fd, void* data, size_t size);

// Appends to `bytes` everything `fd` gives until its end (a pipe: until its writer closes it);
// false on a read error.
bool ReadToEnd(int fd, std::string* bytes);

}  // namespace common
