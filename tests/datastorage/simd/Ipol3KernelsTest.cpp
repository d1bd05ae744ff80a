// The interpolation kernels against the three-way interpolation's scalar
// loops: every type combination of the three members run through the
// operation with and without the vector path, over the widths and heights
// the tile drivers pass, aligned and unaligned, with random and edge samples
// and canaries around the written samples. Each vector result must equal the
// scalar formulas with the kernels' float rounding (half to even) bit for
// bit; where that rounding differs from the loops' (+ 0.5, truncated), the
// two paths may differ, and only there, by one step per differing conversion. The 8-bit members are
// checked exhaustively against the exact rational rounding.

#include "datastorage/interpolation/Interpolate3.h"
#include "datastorage/simd/Ipol3Kernels.h"
#include "datastorage/simd/KernelPrimitives.h"
#include "datastorage/simd/SimdLevel.h"
#include "tests/common/TestSupport.h"
#include "tests/datastorage/simd/ScalarSwitch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <utility>
#include <vector>

namespace Pelor::DataStorage {
namespace Ipol3KernelsTest {

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// A block of samples whose first sample lies `offset` elements past a 16-byte
// boundary, with room for `count` samples.
template <int Code>
struct Block {
    using T = ElementType_t<Code>;
    std::vector<T> storage;
    T* p;
    size_t count;
    Block(size_t n, int offset) : storage(n + 32), count(n)
    {
        size_t i = 0;
        while (reinterpret_cast<uintptr_t>(storage.data() + i) & 15u)
            ++i;
        p = storage.data() + i + offset;
    }
};

template <int Code>
ElementType_t<Code> canary()
{
    if constexpr (Code == ElementType::Float)
        return -12345.5f;
    else
        return ElementType_t<Code>(0xA5A5);
}

template <int Code>
bool sameSample(ElementType_t<Code> x, ElementType_t<Code> y)
{
    if constexpr (Code == ElementType::Float) {
        if (std::isnan(x) && std::isnan(y))
            return true;
        uint32_t bx, by;
        std::memcpy(&bx, &x, 4);
        std::memcpy(&by, &y, 4);
        return bx == by;
    } else {
        return x == y;
    }
}

// Floats that the two roundings treat differently or that leave 0..1.
std::vector<float> floatEdges()
{
    return {0.0f,          1.0f,          -0.0f,          kNaN,           kInf,  -kInf,  1e-40f,
            -1e-40f,       -0.5f,         1.5f,           70000.0f,       -70000.0f, 0.3f, 0.5f,
            2.5f / 255.0f, 3.5f / 255.0f, 1.5f / 65535.0f, 2.5f / 65535.0f, 0.49999997f / 255.0f,
            0.49999997f / 65535.0f, 1.0000001f, -0.003f, 1.002f, 200.0f, 2.0f, -1.0f};
}

template <int Code>
ElementType_t<Code> randomSample(std::mt19937& g)
{
    const unsigned pick = g() % 16;
    if constexpr (Code == ElementType::UInt8) {
        static const uint8_t edges[] = {0, 255, 1, 254, 127, 128};
        return pick == 0 ? edges[g() % 6] : uint8_t(g());
    } else if constexpr (Code == ElementType::UInt16) {
        static const uint16_t edges[] = {0, 65535, 1, 32767, 32768, 129, 130, 65407, 65408};
        return pick == 0 ? edges[g() % 9] : uint16_t(g());
    } else {
        static const std::vector<float> edges = floatEdges();
        if (pick < 2)
            return edges[g() % edges.size()];
        if (pick == 2) // scaled values at or next to exact halves
            return (float(g() % 255) + 0.5f) / 255.0f;
        if (pick == 3)
            return (float(g() % 65535) + 0.5f) / 65535.0f;
        return float(g() % 1000001) / 1000000.0f;
    }
}

// A sample entering domain D: on the vector path a float rounds half to even
// (the kernels' primitives), on the scalar path by + 0.5 and truncation
// (convertSample). `differs` counts the conversions where the two disagree.
template <int D, int S>
ElementType_t<D> enter(ElementType_t<S> v, bool kernel, int& differs)
{
    if constexpr (S == ElementType::Float && D != ElementType::Float) {
        const ElementType_t<D> k = D == ElementType::UInt8 ? ElementType_t<D>(Simd::floatTo8(v))
                                                           : ElementType_t<D>(Simd::floatTo16(v));
        const ElementType_t<D> s = convertSample<D, S>(v);
        differs += k != s;
        return kernel ? k : s;
    } else {
        return convertSample<D, S>(v);
    }
}

enum class Mode { Mask, Const, MaskOpacity };

// The result of one sample by the scalar formulas, with either rounding.
template <int T0, int T1, int T2, int T3>
ElementType_t<T0> model(Mode mode, ElementType_t<T1> a, ElementType_t<T2> b, ElementType_t<T3> m,
                        ElementType_t<promotedType(T1, T2, T3)> opacity, ElementType_t<T3> m0, bool kernel,
                        int& differs)
{
    constexpr int I = promotedType(T1, T2);
    constexpr int W = promotedType(T1, T2, T3);
    if (mode == Mode::Mask) {
        const ElementType_t<I> w = enter<I, T3>(m, kernel, differs);
        return enter<T0, I>(domainIpol<I>(enter<I, T1>(a, kernel, differs), enter<I, T2>(b, kernel, differs), w),
                            kernel, differs);
    }
    if (mode == Mode::Const) {
        // The weight is formed by the caller, the same on both paths.
        const ElementType_t<I> w = convertSample<I, W>(domainMul<W>(opacity, convertSample<W, T3>(m0)));
        return enter<T0, I>(domainIpol<I>(enter<I, T1>(a, kernel, differs), enter<I, T2>(b, kernel, differs), w),
                            kernel, differs);
    }
    const ElementType_t<W> w = domainMul<W>(opacity, enter<W, T3>(m, kernel, differs));
    return enter<T0, W>(domainIpol<W>(enter<W, T1>(a, kernel, differs), enter<W, T2>(b, kernel, differs), w), kernel,
                        differs);
}

// Whether x and y lie at most `steps` steps apart on the grid of the domain
// the result came from (each differing conversion moves the exact result by
// at most one step: a and b enter a convex mix, the weight moves it by at
// most b - a).
template <int T0, int T1, int T2, int T3>
bool withinSteps(Mode mode, ElementType_t<T0> x, ElementType_t<T0> y, int steps)
{
    const int d = mode == Mode::MaskOpacity ? promotedType(T1, T2, T3) : promotedType(T1, T2);
    if constexpr (T0 == ElementType::Float) {
        const double step = d == ElementType::UInt8 ? 1.0 / 255.0 : 1.0 / 65535.0;
        return std::fabs(double(x) - double(y)) <= steps * step * 1.0001;
    } else {
        // An 8-bit step widened to 16 bits is 257.
        const int step = T0 == ElementType::UInt16 && d == ElementType::UInt8 ? 257 : 1;
        return std::abs(int(x) - int(y)) <= steps * step;
    }
}

struct Counts {
    long checked = 0;
    long differing = 0;
};

// Runs the operation over one part on both paths and checks every sample.
template <int T0, int T1, int T2, int T3>
void runCase(Mode mode, float opacity, const int size[2], bool aligned, std::mt19937& g, Counts& counts)
{
    const int w = size[0], h = size[1];
    const size_t extent = h > 0 ? size_t(h - 1) * 64 + size_t(w) : 0;
    const size_t n = extent + 64;
    Block<T1> a(n, 0);
    Block<T2> b(n, aligned ? 0 : 1);
    Block<T3> m(n, 0);
    Block<T0> dv(n, aligned ? 0 : 1);
    Block<T0> ds(n, aligned ? 0 : 1);
    for (size_t i = 0; i < n; ++i) {
        a.p[i] = randomSample<T1>(g);
        b.p[i] = randomSample<T2>(g);
        m.p[i] = randomSample<T3>(g);
        dv.p[i] = canary<T0>();
        ds.p[i] = canary<T0>();
    }

    DataProcessing_ipol3<T0, T1, T2, T3> probe;
    probe.setOpacity(opacity);
    const auto domainOpacity = probe.domainOpacity();
    auto run = [&](ElementType_t<T0>* dst) {
        DataProcessing_ipol3<T0, T1, T2, T3> op;
        op.setOpacity(opacity);
        const int c = op.classify(nullptr, nullptr, mode == Mode::Const ? m.p : nullptr);
        if (c != 0)
            return false;
        const Ipol3Mode expected = mode == Mode::Mask    ? Ipol3Mode::MaskOnly
                                   : mode == Mode::Const ? Ipol3Mode::ConstantWeight
                                                         : Ipol3Mode::General;
        EXPECT_EQ(int(op.mode()), int(expected));
        op.process(dst, a.p, b.p, m.p, size, 0);
        return true;
    };
    if (!run(dv.p))
        return;
    {
        Simd::ScalarOnlyScope scalar;
        ASSERT_TRUE(run(ds.p));
    }

    std::vector<char> written(n, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            written[size_t(y) * 64 + size_t(x)] = 1;
    for (size_t i = 0; i < n; ++i) {
        if (!written[i]) {
            ASSERT_TRUE(sameSample<T0>(dv.p[i], canary<T0>())) << "vector path wrote past the part at " << i;
            ASSERT_TRUE(sameSample<T0>(ds.p[i], canary<T0>())) << "scalar path wrote past the part at " << i;
            continue;
        }
        int differs = 0;
        const auto kernelValue = model<T0, T1, T2, T3>(mode, a.p[i], b.p[i], m.p[i], domainOpacity, m.p[0], true,
                                                        differs);
        const auto scalarValue = model<T0, T1, T2, T3>(mode, a.p[i], b.p[i], m.p[i], domainOpacity, m.p[0], false,
                                                        differs);
        ++counts.checked;
        ASSERT_TRUE(sameSample<T0>(dv.p[i], kernelValue))
            << "vector " << double(dv.p[i]) << " expected " << double(kernelValue) << " at " << i << " a "
            << double(a.p[i]) << " b " << double(b.p[i]) << " m " << double(m.p[i]);
        ASSERT_TRUE(sameSample<T0>(ds.p[i], scalarValue)) << "scalar " << double(ds.p[i]) << " expected "
                                                           << double(scalarValue) << " at " << i;
        if (!sameSample<T0>(dv.p[i], ds.p[i])) {
            ++counts.differing;
            ASSERT_GT(differs, 0) << "paths differ without a differing float rounding at " << i;
            ASSERT_TRUE((withinSteps<T0, T1, T2, T3>(mode, dv.p[i], ds.p[i], differs)))
                << double(dv.p[i]) << " " << double(ds.p[i]) << " a " << double(a.p[i]) << " b " << double(b.p[i])
                << " m " << double(m.p[i]) << " mode " << int(mode);
        }
    }
}

// The parts the tile drivers pass: one tile row or less, whole tiles as one
// row, rows 64 apart, empty parts.
const int kSizes[][2] = {{16, 1}, {32, 1}, {48, 1}, {64, 1}, {4096, 1}, {1024, 1}, {16, 7},
                         {48, 7},  {64, 7},  {64, 64}, {32, 0}, {64, -1}};

template <int T0, int T1, int T2, int T3>
void sweep(std::mt19937& g, Counts& counts, bool bigParts)
{
    static const float opacities[] = {0.3f, 0.5f, 0.7f, 0.99f, 2.0f / 255.0f};
    for (const auto& size : kSizes) {
        if (!bigParts && size[0] * std::max(size[1], 1) > 64 * 7)
            continue;
        for (bool aligned : {true, false}) {
            const float o = opacities[g() % 5];
            runCase<T0, T1, T2, T3>(Mode::Mask, 1.0f, size, aligned, g, counts);
            runCase<T0, T1, T2, T3>(Mode::Const, g() % 2 ? 1.0f : o, size, aligned, g, counts);
            runCase<T0, T1, T2, T3>(Mode::MaskOpacity, o, size, aligned, g, counts);
            if (::testing::Test::HasFatalFailure())
                return;
        }
    }
}

// Calls f.template operator()<T0, T1, T2, T3>() for all 81 combinations.
template <class F>
void forEachCombination(F&& f)
{
    [&]<size_t... I>(std::index_sequence<I...>) {
        (f.template operator()<-1 - int(I / 27), -1 - int(I / 9 % 3), -1 - int(I / 3 % 3), -1 - int(I % 3)>(), ...);
    }(std::make_index_sequence<81>{});
}

TEST(Ipol3Kernels, EveryCombinationMatchesTheScalarLoopsButAtFloatRoundings)
{
    PELOR_SKIP_UNDER_SCALAR_SWITCH();
    ASSERT_GT(Simd::level(), 0);
    std::mt19937 g(1234);
    Counts counts;
    forEachCombination([&]<int T0, int T1, int T2, int T3>() {
        SCOPED_TRACE(::testing::Message() << "codes " << T0 << " " << T1 << " " << T2 << " " << T3);
        sweep<T0, T1, T2, T3>(g, counts, !Pelor::Test::kSanitized);
    });
    EXPECT_GT(counts.checked, 100000);
    // Ties do occur among the edge samples, so the allowance is exercised.
    EXPECT_GT(counts.differing, 0);
}

TEST(Ipol3Kernels, WithoutSsse3TheSse2KernelsStillRunAndAgree)
{
    PELOR_SKIP_UNDER_SCALAR_SWITCH();
    Simd::Ssse3HiddenScope hidden;
    ASSERT_FALSE(Simd::hasSSSE3());
    ASSERT_GT(Simd::level(), 0);
    std::mt19937 g(99);
    Counts counts;
    forEachCombination([&]<int T0, int T1, int T2, int T3>() {
        SCOPED_TRACE(::testing::Message() << "codes " << T0 << " " << T1 << " " << T2 << " " << T3);
        const int size[2] = {48, 3};
        runCase<T0, T1, T2, T3>(Mode::Mask, 1.0f, size, true, g, counts);
        runCase<T0, T1, T2, T3>(Mode::MaskOpacity, 0.4f, size, false, g, counts);
    });
    EXPECT_GT(counts.checked, 0);
}

// t / 255 rounded to nearest (255 is odd: no ties).
int roundDiv255(int t)
{
    return (2 * t + 255) / 510;
}

TEST(Ipol3Kernels, EightBitMaskInterpolationIsExactForEveryTriple)
{
    // All (a, b) pairs laid out in one row of 65536 samples per mask value.
    const int stride = Pelor::Test::sweepStride(17);
    std::vector<uint8_t> a(65536), b(65536), m(65536), d(65536);
    for (int i = 0; i < 65536; ++i) {
        a[i] = uint8_t(i & 255);
        b[i] = uint8_t(i >> 8);
    }
    const int size[2] = {65536, 1};
    for (int w = 0; w < 256; w += stride) {
        std::fill(m.begin(), m.end(), uint8_t(w));
        Simd::Ipol3Fn::applyMask<-1, -1, -1, -1>(size, d.data(), a.data(), b.data(), m.data());
        for (int i = 0; i < 65536; ++i)
            ASSERT_EQ(d[i], roundDiv255(w * b[i] + (255 - w) * a[i])) << "a " << (i & 255) << " b " << (i >> 8)
                                                                       << " w " << w;
        Simd::Ipol3Fn::applyConst<-1, -1, -1, -1>(size, w, d.data(), a.data(), b.data());
        for (int i = 0; i < 65536; ++i)
            ASSERT_EQ(d[i], roundDiv255(w * b[i] + (255 - w) * a[i]));
    }
}

// The constant-weight 8-bit interpolation has a 256-bit form beside the
// 128-bit one: both must give the exact rounded mix, over every width the
// drivers pass (odd multiples of 16 end in a 128-bit step), several rows 64
// apart, aligned and shifted blocks, without writing past the part.
TEST(Ipol3Kernels, EightBitConstantWeightFormsAreExactAtEveryWidth)
{
    std::mt19937 g(77);
    for (bool hideAvx2 : {false, true}) {
        Simd::Avx2HiddenScope* hidden = hideAvx2 ? new Simd::Avx2HiddenScope : nullptr;
        for (int width = 16; width <= 64; width += 16)
            for (int rows : {1, 3, 64})
                for (int shift : {0, 1, 16}) {
                    const size_t n = size_t(rows - 1) * 64 + size_t(width) + 64;
                    std::vector<uint8_t> a(n + shift), b(n + shift), d(n + shift, 0xA5);
                    for (size_t i = 0; i < n + shift; ++i) {
                        a[i] = uint8_t(g());
                        b[i] = uint8_t(g());
                    }
                    const int w = int(g() % 256);
                    const int size[2] = {width, rows};
                    Simd::Ipol3Fn::applyConst<-1, -1, -1, -1>(size, w, d.data() + shift, a.data() + shift,
                                                              b.data() + shift);
                    for (size_t i = 0; i < n; ++i) {
                        const bool inPart = i % 64 < size_t(width) && i / 64 < size_t(rows);
                        const int expected =
                            inPart ? roundDiv255(w * b[i + shift] + (255 - w) * a[i + shift]) : 0xA5;
                        ASSERT_EQ(int(d[i + shift]), expected)
                            << "width " << width << " rows " << rows << " shift " << shift << " at " << i
                            << " avx2 hidden " << hideAvx2;
                    }
                }
        delete hidden;
    }
}

TEST(Ipol3Kernels, EightBitMaskTimesOpacityIsExactForEveryTriple)
{
    const int stride = Pelor::Test::sweepStride(17);
    std::vector<uint8_t> a(65536), b(65536), m(65536), d(65536);
    for (int i = 0; i < 65536; ++i) {
        a[i] = uint8_t(i & 255);
        b[i] = uint8_t(i >> 8);
        m[i] = uint8_t((i * 7) >> 3);
    }
    const int size[2] = {65536, 1};
    for (int o = 0; o < 256; o += stride) {
        Simd::Ipol3Fn::applyMaskOpacity<-1, -1, -1, -1>(size, o, d.data(), a.data(), b.data(), m.data());
        for (int i = 0; i < 65536; ++i) {
            const int w = roundDiv255(o * m[i]);
            ASSERT_EQ(d[i], roundDiv255(w * b[i] + (255 - w) * a[i]));
        }
    }
}

TEST(Ipol3Kernels, SixteenBitInterpolationIsExactOnRandomTriples)
{
    std::mt19937 g(7);
    const int n = 4096;
    std::vector<uint16_t> a(n), b(n), m(n), d(n);
    for (int round = 0; round < 16; ++round) {
        for (int i = 0; i < n; ++i) {
            a[i] = uint16_t(g());
            b[i] = uint16_t(g());
            m[i] = uint16_t(i < 16 ? (round & 1 ? 65535 : 0) : g());
        }
        const int size[2] = {n, 1};
        Simd::Ipol3Fn::applyMask<-2, -2, -2, -2>(size, d.data(), a.data(), b.data(), m.data());
        for (int i = 0; i < n; ++i) {
            const uint64_t t = uint64_t(a[i]) * (65535 - m[i]) + uint64_t(b[i]) * m[i];
            ASSERT_EQ(d[i], (2 * t + 65535) / 131070) << i;
        }
    }
}

// The division of a 16-bit-domain sum: at both sides of every multiple of
// 65535 up to the largest sum, and at random sums.
TEST(Ipol3Kernels, SumsDivideBy65535Exactly)
{
    const uint64_t largest = 65535ull * 65535ull + 32767ull;
    std::vector<uint32_t> sums;
    for (uint64_t k = 0; k <= 65536; ++k)
        for (int64_t delta : {-2, -1, 0, 1, 32767}) {
            const int64_t x = int64_t(k * 65535) + delta;
            if (x >= 0 && uint64_t(x) <= largest)
                sums.push_back(uint32_t(x));
        }
    std::mt19937 g(11);
    for (int i = 0; i < 200000; ++i)
        sums.push_back(uint32_t(uint64_t(g()) % (largest + 1)));
    sums.push_back(uint32_t(largest));
    while (sums.size() % 8)
        sums.push_back(0);
    for (size_t i = 0; i < sums.size(); i += 8) {
        const __m128i x0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&sums[i]));
        const __m128i x1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&sums[i + 4]));
        alignas(16) uint16_t q[8];
        _mm_store_si128(reinterpret_cast<__m128i*>(q), Simd::div65535Sums(x0, x1));
        for (int k = 0; k < 8; ++k)
            ASSERT_EQ(q[k], sums[i + size_t(k)] / 65535u) << sums[i + size_t(k)];
    }
}

