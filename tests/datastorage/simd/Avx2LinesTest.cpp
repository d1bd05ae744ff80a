// The 256-bit forms of the blur's box passes and the circular filter's line
// passes against their 128-bit and scalar forms, bit for bit: the AVX2 probe
// and its switches, the box passes over strip sizes and widths that leave
// every remainder of the eight-column steps, the channel Gaussian and the
// circular filter through their entry points under each gate (AVX2, AVX2
// hidden so that SSE2 runs, scalar forced), and the line passes of every
// step and element type on buffers that leave 1..31 lines over.

#include "datastorage/blur/ChannelGaussBlur.h"
#include "datastorage/blur/FastGaussBlur.h"
#include "datastorage/blur/StripBlur.h"
#include "datastorage/channels/DataChannel.h"
#include "datastorage/core/ElementTypes.h"
#include "datastorage/core/ProgressData.h"
#include "datastorage/morphology/CircleFilter.h"
#include "datastorage/morphology/VectorLinePasses.h"
#include "datastorage/simd/SimdLevel.h"
#include "tests/common/TestSupport.h"

#include "app/Geometry.h"

#include <gtest/gtest.h>

#include <cpuid.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <random>
#include <stdexcept>
#include <tuple>
#include <type_traits>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace Avx2LinesTestFile {

using namespace Pelor;
using namespace Pelor::DataStorage;
using Pelor::Test::sweepStride;

namespace {

// The gates a test runs under: AVX2 as probed, AVX2 hidden (SSE2 forms),
// scalar forced.
enum class Gate { Avx2, Sse2, Scalar };

template <class F>
auto underGate(Gate gate, F&& f)
{
    if (gate == Gate::Scalar) {
        Simd::ScalarOnlyScope scalar;
        return f();
    }
    if (gate == Gate::Sse2) {
        Simd::Avx2HiddenScope hidden;
        return f();
    }
    return f();
}

template <class T>
uint64_t bitsOf(T v)
{
    uint64_t b = 0;
    std::memcpy(&b, &v, sizeof(T));
    return b;
}

// Two samples with the same bits, or two NaNs: which NaN an operation on a
// NaN gives (its sign and payload) depends on the order in which the
// compiler puts the operands of a commutative add or multiply, not on the
// pass.
template <class T>
bool sameSample(T a, T b)
{
    if constexpr (std::is_floating_point_v<T>) {
        if (std::isnan(a) && std::isnan(b))
            return true;
    }
    return bitsOf(a) == bitsOf(b);
}

// The first index where two sample vectors differ in their bits (any NaN
// matching any NaN), or -1.
template <class T>
ptrdiff_t firstDifference(const std::vector<T>& a, const std::vector<T>& b)
{
    if (a.size() != b.size())
        return 0;
    for (size_t i = 0; i < a.size(); ++i)
        if (!sameSample(a[i], b[i]))
            return ptrdiff_t(i);
    return -1;
}

// An independent probe: leaf 7 EBX bit 5, with OSXSAVE, AVX and XCR0 bits 1
// and 2.
bool processorHasAvx2()
{
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & (1u << 27)) || !(c & (1u << 28)))
        return false;
    unsigned lo, hi;
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    if ((lo & 6u) != 6u || __get_cpuid_max(0, nullptr) < 7)
        return false;
    __cpuid_count(7, 0, a, b, c, d);
    return (b & (1u << 5)) != 0;
}

TEST(Avx2Gate, FollowsTheProcessorAndTheSwitches)
{
    // A process started with the scalar paths forced reports no AVX2.
    const bool present = processorHasAvx2() && !Simd::scalarOnly();
    EXPECT_EQ(Simd::hasAVX2(), present);
    {
        Simd::ScalarOnlyScope scalar;
        EXPECT_FALSE(Simd::hasAVX2());
    }
    {
        Simd::Avx2HiddenScope hidden;
        EXPECT_FALSE(Simd::hasAVX2());
        EXPECT_TRUE(Simd::avx2Hidden());
        EXPECT_EQ(Simd::level(), Simd::scalarOnly() ? 0 : 1); // SSE2 stays
        {
            Simd::Avx2HiddenScope nested;
            EXPECT_FALSE(Simd::hasAVX2());
        }
        EXPECT_TRUE(Simd::avx2Hidden());
    }
    EXPECT_FALSE(Simd::avx2Hidden());
    EXPECT_EQ(Simd::hasAVX2(), present);
    if (!present)
        GTEST_SKIP() << "no AVX2 here: the 256-bit forms are not exercised";
}

