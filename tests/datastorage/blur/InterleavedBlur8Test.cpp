// The 8-bit interleaved blur against the double-precision three-box
// reference (rounded as the blur rounds), the copy cases, untouched and
// copied channels, in-place use, the rectangle limit, alpha weighting and
// tiny buffers.

#include "datastorage/blur/FastGaussBlur.h"
#include "datastorage/blur/InterleavedBlur8.h"
#include "datastorage/core/ProgressData.h"
#include "tests/datastorage/blur/ReferenceBlur.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace InterleavedBlur8TestFile {

using namespace Pelor;
using namespace Pelor::DataStorage;

namespace {

// An interleaved 8-bit image whose stride counts pixels, not bytes: with stride 40 and 4 channels,
// sample (1, 2, 3) lies at (2 x 40 + 1) x 4 + 3 = 327. The padding pixels get random bytes too, so
// reading them by mistake changes results.
struct Buffer {
    int w, h, c, stride;
    std::vector<uint8_t> bytes;
    Buffer(int width, int height, int channels, int rowStride, unsigned seed)
        : w(width), h(height), c(channels), stride(rowStride), bytes(size_t(rowStride) * height * channels)
    {
        std::mt19937 rng(seed);
        for (auto& b : bytes)
            b = uint8_t(rng());
    }
    uint8_t& at(int x, int y, int k) { return bytes[(size_t(y) * stride + x) * c + k]; }
    // Packs one channel into a plane without row padding, because the reference convolution is
    // given only a width and a height.
    std::vector<double> channel(int k)
    {
        std::vector<double> p(size_t(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                p[size_t(y) * w + x] = at(x, y, k);
        return p;
    }
};

// The channel count comes from src, so dst must have the same one, and sel needs an entry per
// channel. Passing the same Buffer twice gives an in-place call. Alpha is the index of the
// weighting channel, with -1 for none.
void run(Buffer& src, Buffer& dst, std::vector<uint8_t> sel, float sx, float sy, const IRect& rect, int alpha = -1,
         ProgressData* progress = nullptr)
{
    BoxBlurBuffers<float> buffers({src.w, src.h}, IRect());
    blurInterleaved8(src.bytes.data(), src.stride, dst.bytes.data(), dst.stride, src.c, sel.data(), sx, sy, nullptr,
                     buffers, rect, {src.w, src.h}, progress, alpha);
}

// Halves round up, so 2.5 becomes 3. The clamp comes before the cast because converting an
// out-of-range double to uint8_t is undefined.
uint8_t rounded(double v) { return uint8_t(std::clamp(std::floor(v + 0.5), 0.0, 255.0)); }

struct BlurCase {
    int w, h, stride;
    float sx, sy;
    IRect rect;
};

class InterleavedBlur8Table : public ::testing::TestWithParam<BlurCase> {};

TEST_P(InterleavedBlur8Table, SelectedChannelsMatchTheReferenceInsideTheRectangle)
{
    const BlurCase c = GetParam();
    Buffer src(c.w, c.h, 3, c.stride, unsigned(c.w * 3 + c.h));
    // The destination stride is two pixels longer than the source's, so using one stride for both
    // buffers would shift rows and fail.
    Buffer dst(c.w, c.h, 3, c.stride + 2, 99);
    const Buffer before = dst;
    run(src, dst, {1, 0, 1}, c.sx, c.sy, c.rect);
    const FastGaussBlur params(3, c.sx, c.sy);
    // Clips as the blur is expected to: (-5, -5, 500, 500) on the 70 x 200 image becomes (0, 0,
    // 70, 200). Right and bottom are exclusive.
    const IRect r = c.rect.intersected(IRect(0, 0, c.w, c.h));
    for (int k : {0, 2}) {
        // The reference blurs the whole channel and the rectangle only selects pixels afterwards,
        // so samples outside the rectangle must still feed the pixels inside it.
        const std::vector<double> ref = Pelor::Test::convolve2D(src.channel(k), c.w, c.h, params);
        int off = 0;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                const bool inside = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
                const int want = inside ? rounded(ref[size_t(y) * c.w + x])
                                        : const_cast<Buffer&>(before).at(x, y, k);
                // Float sums may land on the other side of a half.
                if (std::abs(int(dst.at(x, y, k)) - want) > (inside ? 1 : 0))
                    ++off;
            }
        EXPECT_EQ(off, 0) << "channel " << k;
    }
    // The rectangle does not limit this copy: an unselected channel is expected over the whole
    // image, while a selected one keeps the old destination outside the rectangle.
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x)
            ASSERT_EQ(dst.at(x, y, 1), src.at(x, y, 1)) << "unselected channel copied at " << x << "," << y;
}

// The last case writes only columns 64 and 65, but sigma 20 means radius 20 and three passes, a
// reach of 60, so they depend on columns 4 to 125. The one-pixel sizes make nearly every sample an
// edge repeat.
INSTANTIATE_TEST_SUITE_P(Cases, InterleavedBlur8Table,
                         ::testing::Values(BlurCase{40, 30, 40, 2.0f, 2.0f, IRect(0, 0, 40, 30)},
                                           BlurCase{150, 90, 160, 3.2f, 1.6f, IRect(20, 10, 140, 70)},
                                           BlurCase{70, 200, 70, 0.0f, 5.0f, IRect(-5, -5, 500, 500)},
                                           BlurCase{1, 1, 1, 4.0f, 4.0f, IRect(0, 0, 1, 1)},
                                           BlurCase{1, 50, 3, 1.0f, 1.0f, IRect(0, 0, 1, 50)},
                                           BlurCase{50, 1, 50, 1.0f, 1.0f, IRect(0, 0, 50, 1)},
                                           BlurCase{130, 70, 130, 20.0f, 20.0f, IRect(64, 0, 66, 70)}));

TEST(InterleavedBlur8, SigmaZeroCopiesTheWholeBuffer)
{
    Buffer src(33, 17, 4, 40, 1), dst(33, 17, 4, 35, 2);
    // With no blur on either axis the rectangle is ignored and all pixels are copied. The sigma of
    // -1 counts as no blur here, although axisFor takes a negative sigma by its magnitude.
    run(src, dst, {1, 1, 1, 1}, 0.0f, -1.0f, IRect(5, 5, 10, 10));
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 33; ++x)
            for (int k = 0; k < 4; ++k)
                ASSERT_EQ(dst.at(x, y, k), src.at(x, y, k));
}

