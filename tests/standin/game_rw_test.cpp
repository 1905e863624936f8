// The stand-in game's RenderWare side, where the module's tests lean on it: texture databases
// found only while registered, the chunk search, the clump reader on the dome writer's files and
// on files other tools wrote, and its refusal of every broken or cut-off file.
// 64-bit inode numbers and offsets: a 32-bit readdir fails on them (EOVERFLOW) otherwise.
#define _FILE_OFFSET_BITS 64

#include <ftw.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bits.h"
#include "database.h"
#include "database_write.h"
#include "dome_checks.h"
#include "dome_writer.h"
#include "game/engine.h"
#include "rw_chunks.h"
#include "standin/gtasa.h"

namespace {

using namespace rwchunks;  // the chunk types and paths of the model files the tests make

// The library stamp, the third word of a chunk header, for chunks the tests build by hand; the
// chunk search is expected to report it as version 0x36003.
const uint32_t kStamp36 = 0x1803FFFF;

// A files folder of the test's own, removed afterwards.
class GameRw : public ::testing::Test {
protected:
    void SetUp() override {
        gtasa_reset();
        // mkdtemp writes the folder's real name over the X's, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/game-rw-XXXXXX";
        // A failure here ends SetUp with root_ still empty. The test body is then skipped but
        // TearDown still runs, and its walk of an empty path fails without removing anything.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        gtasa_set_files_folder(root_.c_str());
    }
    // Runs after failed tests too, so a failed ASSERT in a test body leaves no folder behind.
    void TearDown() override {
        // FTW_DEPTH visits a folder's contents before the folder itself, which remove() needs
        // because it takes only empty folders. FTW_PHYS keeps the walk from following symbolic
        // links out of the test's folder.
        nftw(
            root_.c_str(), [](const char* path, const struct stat*, int, struct FTW*) { return remove(path); }, 16,
            FTW_DEPTH | FTW_PHYS);
    }

    std::string Path(const std::string& rel) const { return root_ + "/" + rel; }
    // Makes each folder that is followed by a slash in rel: "texdb/x/model.dff" makes texdb and
    // then texdb/x, and leaves the last part alone. To make a folder itself, end rel with a slash.
    // The results of mkdir are ignored because a folder often exists already; any other failure
    // shows when a file is opened inside it.
    void MakeFolders(const std::string& rel) const {
        for (size_t slash = rel.find('/'); slash != std::string::npos; slash = rel.find('/', slash + 1))
            mkdir(Path(rel.substr(0, slash)).c_str(), 0755);
    }
    // Replaces a file that exists, which tests use to damage a database already written. The
    // ASSERT ends only this helper: the calling test is marked failed but goes on.
    void Write(const std::string& rel, const Bytes& bytes) const {
        MakeFolders(rel);
        FILE* file = fopen(Path(rel).c_str(), "wb");
        ASSERT_NE(file, nullptr) << rel;
        // The data pointer of an empty vector may be null, so nothing is written then; the file is
        // still created, with no bytes, as the search's "empty file" case needs.
        if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), file);
        fclose(file);
    }
    // The texture database texdb/<name>/ of the given textures, RGBA8888 and exact; an empty
    // affiliate makes a texture of its own.
    struct Texture {
        std::string name;
        // Left at 0 for a texture with an affiliate, whose size and pixels are not used.
        int w, h;
        // Four bytes a pixel, so w * h * 4 in all.
        Bytes rgba;
        std::string affiliate;
    };
    // Textures with pixels go through AddRgbaTexture, while one with an affiliate becomes a text
    // entry holding only its name and its target's. As in Write, a failure ends this helper and
    // not the test.
    void WriteDatabase(const std::string& name, const std::vector<Texture>& textures) const {
        // The slash at the end makes the database's own folder as well as texdb.
        MakeFolders("texdb/" + name + "/");
        texdb::Database db;
        db.name = name;
        for (const Texture& t : textures) {
            if (t.affiliate.empty()) {
                texdb::AddRgbaTexture(&db, t.name, t.w, t.h, t.rgba);
                continue;
            }
            texdb::TxtEntry e;
            e.name = t.name;
            e.affiliate = t.affiliate;
            db.txt.entries.push_back(e);
        }
        std::string why;
        ASSERT_TRUE(texdb::WriteDatabase(Path("texdb/" + name), db, &why)) << why;
    }

    // The file read the way the module reads the dome: open, find the clump, read it, close.
    RpClump* ReadModel(const Bytes& bytes) {
        // The same file name is used for each model, so a later call replaces the earlier file.
        // Tests that read hundreds of broken variants therefore keep one file on disk.
        Write("model.dff", bytes);
        RwStream* stream = RwStreamOpen(rwSTREAMFILENAME, rwSTREAMREAD, "model.dff");
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand in a
        // function that returns one.
        EXPECT_NE(stream, nullptr);
        RpClump* clump = nullptr;
        // The result stays null both when no clump header is found and when the reader refuses
        // what follows it, so a null from ReadModel does not tell the two apart.
        if (RwStreamFindChunk(stream, kClump, nullptr, nullptr)) clump = RpClumpStreamRead(stream);
        RwStreamClose(stream, nullptr);
        return clump;
    }

    // The absolute path of the folder, with no slash at its end; empty until mkdtemp has
    // succeeded.
    std::string root_;
};

// Adds each word as four bytes at the end. A chunk header is three such words (type, payload size,
// stamp), so {kClump, 4, kStamp36, 99} is a whole chunk of 16 bytes. The buffer grows before
// SetWord, which writes at a byte offset that must already exist.
void Append(Bytes* b, std::initializer_list<uint32_t> words) {
    for (uint32_t w : words) {
        b->resize(b->size() + 4);
        SetWord(*b, b->size() - 4, w);
    }
}

// The payload sizes of the chunk tree, each child adding 12 and its payload; s(n) is a string's.
size_t DomeFileSize(int segments, const char* name) {
    // A string is stored with its terminating zero and padded to a multiple of four: 3 characters
    // take 4 bytes, 4 take 8, and an empty string still takes 4.
    auto s = [](size_t n) { return (n + 4) & ~(size_t)3; };
    // Each ring has one vertex more than segments, because the seam is stored twice with different
    // u. With 8 segments there are 4 rings and 5 * 9 = 45 vertices.
    const size_t rings = (size_t)segments / 2, v = (rings + 1) * ((size_t)segments + 1);
    // Each band between rings has two triangles a segment except one band, which has a single one:
    // 8 segments and 4 rings give 8 * 7 = 56.
    const size_t t = (size_t)segments * (2 * rings - 1);
    // The bare 12 at the end of this sum and of several below is the header of an empty extension
    // chunk.
    const size_t texture = 16 + (12 + s(strlen(name))) + (12 + s(0)) + 12;
    const size_t material = 40 + (12 + texture) + 12;
    const size_t matList = 16 + 4 + (12 + material);
    // Four header words, 8 bytes of UV a vertex, 8 bytes a triangle, then the morph target: 24
    // bytes and 12 for each position, with no normals. For 45 vertices and 56 triangles that is 16
    // + 360 + 448 + 564 = 1388, the size that BrokenFilesGiveNoClump alters.
    const size_t geomStruct = 16 + 8 * v + 8 * t + (24 + 12 * v);
    // Three words for the whole (kind, number of meshes, index total), two for the mesh (index
    // count, material), then each index as a full 4-byte word: 12 + 8 + 672 = 692 for 56
    // triangles.
    const size_t binMesh = 12 + 8 + 4 * 3 * t;  // one mesh of every triangle's three indices
    const size_t geometry = (12 + geomStruct) + (12 + matList) + 12 + (12 + binMesh);
    const size_t geomList = 16 + (12 + geometry);
    const size_t frameList = 16 + 56 + 12;
    const size_t atomic = 28 + 12;
    const size_t clump = 24 + (12 + frameList) + (12 + geomList) + (12 + atomic) + 12;
    // The outer 12 is the clump's own header. For 8 segments and "sky" the clump's payload is 2508
    // bytes and the file 2520.
    return 12 + clump;
}

