// The module's identity record and dependency list, returned to the loader by the two entries.
//
// The record is built by the static initialisation, so it is complete before the loader calls
// any entry; both entries only hand out static data.
#include "mod/mod.h"
#include "mod/version.h"

static ModInfo modInfoRecord("net.haldenruvo.tovek.celestrova", "GTA Celestrova", CELESTROVA_VERSION,
                             "Halden Ruvo & Tovek");
ModInfo* modinfo = &modInfoRecord;  // the module's one identity record

// The loader itself, then the end row: two empty strings, not null.
ModDependency dependencyList[2] = {
    {"net.tovek.qrv", "1.0.2.1"},
    {"", ""},
};

extern "C" ModInfo* __GetModInfo() { return modinfo; }

extern "C" ModDependency* __GetDepsList() { return dependencyList; }
