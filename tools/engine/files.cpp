// Input checks, atomic outputs and PNG coding (stb_image, stb_image_write).
#include "files.h"

#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace sim {

namespace {

// Temporary names of outputs being written, for removal when the run is interrupted. Fixed-size
// storage so that the signal handler reads it without allocating.
const int kMaxPending = 16;
// An empty first byte marks a free slot, so the array's zeroed start means nothing is pending.
char g_pending[kMaxPending][1024];

void AddPending(const std::string& temp) {
    for (int i = 0; i < kMaxPending; i++) {
        if (!g_pending[i][0]) {
            snprintf(g_pending[i], sizeof g_pending[i], "%s", temp.c_str());
            return;
        }
    }
}

void DropPending(const std::string& temp) {
    for (int i = 0; i < kMaxPending; i++) {
        if (temp == g_pending[i]) g_pending[i][0] = 0;
    }
}

// Kept in the final name's own folder, so that the rename in Commit stays within one file system.
// With process id 123, out/a.png becomes out/.a.png.tmp123.
std::string TempNameFor(const std::string& path) {
    size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return dir + "." + name + ".tmp" + std::to_string((long)getpid());
}

}  // namespace

bool IsDirectory(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// stat follows symbolic links, so a link to a regular file passes; folders and devices do not.
bool IsReadableFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), R_OK) == 0;
}

// Listing a folder takes read permission, reaching its entries takes execute permission.
bool IsReadableDirectory(const std::string& path) {
    return IsDirectory(path) && access(path.c_str(), R_OK | X_OK) == 0;
}

std::string JoinPath(const std::string& a, const std::string& b) {
    if (a.empty()) return b;
    if (a.back() == '/') return a + b;
    return a + "/" + b;
}

// A path that ends in a slash gives an empty name.
std::string BaseName(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool PrepareOutputDirectory(const std::string& path, std::string* error) {
    if (path.empty()) {
        *error = "the output folder name is empty";
        return false;
    }
    // Tries each prefix that ends before a slash, then the whole path: out/run makes out, then
    // out/run. Starting at 1 skips the empty prefix of an absolute path.
    for (size_t i = 1; i <= path.size(); i++) {
        if (i < path.size() && path[i] != '/') continue;
        std::string part = path.substr(0, i);
        if (IsDirectory(part)) continue;
        // EEXIST passes because another process may have made the folder since the check above. A
        // plain file of that name passes too, and is caught by the next mkdir or the check after
        // the loop.
        if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
            *error = "cannot create the output folder " + part + ": " + strerror(errno);
            return false;
        }
    }
    if (!IsDirectory(path)) {
        *error = "the output path " + path + " is not a folder";
        return false;
    }
    if (access(path.c_str(), W_OK | X_OK) != 0) {
        *error = "cannot write into the output folder " + path + ": " + strerror(errno);
        return false;
    }
    return true;
}

OutputFile::~OutputFile() { Abandon(); }

bool OutputFile::Open(const std::string& path, std::string* error) {
    // Drops an output still open from an earlier Open; this must come before temp_ is overwritten,
    // as Abandon removes the file by that name.
    Abandon();
    path_ = path;
    temp_ = TempNameFor(path);
    file_ = fopen(temp_.c_str(), "wb");
    if (!file_) {
        *error = "cannot write " + path + ": " + strerror(errno);
        return false;
    }
    AddPending(temp_);
    return true;
}

bool OutputFile::Commit(std::string* error) {
    // No stream means Open failed or was not called, or the output was already committed or
    // abandoned.
    if (!file_) {
        *error = "cannot write " + path_;
        return false;
    }
    // Buffered data may fail to reach the disk only here, so the earlier writes' success is not
    // enough.
    bool ok = fflush(file_) == 0 && !ferror(file_);
    int saved = errno;
    // fclose stands first so that the stream is closed even after a failed flush. Clearing file_
    // next keeps the destructor from closing it again.
    ok = (fclose(file_) == 0) && ok;
    file_ = nullptr;
    if (!ok) {
        *error = "cannot write " + path_ + ": " + strerror(saved ? saved : errno);
        unlink(temp_.c_str());
        DropPending(temp_);
        return false;
    }
    // Replaces an existing file of the final name in one step; until then the old one stays as it
    // was.
    if (rename(temp_.c_str(), path_.c_str()) != 0) {
        *error = "cannot write " + path_ + ": " + strerror(errno);
        unlink(temp_.c_str());
        DropPending(temp_);
        return false;
    }
    // The name stays listed until the rename is done, so an interruption before that still removes
    // the temporary file.
    DropPending(temp_);
    return true;
}

// Does nothing without an open stream, so the destructor may run it after a Commit.
void OutputFile::Abandon() {
    if (file_) {
        fclose(file_);
        file_ = nullptr;
        unlink(temp_.c_str());
        DropPending(temp_);
    }
}

bool WriteFileAtomic(const std::string& path, const void* data, size_t size, std::string* error) {
    OutputFile out;
    if (!out.Open(path, error)) return false;
    // Size 0 skips the write, so data may then be null and the result is an empty file.
    if (size && fwrite(data, 1, size, out.stream()) != size) {
        *error = "cannot write " + path + ": " + strerror(errno);
        // Comes after the message is built, since closing and unlinking can change errno.
        out.Abandon();
        return false;
    }
    return out.Commit(error);
}

namespace {
void AppendBytes(void* context, void* data, int size) {
    auto* v = static_cast<std::vector<uint8_t>*>(context);
    v->insert(v->end(), (uint8_t*)data, (uint8_t*)data + size);
}
}  // namespace

// Rows are expected tightly packed, width * 4 bytes each. The clear matters because AppendBytes
// only adds to the vector.
bool EncodePng(const uint8_t* rgba, int width, int height, std::vector<uint8_t>* png) {
    png->clear();
    return stbi_write_png_to_func(AppendBytes, png, width, height, 4, rgba, width * 4) != 0;
}

bool WritePng(const std::string& path, const uint8_t* rgba, int width, int height, std::string* error) {
    std::vector<uint8_t> bytes;
    // Encoding in memory first means a failure here creates no file at all.
    if (!EncodePng(rgba, width, height, &bytes)) {
        *error = "cannot encode " + path;
        return false;
    }
    return WriteFileAtomic(path, bytes.data(), bytes.size(), error);
}

bool WritePng(const std::string& path, const Image& image, std::string* error) {
    std::vector<uint8_t> rgba = image.ToRgba8();
    return WritePng(path, rgba.data(), image.width, image.height, error);
}

bool ReadPng(const std::string& path, std::vector<uint8_t>* rgba, int* width, int* height) {
    int n = 0;
    // The 4 makes stb_image expand every picture to RGBA; n receives the file's own channel count,
    // which is not needed.
    unsigned char* p = stbi_load(path.c_str(), width, height, &n, 4);
    if (!p) return false;
    rgba->assign(p, p + (size_t)*width * *height * 4);
    stbi_image_free(p);
    return true;
}

bool ReadTextFile(const std::string& path, std::string* text) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return false;
    text->clear();
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) text->append(buf, n);
    // fread returns 0 both at the end and on an error; ferror tells them apart. After an error,
    // text holds what was read so far.
    bool ok = !ferror(f);
    fclose(f);
    return ok;
}

// Works from the names alone: streams stay open and slots stay filled, which suits a run that is
// about to end.
void RemovePendingOutputs() {
    for (int i = 0; i < kMaxPending; i++) {
        if (g_pending[i][0]) unlink(g_pending[i]);
    }
}

}  // namespace sim
