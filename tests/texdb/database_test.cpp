// A database's four files: every field written and read back; the reader's refusal, one line
// naming the file, of each kind of damage; and the writing, interrupted at each of its steps,
// never leaving a set that reads as a database mixing the old one and the new.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <string>
#include <vector>

#include "database.h"
#include "database_write.h"
#include "encode.h"
#include "encoding.h"
#include "name_hash.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// Interruption: the writer's unlink and rename calls counted; the one numbered `g_stopAt` (from
// 1) fails as an interrupted run would stop there.
int g_calls = 0, g_stopAt = 0;
// With g_stopAt at 0 the count does not move and nothing fails. With 3, the first two calls pass,
// the third fails and later ones pass again, since the count equals 3 only once.
bool Stop() { return g_stopAt && ++g_calls == g_stopAt; }

}  // namespace

// Defined in the test program, this takes the place of the C library's rename for the writer's
// calls; RTLD_NEXT finds the library's own, which does the work when no stop is due. A stopped
// call changes nothing on disk and reports EIO.
extern "C" int rename(const char* from, const char* to) {
    static auto real = reinterpret_cast<int (*)(const char*, const char*)>(dlsym(RTLD_NEXT, "rename"));
    if (Stop()) {
        errno = EIO;
        return -1;
    }
    return real(from, to);
}

// Works as rename above and shares its counter, so removals and renames are numbered in one
// sequence. The name is tested before Stop() is called, because Stop() itself advances the count.
extern "C" int unlink(const char* path) {
    static auto real = reinterpret_cast<int (*)(const char*)>(dlsym(RTLD_NEXT, "unlink"));
    // Only the database's files count: the writer's removal of its temporary files after a
    // failure is not a step.
    if (strstr(path, ".tmp") == nullptr && Stop()) {
        errno = EIO;
        return -1;
    }
    return real(path);
}

