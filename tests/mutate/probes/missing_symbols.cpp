// The line that names the game's symbols that did not resolve: the binding over a loader whose
// game lacks a chosen set of the 38 symbols (none, each alone, the first and the last n, and
// pseudo-random sets), with what the log receives and whether the game counts as bound.
//
// probe: src/game/bindings.cpp:120:18 constant: 768 to 769
// probe: src/game/bindings.cpp:120:18 constant: 768 to 767
// probe: src/game/bindings.cpp:127:43 comparison: < to <=
// probe: src/game/bindings.cpp:127:63 constant: 1 to 2
// probe: src/game/bindings.cpp:127:63 constant: 1 to 0
// probe: src/game/bindings.cpp:130:25 comparison: > to >=
// probe: src/game/bindings.cpp:130:27 constant: 0 to 1
// probe: src/game/bindings.cpp:130:27 constant: 0 to (-1)
#include <stdio.h>
#include <string.h>

#include "module_sources.h"
#include "probe_loader.h"

namespace {

const int kSymbols = (int)(sizeof(gameBindings) / sizeof(gameBindings[0]));
bool lacking[kSymbols];

class Game : public ProbeLoader {
public:
    uintptr_t FindLibraryBase(const char*) override { return 0x10000; }
    uintptr_t ResolveSymbol(void*, const char* symbol) override {
        for (int k = 0; k < kSymbols; k++)
            if (strcmp(gameBindings[k].symbol, symbol) == 0) return lacking[k] ? 0 : 0x20000 + 4 * (uintptr_t)k;
        return 0;
    }
    void* OpenLibraryHandle(const char*) override { return this; }
};

void Logged(int prio, const char* tag, const char* text) { printf("  log %d %s: %s\n", prio, tag, text); }

void Bind(const char* what) {
    printf("%s\n", what);
    BindGame();
    printf("  bound %d\n", gameBound ? 1 : 0);
}

}  // namespace

int main() {
    Game game;
    qrv = &game;
    probeLog = Logged;
    char what[64];
    Bind("none lacking");
    for (int k = 0; k < kSymbols; k++) {
        memset(lacking, 0, sizeof lacking);
        lacking[k] = true;
        snprintf(what, sizeof what, "lacking %d alone", k);
        Bind(what);
    }
    for (int n = 1; n <= kSymbols; n++) {
        for (int k = 0; k < kSymbols; k++) lacking[k] = k < n;
        snprintf(what, sizeof what, "lacking the first %d", n);
        Bind(what);
        for (int k = 0; k < kSymbols; k++) lacking[k] = k >= kSymbols - n;
        snprintf(what, sizeof what, "lacking the last %d", n);
        Bind(what);
    }
    unsigned state = 25;
    for (int round = 0; round < 400; round++) {
        for (int k = 0; k < kSymbols; k++) {
            state = state * 1664525u + 1013904223u;
            lacking[k] = (state >> 28) < (unsigned)(round % 16);
        }
        snprintf(what, sizeof what, "lacking set %d", round);
        Bind(what);
    }
    return 0;
}
