// Thumbnails are scaled with a box filter, each texel's colour weighted by its alpha.
#include "sky_textures.h"

#include <algorithm>

#include "encoding.h"
#include "name_hash.h"
#include "pixels.h"
#include "png_file.h"

namespace studio {

namespace {

// The size of the thumbnail of a w x h picture: fitted into 128x64, its sides' ratio kept.
void Fit(int w, int h, int* tw, int* th) {
    // The 1.0 keeps a small picture at its own size, and the smaller ratio keeps both sides inside
    // the limit: 1024x256 gives min(0.125, 0.25) = 0.125, so 128x32. A very flat picture would
    // round to nothing (1024x1 gives 0 rows), hence the floor of 1 on each side.
    const double scale = std::min(1.0, std::min((double)kThumbnailWidth / w, (double)kThumbnailHeight / h));
    *tw = std::max(1, (int)(w * scale + 0.5));
    *th = std::max(1, (int)(h * scale + 0.5));
}

// The record and level to scale the thumbnail from: the thumbnail record when it is large enough,
// else the smallest level of the full record that is.
bool Source(const texdb::Record& full, const texdb::Record& thumb, int tw, int th, const texdb::Record** record,
            int* level) {
    // Both sides must reach the target, so that the scaling only ever shrinks.
    if (texdb::CanDecode(thumb.encoding) && thumb.width >= tw && thumb.height >= th) {
        *record = &thumb;
        *level = 0;
        return true;
    }
    if (!texdb::CanDecode(full.encoding)) return false;
    *record = &full;
    *level = 0;
    const int levels = texdb::LevelCount(full.width, full.height, full.mips);
    // Stops at the last level that still covers the target on both sides. For 1024x512 shown at
    // 128x64, with sides halving per level, that is level 3, which then needs no scaling.
    while (*level + 1 < levels && (int)texdb::LevelSide(full.width, *level + 1) >= tw &&
           (int)texdb::LevelSide(full.height, *level + 1) >= th)
        ++*level;
    return true;
}

// Each target texel averages its own box of source texels. The integer bounds leave no gap between
// boxes: 5 texels into 2 gives 0 to 2 and 2 to 5. The max with y0 + 1 or x0 + 1 keeps a box from
// being empty, which would divide by zero.
std::vector<uint8_t> Scale(const std::vector<uint8_t>& rgba, int w, int h, int tw, int th) {
    std::vector<uint8_t> out((size_t)tw * th * 4);
    for (int y = 0; y < th; y++) {
        const int y0 = y * h / th, y1 = std::max(y0 + 1, (y + 1) * h / th);
        for (int x = 0; x < tw; x++) {
            const int x0 = x * w / tw, x1 = std::max(x0 + 1, (x + 1) * w / tw);
            double c[3] = {0, 0, 0}, alpha = 0;
            for (int sy = y0; sy < y1; sy++) {
                for (int sx = x0; sx < x1; sx++) {
                    const uint8_t* p = &rgba[((size_t)sy * w + sx) * 4];
                    // Weighting keeps the hidden colour of clear texels out of the edges: opaque
                    // white beside clear black gives 65025 / 255 = 255, still white, with alpha
                    // 128.
                    for (int i = 0; i < 3; i++) c[i] += p[i] * (double)p[3];
                    alpha += p[3];
                }
            }
            uint8_t* q = &out[((size_t)y * tw + x) * 4];
            const int n = (y1 - y0) * (x1 - x0);
            for (int i = 0; i < 3; i++) q[i] = alpha > 0 ? (uint8_t)(c[i] / alpha + 0.5) : 0;
            q[3] = (uint8_t)(alpha / n + 0.5);
        }
    }
    return out;
}

}  // namespace

// The value found is used directly as a position in textures, so the vector must stay in the
// records' order. The pointer lives only as long as this object's vector is unchanged.
const SkyTexture* SkyTextures::Find(const std::string& name) const {
    auto it = byHash.find(texdb::NameHash(name));
    return it == byHash.end() ? nullptr : &textures[it->second];
}

bool ThumbnailPixels(const texdb::Record& full, const texdb::Record& thumb, std::vector<uint8_t>* rgba, int* w,
                     int* h) {
    // The size is set before anything can fail, so the caller gets it even with a false return.
    Fit(full.width, full.height, w, h);
    const texdb::Record* record = nullptr;
    int level = 0, sw = 0, sh = 0;
    std::vector<uint8_t> pixels;
    if (!Source(full, thumb, *w, *h, &record, &level) || !texdb::DecodeLevel(*record, level, &pixels, &sw, &sh))
        return false;
    *rgba = sw == *w && sh == *h ? std::move(pixels) : Scale(pixels, sw, sh, *w, *h);
    return true;
}

SkyTextures DescribeSky(const texdb::Database& db, const std::string& folder, const SkyTextures* before,
                        const std::set<std::string>& fresh) {
    SkyTextures out;
    out.database = texdb::PartPath(folder, db.name, texdb::Part::kTxt);
    out.byHash = texdb::RecordsByHash(db);
    for (size_t i = 0; i < db.txt.entries.size(); i++) {
        const int k = db.RecordOf(i);
        // An entry without a record of its own gets no texture here; byHash serves its name.
        if (k < 0) continue;
        const texdb::Record& full = db.full[(size_t)k];
        SkyTexture t;
        t.name = db.txt.entries[i].name;
        t.encoding = texdb::EncodingName(full.encoding);
        t.width = full.width;
        t.height = full.height;
        t.levels = texdb::LevelCount(full.width, full.height, full.mips);
        t.bytes = texdb::StoredSize(full);
        // The lookup goes by hash and can return a texture of another name, so the name is
        // compared again below. Equal size and encoding do not prove equal pixels: a texture
        // encoded anew must be named in fresh, or its old thumbnail stays.
        const SkyTexture* kept = before && !fresh.count(t.name) ? before->Find(t.name) : nullptr;
        if (kept && kept->name == t.name && kept->encoding == t.encoding && kept->width == t.width &&
            kept->height == t.height && kept->bytes == t.bytes) {
            t.thumbnail = kept->thumbnail;
        } else {
            std::vector<uint8_t> rgba;
            int w = 0, h = 0;
            if (ThumbnailPixels(full, db.thumbs[(size_t)k], &rgba, &w, &h))
                common::EncodePng(rgba.data(), w, h, &t.thumbnail);
        }
        out.textures.push_back(std::move(t));
    }
    return out;
}

}  // namespace studio
