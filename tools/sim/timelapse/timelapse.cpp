// celestrova-sim-timelapse WIDTH HEIGHT PER_HOUR QUALITY < PICTURES > OUT.webp: encodes the
// pictures on stdin (each WIDTH x HEIGHT RGBA bytes, rows from the top, one after the other) as an
// animated WebP on stdout, with libwebp's animation encoder. A game hour lasts a second: picture
// n shows from n * 1000 / PER_HOUR ms on. QUALITY is libwebp's lossy quality, 1 to 100, or
// "lossless", with which every decoded picture is exactly the one streamed. The pictures end
// with the word "end": a stream that stops without it (the simulator interrupted) writes nothing.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include <webp/encode.h>
#include <webp/mux.h>

#include "file_read.h"
#include "file_write.h"

namespace {

const char kEnd[] = "end";

int Fail(const std::string& message) {
    fprintf(stderr, "celestrova-sim-timelapse: %s\n", message.c_str());
    return 1;
}

bool Number(const char* text, int lo, int hi, int* out) {
    char* end = nullptr;
    long v = strtol(text, &end, 10);
    if (end == text || *end || v < lo || v > hi) return false;
    *out = (int)v;
    return true;
}

int Timestamp(int picture, int perHour) { return (int)(((long long)picture * 1000 + perHour / 2) / perHour); }

}  // namespace

int main(int argc, char** argv) {
    int width = 0, height = 0, perHour = 0, quality = 0;
    const bool lossless = argc == 5 && strcmp(argv[4], "lossless") == 0;
    if (argc != 5 || !Number(argv[1], 1, 16383, &width) || !Number(argv[2], 1, 16383, &height) ||
        !Number(argv[3], 1, 3600, &perHour) || !(lossless || Number(argv[4], 1, 100, &quality))) {
        fprintf(stderr,
                "usage: celestrova-sim-timelapse WIDTH HEIGHT PER_HOUR QUALITY|lossless < PICTURES > OUT.webp\n");
        return 2;
    }
    WebPAnimEncoderOptions options;
    WebPConfig config;
    if (!WebPAnimEncoderOptionsInit(&options) || !WebPConfigInit(&config))
        return Fail("libwebp does not match its headers");
    options.anim_params.loop_count = 0;  // round and round
    if (lossless) {
        config.lossless = 1;
        config.method = 0;    // the fastest: the pictures are many and alike
        config.quality = 10;  // effort, not fidelity
    } else {
        config.quality = (float)quality;
        config.method = 2;  // a third of the size of the fastest, in about the same time
        // Every picture whole: encoded as changes to the one before, a lossy picture leaves what
        // it takes for unchanged to the picture before, and the losses add up over the pictures
        // (bands of the last caption's box, 25 dB against the pictures streamed instead of 40).
        options.kmin = 0;
        options.kmax = 1;
    }
    WebPAnimEncoder* encoder = WebPAnimEncoderNew(width, height, &options);
    if (!encoder) return Fail("cannot start the encoder");

    const size_t frameBytes = (size_t)width * height * 4;
    std::vector<uint8_t> rgba(frameBytes);
    int pictures = 0;
    bool ended = false;
    for (;;) {
        size_t got = common::ReadFull(0, rgba.data(), frameBytes);
        if (got == 0) break;
        if (got < frameBytes) {
            ended = got == sizeof kEnd - 1 && memcmp(rgba.data(), kEnd, got) == 0;
            break;
        }
        WebPPicture picture;
        if (!WebPPictureInit(&picture)) return Fail("libwebp does not match its headers");
        picture.use_argb = 1;
        picture.width = width;
        picture.height = height;
        if (!WebPPictureImportRGBA(&picture, rgba.data(), width * 4)) return Fail("out of memory");
        bool added = WebPAnimEncoderAdd(encoder, &picture, Timestamp(pictures, perHour), &config);
        WebPPictureFree(&picture);
        if (!added)
            return Fail(std::string("picture ") + std::to_string(pictures) + ": " + WebPAnimEncoderGetError(encoder));
        pictures++;
    }
    if (!ended) return 1;  // the simulator stopped: nothing to say, nothing to write
    if (pictures == 0) return Fail("no pictures");
    // The last picture shows as long as every other.
    WebPData webp;
    WebPDataInit(&webp);
    if (!WebPAnimEncoderAdd(encoder, nullptr, Timestamp(pictures, perHour), nullptr) ||
        !WebPAnimEncoderAssemble(encoder, &webp))
        return Fail(WebPAnimEncoderGetError(encoder));
    bool written = common::WriteAll(1, webp.bytes, webp.size);
    WebPDataClear(&webp);
    WebPAnimEncoderDelete(encoder);
    return written ? 0 : Fail("cannot write the timelapse");
}
