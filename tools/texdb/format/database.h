// A texture database as the game loads it with the DXT format: NAME.txt (the entries),
// NAME.dxt.tmb (a thumbnail record per entry of its own), NAME.dxt.dat (the full records, mip
// chains included) and NAME.dxt.toc (the .dat's size, then each entry's record offset, 0xFFFFFFFF
// for an affiliate), all in one folder.
//
// Read by the game's rules: the txt and the .tmb are required; the .toc is used only when its
// size word is the .dat's size, else the .dat is walked record by record. Refused, with one line
// naming the file: whatever the game would misread or fail on (see txt.h and record.h), a record
// whose hash is not its entry's name's (the files do not belong together), a full record of
// another size than its txt line, a file with bytes after its last record, a used .toc that does
// not point at each entry's record.
#pragma once

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

#include "record.h"
#include "txt.h"

namespace texdb {

// The database the module loads. A constant of each file's own: the stand-in game links this
// library into a shared object that programs linking it too load.
constexpr char kSkyDatabase[] = "celestrova";

struct Database {
    std::string name;  // the files' stem: "celestrova"
    Txt txt;
    // One each per entry that owns a record (OwnsRecord), in the txt's order.
    std::vector<Record> full, thumbs;
    // Whether the game takes the offsets from the .toc (its size word matches the .dat) rather
    // than walking the .dat; a line saying why not when it does not.
    bool tocUsed = false;
    std::string tocNote;

    // The index into `full` and `thumbs` of entry `entry`; -1 for one without a record.
    int RecordOf(size_t entry) const;
};

// What a lookup finds, as the game finds a texture: each entry's 32-bit name hash to the index
// into `full` of its record, an affiliate's (and the game's entry for a long name) to its
// target's. A name whose hash is not here finds nothing.
std::map<uint32_t, size_t> RecordsByHash(const Database& db);

// The four files' bytes; `hasToc` false when there is no .toc.
struct DatabaseFiles {
    std::string txt, tmb, dat, toc;
    bool hasToc = true;
};

enum class Part { kTxt, kTmb, kDat, kToc };
// "FOLDER/NAME.txt", "FOLDER/NAME.dxt.tmb", ...
std::string PartPath(const std::string& folder, const std::string& name, Part part);

// The bytes of the database NAME's files in `folder`, as they are; false with one line naming the
// file that is missing or cannot be read.
bool ReadDatabaseFiles(const std::string& folder, const std::string& name, DatabaseFiles* out, std::string* why);
// Reads the database NAME in `folder`; false with one line "FILE: what is wrong".
bool ReadDatabase(const std::string& folder, const std::string& name, Database* out, std::string* why);
// The same from the files' bytes; `folder` only names the files in the reason. Without `pixels`
// every record is checked but its payload not kept.
bool ParseDatabase(const DatabaseFiles& files, const std::string& folder, const std::string& name, Database* out,
                   std::string* why, bool pixels = true);
// Whether `folder` holds NAME.txt, the file the game requires first.
bool HasDatabase(const std::string& folder, const std::string& name);

// Appends a texture of its own: an RGBA8888 record of the pixels as given, without mips, and the
// same as its thumbnail; a category first if the database has none. For small pictures whose
// texels must stay exact (tests and their fixtures).
void AddRgbaTexture(Database* db, const std::string& name, int width, int height, const std::vector<uint8_t>& rgba);

// The files of a database; false with the reason when its records do not match its entries.
bool SerializeDatabase(const Database& db, DatabaseFiles* out, std::string* why);

}  // namespace texdb
