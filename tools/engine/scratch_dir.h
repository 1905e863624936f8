// A folder under the system's temporary folder for the copies the engine lays out for the module.
#pragma once

#include <string>

namespace sim {

// Removed with everything in it on destruction.
class ScratchDir {
public:
    ScratchDir() = default;
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    bool Create(std::string* error);
    const std::string& path() const { return path_; }

private:
    std::string path_;
    int pendingSlot_ = -1;
};

}  // namespace sim