Bytes Solid(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    Bytes rgba((size_t)(w * h) * 4);
    for (size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = r;
        rgba[i + 1] = g;
        rgba[i + 2] = b;
        rgba[i + 3] = a;
    }
    return rgba;
}

// ---- Texture databases ----

TEST_F(GameRw, TextureIsFoundOnlyWhileItsDatabaseIsRegistered) {
    // Two pixels that differ in every channel, alpha included, so swapped channels or swapped
    // pixels would show in the comparison below.
    const Bytes pixels = {10, 20, 30, 255, 40, 50, 60, 128};
    WriteDatabase("testdb", {{"Alpha", 2, 1, pixels, ""}, {"alias", 0, 0, {}, "Alpha"}});

    EXPECT_EQ(TextureDatabaseRuntime::Load("missing", true, DF_PVR), nullptr);
    TextureDatabaseRuntime* db = TextureDatabaseRuntime::Load("testdb", false, DF_DXT);
    ASSERT_NE(db, nullptr) << gtasa_texdb_refusal("testdb");
    // This lookup finds nothing but is still recorded, as a "gettexture" event whose a is 0; the
    // list of expected events below counts on it.
    EXPECT_EQ(TextureDatabaseRuntime::GetTexture("Alpha"), nullptr) << "loaded but not registered";

    TextureDatabaseRuntime::Register(db);
    RwTexture* alpha = TextureDatabaseRuntime::GetTexture("Alpha");
    ASSERT_NE(alpha, nullptr);
    EXPECT_EQ(TextureDatabaseRuntime::GetTexture("Alpha"), alpha) << "one object";
    EXPECT_EQ(TextureDatabaseRuntime::GetTexture("alias"), alpha) << "an affiliate finds its target";
    EXPECT_EQ(TextureDatabaseRuntime::GetTexture("ALPHA"), nullptr) << "the hash of the exact bytes";
    EXPECT_STREQ(alpha->name, "Alpha");
    EXPECT_STREQ(gtasa_texture_name(alpha), "Alpha");
    EXPECT_NE(alpha->filterAddressing, 2u);
    int w = 0, h = 0;
    const uint8_t* decoded = gtasa_texture_pixels(alpha, &w, &h);
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 1);
    // Eight bytes are the whole texture: 2 * 1 pixels of four bytes.
    EXPECT_EQ(Bytes(decoded, decoded + 8), pixels);
    EXPECT_EQ(TextureDatabaseRuntime::GetTexture("Alph"), nullptr);

    // Loaded once: the same name gives the same database, its files not read again.
    Write("texdb/testdb/testdb.txt", {'x', 'y'});
    EXPECT_EQ(TextureDatabaseRuntime::Load("testdb", false, DF_DXT), db);

    TextureDatabaseRuntime::Unregister(db);
    EXPECT_EQ(TextureDatabaseRuntime::GetTexture("Alpha"), nullptr);
    // Unregistering only takes the database out of the search. Its textures live on, so a pointer
    // obtained earlier is what the next lookup gives after it is registered again.
    TextureDatabaseRuntime::Register(db);
    EXPECT_EQ(TextureDatabaseRuntime::GetTexture("Alpha"), alpha) << "the same object again";
    TextureDatabaseRuntime::Unregister(db);

    // What the game saw, in order.
    struct Seen {
        const char* name;
        const char* text;
        intptr_t args[3];  // the event's a, b and c
    };
    // A load's a is the database or 0, b and c its second and third arguments; a lookup's a is the
    // texture or 0. Failed calls are in the list as well.
    const Seen expected[] = {
        {"load", "missing", {0, 1, DF_PVR}},
        {"load", "testdb", {(intptr_t)db, 0, DF_DXT}},
        {"gettexture", "Alpha", {0, 0, 0}},
        {"register", "", {(intptr_t)db, 0, 0}},
        {"gettexture", "Alpha", {(intptr_t)alpha, 0, 0}},
    };
    int at = 0;
    for (const Seen& e : expected) {
        // With no name given, this finds the next texture database event of whatever name, and
        // `at` then moves just past it. The five must therefore follow one another with no other
        // database event between them.
        at = gtasa_event_find(at, GE_TEXDB, nullptr);
        ASSERT_GE(at, 0) << e.name;
        const GtasaEvent* event = gtasa_event_get(at++);
        EXPECT_STREQ(event->name, e.name);
        EXPECT_STREQ(event->text, e.text);
        EXPECT_EQ(event->a, e.args[0]) << e.name;
        EXPECT_EQ(event->b, e.args[1]) << e.name;
        EXPECT_EQ(event->c, e.args[2]) << e.name;
    }
    int unregister = gtasa_event_find(0, GE_TEXDB, "unregister");
    ASSERT_GE(unregister, 0);
    EXPECT_EQ(gtasa_event_get(unregister)->a, (intptr_t)db);
}

TEST_F(GameRw, MostRecentlyRegisteredDatabaseIsSearchedFirst) {
    // Both databases hold a texture of the same name, red in one and green in the other, so a
    // single channel tells which was searched first.
    WriteDatabase("first", {{"shared", 1, 1, Solid(1, 1, 255, 0, 0, 255), ""}});
    WriteDatabase("second", {{"shared", 1, 1, Solid(1, 1, 0, 255, 0, 255), ""}});
    TextureDatabaseRuntime* first = TextureDatabaseRuntime::Load("first", false, DF_DXT);
    TextureDatabaseRuntime* second = TextureDatabaseRuntime::Load("second", false, DF_DXT);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    TextureDatabaseRuntime::Register(first);
    TextureDatabaseRuntime::Register(second);
    RwTexture* fromSecond = TextureDatabaseRuntime::GetTexture("shared");
    ASSERT_NE(fromSecond, nullptr);
    // Byte 1 is green: 255 in the second database's texture and 0 in the first's. The size
    // pointers are null because only the pixels matter here.
    EXPECT_EQ(gtasa_texture_pixels(fromSecond, nullptr, nullptr)[1], 255);
    TextureDatabaseRuntime::Unregister(second);
    RwTexture* fromFirst = TextureDatabaseRuntime::GetTexture("shared");
    ASSERT_NE(fromFirst, nullptr);
    // The same name in two databases makes two textures; unregistering one uncovers the other and
    // does not change the pointer already held.
    EXPECT_NE(fromFirst, fromSecond);
    EXPECT_EQ(gtasa_texture_pixels(fromFirst, nullptr, nullptr)[0], 255);
    TextureDatabaseRuntime::Unregister(first);
}

