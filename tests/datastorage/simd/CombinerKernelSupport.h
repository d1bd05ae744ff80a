#pragma once

// The vector kernels of a combiner blend mode against its scalar loop, over
// all 81 type combinations. One mode is one line:
//
//   PELOR_COMBINER_KERNEL_TEST(Darken, DataProcessing_darken, internalFuncDarken,
//                              createDataProcessing_darken)
//
// For every element the check computes the scalar frame's value q = N / A
// once (the mode's own scalar numerator F::numerator, the frame's alpha,
// zero-alpha and full-scale rules) and derives the scalar loop's stored value
// from it (+ 0.5 and truncation). The operation must store exactly that value
// both as it runs normally (the kernel) and under ScalarOnlyScope (the loop):
// a result does not depend on which path a part's width chose, also at exact
// halves, which the check counts where rounding them to even (as
// Simd::floatTo8/floatTo16 do) would differ. Float results agree bit for bit.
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

// Lets the vector kernels run for the lifetime of the object even when the
// program was started on the scalar paths (PELOR_SIMD_SCALAR): these checks
// compare the two paths, so they need both.
class VectorPathScope {
public:
    VectorPathScope() : previous_(Simd::scalarOnly()) { Simd::setScalarOnly(false); }
    ~VectorPathScope() { Simd::setScalarOnly(previous_); }
    VectorPathScope(const VectorPathScope&) = delete;
    VectorPathScope& operator=(const VectorPathScope&) = delete;

private:
    bool previous_;
};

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

// A unit-scale result rounded to nearest with ties to even, saturated, NaN
// as 0; a float capped to 0..1 as the scalar loop caps. Where it differs from
// the loop's value the element is an exact half.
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
        return {0.0f,  -0.0f,    1.0f,      0.5f,        std::numeric_limits<float>::quiet_NaN(),
                inf,   -inf,     1e-40f,    -1e-40f,     -0.5f,
                1.5f,  70000.0f, -70000.0f, 0.99999994f, 1e-9f,
                0.1f,  2.0f};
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

// The planes are type-erased so that the checks below compile once, not once
// per type combination; only expectedBits is instantiated per combination.

inline size_t bytesOf(int type)
{
    return type == ElementType::UInt8 ? 1 : type == ElementType::UInt16 ? 2 : 4;
}