// ---------------------------------------------------------------- box passes

struct AlignedFree {
    void operator()(float* p) const { ::operator delete[](p, std::align_val_t(32)); }
};

// A 32-byte aligned float buffer, filled with a canary.
std::unique_ptr<float[], AlignedFree> floats(size_t n, float fill)
{
    std::unique_ptr<float[], AlignedFree> p(new (std::align_val_t(32)) float[n]);
    std::fill(p.get(), p.get() + n, fill);
    return p;
}

constexpr float kCanary = -12345.678f;

// Strip samples: random values with edge values mixed in (zero, one, NaN,
// infinities, denormals, out-of-range values) unless `plain`.
std::vector<float> stripSamples(size_t n, uint32_t seed, bool plain)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    const float specials[] = {0.0f,
                              1.0f,
                              -0.0f,
                              std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(),
                              std::numeric_limits<float>::denorm_min(),
                              1e-40f,
                              -0.5f,
                              1.5f,
                              70000.0f};
    std::vector<float> v(n);
    for (float& f : v)
        f = (!plain && rng() % 97 == 0) ? specials[rng() % std::size(specials)] : u(rng);
    return v;
}

// Runs every strip of one box pass (accumulators primed as the drivers do)
// and returns the whole destination buffer, canaries included.
std::vector<float> runBoxPass(FastGaussBlur::BoxPass pass, const std::vector<float>& src, const FastGaussBlur::Axis& axis,
                              int count, int width, bool transposed, int pad)
{
    const size_t srcSize = size_t(pad) * 64;
    auto in = floats(srcSize, kCanary);
    std::copy(src.begin(), src.end(), in.get());
    const size_t dstSize = transposed ? size_t(64) * pad : size_t(pad) * 64;
    auto out = floats(dstSize, kCanary);
    auto acc = floats(64, 0.0f);
    FastGaussBlur::startAccumulators(in.get(), acc.get(), axis, 0, count, (width + 3) / 4 * 4);
    for (int s = 0; s * 64 < count; ++s)
        pass(in.get(), out.get(), acc.get(), axis, s, count, width, 64, transposed ? pad : 64, transposed);
    return std::vector<float>(out.get(), out.get() + dstSize);
}

TEST(Avx2BoxPass, EqualsTheSseAndScalarPassesBitForBit)
{
    if (!Simd::hasAVX2())
        GTEST_SKIP() << "no AVX2 here";
    const int counts[] = {1, 2, 3, 4, 5, 7, 8, 9, 63, 64, 65, 67, 128, 131, 200};
    const int widths[] = {1, 3, 4, 5, 7, 8, 9, 12, 13, 16, 20, 24, 28, 31, 33, 60, 61, 63, 64};
    const float sigmas[] = {0.5f, 1.0f, 2.0f, 5.0f, 10.0f, 50.0f};
    int run = 0;
    for (int count : counts) {
        const int pad = ((count - 1) / 4) * 4 + 4;
        for (int width : widths) {
            for (float sigma : sigmas) {
                if (++run % sweepStride(5) != 0)
                    continue;
                const FastGaussBlur::Axis axis = FastGaussBlur::axisFor(3, sigma);
                // Rows beyond count (up to pad) hold samples too: the passes
                // must not read them.
                const std::vector<float> src = stripSamples(size_t(pad) * 64, uint32_t(run), run % 3 == 0);
                for (bool transposed : {false, true}) {
                    SCOPED_TRACE(testing::Message() << "count " << count << " width " << width << " sigma " << sigma
                                                    << (transposed ? " transposed" : " straight"));
                    const auto avx = runBoxPass(&FastGaussBlur::boxPassAVX2, src, axis, count, width, transposed, pad);
                    const auto sse = runBoxPass(&FastGaussBlur::boxPassSSE, src, axis, count, width, transposed, pad);
                    const auto flt = runBoxPass(&FastGaussBlur::boxPassFloat, src, axis, count, width, transposed, pad);
                    // The vector passes write the same places (canaries
                    // included) with the same bits.
                    ASSERT_EQ(firstDifference(avx, sse), -1);
                    // The scalar pass writes exactly the strip's rows and
                    // width columns: those equal, the rest keeps the canary.
                    for (int i = 0; i < pad; ++i)
                        for (int j = 0; j < 64; ++j) {
                            const size_t at = transposed ? size_t(j) * pad + i : size_t(i) * 64 + j;
                            if (i < count && j < width) {
                                ASSERT_TRUE(sameSample(avx[at], flt[at])) << i << ", " << j;
                            } else {
                                ASSERT_EQ(bitsOf(flt[at]), bitsOf(kCanary)) << i << ", " << j;
                            }
                            if (j >= (width + 3) / 4 * 4 || (!transposed && i >= count)) {
                                ASSERT_EQ(bitsOf(avx[at]), bitsOf(kCanary)) << i << ", " << j;
                            }
                        }
                }
            }
        }
    }
}

