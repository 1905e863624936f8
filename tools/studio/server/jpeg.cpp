// One compressor per thread, kept: making one costs more than a small picture's encoding.
#include "jpeg.h"

#include <turbojpeg.h>

namespace studio {

namespace {

struct Compressor {
    tjhandle handle = tjInitCompress();
    ~Compressor() {
        if (handle) tjDestroy(handle);
    }
};

}  // namespace

bool EncodeJpeg(const uint8_t* rgba, int width, int height, int quality, std::string* out) {
    thread_local Compressor c;
    if (!c.handle) return false;
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    // 4:2:0 chroma and the fast DCT: the picture is replaced by the lossless one once the view rests.
    int rc = tjCompress2(c.handle, rgba, width, width * 4, height, TJPF_RGBA, &jpeg, &size, TJSAMP_420, quality,
                         TJFLAG_FASTDCT);
    if (rc != 0) {
        if (jpeg) tjFree(jpeg);
        return false;
    }
    out->assign(reinterpret_cast<const char*>(jpeg), size);
    tjFree(jpeg);
    return true;
}

}  // namespace studio
