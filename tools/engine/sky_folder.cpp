/*
 * Lays out a files folder whose sky folder is made of symbolic links, so that single files can be
 * swapped without touching the source. MirrorSkyFolder must run first, as it makes the folders;
 * LinkDome then adds its one link there.
 */
#include "sky_folder.h"

#include <dirent.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "paths.h"

namespace sim {

std::string SkyFolder(const std::string& files) { return common::JoinPath(files, "texdb/celestrova"); }

bool MirrorSkyFolder(const std::string& sourceFiles, const std::string& dir, const std::vector<std::string>& replaced,
                     std::string* error) {
    std::string target = SkyFolder(dir);
    // mkdir fails on a folder that exists, so `dir` must exist and hold no texdb yet.
    if (mkdir(common::JoinPath(dir, "texdb").c_str(), 0777) != 0 || mkdir(target.c_str(), 0777) != 0) {
        *error = "cannot lay out " + target;
        return false;
    }
    std::string source = SkyFolder(sourceFiles);
    char real[PATH_MAX];
    // Links need the absolute path: a relative target would be resolved from the link's own
    // folder.
    if (!realpath(source.c_str(), real)) {
        *error = "cannot read " + source;
        return false;
    }
    DIR* d = opendir(real);
    if (!d) {
        *error = "cannot read " + source;
        return false;
    }
    bool ok = true;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        bool skip = false;
        for (const std::string& r : replaced) skip = skip || r == name;
        if (skip) continue;
        // One failed link does not stop the loop; the rest are still made and the result is false.
        if (symlink(common::JoinPath(real, name).c_str(), common::JoinPath(target, name).c_str()) != 0) ok = false;
    }
    closedir(d);
    if (!ok) *error = "cannot lay out " + target;
    return ok;
}

bool LinkDome(const std::string& dir, const std::string& dome) {
    char real[PATH_MAX];
    return realpath(dome.c_str(), real) && symlink(real, common::JoinPath(SkyFolder(dir), "skybox.dff").c_str()) == 0;
}

}  // namespace sim
