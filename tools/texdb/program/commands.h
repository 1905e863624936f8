// The commands of celestrova-texdb. Each returns the exit status: 0 done, 2 refused (one line on
// stderr, nothing written), 1 a write that failed, or for `check` problems found.
#pragma once

#include <string>
#include <vector>

#include "png_folder.h"

namespace tool {

// Prints "celestrova-texdb: MESSAGE" on stderr; returns 2.
int Refuse(const std::string& message);

struct BuildArgs {
    std::string folder, out;  // out empty: the folder itself
    texdb::BuildOptions options;
    std::vector<std::string> only;  // empty: every texture
};
int Build(const BuildArgs& a);

int List(const std::string& folder, const std::string& name);
int Extract(const std::string& folder, const std::string& name, const std::string& out);
int Check(const std::string& folder, const std::string& name);
int Pack(const std::string& folder, const std::string& out);

}  // namespace tool
