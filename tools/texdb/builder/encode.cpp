/*
 * Turns an RGBA picture into a record with the full mip chain and a small thumbnail record.
 * EncodeTexture cuts the levels into pieces of block rows, which threads claim from one atomic
 * counter, while the calling thread makes each level from the one before. A second atomic counter
 * says how many levels are ready, and a piece waits until its level is. Pieces write to separate
 * byte ranges of a buffer sized beforehand, so the output needs no lock. The thumbnail is cut from
 * the encoded bytes once all threads have joined.
 */
#include "encode.h"

#include <string.h>

#include <algorithm>
#include <atomic>
#include <thread>

#define STB_DXT_STATIC
#define STB_DXT_IMPLEMENTATION
#include <stb/stb_dxt.h>
#define STB_IMAGE_RESIZE_STATIC
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb/stb_image_resize.h>

#include "encoding.h"

namespace texdb {

namespace {

// The zero strides mean rows packed without padding. Alpha is channel 3 and, with no flags given,
// is taken as not premultiplied, so clear texels do not bleed their colour into the smaller level.
void Resize(const uint8_t* in, int w, int h, uint8_t* out, int ow, int oh) {
    stbir_resize(in, w, h, 0, out, ow, oh, 0, STBIR_TYPE_UINT8, 4, 3, 0, STBIR_EDGE_WRAP, STBIR_EDGE_CLAMP,
                 STBIR_FILTER_DEFAULT, STBIR_FILTER_DEFAULT, STBIR_COLORSPACE_SRGB, nullptr);
}

// Block rows [first, last) of a level into `out`; a level narrower or lower than 4 repeats its
// edge texels to fill the block.
void EncodeRows(uint16_t encoding, const uint8_t* rgba, int w, int h, int first, int last, uint8_t* out) {
    // Rounding up keeps a partial block: a level 5 texels wide takes 2 blocks.
    const int across = (w + 3) / 4, bytes = encoding == kDxt1 ? 8 : 16;
    uint8_t block[64];
    for (int by = first; by < last; by++) {
        for (int bx = 0; bx < across; bx++) {
            for (int y = 0; y < 4; y++) {
                for (int x = 0; x < 4; x++) {
                    // At a width of 2, the columns 0 to 3 of the block read texels 0, 1, 1, 1.
                    int sx = std::min(bx * 4 + x, w - 1), sy = std::min(by * 4 + y, h - 1);
                    memcpy(block + (y * 4 + x) * 4, rgba + ((size_t)sy * w + sx) * 4, 4);
                    if (encoding == kDxt1) block[(y * 4 + x) * 4 + 3] = 255;
                }
            }
            // The offset counts from the start of the level, not of the piece, so all pieces of a
            // level are given the same `out`.
            stb_compress_dxt_block(out + ((size_t)by * across + bx) * bytes, block, encoding == kDxt5,
                                   STB_DXT_HIGHQUAL);
        }
    }
}

// One piece of work: block rows of one level.
struct Piece {
    // `last` is one past the end. The unit is 4 pixel rows for RGBA8888 too, though it has no
    // blocks.
    int level, first, last;
};

}  // namespace

bool HasAlpha(const uint8_t* rgba, int width, int height) {
    const size_t n = (size_t)width * height;
    for (size_t i = 0; i < n; i++)
        if (rgba[i * 4 + 3] != 255) return true;
    return false;
}

std::vector<uint8_t> ResizePicture(const uint8_t* rgba, int width, int height, int toWidth, int toHeight) {
    std::vector<uint8_t> out((size_t)toWidth * toHeight * 4);
    Resize(rgba, width, height, out.data(), toWidth, toHeight);
    return out;
}

void EncodeTexture(const uint8_t* rgba, int width, int height, uint16_t encoding, uint16_t hash16, int threads,
                   EncodedTexture* out) {
    const int levels = LevelCount((uint32_t)width, (uint32_t)height, true);
    Record& full = out->full;
    full = Record();
    full.hash16 = hash16;
    full.encoding = encoding;
    full.width = (uint16_t)width;
    full.height = (uint16_t)height;
    full.mips = true;
    // The buffer gets its final size before any thread starts; growing it later would move it
    // under the threads that write into it.
    full.pixels.assign((size_t)TotalSize(encoding, width, height, true), 0);

    // The chain's pictures (level 0 is the caller's), made one after the other by the first
    // thread, while the others compress the levels made so far; then it compresses too.
    std::vector<std::vector<uint8_t>> chain((size_t)levels);
    // Both vectors are sized up front, so that the mip thread can fill one entry while others read
    // earlier ones.
    std::vector<const uint8_t*> pictures((size_t)levels);
    pictures[0] = rgba;
    std::atomic<int> made{1};
    std::vector<Piece> pieces;
    for (int i = 0; i < levels; i++) {
        const int rows = ((int)LevelSide(height, i) + 3) / 4;
        // Pieces of about 64 block rows of the widest level, so that threads share the work evenly.
        const int step = std::max(1, 64 * ((width + 3) / 4) / (((int)LevelSide(width, i) + 3) / 4));
        // For 1024x1024, level 0 is 256 blocks wide and has 256 block rows, so the step is 64 and
        // it makes 4 pieces; level 1 is 128 wide, so its step is 128 and it is a single piece.
        for (int r = 0; r < rows; r += step) pieces.push_back({i, r, std::min(rows, r + step)});
    }
    std::atomic<size_t> next{0};
    auto compress = [&] {
        // Each index goes to one thread, and the pieces lie in level order, so the levels that are
        // ready first are claimed first.
        for (size_t p; (p = next++) < pieces.size();) {
            const Piece& piece = pieces[p];
            while (made.load(std::memory_order_acquire) <= piece.level) std::this_thread::yield();
            const int w = (int)LevelSide(width, piece.level), h = (int)LevelSide(height, piece.level);
            uint8_t* level = full.pixels.data() + LevelOffset(encoding, width, height, piece.level);
            // Pixels are copied as they are. The end is held to the level's height: a level 2 rows
            // high has one block row, which would otherwise run to row 4.
            if (encoding == kRgba8888) {
                const size_t begin = (size_t)piece.first * 4 * w * 4,
                             end = std::min((size_t)piece.last * 4, (size_t)h) * w * 4;
                memcpy(level + begin, pictures[piece.level] + begin, end - begin);
            } else {
                EncodeRows(encoding, pictures[piece.level], w, h, piece.first, piece.last, level);
            }
        }
    };
    auto mips = [&] {
        for (int i = 1; i < levels; i++) {
            const int pw = (int)LevelSide(width, i - 1), ph = (int)LevelSide(height, i - 1);
            const int w = (int)LevelSide(width, i), h = (int)LevelSide(height, i);
            chain[i].resize((size_t)w * h * 4);
            Resize(pictures[i - 1], pw, ph, chain[i].data(), w, h);
            pictures[i] = chain[i].data();
            // The release pairs with the acquire in compress: a thread that sees the new count
            // also sees the level's pixels and its pointer. The store must therefore come last.
            made.store(i + 1, std::memory_order_release);
        }
    };
    std::vector<std::thread> helpers;
    for (int t = 1; t < threads; t++) helpers.emplace_back(compress);
    // The chain has to be finished before this thread compresses. With one thread nobody else
    // could make the level that a piece waits for.
    mips();
    compress();
    for (std::thread& t : helpers) t.join();

    // A 4x2 picture has levels 0 to 2, so its thumbnail is level 2, the 1x1 one.
    const int level = std::min(kThumbnailLevel, levels - 1);
    Record& thumb = out->thumb;
    thumb = Record();
    thumb.hash16 = hash16;
    thumb.encoding = encoding;
    thumb.width = (uint16_t)LevelSide(width, level);
    thumb.height = (uint16_t)LevelSide(height, level);
    thumb.mips = false;
    // The level is already compressed in the full record, so its bytes are copied rather than
    // encoded again.
    const uint64_t start = LevelOffset(encoding, width, height, level);
    const uint64_t size = LevelSize(encoding, thumb.width, thumb.height);
    thumb.pixels.assign(full.pixels.begin() + start, full.pixels.begin() + start + size);
}

}  // namespace texdb
