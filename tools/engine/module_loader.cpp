#include "module_loader.h"

#include "paths.h"
#include "standin/gtasa.h"
#include "standin/log.h"
#include "standin/qrv.h"

namespace sim {

namespace {

std::string g_module;

}  // namespace

void UseModule(const std::string& path) { g_module = path; }

bool LoadModule(const std::string& filesFolder, const std::string& settingsFolder, std::string* error) {
    standin_log_set_echo(1);
    qrv_set_files_folder(filesFolder.c_str());
    qrv_set_settings_folder(settingsFolder.c_str());
    if (!common::IsReadableFile(g_module)) {
        *error = "cannot read the module " + g_module;
        return false;
    }
    if (!qrv_load_all(g_module.c_str())) {
        *error = "the loader could not load " + g_module;
        return false;
    }
    // The game's third initialisation stage, where the module takes its slots, textures and dome.
    gtasa_run_init3(nullptr);
    return true;
}

}  // namespace sim
