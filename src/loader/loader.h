// The mod loader's two interfaces, as the module calls them, and the module's way of reaching
// them: every other folder of the module stands on this one.
//
// Both are objects with a table of virtual operations; the loader owns them and the module only
// calls through pointers, so the classes are abstract and never instantiated here. The slot index
// of every operation is part of the loader's binary interface: the placeholders keep the used
// operations at their slots and must never be called.
//
// The module's exported interface: qrv and GetLoaderInterface are exported; exports.map (written at
// build time from src/exports.map.in) lists them and the artifact check holds the Android library
// to that list, so a name or its type changes only with both.
#pragma once

#include <stdint.h>

class LoaderInterface {
public:
    virtual void Slot0() = 0;
    virtual void Slot1() = 0;
    virtual void Slot2() = 0;
    virtual void Slot3() = 0;
    // [4] Load address of a loaded library, the base of fixed code offsets.
    virtual uintptr_t FindLibraryBase(const char* library) = 0;
    // [5] Address of a datum or function in a library opened with OpenLibraryHandle.
    virtual uintptr_t ResolveSymbol(void* handle, const char* symbol) = 0;
    virtual void Slot6() = 0;
    // [7] Routes calls of target to replacement; *original receives a pointer that runs the
    // hooked routine as it was.
    virtual bool InstallHook(uintptr_t target, uintptr_t replacement, void** original) = 0;
    virtual void Slot8() = 0;
    virtual void Slot9() = 0;
    virtual void Slot10() = 0;
    virtual void Slot11() = 0;
    // [12] From now on the code from `from` up to `to` (both Thumb addresses) is skipped.
    virtual bool WriteBranch(uintptr_t from, uintptr_t to) = 0;
    // [13] The function returns at once whenever called.
    virtual bool WriteReturn(uintptr_t function) = 0;
    virtual void Slot14() = 0;
    // [15] The folder holding the game's data files.
    virtual const char* GetFilesFolder() = 0;
    virtual void Slot16() = 0;
    virtual void Slot17() = 0;
    virtual void Slot18() = 0;
    virtual void Slot19() = 0;
    virtual void Slot20() = 0;
    virtual void Slot21() = 0;
    virtual void Slot22() = 0;
    virtual void Slot23() = 0;
    virtual void Slot24() = 0;
    virtual void Slot25() = 0;
    virtual void Slot26() = 0;
    virtual void Slot27() = 0;
    // [28] A handle to pass to ResolveSymbol.
    virtual void* OpenLibraryHandle(const char* library) = 0;
};

class LoaderConfigInterface {
public:
    // [0] An opaque handle for a new settings store.
    virtual uint32_t CreateStore() = 0;
    // [1] The store takes the sections and keys of the settings file of that name.
    virtual void LoadStore(uint32_t handle, const char* name) = 0;
    // [2] The store's sections and keys are written to the settings file of that name.
    virtual void SaveStore(uint32_t handle, const char* name) = 0;
    // [3] The value text, never null; "" for an absent key.
    virtual const char* ReadValue(uint32_t handle, const char* section, const char* key) = 0;
    // [4] The key holds that text from now on, created with its section when absent.
    virtual void WriteValue(uint32_t handle, const char* section, const char* key, const char* value) = 0;
};

// The loader library's one exported entry: an interface by name ("QRVInterface", "QRVConfig").
typedef void* (*GetInterfaceFn)(const char* name);

extern LoaderInterface* qrv;  // null when the loader could not be reached at load

// Opens the already loaded loader library and asks it for an interface; null on any failure.
void* GetLoaderInterface(const char* name);
