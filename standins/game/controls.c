// The stand-in game's control functions (standin/gtasa.h) for the programs of the artifact suite,
// which do not link the game: as on the phone, the game is local to itself (the loader opens it
// RTLD_LOCAL), so nothing of it is in the process's global scope. Each control function jumps to
// the game's own, found through the loader's handle when the program starts. They are hidden:
// exported (-rdynamic), they would stand in the global scope before the game's own names, where
// the game's calls of its own functions would meet them. The names come from standin/gtasa.h
// (gtasa_controls.h is written from it).
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>

#include "common/jump_stub.h"
#include "gtasa_controls.h"
#include "standin/qrv.h"

#define CONTROL_STUB(name)                                        \
    __attribute__((visibility("hidden"))) void* game_slot_##name; \
    JUMP_STUB_HIDDEN(name, game_slot_##name);

GTASA_CONTROLS(CONTROL_STUB)

static void* FindControl(void* game, const char* name) {
    void* found = game ? dlsym(game, name) : NULL;
    if (!found) {
        fprintf(stderr, "game controls: the game %s\n", game ? "has no such function" : "cannot be loaded");
        fprintf(stderr, "game controls: %s\n", name);
        abort();
    }
    return found;
}

#define CONTROL_RESOLVE(name) game_slot_##name = FindControl(game, #name);

// Before any other initialiser of the program, which might already drive the game.
__attribute__((constructor(101))) static void ResolveControls(void) {
    void* game = qrv_load_game();
    GTASA_CONTROLS(CONTROL_RESOLVE)
}