TEST(Avx2BoxPass, DriversSelectThePassByTheGate)
{
    if (!Simd::hasAVX2())
        GTEST_SKIP() << "no AVX2 here";
    EXPECT_EQ(FastGaussBlur::selectBoxPass(), &FastGaussBlur::boxPassAVX2);
    {
        Simd::Avx2HiddenScope hidden;
        EXPECT_EQ(FastGaussBlur::selectBoxPass(), &FastGaussBlur::boxPassSSE);
    }
    {
        Simd::ScalarOnlyScope scalar;
        EXPECT_EQ(FastGaussBlur::selectBoxPass(), &FastGaussBlur::boxPassFloat);
    }
}

// ------------------------------------------------------- the channel Gaussian

template <class T>
std::vector<T> channelSamples(size_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<T> v(n);
    for (T& s : v) {
        if constexpr (std::is_same_v<T, float>)
            s = float(rng() % 100001) / 100000.0f;
        else
            s = T(rng());
    }
    return v;
}

template <class T>
int typeOf()
{
    if constexpr (std::is_same_v<T, uint8_t>)
        return ElementType::UInt8;
    else if constexpr (std::is_same_v<T, uint16_t>)
        return ElementType::UInt16;
    else
        return ElementType::Float;
}

// The channel blurred under one gate, read back whole.
template <class T>
std::vector<T> blurChannel(Gate gate, const std::vector<T>& samples, const ISize& size, float sigma, bool uniformBand)
{
    return underGate(gate, [&] {
        DataChannel ch(size, typeOf<T>());
        setData(ch, ch.rect(), samples.data(), unsigned(size.w * sizeof(T)));
        if (uniformBand) {
            // A band of uniform tiles, so that solid units meet computed ones.
            const T v = T(1);
            ch.fillRect(IRect{0, 0, size.w, std::min(size.h, 192)}, &v);
        }
        const float sigmas[2] = {sigma, sigma * 0.7f};
        gaussianBlurChannel<T>(&ch, &ch, sigmas, ch.rect(), ch.rect(), nullptr, true);
        std::vector<T> out(samples.size());
        getData(ch, ch.rect(), out.data(), unsigned(size.w * sizeof(T)));
        return out;
    });
}

template <class T>
void compareChannelBlurs()
{
    const ISize sizes[] = {{1, 1}, {1, 77}, {77, 1}, {9, 13}, {65, 130}, {200, 70}, {130, 260}};
    int run = 0;
    for (const ISize& size : sizes) {
        for (float sigma : {1.0f, 2.0f, 5.0f, 30.0f}) {
            if (++run % sweepStride(3) != 0)
                continue;
            SCOPED_TRACE(testing::Message() << size.w << "x" << size.h << " sigma " << sigma);
            const std::vector<T> samples = channelSamples<T>(size_t(size.w) * size.h, uint32_t(run));
            const bool band = size.h > 128;
            const auto avx = blurChannel<T>(Gate::Avx2, samples, size, sigma, band);
            const auto sse = blurChannel<T>(Gate::Sse2, samples, size, sigma, band);
            const auto scalar = blurChannel<T>(Gate::Scalar, samples, size, sigma, band);
            EXPECT_EQ(firstDifference(avx, sse), -1);
            EXPECT_EQ(firstDifference(avx, scalar), -1);
            if (size.w * size.h > 1) {
                EXPECT_NE(firstDifference(avx, samples), -1); // the blur changed something
            }
        }
    }
}

