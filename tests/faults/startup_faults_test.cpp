// Faults at start-up, each through a whole game session: one of the 38 game symbols missing, the
// game library's base or handle 0, the loader interface missing. The module must then hook and
// patch nothing (every game tweak is on in the settings file), write at most its one error line,
// and the game's routines must run as they do without the module: the same routines and cloud
// parts in the same order with the same arguments, the same results, nothing drawn, no render
// state, no stream, database or frame touched. The same session is first run in the same
// process with the game alone, before the module is loaded, and both are compared.
// Last, the settings service missing: the game is hooked and the sky drawn with the built-in
// settings.
#include <string.h>

#include <string>
#include <vector>

#include "game_bindings.h"
#include "harness.h"
#include "session.h"

namespace {

using faults::RunSession;
using faults::Session;

struct StartupFault {
    std::string name;
    void (*apply)(const char* symbol);
    const char* symbol;      // for a missing symbol
    const char* errorNames;  // what the one error line names; null: no line at all
};

void PrintTo(const StartupFault& f, std::ostream* os) { *os << f.name; }

std::vector<StartupFault> StartupFaults() {
    std::vector<StartupFault> faults;
    for (const Binding& binding : kGameBindings) {
        const char* symbol = binding.symbol;
        faults.push_back({std::string("Missing") + (symbol[0] == '_' ? symbol + 1 : symbol),
                          [](const char* s) { qrv_fault_symbol_missing(s); }, symbol, symbol});
    }
    faults.push_back({"LibraryBaseZero", [](const char*) { qrv_fault_library_base_zero(1); }, nullptr, "libGTASA.so"});
    faults.push_back(
        {"LibraryHandleNull", [](const char*) { qrv_fault_library_handle_null(1); }, nullptr, "libGTASA.so"});
    faults.push_back(
        {"LoaderInterfaceMissing", [](const char*) { qrv_fault_interface_missing("QRVInterface"); }, nullptr, nullptr});
    return faults;
}

class StartupFaultTest : public ::testing::TestWithParam<StartupFault> {
protected:
    ModuleHarness h;
};

TEST_P(StartupFaultTest, TheGameRunsAsWithoutTheModule) {
    const StartupFault& fault = GetParam();
    faults::WriteSky(h);
    h.WriteSettings(faults::kAllTweaksOn);
    gtasa_set_init3_result(31);
    gtasa_set_pass_time_result(47);

    ASSERT_NE(qrv_load_game(), nullptr);
    const Session alone = RunSession();
    ASSERT_EQ(alone.draws + alone.renderStates + alone.otherEvents, 0) << "the game alone draws no sky";

    fault.apply(fault.symbol);
    qrv_calls_clear();
    ASSERT_TRUE(h.LoadAll());
    EXPECT_EQ(h.CallCount("InstallHook"), 0);
    EXPECT_EQ(h.CallCount("WriteBranch"), 0);
    EXPECT_EQ(h.CallCount("WriteReturn"), 0);

    std::vector<const StandinLogLine*> lines = h.LogLines();
    if (fault.errorNames) {
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0]->prio, 6);
        EXPECT_NE(strstr(lines[0]->text, fault.errorNames), nullptr) << lines[0]->text;
    } else {
        EXPECT_EQ(lines.size(), 0u);
    }

    const Session withModule = RunSession();
    EXPECT_EQ(withModule.init3Result, 31u);
    EXPECT_EQ(withModule.passTimeResults, alone.passTimeResults);
    EXPECT_EQ(withModule.routines, alone.routines);
    EXPECT_EQ(withModule.draws, 0);
    EXPECT_EQ(withModule.renderStates, 0);
    EXPECT_EQ(withModule.otherEvents, 0);
    // Nothing of the module ran later either: no hook was installed.
    EXPECT_EQ(h.CallCount("GetFilesFolder"), 0);
    EXPECT_EQ(h.LogLines().size(), lines.size());
}

INSTANTIATE_TEST_SUITE_P(Faults, StartupFaultTest, ::testing::ValuesIn(StartupFaults()),
                         [](const ::testing::TestParamInfo<StartupFault>& info) { return info.param.name; });

// Without the settings service the store stays not ready: nothing is read or written, no
// settings file appears, and the sky is drawn with the built-in settings (after the clouds, with
// the exponential fog of density 0.0012 / 0.5 for a far clip of 1500).
TEST(SettingsServiceMissing, TheSkyIsDrawnWithTheBuiltInSettings) {
    ModuleHarness h;
    faults::WriteSky(h);
    qrv_fault_interface_missing("QRVConfig");
    ASSERT_TRUE(h.LoadAll());
    for (const char* op : {"CreateStore", "LoadStore", "ReadValue", "WriteValue", "SaveStore"})
        EXPECT_EQ(h.CallCount(op), 0) << op;
    EXPECT_EQ(h.CallCount("InstallHook"), 3);
    EXPECT_FALSE(h.Exists(kSettingsFile));

    const Session s = RunSession();
    EXPECT_GT(s.draws, 0);
    std::vector<const GtasaEvent*> draws = h.Events(GE_DRAW);
    ASSERT_FALSE(draws.empty());
    EXPECT_EQ(draws[0]->draw.fogType, 2);
    EXPECT_FLOAT_EQ(draws[0]->draw.fogDensity, 0.0012f / 0.5f);
    // Drawn after the game's clouds: the first draw follows the first clouds routine.
    int clouds = gtasa_event_find(0, GE_ROUTINE, "RenderClouds");
    int draw = gtasa_event_find(0, GE_DRAW, nullptr);
    ASSERT_GE(clouds, 0);
    EXPECT_LT(gtasa_event_find(clouds, GE_CLOUD_PART, "clouds"), draw);
    EXPECT_EQ(h.LogLines().size(), 0u);
}

}  // namespace
