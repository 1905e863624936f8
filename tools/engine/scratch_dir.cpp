#include "scratch_dir.h"

#include <stdlib.h>

#include <vector>

#include "file_write.h"
#include "paths.h"

namespace sim {

ScratchDir::~ScratchDir() {
    if (path_.empty()) return;
    common::RemoveTree(path_);
    common::DropPendingFolder(pendingSlot_);
}

bool ScratchDir::Create(std::string* error) {
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/celestrova-sim.XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back(0);
    if (!mkdtemp(buf.data())) {
        *error = "cannot create a scratch folder under " + pattern.substr(0, pattern.rfind('/'));
        return false;
    }
    path_ = buf.data();
    // A run interrupted by a signal takes it away too (where its program removes pending files).
    pendingSlot_ = common::AddPendingFolder(path_);
    return true;
}

}  // namespace sim
