#pragma once

// The vector kernels of a combiner blend mode against its scalar loop, over
// all 81 type combinations. One mode is one line:
//
//   PELOR_COMBINER_KERNEL_TEST(Darken, DataProcessing_darken, internalFuncDarken,
//                              createDataProcessing_darken)
//
// For every element the check computes the scalar frame's value q = N / A
// once (the mode's own scalar numerator F::numerator, the frame's alpha,
// zero-alpha and full-scale rules) and derives two stored values from it:
// the scalar loop's (+ 0.5 and truncation) and the kernel's (to nearest with
// ties to even, Simd::floatTo8/floatTo16). The operation run normally must
// store exactly the kernel's value and run under ScalarOnlyScope exactly the
// scalar loop's, so the two paths differ only where the rounding of an exact
// half (or of the float just below a half) differs, by one step. Float
// results must agree bit for bit.
//
// The planes hold random samples mixed with edge samples (0, full scale,
// NaN, infinities, denormals, floats outside 0..1, negative zero), steps
// whose sixteen alphas are all zero and single zero-alpha lanes; the shapes
// are 16, 32, 48 and 64 wide, heights 1, 2, 3 and 7 with rows 64 apart, one
// whole tile as {4096, 1}, and empty sizes; planes start aligned or one
// element off; every destination sample outside the rectangle must keep its
// canary.

#include "datastorage/blend/BlendSamples.h"
#include "datastorage/blend/CombinerOperation.h"
#include "datastorage/processing/BaseDataProcessing.h"
#include "datastorage/simd/KernelPrimitives.h"
#include "datastorage/simd/SimdLevel.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace Pelor::DataStorage::Test::CombinerKernelTest {

using Factory = BaseDataProcessing::ptr_t (*)(int, int, int, int, int);

template <int T>
using Sample = Blend::Sample<T>;

// Bits of a sample, for exact comparisons of floats (NaN and -0 included).
template <class S>
uint32_t bitsOf(S v)
{
    if constexpr (std::is_same_v<S, float>)
        return std::bit_cast<uint32_t>(v);
    else
        return uint32_t(v);
}

// The kernel's rounding of a unit-scale result: to nearest with ties to
// even, saturated, NaN as 0; a float capped to 0..1 as the scalar loop caps.
template <int T0>
Sample<T0> nearestEvenUnit(float q)
{
    if constexpr (T0 == ElementType::UInt8)
        return Simd::floatTo8(q);
    else if constexpr (T0 == ElementType::UInt16)
        return Simd::floatTo16(q);
    else
        return Blend::capUnit(q);
}

template <int T0>
struct Stored {
    Sample<T0> kernel;
    Sample<T0> scalar;
};

// The two stored values of one element under mode F.
template <class F, int T0, int T1, int T3, int T4>
Stored<T0> expectedAt(bool inverted, float opacity, Sample<T1> x1, Sample<T1> a1, Sample<T3> x2, Sample<T4> a2)
{
    using namespace Blend;
    const float A1 = unitSample<T1>(a1);
    float A2 = unitSample<T4>(a2);
    if (opacity != 1.0f)
        A2 = A2 * opacity + 0.0f;
    const float M = A1 * A2 + 0.0f;
    const float A = (A1 + A2) - M;
    if (A == 0.0f) {
        Stored<T0> s;
        s.scalar = inverted ? keptBackdrop<T0, T1, true>(x1) : keptBackdrop<T0, T1, false>(x1);
        s.kernel = s.scalar;
        if constexpr (T1 == ElementType::Float && T0 != ElementType::Float) {
            // A float backdrop into integers rounds like a result.
            s.kernel = inverted ? complementSample<T0>(nearestEvenUnit<T0>(complementSample<T1>(x1)))
                                : nearestEvenUnit<T0>(x1);
        }
        return s;
    }
    CombinerElement e;
    e.c1 = inverted ? unitColour<T1, true>(x1) : unitColour<T1, false>(x1);
    e.c2 = inverted ? unitColour<T3, true>(x2) : unitColour<T3, false>(x2);
    e.a1 = A1;
    e.a2 = A2;
    e.m = M;
    e.x3 = 0.0f;
    const float n = F::numerator(e);
    if (n >= A) {
        const Sample<T0> full = inverted ? fullResult<T0, true>() : fullResult<T0, false>();
        return {full, full};
    }
    const float q = n / A + 0.0f;
    Stored<T0> s;
    s.scalar = storeUnit<T0>(q);
    s.kernel = nearestEvenUnit<T0>(q);
    if (inverted) {
        s.scalar = complementSample<T0>(s.scalar);
        s.kernel = complementSample<T0>(s.kernel);
    }
    return s;
}