// Only the game's format is read: a folder of PNGs, or a database the reader refuses, loads
// nothing, and the refusal's line names the file.
TEST_F(GameRw, OnlyADatabaseTheReaderTakesLoads) {
    Write("texdb/pngs/sky.png", {0x89, 'P', 'N', 'G'});
    EXPECT_EQ(TextureDatabaseRuntime::Load("pngs", false, DF_DXT), nullptr);
    EXPECT_EQ(std::string(gtasa_texdb_refusal("pngs")),
              Path("texdb/pngs/pngs.txt") + ": missing (the game requires it)");

    WriteDatabase("cut", {{"sky", 1, 1, Solid(1, 1, 1, 2, 3, 4), ""}});
    // Only the data file is replaced. The text listing stays whole, so the refusal has to come
    // from reading the record itself.
    Write("texdb/cut/cut.dxt.dat", {0xAF, 0x6F, 0x01, 0x14});
    EXPECT_EQ(TextureDatabaseRuntime::Load("cut", false, DF_DXT), nullptr);
    const std::string refusal = gtasa_texdb_refusal("cut");
    // rfind with position 0 matches only at the start, so this checks how the line begins and
    // leaves the rest of the wording free.
    EXPECT_EQ(refusal.rfind(Path("texdb/cut/cut.dxt.dat") + ": \"sky\" (line 2): the record at byte 0 is cut short", 0),
              0u)
        << refusal;

    WriteDatabase("good", {{"sky", 1, 1, Solid(1, 1, 1, 2, 3, 4), ""}});
    // The refused format is tried first, so the load on the next line also shows that a failure is
    // not remembered against the database's name.
    EXPECT_EQ(TextureDatabaseRuntime::Load("good", false, DF_ETC), nullptr) << "the stand-in has the DXT files only";
    EXPECT_NE(TextureDatabaseRuntime::Load("good", false, DF_Default), nullptr) << gtasa_texdb_refusal("good");
    EXPECT_STREQ(gtasa_texdb_refusal("good"), "");
}

// ---- Streams and the chunk search ----

TEST_F(GameRw, StreamOpensOnlyExistingFilesForReadingByName) {
    // Four bytes are not even a chunk header; opening does not look at the contents.
    Write("texdb/x/model.dff", {1, 0, 0, 0});
    EXPECT_EQ(RwStreamOpen(rwSTREAMFILENAME, rwSTREAMREAD, "texdb/x/none.dff"), nullptr);
    // From here each call differs from the working one in a single argument, the access, the
    // source or the path, so a refusal can have only that cause.
    EXPECT_EQ(RwStreamOpen(rwSTREAMFILENAME, rwSTREAMWRITE, "texdb/x/model.dff"), nullptr);
    EXPECT_EQ(RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, "texdb/x/model.dff"), nullptr);
    EXPECT_EQ(RwStreamOpen(rwSTREAMFILENAME, rwSTREAMREAD, "texdb/x"), nullptr) << "a folder";
    RwStream* stream = RwStreamOpen(rwSTREAMFILENAME, rwSTREAMREAD, "texdb/x/model.dff");
    ASSERT_NE(stream, nullptr);
    int data = 0;
    EXPECT_TRUE(RwStreamClose(stream, &data));

    // A failed open is recorded with 0 for the stream, so the first "open" event is the one for
    // the file that does not exist.
    int open = gtasa_event_find(0, GE_STREAM, "open");
    ASSERT_GE(open, 0);
    EXPECT_STREQ(gtasa_event_get(open)->text, "texdb/x/none.dff");
    EXPECT_EQ(gtasa_event_get(open)->a, 0);
    int close = gtasa_event_find(0, GE_STREAM, "close");
    ASSERT_GE(close, 0);
    EXPECT_EQ(gtasa_event_get(close)->a, (intptr_t)stream);
    EXPECT_EQ(gtasa_event_get(close)->b, (intptr_t)&data) << "the second argument as given";
    EXPECT_EQ(gtasa_event_get(close - 1)->a, (intptr_t)stream) << "the last open gave it";
}

