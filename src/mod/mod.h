// The module's entries, identity and dependency list, and the installation of the game's hooks:
// the top of the module, which ties the game, the settings and the sky together.
#pragma once

#include "sdk/sdk.h"

extern ModInfo* modinfo;
extern ModDependency dependencyList[2];

// Installs the three hooks in table order; only called when the game is bound.
void InstallGameHooks();

extern "C" {
ModInfo* __GetModInfo();
ModDependency* __GetDepsList();
void OnModPreLoad();
void OnModLoad();
}