// Sample values beyond the random ones: the ends of the range and, for
// floats, what a photograph never holds.
template <int T>
std::vector<Sample<T>> edgeSamples()
{
    if constexpr (T == ElementType::UInt8) {
        return {0, 255, 1, 254, 127, 128};
    } else if constexpr (T == ElementType::UInt16) {
        return {0, 65535, 1, 65534, 32767, 32768, 128, 129, 257};
    } else {
        const float inf = std::numeric_limits<float>::infinity();
        return {0.0f,   -0.0f,     1.0f,  0.5f,  std::numeric_limits<float>::quiet_NaN(),
                inf,    -inf,      1e-40f, -1e-40f, -0.5f,
                1.5f,   70000.0f,  -70000.0f, 0.99999994f, 1e-9f,
                0.1f,   2.0f};
    }
}

template <int T>
Sample<T> randomSample(std::mt19937& rng)
{
    if constexpr (T == ElementType::UInt8)
        return Sample<T>(rng() & 0xFF);
    else if constexpr (T == ElementType::UInt16)
        return Sample<T>(rng() & 0xFFFF);
    else
        return float(double(rng() % 16777217u) / 16777216.0);
}

// A plane of n samples of type T starting `offset` elements into its storage.
template <int T>
struct Plane {
    std::vector<Sample<T>> storage;
    int offset = 0;
    Sample<T>* data() { return storage.data() + offset; }
    Sample<T>& operator[](size_t i) { return storage[offset + i]; }
};

struct Shape {
    int width, height;
};

inline const std::vector<Shape>& shapes()
{
    static const std::vector<Shape> all = {{16, 1}, {32, 1}, {48, 1}, {64, 1}, {16, 7},  {32, 3},  {48, 2},
                                           {4096, 1}, {16, 0}, {32, -1}, {0, 3}, {-16, 2}};
    return all;
}

// Elements a plane needs for every shape, and the canary area after it.
inline constexpr int kPlaneElements = 4096 + 64;

// Whether element i (rows 64 apart) lies in the rectangle of a shape.
inline bool inside(const Shape& s, size_t i)
{
    if (s.width <= 0 || s.height <= 0)
        return false;
    const size_t row = i / 64;
    const size_t col = i % 64;
    if (s.height == 1)
        return i < size_t(s.width);
    return row < size_t(s.height) && col < size_t(s.width);
}

// Fills the rectangle of the four input planes: samples random or (one in four)
// taken from the edge list; alphas zero now and then, and every sixth step
// of sixteen wholly zero-alpha (a1 = a2 = 0).
template <int T1, int T3, int T4>
void fillInputs(std::mt19937& rng, const Shape& shape, Plane<T1>& x1, Plane<T1>& a1, Plane<T3>& x2, Plane<T4>& a2)
{
    const auto e1 = edgeSamples<T1>();
    const auto e3 = edgeSamples<T3>();
    const auto e4 = edgeSamples<T4>();
    for (int i = 0; i < kPlaneElements; ++i) {
        if (!inside(shape, size_t(i)))
            continue;
        const unsigned pick = rng();
        x1[i] = (pick & 3) == 0 ? e1[rng() % e1.size()] : randomSample<T1>(rng);
        x2[i] = (pick & 12) == 0 ? e3[rng() % e3.size()] : randomSample<T3>(rng);
        a1[i] = (pick & 48) == 0 ? e1[rng() % e1.size()] : (pick & 192) == 0 ? Sample<T1>(0) : randomSample<T1>(rng);
        a2[i] = (pick & 768) == 0 ? e4[rng() % e4.size()] : (pick & 3072) == 0 ? Sample<T4>(0) : randomSample<T4>(rng);
        if ((pick >> 12) % 64 == 0) {
            a1[i] = 0;
            a2[i] = 0;
        }
    }
    for (int s = 0; s < kPlaneElements / 16; s += 6) {
        for (int k = 0; k < 16; ++k) {
            a1[16 * s + k] = 0;
            a2[16 * s + k] = 0;
        }
    }
}

template <int T>
Plane<T> makePlane(int offset)
{
    Plane<T> p;
    p.storage.assign(kPlaneElements + 16 + 1, Sample<T>(0));
    p.offset = offset;
    return p;
}

