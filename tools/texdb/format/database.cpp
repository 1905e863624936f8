/*
 * Turns the files of a texture database into txt entries with their records, and back again.
 * Reading loads the bytes, parses the txt, then walks the .tmb and the .dat in step with the
 * entries that own a record, so the k-th record belongs to the k-th owner; a .toc whose size word
 * fits is then checked against the offsets found on that walk. Writing follows the same order of
 * owners and notes where each full record starts, to fill the .toc. That shared order is what
 * keeps the txt, both record lists and the .toc together, so code that adds or removes an entry
 * must change them together.
 */
#include "database.h"

#include <stdio.h>
#include <sys/stat.h>

#include "encoding.h"
#include "file_read.h"
#include "little_endian.h"
#include "name_hash.h"
#include "paths.h"

namespace texdb {

namespace {

// A real offset cannot have this value: a .dat is written with at most 4294967295 bytes, and a
// record starts before its end.
const uint32_t kAffiliateSlot = 0xFFFFFFFFu;

// stat follows symbolic links, so a link to a regular file counts, while a folder of that name
// does not.
bool IsFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Entries that own a record, as (entry index) in the txt's order.
std::vector<size_t> RecordOwners(const Txt& txt) {
    std::vector<size_t> owners;
    for (size_t i = 0; i < txt.entries.size(); i++)
        if (OwnsRecord(txt.entries[i])) owners.push_back(i);
    return owners;
}

// Reads one record per owner from a .tmb or .dat; false with the reason. `offsets` receives where
// each starts.
bool ReadRecords(const std::string& file, const Txt& txt, const std::vector<size_t>& owners, bool full, bool pixels,
                 std::vector<Record>* records, std::vector<uint32_t>* offsets, std::string* why) {
    // Records have no index of their own here: where one ends, as ReadRecord reports it, is where
    // the next must start.
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(file.data());
    const size_t size = file.size();
    size_t offset = 0;
    records->assign(owners.size(), Record());
    offsets->clear();
    for (size_t k = 0; k < owners.size(); k++) {
        const TxtEntry& e = txt.entries[owners[k]];
        const std::string which = "\"" + e.name + "\" (line " + std::to_string(e.line) + ")";
        // A file that ends cleanly between two records is told apart from one cut inside a record,
        // which ReadRecord refuses. With 5 owners and 3 records, the fourth round stops here and
        // says 3 against 5. An empty file passes if the txt has no owners.
        if (offset == size) {
            *why = "holds " + std::to_string(k) + " records, the txt " + std::to_string(owners.size()) + ": none for " +
                   which;
            return false;
        }
        Record& r = (*records)[k];
        size_t next = 0;
        std::string reason;
        if (!ReadRecord(bytes, size, offset, &r, &next, &reason, pixels)) {
            *why = which + ": " + reason;
            return false;
        }
        // A record holds just the low half of its name's hash: for 0x1234ABCD it must hold 0xABCD.
        // This catches a file from another database, or records in another order than the txt.
        if (r.hash16 != (e.hash & 0xFFFF)) {
            *why = which + ": the record at byte " + std::to_string(offset) + " holds the name hash " +
                   HexWord(r.hash16) + ", not " + HexWord(e.hash & 0xFFFF) + ": the file does not belong to this txt";
            return false;
        }
        // Checked for the .dat alone; a thumbnail may have another size than its txt line.
        if (full && (r.width != e.width || r.height != e.height)) {
            *why = which + ": the record at byte " + std::to_string(offset) + " is " + std::to_string(r.width) + "x" +
                   std::to_string(r.height) + ", the txt says " + std::to_string(e.width) + "x" +
                   std::to_string(e.height) + " (the game makes the raster from the txt)";
            return false;
        }
        offsets->push_back((uint32_t)offset);
        offset = next;
    }
    // Left-over bytes mean the file has more than the txt accounts for, so the pairing of records
    // and entries cannot be relied on.
    if (offset != size) {
        *why = std::to_string(size - offset) + " bytes after the last record (the txt has " +
               std::to_string(owners.size()) + " textures)";
        return false;
    }
    return true;
}

}  // namespace

// Counts the owners before the entry, so it takes longer the further down the entry stands. For an
// owner, an affiliate and an owner, entry 2 gives 1 and entry 1 gives -1.
int Database::RecordOf(size_t entry) const {
    if (entry >= txt.entries.size() || !OwnsRecord(txt.entries[entry])) return -1;
    int k = 0;
    for (size_t i = 0; i < entry; i++) k += OwnsRecord(txt.entries[i]);
    return k;
}

std::map<uint32_t, size_t> RecordsByHash(const Database& db) {
    std::map<uint32_t, size_t> found;
    const std::vector<TxtEntry>& entries = db.txt.entries;
    // k moves on for owners alone, which keeps it equal to the index into `full`. If two owners
    // had the same hash, the later one would win.
    for (size_t i = 0, k = 0; i < entries.size(); i++) {
        if (OwnsRecord(entries[i])) found[entries[i].hash] = k++;
    }
    // A second pass, because an affiliate may stand before its target in the txt. A target that is
    // itself an affiliate is found if it was resolved earlier in this pass; an affiliate without a
    // target found gets no hash in the map.
    for (const TxtEntry& e : entries) {
        if (OwnsRecord(e)) continue;
        auto target = found.find(NameHash(e.affiliate));
        if (target != found.end()) found[e.hash] = target->second;
    }
    return found;
}

std::string PartPath(const std::string& folder, const std::string& name, Part part) {
    // Indexed by the value of Part, so the suffixes must stay in the order of that enum.
    static const char* const kSuffix[] = {".txt", ".dxt.tmb", ".dxt.dat", ".dxt.toc"};
    return common::JoinPath(folder, name + kSuffix[(int)part]);
}

bool HasDatabase(const std::string& folder, const std::string& name) {
    return IsFile(PartPath(folder, name, Part::kTxt));
}

bool ReadDatabaseFiles(const std::string& folder, const std::string& name, DatabaseFiles* out, std::string* why) {
    DatabaseFiles& files = *out;
    for (Part part : {Part::kTxt, Part::kTmb, Part::kDat}) {
        const std::string path = PartPath(folder, name, part);
        std::string* into = part == Part::kTxt ? &files.txt : part == Part::kTmb ? &files.tmb : &files.dat;
        // The file test is made again for the message, to tell a missing file from one that is
        // there but does not read.
        if (!IsFile(path) || !common::ReadWholeFile(path, into)) {
            *why = path + ": " + (IsFile(path) ? "cannot be read" : "missing (the game requires it)");
            return false;
        }
    }
    const std::string toc = PartPath(folder, name, Part::kToc);
    // A missing .toc is no failure; ParseDatabase then leaves tocUsed false and says why in
    // tocNote.
    files.hasToc = IsFile(toc);
    if (files.hasToc && !common::ReadWholeFile(toc, &files.toc)) {
        *why = toc + ": cannot be read";
        return false;
    }
    return true;
}

bool ReadDatabase(const std::string& folder, const std::string& name, Database* out, std::string* why) {
    DatabaseFiles files;
    return ReadDatabaseFiles(folder, name, &files, why) && ParseDatabase(files, folder, name, out, why);
}

bool ParseDatabase(const DatabaseFiles& files, const std::string& folder, const std::string& name, Database* out,
                   std::string* why, bool pixels) {
    *out = Database();
    // `out` is filled as the parse goes on, so after a refusal it may hold part of a database and
    // must not be used.
    out->name = name;
    std::string reason;
    if (!ParseTxt(files.txt, &out->txt, &reason)) {
        *why = PartPath(folder, name, Part::kTxt) + ": " + reason;
        return false;
    }
    const std::vector<size_t> owners = RecordOwners(out->txt);
    std::vector<uint32_t> thumbOffsets, offsets;
    if (!ReadRecords(files.tmb, out->txt, owners, false, pixels, &out->thumbs, &thumbOffsets, &reason)) {
        *why = PartPath(folder, name, Part::kTmb) + ": " + reason;
        return false;
    }
    if (!ReadRecords(files.dat, out->txt, owners, true, pixels, &out->full, &offsets, &reason)) {
        *why = PartPath(folder, name, Part::kDat) + ": " + reason;
        return false;
    }
    const std::string tocPath = PartPath(folder, name, Part::kToc);
    if (!files.hasToc) {
        out->tocNote = "no .toc: the game walks the .dat";
        return true;
    }
    // Kept in 64 bits, so that a .dat of 4 GiB or more cannot match a 32-bit size word by being
    // cut down to it.
    const uint64_t datSize = files.dat.size();
    const uint8_t* toc = reinterpret_cast<const uint8_t*>(files.toc.data());
    // The length is tested first: U32 would read past the end of a shorter file. A wrong size word
    // is a note and not a refusal, as the records were already read without the .toc.
    if (files.toc.size() < 4 || U32(toc) != datSize) {
        out->tocNote = files.toc.size() < 4
                           ? "the .toc has no size word: the game walks the .dat"
                           : "the .toc's size word " + std::to_string(U32(toc)) + " is not the .dat's size " +
                                 std::to_string(datSize) + ": the game walks the .dat";
        return true;
    }
    // The game reads one slot per txt line after the size word and trusts each blindly.
    size_t lines = 0;
    for (const TxtEntry& e : out->txt.entries) lines += !e.alias;
    // This also keeps the reads of the loop below inside the file. Three entries need 4 + 4 * 3 =
    // 16 bytes; a file of 18 is reported as 3 slots and a part of one.
    if (files.toc.size() != 4 + 4 * lines) {
        *why = tocPath + ": holds " + std::to_string((files.toc.size() - 4) / 4) +
               (files.toc.size() % 4 ? " slots and a part of one" : " slots") + " after its size word, the txt has " +
               std::to_string(lines) + " entries";
        return false;
    }
    size_t k = 0;
    // Slot i is taken to be entry i, which counts on alias entries standing after those that have
    // a line in the txt.
    for (size_t i = 0; i < lines; i++) {
        const TxtEntry& e = out->txt.entries[i];
        const uint32_t slot = U32(toc + 4 + 4 * i);
        // With records of 100 and 60 bytes and an affiliate between them, the slots wanted are 0,
        // 4294967295 and 100; k moves on for owners alone.
        const uint32_t want = OwnsRecord(e) ? offsets[k++] : kAffiliateSlot;
        if (slot == want) continue;
        *why = tocPath + ": slot " + std::to_string(i) + " (\"" + e.name + "\") holds " + std::to_string(slot) +
               (OwnsRecord(e) ? ", its record starts at byte " + std::to_string(want) + " of the .dat"
                              : ", an affiliate's slot is 4294967295");
        return false;
    }
    out->tocUsed = true;
    return true;
}

void AddRgbaTexture(Database* db, const std::string& name, int width, int height, const std::vector<uint8_t>& rgba) {
    if (db->txt.categories.empty()) {
        db->txt.categories.push_back(Category());
        db->txt.categories[0].name = db->name;
    }
    TxtEntry e;
    e.name = name;
    e.hash = NameHash(name);
    e.line = (int)(db->txt.categories.size() + db->txt.entries.size() + 1);
    e.width = (uint16_t)width;
    e.height = (uint16_t)height;
    e.mipMode = false;
    // Not 0, which CheckDatabase reports as an error for an encoding with alpha such as this one.
    e.alphaMode = 2;
    e.streamMode = 1;
    db->txt.entries.push_back(e);
    Record r;
    r.hash16 = (uint16_t)(e.hash & 0xFFFF);
    r.encoding = kRgba8888;
    r.width = (uint16_t)width;
    r.height = (uint16_t)height;
    // The size of `rgba` is not tested here; SerializeDatabase refuses the record if it is not
    // what width and height ask for, 16 bytes for 2x2.
    r.pixels = rgba;
    db->full.push_back(r);
    db->thumbs.push_back(r);
}

bool SerializeDatabase(const Database& db, DatabaseFiles* out, std::string* why) {
    const std::vector<size_t> owners = RecordOwners(db.txt);
    // Tested before the loops, which index both lists by owner.
    if (db.full.size() != owners.size() || db.thumbs.size() != owners.size()) {
        *why = std::to_string(owners.size()) + " entries own a record, " + std::to_string(db.full.size()) +
               " full records and " + std::to_string(db.thumbs.size()) + " thumbnails given";
        return false;
    }
    *out = DatabaseFiles();
    out->txt = WriteTxt(db.txt);
    // The sizes are added up before a byte is appended, so a .dat too large for its offsets is
    // refused early and the buffers can be reserved whole. The .tmb has no such limit, as no
    // offsets into it are stored.
    uint64_t datSize = 0, tmbSize = 0;
    for (size_t k = 0; k < owners.size(); k++) {
        datSize += RecordBytes(db.full[k]);
        tmbSize += RecordBytes(db.thumbs[k]);
    }
    if (datSize > 0xFFFFFFFFu) {
        *why = "the .dat would be " + std::to_string(datSize) + " bytes: its offsets are 32-bit";
        return false;
    }
    out->dat.reserve((size_t)datSize);
    out->tmb.reserve((size_t)tmbSize);
    std::vector<uint32_t> offsets;
    for (size_t k = 0; k < owners.size(); k++) {
        const TxtEntry& e = db.txt.entries[owners[k]];
        for (const Record* r : {&db.full[k], &db.thumbs[k]}) {
            // A record parsed without its pixels fails here too, so a database meant to be written
            // again must be read with them.
            if (r->rle != 0 || r->pixels.size() != TotalSize(r->encoding, r->width, r->height, r->mips) ||
                r->hash16 != (e.hash & 0xFFFF)) {
                *why = "\"" + e.name + "\": a record that is not a raw record of its own name";
                return false;
            }
        }
        // Taken before the append, when the size of the .dat is still the start of this record.
        offsets.push_back((uint32_t)out->dat.size());
        AppendRecord(db.full[k], &out->dat);
        AppendRecord(db.thumbs[k], &out->tmb);
    }
    // The size word comes first and needs the finished .dat, so the .toc is made last.
    Put32(&out->toc, (uint32_t)out->dat.size());
    size_t k = 0;
    for (const TxtEntry& e : db.txt.entries) {
        if (e.alias) continue;
        Put32(&out->toc, OwnsRecord(e) ? offsets[k++] : kAffiliateSlot);
    }
    out->hasToc = true;
    return true;
}

}  // namespace texdb
