// The texture database's format as the game reads it, checked against the worked values of the
// format's facts: the name hash, the sizes of levels and chains, the byte layout of the four
// 512x256 textures of the example (three DXT1, one DXT5), the txt read as the game reads it, the
// run-length packing, the S3TC blocks, and every refusal of a file the game would misread.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "database.h"
#include "encode.h"
#include "encoding.h"
#include "name_hash.h"
#include "pixels.h"
#include "record.h"
#include "txt.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Taking ints lets a table write 0xFE as a plain literal, where a list of a signed byte type would
// refuse it as narrowing. The iterator constructor converts every value to uint8_t, so entries
// must lie in 0..255 to survive unchanged.
Bytes Hex(std::initializer_list<int> values) { return Bytes(values.begin(), values.end()); }

// ---- The name hash ----

struct HashCase {
    const char* name;
    uint32_t hash;
};

// The pairs pin three properties at once: letter case counts ("skybox" and "Skybox" differ), the
// empty name hashes to 0, and the result is a full 32-bit value although a record's header carries
// just its low half.
TEST(TexdbHash, WorkedValues) {
    const HashCase cases[] = {
        {"skybox", 0x14B633FE}, {"sky_clear", 0x5D5C358B}, {"stars", 0x08A55BFA},
        {"clouds", 0xF6466918}, {"Skybox", 0xCFBBF73D},    {"", 0x00000000},
    };
    for (const HashCase& c : cases) EXPECT_EQ(texdb::NameHash(c.name), c.hash) << c.name;
    // "b!" and "aB" reach the same h after their second byte (98*33+33 = 97*33+66), so every name
    // that goes on alike collides in all 32 bits.
    EXPECT_EQ(texdb::NameHash("sky_b!"), texdb::NameHash("sky_aB"));
}

// ---- Sizes ----

TEST(TexdbSizes, LevelsAndChainsOf512x256) {
    using texdb::LevelSize;
    // The longer side decides the count: 512 is 2^9, so halving it down to 1 passes through ten
    // sizes, and 2048 = 2^11 gives twelve. Without mips the count is 1 whatever the sides are.
    EXPECT_EQ(texdb::LevelCount(512, 256, true), 10);
    EXPECT_EQ(texdb::LevelCount(512, 256, false), 1);
    EXPECT_EQ(texdb::LevelCount(2048, 1024, true), 12);
    EXPECT_EQ(texdb::LevelCount(1, 1, true), 1);
    // DXT1 spends 8 bytes on a 4x4 block: level 0 has 128 * 64 blocks, hence 65536. Level 6 is
    // 8x4, two blocks and 16 bytes. Levels 7 to 9 (4x2, 2x1, 1x1) still take one whole block,
    // which is why the size stops falling at 8. DXT5 has 16-byte blocks and so doubles every
    // number.
    const uint64_t dxt1[] = {65536, 16384, 4096, 1024, 256, 64, 16, 8, 8, 8};
    const uint64_t dxt5[] = {131072, 32768, 8192, 2048, 512, 128, 32, 16, 16, 16};
    for (int i = 0; i < 10; i++) {
        const uint32_t w = texdb::LevelSide(512, i), h = texdb::LevelSide(256, i);
        EXPECT_EQ(LevelSize(texdb::kDxt1, w, h), dxt1[i]) << "level " << i;
        EXPECT_EQ(LevelSize(texdb::kDxt5, w, h), dxt5[i]) << "level " << i;
    }
    EXPECT_EQ(texdb::LevelSide(512, 9), 1u);
    EXPECT_EQ(texdb::LevelSide(256, 8), 1u) << "the height stops at 1 while the width goes on";
    struct {
        uint16_t encoding;
        // The chains are sums over all ten levels. For DXT1 that is 65536 + 16384 + 4096 + 1024 +
        // 256 + 64 + 16 + 3 * 8 = 87400. The uncompressed encodings have no block minimum: the
        // levels hold 174763 texels together, times 4 bytes for RGBA8888 and times 2 for RGB565.
        uint64_t one, chain;
    } totals[] = {{texdb::kDxt1, 65536, 87400},
                  {texdb::kDxt5, 131072, 174800},
                  {texdb::kRgba8888, 524288, 699052},
                  {texdb::kRgb565, 262144, 349526}};
    for (const auto& t : totals) {
        EXPECT_EQ(texdb::TotalSize(t.encoding, 512, 256, false), t.one) << t.encoding;
        EXPECT_EQ(texdb::TotalSize(t.encoding, 512, 256, true), t.chain) << t.encoding;
    }
    EXPECT_EQ(texdb::TotalSize(0x1234, 512, 256, true), 0u) << "an unknown encoding has no size";
    // A 4x4 level at 4 bits a texel would need just 8 bytes, but PVRTC has a smallest stored area:
    // 8x8 texels at 4 bits and 16x8 at 2 bits, both of which come to 32 bytes.
    EXPECT_EQ(LevelSize(texdb::kPvrtc4, 4, 4), 32u);
    EXPECT_EQ(LevelSize(texdb::kPvrtc2, 4, 4), 32u);
    // The segment is the unit that a run repeats: one block for the DXT encodings, one 4-byte
    // texel for RGBA8888. The packing test below relies on the 8 bytes of DXT1.
    EXPECT_EQ(texdb::RleSegment(texdb::kDxt1), 8u);
    EXPECT_EQ(texdb::RleSegment(texdb::kDxt5), 16u);
    EXPECT_EQ(texdb::RleSegment(texdb::kRgba8888), 4u);
}

