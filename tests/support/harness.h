// The module suites' harness: a fresh folder for the game's files and the loader's settings,
// test inputs written into it, the module loaded through the stand-in loader, the module's
// globals read by name, and what the loader, the game and the log saw.
//
// One module per process: the module stays loaded once opened (every test runs in a process of
// its own under CTest).
#pragma once

#include <gtest/gtest.h>

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <string>
#include <vector>

#include "database.h"
#include "standin/gtasa.h"
#include "standin/log.h"
#include "standin/qrv.h"

// The module under test, libCelestrova.so, as built.
extern const char* const kModulePath;
// The module's settings file, relative to the harness folder.
extern const char* const kSettingsFile;  // "settings/Celestrova.SA"

class ModuleHarness {
public:
    // Makes <tmp>/celestrova-XXXXXX with files/ and settings/, points the loader and the game at
    // them, and clears the loader's faults and the records of the loader, the game and the log.
    ModuleHarness();
    // Removes the folder and everything in it.
    ~ModuleHarness();
    ModuleHarness(const ModuleHarness&) = delete;
    ModuleHarness& operator=(const ModuleHarness&) = delete;

    const std::string& Root() const { return root_; }
    std::string FilesDir() const { return root_ + "/files"; }        // what GetFilesFolder returns
    std::string SettingsDir() const { return root_ + "/settings"; }  // where stores are kept

    // ---- Files; `rel` is relative to Root() ("files/texdb/celestrova/skyboxes.dat",
    // "settings/Celestrova.SA"); missing parent folders are made. A write that fails fails the test.
    std::string Path(const std::string& rel) const { return root_ + "/" + rel; }
    void WriteFile(const std::string& rel, const std::string& text) const;
    // A texture of the database in the folder `rel` ("files/texdb/celestrova"), named by the
    // folder: w x h pixels, RGBA8 rows top to bottom (rgba.size() must be w * h * 4), kept exactly
    // (RGBA8888 records). The database is written anew with every texture given to it so far.
    void WriteTexture(const std::string& rel, const std::string& name, int w, int h, const std::vector<uint8_t>& rgba);
    // A texture of one colour.
    void WriteTexture(const std::string& rel, const std::string& name, int w, int h, uint8_t r, uint8_t g, uint8_t b,
                      uint8_t a);
    // A dome model (RenderWare clump) of `segments` steps around, textured with `textureName`.
    void WriteDome(const std::string& rel, int segments, const char* textureName) const;
    void WriteSettings(const std::string& text) const { WriteFile(kSettingsFile, text); }
    // The file's bytes; "" (and no failure) when it does not exist.
    std::string ReadFile(const std::string& rel) const;
    std::string ReadSettings() const { return ReadFile(kSettingsFile); }
    bool Exists(const std::string& rel) const;
    // Names of the entries of a folder, sorted.
    std::vector<std::string> List(const std::string& rel) const;

    // ---- Loading the module; a failure fails the test ----

    // Game, module, identity, OnModPreLoad, OnModLoad; true when all went through.
    bool LoadAll(const char* modulePath = kModulePath);
    // Step by step: opens the game and the module (its start-up and identity run); then the entries.
    bool Open(const char* modulePath = kModulePath);
    void PreLoad() { qrv_call_preload(); }
    void Load() { qrv_call_load(); }

    // A global the module exports, typed. An absent one fails the test and gives zeroed scratch
    // storage, so the test goes on to report what else is wrong.
    template <class T>
    T& Global(const char* name) {
        static_assert(sizeof(T) <= kScratchSize, "global larger than the scratch storage");
        return *static_cast<T*>(Symbol(name));
    }
    // A function the module exports, typed: Function<void()>("RenderSkybox")(). Null (and a test
    // failure) when absent.
    template <class F>
    F* Function(const char* name) {
        void* p = qrv_module_symbol(name);
        if (!p) ADD_FAILURE() << "the module exports no function " << name;
        return reinterpret_cast<F*>(p);
    }

    // ---- What the loader, the game and the log saw (in the order it happened) ----

    static std::vector<const QrvCall*> Calls(const char* op = nullptr);  // all, or those of op
    static int CallCount(const char* op) { return static_cast<int>(Calls(op).size()); }
    static std::vector<const GtasaEvent*> Events(int kind = 0, const char* name = nullptr);  // 0: all
    static std::vector<const StandinLogLine*> LogLines();
    // The first log line whose text contains `part`; null if none.
    static const StandinLogLine* FindLog(const char* part);

private:
    static constexpr size_t kScratchSize = 1 << 16;
    void* Symbol(const char* name);
    std::string root_;
    std::map<std::string, texdb::Database> databases_;  // by folder, the textures given so far
};
