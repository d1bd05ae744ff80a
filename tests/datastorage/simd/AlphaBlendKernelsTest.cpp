// The alpha-union kernels against the alpha blend's scalar loops: every type
// combination on every path that takes a kernel (full opacity, opacity, a
// uniform second alpha, a uniformly empty first alpha), run through the
// operation with and without the vector path over the widths and heights the
// tile drivers pass, aligned and unaligned, with random and edge samples and
// canaries around the written samples. Each vector result must equal the
// scalar formulas stored with the kernels' rounding (half to even) bit for
// bit, and the loops' result wherever the two roundings agree; elsewhere the
// two differ by one step. The 8-bit union is checked exhaustively against
// the exact rational rounding.

#include "datastorage/processing/AlphaBlend.h"
#include "datastorage/simd/AlphaBlendKernels.h"
#include "datastorage/simd/KernelPrimitives.h"
#include "datastorage/simd/SimdLevel.h"
#include "tests/common/TestSupport.h"
#include "tests/datastorage/simd/ScalarSwitch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <utility>
#include <vector>

namespace Pelor::DataStorage {
namespace AlphaBlendKernelsTest {

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

template <int Code>
struct Block {
    using T = ElementType_t<Code>;
    std::vector<T> storage;
    T* p;
    Block(size_t n, int offset) : storage(n + 32)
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

template <int Code>
ElementType_t<Code> randomSample(std::mt19937& g)
{
    const unsigned pick = g() % 16;
    if constexpr (Code == ElementType::UInt8) {
        static const uint8_t edges[] = {0, 255, 1, 254, 127, 128};
        return pick == 0 ? edges[g() % 6] : uint8_t(g());
    } else if constexpr (Code == ElementType::UInt16) {
        static const uint16_t edges[] = {0, 65535, 1, 32767, 32768, 3580, 34772};
        return pick == 0 ? edges[g() % 7] : uint16_t(g());
    } else {
        static const float edges[] = {0.0f,  1.0f,    -0.0f,    kNaN,   kInf,  -kInf, 1e-40f, -0.5f,
                                      1.5f,  70000.0f, -0.002f, 1.004f, 200.0f, 0.3f, 2.0f,   0.5f};
        if (pick < 2)
            return edges[g() % 16];
        if (pick == 2)
            return (float(g() % 255) + 0.5f) / 255.0f;
        if (pick == 3)
            return (float(g() % 65535) + 0.5f) / 65535.0f;
        return float(g() % 1000001) / 1000000.0f;
    }
}

template <int T>
float unitOf(ElementType_t<T> x)
{
    return convertSample<ElementType::Float, T>(x);
}

// A result on the unit scale stored as T0: + 0.5 truncated, in the kernels
// as in the loops (exact halves up in both); `differs` records where the
// two would disagree, which no longer happens.
template <int T0>
ElementType_t<T0> storeAs(float u, bool kernel, bool& differs)
{
    if constexpr (T0 == ElementType::Float) {
        return u;
    } else {
        const ElementType_t<T0> k = floatToInt<ElementType_t<T0>, ElementOf<T0>::full>(u);
        const ElementType_t<T0> s = floatToInt<ElementType_t<T0>, ElementOf<T0>::full>(u);
        differs = differs || k != s;
        return kernel ? k : s;
    }
}

float unite(float p, float q)
{
    const float sum = p + q;
    const float product = p * q;
    return sum - product;
}

// The loops' weighing of a second-alpha sample by the clamped opacity.
template <int T2>
ElementType_t<T2> weigh(ElementType_t<T2> x, float o)
{
    if constexpr (T2 == ElementType::UInt8)
        return uint8_t((uint32_t(int32_t(o * 255.0f + 0.5f)) * x + 127u) / 255u);
    else if constexpr (T2 == ElementType::UInt16)
        return uint16_t((uint32_t(int32_t(o * 65535.0f + 0.5f)) * x + 32767u) / 65535u);
    else
        return o * x;
}

template <int T0, int T1, int T2>
ElementType_t<T0> model(AlphaBlendPath path, float o, ElementType_t<T1> a1, ElementType_t<T2> a2,
                        ElementType_t<T2> b0, bool kernel, bool& differs)
{
    switch (path) {
    case AlphaBlendPath::General:
        return storeAs<T0>(unite(unitOf<T1>(a1), unitOf<T2>(a2) * o), kernel, differs);
    case AlphaBlendPath::FullOpacity:
        return storeAs<T0>(unite(unitOf<T1>(a1), unitOf<T2>(a2)), kernel, differs);
    case AlphaBlendPath::UniformSecond:
        // A uniform second alpha is weighed as the general loop weighs each
        // sample, so a uniform tile gives what a varying one gives.
        return storeAs<T0>(unite(unitOf<T1>(a1), unitOf<T2>(b0) * o), kernel, differs);
    default:
        // A first alpha of zero: the general union with a1 = 0.
        return storeAs<T0>(unite(0.0f, unitOf<T2>(a2) * o), kernel, differs);
    }
}

struct Counts {
    long checked = 0;
    long differing = 0;
};

template <int T0, int T1, int T2>
void runCase(AlphaBlendPath path, float opacity, const int size[2], bool aligned, std::mt19937& g, Counts& counts)
{
    const int w = size[0], h = size[1];
    const size_t extent = h > 0 ? size_t(h - 1) * 64 + size_t(w) : 0;
    const size_t n = extent + 64;
    Block<T1> a1(n, aligned ? 0 : 1);
    Block<T2> a2(n, 0);
    Block<T0> dv(n, aligned ? 0 : 1);
    Block<T0> ds(n, aligned ? 0 : 1);
    for (size_t i = 0; i < n; ++i) {
        a1.p[i] = randomSample<T1>(g);
        a2.p[i] = randomSample<T2>(g);
        dv.p[i] = canary<T0>();
        ds.p[i] = canary<T0>();
    }
    const ElementType_t<T1> zero1 = 0;
    auto run = [&](ElementType_t<T0>* dst) {
        DataProcessing_alpha_blend<T0, T1, T2> op;
        op.setOpacity(opacity);
        const void* u1 = path == AlphaBlendPath::ScaleSecond ? &zero1 : nullptr;
        const void* u2 = path == AlphaBlendPath::UniformSecond ? a2.p : nullptr;
        AlphaBlendPath chosen;
        if (op.classifyPath(u1, u2, chosen) != 0)
            return false;
        EXPECT_EQ(int(chosen), int(path));
        op.processPath(dst, a1.p, a2.p, size, chosen);
        return true;
    };
    if (!run(dv.p))
        return;
    {
        Simd::ScalarOnlyScope scalar;
        ASSERT_TRUE(run(ds.p));
    }
    const float o = clampOpacity(opacity);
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
        bool differs = false;
        const auto kernelValue = model<T0, T1, T2>(path, o, a1.p[i], a2.p[i], a2.p[0], true, differs);
        const auto scalarValue = model<T0, T1, T2>(path, o, a1.p[i], a2.p[i], a2.p[0], false, differs);
        ++counts.checked;
        ASSERT_TRUE(sameSample<T0>(dv.p[i], kernelValue))
            << "vector " << double(dv.p[i]) << " expected " << double(kernelValue) << " a1 " << double(a1.p[i])
            << " a2 " << double(a2.p[i]) << " path " << int(path) << " opacity " << opacity;
        ASSERT_TRUE(sameSample<T0>(ds.p[i], scalarValue))
            << "scalar " << double(ds.p[i]) << " expected " << double(scalarValue);
        if (!sameSample<T0>(dv.p[i], ds.p[i])) {
            ++counts.differing;
            ASSERT_TRUE(differs) << "paths differ without a differing rounding at " << i;
            if constexpr (T0 != ElementType::Float) {
                ASSERT_LE(std::abs(int(dv.p[i]) - int(ds.p[i])), 1);
            }
        }
    }
}

const int kSizes[][2] = {{16, 1}, {32, 1}, {48, 1}, {64, 1}, {4096, 1}, {1024, 1}, {16, 7},
                         {48, 7},  {64, 7},  {64, 64}, {32, 0}, {64, -1}};

template <int T0, int T1, int T2>
void sweep(std::mt19937& g, Counts& counts, bool bigParts)
{
    static const float opacities[] = {0.3f, 0.5f, 0.7f, 0.99f, 2.0f / 255.0f};
    for (const auto& size : kSizes) {
        if (!bigParts && size[0] * std::max(size[1], 1) > 64 * 7)
            continue;
        for (bool aligned : {true, false}) {
            const float o = opacities[g() % 5];
            runCase<T0, T1, T2>(AlphaBlendPath::FullOpacity, 1.0f, size, aligned, g, counts);
            runCase<T0, T1, T2>(AlphaBlendPath::General, o, size, aligned, g, counts);
            runCase<T0, T1, T2>(AlphaBlendPath::UniformSecond, g() % 2 ? 1.0f : o, size, aligned, g, counts);
            runCase<T0, T1, T2>(AlphaBlendPath::ScaleSecond, g() % 2 ? 1.0f : o, size, aligned, g, counts);
            if (::testing::Test::HasFatalFailure())
                return;
        }
    }
}

template <class F>
void forEachCombination(F&& f)
{
    [&]<size_t... I>(std::index_sequence<I...>) {
        (f.template operator()<-1 - int(I / 9), -1 - int(I / 3 % 3), -1 - int(I % 3)>(), ...);
    }(std::make_index_sequence<27>{});
}

TEST(AlphaBlendKernels, EveryCombinationMatchesTheScalarLoopsButAtRoundings)
{
    PELOR_SKIP_UNDER_SCALAR_SWITCH();
    ASSERT_GT(Simd::level(), 0);
    std::mt19937 g(4321);
    Counts counts;
    forEachCombination([&]<int T0, int T1, int T2>() {
        SCOPED_TRACE(::testing::Message() << "codes " << T0 << " " << T1 << " " << T2);
        sweep<T0, T1, T2>(g, counts, !Pelor::Test::kSanitized);
    });
    EXPECT_GT(counts.checked, 50000);
    EXPECT_EQ(counts.differing, 0);
}

TEST(AlphaBlendKernels, WithoutSsse3TheSse2KernelsStillRunAndAgree)
{
    PELOR_SKIP_UNDER_SCALAR_SWITCH();
    Simd::Ssse3HiddenScope hidden;
    ASSERT_FALSE(Simd::hasSSSE3());
    ASSERT_GT(Simd::level(), 0);
    std::mt19937 g(17);
    Counts counts;
    forEachCombination([&]<int T0, int T1, int T2>() {
        SCOPED_TRACE(::testing::Message() << "codes " << T0 << " " << T1 << " " << T2);
        const int size[2] = {32, 3};
        runCase<T0, T1, T2>(AlphaBlendPath::General, 0.6f, size, true, g, counts);
        runCase<T0, T1, T2>(AlphaBlendPath::ScaleSecond, 0.6f, size, false, g, counts);
    });
    EXPECT_GT(counts.checked, 0);
}

TEST(AlphaBlendKernels, EightBitUnionIsExactForEveryPair)
{
    std::vector<uint8_t> a(65536), b(65536), d(65536);
    std::vector<uint8_t> e(65536);
    for (int i = 0; i < 65536; ++i) {
        a[i] = uint8_t(i & 255);
        b[i] = uint8_t(i >> 8);
    }
    const int size[2] = {65536, 1};
    Simd::AlphaBlendFn::apply<-1, -1, -1>(size, d.data(), a.data(), b.data());
    for (int i = 0; i < 65536; ++i) {
        const int n = 255 * (a[i] + b[i]) - a[i] * b[i]; // 255 x the union
        const int nearest = (2 * n + 255) / 510;
        ASSERT_EQ(d[i], nearest) << int(a[i]) << " " << int(b[i]);
        // The single-precision union rounds to it with either rounding, so
        // the kernel's integer form and the loops agree on every pair.
        const float u = unite(unitOf<-1>(a[i]), unitOf<-1>(b[i]));
        ASSERT_EQ(Simd::floatTo8(u), nearest);
        ASSERT_EQ((floatToInt<uint8_t, 255>(u)), nearest);
    }
    // Opacity 1 gives apply's results; opacity 0 the first alpha.
    Simd::AlphaBlendFn::applyOpacity<-1, -1, -1>(size, 1.0f, e.data(), a.data(), b.data());
    for (int i = 0; i < 65536; ++i)
        ASSERT_EQ(e[i], d[i]);
    Simd::AlphaBlendFn::applyOpacity<-1, -1, -1>(size, 0.0f, d.data(), a.data(), b.data());
    for (int i = 0; i < 65536; ++i)
        ASSERT_EQ(d[i], a[i]);
}

// Integer alphas under any opacity, over every pair of 8-bit alphas: the
// union in single precision stored by floatTo8 / floatTo16 (saturating, NaN
// as 0), for opacities inside 0..1 (where the packs alone saturate) and
// outside it.
TEST(AlphaBlendKernels, IntegerAlphasUnderAnyOpacityStoreTheFloatUnion)
{
    std::vector<uint8_t> a(65536), b(65536), d8(65536);
    std::vector<uint16_t> b16(65536), d16(65536);
    for (int i = 0; i < 65536; ++i) {
        a[i] = uint8_t(i & 255);
        b[i] = uint8_t(i >> 8);
        b16[i] = uint16_t(b[i] * 257 + (i & 3));
    }
    const int size[2] = {65536, 1};
    const float opacities[] = {0.0f, 0.5f, 1.0f, 2.0f / 255.0f, std::nextafter(1.0f, 0.0f), 0.7f, 1.5f, -0.5f,
                               kNaN, kInf, -kInf, 1e30f, std::nextafter(1.0f, 2.0f)};
    for (float o : opacities) {
        Simd::AlphaBlendFn::applyOpacity<-1, -1, -1>(size, o, d8.data(), a.data(), b.data());
        Simd::AlphaBlendFn::applyOpacity<-2, -1, -2>(size, o, d16.data(), a.data(), b16.data());
        for (int i = 0; i < 65536; ++i) {
            const float x1 = unitOf<-1>(a[i]);
            ASSERT_EQ(d8[i], (floatToInt<uint8_t, 255>(unite(x1, unitOf<-1>(b[i]) * o)))) << o << " " << i;
            ASSERT_EQ(d16[i], (floatToInt<uint16_t, 65535>(unite(x1, unitOf<-2>(b16[i]) * o)))) << o << " " << i;
        }
    }
}

TEST(AlphaBlendKernels, WorkedValues)
{
    const int size[2] = {16, 1};
    alignas(16) uint8_t a8[16], b8[16], d8[16];
    alignas(16) uint16_t a16[16], b16[16], d16[16];
    alignas(16) float af[16], bf[16], df[16];

    std::fill_n(a8, 16, 128);
    std::fill_n(b8, 16, 128);
    Simd::AlphaBlendFn::apply<-1, -1, -1>(size, d8, a8, b8);
    EXPECT_EQ(d8[0], 192);

    // 255 and 96 as floats: (1 + x2) - x2 loses the last bit.
    std::fill_n(a8, 16, 255);
    std::fill_n(b8, 16, 96);
    Simd::AlphaBlendFn::apply<-3, -1, -1>(size, df, a8, b8);
    EXPECT_EQ(df[0], std::nextafter(1.0f, 0.0f));

    // u x 255 exactly 128.5: 129, as in the loops.
    std::fill_n(a8, 16, 128);
    std::fill_n(b8, 16, 128);
    Simd::AlphaBlendFn::applyOpacity<-1, -1, -1>(size, 2.0f / 255.0f, d8, a8, b8);
    EXPECT_EQ(d8[0], 129);

    std::fill_n(a16, 16, 3580);
    std::fill_n(b16, 16, 34772);
    Simd::AlphaBlendFn::apply<-2, -2, -2>(size, d16, a16, b16);
    EXPECT_EQ(d16[0], 36453); // 36452.5 up
    std::fill_n(a8, 16, 6);
    std::fill_n(b8, 16, 202);
    Simd::AlphaBlendFn::apply<-2, -1, -1>(size, d16, a8, b8);
    EXPECT_EQ(d16[0], 52235); // 52234.5 up
    std::fill_n(a8, 16, 0);
    std::fill_n(b8, 16, 77);
    Simd::AlphaBlendFn::apply<-2, -1, -1>(size, d16, a8, b8);
    EXPECT_EQ(d16[0], 77 * 257);

    // Float alphas out of range saturate when stored as integers (NaN as 0).
    const float outside[] = {1.5f, 1.004f, -0.002f, 200.0f, kNaN};
    const int expected8[] = {255, 255, 0, 255, 0};
    const int expected16[] = {65535, 65535, 0, 65535, 0};
    std::fill_n(bf, 16, 0.0f);
    for (int k = 0; k < 5; ++k) {
        std::fill_n(af, 16, outside[k]);
        Simd::AlphaBlendFn::apply<-1, -3, -3>(size, d8, af, bf);
        EXPECT_EQ(d8[0], expected8[k]) << outside[k];
        Simd::AlphaBlendFn::apply<-2, -3, -3>(size, d16, af, bf);
        EXPECT_EQ(d16[0], expected16[k]) << outside[k];
    }
    // Float results pass as computed.
    std::fill_n(af, 16, kInf);
    Simd::AlphaBlendFn::apply<-3, -3, -3>(size, df, af, bf);
    EXPECT_TRUE(std::isnan(df[0]));
    std::fill_n(af, 16, 2.0f);
    std::fill_n(bf, 16, 0.5f);
    Simd::AlphaBlendFn::apply<-3, -3, -3>(size, df, af, bf);
    EXPECT_EQ(df[0], 1.5f);
}

TEST(AlphaBlendKernels, ScaleBringsTheOpacityToTheSecondAlphasPrecision)
{
    const int size[2] = {16, 1};
    alignas(16) uint8_t s8[16], d8[16];
    alignas(16) uint16_t s16[16], d16[16];
    alignas(16) float sf[16], df[16];
    std::fill_n(s8, 16, 255);
    std::fill_n(s16, 16, 65535);
    std::fill_n(sf, 16, 1.0f);
    Simd::AlphaBlendFn::applyScale<-1, -1>(size, d8, s8, 0.5f);
    EXPECT_EQ(d8[0], 128);
    Simd::AlphaBlendFn::applyScale<-2, -2>(size, d16, s16, 0.5f);
    EXPECT_EQ(d16[0], 32768);
    Simd::AlphaBlendFn::applyScale<-1, -2>(size, d8, s16, 0.5f);
    EXPECT_EQ(d8[0], 128); // 16-bit 32768
    Simd::AlphaBlendFn::applyScale<-2, -1>(size, d16, s8, 0.5f);
    EXPECT_EQ(d16[0], 32896);
    Simd::AlphaBlendFn::applyScale<-3, -1>(size, df, s8, 0.5f);
    EXPECT_EQ(df[0], 128.0f * (1.0f / 255.0f));
    Simd::AlphaBlendFn::applyScale<-1, -3>(size, d8, sf, 0.5f);
    EXPECT_EQ(d8[0], 128);
    // 0.7 x 255 is exactly 178.5 and goes to the even 178.
    Simd::AlphaBlendFn::applyScale<-1, -1>(size, d8, s8, 0.7f);
    EXPECT_EQ(d8[0], 178);
    Simd::AlphaBlendFn::applyScale<-1, -2>(size, d8, s16, 0.7f);
    EXPECT_EQ(d8[0], 178);
    std::fill_n(s8, 16, 77);
    Simd::AlphaBlendFn::applyScale<-1, -1>(size, d8, s8, 1.0f);
    EXPECT_EQ(d8[0], 77);
    Simd::AlphaBlendFn::applyScale<-1, -1>(size, d8, s8, 0.0f);
    EXPECT_EQ(d8[0], 0);
}

// The operation at opacity 0.7 on a uniformly empty first alpha gives the
// loops' 179 (0.7 x 255 is exactly 178.5 in single precision, rounded up)
// on both paths.
TEST(AlphaBlendKernels, TheOperationKeepsItsOpacityRoundingOnTheScalePath)
{
    alignas(16) uint8_t a1[64], a2[64], d[64];
    std::fill_n(a1, 64, 0);
    std::fill_n(a2, 64, 255);
    const int size[2] = {64, 1};
    for (bool scalar : {false, true}) {
        std::unique_ptr<Simd::ScalarOnlyScope> scope(scalar ? new Simd::ScalarOnlyScope : nullptr);
        DataProcessing_alpha_blend<-1, -1, -1> op;
        op.setOpacity(0.7f);
        const uint8_t zero = 0;
        AlphaBlendPath path;
        ASSERT_EQ(op.classifyPath(&zero, nullptr, path), 0);
        ASSERT_EQ(path, AlphaBlendPath::ScaleSecond);
        op.processPath(d, a1, a2, size, path);
        EXPECT_EQ(d[0], 179) << scalar;
        EXPECT_EQ(d[63], 179) << scalar;
    }
}

} // namespace AlphaBlendKernelsTest
} // namespace Pelor::DataStorage