// ---- The example's byte layout ----

// A 512x256 picture: opaque, or with alpha.
Bytes Picture(uint8_t seed, bool alpha) {
    Bytes rgba(512 * 256 * 4);
    for (int y = 0; y < 256; y++) {
        for (int x = 0; x < 512; x++) {
            uint8_t* p = &rgba[(size_t)(y * 512 + x) * 4];
            p[0] = (uint8_t)(x / 2 + seed), p[1] = (uint8_t)y, p[2] = (uint8_t)(x ^ y), p[3] = alpha ? (uint8_t)y : 255;
        }
    }
    return rgba;
}

// Builds the database in memory, without parsing a txt. The entries, full records and thumbnails
// are pushed once per turn of the loop, so index i means the same texture in all three lists; that
// order also sets the order of the records in the files.
texdb::Database Example() {
    texdb::Database db;
    db.name = "skyset";
    db.txt.categories.push_back(texdb::Category());
    db.txt.categories[0].name = "skyset";
    const char* names[] = {"skybox", "sky_clear", "stars", "clouds"};
    for (int i = 0; i < 4; i++) {
        const bool alpha = i == 3;
        texdb::TxtEntry e;
        e.name = names[i];
        // The entry keeps all 32 bits, while the encoder below is handed the low 16. For "skybox",
        // 0x14B633FE becomes 0x33FE, which the layout test finds as the bytes FE 33.
        e.hash = texdb::NameHash(e.name);
        e.width = 512;
        e.height = 256;
        e.alphaMode = alpha ? 2 : 0;
        db.txt.entries.push_back(e);
        const Bytes rgba = Picture((uint8_t)(40 * i), alpha);
        texdb::EncodedTexture t;
        // One call fills both the full texture and its thumbnail, so the two share the same hash
        // and encoding.
        texdb::EncodeTexture(rgba.data(), 512, 256, alpha ? texdb::kDxt5 : texdb::kDxt1, e.hash & 0xFFFF, 2, &t);
        db.full.push_back(t.full);
        db.thumbs.push_back(t.thumb);
    }
    return db;
}

