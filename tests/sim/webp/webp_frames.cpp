// webp-frames FILE.webp [N OUT.rgba]: decodes an animated WebP with libwebp's animation decoder
// and prints its canvas size, loop count and frame count, and each frame's end time in ms; with N,
// writes frame N (from 0) as the decoder composes it: width x height RGBA bytes, rows from the top.
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include <webp/demux.h>

#include "file_read.h"
#include "file_write.h"

int main(int argc, char** argv) {
    if (argc != 2 && argc != 4) {
        fprintf(stderr, "usage: webp-frames FILE.webp [N OUT.rgba]\n");
        return 2;
    }
    std::string bytes;
    if (!common::ReadWholeFile(argv[1], &bytes)) {
        fprintf(stderr, "webp-frames: cannot read %s\n", argv[1]);
        return 1;
    }

    WebPData data = {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
    WebPAnimDecoderOptions options;
    WebPAnimDecoderOptionsInit(&options);
    options.color_mode = MODE_RGBA;
    WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
    WebPAnimInfo info;
    if (!decoder || !WebPAnimDecoderGetInfo(decoder, &info)) {
        fprintf(stderr, "webp-frames: %s is not an animated WebP\n", argv[1]);
        return 1;
    }
    const long wanted = argc == 4 ? atol(argv[2]) : -1;
    printf("size %u %u\nloop %u\nframes %u\nends", info.canvas_width, info.canvas_height, info.loop_count,
           info.frame_count);
    long index = 0;
    bool written = wanted < 0;
    while (WebPAnimDecoderHasMoreFrames(decoder)) {
        uint8_t* rgba = nullptr;
        int timestamp = 0;
        if (!WebPAnimDecoderGetNext(decoder, &rgba, &timestamp)) {
            fprintf(stderr, "\nwebp-frames: frame %ld does not decode\n", index);
            return 1;
        }
        printf(" %d", timestamp);
        if (index == wanted) {
            std::string error;
            written =
                common::WriteFileAtomic(argv[3], rgba, (size_t)info.canvas_width * info.canvas_height * 4, &error);
        }
        index++;
    }
    printf("\n");
    WebPAnimDecoderDelete(decoder);
    if (!written) {
        fprintf(stderr, "webp-frames: no frame %ld written\n", wanted);
        return 1;
    }
    return 0;
}
