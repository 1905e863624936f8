// The loader as a probe offers it to the module: no library, no symbol, no hook and no patch,
// the files folder "."; a probe overrides what it plays.
#pragma once

#include "module_sources.h"

class ProbeLoader : public LoaderInterface {
public:
    void Slot0() override {}
    void Slot1() override {}
    void Slot2() override {}
    void Slot3() override {}
    uintptr_t FindLibraryBase(const char*) override { return 0; }
    uintptr_t ResolveSymbol(void*, const char*) override { return 0; }
    void Slot6() override {}
    bool InstallHook(uintptr_t, uintptr_t, void**) override { return false; }
    void Slot8() override {}
    void Slot9() override {}
    void Slot10() override {}
    void Slot11() override {}
    bool WriteBranch(uintptr_t, uintptr_t) override { return false; }
    bool WriteReturn(uintptr_t) override { return false; }
    void Slot14() override {}
    const char* GetFilesFolder() override { return "."; }
    void Slot16() override {}
    void Slot17() override {}
    void Slot18() override {}
    void Slot19() override {}
    void Slot20() override {}
    void Slot21() override {}
    void Slot22() override {}
    void Slot23() override {}
    void Slot24() override {}
    void Slot25() override {}
    void Slot26() override {}
    void Slot27() override {}
    void* OpenLibraryHandle(const char*) override { return nullptr; }
};