// Compares sizes, headers and the table of offsets, all of which follow from the sides and
// encodings alone. The compressed pixels are not compared here.
TEST(TexdbLayout, TheExamplesFilesByteForByte) {
    texdb::DatabaseFiles files;
    std::string why;
    ASSERT_TRUE(texdb::SerializeDatabase(Example(), &files, &why)) << why;
    // A record is a 16-byte header and its payload: three DXT1 records of 16 + 87400 and one DXT5
    // record of 16 + 174800 give 3 * 87416 + 174816 = 437064. The offsets below are the running
    // sums of the same terms.
    EXPECT_EQ(files.dat.size(), 437064u);
    // The fields are little-endian. In the first header FE 33 is the hash half, F0 83 the encoding
    // and 00 02 the width 512. The height reads 0x8100: 256 with the top bit set, which the
    // thumbnails without mips do not have. The size 0x1556C is 87404, the 87400 payload bytes plus
    // the 4 bytes of the run-length word that closes the header.
    const struct {
        size_t offset;
        Bytes header;
    } records[] = {
        {0, Hex({0xFE, 0x33, 0xF0, 0x83, 0x00, 0x02, 0x00, 0x81, 0x6C, 0x55, 0x01, 0x00, 0, 0, 0, 0})},
        {87416, Hex({0x8B, 0x35, 0xF0, 0x83, 0x00, 0x02, 0x00, 0x81, 0x6C, 0x55, 0x01, 0x00, 0, 0, 0, 0})},
        {174832, Hex({0xFA, 0x5B, 0xF0, 0x83, 0x00, 0x02, 0x00, 0x81, 0x6C, 0x55, 0x01, 0x00, 0, 0, 0, 0})},
        {262248, Hex({0x18, 0x69, 0xF3, 0x83, 0x00, 0x02, 0x00, 0x81, 0xD4, 0xAA, 0x02, 0x00, 0, 0, 0, 0})},
    };
    for (const auto& r : records) {
        // This has to stop the test instead of noting a failure: the next line forms iterators up
        // to offset + 16, which would be undefined on a shorter file.
        ASSERT_LE(r.offset + 16, files.dat.size());
        EXPECT_EQ(Bytes(files.dat.begin() + (long)r.offset, files.dat.begin() + (long)r.offset + 16), r.header)
            << r.offset;
    }
    // Five little-endian 32-bit words: first the size of the dat, 0x6AB48 = 437064, then the
    // offset of every record in entry order: 0, 87416, 174832 and 262248.
    EXPECT_EQ(Bytes(files.toc.begin(), files.toc.end()),
              Hex({0x48, 0xAB, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x78, 0x55,
                   0x01, 0x00, 0xF0, 0xAA, 0x02, 0x00, 0x68, 0x00, 0x04, 0x00}));
    // Thumbnails of 64x32 without mips: 16 + 1024 bytes each for DXT1, 16 + 2048 for DXT5.
    ASSERT_EQ(files.tmb.size(), 3u * (16 + 1024) + 16 + 2048);
    EXPECT_EQ(Bytes(files.tmb.begin(), files.tmb.begin() + 16),
              Hex({0xFE, 0x33, 0xF0, 0x83, 0x40, 0x00, 0x20, 0x00, 0x04, 0x04, 0x00, 0x00, 0, 0, 0, 0}));
    const size_t clouds = 3 * (16 + 1024);
    // Again the size field counts 4 bytes more than the pixels: 0x0804 is 2052 for 2048 bytes of
    // DXT5, as 0x0404 was 1028 for 1024 bytes of DXT1.
    EXPECT_EQ(Bytes(files.tmb.begin() + (long)clouds, files.tmb.begin() + (long)clouds + 16),
              Hex({0x18, 0x69, 0xF3, 0x83, 0x40, 0x00, 0x20, 0x00, 0x04, 0x08, 0x00, 0x00, 0, 0, 0, 0}));
}

