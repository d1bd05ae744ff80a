#pragma once

// Helpers for the processing tests: channels kept in step with a plain image
// model, random content with uniform tiles, random regions, and a per-pixel
// model of what a driver run computes.

#include "datastorage/channels/DataChannel.h"
#include "datastorage/core/Region.h"
#include "datastorage/processing/TileDrivers.h"
#include "tests/datastorage/channels/ChannelTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

namespace Pelor::DataStorage::Test {

inline int elementSizeOf(int type)
{
    return type == -1 ? 1 : type == -2 ? 2 : type == -3 ? 4 : 8;
}

template <class T>
T load(const Image& img, int x, int y)
{
    T v;
    std::memcpy(&v, img.at(x, y), sizeof v);
    return v;
}

template <class T>
void store(Image& img, int x, int y, T v)
{
    std::memcpy(img.at(x, y), &v, sizeof v);
}

// A channel and the image that models it.
struct Model {
    int type = -1;
    DataChannel channel;
    Image image;

    Model(const ISize& size, int t) : type(t), channel(size, t), image(size.w, size.h, elementSizeOf(t)) {}

    void sync() { setData(channel, channel.rect(), image.bytes.data(), image.stride()); }
    // Fills a rectangle in both; a whole tile becomes a uniform tile.
    void fill(const IRect& r, const void* value)
    {
        image.fill(r, value);
        channel.fillRect(r, value);
    }
};

// One random sample of a type: 8- and 16-bit over their whole range, float
// mostly in 0..1 with some values outside and some exact 0, 1 and halves.
inline void randomSample(int type, std::mt19937& rng, void* out)
{
    switch (type) {
    case -1: {
        const uint8_t v = uint8_t(rng());
        std::memcpy(out, &v, 1);
        break;
    }
    case -2: {
        const uint16_t v = uint16_t(rng());
        std::memcpy(out, &v, 2);
        break;
    }
    default: {
        float v;
        const unsigned pick = rng() % 16;
        if (pick == 0)
            v = 0.0f;
        else if (pick == 1)
            v = 1.0f;
        else if (pick == 2)
            v = -0.25f + float(rng() % 7) * 0.25f; // -0.25 .. 1.25
        else
            v = float(rng() % 1000001) / 1000000.0f;
        std::memcpy(out, &v, 4);
        break;
    }
    }
}

// The full value of a type as bytes.
inline void fullSample(int type, void* out)
{
    const uint8_t f8 = 255;
    const uint16_t f16 = 65535;
    const float f = 1.0f;
    std::memcpy(out, type == -1 ? static_cast<const void*>(&f8) : type == -2 ? static_cast<const void*>(&f16) : &f,
                size_t(elementSizeOf(type)));
}

// Random content; about `uniformShare` of the tiles (inside the channel)
// become uniform: zero, full or a random value.
inline Model randomModel(const ISize& size, int type, std::mt19937& rng, double uniformShare = 0.35)
{
    Model m(size, type);
    const int es = m.image.size;
    for (int y = 0; y < size.h; ++y)
        for (int x = 0; x < size.w; ++x)
            randomSample(type, rng, m.image.at(x, y));
    m.sync();
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    const ISize tiles = m.channel.sizeInTiles();
    for (int ty = 0; ty < tiles.h; ++ty) {
        for (int tx = 0; tx < tiles.w; ++tx) {
            if (chance(rng) >= uniformShare)
                continue;
            uint8_t value[8] = {};
            const unsigned pick = rng() % 3;
            if (pick == 1)
                fullSample(type, value);
            else if (pick == 2)
                randomSample(type, rng, value);
            m.fill(IRect(tx * 64, ty * 64, tx * 64 + 64, ty * 64 + 64), value);
        }
    }
    (void)es;
    return m;
}

// A region of a few random rectangles, not aligned to tiles, reaching up to
// `margin` beyond the area (0, 0, w, h) on every side.
inline Region randomRegion(int w, int h, int count, int margin, std::mt19937& rng)
{
    Region region;
    for (int i = 0; i < count; ++i) {
        const int x0 = int(rng() % unsigned(w + 2 * margin)) - margin;
        const int y0 = int(rng() % unsigned(h + 2 * margin)) - margin;
        const int x1 = x0 + 1 + int(rng() % unsigned(w));
        const int y1 = y0 + 1 + int(rng() % unsigned(h));
        region.addRect(IRect(x0, y0, x1, y1));
    }
    return region;
}

// One input of a modelled run.
struct Placed {
    const Model* model;
    IPoint offset;
};

// What a driver run writes, pixel by pixel: `compute(x, y)` at every pixel of
// the region inside the destination and every input's placed rectangle; the
// fill value at the region's other pixels inside the destination when
// fillOutside is set; the rest unchanged. A run that computes no pixel writes
// nothing at all.
inline void modelRun(Image& dst, const Region& region, const std::vector<Placed>& inputs, bool fillOutside,
                     const void* fillValue, const std::function<void(int, int)>& compute)
{
    IRect clip = region.boundingRect().intersected(IRect(0, 0, dst.w, dst.h));
    for (const Placed& p : inputs)
        clip = clip.intersected(IRect(p.offset, p.model->channel.size()));
    if (clip.isEmpty())
        return;
    bool computesAnything = false;
    for (const IRect& r : region.rects())
        computesAnything = computesAnything || r.intersects(clip);
    if (!computesAnything)
        return;
    for (const IRect& r : region.rects()) {
        const IRect inside = r.intersected(IRect(0, 0, dst.w, dst.h));
        for (int y = inside.top; y < inside.bottom; ++y)
            for (int x = inside.left; x < inside.right; ++x) {
                if (clip.contains(x, y))
                    compute(x, y);
                else if (fillOutside)
                    std::memcpy(dst.at(x, y), fillValue, size_t(dst.size));
            }
    }
}

// Element-wise comparison that treats two NaNs of a float image as equal and
// reports the first difference.
inline ::testing::AssertionResult sameImage(const Image& expected, const Image& actual, int type)
{
    if (expected.w != actual.w || expected.h != actual.h)
        return ::testing::AssertionFailure() << "sizes differ";
    for (int y = 0; y < expected.h; ++y)
        for (int x = 0; x < expected.w; ++x) {
            if (std::memcmp(expected.at(x, y), actual.at(x, y), size_t(expected.size)) == 0)
                continue;
            if (type == -3) {
                const float a = load<float>(expected, x, y), b = load<float>(actual, x, y);
                if (std::isnan(a) && std::isnan(b))
                    continue;
                if (a == b) // 0.0 and -0.0
                    continue;
                return ::testing::AssertionFailure() << "at (" << x << ", " << y << "): expected " << a << ", got " << b;
            }
            double a = 0, b = 0;
            if (type == -1) {
                a = load<uint8_t>(expected, x, y);
                b = load<uint8_t>(actual, x, y);
            } else {
                a = load<uint16_t>(expected, x, y);
                b = load<uint16_t>(actual, x, y);
            }
            return ::testing::AssertionFailure() << "at (" << x << ", " << y << "): expected " << a << ", got " << b;
        }
    return ::testing::AssertionSuccess();
}

// Runs the driver of the input count given by the number of sources.
inline void runDriver(BaseDataProcessing* op, ProcessingTarget& dst, const std::vector<ProcessingSource>& in,
                      ProgressData* progress = nullptr)
{
    switch (in.size()) {
    case 1:
        runDataProcessing1(op, dst, in[0], progress);
        break;
    case 2:
        runDataProcessing2(op, dst, in[0], in[1], progress);
        break;
    case 3:
        runDataProcessing3(op, dst, in[0], in[1], in[2], progress);
        break;
    case 4:
        runDataProcessing4(op, dst, in[0], in[1], in[2], in[3], progress);
        break;
    case 5:
        runDataProcessing5(op, dst, in[0], in[1], in[2], in[3], in[4], progress);
        break;
    default:
        FAIL() << "no driver for " << in.size() << " inputs";
    }
}

} // namespace Pelor::DataStorage::Test