TEST(Avx2ChannelGauss, EqualsTheOtherGatesUint8) { compareChannelBlurs<uint8_t>(); }
TEST(Avx2ChannelGauss, EqualsTheOtherGatesUint16) { compareChannelBlurs<uint16_t>(); }
TEST(Avx2ChannelGauss, EqualsTheOtherGatesFloat) { compareChannelBlurs<float>(); }

// ------------------------------------------------------ the strip blur of planes

// blurChannelTwoPass under one gate on channel 1 of a two-channel plane.
std::vector<float> blurPlane(Gate gate, const std::vector<float>& src, int w, int h, float sigma)
{
    return underGate(gate, [&] {
        std::vector<float> dst(src.size(), kCanary), scratch(size_t(w) * h, 0.0f);
        BoxBlurBuffers<float> buffers({w, h}, IRect());
        blurChannelTwoPass(src.data() + 1, dst.data() + 1, w, w, 2, 2, nullptr, nullptr, scratch.data(),
                           FastGaussBlur(3, sigma, sigma * 1.3f), buffers, IRect(0, 0, w, h), IRect(0, 0, w, h),
                           nullptr, false);
        return dst;
    });
}

TEST(Avx2StripBlur, EqualsTheOtherGates)
{
    const std::pair<int, int> sizes[] = {{1, 1}, {1, 70}, {70, 1}, {61, 35}, {130, 200}, {256, 67}};
    int run = 0;
    for (auto [bw, bh] : sizes) {
        const auto w = bw;
        const auto h = bh;
        for (float sigma : {1.0f, 2.0f, 5.0f, 30.0f}) {
            if (++run % sweepStride(3) != 0)
                continue;
            SCOPED_TRACE(testing::Message() << w << "x" << h << " sigma " << sigma);
            const std::vector<float> src = stripSamples(size_t(w) * h * 2, uint32_t(run), true);
            const auto avx = blurPlane(Gate::Avx2, src, w, h, sigma);
            EXPECT_EQ(firstDifference(avx, blurPlane(Gate::Sse2, src, w, h, sigma)), -1);
            EXPECT_EQ(firstDifference(avx, blurPlane(Gate::Scalar, src, w, h, sigma)), -1);
            // Channel 0 keeps the canary; channel 1 is written everywhere.
            for (size_t i = 0; i < avx.size(); i += 2) {
                ASSERT_EQ(bitsOf(avx[i]), bitsOf(kCanary)) << i;
                ASSERT_NE(bitsOf(avx[i + 1]), bitsOf(kCanary)) << i;
            }
        }
    }
}

// The two stages by the scalar pass, every pass over the whole strip before
// the next starts: the order the drivers' pipelined passes must reproduce.
std::vector<float> sequentialStages(const std::vector<float>& src, int w, int h, const FastGaussBlur& blur)
{
    auto stage = [](const std::vector<float>& in, int width, int height, const FastGaussBlur::Axis& axis) {
        std::vector<float> out(in.size());
        const int pad = ((height - 1) / 4) * 4 + 4;
        std::vector<float> a(size_t(pad) * 64), b(size_t(pad) * 64), acc(64);
        for (int c0 = 0; c0 < width; c0 += 64) {
            const int cols = std::min(64, width - c0);
            for (int i = 0; i < height; ++i)
                std::copy_n(in.begin() + ptrdiff_t(i) * width + c0, cols, a.begin() + ptrdiff_t(i) * 64);
            std::vector<float>* from = &a;
            std::vector<float>* to = &b;
            for (int p = 0; p < axis.passes; ++p) {
                const bool last = p == axis.passes - 1;
                FastGaussBlur::startAccumulators(from->data(), acc.data(), axis, 0, height, cols);
                for (int s = 0; s * 64 < height; ++s)
                    FastGaussBlur::boxPassFloat(from->data(), to->data(), acc.data(), axis, s, height, cols, 64,
                                                last ? pad : 64, last);
                std::swap(from, to);
            }
            for (int j = 0; j < cols; ++j)
                std::copy_n(from->begin() + ptrdiff_t(j) * pad, height, out.begin() + ptrdiff_t(c0 + j) * height);
        }
        return out;
    };
    return stage(stage(src, w, h, blur.y), h, w, blur.x);
}

