// Start-up and binding through the stand-in loader: the loader interface obtained at load, the
// game library located, the 38 lookups in their order, and what the module does when the loader
// interface, the game library or one of the game's symbols is missing.
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "game_bindings.h"
#include "harness.h"
#include "module_layouts.h"

namespace {

// Every tweak on, so that a patch in an unbound game would show.
const char kAllTweaksOn[] =
    "[Game tweaks]\nNoLowClouds = 1\nNoHorizonClouds = 1\nNoVolumetricClouds = 1\nNoVanillaStars = 1\n";

const char* const kPatchOps[] = {"WriteReturn", "WriteBranch"};

std::vector<const StandinLogLine*> ErrorLines() {
    std::vector<const StandinLogLine*> lines;
    for (const StandinLogLine* l : ModuleHarness::LogLines())
        if (l->prio == 6) lines.push_back(l);
    return lines;
}

// The operations the module can call on the loader interface, none of which may run unbound.
void ExpectNoHookOrPatch() {
    EXPECT_EQ(ModuleHarness::CallCount("InstallHook"), 0);
    for (const char* op : kPatchOps) EXPECT_EQ(ModuleHarness::CallCount(op), 0) << op;
}

class StartupTest : public ::testing::Test {
protected:
    ModuleHarness h;
};

TEST_F(StartupTest, TheLoaderInterfaceIsObtainedAtLoad) {
    ASSERT_TRUE(h.Open());
    const QrvCall* asked = nullptr;
    for (const QrvCall* c : h.Calls("GetInterface"))
        if (strcmp(c->str[0], "QRVInterface") == 0) asked = c;
    ASSERT_NE(asked, nullptr);
    EXPECT_NE(asked->result, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(h.Global<void*>("qrv")), asked->result);
    // Start-up asks for nothing else of the loader and the game.
    EXPECT_EQ(h.CallCount("FindLibraryBase") + h.CallCount("OpenLibraryHandle") + h.CallCount("ResolveSymbol"), 0);
    EXPECT_EQ(h.Global<uintptr_t>("pGTASA"), 0u);
}

TEST_F(StartupTest, OnModPreLoadBindsEveryRowInTableOrder) {
    ASSERT_TRUE(h.LoadAll());

    auto bases = h.Calls("FindLibraryBase");
    auto handles = h.Calls("OpenLibraryHandle");
    ASSERT_EQ(bases.size(), 1u);
    ASSERT_EQ(handles.size(), 1u);
    EXPECT_STREQ(bases[0]->str[0], "libGTASA.so");
    EXPECT_STREQ(handles[0]->str[0], "libGTASA.so");
    EXPECT_EQ(bases[0]->result, gtasa_code_base());
    EXPECT_EQ(handles[0]->result, reinterpret_cast<uintptr_t>(qrv_game_handle()));
    EXPECT_EQ(h.Global<uintptr_t>("pGTASA"), bases[0]->result);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(h.Global<void*>("hGTASA")), handles[0]->result);

    auto lookups = h.Calls("ResolveSymbol");
    ASSERT_EQ(lookups.size(), 38u);  // the tweaks are off: no lookup beyond the table
    int previous = handles[0]->seq;
    EXPECT_GT(handles[0]->seq, bases[0]->seq);
    for (int i = 0; i < 38; ++i) {
        SCOPED_TRACE(kGameBindings[i].global);
        EXPECT_STREQ(lookups[i]->str[0], kGameBindings[i].symbol);
        EXPECT_EQ(lookups[i]->arg[0], handles[0]->result);
        EXPECT_GT(lookups[i]->seq, previous);
        previous = lookups[i]->seq;
        void* expected = qrv_game_symbol(kGameBindings[i].symbol);
        EXPECT_NE(expected, nullptr);
        EXPECT_EQ(lookups[i]->result, reinterpret_cast<uintptr_t>(expected));
        EXPECT_EQ(h.Global<void*>(kGameBindings[i].global), expected);
    }
    EXPECT_TRUE(h.Global<bool>("gameBound"));

    EXPECT_EQ(h.LogLines().size(), 0u);  // a bound module writes nothing
}

