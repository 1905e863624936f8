// The simulated phone: the stand-in loader loads the real module into the stand-in game with a
// files folder and a settings folder, as the loader does on the device, and the game runs its
// initialisation. One module a process.
#pragma once

#include <string>

namespace sim {

// The module file LoadModule loads.
void UseModule(const std::string& path);
// Loads the module with the loader's folders set; false with a reason if it does not load.
bool LoadModule(const std::string& filesFolder, const std::string& settingsFolder, std::string* error);

}  // namespace sim
