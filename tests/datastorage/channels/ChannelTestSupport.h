#pragma once

// Helpers for the channel tests: a plain row-major image as the reference
// model, and element reads through the tile accessors.

#include "datastorage/channels/DataChannel.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace Pelor::DataStorage::Test {

// A plain width x height image of elements of `size` bytes.
struct Image {
    int w = 0, h = 0, size = 1;
    std::vector<uint8_t> bytes;

    Image(int width, int height, int elementSize)
        : w(width), h(height), size(elementSize), bytes(size_t(width) * height * elementSize, 0)
    {
    }
    uint8_t* at(int x, int y) { return bytes.data() + (size_t(y) * w + x) * size; }
    const uint8_t* at(int x, int y) const { return bytes.data() + (size_t(y) * w + x) * size; }
    unsigned stride() const { return unsigned(w * size); }

    void fill(const IRect& r, const void* value)
    {
        const IRect c = r.intersected(IRect(0, 0, w, h));
        for (int y = c.top; y < c.bottom; ++y)
            for (int x = c.left; x < c.right; ++x)
                std::memcpy(at(x, y), value, size);
    }
};

// Reads one element through a read accessor (independent of getData).
inline void readElement(const DataChannel& ch, int x, int y, void* out)
{
    DataChannel::TileReadOnly r(&ch, ch.tileNumber(x >> 6, y >> 6));
    const auto* p = static_cast<const uint8_t*>(r.data());
    std::memcpy(out, p + (size_t(y & 63) * 64 + size_t(x & 63)) * ch.elementSize(), ch.elementSize());
}

// The whole channel as an image, read through the same accessor as
// readElement, each tile pinned once for its rows (pinned for every
// element, the pins were most of a read).
inline Image readAll(const DataChannel& ch)
{
    Image img(ch.width(), ch.height(), ch.elementSize());
    const size_t element = size_t(ch.elementSize());
    for (int top = 0; top < ch.height(); top += 64)
        for (int left = 0; left < ch.width(); left += 64) {
            DataChannel::TileReadOnly r(&ch, ch.tileNumber(left >> 6, top >> 6));
            const auto* p = static_cast<const uint8_t*>(r.data());
            const size_t columns = size_t(std::min(64, ch.width() - left));
            for (int y = top; y < std::min(top + 64, ch.height()); ++y)
                std::memcpy(img.at(left, y), p + size_t(y - top) * 64 * element, columns * element);
        }
    return img;
}

inline void randomize(Image& img, std::mt19937& rng)
{
    for (auto& b : img.bytes)
        b = uint8_t(rng());
}

// The registry's uniform tile of a value, as a fresh channel holds it.
inline const DataChannel::Tile* uniformTileOf(int type, const void* value)
{
    DataChannel ch(ISize(64, 64), type);
    ch.fillRect(ch.rect(), value);
    return ch.tileAt(0);
}

} // namespace Pelor::DataStorage::Test
