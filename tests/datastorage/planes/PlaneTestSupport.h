#pragma once

// Helpers for the plane tests: printing of geometry, pixel masks of regions,
// and planes filled from plain per-channel images.

#include "app/Geometry.h"
#include "datastorage/planes/PixelPlane.h"
#include "datastorage/core/Region.h"
#include "tests/common/GeometryPrint.h"
#include "tests/datastorage/channels/ChannelTestSupport.h"

#include <ostream>
#include <vector>

namespace Pelor::DataStorage::Test {

// A boolean pixel mask of width x height.
struct PixelMask {
    int w, h;
    std::vector<char> bits;
    PixelMask(int width, int height) : w(width), h(height), bits(size_t(width) * height, 0) {}
    void set(const IRect& r, char v)
    {
        const IRect c = r.intersected(IRect(0, 0, w, h));
        for (int y = c.top; y < c.bottom; ++y)
            for (int x = c.left; x < c.right; ++x)
                bits[size_t(y) * w + x] = v;
    }
    friend bool operator==(const PixelMask& a, const PixelMask& b) { return a.bits == b.bits; }
};

inline PixelMask maskOf(const Region& region, int w, int h)
{
    PixelMask m(w, h);
    for (const IRect& r : region.rects())
        m.set(r, 1);
    return m;
}

// Whether no two rectangles of the region overlap.
inline bool isDisjoint(const Region& region)
{
    const auto& rs = region.rects();
    for (size_t i = 0; i < rs.size(); ++i)
        for (size_t j = i + 1; j < rs.size(); ++j)
            if (rs[i].intersects(rs[j]))
                return false;
    return true;
}

// Writes a random image into every channel of the plane; returns the images
// by channel id (empty images for absent ids).
inline std::vector<Image> randomizePlane(PixelPlane& plane, std::mt19937& rng)
{
    std::vector<Image> images;
    for (int id = 0; id < PixelPlane::kSlots; ++id) {
        DataChannel* ch = plane.channelForWrite(id);
        if (!ch) {
            images.emplace_back(0, 0, 1);
            continue;
        }
        Image img(ch->width(), ch->height(), ch->elementSize());
        randomize(img, rng);
        if (ch->elementType() == ElementType::Float)
            for (int y = 0; y < img.h; ++y)
                for (int x = 0; x < img.w; ++x) {
                    const float v = float(rng() % 1000) / 999.0f;
                    std::memcpy(img.at(x, y), &v, 4);
                }
        setData(*ch, ch->rect(), img.bytes.data(), img.stride());
        images.push_back(std::move(img));
    }
    return images;
}

} // namespace Pelor::DataStorage::Test