TEST_F(GameRw, FindChunkSkipsWholeChunksAndAcceptsEvery3xVersion) {
    struct Case {
        const char* what;
        Bytes file;
        uint32_t length;   // when found
        // Zero doubles as the mark for a case in which nothing may be found, so the check below
        // compares the call's result with version != 0.
        uint32_t version;  // 0: not found
    };
    Bytes skipped;  // a chunk before the wanted one, holding a wanted-type header of its own
    // The first chunk claims 24 bytes, the six words after its header, three of which look like a
    // clump header of length 0. The real clump after it has length 4, so a search that looked
    // inside would report 0 instead of 4.
    Append(&skipped, {kUvAnimationDictionary, 24, kStamp36, kClump, 0, kStamp36, 7, 7, 7});
    Append(&skipped, {kClump, 4, kStamp36, 99});
    Bytes overlong;  // not wanted, and claims more than the file holds
    // Claims 100 bytes where only 12 follow. The clump header among those 12 must not be found.
    Append(&overlong, {kUvAnimationDictionary, 100, kStamp36, kClump, 0, kStamp36});
    Bytes shortHeader;
    // Two of the three header words: the type is right, but the stamp is missing.
    Append(&shortHeader, {kClump, 0});
    const Case cases[] = {
        {"skips a chunk without looking inside", skipped, 4, 0x36003},
        {"3.6.0.3",
         [] {
             Bytes b;
             // The header claims 8 bytes that the file does not have and is still found: the
             // search checks the header of the wanted chunk, not that its payload is there.
             Append(&b, {kClump, 8, 0x1803FFFF});
             return b;
         }(),
         8, 0x36003},
        {"3.5.0.0",
         [] {
             Bytes b;
             Append(&b, {kClump, 0, 0x1400FFFF});
             return b;
         }(),
         0, 0x35000},
        {"3.7.0.2",
         [] {
             Bytes b;
             // The version comes from the upper half of the stamp, 0x1C02 giving 0x37002; the
             // lower half, 0x0065 here and 0xFFFF in the others, does not show in the result.
             Append(&b, {kClump, 0, 0x1C020065});
             return b;
         }(),
         0, 0x37002},
        {"old stamp 3.1.0.0",
         [] {
             Bytes b;
             // An old stamp has nothing in its upper half and holds the version without its last
             // two hex digits: 0x310 is reported as 0x31000. By the same rule the 0x200 below is
             // version 2, outside the 3.x range, and is refused.
             Append(&b, {kClump, 0, 0x310});
             return b;
         }(),
         0, 0x31000},
        {"old stamp 2.0",
         [] {
             Bytes b;
             Append(&b, {kClump, 0, 0x200});
             return b;
         }(),
         0, 0},
        {"4.0",
         [] {
             Bytes b;
             Append(&b, {kClump, 0, 0x4003FFFF});
             return b;
         }(),
         0, 0},
        {"skip past the end", overlong, 0, 0},
        {"header cut short", shortHeader, 0, 0},
        {"empty file", {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Write("chunks.bin", c.file);
        RwStream* stream = RwStreamOpen(rwSTREAMFILENAME, rwSTREAMREAD, "chunks.bin");
        ASSERT_NE(stream, nullptr);
        // Values no case expects, so an out-pointer that the search failed to fill would show as a
        // mismatch.
        uint32_t length = 0xDEAD, version = 0xDEAD;
        int found = RwStreamFindChunk(stream, kClump, &length, &version);
        EXPECT_EQ(found != 0, c.version != 0);
        if (found) {
            EXPECT_EQ(length, c.length);
            EXPECT_EQ(version, c.version);
        }
        // The newest event has to be read before the stream is closed, because closing records an
        // event of its own.
        const GtasaEvent* event = gtasa_event_get(gtasa_event_count() - 1);
        EXPECT_STREQ(event->name, "findchunk");
        EXPECT_EQ(event->a, (intptr_t)kClump);
        EXPECT_EQ(event->b, found);
        EXPECT_EQ(event->c, (intptr_t)&length) << "the out-pointers as given";
        EXPECT_EQ(event->d, (intptr_t)&version);
        RwStreamClose(stream, nullptr);
    }
}

TEST_F(GameRw, ClumpIsFoundBehindAnotherChunk) {
    Bytes file;
    // The payload of 16 bytes is the fake clump's header and one word. If the search stopped
    // there, the reader would get a clump of four bytes and no dome.
    Append(&file, {kUvAnimationDictionary, 16, kStamp36, kClump, 4, kStamp36, 0});  // a fake clump inside
    const Bytes dome = BuildDomeModel(8, "sky");
    file.insert(file.end(), dome.begin(), dome.end());
    Write("texdb/celestrova/skybox.dff", file);
    RwStream* stream = RwStreamOpen(rwSTREAMFILENAME, rwSTREAMREAD, "texdb/celestrova/skybox.dff");
    ASSERT_NE(stream, nullptr);
    ASSERT_TRUE(RwStreamFindChunk(stream, kClump, nullptr, nullptr)) << "out-pointers may be null";
    RpClump* clump = RpClumpStreamRead(stream);
    ASSERT_NE(clump, nullptr);
    // 8 segments make 4 rings, so 5 rows of 9 vertices.
    EXPECT_EQ(GetFirstAtomic(clump)->geometry->numVertices, 5 * 9);
    RwStreamClose(stream, nullptr);
}

// ---- The clump reader ----

class DomeSizes : public GameRw, public ::testing::WithParamInterface<int> {};

TEST_P(DomeSizes, GeneratedDomeReadsBack) {
    // Integer division: 9 segments give 4 rings, as in DomeFileSize.
    const int segments = GetParam(), rings = segments / 2;
    WriteDatabase("celestrova", {{"sky", 1, 1, Solid(1, 1, 1, 2, 3, 4), ""}});
    TextureDatabaseRuntime* db = TextureDatabaseRuntime::Load("celestrova", false, DF_DXT);
    ASSERT_NE(db, nullptr);
    // The reader looks a material's texture up by name while it reads, so the database has to be
    // registered before the model is read.
    TextureDatabaseRuntime::Register(db);
    RwTexture* sky = TextureDatabaseRuntime::GetTexture("sky");
    ASSERT_NE(sky, nullptr);

    const Bytes dome = BuildDomeModel(segments, "sky");
    EXPECT_EQ(dome.size(), DomeFileSize(segments, "sky")) << "every chunk size exact";
    Write("texdb/celestrova/skybox.dff", dome);
    // Drops what the setup recorded, so that the stream events collected below come from this one
    // read.
    gtasa_events_clear();
    RwStream* stream = RwStreamOpen(rwSTREAMFILENAME, rwSTREAMREAD, "texdb/celestrova/skybox.dff");
    ASSERT_NE(stream, nullptr);
    uint32_t length = 0, version = 0;
    ASSERT_TRUE(RwStreamFindChunk(stream, kClump, &length, &version));
    // The dome file is a single clump chunk, so its payload is everything after the 12-byte
    // header.
    EXPECT_EQ(length, dome.size() - 12);
    EXPECT_EQ(version, 0x36003u);
    RpClump* clump = RpClumpStreamRead(stream);
    RwStreamClose(stream, nullptr);
    // Stream and database are both let go before the clump is examined: what was read has to stand
    // without them, the material's texture pointer included.
    TextureDatabaseRuntime::Unregister(db);
    ASSERT_NE(clump, nullptr);

    const char* const streamEvents[] = {"open", "findchunk", "clumpread", "close"};
    std::vector<const GtasaEvent*> seen;
    // Each search starts one past the last hit and ends at the first negative index, which
    // collects every stream event in order.
    for (int i = gtasa_event_find(0, GE_STREAM, nullptr); i >= 0; i = gtasa_event_find(i + 1, GE_STREAM, nullptr))
        seen.push_back(gtasa_event_get(i));
    ASSERT_EQ(seen.size(), 4u) << "the reader's own chunk lookups are not recorded";
    for (int i = 0; i < 4; i++) EXPECT_STREQ(seen[i]->name, streamEvents[i]);
    EXPECT_STREQ(seen[0]->text, "texdb/celestrova/skybox.dff");
    EXPECT_EQ(seen[0]->a, (intptr_t)stream);
    EXPECT_EQ(seen[1]->b, 1);
    EXPECT_EQ(seen[2]->a, (intptr_t)clump);
    EXPECT_EQ(seen[3]->a, (intptr_t)stream);

    RpAtomic* atomic = GetFirstAtomic(clump);
    ASSERT_NE(atomic, nullptr);
    EXPECT_EQ(atomic->next, nullptr);
    ASSERT_EQ(clump->numFrames, 1);
    EXPECT_EQ(atomic->frame, clump->frames[0]);
    EXPECT_EQ(atomic->flags, 5u);
    EXPECT_NE(atomic->renderCallBack, nullptr);
    EXPECT_NE(atomic->renderCallBack, &AtomicDefaultRenderCallBack) << "the module puts that one";
    const RwMatrix& m = atomic->frame->ltm;
    EXPECT_EQ(m.right.x * m.up.y * m.at.z, 1.0f);
    // A sum of squares is zero only if each part is, so one comparison covers all three
    // coordinates.
    EXPECT_EQ(m.pos.x * m.pos.x + m.pos.y * m.pos.y + m.pos.z * m.pos.z, 0.0f);

    const RpGeometry* g = atomic->geometry;
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->flags, 0x10026u) << "positions, textured, lit, one UV set; no modulate flag";
    EXPECT_EQ(g->numTexCoordSets, 1);
    EXPECT_EQ(g->numMorphTargets, 1);
    EXPECT_EQ(g->numVertices, (rings + 1) * (segments + 1));
    EXPECT_EQ(g->numTriangles, segments * (2 * rings - 1));
    EXPECT_EQ(atomic->boundingRadius, 1.0f);
    EXPECT_EQ(atomic->sphereCentre[0] * atomic->sphereCentre[0] + atomic->sphereCentre[1] * atomic->sphereCentre[1] +
                  atomic->sphereCentre[2] * atomic->sphereCentre[2],
              0.0f);
    ASSERT_EQ(g->numMaterials, 1);
    const RpMaterial* material = g->materials[0];
    EXPECT_EQ(material->texture, sky);
    EXPECT_STREQ(material->textureName, "sky");
    // The AND is 255 only when all three channels are 255.
    EXPECT_EQ(material->color.red & material->color.green & material->color.blue, 255);
    EXPECT_EQ(material->color.alpha, 255);

    const float *v = nullptr, *uv = nullptr;
    const uint16_t* tri = nullptr;
    int vertexCount = 0, triangleCount = 0;
    ASSERT_TRUE(gtasa_atomic_mesh(atomic, &v, &vertexCount, &uv, &tri, &triangleCount));
    ASSERT_EQ(vertexCount, g->numVertices);
    ASSERT_EQ(triangleCount, g->numTriangles);
    ASSERT_NE(uv, nullptr);
    // Each starts at the far end of the range, so the checks after the loop pass only if some
    // vertex really lies at height 0 and another at height 1.
    float lowest = 1.0f, highest = 0.0f;
    for (int i = 0; i < vertexCount; i++) {
        const float* p = v + 3 * i;
        double length = sqrt((double)p[0] * p[0] + (double)p[1] * p[1] + (double)p[2] * p[2]);
        // Measured in double, so that rounding cannot hide a vertex just outside the unit bounding
        // sphere. Together with the next line this keeps each vertex on the sphere or a hair
        // inside it.
        EXPECT_LE(length, (double)atomic->boundingRadius) << "vertex " << i;
        EXPECT_GT(length, 0.9999) << "vertex " << i;
        lowest = fminf(lowest, p[2]);
        highest = fmaxf(highest, p[2]);
        EXPECT_TRUE(uv[2 * i] >= 0.0f && uv[2 * i] <= 1.0f && uv[2 * i + 1] >= 0.0f && uv[2 * i + 1] <= 1.0f);
    }
    EXPECT_EQ(lowest, 0.0f) << "down to the horizon";
    EXPECT_EQ(highest, 1.0f) << "up to the pole";
    // The seam: each ring's last vertex lies on its first, at u 1 instead of 0.
    for (int r = 0; r <= rings; r++) {
        // Rings are stored one after another, segments + 1 vertices each: with 4 segments ring 1
        // runs from vertex 5 to vertex 9.
        int first = r * (segments + 1), last = first + segments;
        // The positions must agree bit for bit (12 bytes, three floats); the slightest difference
        // would open a gap along the seam.
        EXPECT_EQ(memcmp(v + 3 * first, v + 3 * last, 12), 0) << "ring " << r;
        EXPECT_EQ(uv[2 * first], 0.0f);
        EXPECT_EQ(uv[2 * last], 1.0f);
        // Ring 0 has v 1 and the last ring v 0: with 4 segments the two bands give 1, 0.5 and 0.
        EXPECT_EQ(uv[2 * first + 1], (float)(rings - r) / (float)rings) << "v from the top";
    }
    ExpectTrianglesFaceTheCentre(v, tri, triangleCount);

    // Without the database registered the material keeps its texture's name and nothing else.
    RpClump* untextured = ReadModel(dome);
    ASSERT_NE(untextured, nullptr);
    const RpMaterial* plain = GetFirstAtomic(untextured)->geometry->materials[0];
    EXPECT_EQ(plain->texture, nullptr);
    EXPECT_STREQ(plain->textureName, "sky");
}

// 4 is the fewest segments the writer takes, 9 is odd and so halves unevenly, and 360 gives 181 *
// 361 = 65341 vertices, close to what a 16-bit index can reach.
INSTANTIATE_TEST_SUITE_P(Segments, DomeSizes, ::testing::Values(4, 9, 32, 360));

TEST_F(GameRw, DomeWriterRefusesWhatItCannotWrite) {
    struct Case {
        int segments;
        const char* name;
        bool written;
    };
    // The upper limit follows from 16-bit vertex indices: 361 segments make 181 * 362 = 65522
    // vertices, which fit, while 362 make 182 * 363 = 66066, which do not. A name may have up to
    // 31 characters, 32 bytes with its terminating zero; the last two names have 31 and 32.
    const Case cases[] = {
        {4, "sky", true},
        {3, "sky", false},
        {0, "sky", false},
        {-8, "sky", false},
        {361, "sky", true},
        {362, "sky", false},
        {32, nullptr, false},
        {32, "", false},
        {32, "abcdefghijklmnopqrstuvwxyz01234", true},
        {32, "abcdefghijklmnopqrstuvwxyz012345", false},
    };
    for (const Case& c : cases) {
        // The writer reports a refusal as an empty buffer.
        EXPECT_EQ(!BuildDomeModel(c.segments, c.name).empty(), c.written)
            << c.segments << " " << (c.name ? c.name : "null");
    }
    // The writer does not create missing folders; it fails.
    EXPECT_FALSE(WriteDomeModel(Path("no/such/folder/dome.dff").c_str(), 8, "sky"));
    ASSERT_TRUE(WriteDomeModel(Path("dome.dff").c_str(), 8, "sky"));
    EXPECT_NE(ReadModel(BuildDomeModel(8, "sky")), nullptr);
}

// What a model file must read as. The atomic and frame counts are the whole clump's; the other
// values belong to its first atomic, even in a file with eleven.
struct Fixture {
    const char* file;
    // firstFrame is the index, in the clump's frames, of the frame that the first atomic hangs on.
    int atomics, frames, firstFrame;
    uint32_t flags;
    int vertices, triangles, materials;
    // The teapot's 0xFFC17508 is red 0x08, green 0x75, blue 0xC1, alpha 0xFF. A file with one
    // material leaves the second value at 0, and it is not compared.
    uint32_t colours[2];  // r, g, b, a from the low byte; of the first two materials
    float radius;
    const char* textureName;  // of the first material
};

TEST_F(GameRw, RealFilesLoad) {
    const Fixture fixtures[] = {
        {.file = "checker.dff",
         .atomics = 1,
         .frames = 2,
         .firstFrame = 1,
         .flags = 0x70,
         .vertices = 334,
         .triangles = 288,
         .materials = 2,
         .colours = {0xFF0000FF, 0xFFFFFFFF},
         .radius = 35.39069747924805f,
         .textureName = ""},
        {.file = "teapot.dff",
         .atomics = 1,
         .frames = 1,
         .firstFrame = 0,
         .flags = 0x10076,
         .vertices = 684,
         .triangles = 1024,
         .materials = 1,
         .colours = {0xFFC17508},
         .radius = 4.100100517272949f,
         .textureName = ""},
        {.file = "sphere-textured.dff",
         .atomics = 1,
         .frames = 2,
         .firstFrame = 0,
         .flags = 0x10074,
         .vertices = 1089,
         .triangles = 2048,
         .materials = 1,
         .colours = {0xFFFFFFFF},
         .radius = 0.8466188311576843f,
         .textureName = "whiteash"},
        {.file = "multi-atomic.dff",
         .atomics = 11,
         .frames = 11,
         .firstFrame = 10,
         .flags = 0x10034,
         .vertices = 116,
         .triangles = 128,
         .materials = 1,
         .colours = {0xFFFFFFFF},
         .radius = 0.9290057420730591f,
         .textureName = "shinleg"},
    };
    gtasa_set_files_folder(CELESTROVA_FIXTURES_DIR "/rw");
    for (const Fixture& f : fixtures) {
        SCOPED_TRACE(f.file);
        RwStream* stream = RwStreamOpen(rwSTREAMFILENAME, rwSTREAMREAD, f.file);
        ASSERT_NE(stream, nullptr);
        ASSERT_TRUE(RwStreamFindChunk(stream, kClump, nullptr, nullptr));
        RpClump* clump = RpClumpStreamRead(stream);
        RwStreamClose(stream, nullptr);
        ASSERT_NE(clump, nullptr);
        EXPECT_EQ(clump->numAtomics, f.atomics);
        ASSERT_EQ(clump->numFrames, f.frames);
        int atomics = 0;
        // The list is walked as well as the count compared, so a list that is cut short or runs on
        // is noticed.
        for (RpAtomic* a = GetFirstAtomic(clump); a; a = a->next) atomics++;
        EXPECT_EQ(atomics, f.atomics);
        RpAtomic* atomic = GetFirstAtomic(clump);
        EXPECT_EQ(atomic->frame, clump->frames[f.firstFrame]);
        const RpGeometry* g = atomic->geometry;
        EXPECT_EQ(g->flags, f.flags);
        EXPECT_EQ(g->numVertices, f.vertices);
        EXPECT_EQ(g->numTriangles, f.triangles);
        EXPECT_EQ(atomic->boundingRadius, f.radius);
        ASSERT_EQ(g->numMaterials, f.materials);
        for (int i = 0; i < f.materials && i < 2; i++) {
            uint32_t colour;
            // Copies the four bytes as they lie in memory; on a little-endian machine red lands in
            // the low byte, as the expected values are written.
            memcpy(&colour, &g->materials[i]->color, 4);
            EXPECT_EQ(colour, f.colours[i]) << "material " << i;
        }
        EXPECT_STREQ(g->materials[0]->textureName, f.textureName);
        EXPECT_EQ(g->materials[0]->texture, nullptr) << "no database is registered";
        // Bit 0x04 of the flags stands for a set of texture coordinates. checker.dff, with 0x70,
        // is the one file here without it and must have no uvs.
        EXPECT_EQ(g->uvs != nullptr, (f.flags & 0x04) != 0);
        EXPECT_NE(g->normals, nullptr);
        for (int i = 0; i < 3 * g->numTriangles; i++) ASSERT_LT(g->triangles[i], g->numVertices);
    }
}

// ---- The Bin Mesh: the meshes the game draws a geometry by ----

typedef std::vector<std::vector<uint16_t>> Triangles;  // three vertex indices each

// Per material, the triangles of an atomic's triangle list and those of its Bin Mesh.
void TrianglesByMaterial(const RpAtomic* atomic, std::vector<Triangles>* listed, std::vector<Triangles>* meshed) {
    const RpGeometry* g = atomic->geometry;
    // One list a material even if it stays empty, so that a material no triangle uses compares
    // equal on both sides and the lists can be indexed by material.
    listed->assign((size_t)g->numMaterials, {});
    meshed->assign((size_t)g->numMaterials, {});
    for (int t = 0; t < g->numTriangles; t++) {
        const uint16_t* v = g->triangles + 3 * t;
        (*listed)[g->triangleMaterials[t]].push_back({v[0], v[1], v[2]});
    }
    GtasaGeometryInfo info;
    ASSERT_TRUE(gtasa_atomic_geometry(atomic, &info));
    // A model without a Bin Mesh reports -1 meshes, so this also catches a chunk that was passed
    // over. A failed ASSERT ends only this function, and the caller goes on to compare what was
    // gathered so far.
    ASSERT_GE(info.meshes, 1) << "a Bin Mesh is read";
    ASSERT_EQ(info.meshStrips, 0) << "triangle lists";
    for (int m = 0; m < info.meshes; m++) {
        int material = -1, count = 0;
        const uint16_t* indices = nullptr;
        ASSERT_TRUE(gtasa_atomic_mesh_part(atomic, m, &material, &indices, &count));
        // Has to come before the index into `meshed` below.
        ASSERT_TRUE(material >= 0 && material < g->numMaterials);
        ASSERT_EQ(count % 3, 0);
        for (int i = 0; i < count; i += 3)
            (*meshed)[(size_t)material].push_back({indices[i], indices[i + 1], indices[i + 2]});
    }
    // The part one past the last must be refused, which shows that the reported count is exact.
    EXPECT_FALSE(gtasa_atomic_mesh_part(atomic, info.meshes, nullptr, nullptr, nullptr));
}

TEST_F(GameRw, BinMeshOfEveryDomeShapeHoldsEveryTriangleOnceInOrder) {
    struct Shape {
        const char* what;
        int segments, rings;
        double below, ratio;
        int wraps;
    };
    // The shapes vary segments and rings independently and bring in domes below the horizon,
    // flattened ones and repeated textures; none of that may split the mesh or change its order.
    const Shape shapes[] = {
        {.what = "the default", .segments = 48, .rings = 24, .below = 0.0, .ratio = 1.0, .wraps = 1},
        {.what = "below the horizon", .segments = 12, .rings = 5, .below = 30.0, .ratio = 1.0, .wraps = 2},
        {.what = "a whole sphere", .segments = 8, .rings = 4, .below = 90.0, .ratio = 1.0, .wraps = 1},
        {.what = "flattened", .segments = 6, .rings = 3, .below = 0.0, .ratio = 0.4, .wraps = 3},
    };
    for (const Shape& sh : shapes) {
        SCOPED_TRACE(sh.what);
        DomeShape shape;
        shape.segments = sh.segments;
        shape.rings = sh.rings;
        shape.belowDegrees = sh.below;
        shape.ratio = sh.ratio;
        shape.wraps = sh.wraps;
        DomeModel model;
        std::string problem;
        ASSERT_TRUE(BuildDome(shape, &model, &problem)) << problem;
        RpClump* clump = ReadModel(model.bytes);
        ASSERT_NE(clump, nullptr);
        const RpAtomic* atomic = GetFirstAtomic(clump);
        GtasaGeometryInfo info;
        ASSERT_TRUE(gtasa_atomic_geometry(atomic, &info));
        EXPECT_EQ(info.meshes, 1) << "one mesh for the one material";
        std::vector<Triangles> listed, meshed;
        TrianglesByMaterial(atomic, &listed, &meshed);
        ASSERT_EQ(listed.size(), 1u);
        // Compared without sorting, so a different order of the triangles fails, and so does a
        // different first corner within one.
        EXPECT_EQ(meshed[0], listed[0]) << "each triangle once, in the triangles' own order";
        EXPECT_EQ((int)listed[0].size(), model.triangles);
    }
}

TEST_F(GameRw, BinMeshOfFilesOtherToolsWroteHoldsEveryTriangleOnce) {
    gtasa_set_files_folder(CELESTROVA_FIXTURES_DIR "/rw");
    const char* const files[] = {"checker.dff", "teapot.dff", "sphere-textured.dff", "multi-atomic.dff"};
    // Compared with the number of atomics walked: each atomic's geometry is checked once, and
    // multi-atomic.dff has eleven.
    const int geometries[] = {1, 1, 1, 11};
    for (int f = 0; f < 4; f++) {
        SCOPED_TRACE(files[f]);
        RwStream* stream = RwStreamOpen(rwSTREAMFILENAME, rwSTREAMREAD, files[f]);
        ASSERT_NE(stream, nullptr);
        ASSERT_TRUE(RwStreamFindChunk(stream, kClump, nullptr, nullptr));
        RpClump* clump = RpClumpStreamRead(stream);
        RwStreamClose(stream, nullptr);
        ASSERT_NE(clump, nullptr);
        int atomics = 0;
        for (const RpAtomic* a = GetFirstAtomic(clump); a; a = a->next, atomics++) {
            std::vector<Triangles> listed, meshed;
            TrianglesByMaterial(a, &listed, &meshed);
            for (size_t m = 0; m < listed.size(); m++) {
                // Other writers order a mesh's triangles their own way.
                std::sort(listed[m].begin(), listed[m].end());
                // Sorting sets aside the order of the triangles only. The three indices inside
                // each keep theirs, so (1, 2, 3) and (2, 3, 1) would still count as different.
                std::sort(meshed[m].begin(), meshed[m].end());
                EXPECT_EQ(meshed[m], listed[m]) << "atomic " << atomics << ", material " << m;
            }
        }
        EXPECT_EQ(atomics, geometries[f]);
    }
}

TEST_F(GameRw, ModelWithoutBinMeshReadsAsBefore) {
    Bytes dome = BuildDomeModel(8, "sky");
    ASSERT_TRUE(CutChunk(&dome, {kClump, kGeometryList, kGeometry, kExtension, kBinMesh}));
    // The size is the second word of a chunk header, hence the 4. Zero shows that cutting the
    // chunk also corrected the size of its parent.
    EXPECT_EQ(Word(dome, Header(dome, {kClump, kGeometryList, kGeometry, kExtension}) + 4), 0u)
        << "an empty extension, as older domes have";
    RpClump* clump = ReadModel(dome);
    ASSERT_NE(clump, nullptr);
    GtasaGeometryInfo info;
    ASSERT_TRUE(gtasa_atomic_geometry(GetFirstAtomic(clump), &info));
    // -1 and not 0: the absence of a Bin Mesh is told apart from one that holds no meshes.
    EXPECT_EQ(info.meshes, -1);
    EXPECT_EQ(info.triangles, 56);
    EXPECT_FALSE(gtasa_atomic_mesh_part(GetFirstAtomic(clump), 0, nullptr, nullptr, nullptr));
}

TEST_F(GameRw, BrokenBinMeshGivesNoClump) {
    const Bytes dome = BuildDomeModel(8, "sky");  // 45 vertices, 56 triangles: 168 indices
    const size_t extension = Header(dome, {kClump, kGeometryList, kGeometry, kExtension});
    // Offsets from here: +0 the kind, +4 the number of meshes, +8 the index total, +12 the mesh's
    // index count, +16 its material, +20 the first index. The word at -8 is the size in the
    // chunk's own header.
    const size_t mesh = Payload(dome, {kClump, kGeometryList, kGeometry, kExtension, kBinMesh});
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
    };
    // Each value breaks one rule by a small margin. 171 is a multiple of three, so only the total
    // of 168 can rule it out. The last index sits at 20 + 4 * 167. The chunk's true size is 12 + 8
    // + 4 * 168 = 692: 696 runs past the extension, and an extension of 692 lacks the 12 bytes for
    // the chunk's header.
    const Case cases[] = {
        {"neither lists nor strips", mesh, 2},
        {"a mesh more than it holds", mesh + 4, 2},
        {"index total beyond the chunk", mesh + 8, 169},
        {"index total short of the meshes", mesh + 8, 167},
        {"mesh index count beyond the total", mesh + 12, 171},
        {"material out of range", mesh + 16, 1},
        {"negative material", mesh + 16, 0xFFFFFFFF},
        {"index past the vertices", mesh + 20, 45},
        {"index past 16 bits", mesh + 20 + 4 * 167, 0x10000},
        {"plugin chunk past its extension", mesh - 8, 12 + 8 + 4 * 168 + 4},
        {"extension shorter than its plugin chunk", extension + 4, 12 + 8 + 4 * 168},
    };
    for (const Case& c : cases) {
        Bytes broken = dome;
        SetWord(broken, c.at, c.value);
        EXPECT_EQ(ReadModel(broken), nullptr) << c.what;
    }
    Bytes strips = dome;
    // Only the kind changes; the same 168 indices are then taken as a strip, for which the reader
    // does not ask that they match the triangle list.
    SetWord(strips, mesh, 1);
    RpClump* clump = ReadModel(strips);
    ASSERT_NE(clump, nullptr) << "strips read too";
    GtasaGeometryInfo info;
    ASSERT_TRUE(gtasa_atomic_geometry(GetFirstAtomic(clump), &info));
    EXPECT_EQ(info.meshStrips, 1);
}

