// webp-frames FILE.webp [N OUT.rgba]: decodes an animated WebP with libwebp's animation decoder
// and prints its canvas size, loop count and frame count, and each frame's end time in ms; with N,
// writes frame N (from 0) as the decoder composes it: width x height RGBA bytes, rows from the top.
#include <stdio.h>
#include <stdlib.h>

#include <vector>

#include <webp/demux.h>

int main(int argc, char** argv) {
    if (argc != 2 && argc != 4) {
        fprintf(stderr, "usage: webp-frames FILE.webp [N OUT.rgba]\n");
        return 2;
    }
    FILE* f = fopen(argv[1], "rb");
    if (!f) {
        fprintf(stderr, "webp-frames: cannot read %s\n", argv[1]);
        return 1;
    }
    std::vector<uint8_t> bytes;
    uint8_t block[65536];
    size_t n;
    while ((n = fread(block, 1, sizeof block, f)) > 0) bytes.insert(bytes.end(), block, block + n);
    fclose(f);

    WebPData data = {bytes.data(), bytes.size()};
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
            FILE* out = fopen(argv[3], "wb");
            size_t size = (size_t)info.canvas_width * info.canvas_height * 4;
            written = out && fwrite(rgba, 1, size, out) == size;
            if (out) written = fclose(out) == 0 && written;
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
