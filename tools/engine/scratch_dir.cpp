/*
 * Makes a uniquely named folder under TMPDIR, or under /tmp when that is unset or empty, and
 * removes it when the object dies. The path is stored only once mkdtemp has succeeded.
 */
#include "scratch_dir.h"

#include <stdlib.h>

#include <vector>

#include "paths.h"

namespace sim {

ScratchDir::~ScratchDir() {
    if (!path_.empty()) common::RemoveTree(path_);
}

bool ScratchDir::Create(std::string* error) {
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/celestrova-sim.XXXXXX";
    // mkdtemp writes the final name over the X's, so it needs a writable, zero-terminated copy.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back(0);
    if (!mkdtemp(buf.data())) {
        *error = "cannot create a scratch folder under " + pattern.substr(0, pattern.rfind('/'));
        return false;
    }
    path_ = buf.data();
    return true;
}

}  // namespace sim