TEST(Avx2StripBlur, PipelinedPassesKeepTheSequentialOrder)
{
    // Radii from 1 to beyond a tile (sigma 60: passes lag two tile rows).
    for (auto [bw, bh, bs] : {std::tuple{130, 200, 1.0f}, std::tuple{70, 300, 7.0f}, std::tuple{200, 330, 60.0f}}) {
        // Named copies: lambdas below capture them (structured bindings cannot be).
        const auto w = bw;
        const auto h = bh;
        const auto sigma = bs;
        SCOPED_TRACE(testing::Message() << w << "x" << h << " sigma " << sigma);
        const FastGaussBlur blur(3, sigma, sigma);
        std::vector<float> src = stripSamples(size_t(w) * h, uint32_t(w), true);
        const std::vector<float> want = sequentialStages(src, w, h, blur);
        for (Gate gate : {Gate::Avx2, Gate::Sse2, Gate::Scalar}) {
            const std::vector<float> got = underGate(gate, [&] {
                std::vector<float> dst(src.size()), scratch(src.size());
                BoxBlurBuffers<float> buffers({w, h}, IRect());
                blurChannelTwoPass(src.data(), dst.data(), w, w, 1, 1, nullptr, nullptr, scratch.data(), blur, buffers,
                                   IRect(0, 0, w, h), IRect(0, 0, w, h), nullptr, false);
                return dst;
            });
            EXPECT_EQ(firstDifference(got, want), -1) << "gate " << int(gate);
        }
    }
}

// ---------------------------------------------------------------- line passes

constexpr int kSteps[][2] = {{1, 0}, {0, 1}, {1, 1},  {-1, 1}, {2, 1},  {1, 2},
                             {2, -1}, {1, -2}, {4, 1}, {1, 4},  {4, -1}, {1, -4}};

template <class T>
std::vector<T> lineSamples(size_t n, uint32_t seed)
{
    std::vector<T> v = channelSamples<T>(n, seed);
    if constexpr (!std::is_same_v<T, float>) {
        // Runs of the extreme values, which the saturating 16-bit extremum of
        // the 128-bit form must meet.
        for (size_t i = 0; i < n; i += 7)
            v[i] = (i / 7) % 2 ? std::numeric_limits<T>::max() : T(0);
    } else {
        for (size_t i = 0; i < n; i += 11)
            v[i] = (i / 11) % 3 == 0   ? std::numeric_limits<float>::infinity()
                   : (i / 11) % 3 == 1 ? -std::numeric_limits<float>::infinity()
                                       : std::numeric_limits<float>::denorm_min();
    }
    return v;
}

// The pass by its definition: inside rect, every sample the extremum of the
// samples p + i (dx, dy), |i| <= k, inside the buffer; outside, unchanged.
template <class T, bool IsMax>
std::vector<T> naiveLinePass(const std::vector<T>& img, int w, int h, int dx, int dy, int k, const IRect& rect)
{
    std::vector<T> out = img;
    for (int y = rect.top; y < rect.bottom; ++y)
        for (int x = rect.left; x < rect.right; ++x) {
            T e = img[size_t(y) * w + x];
            for (int i = -k; i <= k; ++i) {
                const int xi = x + i * dx, yi = y + i * dy;
                if (xi < 0 || xi >= w || yi < 0 || yi >= h)
                    continue;
                const T v = img[size_t(yi) * w + xi];
                e = IsMax ? std::max(e, v) : std::min(e, v);
            }
            out[size_t(y) * w + x] = e;
        }
    return out;
}

// One vector line pass under a gate over a copy of img, with a rectangle and,
// for the horizontal step, into a separate destination with canaries.
template <class T, bool IsMax>
std::vector<T> linePass(Gate gate, std::vector<T> img, int w, int h, int dx, int dy, int k, const IRect& rect,
                        bool intoDst)
{
    return underGate(gate, [&] {
        std::vector<T> scratch;
        if (!intoDst) {
            vectorLinePass<T, IsMax>(scratch, w, h, img.data(), dx, dy, k, rect, nullptr, 0, nullptr);
            return img;
        }
        const ptrdiff_t stride = rect.width() + 3;
        std::vector<T> out(size_t(stride) * rect.height() + 5, T(7));
        vectorLinePass<T, IsMax>(scratch, w, h, img.data(), dx, dy, k, rect, out.data(), stride, nullptr);
        out.insert(out.end(), img.begin(), img.end()); // the buffer must stay as it was
        return out;
    });
}

