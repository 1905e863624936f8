// The two entries the loader calls after loading the module: binding to the game, then reading
// the settings. Without the loader interface both do nothing beyond setting the log tag.
#include "game/game.h"
#include "loader/loader.h"
#include "mod/mod.h"
#include "sdk/sdk.h"
#include "settings/settings.h"

extern "C" void OnModPreLoad() {
    logger->SetTag("Celestrova");
    if (qrv == nullptr) return;
    BindGame();
    // Never run half-bound: without every binding the game is not hooked at all.
    if (gameBound) InstallGameHooks();
}

extern "C" void OnModLoad() {
    if (qrv == nullptr) return;
    LoadSettings();
}
