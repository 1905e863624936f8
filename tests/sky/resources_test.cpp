// The slot table and the texture manifest, as the game-init hook fills them: which texture each
// slot gets, which names the game was asked for, and what happened to the database and the file.
#include <map>

#include "file_watch.h"
#include "sky_test_util.h"

namespace {

// Names of 40, 32 and 31 characters, the shorter ones prefixes of the longest; the database holds
// the one of 31 (the game's database cannot hold it beside the longer ones: it gives each of them
// an entry of its first 31 characters), so that a name cut to fit the 32-byte buffer would find a
// texture.
const std::string kName40 = "abcdefghijklmnopqrstuvwxyz0123456789ABCD";
const std::string kName32 = kName40.substr(0, 32);
const std::string kName31 = kName40.substr(0, 31);

struct ManifestCase {
    const char* name;
    std::string manifest;
    std::map<int, std::string> slots;  // slot -> texture name; every other slot stays empty
    std::vector<std::string> lookups;  // the names the game was asked for, in order
};

std::string Spaces(size_t n) { return std::string(n, ' '); }

const ManifestCase kManifestCases[] = {
    {"CommentsBeforeAndInsideTheSection",
     "# 1, a\n/ 2, a\n;3, a\nskytexs\n# 4, a\n/5, a\n;6, a\n7, b\n#end\nend\n",
     {{7, "b"}},
     {"b"}},
    {"CommentByteAfterBlanksIsNoComment", "skytexs\n  # 1, a\n\t;2, a\n3, b\nend\n", {{3, "b"}}, {"b"}},
    // Only the first byte decides: "2#a" is index 2 and the name "#a".
    {"CommentByteAfterTheFirstIsPartOfTheLine", "skytexs\n2#a\nend\n", {{2, "#a"}}, {"#a"}},
    // The words count from the first byte and whole: neither "xkytexs" nor "skytex" opens the
    // section, neither "xnd" nor "en" ends it.
    {"OnlyTheWholeWordsOpenAndEnd",
     "xkytexs\nskytex\n1, a\nskytexs\n2, b\nxnd\nen\n3, c\nend\n",
     {{2, "b"}, {3, "c"}},
     {"b", "c"}},
    {"EmptyLineIsIgnored", "skytexs\n\n4, a\n\nend\n", {{4, "a"}}, {"a"}},
    {"EntriesAndEndBeforeTheSection", "1, a\nend\n2, b\nskytexs\n3, c\nend\n", {{3, "c"}}, {"c"}},
    {"NoSectionAssignsNothing", "1, a\n2, b\n", {}, {}},
    {"SectionStraightToEnd", "skytexs\nend\n1, a\n", {}, {}},
    {"TextAfterSkytexsIgnored", "skytexs and more\n1, a\nend\n", {{1, "a"}}, {"a"}},
    {"SecondSkytexsIsNoEntry", "skytexs\nskytexs\n1, a\nend\n", {{1, "a"}}, {"a"}},
    {"SameIndexTwiceLaterDecides",
     "skytexs\n5, a\n5, nothere\n6, nothere\n6, b\nend\n",
     {{6, "b"}},
     {"a", "nothere", "nothere", "b"}},
    {"OneNameForSeveralSlots", "skytexs\n1, c\n2, c\n16, c\nend\n", {{1, "c"}, {2, "c"}, {16, "c"}}, {"c", "c", "c"}},
    {"Index20AcceptedAbove20Ignored", "skytexs\n20, d\n21, a\n100, b\nend\n", {{20, "d"}}, {"d"}},
    {"NegativeIndexIgnored", "skytexs\n-1, a\n-21, b\n3, c\nend\n", {{3, "c"}}, {"c"}},
    {"EntryForms",
     "skytexs\n1, a\n2,b\n3 c\n  +4 d\n5e\n6,\nend\n",
     {{1, "a"}, {2, "b"}, {3, "c"}, {4, "d"}, {5, "e"}, {6, ","}},
     {"a", "b", "c", "d", "e", ","}},
    {"CrLfLineEnds", "skytexs\r\n1, a\r\n2 b\r\nend\r\n3, c\r\n", {{1, "a"}, {2, "b"}}, {"a", "b"}},
    // 300 bytes with the newline: 255 bytes ending in "x", then "9, b", blanks and the newline.
    {"LongLineReadAs255And45",
     "skytexs\n1, a" + Spaces(250) + "x" + "9, b" + Spaces(40) + "\nend\n",
     {{1, "a"}, {9, "b"}},
     {"a", "b"}},
    {"AnyLineStartingWithEndEnds", "skytexs\n1, a\nendless\n2, b\nend\n", {{1, "a"}}, {"a"}},
    // A NUL byte inside a word stops it: "s", NUL, "kytexs" opens nothing and "e", NUL, "nd" ends
    // nothing (neither line parses as an entry either).
    {"AWordBrokenByANulByteIsNoWord",
     std::string("s") + '\0' + "kytexs\n1, a\nskytexs\ne" + '\0' + "nd\n3, c\nend\n",
     {{3, "c"}},
     {"c"}},
    {"NameOver31CharactersIgnored",
     "skytexs\n4, " + kName40 + "\n5, " + kName32 + "\n6, " + kName31 + "\nend\n",
     {{6, kName31}},
     {kName31}},
};

void PrintTo(const ManifestCase& c, std::ostream* os) { *os << c.name; }

class ManifestTable : public ::testing::TestWithParam<ManifestCase> {};

TEST_P(ManifestTable, FillsTheSlots) {
    const ManifestCase& c = GetParam();
    ModuleHarness h;
    WriteTextures(h, {"a", "b", "c", "d", "e", ",", "#a", kName31});
    h.WriteFile(kManifest, c.manifest);
    h.WriteDome(kDomeFile, 8, "a");
    ASSERT_TRUE(h.LoadAll());
    gtasa_events_clear();
    WatchFiles("skyboxes.dat");
    gtasa_run_init3(nullptr);

    std::vector<std::string> lookups;
    std::map<std::string, const void*> found;  // what the game returned for each name
    for (const GtasaEvent* e : EventsNamed(GE_TEXDB, "gettexture")) {
        lookups.push_back(e->text);
        found[e->text] = reinterpret_cast<const void*>(e->a);
    }
    EXPECT_EQ(c.lookups, lookups);

    const SlotTable& slots = h.Global<SlotTable>("aSkyboxes");
    for (int i = 0; i < 21; i++) {
        ASSERT_NE(nullptr, slots[i]) << "slot " << i;
        auto expected = c.slots.find(i);
        if (expected == c.slots.end()) {
            EXPECT_EQ(nullptr, slots[i]->texture) << "slot " << i << " holds " << gtasa_texture_name(slots[i]->texture);
            continue;
        }
        const void* texture = found[expected->second];
        ASSERT_NE(nullptr, texture) << "the game did not find " << expected->second;
        EXPECT_EQ(texture, slots[i]->texture) << "slot " << i;
        EXPECT_EQ(expected->second, gtasa_texture_name(slots[i]->texture)) << "slot " << i;
        EXPECT_EQ(2u, FilterAddressing(texture)) << "slot " << i << ": linear filter, addressing 0";
    }

    // Whatever the lines: one database, registered while the file is read, then unregistered and
    // the file closed.
    std::vector<const GtasaEvent*> texdb = ModuleHarness::Events(GE_TEXDB);
    ASSERT_GE(texdb.size(), 3u);
    EXPECT_STREQ("load", texdb.front()->name);
    EXPECT_STREQ("celestrova", texdb.front()->text);
    EXPECT_EQ(0, texdb.front()->b) << "loaded with fullyLoad false";
    EXPECT_EQ(1, texdb.front()->c) << "loaded with format value 1";
    EXPECT_STREQ("register", texdb[1]->name);
    EXPECT_STREQ("unregister", texdb.back()->name);
    EXPECT_EQ(texdb.front()->a, texdb[1]->a);
    EXPECT_EQ(texdb.front()->a, texdb.back()->a);
    ASSERT_EQ(1u, WatchedOpens().size());
    ASSERT_EQ(1u, WatchedCloses().size());
    EXPECT_EQ(WatchedOpens()[0].file, WatchedCloses()[0].file);
    EXPECT_LT(texdb.back()->seq, WatchedCloses()[0].seq);
}

INSTANTIATE_TEST_SUITE_P(Sky, ManifestTable, ::testing::ValuesIn(kManifestCases),
                         [](const ::testing::TestParamInfo<ManifestCase>& info) { return info.param.name; });

class SkyManifestFiles : public ::testing::Test {
protected:
    void SetUp() override {
        WriteTextures(h, {"a", "b"});
        h.WriteDome(kDomeFile, 8, "a");
        ASSERT_TRUE(h.LoadAll());
    }

