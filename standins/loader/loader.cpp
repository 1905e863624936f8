// libQRV.so: the stand-in mod loader. Serves the loader interface and the settings service as
// objects with virtual tables of their own (declared here from the slot numbers alone, so a
// wrong slot in the module lands on a slot that aborts), loads the game and a module as the
// loader does, and records everything the module asked of it.
#include "common/copy_cut.h"
#include "standin/log.h"
#include "standin/qrv.h"

#include "settings_store.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace {

// Plays the mod loader for a module. GetInterface hands out two global objects whose virtual
// functions the module calls by slot; each served slot first adds a record to g_calls, then
// answers from the game's handle or from the INI stores. The qrv_ functions are the driver's side:
// they set folders and faults, load the game, open the module, run its entries and read the
// records back. The game is opened by the first call that needs it. All state lies in globals
// without a lock, so calls must come one at a time.
const char kGameLibrary[] = "libGTASA.so";

// ---- Records ----

std::deque<QrvCall> g_calls;  // a deque: records stay in place while more are added

// Starts a record; the caller completes it with the result.
QrvCall& Record(const char* op, const char* s0 = nullptr, const char* s1 = nullptr, const char* s2 = nullptr,
                uintptr_t a0 = 0, uintptr_t a1 = 0, uintptr_t a2 = 0) {
    // Zeroed first, so the result reads 0 until the caller sets it, and stays 0 for calls that set
    // none. The sequence number is taken before the work starts, so a request sorts ahead of the
    // log lines and calls it causes.
    QrvCall call{};
    call.seq = standin_seq_next();
    CopyCut(call.op, sizeof call.op, op);
    CopyCut(call.str[0], sizeof call.str[0], s0);
    CopyCut(call.str[1], sizeof call.str[1], s1);
    CopyCut(call.str[2], sizeof call.str[2], s2);
    call.arg[0] = a0;
    call.arg[1] = a1;
    call.arg[2] = a2;
    g_calls.push_back(call);
    // This refers to the element in the deque, not to the local copy. Nested calls may add records
    // while the caller holds it, but qrv_calls_clear must not run before the caller has stored its
    // result.
    return g_calls.back();
}

uintptr_t Addr(const void* p) { return reinterpret_cast<uintptr_t>(p); }

[[noreturn]] void Forbidden(const char* iface, int slot) {
    fprintf(stderr, "libQRV.so: %s slot %d called; the module must not call it\n", iface, slot);
    // abort() does not promise to flush streams, so the message is pushed out first.
    fflush(stderr);
    abort();
}

// ---- State ----

std::string g_filesFolder;
std::string g_settingsFolder = ".";

// Faults switched on by the qrv_fault_ functions. They change only what the interfaces answer:
// qrv_load_game and the qrv_ symbol lookups do not consult them.
std::set<std::string> g_missingInterfaces;
std::set<std::string> g_missingSymbols;
bool g_baseZero = false;
bool g_handleNull = false;

void* g_game = nullptr;
void* g_module = nullptr;
const void* g_modInfo = nullptr;
const void* g_deps = nullptr;

// The game's control functions, found in its handle (it is not in the global scope).
uintptr_t (*g_codeBase)() = nullptr;
// Each of these stays null until LoadGame has run, and after it if the game lacks the function.
// Callers therefore run LoadGame() first and test the pointer next, in that order.
int (*g_installHook)(uintptr_t, void*, void**) = nullptr;
int (*g_writeBranch)(uintptr_t, uintptr_t) = nullptr;
int (*g_writeReturn)(uintptr_t) = nullptr;
void (*g_setGameFolder)(const char*) = nullptr;

// F is deduced from the pointer passed in, so the cast follows the variable's declared type. A
// missing function is reported but does not fail the load; only the calls that need it fail.
template <class F>
void Find(F& fn, const char* name) {
    fn = reinterpret_cast<F>(dlsym(g_game, name));
    if (!fn) fprintf(stderr, "libQRV.so: the game has no %s\n", name);
}

