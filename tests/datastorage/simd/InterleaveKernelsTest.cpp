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

// Interleaved RGB, RGBA and grey-alpha rows into planes of odd sizes and
// back, with the kernels and on the scalar loops: identical planes and
// buffers, and the round trip gives the bytes back.
TEST(InterleaveKernels, PlaneTransfersAreTheSameWithAndWithoutKernels)
{
    const struct {
        ChannelSet set;
        int channels;
    } layouts[] = {{0x1c, 3}, {0x201c, 4}, {0x2002, 2}};
    uint32_t seed = 99;
    for (const auto& layout : layouts) {
        const ISize size(203, 71);
        const int rowBytes = size.w * layout.channels;
        const std::vector<uint8_t> pixels = randomBytes(size_t(rowBytes) * size_t(size.h), seed++);
        PixelPlane vector(layout.set, -1, size), scalar(layout.set, -1, size);
        const PixelFormat format = vector.pixelFormat(layout.set);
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

} // namespace

} // namespace InterleaveKernelsTestFile
