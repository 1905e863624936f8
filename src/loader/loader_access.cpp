// Reaching the loader from inside its process: its library is already loaded, so opening it only
// gives a handle, through which its one exported entry hands out the interfaces by name.
#include <dlfcn.h>

#include "loader/loader.h"
#include "target.h"

// Null when the loader could not be reached; the entries then do nothing.
LoaderInterface* qrv = (LoaderInterface*)GetLoaderInterface("QRVInterface");

void* GetLoaderInterface(const char* name) {
    void* library = dlopen("libQRV.so", TARGET_DLOPEN_MODE);
    if (library == nullptr) return nullptr;
    GetInterfaceFn getInterface = (GetInterfaceFn)dlsym(library, "GetInterface");
    if (getInterface == nullptr) return nullptr;
    return getInterface(name);
}
