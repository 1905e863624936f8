// Control and inspection of the stand-in mod loader, libQRV.so, for tests and tools.
//
// The stand-in loads a module the way the loader does on the phone, serves the two interfaces
// "QRVInterface" and "QRVConfig" through its exported GetInterface, and records every operation
// the module called, with its arguments, stamped with standin_seq_next() (log.h).
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// ---- Set-up (before loading) ----

void qrv_set_files_folder(const char* path);     // what GetFilesFolder returns; also given to the game
void qrv_set_settings_folder(const char* path);  // where settings stores live as INI files

// Faults, for the module's failure handling.
void qrv_fault_interface_missing(const char* name);  // GetInterface(name) returns null
void qrv_fault_symbol_missing(const char* symbol);   // ResolveSymbol of that symbol returns 0
void qrv_fault_library_base_zero(int on);            // FindLibraryBase returns 0
void qrv_fault_library_handle_null(int on);          // OpenLibraryHandle returns null
void qrv_faults_clear(void);

// ---- Loading, as the loader does it ----

// Opens libGTASA.so (RTLD_LOCAL, as Android opens an app's own libraries); its handle, or null.
void* qrv_load_game(void);
// Opens the module and reads its identity and dependencies; its handle, or null.
void* qrv_open_module(const char* path);
void qrv_call_preload(void);  // OnModPreLoad
void qrv_call_load(void);     // OnModLoad
// All of the above in order: game, module, identity, OnModPreLoad, OnModLoad. 0 on failure.
int qrv_load_all(const char* modulePath);

// Address of a symbol of the loaded module or game (by dlsym); null if absent.
void* qrv_module_symbol(const char* name);
void* qrv_game_symbol(const char* name);

// What the loader read from the module.
const void* qrv_module_info(void);            // the ModInfo record __GetModInfo returned
const void* qrv_module_dependencies(void);    // what __GetDepsList returned

// ---- What the module did ----

struct QrvCall {
    int seq;
    char op[32];       // "GetInterface", "FindLibraryBase", "ResolveSymbol", "InstallHook",
                       // "WriteBranch", "WriteReturn", "GetFilesFolder", "OpenLibraryHandle",
                       // "CreateStore", "LoadStore", "SaveStore", "ReadValue", "WriteValue"
    char str[3][256];  // string arguments in order (names, section, key, value)
    uintptr_t arg[3];  // other arguments in order (addresses, handles)
    uintptr_t result;
};

int qrv_call_count(void);
const struct QrvCall* qrv_call_get(int index);
void qrv_calls_clear(void);
// Index of the first call of `op` at or after `from`; -1 if none.
int qrv_call_find(int from, const char* op);

#ifdef __cplusplus
}
#endif
