// The texture database reader: arbitrary bytes as the four files of a database, read by the
// game's rules as the stand-in game reads them (tools/texdb/format/), no module loaded.
//
// The input: a byte whose bit 0 says whether there is a .toc, then the txt, the .tmb and the
// .dat each after its u16 length (little-endian), and the .toc as the rest.
//
// Checked after every input the reader takes: every record holds exactly its payload's size;
// every level of every full record it can decode decodes to width x height texels; the findings
// come without a crash; a database of raw records written anew reads back the same, entry for
// entry and byte for byte.
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "database.h"
#include "database_check.h"
#include "encoding.h"
#include "pixels.h"

namespace {

#define CHECK(cond, what)                                                \
    do {                                                                 \
        if (!(cond)) {                                                   \
            fprintf(stderr, "\n==== fuzz invariant broken: %s\n", what); \
            abort();                                                     \
        }                                                                \
    } while (0)

struct Input {
    const uint8_t* p;
    const uint8_t* end;
    std::string Part() {
        size_t n = end - p >= 2 ? (size_t)(p[0] | p[1] << 8) : 0;
        p += end - p >= 2 ? 2 : end - p;
        if (n > (size_t)(end - p)) n = (size_t)(end - p);
        std::string s((const char*)p, n);
        p += n;
        return s;
    }
};

bool SameRecord(const texdb::Record& a, const texdb::Record& b) {
    return a.hash16 == b.hash16 && a.encoding == b.encoding && a.width == b.width && a.height == b.height &&
           a.mips == b.mips && a.pixels == b.pixels;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    Input in{data + 1, data + size};
    texdb::DatabaseFiles files;
    files.hasToc = data[0] & 1;
    files.txt = in.Part();
    files.tmb = in.Part();
    files.dat = in.Part();
    files.toc.assign(reinterpret_cast<const char*>(in.p), (size_t)(in.end - in.p));

    texdb::Database db;
    std::string why;
    if (!texdb::ParseDatabase(files, "fuzz", "db", &db, &why)) {
        CHECK(!why.empty() && why.find('\n') == std::string::npos, "a refusal is one line");
        return 0;
    }
    bool raw = true;
    for (size_t k = 0; k < db.full.size(); k++) {
        for (const texdb::Record* r : {&db.full[k], &db.thumbs[k]}) {
            CHECK(r->pixels.size() == texdb::TotalSize(r->encoding, r->width, r->height, r->mips),
                  "a record holds its payload's size");
            raw = raw && r->rle == 0;
        }
        const texdb::Record& full = db.full[k];
        if (!texdb::CanDecode(full.encoding)) continue;
        for (int level = 0; level < texdb::LevelCount(full.width, full.height, full.mips); level++) {
            std::vector<uint8_t> rgba;
            int w = 0, h = 0;
            CHECK(texdb::DecodeLevel(full, level, &rgba, &w, &h), "a level decodes");
            CHECK(rgba.size() == (size_t)w * h * 4 && w == (int)texdb::LevelSide(full.width, level) &&
                      h == (int)texdb::LevelSide(full.height, level),
                  "a level decodes to its texels");
        }
    }
    texdb::CheckDatabase(db, "fuzz");
    if (!raw) return 0;
    texdb::DatabaseFiles again;
    CHECK(texdb::SerializeDatabase(db, &again, &why), "a database read is written");
    texdb::Database back;
    CHECK(texdb::ParseDatabase(again, "fuzz", "db", &back, &why), "a database written reads back");
    CHECK(back.txt.entries.size() == db.txt.entries.size() && back.full.size() == db.full.size(),
          "the same entries read back");
    for (size_t i = 0; i < db.txt.entries.size(); i++) {
        const texdb::TxtEntry &a = db.txt.entries[i], &b = back.txt.entries[i];
        CHECK(a.name == b.name && a.hash == b.hash && a.affiliate == b.affiliate && a.alias == b.alias,
              "an entry reads back");
        if (!texdb::OwnsRecord(a)) continue;
        CHECK(a.width == b.width && a.height == b.height && a.format == b.format && a.streamMode == b.streamMode &&
                  a.alphaMode == b.alphaMode && a.mipMode == b.mipMode && a.category == b.category,
              "an entry's values read back");
    }
    for (size_t k = 0; k < db.full.size(); k++)
        CHECK(SameRecord(db.full[k], back.full[k]) && SameRecord(db.thumbs[k], back.thumbs[k]), "a record reads back");
    return 0;
}
