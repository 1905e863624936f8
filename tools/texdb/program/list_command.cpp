// celestrova-texdb list FOLDER: the database as the game reads it, one line per entry.
#include <stdio.h>

#include "commands.h"
#include "encoding.h"

namespace tool {

// Follows the entries rather than the records, so affiliates and aliases get a line too, in the
// txt's order with the aliases last.
int List(const std::string& folder, const std::string& name) {
    texdb::Database db;
    std::string why;
    if (!texdb::ReadDatabase(folder, name, &db, &why)) return Refuse(why);
    uint64_t bytes = 0;
    // Counts the full-size records' pixel data; the thumbnails are not in the sum.
    for (const texdb::Record& r : db.full) bytes += r.pixels.size();
    printf("%s: %zu entries, %zu textures, %llu bytes of pixels; offsets %s\n",
           texdb::PartPath(folder, name, texdb::Part::kTxt).c_str(), db.txt.entries.size(), db.full.size(),
           (unsigned long long)bytes, db.tocUsed ? "from the .toc" : "found by walking the .dat");
    // The widths repeat those of the row format below, with "%10s" standing over "%10zu"; change
    // both together or the columns drift apart.
    printf("%-31s %-9s %-8s %-4s %10s  %s\n", "name", "size", "encoding", "mips", "bytes", "thumbnail");
    for (size_t i = 0; i < db.txt.entries.size(); i++) {
        const texdb::TxtEntry& e = db.txt.entries[i];
        const int k = db.RecordOf(i);
        // No record means no size or encoding to show, so the line names the texture stood for.
        // Both kinds fill `affiliate`, and `alias` tells them apart.
        if (k < 0) {
            printf("%-31s %s \"%s\"\n", e.name.c_str(),
                   e.alias ? "the game's entry of the first 31 characters of" : "an affiliate of", e.affiliate.c_str());
            continue;
        }
        // Record k and thumbnail k belong to the same texture, so one index reads both.
        const texdb::Record& r = db.full[(size_t)k];
        const texdb::Record& t = db.thumbs[(size_t)k];
        char size[24], thumb[48];
        snprintf(size, sizeof size, "%dx%d", r.width, r.height);
        snprintf(thumb, sizeof thumb, "%dx%d %s", t.width, t.height, texdb::EncodingName(t.encoding));
        printf("%-31s %-9s %-8s %-4d %10zu  %s\n", e.name.c_str(), size, texdb::EncodingName(r.encoding),
               texdb::LevelCount(r.width, r.height, r.mips), r.pixels.size(), thumb);
    }
    return 0;
}

}  // namespace tool
