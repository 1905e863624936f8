// The stand-in loader where the module's suites lean on it: its two interfaces, reached by slot
// number exactly as the module reaches them, and its settings stores as INI files.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <stdint.h>

#include <cstring>
#include <string>

#include "harness.h"

namespace {

// An interface object as the module sees it: a pointer to a table of functions that take the
// object first.
struct Interface {
    // Null when the library can't be loaded, exports no GetInterface, or gives nothing for the
    // name. Call reads through it unchecked, so tests assert it before calling a slot.
    void* self;

    explicit Interface(const char* name) {
        void* lib = dlopen("libQRV.so", RTLD_NOW);
        auto get = reinterpret_cast<void* (*)(const char*)>(lib ? dlsym(lib, "GetInterface") : nullptr);
        self = get ? get(name) : nullptr;
    }
    // R has to be named by the caller, while A is deduced from the arguments and becomes the
    // callee's signature. An argument of the wrong type is therefore not converted but passed as
    // it stands.
    template <class R, class... A>
    R Call(int slot, A... args) const {
        // The object's first word points to the table, so one read gives the table and the index,
        // counted from 0, picks the function. The object itself goes in as the first argument.
        auto fn = reinterpret_cast<R (*)(void*, A...)>((*static_cast<void***>(self))[slot]);
        return fn(self, args...);
    }
};

// The settings service's five slots.
struct Config : Interface {
    Config() : Interface("QRVConfig") {}
    uint32_t Create() const { return Call<uint32_t>(0); }
    void Load(uint32_t h, const char* name) const { Call<void>(1, h, name); }
    void Save(uint32_t h, const char* name) const { Call<void>(2, h, name); }
    const char* Read(uint32_t h, const char* s, const char* k) const { return Call<const char*>(3, h, s, k); }
    void Write(uint32_t h, const char* s, const char* k, const char* v) const { Call<void>(4, h, s, k, v); }
};

TEST(LoaderInterfaces, UsedSlotsAnswerAtTheirIndex) {
    ModuleHarness h;
    Interface qrv("QRVInterface");
    ASSERT_NE(qrv.self, nullptr);

    EXPECT_EQ(qrv.Call<uintptr_t>(4, "libother.so"), 0u);
    // The cast makes the deduced parameter a void*, the handle type this slot takes; a bare
    // nullptr would deduce its own type.
    EXPECT_EQ(qrv.Call<uintptr_t>(5, static_cast<void*>(nullptr), "TheCamera"), 0u);
    EXPECT_STREQ(qrv.Call<const char*>(15), h.FilesDir().c_str());
    EXPECT_EQ(qrv.Call<void*>(28, "libother.so"), nullptr);

    // In the order of the calls above: slots 4, 5, 15 and 28. Entry i is compared with calls[i +
    // 1], because calls[0] is the GetInterface made by the constructor.
    const char* ops[] = {"FindLibraryBase", "ResolveSymbol", "GetFilesFolder", "OpenLibraryHandle"};
    auto calls = ModuleHarness::Calls();
    ASSERT_EQ(calls.size(), 5u);  // GetInterface, then the four
    EXPECT_STREQ(calls[0]->op, "GetInterface");
    EXPECT_STREQ(calls[0]->str[0], "QRVInterface");
    for (int i = 0; i < 4; ++i) EXPECT_STREQ(calls[static_cast<size_t>(i) + 1]->op, ops[i]);
    EXPECT_STREQ(calls[1]->str[0], "libother.so");
    EXPECT_STREQ(calls[2]->str[0], "TheCamera");
    EXPECT_LT(calls[1]->seq, calls[2]->seq);

    // Built only after the count of five is checked, since its constructor makes a GetInterface
    // call too.
    Config cfg;
    ASSERT_NE(cfg.self, nullptr);
    EXPECT_NE(cfg.self, qrv.self);
}

// Filled in by slot 7 when the hook is installed. PassTimeHook calls through it, so it must be set
// before the game's routine runs.
uint32_t (*g_passTime)(uint32_t);
uint32_t g_hookSaw;

// The added 1 tells the replacement's result from the game's own: a routine set to return 40 must
// be seen as 41.
uint32_t PassTimeHook(uint32_t amount) {
    g_hookSaw = amount;
    return g_passTime(amount) + 1;
}

TEST(LoaderInterfaces, ReachTheGameThroughItsHandle) {
    ModuleHarness h;
    Interface qrv("QRVInterface");
    // The mangled name of CTimer::ms_fTimeStep, as the dynamic symbol table spells it; dlsym does
    // no mangling of its own.
    const char* timeStep = "_ZN6CTimer12ms_fTimeStepE";

    // The two slots answer differently for one library: slot 4 gives its base address as a number,
    // for adding offsets, and slot 28 a handle that symbol lookups accept.
    uintptr_t base = qrv.Call<uintptr_t>(4, "libGTASA.so");
    void* game = qrv.Call<void*>(28, "libGTASA.so");
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(game, qrv_game_handle());
    EXPECT_EQ(base, gtasa_code_base());
    EXPECT_NE(base, 0u);
    uintptr_t found = qrv.Call<uintptr_t>(5, game, timeStep);
    EXPECT_NE(found, 0u);
    EXPECT_EQ(found, reinterpret_cast<uintptr_t>(dlsym(game, timeStep)));

    // The game's time passing, hooked at its offset: the game reaches the replacement, which
    // reaches the game's own routine through the pointer the loader stored.
    gtasa_set_pass_time_result(40);
    EXPECT_TRUE(qrv.Call<bool>(7, base + 0x66F620, reinterpret_cast<uintptr_t>(&PassTimeHook),
                               reinterpret_cast<void**>(&g_passTime)));
    // The 7 enters PassTimeHook, which notes it and passes it on; the game's routine returns 40
    // and the hook makes it 41.
    EXPECT_EQ(gtasa_run_pass_time(7), 41u);
    EXPECT_EQ(g_hookSaw, 7u);
    // The result alone would not show that the game's own routine ran, so its recorded event is
    // looked up and must carry the same 7.
    int ran = gtasa_event_find(0, GE_ROUTINE, "PassTime");
    ASSERT_GE(ran, 0);
    EXPECT_EQ(gtasa_event_get(ran)->a, 7);
    EXPECT_FALSE(
        qrv.Call<bool>(7, base + 4, reinterpret_cast<uintptr_t>(&PassTimeHook), reinterpret_cast<void**>(&g_passTime)));

    // The faults are set only after the good answers were checked, so the same three lookups that
    // worked above now give 0, 0 and null.
    qrv_fault_symbol_missing(timeStep);
    qrv_fault_library_base_zero(1);
    qrv_fault_library_handle_null(1);
    EXPECT_EQ(qrv.Call<uintptr_t>(5, game, timeStep), 0u);
    EXPECT_EQ(qrv.Call<uintptr_t>(4, "libGTASA.so"), 0u);
    EXPECT_EQ(qrv.Call<void*>(28, "libGTASA.so"), nullptr);
    // The first InstallHook on record is the one that succeeded; the refused one at base + 4 came
    // later.
    const QrvCall* hook = ModuleHarness::Calls("InstallHook").front();
    EXPECT_EQ(hook->arg[0], base + 0x66F620);
    EXPECT_EQ(hook->arg[2], reinterpret_cast<uintptr_t>(&g_passTime));
    EXPECT_EQ(hook->result, 1u);
}

TEST(LoaderInterfaces, MissingInterfaceIsNull) {
    ModuleHarness h;
    EXPECT_EQ(Interface("QRVSomethingElse").self, nullptr);
    // The fault is tied to one name: QRVConfig goes missing while QRVInterface is still handed
    // out.
    qrv_fault_interface_missing("QRVConfig");
    EXPECT_EQ(Config().self, nullptr);
    EXPECT_NE(Interface("QRVInterface").self, nullptr);
}

TEST(LoaderInterfacesDeathTest, ForbiddenSlotAbortsNamingIt) {
    ModuleHarness h;
    struct Case {
        const char* iface;
        // Mostly neighbours of slots in use, so an index off by one is caught: 6 lies between 5
        // and 7, 14 and 16 surround 15, 27 and 29 surround 28, and 5 is the first past Config's
        // last slot, 4.
        int slot;
    } cases[] = {{"QRVInterface", 0},  {"QRVInterface", 6},  {"QRVInterface", 14}, {"QRVInterface", 16},
                 {"QRVInterface", 27}, {"QRVInterface", 29}, {"QRVConfig", 5},     {"QRVConfig", 9}};
    for (const Case& c : cases) {
        Interface iface(c.iface);
        ASSERT_NE(iface.self, nullptr);
        std::string message = std::string(c.iface) + " slot " + std::to_string(c.slot) + " called";
        // The call runs in a child process, so the loop goes on after each abort. The message is
        // matched as a pattern against the child's error output, which means a crash for another
        // reason does not pass.
        EXPECT_DEATH(iface.Call<void>(c.slot), message) << c.iface << " [" << c.slot << "]";
    }
}

TEST(SettingsStore, SaveKeepsTheUsersLinesAndAppendsInOrder) {
    ModuleHarness h;
    h.WriteFile("settings/Test.SA",
                "; Celestrova settings\n"
                "# edited by hand\n"
                "\n"
                "[Skybox]\n"
                "SkyboxFogType=3\n"
                "; a note of the user\n"
                "  Spaced   =  kept as it is  \n"
                "Empty =\n"
                "\n"
                "[Other]\n"
                "Unknown = 1\n");
    Config cfg;
    uint32_t s = cfg.Create();
    cfg.Load(s, "Test.SA");
    EXPECT_STREQ(cfg.Read(s, "Skybox", "SkyboxFogType"), "3");
    // Blanks around the key and the value are dropped on reading, though the save below must keep
    // the line's own spacing.
    EXPECT_STREQ(cfg.Read(s, "Skybox", "Spaced"), "kept as it is");
    EXPECT_STREQ(cfg.Read(s, "Skybox", "Empty"), "");
    EXPECT_STREQ(cfg.Read(s, "Other", "Unknown"), "1");

    const char* spaced = cfg.Read(s, "Skybox", "Spaced");
    cfg.Write(s, "Skybox", "SkyboxFogType", "2");
    // New keys join the end of their section, ahead of the blank line that closes it. NewB lands
    // right after NewA even though another section is written in between.
    cfg.Write(s, "Skybox", "NewA", "a");
    cfg.Write(s, "Game tweaks", "NoLowClouds", "0");
    cfg.Write(s, "Skybox", "NewB", "b");
    cfg.Write(s, "Game tweaks", "NoVanillaStars", "1");
    cfg.Write(s, "Other", "Unknown", "1");  // the same text: the line stays as the user wrote it
    // A hundred new keys make the store grow, which would expose a value pointer that moves with
    // its storage.
    for (int i = 0; i < 100; ++i) cfg.Write(s, "Many", ("Key" + std::to_string(i)).c_str(), "x");
    EXPECT_STREQ(spaced, "kept as it is");  // a value read stays valid while other keys are written
    cfg.Save(s, "Test.SA");

    std::string many;
    for (int i = 0; i < 100; ++i) many += "Key" + std::to_string(i) + " = x\n";
    EXPECT_EQ(h.ReadFile("settings/Test.SA"),
              "; Celestrova settings\n"
              "# edited by hand\n"
              "\n"
              "[Skybox]\n"
              "SkyboxFogType = 2\n"
              "; a note of the user\n"
              "  Spaced   =  kept as it is  \n"
              "Empty =\n"
              "NewA = a\n"
              "NewB = b\n"
              "\n"
              "[Other]\n"
              "Unknown = 1\n"
              "\n"
              "[Game tweaks]\n"
              "NoLowClouds = 0\n"
              "NoVanillaStars = 1\n"
              "\n"
              "[Many]\n" +
                  many);

    // Another store reads back what was saved; the save went through a rename, leaving one file.
    uint32_t t = cfg.Create();
    // A separate handle makes the reads below come from the saved file and not from what the first
    // store still holds.
    EXPECT_NE(t, s);
    cfg.Load(t, "Test.SA");
    EXPECT_STREQ(cfg.Read(t, "Skybox", "SkyboxFogType"), "2");
    EXPECT_STREQ(cfg.Read(t, "Game tweaks", "NoVanillaStars"), "1");
    EXPECT_EQ(h.List("settings"), std::vector<std::string>{"Test.SA"});
}

TEST(SettingsStore, MissingFileIsEmptyAndAbsentKeysReadEmpty) {
    ModuleHarness h;
    Config cfg;
    uint32_t s = cfg.Create();
    cfg.Load(s, "Celestrova.SA");
    // An empty section or key name is treated like any absent key: the answer is an empty string,
    // never null.
    const char* absent[][2] = {{"Skybox", "SkyboxFogType"}, {"", ""}, {"Skybox", ""}};
    for (auto& a : absent) {
        const char* value = cfg.Read(s, a[0], a[1]);
        ASSERT_NE(value, nullptr);
        EXPECT_STREQ(value, "") << "[" << a[0] << "] " << a[1];
    }
    EXPECT_FALSE(h.Exists(kSettingsFile));  // loading made no file

    cfg.Write(s, "Game tweaks", "NoLowClouds", "0");
    cfg.Write(s, "Skybox", "SkyboxFogType", "2");
    EXPECT_STREQ(cfg.Read(s, "Skybox", "NoLowClouds"), "");  // keys belong to their section
    cfg.Save(s, "Celestrova.SA");
    cfg.Write(s, "Skybox", "SkyboxFogType", "3");
    cfg.Save(s, "Celestrova.SA");  // the second save replaces the first
    // Sections stand in the order they were first written, not sorted, and the key changed between
    // the saves appears once, with its last value.
    EXPECT_EQ(h.ReadSettings(), "[Game tweaks]\nNoLowClouds = 0\n\n[Skybox]\nSkyboxFogType = 3\n");
    EXPECT_EQ(h.List("settings"), std::vector<std::string>{"Celestrova.SA"});

    const QrvCall* read = ModuleHarness::Calls("ReadValue").front();
    EXPECT_STREQ(read->str[0], "Skybox");
    EXPECT_STREQ(read->str[1], "SkyboxFogType");
    EXPECT_EQ(read->arg[0], s);
}

}  // namespace