void* LoadGame() {
    if (g_game) return g_game;
    // Found through this library's run path, by its plain name, as Android finds an app's library.
    g_game = dlopen(kGameLibrary, RTLD_NOW | RTLD_LOCAL);
    // g_game stays null after a failure, so the next call tries to open the library again.
    if (!g_game) {
        fprintf(stderr, "libQRV.so: cannot open %s: %s\n", kGameLibrary, dlerror());
        return nullptr;
    }
    Find(g_codeBase, "gtasa_code_base");
    Find(g_installHook, "gtasa_install_hook");
    Find(g_writeBranch, "gtasa_write_branch");
    Find(g_writeReturn, "gtasa_write_return");
    Find(g_setGameFolder, "gtasa_set_files_folder");
    // Hands over a folder that was set before the game was loaded. One set later reaches the game
    // through qrv_set_files_folder.
    if (g_setGameFolder) g_setGameFolder(g_filesFolder.c_str());
    return g_game;
}

// How the module is opened. The Android artifact (QRV_BIONIC_DIR) finds bionic's libraries already
// in the process, as on the phone, where they are there before any app library: the stand-ins
// are opened first, local to themselves, and the module's imports are bound to its own
// libraries before the global scope (where glibc's dlopen would otherwise take bionic's flags).
// See standins/bionic/README.md.
#if defined(QRV_BIONIC_DIR)
const int kModuleMode = RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND;

// Stops at the first library that fails. The handles are dropped without dlclose, which keeps the
// libraries loaded when the module is opened.
bool OpenPlatformLibraries() {
    for (const char* name : {"libc.so", "libm.so", "libdl.so"}) {
        std::string path = std::string(QRV_BIONIC_DIR) + "/" + name;
        if (!dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
            fprintf(stderr, "libQRV.so: cannot open %s: %s\n", path.c_str(), dlerror());
            return false;
        }
    }
    return true;
}
#else
const int kModuleMode = RTLD_NOW | RTLD_LOCAL;

bool OpenPlatformLibraries() { return true; }
#endif

// ---- Settings stores ----

struct Stores {
    std::map<uint32_t, std::unique_ptr<IniStore>> byHandle;
    // Contents replaced by a later load are kept, so value pointers handed out never dangle.
    std::deque<std::unique_ptr<IniStore>> replaced;
    uint32_t next = 1;
};
Stores g_stores;

// The store belongs to g_stores; an unknown handle gives null, which callers treat as a store
// without values.
IniStore* StoreOf(uint32_t h) {
    auto it = g_stores.byHandle.find(h);
    return it == g_stores.byHandle.end() ? nullptr : it->second.get();
}

// With the folder "." and the name "a.ini" this gives "./a.ini".
std::string StorePath(const char* name) { return g_settingsFolder + "/" + (name ? name : ""); }

const char* Str(const char* s) { return s ? s : ""; }

// ---- The loader interface, "QRVInterface" ----

#define QRV_FORBIDDEN(iface, n) \
    virtual void Slot##n() { Forbidden(iface, n); }

// The order of declaration is the interface: the module calls by position in the virtual table, so
// a function added, removed or moved shifts all that follow. A virtual destructor would take slots
// too, which is why there is none. To serve another slot, replace its QRV_FORBIDDEN line in place.
class LoaderInterface {
public:
    QRV_FORBIDDEN("QRVInterface", 0)
    QRV_FORBIDDEN("QRVInterface", 1)
    QRV_FORBIDDEN("QRVInterface", 2)
    QRV_FORBIDDEN("QRVInterface", 3)
    virtual uintptr_t FindLibraryBase(const char* lib);              // [4]
    virtual uintptr_t ResolveSymbol(void* handle, const char* sym);  // [5]
    QRV_FORBIDDEN("QRVInterface", 6)
    virtual bool InstallHook(uintptr_t target, uintptr_t replacement, void** original);  // [7]
    QRV_FORBIDDEN("QRVInterface", 8)
    QRV_FORBIDDEN("QRVInterface", 9)
    QRV_FORBIDDEN("QRVInterface", 10)
    QRV_FORBIDDEN("QRVInterface", 11)
    virtual bool WriteBranch(uintptr_t from, uintptr_t to);  // [12]
    virtual bool WriteReturn(uintptr_t fn);                  // [13]
    QRV_FORBIDDEN("QRVInterface", 14)
    virtual const char* GetFilesFolder();  // [15]
    QRV_FORBIDDEN("QRVInterface", 16)
    QRV_FORBIDDEN("QRVInterface", 17)
    QRV_FORBIDDEN("QRVInterface", 18)
    QRV_FORBIDDEN("QRVInterface", 19)
    QRV_FORBIDDEN("QRVInterface", 20)
    QRV_FORBIDDEN("QRVInterface", 21)
    QRV_FORBIDDEN("QRVInterface", 22)
    QRV_FORBIDDEN("QRVInterface", 23)
    QRV_FORBIDDEN("QRVInterface", 24)
    QRV_FORBIDDEN("QRVInterface", 25)
    QRV_FORBIDDEN("QRVInterface", 26)
    QRV_FORBIDDEN("QRVInterface", 27)
    virtual void* OpenLibraryHandle(const char* lib);  // [28]
    QRV_FORBIDDEN("QRVInterface", 29)
    QRV_FORBIDDEN("QRVInterface", 30)
    QRV_FORBIDDEN("QRVInterface", 31)
    QRV_FORBIDDEN("QRVInterface", 32)
    QRV_FORBIDDEN("QRVInterface", 33)
    QRV_FORBIDDEN("QRVInterface", 34)
    QRV_FORBIDDEN("QRVInterface", 35)
};