TEST(InterleavedBlur8, OnePointSpreadsSymmetricallyOnlyInsideTheRectangle)
{
    Buffer mask(41, 41, 1, 41, 0);
    std::fill(mask.bytes.begin(), mask.bytes.end(), 0);
    mask.at(20, 20, 0) = 255;
    run(mask, mask, {1}, 3.0f, 3.0f, IRect(10, 10, 31, 31)); // in place
    EXPECT_GT(mask.at(20, 20, 0), 0);
    EXPECT_LT(mask.at(20, 20, 0), 255);
    // The rectangle spans 10 to 30 around the point at 20, so a distance of 10 reaches its last
    // pixels on both sides. Comparing the two axes also catches a difference between the
    // horizontal and vertical stages.
    for (int d = 1; d <= 10; ++d) {
        EXPECT_EQ(mask.at(20 - d, 20, 0), mask.at(20 + d, 20, 0)) << d;
        EXPECT_EQ(mask.at(20, 20 - d, 0), mask.at(20, 20 + d, 0)) << d;
        EXPECT_EQ(mask.at(20 - d, 20, 0), mask.at(20, 20 - d, 0)) << d;
    }
    // Four pixels lie beyond the radius of 3 of a single pass, so this needs the repeated passes.
    // The three boxes leave about 4.05 at the centre and 1.9 here, which rounds to 2.
    EXPECT_GT(mask.at(16, 20, 0), 0);
    for (int y = 0; y < 41; ++y) {
        for (int x = 0; x < 41; ++x) {
            if (x < 10 || x >= 31 || y < 10 || y >= 31) {
                ASSERT_EQ(mask.at(x, y, 0), 0) << x << "," << y;
            }
        }
    }
}

