// The storage drawing works in, kept from picture to picture by whoever draws: a fresh
// picture-sized buffer for every pass would cost more in page faults than the drawing itself, and
// some per-pixel values depend only on the picture's size and a few of the view's angles. A
// picture is drawn with one scratch at a time, so each thread that draws has its own.
#pragma once

#include <stddef.h>

#include <utility>
#include <vector>

#include "triangles.h"
#include "view.h"

namespace sim {

// Tables of one value a pixel, each kept with what it was worked out for, the last few of them.
class PixelTables {
public:
    struct Key {
        int width, height;
        float pitch, fovY;  // degrees; a table that does not depend on the pitch keeps 0
        bool operator==(const Key& o) const {
            return width == o.width && height == o.height && pitch == o.pitch && fovY == o.fovY;
        }
    };

    // The table for `key`: kept, or worked out by `make(std::vector<float>*)` into width x height
    // values. It stays valid until the next table is worked out.
    template <typename Make>
    const std::vector<float>& Get(const Key& key, Make make) {
        for (const Table& t : tables_) {
            if (t.key == key) return t.values;
        }
        if (tables_.size() >= kKept) tables_.erase(tables_.begin());
        Table t{key, std::vector<float>((size_t)key.width * key.height)};
        make(&t.values);
        tables_.push_back(std::move(t));
        return tables_.back().values;
    }

private:
    static const size_t kKept = 8;  // a run draws a few sizes
    struct Table {
        Key key;
        std::vector<float> values;
    };
    std::vector<Table> tables_;
};

struct DrawScratch {
    // A pass's vertices in view space and its triangles on screen.
    std::vector<ViewVertex> vertices;
    std::vector<Fan> fans;
    // A pass's nearest surface at each pixel: its view depth (infinite where there is none) and
    // its texture coordinates.
    std::vector<float> depth, us, vs;
    PixelTables rayLengths;  // RayLengths
    PixelTables gradients;   // the sky gradient (FillSky)

    // The length of each pixel's ray before it is made a unit vector: the distance along the ray
    // to a point at view depth 1, as ViewRay works it out. It depends only on the picture's size
    // and field of view.
    const std::vector<float>& RayLengths(const View& view, int width, int height);
};

}  // namespace sim