TEST_F(GameRw, FramesTakeTheirParentsTransform) {
    // checker.dff: frame 1 (identity) hangs under frame 0, a turn and a move to (446.4, 441.4, 486.4).
    gtasa_set_files_folder(CELESTROVA_FIXTURES_DIR "/rw");
    RwStream* stream = RwStreamOpen(rwSTREAMFILENAME, rwSTREAMREAD, "checker.dff");
    ASSERT_NE(stream, nullptr);
    ASSERT_TRUE(RwStreamFindChunk(stream, kClump, nullptr, nullptr));
    RpClump* clump = RpClumpStreamRead(stream);
    RwStreamClose(stream, nullptr);
    ASSERT_NE(clump, nullptr);
    const RwFrame* child = GetFirstAtomic(clump)->frame;
    const RwFrame* root = clump->frames[0];
    EXPECT_EQ(child->modelling.right.x * child->modelling.up.y * child->modelling.at.z, 1.0f);
    EXPECT_EQ(child->modelling.pos.x, 0.0f);
    EXPECT_EQ(root->modelling.pos.x, 446.41015625f);
    EXPECT_EQ(root->modelling.pos.z, 486.41015625f);
    // Compared row by row, so that only the four vectors count and not what a matrix may hold
    // between them. The child's own matrix is the identity, so its world matrix must be its
    // parent's bit for bit.
    const RwV3d* world[4] = {&child->ltm.right, &child->ltm.up, &child->ltm.at, &child->ltm.pos};
    const RwV3d* parent[4] = {&root->ltm.right, &root->ltm.up, &root->ltm.at, &root->ltm.pos};
    for (int i = 0; i < 4; i++) EXPECT_EQ(memcmp(world[i], parent[i], sizeof(RwV3d)), 0) << "row " << i;
}