// The three hooks, last of all and in this order: the target in the game's code (its load address
// plus the offset of the one game build), the module's replacement, and the module's global
// through which the replacement runs the game's own routine.
TEST_F(StartupTest, OnModPreLoadInstallsTheThreeHooksLastInTableOrder) {
    struct Hook {
        uintptr_t offset;
        const char* replacement;  // exported by its C++ name
        const char* global;
    };
    const Hook kHooks[3] = {
        {0x6742F0, "_Z16HookOf_GameInit3Pv", "GameInit3"},
        {0x672FFC, "_Z19HookOf_RenderCloudsv", "RenderClouds"},
        {0x66F620, "_Z24HookOf_GameLogicPassTimej", "GameLogicPassTime"},
    };
    ASSERT_TRUE(h.LoadAll());

    auto lookups = h.Calls("ResolveSymbol");
    auto hooks = h.Calls("InstallHook");
    ASSERT_EQ(lookups.size(), 38u);
    ASSERT_EQ(hooks.size(), 3u);
    int previous = lookups[37]->seq;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(kHooks[i].global);
        EXPECT_GT(hooks[i]->seq, previous);
        previous = hooks[i]->seq;
        EXPECT_EQ(hooks[i]->arg[0], gtasa_code_base() + kHooks[i].offset);
        EXPECT_EQ(hooks[i]->arg[0], h.Global<uintptr_t>("pGTASA") + kHooks[i].offset);
        EXPECT_EQ(hooks[i]->arg[1], reinterpret_cast<uintptr_t>(qrv_module_symbol(kHooks[i].replacement)));
        EXPECT_NE(hooks[i]->arg[1], 0u);
        EXPECT_EQ(hooks[i]->arg[2], reinterpret_cast<uintptr_t>(&h.Global<void*>(kHooks[i].global)));
        EXPECT_NE(h.Global<void*>(kHooks[i].global), nullptr) << "filled by the loader";
    }
    auto load = h.Calls("OnModLoad");
    ASSERT_EQ(load.size(), 1u);
    for (const QrvCall* c : ModuleHarness::Calls()) {
        if (c->seq > hooks[2]->seq) {
            EXPECT_GE(c->seq, load[0]->seq) << c->op << ": the third hook is OnModPreLoad's last call";
        }
    }
}

TEST_F(StartupTest, TheTagIsCelestrovaBeforeTheFirstLookup) {
    // The module writes no line while all goes well; a missing symbol makes it write its one
    // error line, which shows the tag that was in place during the lookups.
    qrv_fault_symbol_missing(kGameBindings[0].symbol);
    ASSERT_TRUE(h.LoadAll());
    auto errors = ErrorLines();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_STREQ(errors[0]->tag, "Celestrova");
    auto preload = h.Calls("OnModPreLoad");
    auto lookups = h.Calls("ResolveSymbol");
    ASSERT_EQ(preload.size(), 1u);
    ASSERT_FALSE(lookups.empty());
    EXPECT_GT(lookups[0]->seq, preload[0]->seq);
    EXPECT_STREQ(h.Global<Logger*>("logger")->tag, "Celestrova");
}

TEST_F(StartupTest, WithoutTheLoaderInterfaceTheEntriesDoNothing) {
    h.WriteSettings(kAllTweaksOn);
    const std::string before = h.ReadSettings();
    qrv_fault_interface_missing("QRVInterface");
    ASSERT_TRUE(h.LoadAll());  // no crash

    EXPECT_EQ(h.Global<void*>("qrv"), nullptr);
    for (const char* op : {"FindLibraryBase", "OpenLibraryHandle", "ResolveSymbol", "GetFilesFolder", "ReadValue",
                           "WriteValue", "SaveStore"})
        EXPECT_EQ(h.CallCount(op), 0) << op;
    ExpectNoHookOrPatch();
    EXPECT_EQ(h.Global<uintptr_t>("pGTASA"), 0u);
    EXPECT_FALSE(h.Global<bool>("gameBound"));
    EXPECT_EQ(h.ReadSettings(), before);
    EXPECT_TRUE(ErrorLines().empty());

    // The game runs as it would without the module.
    gtasa_events_clear();
    gtasa_run_frame();
    EXPECT_EQ(h.Events(GE_ROUTINE, "RenderClouds").size(), 1u);
    EXPECT_EQ(h.Events(GE_ROUTINE, "VolumetricCloudsRender").size(), 1u);
    EXPECT_EQ(h.Events(GE_CLOUD_PART, "stars").size(), 1u);
    EXPECT_EQ(h.Events(GE_DRAW).size(), 0u);
}

struct LibraryFault {
    const char* what;
    void (*apply)();
};

void PrintTo(const LibraryFault& f, std::ostream* os) { *os << f.what; }

class LibraryMissingTest : public ::testing::TestWithParam<LibraryFault> {
protected:
    ModuleHarness h;
};

