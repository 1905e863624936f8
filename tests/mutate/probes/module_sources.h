// The module's sources in one translation unit, for the probes: each probe includes this and so
// reaches every function of the module, file-local ones too, built from the sources the probe is
// compiled against (the module's or a mutant's). Android's log, which the stand-ins serve to the
// module, goes to probeLog where a probe sets it, and nowhere else.
#pragma once

#include "game/bindings.cpp"
#include "loader/loader_access.cpp"
#include "mod/entries.cpp"
#include "mod/hooks.cpp"
#include "mod/identity.cpp"
#include "mod/runtime.cpp"
#include "sdk/config.cpp"
#include "sdk/config_entry.cpp"
#include "sdk/logger.cpp"
#include "sdk/mod_info.cpp"
#include "settings/settings_load.cpp"
#include "settings/tunables.cpp"
#include "sky/dome.cpp"
#include "sky/frame.cpp"
#include "sky/hooks.cpp"
#include "sky/manifest.cpp"
#include "sky/passes.cpp"
#include "sky/slots.cpp"
#include "sky/wrap.cpp"

void (*probeLog)(int prio, const char* tag, const char* text) = nullptr;

extern "C" int __android_log_write(int prio, const char* tag, const char* text) {
    if (probeLog != nullptr) probeLog(prio, tag, text);
    return 1;
}