// The example's txt, read as the game reads it.
TEST(TexdbTxt, TheExampleReadsAsMeant) {
    // The line endings are mixed on purpose of coverage: one line ends in CR LF and the last has
    // no newline at all. Neither may leak into a value or lose an entry.
    const std::string text =
        "cat=0 name=skyset onfoot=5 slow=5 fast=5 defaultformat=2 defaultstream=0\n"
        "\"skybox\" width=512 height=256 mipmode=1 alphamode=0\n"
        "\"sky_clear\" width=512 height=256 mipmode=1 alphamode=0\r\n"
        "\"stars\" width=512 height=256 mipmode=1 alphamode=0\n"
        "\"clouds\" width=512 height=256 mipmode=1 alphamode=2";
    texdb::Txt txt;
    std::string why;
    ASSERT_TRUE(texdb::ParseTxt(text, &txt, &why)) << why;
    ASSERT_EQ(txt.categories.size(), 1u);
    EXPECT_EQ(txt.categories[0].name, "skyset");
    EXPECT_EQ(txt.categories[0].defaultFormat, 2);
    ASSERT_EQ(txt.entries.size(), 4u);
    const char* names[] = {"skybox", "sky_clear", "stars", "clouds"};
    const uint32_t hashes[] = {0x14B633FE, 0x5D5C358B, 0x08A55BFA, 0xF6466918};
    for (int i = 0; i < 4; i++) {
        const texdb::TxtEntry& e = txt.entries[(size_t)i];
        EXPECT_EQ(e.name, names[i]);
        EXPECT_EQ(e.hash, hashes[i]);
        // Lines count from 1 and the category line is the first, so entry i stands on line i + 2.
        // The refusals quote the same numbers.
        EXPECT_EQ(e.line, i + 2);
        EXPECT_EQ(e.width, 512);
        EXPECT_EQ(e.height, 256);
        EXPECT_TRUE(e.mipMode);
        EXPECT_EQ(e.alphaMode, i == 3 ? 2 : 0);
        EXPECT_EQ(e.format, 2) << "the category's default";
        EXPECT_EQ(e.streamMode, 0) << "the category's default";
        EXPECT_TRUE(texdb::OwnsRecord(e));
    }
}

// Quotes, affiliates, the keys the game reads and those it does not, a leading blank, the
// game's entry for a long name.
TEST(TexdbTxt, WordsAndKeysAsTheGameReadsThem) {
    // Longer than the 31 characters at which the parser cuts a name, so it brings about the extra
    // entry checked at the end of this test.
    const std::string longName = "a_name_of_forty_characters_for_the_game";
    const std::string text =
        "cat=0 name=one defaultformat=3 defaultstream=2\n"
        "cat=1 name=two onfoot=10 slow=1 fast=9\n"
        "\"sky\" width=8 height=4 png=sky.png cat=1 streammode=1 mipmode=0 hasbias=3 detailtile=0\n"
        " alias \"affiliate=sky\"\n"
        "\"" +
        longName + "\" width=4 height=4 format=7 isdetail=2 noalphatest=1\n";
    texdb::Txt txt;
    std::string why;
    ASSERT_TRUE(texdb::ParseTxt(text, &txt, &why)) << why;
    ASSERT_EQ(txt.categories.size(), 2u);
    EXPECT_EQ(txt.categories[1].onfoot, 10);
    EXPECT_EQ(txt.categories[1].fast, 9);
    // Three texture lines give four entries: the one made for the long name is appended after
    // those read from the text, so the indices of the others still follow the lines.
    ASSERT_EQ(txt.entries.size(), 4u);
    const texdb::TxtEntry& sky = txt.entries[0];
    EXPECT_EQ(sky.category, 1);
    // Category 0 sets format 3 and stream mode 2. Seeing 2 here shows that the defaults come from
    // the category the line names, not from the first one or the last one read.
    EXPECT_EQ(sky.format, 2) << "category 1 gives the parser's default";
    EXPECT_EQ(sky.streamMode, 1);
    EXPECT_FALSE(sky.mipMode);
    EXPECT_TRUE(sky.hasBias);
    EXPECT_EQ(sky.detailTile, 80) << "0 keeps 80";
    // This line starts with a blank, has a bare name and puts quotes around a whole key=value
    // word, and all of that is accepted. It needs no width or height, since an affiliate has no
    // record of its own.
    const texdb::TxtEntry& alias = txt.entries[1];
    EXPECT_EQ(alias.name, "alias");
    EXPECT_EQ(alias.affiliate, "sky");
    EXPECT_FALSE(texdb::OwnsRecord(alias));
    const texdb::TxtEntry& detail = txt.entries[2];
    EXPECT_EQ(detail.format, 7);
    // Category 0 would give 2, and the line has no streammode=, so the 1 can come from isdetail
    // alone.
    EXPECT_EQ(detail.streamMode, 1) << "a detail texture streams at once";
    EXPECT_EQ(detail.isDetail, 2);
    EXPECT_TRUE(detail.noAlphaTest);
    EXPECT_EQ(detail.category, 0);
    const texdb::TxtEntry& added = txt.entries[3];
    EXPECT_TRUE(added.alias);
    // The cut gives "a_name_of_forty_characters_for_". The added entry points back to the full
    // name as its affiliate, and its line is 0 because no line of the text holds it.
    EXPECT_EQ(added.name, longName.substr(0, 31));
    EXPECT_EQ(added.affiliate, longName);
    EXPECT_EQ(added.line, 0);
}