template <int T>
Sample<T> sampleAt(const uint8_t* p)
{
    Sample<T> v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The stored bits of a sample of any type, and its value for messages.
inline uint32_t bitsAt(int type, const uint8_t* p)
{
    if (type == ElementType::UInt8)
        return *p;
    if (type == ElementType::UInt16)
        return sampleAt<ElementType::UInt16>(p);
    return std::bit_cast<uint32_t>(sampleAt<ElementType::Float>(p));
}

inline double valueAt(int type, const uint8_t* p)
{
    if (type == ElementType::UInt8)
        return *p;
    if (type == ElementType::UInt16)
        return sampleAt<ElementType::UInt16>(p);
    return sampleAt<ElementType::Float>(p);
}

// The reference below reads the samples through their type codes at run
// time: only the mode's arithmetic is compiled per mode, once, rather than
// once for each of its 81 type combinations.

// A stored sample as a unit float, complemented first when inverted.
template <int T>
float unitColourOf(const uint8_t* p, bool inverted)
{
    const Sample<T> v = sampleAt<T>(p);
    return inverted ? Blend::unitColour<T, true>(v) : Blend::unitColour<T, false>(v);
}

inline float unitColourAt(int type, const uint8_t* p, bool inverted)
{
    if (type == ElementType::UInt8)
        return unitColourOf<ElementType::UInt8>(p, inverted);
    if (type == ElementType::UInt16)
        return unitColourOf<ElementType::UInt16>(p, inverted);
    return unitColourOf<ElementType::Float>(p, inverted);
}

// The stored bits of one result as the loop (and so the kernel) stores them,
// and as rounding halves to even would store them.
struct StoredBits {
    uint32_t even;
    uint32_t scalar;
};

// Where the union alpha is 0: the backdrop x1 kept in the result type.
template <int T0, int T1>
StoredBits keptBits(const uint8_t* p, bool inverted)
{
    using namespace Blend;
    const Sample<T1> x1 = sampleAt<T1>(p);
    const Sample<T0> scalar = inverted ? keptBackdrop<T0, T1, true>(x1) : keptBackdrop<T0, T1, false>(x1);
    Sample<T0> even = scalar;
    if constexpr (T1 == ElementType::Float && T0 != ElementType::Float) {
        // A float backdrop into integers rounds like a result.
        even = inverted ? complementSample<T0>(nearestEvenUnit<T0>(complementSample<T1>(x1)))
                          : nearestEvenUnit<T0>(x1);
    }
    return {bitsOf(even), bitsOf(scalar)};
}

template <int T0>
StoredBits keptBitsFrom(int t1, const uint8_t* p, bool inverted)
{
    if (t1 == ElementType::UInt8)
        return keptBits<T0, ElementType::UInt8>(p, inverted);
    if (t1 == ElementType::UInt16)
        return keptBits<T0, ElementType::UInt16>(p, inverted);
    return keptBits<T0, ElementType::Float>(p, inverted);
}

// A quotient q (or full scale) stored in the result type T0.
template <int T0>
StoredBits resultBits(float q, bool full, bool inverted)
{
    using namespace Blend;
    if (full) {
        const Sample<T0> f = inverted ? fullResult<T0, true>() : fullResult<T0, false>();
        return {bitsOf(f), bitsOf(f)};
    }
    Sample<T0> scalar = storeUnit<T0>(q);
    Sample<T0> even = nearestEvenUnit<T0>(q);
    if (inverted) {
        scalar = complementSample<T0>(scalar);
        even = complementSample<T0>(even);
    }
    return {bitsOf(even), bitsOf(scalar)};
}

template <int T0>
StoredBits storedBitsOf(int t1, const uint8_t* x1, bool kept, float q, bool full, bool inverted)
{
    return kept ? keptBitsFrom<T0>(t1, x1, inverted) : resultBits<T0>(q, full, inverted);
}

struct Combination;

// The stored bits of one element with halves to even and as the scalar loop
// stores them, under the mode F and the codes of one combination.
using ExpectedFn = void (*)(const Combination& c, bool inverted, float opacity, const uint8_t* x1,
                            const uint8_t* a1, const uint8_t* x2, const uint8_t* a2, uint32_t& even,
                            uint32_t& scalar);

struct Combination {
    int t0, t1, t3, t4;
    ExpectedFn expected;
};

template <class F>
void expectedBits(const Combination& c, bool inverted, float opacity, const uint8_t* x1, const uint8_t* a1,
                  const uint8_t* x2, const uint8_t* a2, uint32_t& even, uint32_t& scalar)
{
    const float A1 = unitColourAt(c.t1, a1, false);
    float A2 = unitColourAt(c.t4, a2, false);
    if (opacity != 1.0f)
        A2 = A2 * opacity + 0.0f;
    const float M = A1 * A2 + 0.0f;
    const float A = (A1 + A2) - M;
    const bool kept = A == 0.0f;
    float q = 0.0f;
    bool full = false;
    if (!kept) {
        CombinerElement e;
        e.c1 = unitColourAt(c.t1, x1, inverted);
        e.c2 = unitColourAt(c.t3, x2, inverted);
        e.a1 = A1;
        e.a2 = A2;
        e.m = M;
        e.x3 = 0.0f;
        const float n = F::numerator(e);
        full = n >= A;
        if (!full)
            q = n / A + 0.0f;
    }
    StoredBits b;
    if (c.t0 == ElementType::UInt8)
        b = storedBitsOf<ElementType::UInt8>(c.t1, x1, kept, q, full, inverted);
    else if (c.t0 == ElementType::UInt16)
        b = storedBitsOf<ElementType::UInt16>(c.t1, x1, kept, q, full, inverted);
    else
        b = storedBitsOf<ElementType::Float>(c.t1, x1, kept, q, full, inverted);
    even = b.even;
    scalar = b.scalar;
}

// The 81 combinations of mode F.
template <class F>
std::vector<Combination> combinations()
{
    std::vector<Combination> out;
    const int types[3] = {ElementType::UInt8, ElementType::UInt16, ElementType::Float};
    for (int t0 : types)
        for (int t1 : types)
            for (int t3 : types)
                for (int t4 : types)
                    out.push_back({t0, t1, t3, t4, &expectedBits<F>});
    return out;
}

// A plane of samples of one type, starting `offset` elements into its
// storage.
struct Plane {
    int type = 0;
    size_t size = 0; // bytes per sample
    int offset = 0;
    std::vector<uint8_t> storage;

    Plane(int t, int elements, int off) : type(t), size(bytesOf(t)), offset(off), storage(size * size_t(elements)) {}
    uint8_t* data() { return storage.data() + size * size_t(offset); }
    uint8_t* at(size_t i) { return data() + size * i; }
    size_t elements() const { return storage.size() / size; }
};

template <int T>
void putSample(uint8_t* p, Sample<T> v)
{
    std::memcpy(p, &v, sizeof v);
}

// Element i of a plane: random, or from the edge list when `edge` is set, or
// zero.
template <int T>
void fillSampleOf(uint8_t* p, std::mt19937& rng, int pick)
{
    static const std::vector<Sample<T>> edges = edgeSamples<T>();
    if (pick == 1)
        putSample<T>(p, edges[rng() % edges.size()]);
    else if (pick == 2)
        putSample<T>(p, Sample<T>(0));
    else
        putSample<T>(p, randomSample<T>(rng));
}

inline void fillSample(Plane& plane, size_t i, std::mt19937& rng, int pick)
{
    uint8_t* p = plane.at(i);
    if (plane.type == ElementType::UInt8)
        fillSampleOf<ElementType::UInt8>(p, rng, pick);
    else if (plane.type == ElementType::UInt16)
        fillSampleOf<ElementType::UInt16>(p, rng, pick);
    else
        fillSampleOf<ElementType::Float>(p, rng, pick);
}

struct Shape {
    int width, height;
};

inline const std::vector<Shape>& shapes()
{
    static const std::vector<Shape> all = {{16, 1}, {32, 1}, {48, 1}, {64, 1}, {16, 7},  {32, 3},
                                           {48, 2}, {4096, 1}, {16, 0}, {32, -1}, {0, 3}, {-16, 2}};
    return all;
}

// Elements a plane needs for every shape; the storage has a canary area
// after them.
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

// Fills the rectangle of the four input planes: samples random or (one in
// four) taken from the edge list; alphas zero now and then, and every sixth
// step of sixteen wholly zero-alpha (a1 = a2 = 0).
inline void fillInputs(std::mt19937& rng, const Shape& shape, Plane& x1, Plane& a1, Plane& x2, Plane& a2)
{
    for (size_t i = 0; i < size_t(kPlaneElements); ++i) {
        if (!inside(shape, i))
            continue;
        const unsigned pick = rng();
        const bool bothZero = (pick >> 12) % 64 == 0 || (i / 16) % 6 == 0;
        fillSample(x1, i, rng, (pick & 3) == 0 ? 1 : 0);
        fillSample(x2, i, rng, (pick & 12) == 0 ? 1 : 0);
        fillSample(a1, i, rng, bothZero ? 2 : (pick & 48) == 0 ? 1 : (pick & 192) == 0 ? 2 : 0);
        fillSample(a2, i, rng, bothZero ? 2 : (pick & 768) == 0 ? 1 : (pick & 3072) == 0 ? 2 : 0);
    }
}

inline void fillCanary(Plane& d)
{
    for (size_t i = 0; i < d.storage.size(); ++i)
        d.storage[i] = uint8_t(0xA5u ^ (i * 7));
}

struct Counts {
    long elements = 0;
    // Exact halves met (rounding them to even would differ), and elements
    // where the kernel and the loop stored different bits.
    long halves = 0;
    long ties = 0;
};

inline std::string nameOf(const Combination& c)
{
    return "<" + std::to_string(c.t0) + ", " + std::to_string(c.t1) + ", " + std::to_string(c.t1) + ", " +
           std::to_string(c.t3) + ", " + std::to_string(c.t4) + ">";
}

// Runs the operation on the planes, once as it chooses (the kernel) and once
// under ScalarOnlyScope.
inline void runBoth(BaseDataProcessing& op, const int size[2], Plane& vec, Plane& sca, Plane& x1, Plane& a1,
                    Plane& x2, Plane& a2)
{
    op.process(vec.data(), x1.data(), a1.data(), x2.data(), a2.data(), size, 0);
    Simd::ScalarOnlyScope scalarOnly;
    op.process(sca.data(), x1.data(), a1.data(), x2.data(), a2.data(), size, 0);
}

// One type combination of one mode: every shape, plain and inverted, two
// opacities, planes aligned and off by one element.
inline void checkCombination(Factory create, const Combination& c, Counts& counts)
{
    const std::string name = nameOf(c);
    BaseDataProcessing::ptr_t op = create(c.t0, c.t1, c.t1, c.t3, c.t4);
    ASSERT_TRUE(op) << name;
    std::mt19937 rng(uint32_t(1000 + 100 * c.t0 + 30 * c.t1 + 7 * c.t3 + c.t4));
    const int storage = kPlaneElements + 16 + 1;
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
                Plane x1(c.t1, storage, off), a1(c.t1, storage, off && variant % 5 != 1),
                    x2(c.t3, storage, off && variant % 5 != 2), a2(c.t4, storage, off && variant % 5 != 3),
                    vec(c.t0, storage, off && variant % 5 != 4), sca(c.t0, storage, vec.offset);
                fillInputs(rng, shape, x1, a1, x2, a2);
                fillCanary(vec);
                fillCanary(sca);
                const std::vector<uint8_t> canary = vec.storage;

                op->setOpacity(opacity);
                static_cast<CombinerOperation&>(*op).inverted = inverted != 0;
                const int size[2] = {shape.width, shape.height};
                runBoth(*op, size, vec, sca, x1, a1, x2, a2);

                const std::string where = name + " shape " + std::to_string(shape.width) + "x" +
                                          std::to_string(shape.height) + (inverted ? " inverted" : "") +
                                          " opacity " + std::to_string(opacity);
                for (size_t i = 0; i < vec.elements(); ++i) {
                    const long j = long(i) - vec.offset;
                    if (j >= 0 && inside(shape, size_t(j)))
                        continue;
                    const uint8_t* want = canary.data() + vec.size * i;
                    // Compared first: the assertion's own result costs more
                    // than the compare, over millions of elements.
                    const uint32_t kernelBits = bitsAt(c.t0, vec.storage.data() + vec.size * i),
                                   loopBits = bitsAt(c.t0, sca.storage.data() + sca.size * i),
                                   wantBits = bitsAt(c.t0, want);
                    if (kernelBits != wantBits || loopBits != wantBits) {
                        ASSERT_EQ(kernelBits, wantBits) << where << ": the kernel wrote outside, element " << j;
                        ASSERT_EQ(loopBits, wantBits) << where << ": the scalar loop wrote outside, element " << j;
                    }
                }
                for (size_t j = 0; j < size_t(kPlaneElements); ++j) {
                    if (!inside(shape, j))
                        continue;
                    uint32_t even = 0, scalar = 0;
                    c.expected(c, inverted != 0, opacity, x1.at(j), a1.at(j), x2.at(j), a2.at(j), even, scalar);
                    ++counts.elements;
                    counts.halves += even != scalar;
                    const uint32_t kernelBits = bitsAt(c.t0, vec.at(j)), loopBits = bitsAt(c.t0, sca.at(j));
                    counts.ties += kernelBits != loopBits;
                    if (kernelBits != scalar || loopBits != scalar) {
                        ASSERT_EQ(kernelBits, scalar)
                            << where << ", kernel, element " << j << ": x1 " << valueAt(c.t1, x1.at(j)) << " a1 "
                            << valueAt(c.t1, a1.at(j)) << " x2 " << valueAt(c.t3, x2.at(j)) << " a2 "
                            << valueAt(c.t4, a2.at(j)) << "; scalar loop " << valueAt(c.t0, sca.at(j));
                        ASSERT_EQ(loopBits, scalar) << where << ", scalar loop, element " << j;
                    }
                }
            }
        }
    }
}

