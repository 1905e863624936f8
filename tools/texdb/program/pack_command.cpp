// celestrova-texdb pack FOLDER --out NAME.zip: the sky folder's pack (sky_pack.h), refused with
// one line and status 2, a failed write with one line and status 1.
#include <stdio.h>

#include "commands.h"
#include "sky_pack.h"

namespace tool {

int Pack(const std::string& folder, const std::string& out) {
    std::string line;
    switch (texdb::WritePack(texdb::FolderPack(folder), out, &line)) {
    case texdb::PackResult::kWritten: printf("celestrova-texdb: %s\n", line.c_str()); return 0;
    case texdb::PackResult::kRefused: return Refuse(line);
    case texdb::PackResult::kFailed: break;
    }
    fprintf(stderr, "celestrova-texdb: %s\n", line.c_str());
    return 1;
}

}  // namespace tool