struct TxtRefusal {
    const char* what;
    std::string text;
    // Matched as a prefix, so a row may stop before the part of the message that it does not want
    // to pin.
    std::string reason;  // the start of the line
};

const std::string kCat = "cat=0 name=sky\n";

// Two rows depend on exact counts. The NUL row passes the length 22, since a string built from the
// bare literal would end at the NUL. In the 512-byte row the text up to png= is 25 bytes, and 487
// more reach 512 without the newline; a change to that prefix must change the 487 too.
const TxtRefusal kTxtRefusals[] = {
    {"byte-order mark", "\xEF\xBB\xBF" + kCat + "\"a\" width=4 height=4\n", "line 1: a byte-order mark"},
    {"no category line", "\"a\" width=4 height=4\n", "line 1: a texture line before the first category line"},
    {"nothing", "\n\n", "no category line"},
    {"blank at the end", kCat + "\"a\" width=4 height=4 \n", "line 2: an empty word (a blank at the end"},
    {"two blanks", kCat + "\"a\"  width=4 height=4\n", "line 2: an empty word"},
    {"blank before cat=", " " + kCat + "\"a\" width=4 height=4\n", "line 1: no texture name"},
    {"tab", kCat + "\"a\"\twidth=4 height=4\n", "line 2: a tab"},
    {"NUL byte", kCat + std::string("\"a\" width=4\0 height=4\n", 22), "line 2: a NUL byte"},
    {"one character", kCat + "x\n\"a\" width=4 height=4\n", "line 2: a line of one character"},
    {"unclosed quote", kCat + "\"a width=4 height=4\n", "line 2: a quote without its closing quote"},
    {"text after a quote", kCat + "\"a\"b width=4 height=4\n", "line 2: \"b\" right after a closing quote"},
    {"512 bytes", kCat + "\"a\" width=4 height=4 png=" + std::string(487, 'x') + "\n", "line 2: 512 bytes long"},
    {"two names", kCat + "# a note\n", "line 2: two names, \"#\" and \"a\""},
    {"no name", kCat + "width=4 height=4\n", "line 2: no texture name"},
    {"no width", kCat + "\"a\" height=4\n", "line 2: \"a\" without a width= and a height= above 0"},
    {"zero height", kCat + "\"a\" width=4 height=0\n", "line 2: \"a\" without a width= and a height= above 0"},
    {"not a number", kCat + "\"a\" width=4px height=4\n", "line 2: width=4px is not a plain number (the game reads 4)"},
    {"a nibble too large", kCat + "\"a\" width=4 height=4 alphamode=16\n",
     "line 2: alphamode=16 is above 15 (the game keeps only its low 4 bits)"},
    {"key twice", kCat + "\"a\" width=4 height=4 width=8\n", "line 2: width= given twice"},
    {"a category not given", kCat + "\"a\" width=4 height=4 cat=1\n", "line 2: cat=1 names a category"},
    {"a word on a category line", "cat=0 name=sky extra\n", "line 1: a category line (cat= comes first) with the word"},
    {"a blank in a name", kCat + "\"a b\" width=4 height=4\n", "line 2: the name \"a b\" holds a blank or a quote"},
    {"a quote in a name", kCat + "a\"b width=4 height=4\n", "line 2: the name \"a\"b\" holds a blank or a quote"},
    {"the same name", kCat + "\"a\" width=4 height=4\n\"a\" width=8 height=8\n",
     "line 3: the name \"a\" again (line 2)"},
    {"the same hash", kCat + "\"sky_b!\" width=4 height=4\n\"sky_aB\" width=8 height=8\n",
     "line 3: \"sky_aB\" has the 32-bit hash of \"sky_b!\" (line 2)"},
    {"an affiliate of nothing", kCat + "\"a\" \"affiliate=b\"\n", "line 2: \"a\" is an affiliate of \"b\", which"},
    {"an affiliate of an affiliate", kCat + "\"a\" width=4 height=4\n\"b\" affiliate=a\n\"c\" affiliate=b\n",
     "line 4: \"c\" is an affiliate of \"b\", itself an affiliate"},
    {"a long name beside its first 31 characters",
     kCat + "\"" + std::string(40, 'q') + "\" width=4 height=4\n\"" + std::string(31, 'q') + "\" width=4 height=4\n",
     "line 2: the game adds the entry \"" + std::string(31, 'q') + "\""},
};