// Exhaustive over the 8-bit colour pairs, 8-bit samples throughout, into the
// result type of c, at a few alpha pairs and opacities, plain and inverted.
inline void checkAll8BitPairs(Factory create, const Combination& c, Counts& counts)
{
    BaseDataProcessing::ptr_t op = create(c.t0, -1, -1, -1, -1);
    ASSERT_TRUE(op);
    constexpr int n = 4096;
    Plane x1(-1, n, 0), a1(-1, n, 0), x2(-1, n, 0), a2(-1, n, 0), vec(c.t0, n, 0), sca(c.t0, n, 0);
    const int alphaPairs[][2] = {{255, 255}, {128, 200}, {0, 77}, {3, 0}, {1, 2}};
    for (const auto& ap : alphaPairs) {
        for (const float opacity : {1.0f, 0.5f}) {
            for (int inverted = 0; inverted < 2; ++inverted) {
                op->setOpacity(opacity);
                static_cast<CombinerOperation&>(*op).inverted = inverted != 0;
                for (int block = 0; block < 65536 / n; block += Pelor::Test::sweepStride(4)) {
                    for (int i = 0; i < n; ++i) {
                        const int pair = block * n + i;
                        x1.storage[size_t(i)] = uint8_t(pair >> 8);
                        x2.storage[size_t(i)] = uint8_t(pair & 255);
                        a1.storage[size_t(i)] = uint8_t(ap[0]);
                        a2.storage[size_t(i)] = uint8_t(ap[1]);
                    }
                    const int size[2] = {n, 1};
                    runBoth(*op, size, vec, sca, x1, a1, x2, a2);
                    for (size_t i = 0; i < size_t(n); ++i) {
                        uint32_t even = 0, scalar = 0;
                        c.expected(c, inverted != 0, opacity, x1.at(i), a1.at(i), x2.at(i), a2.at(i), even, scalar);
                        ++counts.elements;
                        counts.halves += even != scalar;
                        const uint32_t kernelBits = bitsAt(c.t0, vec.at(i)), loopBits = bitsAt(c.t0, sca.at(i));
                        counts.ties += kernelBits != loopBits;
                        if (kernelBits != scalar || loopBits != scalar) {
                            ASSERT_EQ(kernelBits, scalar)
                                << "8-bit pair " << int(*x1.at(i)) << " " << int(*x2.at(i)) << " alphas " << ap[0]
                                << " " << ap[1] << " opacity " << opacity << (inverted ? " inverted" : "")
                                << " into " << c.t0;
                            ASSERT_EQ(loopBits, scalar);
                        }
                    }
                }
            }
        }
    }
}