template <int T0>
void fillCanary(Plane<T0>& d)
{
    for (size_t i = 0; i < d.storage.size(); ++i) {
        if constexpr (T0 == ElementType::Float)
            d.storage[i] = std::bit_cast<float>(uint32_t(0x7FA5A5A5u ^ uint32_t(i)));
        else
            d.storage[i] = Sample<T0>(0xA5u ^ (i * 7));
    }
}

struct Counts {
    long elements = 0;
    long ties = 0;
};

// One type combination of one mode: every shape, plain and inverted, two
// opacities, planes aligned and off by one.
template <class F, int T0, int T1, int T3, int T4>
void checkCombination(Factory create, Counts& counts)
{
    const std::string name = "<" + std::to_string(T0) + ", " + std::to_string(T1) + ", " + std::to_string(T1) +
                             ", " + std::to_string(T3) + ", " + std::to_string(T4) + ">";
    BaseDataProcessing::ptr_t op = create(T0, T1, T1, T3, T4);
    ASSERT_TRUE(op) << name;
    std::mt19937 rng(uint32_t(1000 + 100 * T0 + 30 * T1 + 7 * T3 + T4));
    int variant = 0;
    for (const Shape& shape : shapes()) {
        for (int inverted = 0; inverted < 2; ++inverted) {
            for (const float opacity : {1.0f, 0.6f}) {
                ++variant;
                if (variant % Pelor::Test::sweepStride(5) != 0)
                    continue;
                // Aligned planes, or each plane off by one element except a
                // varying one.
                const int off = variant % 2;
                auto x1 = makePlane<T1>(off);
                auto a1 = makePlane<T1>(off && variant % 5 != 1);
                auto x2 = makePlane<T3>(off && variant % 5 != 2);
                auto a2 = makePlane<T4>(off && variant % 5 != 3);
                auto vec = makePlane<T0>(off && variant % 5 != 4);
                auto sca = makePlane<T0>(vec.offset);
                fillInputs<T1, T3, T4>(rng, shape, x1, a1, x2, a2);
                fillCanary(vec);
                fillCanary(sca);
                const auto canary = vec.storage;

                op->setOpacity(opacity);
                static_cast<CombinerOperation&>(*op).inverted = inverted != 0;
                const int size[2] = {shape.width, shape.height};
                op->process(vec.data(), x1.data(), a1.data(), x2.data(), a2.data(), size, 0);
                {
                    Simd::ScalarOnlyScope scalarOnly;
                    op->process(sca.data(), x1.data(), a1.data(), x2.data(), a2.data(), size, 0);
                }

                for (size_t i = 0; i < vec.storage.size(); ++i) {
                    const long j = long(i) - vec.offset;
                    if (j >= 0 && inside(shape, size_t(j)))
                        continue;
                    ASSERT_EQ(bitsOf(vec.storage[i]), bitsOf(canary[i]))
                        << name << " vector wrote outside, element " << j << " shape " << shape.width << "x"
                        << shape.height;
                    ASSERT_EQ(bitsOf(sca.storage[i]), bitsOf(canary[i])) << name << " scalar wrote outside";
                }
                for (size_t j = 0; j < size_t(kPlaneElements); ++j) {
                    if (!inside(shape, j))
                        continue;
                    const Stored<T0> want =
                        expectedAt<F, T0, T1, T3, T4>(inverted != 0, opacity, x1[j], a1[j], x2[j], a2[j]);
                    ++counts.elements;
                    counts.ties += want.kernel != want.scalar;
                    ASSERT_EQ(bitsOf(vec[j]), bitsOf(want.kernel))
                        << name << " vector, element " << j << " shape " << shape.width << "x" << shape.height
                        << (inverted ? " inverted" : "") << " opacity " << opacity << " x1 " << double(x1[j])
                        << " a1 " << double(a1[j]) << " x2 " << double(x2[j]) << " a2 " << double(a2[j])
                        << " scalar " << double(sca[j]);
                    ASSERT_EQ(bitsOf(sca[j]), bitsOf(want.scalar)) << name << " scalar, element " << j;
                }
            }
        }
    }
}