uintptr_t LoaderInterface::FindLibraryBase(const char* lib) {
    QrvCall& call = Record("FindLibraryBase", lib);
    uintptr_t base = 0;
    // The fault is tested first, so a faulted call does not load the game. Any name but the game's
    // gives 0, and Str lets a null name compare as an empty one.
    if (!g_baseZero && strcmp(Str(lib), kGameLibrary) == 0 && LoadGame() && g_codeBase) base = g_codeBase();
    call.result = base;
    return base;
}

uintptr_t LoaderInterface::ResolveSymbol(void* handle, const char* sym) {
    QrvCall& call = Record("ResolveSymbol", sym, nullptr, nullptr, Addr(handle));
    uintptr_t address = 0;
    // A null handle finds nothing, as on Android (glibc would search the global scope).
    if (handle && sym && !g_missingSymbols.count(sym)) address = Addr(dlsym(handle, sym));
    call.result = address;
    return address;
}

bool LoaderInterface::InstallHook(uintptr_t target, uintptr_t replacement, void** original) {
    QrvCall& call = Record("InstallHook", nullptr, nullptr, nullptr, target, replacement, Addr(original));
    // A game that cannot be opened or lacks the function counts as a failed hook. The game answers
    // with an int, where anything but 0 is success.
    bool ok = LoadGame() && g_installHook && g_installHook(target, reinterpret_cast<void*>(replacement), original) != 0;
    call.result = ok;
    return ok;
}

bool LoaderInterface::WriteBranch(uintptr_t from, uintptr_t to) {
    QrvCall& call = Record("WriteBranch", nullptr, nullptr, nullptr, from, to);
    bool ok = LoadGame() && g_writeBranch && g_writeBranch(from, to) != 0;
    call.result = ok;
    return ok;
}

bool LoaderInterface::WriteReturn(uintptr_t fn) {
    QrvCall& call = Record("WriteReturn", nullptr, nullptr, nullptr, fn);
    bool ok = LoadGame() && g_writeReturn && g_writeReturn(fn) != 0;
    call.result = ok;
    return ok;
}

const char* LoaderInterface::GetFilesFolder() {
    QrvCall& call = Record("GetFilesFolder");
    // The pointer leads into g_filesFolder itself, so it holds only until qrv_set_files_folder
    // assigns a new path.
    call.result = Addr(g_filesFolder.c_str());
    return g_filesFolder.c_str();
}

void* LoaderInterface::OpenLibraryHandle(const char* lib) {
    QrvCall& call = Record("OpenLibraryHandle", lib);
    void* handle = nullptr;
    // LoadGame returns the same handle each time once the game is open, so the module and the
    // driver look up symbols in one library.
    if (!g_handleNull && strcmp(Str(lib), kGameLibrary) == 0) handle = LoadGame();
    call.result = Addr(handle);
    return handle;
}

// ---- The settings service, "QRVConfig" ----

class ConfigInterface {
public:
    virtual uint32_t CreateStore();                                                                // [0]
    virtual void LoadStore(uint32_t h, const char* name);                                          // [1]
    virtual void SaveStore(uint32_t h, const char* name);                                          // [2]
    virtual const char* ReadValue(uint32_t h, const char* section, const char* key);               // [3]
    virtual void WriteValue(uint32_t h, const char* section, const char* key, const char* value);  // [4]
    QRV_FORBIDDEN("QRVConfig", 5)
    QRV_FORBIDDEN("QRVConfig", 6)
    QRV_FORBIDDEN("QRVConfig", 7)
    QRV_FORBIDDEN("QRVConfig", 8)
    QRV_FORBIDDEN("QRVConfig", 9)
};

