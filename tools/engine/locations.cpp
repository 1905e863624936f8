// The executable's own folder, from /proc/self/exe, decides where the rest is; no path of the
// build machine is needed once installed.
#include "locations.h"

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <vector>

#include "files.h"

#if !defined(CELESTROVA_INSTALLED_DATA) || !defined(CELESTROVA_INSTALLED_MODULE) || !defined(CELESTROVA_BUILD_DATA) || \
    !defined(CELESTROVA_BUILD_MODULE)
#error "the engine's installed and build layouts must be given"
#endif

namespace sim {

namespace {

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

// The folder of the running executable.
std::string ExecutableFolder() {
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return ".";
    self[n] = 0;
    std::string path = Resolved(self);
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::string Locations::Part(const std::string& installedPath, const std::string& buildPath) const {
    return installed ? JoinPath(folder, installedPath) : buildPath;
}

Locations FindLocations(const std::string& buildFolder) {
    Locations where;
    where.folder = ExecutableFolder();
    where.data = Resolved(JoinPath(where.folder, CELESTROVA_INSTALLED_DATA));
    where.module = Resolved(JoinPath(where.folder, CELESTROVA_INSTALLED_MODULE));
    where.installed = true;
    if (IsDirectory(where.data) || where.folder != Resolved(buildFolder)) return where;
    where.data = CELESTROVA_BUILD_DATA;
    where.module = CELESTROVA_BUILD_MODULE;
    where.installed = false;
    return where;
}

}  // namespace sim
