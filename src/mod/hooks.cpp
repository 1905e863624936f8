// The three hooks through which the game calls the module: the end of its third initialisation
// stage, its clouds drawing and its passing of game time.
//
// The offsets belong to the one game build the module is made for; nothing checks that the
// running library is that build.
#include "game/game.h"
#include "loader/loader.h"
#include "mod/mod.h"
#include "sky/sky.h"

struct GameHook {
    uintptr_t offset;  // from pGTASA
    uintptr_t replacement;
    void** original;  // receives the pointer that runs the game's routine as it was
};

static const GameHook gameHooks[] = {
    {0x6742F0, (uintptr_t)&HookOf_GameInit3, (void**)&GameInit3},
    {0x672FFC, (uintptr_t)&HookOf_RenderClouds, (void**)&RenderClouds},
    {0x66F620, (uintptr_t)&HookOf_GameLogicPassTime, (void**)&GameLogicPassTime},
};

void InstallGameHooks() {
    for (const GameHook& hook : gameHooks) qrv->InstallHook(pGTASA + hook.offset, hook.replacement, hook.original);
}