namespace {

class TempFolder {
public:
    TempFolder() {
        char pattern[] = "/tmp/texdb-test-XXXXXX";
        // mkdtemp fills in the array's X's; on failure the path stays empty.
        path_ = mkdtemp(pattern) ? pattern : "";
    }
    ~TempFolder() {
        // The error_code form does not throw on a file system error, which matters in a
        // destructor.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Builds a record without the encoder: the payload has the size the encoding, sides and mips call
// for, filled with a byte pattern. The seed is added to each byte, so two records that differ only
// in seeds such as 1 and 2 differ in every byte.
texdb::Record Raw(const std::string& name, uint16_t encoding, uint16_t w, uint16_t h, bool mips, uint8_t seed) {
    texdb::Record r;
    // A record keeps only the low 16 bits of the name's hash; the txt entry made by Entry() keeps
    // the whole hash.
    r.hash16 = (uint16_t)(texdb::NameHash(name) & 0xFFFF);
    r.encoding = encoding;
    r.width = w;
    r.height = h;
    r.mips = mips;
    r.pixels.resize((size_t)texdb::TotalSize(encoding, w, h, mips));
    for (size_t i = 0; i < r.pixels.size(); i++) r.pixels[i] = (uint8_t)(i * 7 + seed);
    return r;
}

// Sets the name, its hash and the size; a test changes the remaining fields from their defaults
// where it needs to.
texdb::TxtEntry Entry(const std::string& name, uint16_t w, uint16_t h) {
    texdb::TxtEntry e;
    e.name = name;
    e.hash = texdb::NameHash(name);
    e.width = w;
    e.height = h;
    return e;
}

// Two textures of their own, "a" (DXT1 16x8 with mips) and "b" (RGBA8888 4x4), and an affiliate.
texdb::Database Small(uint8_t seed = 0) {
    texdb::Database db;
    db.name = "small";
    db.txt.categories.push_back(texdb::Category());
    db.txt.entries.push_back(Entry("a", 16, 8));
    db.txt.entries.push_back(Entry("b", 4, 4));
    // The record of "b" is built without mips below, and its entry has to say the same.
    db.txt.entries[1].mipMode = false;
    texdb::TxtEntry alias;
    alias.name = "c";
    alias.hash = texdb::NameHash("c");
    alias.affiliate = "a";
    db.txt.entries.push_back(alias);
    // Records follow the order of the txt's entries, leaving out affiliates: "c" has none, so
    // three entries go with two records.
    db.full = {Raw("a", texdb::kDxt1, 16, 8, true, seed), Raw("b", texdb::kRgba8888, 4, 4, false, seed)};
    db.thumbs = {Raw("a", texdb::kDxt1, 2, 1, false, seed), Raw("b", texdb::kRgba8888, 1, 1, false, seed)};
    return db;
}

// The pixels are compared inside EXPECT_TRUE, so a mismatch does not print whole payloads.
void ExpectSameRecord(const texdb::Record& a, const texdb::Record& b) {
    EXPECT_EQ(a.hash16, b.hash16);
    EXPECT_EQ(a.encoding, b.encoding);
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    EXPECT_EQ(a.mips, b.mips);
    EXPECT_EQ(a.rle, b.rle);
    EXPECT_TRUE(a.pixels == b.pixels);
}

// Writes a database with varied field values to a real folder and reads it back. The five numbers
// of the second category differ from each other, so two fields swapped on the way would show.
TEST(TexdbDatabase, EveryFieldReadsBackAsWritten) {
    texdb::Database db;
    db.name = "every";
    texdb::Category one, two;
    one.name = "first";
    two.name = "second";
    two.onfoot = 10, two.slow = 3, two.fast = 7, two.defaultFormat = 4, two.defaultStream = 2;
    db.txt.categories = {one, two};
    texdb::TxtEntry dxt1 = Entry("sky_dxt1", 64, 32), dxt5 = Entry("sky_dxt5", 32, 32);
    texdb::TxtEntry rgba = Entry("rgba", 8, 2), rgb = Entry("rgb565", 2, 8);
    dxt5.category = 1, dxt5.format = 7, dxt5.streamMode = 2, dxt5.alphaMode = 5;
    dxt5.hasSibling = dxt5.hasBias = dxt5.camNorm = dxt5.forceZ = dxt5.decalZ = dxt5.noAlphaTest = true;
    dxt5.hasDetail = 3, dxt5.detailTile = 40;
    rgba.isDetail = 2, rgba.streamMode = 1, rgba.mipMode = false;
    rgb.format = 0, rgb.streamMode = 15;
    // The affiliate stands between entries that own records, so that from here on an entry's index
    // and its record's index differ.
    texdb::TxtEntry alias = Entry("alias", 0, 0);
    alias.affiliate = "rgba";
    db.txt.entries = {dxt1, dxt5, alias, rgba, rgb};
    std::vector<uint8_t> picture(64 * 32 * 4);
    // A row of the 64-wide picture is 256 bytes, and i * 13 repeats modulo 256 after that many;
    // adding i / 256 keeps the rows from being all alike.
    for (size_t i = 0; i < picture.size(); i++) picture[i] = (uint8_t)(i * 13 + i / 256);
    texdb::EncodedTexture t1, t5;
    texdb::EncodeTexture(picture.data(), 64, 32, texdb::kDxt1, dxt1.hash & 0xFFFF, 1, &t1);
    texdb::EncodeTexture(picture.data(), 32, 32, texdb::kDxt5, dxt5.hash & 0xFFFF, 3, &t5);
    db.full = {t1.full, t5.full, Raw("rgba", texdb::kRgba8888, 8, 2, false, 1),
               Raw("rgb565", texdb::kRgb565, 2, 8, true, 2)};
    // The last two thumbnails have encodings, sizes and shapes unlike their full records, as L8
    // 3x1 beside RGBA8888 8x2: a thumbnail is described by its own header.
    db.thumbs = {t1.thumb, t5.thumb, Raw("rgba", texdb::kL8, 3, 1, false, 3),
                 Raw("rgb565", texdb::kLa88, 1, 1, true, 4)};

    TempFolder dir;
    std::string why;
    ASSERT_TRUE(texdb::WriteDatabase(dir.path(), db, &why)) << why;
    texdb::Database back;
    ASSERT_TRUE(texdb::ReadDatabase(dir.path(), "every", &back, &why)) << why;
    // Reading would also succeed with a .toc that is passed over, so its use is checked
    // separately.
    EXPECT_TRUE(back.tocUsed) << back.tocNote;
    ASSERT_EQ(back.txt.categories.size(), 2u);
    for (size_t i = 0; i < 2; i++) {
        const texdb::Category &a = db.txt.categories[i], &b = back.txt.categories[i];
        EXPECT_EQ(a.name, b.name);
        EXPECT_EQ(a.onfoot, b.onfoot);
        EXPECT_EQ(a.slow, b.slow);
        EXPECT_EQ(a.fast, b.fast);
        EXPECT_EQ(a.defaultFormat, b.defaultFormat);
        EXPECT_EQ(a.defaultStream, b.defaultStream);
    }
    ASSERT_EQ(back.txt.entries.size(), db.txt.entries.size());
    for (size_t i = 0; i < db.txt.entries.size(); i++) {
        const texdb::TxtEntry &a = db.txt.entries[i], &b = back.txt.entries[i];
        SCOPED_TRACE(a.name);
        EXPECT_EQ(a.name, b.name);
        EXPECT_EQ(a.hash, b.hash);
        EXPECT_EQ(a.affiliate, b.affiliate);
        EXPECT_EQ(b.line, (int)i + 3);
        // For an affiliate only the name, hash, target and line are compared; the fields below are
        // checked for entries with a record of their own.
        if (!texdb::OwnsRecord(a)) continue;
        EXPECT_EQ(a.width, b.width);
        EXPECT_EQ(a.height, b.height);
        EXPECT_EQ(a.category, b.category);
        EXPECT_EQ(a.format, b.format);
        EXPECT_EQ(a.streamMode, b.streamMode);
        EXPECT_EQ(a.alphaMode, b.alphaMode);
        EXPECT_EQ(a.mipMode, b.mipMode);
        EXPECT_EQ(a.hasSibling, b.hasSibling);
        EXPECT_EQ(a.hasBias, b.hasBias);
        EXPECT_EQ(a.camNorm, b.camNorm);
        EXPECT_EQ(a.forceZ, b.forceZ);
        EXPECT_EQ(a.decalZ, b.decalZ);
        EXPECT_EQ(a.noAlphaTest, b.noAlphaTest);
        EXPECT_EQ(a.isDetail, b.isDetail);
        EXPECT_EQ(a.hasDetail, b.hasDetail);
        EXPECT_EQ(a.detailTile, b.detailTile);
    }
    // Five entries less one affiliate make four records. The assertion also guards the indexing
    // below.
    ASSERT_EQ(back.full.size(), 4u);
    for (size_t k = 0; k < 4; k++) {
        ExpectSameRecord(db.full[k], back.full[k]);
        ExpectSameRecord(db.thumbs[k], back.thumbs[k]);
    }
    EXPECT_EQ(back.RecordOf(2), -1) << "an affiliate has no record";
    // Entry 3 is "rgba"; the affiliate at 2 is skipped, which makes it the third record, index 2.
    EXPECT_EQ(back.RecordOf(3), 2);
    // Every file and no other.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
    // Directory order is not defined, so the names are sorted before the exact comparison, which
    // would also catch a temporary file left behind.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"every.dxt.dat", "every.dxt.tmb", "every.dxt.toc", "every.txt"}));
}

// ---- Damage ----

void Put32(std::string* b, size_t at, uint32_t v) {
    // Little-endian, low byte first: 300 is stored as 2C 01 00 00. The bytes are overwritten in
    // place, so the string must already reach to at + 4.
    for (int i = 0; i < 4; i++) (*b)[at + i] = (char)(uint8_t)(v >> (8 * i));
}

// One row is one way to spoil the serialized files of Small(). The file and reason are joined into
// the expected start of the refusal, and the change is a plain function pointer, so its lambda can
// capture nothing.
struct Damage {
    const char* what;
    void (*change)(texdb::DatabaseFiles*);
    const char* file;    // the part named: "txt", "dxt.tmb", "dxt.dat", "dxt.toc"
    const char* reason;  // the start of the reason
};

// Record "a" is 64 + 16 + 8 + 8 + 8 = 104 bytes (16x8, 8x4, 4x2, 2x1, 1x1 DXT1) after its
// header of 16; "b" (64 bytes) follows at 120: the .dat is 200 bytes.
const Damage kDamage[] = {
    {"the txt cut inside a quote", [](texdb::DatabaseFiles* f) { f->txt.resize(f->txt.find("\"b") + 2); }, "txt",
     "line 3: a quote without its closing quote"},
    {"the dat cut short", [](texdb::DatabaseFiles* f) { f->dat.pop_back(); }, "dxt.dat",
     "\"b\" (line 3): the record at byte 120 is cut short: it stores 64 payload bytes, the file holds 63"},
    {"the dat without its last record", [](texdb::DatabaseFiles* f) { f->dat.resize(120); }, "dxt.dat",
     "holds 1 records, the txt 2: none for \"b\" (line 3)"},
    {"bytes after the last record", [](texdb::DatabaseFiles* f) { f->dat.append(4, '\0'); }, "dxt.dat",
     "4 bytes after the last record (the txt has 2 textures)"},
    {"the tmb cut short", [](texdb::DatabaseFiles* f) { f->tmb.resize(20); }, "dxt.tmb",
     "\"a\" (line 2): the record at byte 0 is cut short"},
    {"the tmb empty", [](texdb::DatabaseFiles* f) { f->tmb.clear(); }, "dxt.tmb", "holds 0 records, the txt 2"},
    {"the records in another order",
     [](texdb::DatabaseFiles* f) { f->dat = f->dat.substr(120) + f->dat.substr(0, 120); },
     // "a": 97 + (97 >> 5) = 100; "b": 98 + 3 = 101.
     "dxt.dat", "\"a\" (line 2): the record at byte 0 holds the name hash 0x0065, not 0x0064"},
    {"a size the txt does not give",
     [](texdb::DatabaseFiles* f) { f->txt.replace(f->txt.find("width=16"), 8, "width=32"); }, "dxt.dat",
     "\"a\" (line 2): the record at byte 0 is 16x8, the txt says 32x8"},
    {"an unknown encoding", [](texdb::DatabaseFiles* f) { f->dat[2] = 0x34, f->dat[3] = 0x12; }, "dxt.dat",
     "\"a\" (line 2): the record at byte 0 has the encoding 0x1234, which the game does not know"},
    {"a stored size the payload does not add up to",
     [](texdb::DatabaseFiles* f) {
         // The size word at byte 8 of the header counts the 4-byte RLE word as well as the
         // payload: 4 + 104 + 8 = 116, of which 112 are payload.
         Put32(&f->dat, 8, 4 + 104 + 8);
         // Byte 120 is where "a" ends (16 + 104), so the eight zeros become its tail and "b" moves
         // whole to 128. The size word and the bytes agree, leaving the sum for 16x8 with mips as
         // the thing that is wrong in the .dat.
         f->dat.insert(120, 8, '\0');
         // The .toc's first word is the .dat's size, now 208. The slot of "b" still says 120, yet
         // the expected refusal is the .dat's, so the records have to be checked ahead of the
         // slots.
         Put32(&f->toc, 0, (uint32_t)f->dat.size());
     },
     "dxt.dat", "\"a\" (line 2): the record at byte 0 stores 112 payload bytes; its 16x8 DXT1 with mips takes 104"},
    {"an RLE word above a byte", [](texdb::DatabaseFiles* f) { Put32(&f->dat, 12, 300); }, "dxt.dat",
     "\"a\" (line 2): the record at byte 0 has the RLE word 300"},
    {"a toc slot elsewhere", [](texdb::DatabaseFiles* f) { Put32(&f->toc, 8, 16); }, "dxt.toc",
     "slot 1 (\"b\") holds 16, its record starts at byte 120 of the .dat"},
    {"a toc slot outside the dat", [](texdb::DatabaseFiles* f) { Put32(&f->toc, 4, 1u << 30); }, "dxt.toc",
     "slot 0 (\"a\") holds 1073741824, its record starts at byte 0 of the .dat"},
    {"an affiliate's toc slot", [](texdb::DatabaseFiles* f) { Put32(&f->toc, 12, 0); }, "dxt.toc",
     "slot 2 (\"c\") holds 0, an affiliate's slot is 4294967295"},
    {"a toc too short", [](texdb::DatabaseFiles* f) { f->toc.resize(12); }, "dxt.toc",
     "holds 2 slots after its size word, the txt has 3 entries"},
};

// GoogleTest finds this by the argument's type and prints the case in words when a test fails,
// instead of the struct's bytes.
void PrintTo(const Damage& d, std::ostream* os) { *os << d.what; }

class DatabaseDamage : public ::testing::TestWithParam<Damage> {};

// The undamaged files must parse first, so that the later refusal can come only from the row's
// change. The expected text is compared as a prefix, which lets a row leave out the end of a long
// reason, and a newline anywhere in the refusal fails the test.
TEST_P(DatabaseDamage, IsRefusedWithOneLineNamingTheFile) {
    texdb::DatabaseFiles files;
    std::string why;
    ASSERT_TRUE(texdb::SerializeDatabase(Small(), &files, &why)) << why;
    texdb::Database db;
    ASSERT_TRUE(texdb::ParseDatabase(files, "dir", "small", &db, &why)) << why;
    GetParam().change(&files);
    EXPECT_FALSE(texdb::ParseDatabase(files, "dir", "small", &db, &why));
    const std::string expected = std::string("dir/small.") + GetParam().file + ": " + GetParam().reason;
    EXPECT_EQ(why.compare(0, expected.size(), expected), 0) << why << "\n" << expected;
    EXPECT_EQ(why.find('\n'), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Texdb, DatabaseDamage, ::testing::ValuesIn(kDamage),
                         [](const ::testing::TestParamInfo<Damage>& info) {
                             std::string name;
                             // Test names may hold only letters, digits and underscores: "the dat
                             // cut short" becomes "the_dat_cut_short". Two rows must still differ
                             // after this replacement.
                             for (const char* c = info.param.what; *c; c++) name += isalnum(*c) ? *c : '_';
                             return name;
                         });

// Unlike a wrong slot, a wrong size word or an absent .toc is no refusal: the database still
// parses, and only tocUsed and the note tell the difference.
TEST(TexdbDatabase, AStaleOrMissingTocMakesTheGameWalkTheDat) {
    texdb::DatabaseFiles files;
    std::string why;
    ASSERT_TRUE(texdb::SerializeDatabase(Small(), &files, &why)) << why;
    texdb::Database db;
    // The true size is 200: 16 + 104 for "a" and 16 + 64 for "b".
    Put32(&files.toc, 0, 5);
    ASSERT_TRUE(texdb::ParseDatabase(files, "dir", "small", &db, &why)) << why;
    EXPECT_FALSE(db.tocUsed);
    EXPECT_EQ(db.tocNote, "the .toc's size word 5 is not the .dat's size 200: the game walks the .dat");
    // Only the flag says that the file is absent; the bytes with the stale size word stay in
    // files.toc.
    files.hasToc = false;
    ASSERT_TRUE(texdb::ParseDatabase(files, "dir", "small", &db, &why)) << why;
    EXPECT_FALSE(db.tocUsed);
    // Both records are found without the .toc, by walking the .dat from one record to the next.
    EXPECT_EQ(db.full.size(), 2u);
}

TEST(TexdbDatabase, AFolderWithoutItsFilesIsRefusedByTheFileMissing) {
    TempFolder dir;
    std::string why;
    ASSERT_TRUE(texdb::WriteDatabase(dir.path(), Small(), &why)) << why;
    texdb::Database db;
    // The files go one after another and are not put back, so the order of this list matters: each
    // time the file just removed must be the one named, although earlier ones are missing too. The
    // reader therefore has to report the txt before the .tmb and the .tmb before the .dat. The
    // .toc is not in the list because a database reads without it.
    for (const char* part : {"small.dxt.dat", "small.dxt.tmb", "small.txt"}) {
        fs::remove(dir.path() + "/" + part);
        EXPECT_FALSE(texdb::ReadDatabase(dir.path(), "small", &db, &why));
        EXPECT_EQ(why, dir.path() + "/" + part + ": missing (the game requires it)");
    }
}

// A DXT record whose side is neither below 4 nor a multiple of 4 has no whole blocks.
TEST(TexdbDatabase, ADxtSideOfNoWholeBlocksIsRefused) {
    // The width 6 is the offending side; 8 is two whole blocks.
    texdb::Database db = Small();
    db.txt.entries[0].width = 6;
    // The entry and the record get the same new size, and both are without mips, so neither a size
    // mismatch nor a mip level can be the cause of the refusal. The 2x1 thumbnail stays, as sides
    // below 4 are allowed.
    db.full[0] = Raw("a", texdb::kDxt1, 6, 8, false, 0);
    db.txt.entries[0].mipMode = false;
    texdb::DatabaseFiles files;
    std::string why;
    // Serializing accepts the odd size; the check belongs to parsing.
    ASSERT_TRUE(texdb::SerializeDatabase(db, &files, &why)) << why;
    EXPECT_FALSE(texdb::ParseDatabase(files, "dir", "small", &db, &why));
    EXPECT_EQ(why,
              "dir/small.dxt.dat: \"a\" (line 2): the record at byte 0 is 6x8 DXT1: a side of 4 or more that is "
              "no multiple of 4 does not fill whole blocks");
}

// ---- Writing, interrupted ----

TEST(TexdbWrite, NoInterruptionLeavesAMixOfOldAndNew) {
    // The same names and sizes, other pixels: a mix would pass every structural check.
    const texdb::Database old = Small(1), fresh = Small(2);
    // Steps: remove the old txt, then the old .tmb, .dat and .toc; rename the new .tmb, .dat and
    // .toc into place, then the txt.
    const int kSteps = 8;
    // Together the rounds pin the number of steps: stopping at 8 must make the write fail, so
    // there are at least eight, and a stop at 9 must never be reached, so there are no more.
    for (int stop = 1; stop <= kSteps + 1; stop++) {
        SCOPED_TRACE("stopped at step " + std::to_string(stop));
        // A new folder for each round, so that what one interruption leaves behind cannot affect
        // the next.
        TempFolder dir;
        std::string why;
        // Runs while g_stopAt is 0, so the old set is written whole and its calls are not counted.
        ASSERT_TRUE(texdb::WriteDatabase(dir.path(), old, &why)) << why;
        // The count starts again here, making the first counted call of the second write number 1.
        g_calls = 0;
        g_stopAt = stop;
        const bool written = texdb::WriteDatabase(dir.path(), fresh, &why);
        // Switched off before the reading and the folder's removal, so that no call of theirs can
        // be made to fail.
        g_stopAt = 0;
        EXPECT_EQ(written, stop > kSteps) << why;
        texdb::Database seen;
        const bool reads = texdb::ReadDatabase(dir.path(), "small", &seen, &why);
        if (stop == 1) {
            ASSERT_TRUE(reads) << "stopped before the old txt went, the old set is whole: " << why;
            // The full records come from the .dat and the thumbnails from the .tmb, so looking at
            // one of each shows that both files belong to the same set.
            EXPECT_TRUE(seen.full[0].pixels == old.full[0].pixels && seen.thumbs[1].pixels == old.thumbs[1].pixels);
        } else if (stop <= kSteps) {
            // The txt goes first and comes back last, so for every stop from 2 to 8 it is absent.
            // At 6, for example, the new .tmb is already in place and the .dat is not, and the
            // missing txt is what keeps this from being read.
            EXPECT_FALSE(reads) << "a set without its txt";
            EXPECT_EQ(why, dir.path() + "/small.txt: missing (the game requires it)");
        } else {
            ASSERT_TRUE(reads) << why;
            EXPECT_TRUE(seen.full[0].pixels == fresh.full[0].pixels && seen.thumbs[1].pixels == fresh.thumbs[1].pixels);
        }
        // No temporary file stays.
        for (const auto& e : fs::directory_iterator(dir.path()))
            EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
    }
}

}  // namespace