// Exhaustive over the 8-bit colour pairs, 8-bit samples throughout, into
// each result type, at a few alpha pairs and opacities, plain and inverted.
template <class F, int T0>
void checkAll8BitPairs(Factory create, Counts& counts)
{
    BaseDataProcessing::ptr_t op = create(T0, -1, -1, -1, -1);
    ASSERT_TRUE(op);
    constexpr int n = 4096;
    std::vector<uint8_t> x1(n), a1(n), x2(n), a2(n);
    std::vector<Sample<T0>> vec(n), sca(n);
    const int alphaPairs[][2] = {{255, 255}, {128, 200}, {0, 77}, {3, 0}, {1, 2}};
    for (const auto& ap : alphaPairs) {
        for (const float opacity : {1.0f, 0.5f}) {
            for (int inverted = 0; inverted < 2; ++inverted) {
                op->setOpacity(opacity);
                static_cast<CombinerOperation&>(*op).inverted = inverted != 0;
                for (int block = 0; block < 65536 / n; block += Pelor::Test::sweepStride(4)) {
                    for (int i = 0; i < n; ++i) {
                        const int pair = block * n + i;
                        x1[i] = uint8_t(pair >> 8);
                        x2[i] = uint8_t(pair & 255);
                        a1[i] = uint8_t(ap[0]);
                        a2[i] = uint8_t(ap[1]);
                    }
                    const int size[2] = {n, 1};
                    op->process(vec.data(), x1.data(), a1.data(), x2.data(), a2.data(), size, 0);
                    {
                        Simd::ScalarOnlyScope scalarOnly;
                        op->process(sca.data(), x1.data(), a1.data(), x2.data(), a2.data(), size, 0);
                    }
                    for (int i = 0; i < n; ++i) {
                        const Stored<T0> want =
                            expectedAt<F, T0, -1, -1, -1>(inverted != 0, opacity, x1[i], a1[i], x2[i], a2[i]);
                        ++counts.elements;
                        counts.ties += want.kernel != want.scalar;
                        ASSERT_EQ(bitsOf(vec[i]), bitsOf(want.kernel))
                            << "8-bit pair " << int(x1[i]) << " " << int(x2[i]) << " alphas " << ap[0] << " "
                            << ap[1] << " opacity " << opacity << (inverted ? " inverted" : "");
                        ASSERT_EQ(bitsOf(sca[i]), bitsOf(want.scalar));
                    }
                }
            }
        }
    }
}

template <class F, int T0, int T1, int T3>
void checkT4(Factory create, Counts& counts)
{
    checkCombination<F, T0, T1, T3, -1>(create, counts);
    checkCombination<F, T0, T1, T3, -2>(create, counts);
    checkCombination<F, T0, T1, T3, -3>(create, counts);
}

template <class F, int T0, int T1>
void checkT3(Factory create, Counts& counts)
{
    checkT4<F, T0, T1, -1>(create, counts);
    checkT4<F, T0, T1, -2>(create, counts);
    checkT4<F, T0, T1, -3>(create, counts);
}

template <class F, int T0>
void checkT1(Factory create, Counts& counts)
{
    checkT3<F, T0, -1>(create, counts);
    checkT3<F, T0, -2>(create, counts);
    checkT3<F, T0, -3>(create, counts);
}

// The whole check of one mode: the 81 combinations, then the 8-bit pairs,
// once as the processor reports itself and once with SSSE3 hidden (the
// kernels need only SSE2, so they must still run, with the same results).
template <class F>
void checkMode(Factory create)
{
    ASSERT_GT(Simd::level(), 0) << "the vector kernels cannot run on this processor";
    Counts counts;
    checkT1<F, -1>(create, counts);
    checkT1<F, -2>(create, counts);
    checkT1<F, -3>(create, counts);
    Counts pairs;
    checkAll8BitPairs<F, -1>(create, pairs);
    checkAll8BitPairs<F, -2>(create, pairs);
    {
        Simd::Ssse3HiddenScope hidden;
        checkAll8BitPairs<F, -3>(create, pairs);
        checkCombination<F, -2, -3, -2, -1>(create, counts);
    }
    EXPECT_GT(counts.elements, 100000);
    // Exact halves occur among these samples: the kernel ran and rounded them
    // to even where the scalar loop rounds them up.
    EXPECT_GT(counts.ties + pairs.ties, 0);
}

} // namespace Pelor::DataStorage::Test::CombinerKernelTest

// One mode's vector-versus-scalar test.
#define PELOR_COMBINER_KERNEL_TEST(Mode, Func, Factory)                                       \
    TEST(CombinerKernels, Mode##MatchesItsScalarLoop)                                         \
    {                                                                                         \
        Pelor::DataStorage::Test::CombinerKernelTest::checkMode<Pelor::DataStorage::Func>(    \
            &Pelor::DataStorage::Factory);                                                    \
    }
