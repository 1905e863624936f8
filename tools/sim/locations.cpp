// The executable's own folder, from /proc/self/exe, decides where the rest is; no path of the
// build machine is needed once installed.
#include "locations.h"

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <vector>

#include "files.h"

#if !defined(CELESTROVA_SIM_INSTALLED_DATA) || !defined(CELESTROVA_SIM_INSTALLED_MODULE) || \
    !defined(CELESTROVA_SIM_BUILD_DIR) || !defined(CELESTROVA_SIM_BUILD_DATA) ||            \
    !defined(CELESTROVA_SIM_BUILD_MODULE) || !defined(CELESTROVA_SIM_BUILD_CHART) ||        \
    !defined(CELESTROVA_SIM_BUILD_TIMELAPSE)
#error "the simulator's installed and build layouts must be given"
#endif

namespace sim {

namespace {

const char* const kChartName = "celestrova-sim-chart";
const char* const kTimelapseName = "celestrova-sim-timelapse";

// The real path of a file or folder that exists, else the absolute path with its ".." taken off
// by name, so that messages name the place looked at plainly.
std::string Resolved(const std::string& path) {
    char real[PATH_MAX];
    if (realpath(path.c_str(), real)) return real;
    if (path.empty() || path[0] != '/') return path;
    std::vector<std::string> parts;
    size_t pos = 0;
    while (pos <= path.size()) {
        size_t slash = path.find('/', pos);
        std::string part = path.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        if (slash == std::string::npos) break;
        pos = slash + 1;
    }
    std::string out;
    for (const std::string& p : parts) out += "/" + p;
    return out.empty() ? "/" : out;
}

}  // namespace

std::string ExecutableFolder() {
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return ".";
    self[n] = 0;
    std::string path = Resolved(self);
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

Locations FindLocations() {
    const std::string bin = ExecutableFolder();
    Locations installed;
    installed.data = Resolved(JoinPath(bin, CELESTROVA_SIM_INSTALLED_DATA));
    installed.module = Resolved(JoinPath(bin, CELESTROVA_SIM_INSTALLED_MODULE));
    installed.chart = JoinPath(bin, kChartName);
    installed.timelapse = JoinPath(bin, kTimelapseName);
    installed.installed = true;
    if (IsDirectory(installed.data) || bin != Resolved(CELESTROVA_SIM_BUILD_DIR)) return installed;
    Locations build;
    build.data = CELESTROVA_SIM_BUILD_DATA;
    build.module = CELESTROVA_SIM_BUILD_MODULE;
    build.chart = CELESTROVA_SIM_BUILD_CHART;
    build.timelapse = CELESTROVA_SIM_BUILD_TIMELAPSE;
    return build;
}

}  // namespace sim