TEST_P(LibraryMissingTest, NoLookupNoHookNoPatchAndOneErrorLine) {
    h.WriteSettings(kAllTweaksOn);
    GetParam().apply();
    ASSERT_TRUE(h.LoadAll());

    EXPECT_EQ(h.CallCount("ResolveSymbol"), 0);
    ExpectNoHookOrPatch();
    EXPECT_FALSE(h.Global<bool>("gameBound"));
    auto errors = ErrorLines();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_STREQ(errors[0]->tag, "Celestrova");
    EXPECT_NE(strstr(errors[0]->text, "libGTASA.so"), nullptr) << errors[0]->text;
    EXPECT_EQ(h.LogLines().size(), 1u);
    // The settings are still read.
    EXPECT_EQ(h.CallCount("ReadValue"), 19);
}

INSTANTIATE_TEST_SUITE_P(Faults, LibraryMissingTest,
                         ::testing::Values(LibraryFault{"BaseZero", [] { qrv_fault_library_base_zero(1); }},
                                           LibraryFault{"HandleNull", [] { qrv_fault_library_handle_null(1); }}),
                         [](const ::testing::TestParamInfo<LibraryFault>& info) {
                             return std::string(info.param.what);
                         });

class SymbolMissingTest : public ::testing::TestWithParam<int> {
protected:
    ModuleHarness h;
};

TEST_P(SymbolMissingTest, AllLookupsMadeNoHookNoPatchAndOneErrorLineNamingIt) {
    const Binding& missing = kGameBindings[GetParam()];
    h.WriteSettings(kAllTweaksOn);
    qrv_fault_symbol_missing(missing.symbol);
    ASSERT_TRUE(h.LoadAll());

    auto lookups = h.Calls("ResolveSymbol");
    ASSERT_EQ(lookups.size(), 38u);  // no tweak lookups either: an unbound game is not patched
    for (int i = 0; i < 38; ++i) EXPECT_STREQ(lookups[i]->str[0], kGameBindings[i].symbol);
    EXPECT_EQ(lookups[GetParam()]->result, 0u);
    ExpectNoHookOrPatch();
    EXPECT_FALSE(h.Global<bool>("gameBound"));

    auto errors = ErrorLines();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(h.LogLines().size(), 1u);
    EXPECT_STREQ(errors[0]->tag, "Celestrova");
    EXPECT_NE(strstr(errors[0]->text, missing.symbol), nullptr) << errors[0]->text;
    EXPECT_EQ(h.CallCount("ReadValue"), 19);

    // The game's own clouds and stars all still run.
    gtasa_events_clear();
    gtasa_run_frame();
    EXPECT_EQ(h.Events(GE_ROUTINE, "VolumetricCloudsRender").size(), 1u);
    EXPECT_EQ(h.Events(GE_ROUTINE, "RenderBottomFromHeight").size(), 1u);
    EXPECT_EQ(h.Events(GE_CLOUD_PART, "horizon").size(), 1u);
    EXPECT_EQ(h.Events(GE_CLOUD_PART, "stars").size(), 1u);
}

// Several symbols missing: the one error line names them all in table order, one blank between
// two names, as far as the log line's 767 characters reach (38 names are far more).
struct MissingRows {
    const char* what;
    std::vector<int> rows;
};

class SymbolsMissingTest : public ::testing::TestWithParam<MissingRows> {};

TEST_P(SymbolsMissingTest, TheErrorLineNamesThemInTableOrder) {
    ModuleHarness h;
    std::string expected = "libGTASA.so lacks symbols, the game is not hooked:";
    for (int row : GetParam().rows) {
        qrv_fault_symbol_missing(kGameBindings[row].symbol);
        expected = expected + " " + kGameBindings[row].symbol;
    }
    ASSERT_TRUE(h.LoadAll());
    EXPECT_FALSE(h.Global<bool>("gameBound"));
    auto errors = ErrorLines();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(std::string(errors[0]->text), expected.substr(0, 767));
}

std::vector<int> EveryRow() {
    std::vector<int> rows;
    for (int i = 0; i < 38; ++i) rows.push_back(i);
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Faults, SymbolsMissingTest,
                         ::testing::Values(MissingRows{"FirstAndLast", {0, 37}}, MissingRows{"EveryRow", EveryRow()}),
                         [](const ::testing::TestParamInfo<MissingRows>& info) {
                             return std::string(info.param.what);
                         });

INSTANTIATE_TEST_SUITE_P(EveryRow, SymbolMissingTest, ::testing::Range(0, 38),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(kGameBindings[info.param].global);
                         });

}  // namespace