uint32_t ConfigInterface::CreateStore() {
    QrvCall& call = Record("CreateStore");
    // Handles count up from 1 and are not reused, so the first store gets 1, the second 2, and a
    // handle of 0 from a module that never created a store finds nothing.
    uint32_t h = g_stores.next++;
    g_stores.byHandle[h].reset(new IniStore);
    call.result = h;
    return h;
}

void ConfigInterface::LoadStore(uint32_t h, const char* name) {
    Record("LoadStore", name, nullptr, nullptr, h);
    auto it = g_stores.byHandle.find(h);
    // An unknown handle is ignored, though the call has been recorded.
    if (it == g_stores.byHandle.end()) return;
    std::unique_ptr<IniStore> fresh(new IniStore);
    fresh->Load(StorePath(name));
    // Only the owning pointer moves; the old IniStore stays at its address, and with it the
    // strings that ReadValue handed out. The handle then leads to the new contents, and values
    // written but not saved are no longer seen through it.
    g_stores.replaced.push_back(std::move(it->second));
    it->second = std::move(fresh);
}

void ConfigInterface::SaveStore(uint32_t h, const char* name) {
    QrvCall& call = Record("SaveStore", name, nullptr, nullptr, h);
    IniStore* store = StoreOf(h);
    // An unknown handle records 0 in silence; a store that could not be written records 0 and is
    // reported below.
    call.result = store && store->Save(StorePath(name));
    if (store && !call.result) fprintf(stderr, "libQRV.so: cannot save %s\n", StorePath(name).c_str());
}

const char* ConfigInterface::ReadValue(uint32_t h, const char* section, const char* key) {
    QrvCall& call = Record("ReadValue", section, key, nullptr, h);
    IniStore* store = StoreOf(h);
    const char* value = store ? store->Read(Str(section), Str(key)) : nullptr;
    // The module gets an empty string, never null, for an unknown handle or an absent key, so the
    // record alone does not tell these from a key with an empty value.
    if (!value) value = "";
    // The record keeps its own copy, cut to the field's size, because a later WriteValue can
    // change the text behind the pointer.
    CopyCut(call.str[2], sizeof call.str[2], value);
    call.result = Addr(value);
    return value;
}

void ConfigInterface::WriteValue(uint32_t h, const char* section, const char* key, const char* value) {
    Record("WriteValue", section, key, value, h);
    // This changes the store in memory only; the file is touched by SaveStore.
    if (IniStore* store = StoreOf(h)) store->Write(Str(section), Str(key), Str(value));
}

// Neither object has data members: the module receives the address of a lone virtual table
// pointer, and what the functions share lies in the globals above.
LoaderInterface g_loaderInterface;
ConfigInterface g_configInterface;

void* ModuleEntry(const char* name) { return g_module ? dlsym(g_module, name) : nullptr; }

// Calls a module entry without arguments and result; false if the module lacks it.
// Fills the stack below the caller with bytes that are not 0, as a process's earlier work leaves
// it: an entry called next that read a local before writing it would see them, not zeros.
__attribute__((noinline)) void DirtyTheStackBelow() {
    // volatile keeps the writes although nothing reads the array. Being noinline gives it a frame
    // of its own, released on return, so the entry that CallEntry runs next has its frame over
    // these bytes.
    volatile unsigned char bytes[64 * 1024];
    for (size_t i = 0; i < sizeof bytes; i++) bytes[i] = 0xA5;
}

bool CallEntry(const char* name) {
    auto fn = reinterpret_cast<void (*)()>(ModuleEntry(name));
    if (!fn) return false;
    // Recorded before the entry runs, so its number precedes those of the calls it makes. A
    // missing entry leaves no record.
    Record(name);
    DirtyTheStackBelow();
    fn();
    return true;
}

}  // namespace

