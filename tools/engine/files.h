// Files of the simulator: inputs checked before use, outputs written under a temporary name and
// renamed into place when complete, so an output name never holds a half-written file.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "raster.h"

namespace sim {

bool IsDirectory(const std::string& path);
bool IsReadableFile(const std::string& path);
bool IsReadableDirectory(const std::string& path);
// Creates the folder and its parents; false with a reason when that fails or it is not writable.
bool PrepareOutputDirectory(const std::string& path, std::string* error);
std::string JoinPath(const std::string& a, const std::string& b);
std::string BaseName(const std::string& path);

// An output file open under a temporary name in the folder of its final name.
class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool Open(const std::string& path, std::string* error);
    FILE* stream() { return file_; }
    const std::string& temp_path() const { return temp_; }
    // Flushes, closes and renames into place; false with a reason on any write error.
    bool Commit(std::string* error);
    // Closes and removes the temporary file.
    void Abandon();

private:
    std::string path_, temp_;
    FILE* file_ = nullptr;
};

bool WriteFileAtomic(const std::string& path, const void* data, size_t size, std::string* error);
// The PNG file of an RGBA picture, as WritePng writes it.
bool EncodePng(const uint8_t* rgba, int width, int height, std::vector<uint8_t>* png);
bool WritePng(const std::string& path, const uint8_t* rgba, int width, int height, std::string* error);
bool WritePng(const std::string& path, const Image& image, std::string* error);
bool ReadPng(const std::string& path, std::vector<uint8_t>* rgba, int* width, int* height);
bool ReadTextFile(const std::string& path, std::string* text);

// Removes every temporary output still open; safe to call from a signal handler.
void RemovePendingOutputs();

}  // namespace sim
