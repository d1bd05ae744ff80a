/*
 * Compares three pixel filling functions, for a row, a strided block and one channel of wider
 * pixels, with byte-by-byte models of their results. Each buffer starts out full of a guard byte
 * and is checked to its end afterwards, so a missing write and a stray write both fail. The source
 * pixels come from one helper whose bytes differ from each other and from the guard, which also
 * shows copies that start at the wrong byte.
 */
#include "app/PixelFill.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace PixelFillTestFile {

namespace {

constexpr uint8_t kGuard = 0xA5;

std::vector<uint8_t> pixelOfSize(int size)
{
    std::vector<uint8_t> p(static_cast<size_t>(size));
    // Bytes rise by 7 from 0x10, so size 3 gives 0x10, 0x17, 0x1E. At size 16, the largest used
    // here, the last byte is 0x79, still below the guard 0xA5.
    for (int i = 0; i < size; ++i)
        p[size_t(i)] = uint8_t(0x10 + i * 7);
    return p;
}

class FillPixelRowSizes : public ::testing::TestWithParam<int> {};

// Every pixel size and count: exactly count copies in order, nothing beyond.
TEST_P(FillPixelRowSizes, WritesCountCopiesAndNothingElse)
{
    const int size = GetParam();
    const std::vector<uint8_t> pixel = pixelOfSize(size);
    for (int count : {-1, 0, 1, 2, 3, 4, 5, 7, 8, 15, 16, 17, 31, 33, 64, 100}) {
        for (int offset : {0, 1, 3}) { // unaligned destinations too
            // Room for 100 copies, one more pixel and 16 bytes. With size 4, offset 1 and count
            // 100, bytes 1 to 400 are written and the last 20 must keep the guard.
            std::vector<uint8_t> buf(size_t(offset + size * 101 + 16), kGuard);
            fillPixelRow(buf.data() + offset, pixel.data(), size, count);
            const int n = count > 0 ? count : 0;
            for (size_t i = 0; i < buf.size(); ++i) {
                // Signed, so that bytes ahead of the offset give a negative value and expect the
                // guard. With size 3 and offset 1, byte 5 gives 4 and expects pixel[1].
                long rel = long(i) - offset;
                uint8_t expected = (rel >= 0 && rel < long(n) * size) ? pixel[size_t(rel % size)] : kGuard;
                ASSERT_EQ(buf[i], expected) << "size " << size << " count " << count << " offset " << offset << " byte " << i;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(PixelSizes, FillPixelRowSizes, ::testing::Values(1, 2, 3, 4, 6, 8, 12, 16));

TEST(FillPixels, StridedRowsLeaveTheGapsUntouched)
{
    for (int size : {1, 2, 3, 4, 8, 12}) {
        const std::vector<uint8_t> pixel = pixelOfSize(size);
        // Size 4 gives a stride of 43: bytes 36 to 42 of every row, the last one included, must
        // stay untouched.
        const int width = 9, height = 5, stride = size * width + 7;
        std::vector<uint8_t> buf(size_t(stride * height), kGuard);
        fillPixels(buf.data(), pixel.data(), size, width, height, stride);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < stride; ++x) {
                uint8_t expected = x < size * width ? pixel[size_t(x % size)] : kGuard;
                ASSERT_EQ(buf[size_t(y * stride + x)], expected) << "size " << size << " at " << x << "," << y;
            }
    }
}

TEST(FillPixels, ContiguousBlockAndEmptyBlocks)
{
    const std::vector<uint8_t> pixel = pixelOfSize(4);
    std::vector<uint8_t> buf(4 * 6 * 3 + 4, kGuard);
    // The stride 24 equals 4 * 6, so the rows touch and form one run of 72 bytes with a tail of
    // four.
    fillPixels(buf.data(), pixel.data(), 4, 6, 3, 24);
    for (size_t i = 0; i < 72; ++i)
        ASSERT_EQ(buf[i], pixel[i % 4]);
    for (size_t i = 72; i < buf.size(); ++i)
        ASSERT_EQ(buf[i], kGuard);

    std::vector<uint8_t> untouched(64, kGuard);
    // A zero width, a zero height and a negative width must each write nothing.
    fillPixels(untouched.data(), pixel.data(), 4, 0, 3, 16);
    fillPixels(untouched.data(), pixel.data(), 4, 4, 0, 16);
    fillPixels(untouched.data(), pixel.data(), 4, -2, 3, 16);
    for (uint8_t b : untouched)
        ASSERT_EQ(b, kGuard);
}

struct ChannelCase {
    int valueSize, pixelStride, channelOffset;
};

class FillPixelChannelCases : public ::testing::TestWithParam<ChannelCase> {};

TEST_P(FillPixelChannelCases, ChangesOnlyTheChannelBytes)
{
    const ChannelCase c = GetParam();
    const std::vector<uint8_t> value = pixelOfSize(c.valueSize);
    const int width = 19, height = 3, rowStride = c.pixelStride * width + 5;
    std::vector<uint8_t> buf(size_t(rowStride * height), kGuard);
    fillPixelChannel(buf.data() + c.channelOffset, value.data(), c.valueSize, width, height, c.pixelStride, rowStride);
    for (int y = 0; y < height; ++y)
        for (int b = 0; b < rowStride; ++b) {
            // For the case {2, 8, 2}, byte 11 lies in pixel 1 at channel byte 1. The five padding
            // bytes give x = 19, which the test against the width rules out.
            int x = b / c.pixelStride, inPixel = b % c.pixelStride - c.channelOffset;
            bool inChannel = x < width && inPixel >= 0 && inPixel < c.valueSize;
            uint8_t expected = inChannel ? value[size_t(inPixel)] : kGuard;
            ASSERT_EQ(buf[size_t(y * rowStride + b)], expected) << "row " << y << " byte " << b;
        }
}

INSTANTIATE_TEST_SUITE_P(Layouts, FillPixelChannelCases, ::testing::Values(
    ChannelCase{1, 4, 0}, ChannelCase{1, 4, 3}, ChannelCase{2, 8, 2}, ChannelCase{4, 16, 4},
    ChannelCase{8, 24, 8}, ChannelCase{3, 6, 3}, ChannelCase{4, 4, 0}, ChannelCase{12, 16, 4}));

} // namespace

} // namespace PixelFillTestFile