template <class T, bool IsMax>
void compareLinePasses()
{
    // Widths around the 16- and 32-byte vectors and the 64-byte groups and
    // the 1024-byte bands, so that 1..31 lines are left over.
    const std::pair<int, int> sizes[] = {{1, 1}, {1, 40}, {40, 1}, {17, 5}, {33, 9}, {47, 31}, {95, 20}, {300, 13},
                                         {1031, 6}, {70, 129}};
    int run = 0;
    for (auto [bw, bh] : sizes) {
        const auto w = bw;
        const auto h = bh;
        for (const auto& step : kSteps) {
            for (int k : {0, 1, 3, 10, 30}) {
                if (++run % sweepStride(4) != 0)
                    continue;
                SCOPED_TRACE(testing::Message() << w << "x" << h << " step (" << step[0] << ", " << step[1] << ") k "
                                                << k);
                const std::vector<T> img = lineSamples<T>(size_t(w) * h, uint32_t(run));
                for (const IRect& rect : {IRect(0, 0, w, h), IRect(w / 3, h / 4, w - w / 5, h - h / 3)}) {
                    if (rect.isEmpty())
                        continue;
                    const bool intoDst = step[1] == 0 && run % 2 == 0;
                    const auto avx = linePass<T, IsMax>(Gate::Avx2, img, w, h, step[0], step[1], k, rect, intoDst);
                    const auto sse = linePass<T, IsMax>(Gate::Sse2, img, w, h, step[0], step[1], k, rect, intoDst);
                    ASSERT_EQ(firstDifference(avx, sse), -1);
                    if (!intoDst) {
                        ASSERT_EQ(firstDifference(avx, naiveLinePass<T, IsMax>(img, w, h, step[0], step[1], k, rect)),
                                  -1);
                    }
                }
            }
        }
    }
}

TEST(Avx2LinePasses, EqualTheSse2PassesUint8)
{
    compareLinePasses<uint8_t, true>();
    compareLinePasses<uint8_t, false>();
}
TEST(Avx2LinePasses, EqualTheSse2PassesUint16)
{
    compareLinePasses<uint16_t, true>();
    compareLinePasses<uint16_t, false>();
}
TEST(Avx2LinePasses, EqualTheSse2PassesFloat)
{
    compareLinePasses<float, true>();
    compareLinePasses<float, false>();
}

// A buffer whose rows lie further apart than its width gives the results of
// the packed buffer and leaves the samples between the rows alone.
TEST(Avx2LinePasses, RowStrideKeepsTheResults)
{
    const int w = 77, h = 41, stride = 77 + 13;
    const std::vector<uint8_t> img = lineSamples<uint8_t>(size_t(w) * h, 91);
    for (Gate gate : {Gate::Avx2, Gate::Sse2}) {
        for (const auto& step : kSteps) {
            SCOPED_TRACE(testing::Message() << "step (" << step[0] << ", " << step[1] << ")");
            const IRect rect(3, 2, w - 5, h - 1);
            const std::vector<uint8_t> packed = linePass<uint8_t, true>(gate, img, w, h, step[0], step[1], 2, rect, false);
            std::vector<uint8_t> wide(size_t(stride) * h, 0xA5);
            for (int y = 0; y < h; ++y)
                std::copy_n(img.begin() + ptrdiff_t(y) * w, w, wide.begin() + ptrdiff_t(y) * stride);
            underGate(gate, [&] {
                std::vector<uint8_t> scratch;
                vectorLinePass<uint8_t, true>(scratch, w, h, wide.data(), step[0], step[1], 2, rect, nullptr, 0, nullptr,
                                              stride);
                return 0;
            });
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < stride; ++x) {
                    const uint8_t want = x < w ? packed[size_t(y) * w + x] : uint8_t(0xA5);
                    ASSERT_EQ(wide[size_t(y) * stride + x], want) << x << ", " << y;
                }
            }
        }
    }
    std::vector<uint8_t> scratch;
    EXPECT_THROW((vectorLinePass<uint8_t, true>(scratch, w, h, std::vector<uint8_t>(size_t(w) * h).data(), 1, 1, 1,
                                                IRect(0, 0, w, h), nullptr, 0, nullptr, w - 1)),
                 std::invalid_argument);
}

