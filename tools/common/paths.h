// Paths and what lies at them: folders, readable files, the running program's own folder.
#pragma once

#include <string>

namespace common {

bool IsDirectory(const std::string& path);
// A regular file this process may read.
bool IsReadableFile(const std::string& path);
// A folder this process may list and enter.
bool IsReadableDirectory(const std::string& path);

std::string JoinPath(const std::string& a, const std::string& b);
// The last part of a path.
std::string BaseName(const std::string& path);
// The folder a path lies in: "." for a bare name, "/" for one at the top.
std::string FolderOf(const std::string& path);
// The real path of a file or folder that exists, else the absolute path with its ".." taken off
// by name, so that messages name the place looked at plainly.
std::string ResolvedPath(const std::string& path);
// The folder of the running executable (from /proc/self/exe), resolved; "." when unknown.
std::string ExecutableFolder();

// Creates the folder and its parents as needed; false, with the part that could not be made in
// *failed and errno saying why, when that fails.
bool MakeFolders(const std::string& path, std::string* failed);

// Removes a folder with everything in it (links removed, not followed); nothing when it is gone.
void RemoveTree(const std::string& path);

}  // namespace common
