// The server's own file reading and writing: a whole regular file read, and a file replaced
// whole through a temporary file beside it.
#pragma once

#include <sys/types.h>

#include <string>

namespace studio {

// The folder a path lies in: "." for a bare name, "/" for one at the top.
std::string FolderOf(const std::string& path);
// The whole of a regular file; false when there is none or it cannot be read.
bool ReadWholeFile(const std::string& path, std::string* text);
// Writes `text` to `path` through a temporary file beside it, synced and renamed over it, with
// the mode `mode`; false with one line in *error (and no temporary file left).
bool ReplaceFile(const std::string& path, const std::string& text, mode_t mode, std::string* error);

}  // namespace studio
