// fopen, fopen64 and fclose of the test executable: record, then hand on to the C library's own.
#include "file_watch.h"

#include <dlfcn.h>
#include <errno.h>
#include <string.h>

#include "standin/log.h"

namespace {

// Logs the opens and closes of files whose path has the suffix set by WatchFiles. An open is
// entered after the real call, so its result is known, even a null one; a close is entered before
// the real call and paired with its open by the FILE pointer.
std::string g_suffix;
std::vector<WatchedOpen> g_opens;
std::vector<WatchedClose> g_closes;

bool EndsWith(const char* path, const std::string& suffix) {
    // An empty suffix matches nothing, so nothing is logged until one is set.
    if (!path || suffix.empty()) return false;
    size_t length = strlen(path);
    return length >= suffix.size() && memcmp(path + length - suffix.size(), suffix.data(), suffix.size()) == 0;
}

template <class F>
F Next(const char* name) {
    // RTLD_NEXT looks past this executable's own definition; calling fopen by name here would
    // recurse.
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

FILE* Watch(const char* path, const char* mode, FILE* file) {
    if (EndsWith(path, g_suffix)) g_opens.push_back({standin_seq_next(), path, mode ? mode : "", file, false});
    return file;
}

}  // namespace

// A file still open at this point loses its entry, so its later close is not logged.
void WatchFiles(const char* suffix) {
    g_suffix = suffix ? suffix : "";
    g_opens.clear();
    g_closes.clear();
}

const std::vector<WatchedOpen>& WatchedOpens() { return g_opens; }
const std::vector<WatchedClose>& WatchedCloses() { return g_closes; }

extern "C" FILE* fopen(const char* path, const char* mode) {
    static auto real = Next<FILE* (*)(const char*, const char*)>("fopen");
    return Watch(path, mode, real(path, mode));
}

extern "C" FILE* fopen64(const char* path, const char* mode) {
    static auto real = Next<FILE* (*)(const char*, const char*)>("fopen64");
    return Watch(path, mode, real(path, mode));
}

extern "C" int fclose(FILE* file) {
    static auto real = Next<int (*)(FILE*)>("fclose");
    // Matched once: a later file may get the same address.
    for (WatchedOpen& open : g_opens) {
        if (open.file && open.file == file && !open.closed) {
            open.closed = true;
            g_closes.push_back({standin_seq_next(), file});
            break;
        }
    }
    return real(file);
}