// A 3.3 clump: the geometry struct carries surface properties, and only then reads.
TEST_F(GameRw, OlderGeometryCarriesSurfaceProperties) {
    Bytes dome = BuildDomeModel(8, "sky");
    const uint32_t stamp33 = 0x0C02FFFF;  // 3.3.0.2
    // The stamp is the third word of the header, at +8. Only the geometry struct gets the old one,
    // so the reader must go by that chunk's own stamp and not by the clump's.
    SetWord(dome, Header(dome, {kClump, kGeometryList, kGeometry, kStruct}) + 8, stamp33);
    EXPECT_EQ(ReadModel(dome), nullptr) << "twelve bytes short";
    Bytes surface;
    // Three floats, 1, 0 and 1: the twelve bytes whose absence made the read above fail.
    Append(&surface, {0x3F800000, 0, 0x3F800000});
    // Offset 16 is right after the struct's four header words and before the texture coordinates.
    ASSERT_TRUE(InsertInto(&dome, {kClump, kGeometryList, kGeometry, kStruct}, 16, surface));
    RpClump* clump = ReadModel(dome);
    ASSERT_NE(clump, nullptr);
    EXPECT_EQ(GetFirstAtomic(clump)->boundingRadius, 1.0f);
    EXPECT_EQ(GetFirstAtomic(clump)->geometry->numVertices, 45);
}

