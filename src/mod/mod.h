// The module's entries, identity, dependency list and the loader interface obtained at load.
#pragma once

#include "loader/loader.h"
#include "sdk/sdk.h"

extern ModInfo* modinfo;
extern ModDependency dependencyList[2];
extern LoaderInterface* qrv;  // null when the loader could not be reached at load

// Opens the already loaded loader library and asks it for an interface; null on any failure.
void* GetLoaderInterface(const char* name);

extern "C" {
ModInfo* __GetModInfo();
ModDependency* __GetDepsList();
void OnModPreLoad();
void OnModLoad();
}