// The circular filter through applyCircle under the three gates.
template <class T, T& (*OP)(T&, T&)>
void compareCircles()
{
    const std::pair<int, int> sizes[] = {{1, 1}, {1, 50}, {50, 1}, {37, 23}, {131, 70}};
    int run = 0;
    for (auto [bw, bh] : sizes) {
        const auto w = bw;
        const auto h = bh;
        for (int radius : {1, 3, 10, 30}) {
            if (++run % sweepStride(2) != 0)
                continue;
            SCOPED_TRACE(testing::Message() << w << "x" << h << " radius " << radius);
            const std::vector<T> img = lineSamples<T>(size_t(w) * h, uint32_t(run + 100));
            auto filtered = [&](Gate gate) {
                return underGate(gate, [&] {
                    std::vector<T> b = img;
                    WorkBuffers<T> buffers;
                    EXPECT_TRUE((applyCircle<T, OP>(buffers, w, h, b.data(), radius, nullptr)));
                    return b;
                });
            };
            const auto avx = filtered(Gate::Avx2);
            EXPECT_EQ(firstDifference(avx, filtered(Gate::Sse2)), -1);
            EXPECT_EQ(firstDifference(avx, filtered(Gate::Scalar)), -1);
            if (w * h > 1) {
                EXPECT_NE(firstDifference(avx, img), -1);
            }
        }
    }
}

TEST(Avx2CircleFilter, EqualsTheOtherGates)
{
    compareCircles<uint8_t, fmax<uint8_t>>();
    compareCircles<uint8_t, fmin<uint8_t>>();
    compareCircles<uint16_t, fmax<uint16_t>>();
    compareCircles<uint16_t, fmin<uint16_t>>();
    compareCircles<float, fmax<float>>();
    compareCircles<float, fmin<float>>();
}

// Buffers wide enough that a band of about 1 MiB holds fewer rows than the
// buffer: without a progress record the vector passes run band by band, with
// one over the whole padded buffer. Both, under each vector gate, give the
// same bits, and so does the scalar gate on the smaller cases. The last band
// is partial, and `needed` rectangles start and end inside bands.
template <class T, T& (*OP)(T&, T&)>
void compareBands(int width, int height, bool withScalar)
{
    int run = 0;
    for (int radius : {1, 3, 5, 10, 30}) {
        if (++run % sweepStride(3) != 0)
            continue;
        const std::vector<T> img = lineSamples<T>(size_t(width) * height, uint32_t(run + 500));
        for (const IRect& needed : {IRect(0, 0, width, height), IRect(7, 33, width - 100, height - 41)}) {
            SCOPED_TRACE(testing::Message() << width << "x" << height << " radius " << radius << " needed "
                                            << needed.left << "," << needed.top << " " << needed.width() << "x"
                                            << needed.height());
            auto filtered = [&](Gate gate, bool withProgress) {
                return underGate(gate, [&] {
                    std::vector<T> b = img;
                    WorkBuffers<T> buffers;
                    ProgressData progress;
                    EXPECT_TRUE((applyCircle<T, OP>(buffers, width, height, b.data(), radius,
                                                    withProgress ? &progress : nullptr, &needed)));
                    return b;
                });
            };
            const auto banded = filtered(Gate::Avx2, false);
            ASSERT_EQ(firstDifference(banded, filtered(Gate::Avx2, true)), -1);
            ASSERT_EQ(firstDifference(banded, filtered(Gate::Sse2, false)), -1);
            if (withScalar) {
                ASSERT_EQ(firstDifference(banded, filtered(Gate::Scalar, false)), -1);
            }
            ASSERT_NE(firstDifference(banded, img), -1);
        }
    }
}

TEST(Avx2CircleFilter, BandsEqualTheWholeBufferUint8)
{
    compareBands<uint8_t, fmax<uint8_t>>(9000, 200, true);
    compareBands<uint8_t, fmin<uint8_t>>(20000, 200, false);
}

TEST(Avx2CircleFilter, BandsEqualTheWholeBufferUint16)
{
    compareBands<uint16_t, fmin<uint16_t>>(9000, 150, true);
}

TEST(Avx2CircleFilter, BandsEqualTheWholeBufferFloat)
{
    compareBands<float, fmax<float>>(4500, 150, true);
    compareBands<float, fmin<float>>(8000, 100, false);
}

} // namespace

} // namespace Avx2LinesTestFile
