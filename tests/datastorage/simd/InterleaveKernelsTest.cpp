// The byte gather and scatter between interleaved pixels and a plain run:
// every step, channel offset and count up to past six groups against a plain
// loop, in buffers that end at the last pixel's own byte (so a read or write
// past it shows under the address sanitizer), and the plane transfers that
// use them giving the same planes and buffers with and without the kernels.

#include "datastorage/planes/PixelPlane.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "datastorage/simd/InterleaveKernels.h"
#include "datastorage/simd/SimdLevel.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

namespace InterleaveKernelsTestFile {

namespace {

using namespace Pelor;
using namespace Pelor::DataStorage;

std::vector<uint8_t> randomBytes(size_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (uint8_t& b : v)
        b = uint8_t(rng());
    return v;
}

TEST(InterleaveKernels, GatherAndScatterMatchAPlainLoop)
{
    if (!Simd::hasSSSE3())
        GTEST_SKIP() << "no SSSE3 on this processor";
    uint32_t seed = 1;
    for (int step = 2; step <= 4; ++step)
        for (int channel = 0; channel < step; ++channel)
            for (int count = 1; count <= 100; ++count) {
                // The pixels up to the channel's byte of the last one.
                const size_t bytes = size_t(count - 1) * size_t(step) + size_t(channel) + 1;
                const std::vector<uint8_t> pixels = randomBytes(bytes, seed++);
                const uint8_t* src = pixels.data() + channel;

                std::vector<uint8_t> run(size_t(count), 0xAB);
                const int n = Simd::gatherBytes(step, count, run.data(), src);
                ASSERT_EQ(n, count < 17 ? 0 : (count - 1) / 16 * 16);
                for (int x = 0; x < n; ++x)
                    ASSERT_EQ(run[size_t(x)], src[size_t(x) * size_t(step)])
                        << "gather step " << step << " channel " << channel << " count " << count << " x " << x;
                for (int x = n; x < count; ++x)
                    ASSERT_EQ(run[size_t(x)], 0xAB) << "past the groups nothing is written";

                const std::vector<uint8_t> values = randomBytes(size_t(count), seed++);
                std::vector<uint8_t> scattered = pixels;
                ASSERT_EQ(Simd::scatterBytes(step, count, scattered.data() + channel, values.data()), n);
                for (size_t b = 0; b < bytes; ++b) {
                    const bool ours = b >= size_t(channel) && (b - size_t(channel)) % size_t(step) == 0 &&
                                      (b - size_t(channel)) / size_t(step) < size_t(n);
                    ASSERT_EQ(scattered[b], ours ? values[(b - size_t(channel)) / size_t(step)] : pixels[b])
                        << "scatter step " << step << " channel " << channel << " count " << count << " byte " << b;
                }
            }
    std::vector<uint8_t> any(64);
    EXPECT_EQ(Simd::gatherBytes(5, 40, any.data(), any.data()), 0) << "other steps are left to the caller";
    EXPECT_EQ(Simd::scatterBytes(1, 40, any.data(), any.data()), 0);
}

TEST(InterleaveKernels, WholePixelSplitAndJoinMatchAPlainLoop)
{
    if (!Simd::hasSSSE3())
        GTEST_SKIP() << "no SSSE3 on this processor";
    uint32_t seed = 7;
    for (int step = 2; step <= 4; ++step)
        for (int count = 1; count <= 100; ++count) {
            // Exactly the pixels: a byte read or written past them shows
            // under the address sanitizer.
            const std::vector<uint8_t> pixels = randomBytes(size_t(count) * size_t(step), seed++);
            std::vector<std::vector<uint8_t>> runs(size_t(step), std::vector<uint8_t>(size_t(count), 0xAB));
            uint8_t* dst[4] = {};
            for (int k = 0; k < step; ++k)
                dst[k] = k == 1 && step == 4 ? nullptr : runs[size_t(k)].data(); // one channel left out
            const int n = Simd::splitBytes(step, count, dst, pixels.data());
            ASSERT_EQ(n, count / 16 * 16);
            for (int k = 0; k < step; ++k)
                for (int x = 0; x < count; ++x)
                    ASSERT_EQ(runs[size_t(k)][size_t(x)], dst[k] && x < n ? pixels[size_t(x * step + k)] : 0xAB)
                        << "split step " << step << " count " << count << " channel " << k << " x " << x;

            std::vector<std::vector<uint8_t>> sources;
            const uint8_t* src[4] = {};
            for (int k = 0; k < step; ++k) {
                sources.push_back(randomBytes(size_t(count), seed++));
                src[k] = sources.back().data();
            }
            std::vector<uint8_t> joined(size_t(count) * size_t(step), 0xCD);
            ASSERT_EQ(Simd::joinBytes(step, count, joined.data(), src), n);
            for (int b = 0; b < count * step; ++b)
                ASSERT_EQ(joined[size_t(b)], b / step < n ? src[b % step][b / step] : 0xCD)
                    << "join step " << step << " count " << count << " byte " << b;
        }
    std::vector<uint8_t> any(64);
    uint8_t* d[4] = {any.data(), any.data(), any.data(), any.data()};
    const uint8_t* s[4] = {any.data(), any.data(), any.data(), any.data()};
    EXPECT_EQ(Simd::splitBytes(5, 40, d, any.data()), 0);
    EXPECT_EQ(Simd::joinBytes(1, 40, any.data(), s), 0);
}

// Interleaved RGB, RGBA and grey-alpha rows into planes of odd sizes and
// back, with the kernels and on the scalar loops: identical planes and
// buffers, and the round trip gives the bytes back.
TEST(InterleaveKernels, PlaneTransfersAreTheSameWithAndWithoutKernels)
{
    namespace Id = ChannelId;
    const struct {
        ChannelSet set;
        int channels;
        PixelFormat format;
    } layouts[] = {
        {0x1c, 3, PixelFormat({Id::Red, Id::Green, Id::Blue}, -1)},
        {0x201c, 4, PixelFormat({Id::Red, Id::Green, Id::Blue, Id::Alpha}, -1)},
        {0x2002, 2, PixelFormat({Id::Gray, Id::Alpha}, -1)},
        // File orders: blue first, and a byte that no channel takes.
        {0x1c, 3, PixelFormat({Id::Blue, Id::Green, Id::Red}, -1)},
        {0x201c, 4, PixelFormat({Id::Blue, Id::Green, Id::Red, Id::Alpha}, -1)},
    };
    uint32_t seed = 99;
    for (const auto& layout : layouts) {
        const ISize size(203, 71);
        const int rowBytes = size.w * layout.channels;
        const std::vector<uint8_t> pixels = randomBytes(size_t(rowBytes) * size_t(size.h), seed++);
        PixelPlane vector(layout.set, -1, size), scalar(layout.set, -1, size);
        const PixelFormat& format = layout.format;
        setData(vector, vector.rect(), pixels.data(), unsigned(rowBytes), format);
        {
            Simd::ScalarOnlyScope scalarOnly;
            setData(scalar, scalar.rect(), pixels.data(), unsigned(rowBytes), format);
        }
        std::vector<uint8_t> back(pixels.size()), backScalar(pixels.size());
        getData(vector, vector.rect(), back.data(), unsigned(rowBytes), format);
        {
            Simd::ScalarOnlyScope scalarOnly;
            getData(scalar, scalar.rect(), backScalar.data(), unsigned(rowBytes), format);
        }
        EXPECT_EQ(back, pixels) << layout.channels << " channels";
        EXPECT_EQ(backScalar, pixels) << layout.channels << " channels";
        // A part of the plane at an odd place, read both ways.
        const IRect part(37, 5, 180, 66);
        const int partBytes = part.width() * layout.channels;
        std::vector<uint8_t> a(size_t(partBytes) * size_t(part.height())), b(a.size());
        getData(vector, part, a.data(), unsigned(partBytes), format);
        {
            Simd::ScalarOnlyScope scalarOnly;
            getData(vector, part, b.data(), unsigned(partBytes), format);
        }
        EXPECT_EQ(a, b);
        for (int y = 0; y < part.height(); ++y)
            for (int k = 0; k < partBytes; ++k)
                ASSERT_EQ(a[size_t(y * partBytes + k)],
                          pixels[size_t((part.top + y) * rowBytes + part.left * layout.channels + k)]);
    }
}

// Writing part of a plane keeps the rest of the tiles it touches, also the
// shared uniform ones; whole tiles are written over; reading spreads uniform
// tiles; a byte no channel takes keeps what the buffer held.
TEST(InterleaveKernels, PartialTransfersKeepTheRestAndSpreadUniformTiles)
{
    namespace Id = ChannelId;
    const ISize size(200, 150);
    const PixelFormat withGap({Id::Red, Id::Green, Id::Blue, 0}, -1);
    const std::vector<uint8_t> base = randomBytes(size_t(size.w) * size.h * 4, 5);
    const std::vector<uint8_t> update = randomBytes(size_t(size.w) * size.h * 4, 6);
    const IRect part(10, 3, 190, 140);
    std::vector<uint8_t> results[2];
    for (int pass = 0; pass < 2; ++pass) {
        std::unique_ptr<Simd::ScalarOnlyScope> scalar(pass ? new Simd::ScalarOnlyScope : nullptr);
        PixelPlane plane(0x1c, -1, size);
        setData(plane, plane.rect(), base.data(), unsigned(size.w * 4), withGap);
        const uint8_t seven = 7;
        plane.channelForWrite(Id::Green)->fillRect(IRect(64, 64, 128, 128), &seven);
        PixelPlane shared(plane);
        setData(plane, part, update.data(), unsigned(part.width() * 4), withGap);
        std::vector<uint8_t> out(base.size(), 0xEE);
        getData(plane, plane.rect(), out.data(), unsigned(size.w * 4), withGap);
        // The copy that shared the tiles still holds the first content.
        std::vector<uint8_t> before(base.size(), 0xEE);
        getData(shared, shared.rect(), before.data(), unsigned(size.w * 4), withGap);
        for (int y = 0; y < size.h; ++y)
            for (int x = 0; x < size.w; ++x)
                for (int k = 0; k < 4; ++k) {
                    const size_t i = (size_t(y) * size.w + x) * 4 + k;
                    const bool inside = part.contains(IPoint(x, y));
                    const bool seventh = k == 1 && x >= 64 && x < 128 && y >= 64 && y < 128;
                    const uint8_t first = k == 3 ? 0xEE : seventh ? 7 : base[i];
                    ASSERT_EQ(before[i], first) << x << "," << y << " channel " << k;
                    const uint8_t now =
                        k == 3 ? 0xEE
                               : inside ? update[(size_t(y - part.top) * part.width() + (x - part.left)) * 4 + k]
                                        : first;
                    ASSERT_EQ(out[i], now) << x << "," << y << " channel " << k << " pass " << pass;
                }
        // Whole pixels without the gap, the uniform tile spread.
        std::vector<uint8_t> rgb(size_t(size.w) * size.h * 3);
        getData(plane, plane.rect(), rgb.data(), 0, PixelFormat({Id::Red, Id::Green, Id::Blue}, -1));
        for (size_t p = 0; p < size_t(size.w) * size.h; ++p)
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(rgb[p * 3 + k], out[p * 4 + k]) << "pixel " << p << " channel " << k;
        results[pass] = out;
    }
    EXPECT_EQ(results[0], results[1]);
}

TEST(InterleaveKernels, WholePixelRowsSplitEveryPixelOfEveryRow)
{
    if (!Simd::hasSSSE3())
        GTEST_SKIP() << "no SSSE3 on this processor";
    uint32_t seed = 11;
    for (int step = 2; step <= 4; ++step)
        for (const int width : {1, 15, 16, 17, 33, 64})
            for (const int height : {1, 3}) {
                // Source rows padded by a few bytes; destination rows 64 apart
                // with room that must stay as it was.
                const size_t srcStride = size_t(width * step + 5);
                const std::vector<uint8_t> pixels = randomBytes(srcStride * size_t(height), seed++);
                std::vector<std::vector<uint8_t>> planes(size_t(step), std::vector<uint8_t>(64 * size_t(height), 0xAB));
                uint8_t* dst[4] = {};
                for (int k = 0; k < step; ++k)
                    dst[k] = k == 0 && step == 3 ? nullptr : planes[size_t(k)].data(); // one channel left out
                ASSERT_TRUE(Simd::splitPixelRows(step, width, height, dst, 64, pixels.data(), srcStride));
                for (int k = 0; k < step; ++k)
                    for (int y = 0; y < height; ++y)
                        for (int x = 0; x < 64; ++x)
                            ASSERT_EQ(planes[size_t(k)][size_t(y * 64 + x)],
                                      dst[k] && x < width ? pixels[size_t(y) * srcStride + size_t(x * step + k)] : 0xAB)
                                << "step " << step << " width " << width << " channel " << k << " at " << x << ","
                                << y;
            }
    std::vector<uint8_t> any(64, 0x5A);
    uint8_t* d[4] = {any.data(), nullptr, nullptr, nullptr};
    EXPECT_FALSE(Simd::splitPixelRows(5, 4, 1, d, 64, any.data(), 20));
    EXPECT_EQ(any, std::vector<uint8_t>(64, 0x5A));
}

} // namespace

} // namespace InterleaveKernelsTestFile
