// stat, access, realpath and readlink.
#include "paths.h"

#include <errno.h>
#include <ftw.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace common {

bool IsDirectory(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// stat follows links, so a link to a regular file passes; a pipe or device does not.
bool IsReadableFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), R_OK) == 0;
}

bool IsReadableDirectory(const std::string& path) {
    return IsDirectory(path) && access(path.c_str(), R_OK | X_OK) == 0;
}

std::string JoinPath(const std::string& a, const std::string& b) {
    if (a.empty()) return b;
    if (a.back() == '/') return a + b;
    return a + "/" + b;
}

// A path ending in '/' gives an empty name, which WriteDomeFile takes as the sign of a folder.
std::string BaseName(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// When realpath fails, a relative path comes back unchanged, while an absolute one is reduced by
// its text alone: "/a/../b//c/" becomes "/b/c".
std::string ResolvedPath(const std::string& path) {
    char real[PATH_MAX];
    if (realpath(path.c_str(), real)) return real;
    if (path.empty() || path[0] != '/') return path;
    std::vector<std::string> parts;
    size_t pos = 0;
    while (pos <= path.size()) {
        size_t slash = path.find('/', pos);
        std::string part = path.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
        if (part == "..") {
            // A ".." at the root has nothing to take off and is dropped, so "/../a" gives "/a".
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

std::string ExecutableFolder() {
    char self[PATH_MAX];
    // readlink writes no terminating NUL; the byte held back leaves room for the one added below.
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return ".";
    self[n] = 0;
    return FolderOf(ResolvedPath(self));
}

bool MakeFolders(const std::string& path, std::string* failed) {
    // Tries each prefix that ends at a slash or at the path's end, parents first: "/a/b" gives
    // "/a", then "/a/b". Starting at 1 skips the empty prefix before a leading slash.
    for (size_t i = 1; i <= path.size(); i++) {
        if (i < path.size() && path[i] != '/') continue;
        std::string part = path.substr(0, i);
        if (IsDirectory(part)) continue;
        if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
            *failed = part;
            return false;
        }
    }
    return true;
}

namespace {

// remove takes both files and empty folders. Returning 0 keeps nftw walking when one entry cannot
// be removed, so the rest still goes.
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
    remove(path);
    return 0;
}

}  // namespace

void RemoveTree(const std::string& path) {
    // FTW_DEPTH visits a folder after its contents, when it can be empty enough to remove.
    if (!path.empty()) nftw(path.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

}  // namespace common
