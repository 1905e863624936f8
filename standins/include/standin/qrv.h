// Control and inspection of the stand-in mod loader, libQRV.so, for tests and tools.
//
// The stand-in loads a module the way the loader does on the phone, serves the two interfaces
// "QRVInterface" and "QRVConfig" through its exported GetInterface, and records every operation
// the module called, with its arguments, stamped with standin_seq_next() (log.h).
//
// Settings stores are INI files: the store named N is the file "<settings folder>/N". A save
// keeps every line the file had (comments, blank lines, unknown keys, their order), rewrites a
// changed value in place as "Key = Value", puts a new key after the last key of its section and a
// new section at the end of the file (after one blank line unless the file is empty or already
// ends with one), and replaces the file by renaming a finished temporary file over it.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// ---- Set-up (before loading) ----

// What GetFilesFolder returns; also given to the game when it is loaded (at once if it already is).
void qrv_set_files_folder(const char* path);
// Where settings stores live as INI files; set it before the module is opened, since the module
// loads its store during its own start-up.
void qrv_set_settings_folder(const char* path);

// Faults, for the module's failure handling.
void qrv_fault_interface_missing(const char* name);  // GetInterface(name) returns null
void qrv_fault_symbol_missing(const char* symbol);   // ResolveSymbol of that symbol returns 0
void qrv_fault_library_base_zero(int on);            // FindLibraryBase returns 0
void qrv_fault_library_handle_null(int on);          // OpenLibraryHandle returns null
void qrv_faults_clear(void);

// ---- Loading, as the loader does it ----

// Opens libGTASA.so (RTLD_LOCAL, as Android opens an app's own libraries) once; its handle, or null.
void* qrv_load_game(void);
// Opens the module (its static start-up runs now) and reads its identity and dependencies; its
// handle, or null (the reason is printed on stderr).
void* qrv_open_module(const char* path);
void qrv_call_preload(void);  // OnModPreLoad
void qrv_call_load(void);     // OnModLoad
// All of the above in order: game, module, identity, OnModPreLoad, OnModLoad. 0 when the game or
// the module cannot be opened or one of the four entries is missing (those present still run).
int qrv_load_all(const char* modulePath);

void* qrv_game_handle(void);    // null until the game is loaded
void* qrv_module_handle(void);  // null until a module is opened

// Address of a symbol of the loaded module or game (by dlsym); null if absent.
void* qrv_module_symbol(const char* name);
void* qrv_game_symbol(const char* name);

// What the loader read from the module.
const void* qrv_module_info(void);          // the ModInfo record __GetModInfo returned
const void* qrv_module_dependencies(void);  // what __GetDepsList returned

// ---- What the module did ----

// One call, recorded when it begins (seq) and completed with its result.
//   op: what the module called: "GetInterface", "FindLibraryBase", "ResolveSymbol", "InstallHook",
//       "WriteBranch", "WriteReturn", "GetFilesFolder", "OpenLibraryHandle", "CreateStore",
//       "LoadStore", "SaveStore", "ReadValue", "WriteValue";
//       or what the loader called in the module: "__GetModInfo", "__GetDepsList",
//       "OnModPreLoad", "OnModLoad" (recorded before the call, so the module's calls follow).
//   str: string arguments in order (names, section, key, value); for ReadValue, str[2] is the
//       text it returned. Cut to 255 characters.
//   arg: other arguments in order (addresses, handles).
//   result: the value returned (a pointer as an address; bool as 0/1; 0 for none).
struct QrvCall {
    int seq;
    char op[32];
    char str[3][256];
    uintptr_t arg[3];
    uintptr_t result;
};

int qrv_call_count(void);
// Valid until qrv_calls_clear.
const struct QrvCall* qrv_call_get(int index);
void qrv_calls_clear(void);
// Index of the first call of `op` at or after `from`; -1 if none.
int qrv_call_find(int from, const char* op);

#ifdef __cplusplus
}
#endif
