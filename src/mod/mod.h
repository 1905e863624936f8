// The module's entries, identity and dependency list, and the installation of the game's hooks:
// the top of the module, which ties the game, the settings and the sky together.
//
// The module's exported interface: every name declared here is exported (the entries and the
// identity are what the loader looks up); exports.map (written at build time from
// src/exports.map.in) lists them and the artifact check holds the Android library to that list, so
// a name or its type changes only with both.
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
