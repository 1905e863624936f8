// The executable's own folder, from /proc/self/exe, decides where the rest is; no path of the
// build machine is needed once installed.
#include "locations.h"

#include "paths.h"

#if !defined(CELESTROVA_INSTALLED_DATA) || !defined(CELESTROVA_INSTALLED_MODULE) || !defined(CELESTROVA_BUILD_DATA) || \
    !defined(CELESTROVA_BUILD_MODULE) || !defined(CELESTROVA_BUILD_TEXDB)
#error "the engine's installed and build layouts must be given"
#endif

namespace sim {

// Only the installed path is joined to the executable's folder; the build path is returned as
// given.
std::string Locations::Part(const std::string& installedPath, const std::string& buildPath) const {
    return installed ? common::JoinPath(folder, installedPath) : buildPath;
}

// Fills in the installed layout first and replaces it only when the test below finds a build run.
Locations FindLocations(const std::string& buildFolder) {
    Locations where;
    where.folder = common::ExecutableFolder();
    where.data = common::ResolvedPath(common::JoinPath(where.folder, CELESTROVA_INSTALLED_DATA));
    where.module = common::ResolvedPath(common::JoinPath(where.folder, CELESTROVA_INSTALLED_MODULE));
    where.databaseBuilder = common::JoinPath(where.folder, "celestrova-texdb");
    where.installed = true;
    // Installed data settles it before the folders are compared, so even the build folder counts
    // as installed when that data is there. Without the data, any other folder still keeps the
    // installed paths, though they may not exist.
    if (common::IsDirectory(where.data) || where.folder != common::ResolvedPath(buildFolder)) return where;
    where.data = CELESTROVA_BUILD_DATA;
    where.module = CELESTROVA_BUILD_MODULE;
    where.databaseBuilder = CELESTROVA_BUILD_TEXDB;
    where.installed = false;
    return where;
}

}  // namespace sim
