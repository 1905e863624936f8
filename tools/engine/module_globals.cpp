/*
 * Looks up the module's globals by name at each call; the dome's is dereferenced, the slot table's
 * is not.
 */
#include "module_globals.h"

#include "standin/qrv.h"

namespace sim {

void* ModuleGlobal(const char* name) { return qrv_module_symbol(name); }

const void* ModuleDome() {
    void* const* p = static_cast<void* const*>(ModuleGlobal("pSkyAtomic"));
    return p ? *p : nullptr;
}

SlotRecord** ModuleSlots() { return static_cast<SlotRecord**>(ModuleGlobal("aSkyboxes")); }

}  // namespace sim