extern "C" {

void* GetInterface(const char* name) {
    QrvCall& call = Record("GetInterface", name);
    void* result = nullptr;
    // An unknown name and a faulted one both answer null, and the record shows the request either
    // way.
    if (name && !g_missingInterfaces.count(name)) {
        if (strcmp(name, "QRVInterface") == 0)
            result = &g_loaderInterface;
        else if (strcmp(name, "QRVConfig") == 0)
            result = &g_configInterface;
    }
    call.result = Addr(result);
    return result;
}

void qrv_set_files_folder(const char* path) {
    g_filesFolder = Str(path);
    if (g_setGameFolder) g_setGameFolder(g_filesFolder.c_str());
}

void qrv_set_settings_folder(const char* path) { g_settingsFolder = Str(path); }

void qrv_fault_interface_missing(const char* name) { g_missingInterfaces.insert(Str(name)); }
void qrv_fault_symbol_missing(const char* symbol) { g_missingSymbols.insert(Str(symbol)); }
void qrv_fault_library_base_zero(int on) { g_baseZero = on != 0; }
void qrv_fault_library_handle_null(int on) { g_handleNull = on != 0; }

// Lifts the faults for later calls; answers already given and the records stay as they are.
void qrv_faults_clear(void) {
    g_missingInterfaces.clear();
    g_missingSymbols.clear();
    g_baseZero = false;
    g_handleNull = false;
}

void* qrv_load_game(void) { return LoadGame(); }

void* qrv_open_module(const char* path) {
    // One module per process: once one is open, later calls return it and ignore the path.
    if (g_module) return g_module;
    if (!OpenPlatformLibraries()) return nullptr;
    g_module = dlopen(path, kModuleMode);
    if (!g_module) {
        fprintf(stderr, "libQRV.so: cannot open the module %s: %s\n", Str(path), dlerror());
        return nullptr;
    }
    // Both queries run once, right after opening and before any OnMod entry. A module that lacks
    // one still opens, with the matching pointer left null; qrv_load_all is what reports that as a
    // failure.
    if (auto info = reinterpret_cast<const void* (*)()>(ModuleEntry("__GetModInfo"))) {
        QrvCall& call = Record("__GetModInfo");
        g_modInfo = info();
        call.result = Addr(g_modInfo);
    }
    if (auto deps = reinterpret_cast<const void* (*)()>(ModuleEntry("__GetDepsList"))) {
        QrvCall& call = Record("__GetDepsList");
        g_deps = deps();
        call.result = Addr(g_deps);
    }
    return g_module;
}

void qrv_call_preload(void) { CallEntry("OnModPreLoad"); }
void qrv_call_load(void) { CallEntry("OnModLoad"); }

int qrv_load_all(const char* modulePath) {
    // A game that fails to load does not stop the run: the module is still opened and its entries
    // called, but the result is 0.
    bool ok = LoadGame() != nullptr;
    if (!qrv_open_module(modulePath)) return 0;
    ok = ok && ModuleEntry("__GetModInfo") && ModuleEntry("__GetDepsList");
    // The call stands left of && so that it is made even when ok is already false.
    ok = CallEntry("OnModPreLoad") && ok;
    ok = CallEntry("OnModLoad") && ok;
    return ok ? 1 : 0;
}

void* qrv_game_handle(void) { return g_game; }
void* qrv_module_handle(void) { return g_module; }

void* qrv_module_symbol(const char* name) { return ModuleEntry(name); }
void* qrv_game_symbol(const char* name) { return g_game ? dlsym(g_game, name) : nullptr; }

const void* qrv_module_info(void) { return g_modInfo; }
const void* qrv_module_dependencies(void) { return g_deps; }

int qrv_call_count(void) { return static_cast<int>(g_calls.size()); }

// The record stays in place while others are added, and the pointer is good until qrv_calls_clear.
const QrvCall* qrv_call_get(int index) {
    if (index < 0 || index >= static_cast<int>(g_calls.size())) return nullptr;
    return &g_calls[static_cast<size_t>(index)];
}

void qrv_calls_clear(void) { g_calls.clear(); }

// To walk through repeated calls, pass the last index found plus 1. A negative start counts as 0,
// and one past the end gives -1.
int qrv_call_find(int from, const char* op) {
    for (int i = from < 0 ? 0 : from; i < static_cast<int>(g_calls.size()); ++i)
        if (strcmp(g_calls[static_cast<size_t>(i)].op, Str(op)) == 0) return i;
    return -1;
}

}  // extern "C"