// GoogleTest finds this by argument-dependent lookup, so it has to live in the namespace of
// TxtRefusal. Without it a failing row would be shown as a dump of the struct's raw bytes.
void PrintTo(const TxtRefusal& r, std::ostream* os) { *os << r.what; }

class TxtRefusals : public ::testing::TestWithParam<TxtRefusal> {};

TEST_P(TxtRefusals, OneLineSaysWhy) {
    texdb::Txt txt;
    std::string why;
    EXPECT_FALSE(texdb::ParseTxt(GetParam().text, &txt, &why));
    // If the message is shorter than the expected start, compare gives a nonzero result, so an
    // empty or truncated reason fails the check without reading out of bounds.
    EXPECT_EQ(why.compare(0, GetParam().reason.size(), GetParam().reason), 0) << why;
    EXPECT_EQ(why.find('\n'), std::string::npos) << why;
}

// GoogleTest accepts letters, digits and underscores in these names and wants them unique, so
// "blank before cat=" becomes "blank_before_cat_". A new row needs a label that still differs from
// the others after this replacement.
INSTANTIATE_TEST_SUITE_P(Texdb, TxtRefusals, ::testing::ValuesIn(kTxtRefusals),
                         [](const ::testing::TestParamInfo<TxtRefusal>& info) {
                             std::string name;
                             for (const char* c = info.param.what; *c; c++) name += isalnum(*c) ? *c : '_';
                             return name;
                         });

// ---- Run-length packing ----

// One record's header, as the files hold it.
Bytes Header(uint16_t hash, uint16_t encoding, uint16_t w, uint16_t h, uint32_t stored, uint32_t rle) {
    Bytes b = {(uint8_t)hash,
               (uint8_t)(hash >> 8),
               (uint8_t)encoding,
               (uint8_t)(encoding >> 8),
               (uint8_t)w,
               (uint8_t)(w >> 8),
               (uint8_t)h,
               (uint8_t)(h >> 8),
               (uint8_t)stored,
               (uint8_t)(stored >> 8),
               (uint8_t)(stored >> 16),
               (uint8_t)(stored >> 24),
               (uint8_t)rle,
               (uint8_t)(rle >> 8),
               (uint8_t)(rle >> 16),
               (uint8_t)(rle >> 24)};
    return b;
}