// The worked values: results written with the operation's own conversions
// where a float saturates (1.5 stays full scale instead of wrapping).
TEST(Ipol3Kernels, WorkedValues)
{
    const int size[2] = {16, 1};
    alignas(16) uint8_t d8[16];
    alignas(16) uint16_t d16[16];
    auto mask8 = [&](uint8_t a, uint8_t b, uint8_t m) {
        alignas(16) uint8_t va[16], vb[16], vm[16];
        std::fill_n(va, 16, a);
        std::fill_n(vb, 16, b);
        std::fill_n(vm, 16, m);
        Simd::Ipol3Fn::applyMask<-1, -1, -1, -1>(size, d8, va, vb, vm);
        return int(d8[5]);
    };
    EXPECT_EQ(mask8(10, 200, 0), 10);
    EXPECT_EQ(mask8(10, 200, 255), 200);
    EXPECT_EQ(mask8(0, 255, 128), 128);
    EXPECT_EQ(mask8(255, 0, 128), 127);
    EXPECT_EQ(mask8(0, 1, 127), 0);
    EXPECT_EQ(mask8(0, 1, 128), 1);
    EXPECT_EQ(mask8(100, 101, 128), 101);

    // 16-bit domain rounded twice: 32768 becomes 128.
    {
        alignas(16) uint16_t va[16], vb[16], vm[16];
        std::fill_n(va, 16, 0);
        std::fill_n(vb, 16, 65535);
        std::fill_n(vm, 16, 32768);
        Simd::Ipol3Fn::applyMask<-1, -2, -2, -2>(size, d8, va, vb, vm);
        EXPECT_EQ(d8[0], 128);
        Simd::Ipol3Fn::applyMask<-2, -2, -2, -2>(size, d16, va, vb, vm);
        EXPECT_EQ(d16[0], 32768);
    }

    // Float domain into 8 bits: 0.5 gives 128 (127.5 to even), a mask of 1.5
    // extrapolates to 1.5, which saturates; NaN gives 0.
    {
        alignas(16) float va[16], vb[16], vm[16];
        std::fill_n(va, 16, 0.0f);
        std::fill_n(vb, 16, 1.0f);
        vm[0] = 0.5f;
        vm[1] = 1.5f;
        vm[2] = kNaN;
        vm[3] = -0.5f;
        std::fill_n(vm + 4, 12, 0.0f);
        Simd::Ipol3Fn::applyMask<-1, -3, -3, -3>(size, d8, va, vb, vm);
        EXPECT_EQ(d8[0], 128);
        EXPECT_EQ(d8[1], 255);
        EXPECT_EQ(d8[2], 0);
        EXPECT_EQ(d8[3], 0);
        alignas(16) float df[16];
        Simd::Ipol3Fn::applyMask<-3, -3, -3, -3>(size, df, va, vb, vm);
        EXPECT_EQ(df[1], 1.5f);
        EXPECT_TRUE(std::isnan(df[2]));
        EXPECT_EQ(df[3], -0.5f);
    }

    // A float b of 0.3 at full weight: 0.3 x 255 is exactly 76.5, which the
    // kernel rounds to the even 76 and the scalar loop to 77.
    {
        alignas(16) uint8_t va[16], vm[16];
        alignas(16) float vb[16];
        std::fill_n(va, 16, 0);
        std::fill_n(vm, 16, 255);
        std::fill_n(vb, 16, 0.3f);
        ASSERT_EQ(0.3f * 255.0f, 76.5f);
        Simd::Ipol3Fn::applyMask<-1, -1, -3, -1>(size, d8, va, vb, vm);
        EXPECT_EQ(d8[0], 76);
        EXPECT_EQ((convertSample<-1, -3>(0.3f)), 77);
    }

    // Constant weight forms: a 16-bit weight in the 8-bit domain reduces to 8
    // bits (128 acts as 0, 129 as 1); a float weight extrapolates.
    {
        alignas(16) uint8_t va[16], vb[16];
        std::fill_n(va, 16, 0);
        std::fill_n(vb, 16, 255);
        Simd::Ipol3Fn::applyConst<-1, -1, -1, -2>(size, 128, d8, va, vb);
        EXPECT_EQ(d8[0], 0);
        Simd::Ipol3Fn::applyConst<-1, -1, -1, -2>(size, 129, d8, va, vb);
        EXPECT_EQ(d8[0], 1);
        Simd::Ipol3Fn::applyConst<-1, -1, -1, -2>(size, 32896, d8, va, vb);
        EXPECT_EQ(d8[0], 128);
        Simd::Ipol3Fn::applyConst<-2, -1, -1, -1>(size, 128, d16, va, vb);
        EXPECT_EQ(d16[0], 32896);
        alignas(16) float fa[16], fb[16], df[16];
        std::fill_n(fa, 16, 0.25f);
        std::fill_n(fb, 16, 0.5f);
        Simd::Ipol3Fn::applyConst<-3, -3, -3, -3>(size, 2.0f, df, fa, fb);
        EXPECT_EQ(df[0], 0.75f);
        Simd::Ipol3Fn::applyConst<-3, -3, -3, -3>(size, -1.0f, df, fa, fb);
        EXPECT_EQ(df[0], 0.0f);
        Simd::Ipol3Fn::applyConst<-1, -3, -3, -1>(size, 128, d8, fa, fb);
        // 0.25 + 0.25 x 128/255 = 0.37549..., x 255 = 95.75 -> 96.
        EXPECT_EQ(d8[0], 96);
    }

    // Mask x opacity: the opacity's low 8 bits count.
    {
        alignas(16) uint8_t va[16], vb[16], vm[16];
        std::fill_n(va, 16, 0);
        std::fill_n(vb, 16, 255);
        std::fill_n(vm, 16, 255);
        Simd::Ipol3Fn::applyMaskOpacity<-1, -1, -1, -1>(size, 128, d8, va, vb, vm);
        EXPECT_EQ(d8[0], 128);
        Simd::Ipol3Fn::applyMaskOpacity<-1, -1, -1, -1>(size, 256 + 128, d8, va, vb, vm);
        EXPECT_EQ(d8[0], 128);
    }
}

