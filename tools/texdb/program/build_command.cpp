// celestrova-texdb build FOLDER [--out DIR]: every PNG checked and read before anything is
// written, then the four files written as database_write.h says.
#include <stdio.h>

#include <algorithm>

#include "commands.h"
#include "database_write.h"
#include "encoding.h"

namespace tool {

int Refuse(const std::string& message) {
    fprintf(stderr, "celestrova-texdb: %s\n", message.c_str());
    return 2;
}

// With names in `only`, the work goes to RebuildTextures and ends there; otherwise the whole
// folder is read, built and written. Problems with the input end in status 2, a failed write of a
// full build in 1.
int Build(const BuildArgs& a) {
    std::vector<texdb::Source> sources;
    std::vector<std::string> notes;
    std::string why;
    const std::string out = a.out.empty() ? a.folder : a.out;
    if (!a.only.empty()) {
        if (!texdb::RebuildTextures(a.folder, out, a.only, a.options, &notes, &why)) return Refuse(why);
        for (const std::string& n : notes) printf("celestrova-texdb: %s\n", n.c_str());
        printf("celestrova-texdb: rebuilt %zu of the textures of %s\n", a.only.size(),
               texdb::PartPath(out, texdb::kSkyDatabase, texdb::Part::kTxt).c_str());
        return 0;
    }
    if (!texdb::ReadSources(a.folder, a.options, &sources, &notes, &why)) return Refuse(why);
    // Printed once all sources have been read, so a refused build shows its reason without the
    // notes.
    for (const std::string& n : notes) printf("celestrova-texdb: %s\n", n.c_str());
    texdb::Database db;
    texdb::BuildDatabase(sources, texdb::kSkyDatabase, a.options, &db);
    // Nothing below needs the sources, so what they hold is released before the write.
    sources.clear();
    if (!texdb::WriteInto(out, db, a.options, &why)) {
        fprintf(stderr, "celestrova-texdb: %s\n", why.c_str());
        return 1;
    }
    uint64_t bytes = 0;
    for (const texdb::Record& r : db.full) bytes += texdb::RecordBytes(r);
    printf("celestrova-texdb: wrote %s and %s.dxt.tmb, .dat, .toc: %zu textures, %llu bytes in the .dat\n",
           texdb::PartPath(out, db.name, texdb::Part::kTxt).c_str(), db.name.c_str(), db.full.size(),
           (unsigned long long)bytes);
    // The name column is as wide as the longest name; "%-*s" takes that width as an int.
    int width = 0;
    for (const texdb::TxtEntry& e : db.txt.entries) width = std::max(width, (int)e.name.size());
    // One index serves entries, records and thumbnails, which holds while every entry of a built
    // database owns a record. With affiliates in the list it would need RecordOf, as in List.
    for (size_t k = 0; k < db.full.size(); k++) {
        const texdb::Record& r = db.full[k];
        // Room for two ints of any value: 11 characters each, the "x" and the closing NUL make 24.
        char size[24];
        snprintf(size, sizeof size, "%dx%d", r.width, r.height);
        printf("  %-*s  %-9s  %s, %d levels, thumbnail %dx%d\n", width, db.txt.entries[k].name.c_str(), size,
               texdb::EncodingName(r.encoding), texdb::LevelCount(r.width, r.height, r.mips), db.thumbs[k].width,
               db.thumbs[k].height);
    }
    return 0;
}

}  // namespace tool