// The whole check of one mode: the 81 combinations, then the 8-bit pairs
// into each result type, the float one with SSSE3 hidden (the kernels need
// only SSE2, so they must still run, with the same results).
template <class F>
void checkMode(Factory create)
{
    VectorPathScope vectorPath;
    ASSERT_GT(Simd::level(), 0) << "the vector kernels cannot run on this processor";
    const std::vector<Combination> all = combinations<F>();
    Counts counts;
    for (const Combination& c : all) {
        checkCombination(create, c, counts);
        if (::testing::Test::HasFatalFailure())
            return;
    }
    // The 8-bit combinations into 8 bits, 16 bits and float are the first
    // three results' first entries: <T0, -1, -1, -1, -1>.
    Counts pairs;
    checkAll8BitPairs(create, all[0], pairs);
    checkAll8BitPairs(create, all[27], pairs);
    {
        Simd::Ssse3HiddenScope hidden;
        checkAll8BitPairs(create, all[54], pairs);
        checkCombination(create, all[27 + 18 + 3], counts);
    }
    EXPECT_GT(counts.elements, 100000);
    // Exact halves occur among these samples, and the kernel rounds them up
    // as the loop does: no element differs between the two paths.
    EXPECT_GT(counts.halves + pairs.halves, 0);
    EXPECT_EQ(counts.ties + pairs.ties, 0);
}

} // namespace Pelor::DataStorage::Test::CombinerKernelTest

// One mode's vector-versus-scalar test.
#define PELOR_COMBINER_KERNEL_TEST(Mode, Func, Factory)                                    \
    TEST(CombinerKernels, Mode##MatchesItsScalarLoop)                                      \
    {                                                                                      \
        Pelor::DataStorage::Test::CombinerKernelTest::checkMode<Pelor::DataStorage::Func>( \
            &Pelor::DataStorage::Factory);                                                 \
    }