TEST(TexdbRle, PackedRecordsUnpackByTheGamesRule) {
    // 8x8 DXT1 without mips: 4 blocks of 8 bytes. Marker 0xAA: a literal segment that starts with
    // the marker is a run of 1; a run of 0 writes nothing; a run of 2; then a literal segment.
    const Bytes packed = {0xAA, 1,    0xAA, 1,    2,    3,    4,    5,   6, 7,  // run of 1: AA 01 02 .. 07
                          0xAA, 0,    9,    9,    9,    9,    9,    9,   9, 9,  // run of 0
                          0xAA, 2,    8,    7,    6,    5,    4,    3,   2, 1,  // run of 2
                          0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17};
    // The packed data is three runs of 10 bytes (marker, count, 8-byte segment) and a literal of
    // 8, 38 in all, so the size field says 42. Unpacked it is 1 + 0 + 2 + 1 segments, exactly the
    // 32 bytes of four blocks.
    Bytes file = Header(0x1234, texdb::kDxt1, 8, 8, (uint32_t)(4 + packed.size()), 0xAA);
    file.insert(file.end(), packed.begin(), packed.end());
    texdb::Record r;
    size_t next = 0;
    std::string why;
    ASSERT_TRUE(texdb::ReadRecord(file.data(), file.size(), 0, &r, &next, &why)) << why;
    // The reader also reports where the next record would start, here 16 + 38 = 54, the end of the
    // file. It has to count packed bytes for that, not the 32 unpacked ones.
    EXPECT_EQ(next, file.size());
    EXPECT_EQ(r.rle, 0xAAu);
    EXPECT_EQ(r.pixels, Hex({0xAA, 1, 2, 3, 4, 5, 6, 7, 8,    7,    6,    5,    4,    3,    2,    1,
                             8,    7, 6, 5, 4, 3, 2, 1, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17}));

    // Cut short, left over, a run past the payload's end: refused.
    const struct {
        // The first case lacks the last byte of the final literal, the second has filled all 32
        // bytes with a segment still unread, and the third asks for 5 * 8 = 40 bytes.
        const char* what;
        Bytes packed;
    } bad[] = {{"cut short", Bytes(packed.begin(), packed.end() - 1)},
               {"bytes left over",
                [&] {
                    Bytes b = packed;
                    b.insert(b.end(), {1, 2, 3, 4, 5, 6, 7, 8});
                    return b;
                }()},
               {"a run past the end", Hex({0xAA, 5, 1, 2, 3, 4, 5, 6, 7, 8})}};
    for (const auto& b : bad) {
        // The size is worked out anew for every case, so header and file length agree and the
        // refusal can come from the unpacking itself, as the message check below confirms.
        Bytes f = Header(0x1234, texdb::kDxt1, 8, 8, (uint32_t)(4 + b.packed.size()), 0xAA);
        f.insert(f.end(), b.packed.begin(), b.packed.end());
        EXPECT_FALSE(texdb::ReadRecord(f.data(), f.size(), 0, &r, &next, &why)) << b.what;
        EXPECT_NE(why.find("do not unpack to exactly its 32 payload bytes"), std::string::npos) << why;
    }
}

// ---- Blocks ----

