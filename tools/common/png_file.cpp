/*
 * Converts between RGBA8 pixels and PNG bytes in memory, leaving the disk to ReadWholeFile and
 * WriteFileAtomic.
 */
#include "png_file.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include "file_read.h"
#include "file_write.h"

namespace common {

namespace {

// stb_image_write may hand over its output in several pieces, so each is added at the end;
// EncodePng clears the vector first.
void AppendBytes(void* context, void* data, int size) {
    auto* v = static_cast<std::vector<uint8_t>*>(context);
    v->insert(v->end(), (uint8_t*)data, (uint8_t*)data + size);
}

}  // namespace

bool EncodePng(const uint8_t* rgba, int width, int height, std::vector<uint8_t>* png) {
    png->clear();
    return stbi_write_png_to_func(AppendBytes, png, width, height, 4, rgba, width * 4) != 0;
}

bool WritePng(const std::string& path, const uint8_t* rgba, int width, int height, std::string* error) {
    std::vector<uint8_t> bytes;
    // Encoding comes before any file is opened, so a failure here leaves an existing file at the
    // path as it was.
    if (!EncodePng(rgba, width, height, &bytes)) {
        *error = "cannot encode " + path;
        return false;
    }
    return WriteFileAtomic(path, bytes.data(), bytes.size(), error);
}

bool ReadPng(const std::string& path, std::vector<uint8_t>* rgba, int* width, int* height) {
    std::string bytes;
    if (!ReadWholeFile(path, &bytes)) return false;
    int n = 0;
    // The last argument asks for four channels whatever the file holds; n receives the file's own
    // count.
    unsigned char* p =
        stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()), (int)bytes.size(), width, height, &n, 4);
    if (!p) return false;
    // The cast comes first so that the whole product is computed in size_t, not int.
    rgba->assign(p, p + (size_t)*width * *height * 4);
    stbi_image_free(p);
    return true;
}

}  // namespace common
