// The pictures the conductor answers with: a frame's draws, as the live process handed them over,
// drawn in the view asked for with the batch preview's caption, and encoded as the PNG file the
// batch preview writes, or as raw RGBA for the server to encode: written into the memory the
// server shares with the worker where it fits, else the answer's payload.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "frame_data.h"
#include "image.h"
#include "operations.h"

namespace studio {

// An answer's payload: one of the maker's buffers, or none.
struct Payload {
    const uint8_t* data = nullptr;
    size_t size = 0;
};

class PictureMaker {
public:
    PictureMaker() = default;
    ~PictureMaker();
    PictureMaker(const PictureMaker&) = delete;
    PictureMaker& operator=(const PictureMaker&) = delete;

    // The server's memory for raw pictures, descriptor `fd` (closed here; not handed on to the
    // game processes: only this one draws). Without it, raw pictures go in the payload.
    void Share(int fd);
    // The picture of `frame` as `request` asks: *answer filled but for the frame's number and the
    // time played, the picture in *payload or the shared memory; false with the reason.
    bool Make(const FrameData& frame, const protocol::PictureRequest& request, protocol::PictureAnswer* answer,
              Payload* payload, std::string* error);

private:
    sim::Image image_;  // the picture drawn last, and its encodings
    std::vector<uint8_t> rgba_, png_;
    uint8_t* shared_ = nullptr;
    size_t sharedBytes_ = 0;
};

}  // namespace studio
