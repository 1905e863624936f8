// The textures of the database the worker plays, as the slot table shows them: each record's
// stored encoding, size, levels and stored size, and a thumbnail decoded from the database (its
// thumbnail record, or the full record's level nearest above the size shown when that is
// smaller), scaled to fit 128x64. A slot's texture is found as the game finds it: by its name's
// 32-bit hash, an affiliate finding its target.
#pragma once

#include <stdint.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "database.h"

namespace studio {

struct SkyTexture {
    std::string name;
    std::string encoding;  // "DXT5", "RGBA8888", ...
    int width = 0, height = 0, levels = 0;
    uint64_t bytes = 0;              // the record's stored size
    std::vector<uint8_t> thumbnail;  // a PNG; empty for an encoding that is not decoded here
};

struct SkyTextures {
    std::string database;              // the txt's path; empty while there is none
    std::vector<SkyTexture> textures;  // one per record, in the records' order
    std::map<uint32_t, size_t> byHash;

    // The texture a lookup of `name` finds; null for none.
    const SkyTexture* Find(const std::string& name) const;
};

// The largest thumbnail.
const int kThumbnailWidth = 128, kThumbnailHeight = 64;

// The textures of `db`, read from `folder`. The thumbnails of the textures not in `fresh` are
// taken from `before` where it has one of the same name and record (a texture kept as it was).
SkyTextures DescribeSky(const texdb::Database& db, const std::string& folder, const SkyTextures* before = nullptr,
                        const std::set<std::string>& fresh = {});

// The thumbnail's pixels of a record pair, `w` by `h` (within 128x64, never larger than level 0);
// false for an encoding that is not decoded here.
bool ThumbnailPixels(const texdb::Record& full, const texdb::Record& thumb, std::vector<uint8_t>* rgba, int* w, int* h);

}  // namespace studio
