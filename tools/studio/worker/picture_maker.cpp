// The drawing is the batch preview's own (DrawSky and its caption), so that a picture is byte for
// byte the preview of that frame at that size.
#include "picture_maker.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "milliseconds.h"
#include "png_file.h"
#include "scenario.h"
#include "sky_picture.h"

namespace studio {

PictureMaker::~PictureMaker() {
    if (shared_) munmap(shared_, sharedBytes_);
}

// The mapping is used only if it can also be kept out of forks; otherwise it is undone and shared_
// stays null. It outlasts the descriptor, which can be closed either way.
void PictureMaker::Share(int fd) {
    struct stat st;
    void* map = MAP_FAILED;
    if (fstat(fd, &st) == 0 && st.st_size > 0)
        map = mmap(nullptr, st.st_size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (map != MAP_FAILED && madvise(map, st.st_size, MADV_DONTFORK) == 0) {
        shared_ = static_cast<uint8_t*>(map);
        sharedBytes_ = st.st_size;
    } else if (map != MAP_FAILED) {
        munmap(map, st.st_size);
    }
    close(fd);
}

// *payload points into rgba_ or png_, so it holds only until the next Make or the maker's end.
bool PictureMaker::Make(const FrameData& frame, const protocol::PictureRequest& request,
                        protocol::PictureAnswer* answer, Payload* payload, std::string* error) {
    const double start = Milliseconds();
    const int width = request.width, height = request.height;
    sim::View view = sim::PreviewView();
    view.yawDegrees = request.yaw;
    view.pitchDegrees = request.pitch;
    view.fovYDegrees = request.fov;
    sim::DrawSky(frame.draws, frame.day, frame.state.farClip, view, width, height, &image_);
    if (request.caption) sim::Caption(&image_, sim::CaptionText(frame.state));
    const bool png = request.format == protocol::PictureFormat::Png;
    const size_t bytes = (size_t)width * height * 4;
    // A 640 by 480 picture needs 640 * 480 * 4 = 1228800 bytes. Without shared memory sharedBytes_
    // is 0, so raw pictures go to rgba_.
    const bool shared = !png && bytes <= sharedBytes_;
    if (shared)
        image_.ToRgba8(shared_);
    else
        image_.ToRgba8(&rgba_);
    // The conversion to RGBA counts as drawing, so encodeMs is close to zero for a raw picture.
    const double drawn = Milliseconds();
    if (png) {
        if (!common::EncodePng(rgba_.data(), width, height, &png_)) {
            *error = "cannot encode the picture";
            return false;
        }
        *payload = {png_.data(), png_.size()};
    } else if (!shared) {
        *payload = {rgba_.data(), rgba_.size()};
    }
    answer->clock = sim::FormatClock(frame.state.clock);
    answer->width = width;
    answer->height = height;
    answer->format = request.format;
    // Tells the receiver where to look: the bytes written to the shared memory, or 0 when the
    // picture is in the payload.
    answer->shared = shared ? bytes : 0;
    answer->drawMs = drawn - start;
    answer->encodeMs = Milliseconds() - drawn;
    return true;
}

}  // namespace studio