TEST(TexdbBlocks, DxtColoursAndAlphasByTheRule) {
    // c0 = pure red (0xF800) > c1 = pure blue (0x001F): four colours; texels 0..3 take indices 0..3.
    const uint8_t dxt1[8] = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0xE4, 0xE4, 0xE4};
    uint8_t rgba[64];
    texdb::DecodeBlock(texdb::kDxt1, dxt1, rgba);
    // Indices 2 and 3 lie at one and two thirds of the way from c0 to c1: (2 * 255 + 0) / 3 = 170
    // and (255 + 0) / 3 = 85.
    const uint8_t colours[4][4] = {{255, 0, 0, 255}, {0, 0, 255, 255}, {170, 0, 85, 255}, {85, 0, 170, 255}};
    for (int t = 0; t < 4; t++) EXPECT_EQ(0, memcmp(rgba + 4 * t, colours[t], 4)) << "texel " << t;
    // c0 <= c1: three colours and black, transparent only for DXT1 with alpha.
    const uint8_t three[8] = {0x1F, 0x00, 0x00, 0xF8, 0xE4, 0, 0, 0};
    texdb::DecodeBlock(texdb::kDxt1, three, rgba);
    EXPECT_EQ(0, memcmp(rgba + 8, (const uint8_t[]){127, 0, 127, 255}, 4));
    EXPECT_EQ(0, memcmp(rgba + 12, (const uint8_t[]){0, 0, 0, 255}, 4));
    texdb::DecodeBlock(texdb::kDxt1Alpha, three, rgba);
    EXPECT_EQ(rgba[15], 0);
    // DXT5's alpha: a0 = 255 > a1 = 0, eight steps; texel t takes index t for t < 8.
    uint8_t dxt5[16] = {255, 0};
    uint64_t bits = 0;
    // Packs 3-bit indices from the low end: 0 to 7 give 0xFAC688, stored below as 88 C6 FA. The
    // other eight texels keep index 0.
    for (int t = 0; t < 8; t++) bits |= (uint64_t)t << (3 * t);
    for (int i = 0; i < 6; i++) dxt5[2 + i] = (uint8_t)(bits >> (8 * i));
    memcpy(dxt5 + 8, dxt1, 8);
    texdb::DecodeBlock(texdb::kDxt5, dxt5, rgba);
    // Index 2 onward steps from a0 to a1 in sevenths, cut down to whole numbers: 6 * 255 / 7 =
    // 218, 5 * 255 / 7 = 182, and so on to 36.
    const uint8_t alphas[8] = {255, 0, 218, 182, 145, 109, 72, 36};
    for (int t = 0; t < 8; t++) EXPECT_EQ(rgba[4 * t + 3], alphas[t]) << "texel " << t;
    // a0 <= a1: six steps, then 0 and 255.
    dxt5[0] = 0, dxt5[1] = 255;
    texdb::DecodeBlock(texdb::kDxt5, dxt5, rgba);
    // The order of the two end values picks the mode while the index bits stay as they were. The
    // steps are now fifths, 255 / 5 = 51 apart, and indices 6 and 7 are the fixed 0 and 255.
    const uint8_t six[8] = {0, 255, 51, 102, 153, 204, 0, 255};
    for (int t = 0; t < 8; t++) EXPECT_EQ(rgba[4 * t + 3], six[t]) << "texel " << t;
}

TEST(TexdbBlocks, UncompressedTexels) {
    texdb::Record r;
    r.width = 2, r.height = 1;
    // The 16-bit texels are little-endian with red in the top bits. In RGBA4444, 0F F0 is 0xF00F,
    // full red and full alpha, and F0 00 is 0x00F0, blue with alpha 0. In RGBA5551 the lowest bit
    // is the alpha, so 0x003E is blue and transparent. A field at its maximum must widen to 255,
    // not to 240 or 248.
    struct {
        uint16_t encoding;
        Bytes bytes;
        Bytes rgba;
    } cases[] = {
        {texdb::kRgba8888, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8}},
        {texdb::kRgb565, {0x00, 0xF8, 0xE0, 0x07}, {255, 0, 0, 255, 0, 255, 0, 255}},
        {texdb::kRgba4444, {0x0F, 0xF0, 0xF0, 0x00}, {255, 0, 0, 255, 0, 0, 255, 0}},
        {texdb::kRgba5551, {0x01, 0xF8, 0x3E, 0x00}, {255, 0, 0, 255, 0, 0, 255, 0}},
        {texdb::kL8, {7, 200}, {7, 7, 7, 255, 200, 200, 200, 255}},
        {texdb::kLa88, {7, 1, 200, 2}, {7, 7, 7, 1, 200, 200, 200, 2}},
    };
    for (const auto& c : cases) {
        r.encoding = c.encoding;
        r.pixels = c.bytes;
        Bytes rgba;
        int w = 0, h = 0;
        ASSERT_TRUE(texdb::DecodeLevel(r, 0, &rgba, &w, &h)) << c.encoding;
        EXPECT_EQ(rgba, c.rgba) << texdb::EncodingName(c.encoding);
    }
    // The record still has the sides and bytes of the last case, so just the encoding changes
    // before the refusal.
    r.encoding = texdb::kEtc1;
    Bytes rgba;
    int w, h;
    EXPECT_FALSE(texdb::DecodeLevel(r, 0, &rgba, &w, &h)) << "ETC1 is not a DXT database's";
}

}  // namespace