TEST(InterleavedBlur8, UnselectedChannelsInPlaceStayAlone)
{
    Buffer buf(50, 20, 2, 50, 4);
    const Buffer before = buf;
    run(buf, buf, {0, 1}, 2.0f, 2.0f, IRect(0, 0, 50, 20));
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 50; ++x)
            ASSERT_EQ(buf.at(x, y, 0), const_cast<Buffer&>(before).at(x, y, 0));
}

// With weighting, each colour is averaged in proportion to its alpha, so the 255 under zero alpha
// contributes nothing and the result stays exactly 100, even at columns 32 to 39, which were
// transparent. Sigma 4 reaches 3 x 4 = 12 pixels, so column 39 still sees opaque samples from
// column 27 on. Alpha itself is blurred normally, hence the value between 0 and 255 at column 33.
TEST(InterleavedBlur8, TransparentColourDoesNotBleedWithAlphaWeighting)
{
    // Left half opaque grey 100, right half transparent red 255.
    Buffer src(64, 8, 2, 64, 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 64; ++x) {
            src.at(x, y, 0) = x < 32 ? 100 : 255;
            src.at(x, y, 1) = x < 32 ? 255 : 0;
        }
    Buffer dst = src;
    run(src, dst, {1, 1}, 4.0f, 4.0f, IRect(0, 0, 64, 8), 1);
    for (int x = 0; x < 40; ++x)
        EXPECT_EQ(dst.at(x, 4, 0), 100) << "colour at " << x;
    EXPECT_LT(dst.at(33, 4, 1), 255);
    EXPECT_GT(dst.at(33, 4, 1), 0);
}

TEST(InterleavedBlur8, CancelledCallWritesNoBlurredChannel)
{
    Buffer src(30, 30, 1, 30, 6), dst(30, 30, 1, 30, 7);
    const Buffer before = dst;
    ProgressData progress;
    // Cancelled before the call starts, so even the first blurred channel must not reach dst. The
    // different seeds make a write visible.
    progress.setCanceled(true);
    run(src, dst, {1}, 2.0f, 2.0f, IRect(0, 0, 30, 30), -1, &progress);
    EXPECT_EQ(dst.bytes, before.bytes);
}

TEST(InterleavedBlur8, BadArgumentsAreRefused)
{
    Buffer src(10, 10, 1, 10, 1);
    BoxBlurBuffers<float> buffers({10, 10}, IRect());
    const uint8_t sel = 1;
    // A source stride of 5 is shorter than the width of 10, so rows would overlap. The next call
    // has a valid stride but zero channels.
    EXPECT_THROW(blurInterleaved8(src.bytes.data(), 5, src.bytes.data(), 10, 1, &sel, 1, 1, nullptr, buffers,
                                  IRect(0, 0, 10, 10), {10, 10}, nullptr, -1),
                 std::invalid_argument);
    EXPECT_THROW(blurInterleaved8(src.bytes.data(), 10, src.bytes.data(), 10, 0, &sel, 1, 1, nullptr, buffers,
                                  IRect(0, 0, 10, 10), {10, 10}, nullptr, -1),
                 std::invalid_argument);
    // An empty buffer does nothing.
    blurInterleaved8(src.bytes.data(), 10, src.bytes.data(), 10, 1, &sel, 1, 1, nullptr, buffers, IRect(0, 0, 10, 10),
                     {0, 10}, nullptr, -1);
}

} // namespace

} // namespace InterleavedBlur8TestFile