TEST(Ipol3Kernels, ConstantWeightMembersAreSharedByWeightForm)
{
    EXPECT_EQ(Simd::Ipol3Fn::constWeightCode(-1, -1, -3), -1);
    EXPECT_EQ(Simd::Ipol3Fn::constWeightCode(-1, -1, -2), -2);
    EXPECT_EQ(Simd::Ipol3Fn::constWeightCode(-1, -2, -3), -1);
    EXPECT_EQ(Simd::Ipol3Fn::constWeightCode(-2, -2, -2), -1);
    EXPECT_EQ(Simd::Ipol3Fn::constWeightCode(-3, -3, -2), -2);
    EXPECT_EQ(Simd::Ipol3Fn::constWeightCode(-3, -3, -3), -3);
    EXPECT_TRUE((std::is_same_v<Simd::Ipol3Fn::Scalar<-3, -3, -3>, float>));
    EXPECT_TRUE((std::is_same_v<Simd::Ipol3Fn::Scalar<-3, -3, -1>, int>));
}

// In place: dst may be the block of an input of its type.
TEST(Ipol3Kernels, InPlaceOverAnInputGivesTheSameSamples)
{
    std::mt19937 g(5);
    alignas(16) uint16_t a[64 * 3], b[64 * 3], m[64 * 3], d[64 * 3];
    for (int i = 0; i < 64 * 3; ++i) {
        a[i] = uint16_t(g());
        b[i] = uint16_t(g());
        m[i] = uint16_t(g());
    }
    const int size[2] = {48, 3};
    Simd::Ipol3Fn::applyMaskOpacity<-2, -2, -2, -2>(size, 40000, d, a, b, m);
    Simd::Ipol3Fn::applyMaskOpacity<-2, -2, -2, -2>(size, 40000, a, a, b, m);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 48; ++x)
            ASSERT_EQ(a[y * 64 + x], d[y * 64 + x]);
}

} // namespace Ipol3KernelsTest
} // namespace Pelor::DataStorage