TEST_F(GameRw, BrokenFilesGiveNoClump) {
    const Bytes dome = BuildDomeModel(8, "sky");  // 45 vertices, 56 triangles
    // These offsets point at payloads. The chunk's size is at -8 and its stamp at -4, which is how
    // the cases below reach into headers.
    const size_t clump = Payload(dome, {kClump, kStruct});
    const size_t frames = Payload(dome, {kClump, kFrameList, kStruct});
    const size_t geometry = Payload(dome, {kClump, kGeometryList, kGeometry, kStruct});
    // Past the four header words and 45 texture coordinates of 8 bytes each. The 56 triangles take
    // another 8 * 56 bytes, and the morph target follows them.
    const size_t triangles = geometry + 16 + 8 * 45;
    const size_t matList = Payload(dome, {kClump, kGeometryList, kGeometry, kMaterialList, kStruct});
    const size_t material = Payload(dome, {kClump, kGeometryList, kGeometry, kMaterialList, kMaterial, kStruct});
    const size_t name = Payload(dome, {kClump, kGeometryList, kGeometry, kMaterialList, kMaterial, kTexture, kString});
    const size_t atomic = Payload(dome, {kClump, kAtomic, kStruct});
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
    };
    // Each case changes one word. Some counts are large enough to overflow when multiplied:
    // 0x10000000 triangles of 8 bytes are 2^31 bytes. A frame's parent comes after its 48 bytes of
    // matrix, hence frames + 4 + 48. Indices are set to the first value out of range, such as
    // vertex 45 of 45. The texture name's case overwrites its terminating zero too, leaving the
    // string with no end inside its chunk.
    const Case cases[] = {
        {"an atomic more than the file has", clump, 2},
        {"negative atomic count", clump, 0xFFFFFFFF},
        {"clump struct size", clump - 8, 8},
        {"frame count beyond the struct", frames, 2},
        {"frame struct size", frames - 8, 56},
        {"frame its own parent", frames + 4 + 48, 0},
        {"huge vertex count", geometry + 8, 0x7FFFFFFF},
        {"vertex count past 16 bits", geometry + 8, 65536},
        {"huge triangle count", geometry + 4, 0x10000000},
        {"negative triangle count", geometry + 4, 0xFFFFFFFF},
        {"no morph target", geometry + 12, 0},
        {"huge morph target count", geometry + 12, 0x7FFFFFFF},
        {"native geometry", geometry, 0x01010026},
        {"normals claimed, none stored", triangles + 8 * 56 + 20, 1},
        {"geometry struct size", geometry - 8, 1388 - 4},
        {"geometry of library 4.0", geometry - 4, 0x4003FFFF},
        {"triangle vertex out of range", triangles, 45},
        {"triangle material out of range", triangles + 4, 1},
        {"huge material count", matList, 0x7FFFFFFF},
        {"material reuses itself", matList + 4, 0},
        {"material struct size", material - 8, 24},
        {"texture name without its end", name, 0x58796B73},
        {"atomic frame out of range", atomic, 1},
        {"atomic geometry out of range", atomic + 4, 1},
        {"negative atomic geometry", atomic + 4, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so the changes do not add up.
        Bytes broken = dome;
        SetWord(broken, c.at, c.value);
        EXPECT_EQ(ReadModel(broken), nullptr) << c.what;
    }
    // The same bytes without a change must read, or the refusals above would prove nothing.
    EXPECT_NE(ReadModel(dome), nullptr) << "the file unbroken";
}

TEST_F(GameRw, CutOffFilesGiveNoClump) {
    const Bytes dome = BuildDomeModel(8, "sky");
    // Every length that is a multiple of four, from an empty file to one word short: 0 to 2516 of
    // 2520 bytes, 630 files. Below 12 bytes the search finds no clump; from there on the header is
    // whole and the reader itself has to notice the missing end.
    for (size_t length = 0; length < dome.size(); length += 4) {
        EXPECT_EQ(ReadModel(Bytes(dome.begin(), dome.begin() + (long)length)), nullptr) << length << " bytes";
    }
    EXPECT_NE(ReadModel(dome), nullptr);
}

}  // namespace
