// celestrova-texdb extract FOLDER OUT: level 0 of every texture of its own as OUT/NAME.png, so a
// sky maker can start from a database made elsewhere. Refused before anything is written: a
// database the reader refuses, an encoding it cannot decode, a name that is no plain file name,
// a PNG that is there already.
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "commands.h"
#include "encoding.h"
#include "paths.h"
#include "pixels.h"
#include "png_file.h"

namespace tool {

int Extract(const std::string& folder, const std::string& name, const std::string& out) {
    texdb::Database db;
    std::string why;
    if (!texdb::ReadDatabase(folder, name, &db, &why)) return Refuse(why);
    std::vector<std::pair<std::string, size_t>> files;  // path, record
    for (size_t i = 0; i < db.txt.entries.size(); i++) {
        const texdb::TxtEntry& e = db.txt.entries[i];
        const int k = db.RecordOf(i);
        if (k < 0) continue;
        if (e.name == "." || e.name == ".." || e.name.find('/') != std::string::npos)
            return Refuse(texdb::PartPath(folder, name, texdb::Part::kTxt) + ": line " + std::to_string(e.line) +
                          ": \"" + e.name + "\" is no name of a file in " + out);
        const texdb::Record& r = db.full[(size_t)k];
        if (!texdb::CanDecode(r.encoding))
            return Refuse(texdb::PartPath(folder, name, texdb::Part::kDat) + ": \"" + e.name + "\" is " +
                          texdb::EncodingName(r.encoding) + ", which this tool does not decode");
        const std::string path = common::JoinPath(out, e.name + ".png");
        if (access(path.c_str(), F_OK) == 0) return Refuse(path + ": there already; extract into another folder");
        files.push_back({path, (size_t)k});
    }
    struct stat st;
    if (stat(out.c_str(), &st) != 0 && mkdir(out.c_str(), 0777) != 0) {
        fprintf(stderr, "celestrova-texdb: %s: cannot be made: %s\n", out.c_str(), strerror(errno));
        return 1;
    }
    for (const auto& [path, k] : files) {
        std::vector<uint8_t> rgba;
        int w = 0, h = 0;
        texdb::DecodeLevel(db.full[k], 0, &rgba, &w, &h);
        if (!common::WritePng(path, rgba.data(), w, h, &why)) {
            fprintf(stderr, "celestrova-texdb: %s\n", why.c_str());
            return 1;
        }
        printf("celestrova-texdb: wrote %s (%dx%d)\n", path.c_str(), w, h);
    }
    return 0;
}

}  // namespace tool