    // Runs the game's init with nothing of the set-up left in the records.
    uint32_t Init() {
        qrv_calls_clear();
        gtasa_events_clear();
        WatchFiles("skyboxes.dat");
        return gtasa_run_init3(nullptr);
    }

    static void ExpectNoTextures(ModuleHarness& h) {
        const SlotTable& slots = h.Global<SlotTable>("aSkyboxes");
        for (int i = 0; i < 21; i++) {
            ASSERT_NE(nullptr, slots[i]);
            EXPECT_EQ(nullptr, slots[i]->texture) << "slot " << i;
        }
    }

    ModuleHarness h;
};

TEST_F(SkyManifestFiles, ReadInOrderLoadRegisterOpenUnregisterClose) {
    h.WriteFile(kManifest, "skytexs\n1, a\n2, b\nend\n");
    Init();

    int load = gtasa_event_find(0, GE_TEXDB, "load");
    int reg = gtasa_event_find(0, GE_TEXDB, "register");
    int unreg = gtasa_event_find(0, GE_TEXDB, "unregister");
    int lookup = gtasa_event_find(0, GE_TEXDB, "gettexture");
    ASSERT_GE(load, 0);
    ASSERT_GE(reg, 0);
    ASSERT_GE(unreg, 0);
    ASSERT_GE(lookup, 0);
    ASSERT_EQ(1u, WatchedOpens().size());
    ASSERT_EQ(1u, WatchedCloses().size());
    const WatchedOpen& open = WatchedOpens()[0];
    EXPECT_EQ(h.FilesDir() + "/texdb/celestrova/skyboxes.dat", open.path);
    EXPECT_EQ("r", open.mode);
    ASSERT_NE(nullptr, open.file);

    std::vector<const QrvCall*> folder = ModuleHarness::Calls("GetFilesFolder");
    ASSERT_EQ(1u, folder.size());
    EXPECT_LT(gtasa_event_get(load)->seq, gtasa_event_get(reg)->seq);
    EXPECT_LT(gtasa_event_get(reg)->seq, folder[0]->seq);
    EXPECT_LT(folder[0]->seq, open.seq);
    EXPECT_LT(open.seq, gtasa_event_get(lookup)->seq);
    EXPECT_LT(gtasa_event_get(lookup)->seq, gtasa_event_get(unreg)->seq);
    EXPECT_LT(gtasa_event_get(unreg)->seq, WatchedCloses()[0].seq);
    EXPECT_EQ(-1, gtasa_event_find(unreg + 1, GE_TEXDB, nullptr)) << "nothing of the database after";
}

// The manifest's path is formatted into 256 bytes: with a files folder of 240 characters (which
// holds the texture database) the 270 characters of the path are cut to their first 255.
TEST_F(SkyManifestFiles, ALongPathIsCutTo255Characters) {
    ASSERT_LT(h.Root().size(), 200u);
    const std::string padding(240 - h.Root().size() - 1, 'f');
    const std::string folder = h.Root() + "/" + padding;
    h.WriteTexture(padding + "/texdb/celestrova", "a", 1, 1, 10, 10, 10, 255);
    qrv_set_files_folder(folder.c_str());
    const std::string path = folder + "/texdb/celestrova/skyboxes.dat";
    ASSERT_EQ(270u, path.size());
    gtasa_events_clear();
    WatchFiles(path.substr(240, 15).c_str());  // the end of the cut path: "/texdb/celestro"
    gtasa_run_init3(nullptr);
    ASSERT_EQ(1u, WatchedOpens().size());
    EXPECT_EQ(path.substr(0, 255), WatchedOpens()[0].path);
    EXPECT_EQ(nullptr, WatchedOpens()[0].file) << "no file of that name";
    ExpectNoTextures(h);
}

TEST_F(SkyManifestFiles, DatabaseMissingLeavesTheManifestUnread) {
    h.WriteFile(kManifest, "skytexs\n1, a\nend\n");
    ASSERT_EQ(0, remove(h.Path(std::string(kTexdb) + "/celestrova.txt").c_str()));
    uint32_t result = Init();

    std::vector<const GtasaEvent*> texdb = ModuleHarness::Events(GE_TEXDB);
    ASSERT_EQ(1u, texdb.size()) << "only the failed load";
    EXPECT_STREQ("load", texdb[0]->name);
    EXPECT_EQ(0, texdb[0]->a);
    EXPECT_TRUE(WatchedOpens().empty()) << "the manifest must not be opened";
    EXPECT_EQ(0, ModuleHarness::CallCount("GetFilesFolder"));
    ExpectNoTextures(h);
    // The dome does not depend on the textures.
    EXPECT_NE(nullptr, h.Global<void*>("pSkyAtomic"));
    EXPECT_EQ(1u, result);
}

TEST_F(SkyManifestFiles, ManifestMissingUnregistersTheDatabase) {
    Init();

    std::vector<const GtasaEvent*> texdb = ModuleHarness::Events(GE_TEXDB);
    ASSERT_EQ(3u, texdb.size());
    EXPECT_STREQ("load", texdb[0]->name);
    EXPECT_NE(0, texdb[0]->a);
    EXPECT_STREQ("register", texdb[1]->name);
    EXPECT_STREQ("unregister", texdb[2]->name);
    EXPECT_EQ(texdb[0]->a, texdb[1]->a);
    EXPECT_EQ(texdb[0]->a, texdb[2]->a);
    ASSERT_EQ(1u, WatchedOpens().size());
    EXPECT_EQ(nullptr, WatchedOpens()[0].file);
    EXPECT_LT(WatchedOpens()[0].seq, texdb[2]->seq);
    EXPECT_TRUE(WatchedCloses().empty());
    ExpectNoTextures(h);
    EXPECT_NE(nullptr, h.Global<void*>("pSkyAtomic"));
}

}  // namespace
