// The normal blend's vector kernels (compositing paths 0, 1 and 2) against
// the operation's scalar loops and against a single-precision model of the
// compositing rule, for all 81 type combinations, the widths and heights the
// tile drivers pass, aligned and unaligned buffers, and edge inputs.
//
// Every result agrees with the scalar loop bit for bit: the kernels round
// an integer result as the loop does (0.5 added, truncated), exact halves
// included, so a part gives the same bits whichever of the two its width
// selects.

#include "datastorage/blend/NormalBlend.h"
#include "datastorage/simd/BlendKernels.h"
#include "datastorage/simd/SimdLevel.h"
#include "tests/common/TestSupport.h"
#include "tests/datastorage/simd/ScalarSwitch.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace Pelor::DataStorage {
namespace NormalKernelTest {

constexpr int kCapacity = 4096 + 64; // a tile and room for an offset start
constexpr uint8_t kCanary = 0xA5;

const float k8 = 1.0f / 255.0f;
const float k16 = 1.0f / 65535.0f;

uint32_t bitsOf(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

float floatOf(uint32_t u)
{
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

int bytesOf(int code)
{
    return code == -1 ? 1 : (code == -2 ? 2 : 4);
}

float fullOf(int code)
{
    return code == -1 ? 255.0f : (code == -2 ? 65535.0f : 1.0f);
}

std::string codeName(int code)
{
    return code == -1 ? "u8" : (code == -2 ? "u16" : "f32");
}

// One tile buffer of a sample type, its first sample 0 or 1 elements past a
// 64-byte boundary.
struct Plane {
    int code = -1;
    int offset = 0;
    std::vector<uint8_t> storage;

    Plane(int c, int off) : code(c), offset(off), storage(size_t(kCapacity) * 4 + 128) {}

    uint8_t* base()
    {
        const uintptr_t p = reinterpret_cast<uintptr_t>(storage.data());
        return reinterpret_cast<uint8_t*>((p + 63) & ~uintptr_t(63));
    }
    const uint8_t* base() const { return const_cast<Plane*>(this)->base(); }
    void* at() { return base() + offset * bytesOf(code); }

    // Sample i counted from the region's first sample: integers as values,
    // floats as bits.
    uint32_t raw(int i) const
    {
        const uint8_t* p = base() + (offset + i) * bytesOf(code);
        if (code == -1)
            return *p;
        if (code == -2) {
            uint16_t v;
            std::memcpy(&v, p, 2);
            return v;
        }
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    void set(int i, uint32_t v)
    {
        uint8_t* p = base() + (offset + i) * bytesOf(code);
        if (code == -1) {
            *p = uint8_t(v);
        } else if (code == -2) {
            const uint16_t w = uint16_t(v);
            std::memcpy(p, &w, 2);
        } else {
            std::memcpy(p, &v, 4);
        }
    }
    void setFloat(int i, float f) { set(i, bitsOf(f)); }
    // The sample as the kernels widen it.
    float unit(int i) const
    {
        const uint32_t v = raw(i);
        if (code == -1)
            return float(v) * k8;
        if (code == -2)
            return float(v) * k16;
        return floatOf(v);
    }
    void fillCanary() { std::memset(base(), kCanary, storage.size() - size_t(base() - storage.data())); }
};

// Random samples with edge values mixed in: for floats 0, -0, 1, 0.5, NaN,
// infinities, a denormal and values outside 0..1; for integers 0 and full.
struct Inputs {
    std::mt19937 rng{12345};

    uint32_t sample(int code, int edgePercent)
    {
        const bool edge = int(rng() % 100) < edgePercent;
        if (code == -1)
            return edge ? (rng() % 2 ? 255u : 0u) : rng() % 256;
        if (code == -2)
            return edge ? (rng() % 2 ? 65535u : 0u) : rng() % 65536;
        if (!edge)
            return bitsOf(float(rng() % 1000001) / 1000000.0f);
        static const float edges[] = {0.0f,
                                      -0.0f,
                                      1.0f,
                                      0.5f,
                                      std::numeric_limits<float>::quiet_NaN(),
                                      std::numeric_limits<float>::infinity(),
                                      -std::numeric_limits<float>::infinity(),
                                      1e-40f,
                                      -0.5f,
                                      1.5f,
                                      70000.0f,
                                      0.25f};
        return bitsOf(edges[rng() % (sizeof(edges) / sizeof(edges[0]))]);
    }
};

// The source alpha of path 1 as the operation forms it from the uniform a2
// value v and the opacity o (within 0..1): as path 0 weighs each sample,
// unit(v) o in single precision.
float constAlphaOf(int t4, uint32_t v, float o)
{
    if (t4 == -1)
        return float(v) * k8 * o + 0.0f;
    if (t4 == -2)
        return float(v) * k16 * o + 0.0f;
    return floatOf(v) * o + 0.0f;
}

// x on the scale 0..full as the scalar loops round it: trunc(t + 0.5),
// saturated, NaN as 0.
uint32_t roundSaturated(float t, float full)
{
    const float r = t + 0.5f;
    if (!(r >= 1.0f))
        return 0;
    if (r >= full)
        return uint32_t(full);
    return uint32_t(r);
}

// Whether the scalar loop's trunc(t + 0.5) may exceed the kernel's rounding
// of t by one: t an exact half k + 0.5 with k even, or the float below 0.5.
bool roundingMayDiffer(float t)
{
    if (t == std::nextafter(0.5f, 0.0f))
        return true;
    const float f = std::floor(t);
    return t - f == 0.5f && std::fmod(f, 2.0f) == 0.0f;
}

// The kernel's sample and the value before the integer rounding (for the
// allowed difference), by the compositing rule in single precision.
struct Model {
    uint32_t value;
    float scaled; // NaN where no rounding took place
};

Model modelSample(int t0, const Plane& x1, const Plane& a1, const Plane& x2, float s, int i)
{
    const float full = fullOf(t0);
    const float x1f = x1.unit(i);
    const float a1f = a1.unit(i);
    const float u = (a1f + s) - (a1f * s);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    if (u == 0.0f) {
        // The backdrop, converted from its stored sample.
        const uint32_t r = x1.raw(i);
        if (t0 == x1.code)
            return {r, nan};
        if (t0 == -3)
            return {bitsOf(x1f), nan};
        if (x1.code == -1)
            return {r * 257u, nan};
        if (x1.code == -2)
            return {uint32_t(std::floor(r * 255.0 / 65535.0 + 0.5)), nan};
        const float t = floatOf(r) * full;
        return {roundSaturated(t, full), t};
    }
    const float n = ((1.0f - s) * (a1f * x1f)) + (x2.unit(i) * s);
    if (n >= u && u > 0.0f && u < std::numeric_limits<float>::infinity())
        return {t0 == -3 ? bitsOf(1.0f) : uint32_t(full), nan};
    float q = n / u;
    if (t0 == -3) {
        const float lower = q > 0.0f ? q : 0.0f;
        return {bitsOf(lower < 1.0f ? lower : 1.0f), nan};
    }
    q = q * full;
    return {roundSaturated(q, full), q};
}

struct Combination {
    int t0, t1, t3, t4;
};

std::vector<Combination> allCombinations()
{
    std::vector<Combination> all;
    for (int t0 = -1; t0 >= -3; --t0)
        for (int t1 = -1; t1 >= -3; --t1)
            for (int t3 = -1; t3 >= -3; --t3)
                for (int t4 = -1; t4 >= -3; --t4)
                    all.push_back({t0, t1, t3, t4});
    return all;
}

std::string describe(const Combination& c, int path, const int size[2])
{
    return codeName(c.t0) + "<-" + codeName(c.t1) + "," + codeName(c.t3) + "," + codeName(c.t4) + " path " +
           std::to_string(path) + " size " + std::to_string(size[0]) + "x" + std::to_string(size[1]);
}

// One case: the planes, the opacity, and the vector and scalar results.
struct Case {
    Combination c;
    int path;
    float opacity;
    Plane x1, a1, x2, a2, vec, sca;
    BaseDataProcessing::ptr_t op;

    Case(Combination comb, int p, float o, int offX1 = 0, int offA2 = 0, int offDst = 0)
        : c(comb), path(p), opacity(o), x1(comb.t1, offX1), a1(comb.t1, 0), x2(comb.t3, 0), a2(comb.t4, offA2),
          vec(comb.t0, offDst), sca(comb.t0, offDst),
          op(createDataProcessing_blend(comb.t0, comb.t1, comb.t1, comb.t3, comb.t4))
    {
        op->setOpacity(o);
    }

    // Random inputs over the whole capacity; some groups and some single
    // samples with zero alphas; a2 uniform on path 1.
    void fill(Inputs& in, int edgePercent)
    {
        for (int i = 0; i < kCapacity - 1; ++i) {
            x1.set(i, in.sample(c.t1, edgePercent));
            a1.set(i, in.sample(c.t1, edgePercent));
            x2.set(i, in.sample(c.t3, edgePercent));
            a2.set(i, in.sample(c.t4, edgePercent));
        }
        for (int g = 0; g < kCapacity / 16 - 1; ++g) {
            const unsigned pick = in.rng() % 8;
            if (pick == 0) {
                for (int i = 16 * g; i < 16 * g + 16; ++i) {
                    a1.set(i, 0);
                    a2.set(i, 0);
                }
            } else if (pick == 1) {
                const int i = 16 * g + int(in.rng() % 16);
                a1.set(i, 0);
                a2.set(i, 0);
            }
        }
        if (path == 1) {
            uint32_t v = in.sample(c.t4, 0);
            if (v == 0)
                v = c.t4 == -3 ? bitsOf(0.75f) : 1;
            for (int i = 0; i < kCapacity - 1; ++i)
                a2.set(i, v);
        }
    }

    void run(const int size[2], Plane& dst)
    {
        dst.fillCanary();
        const void* src[4] = {x1.at(), a1.at(), x2.at(), a2.at()};
        op->processPart(4, dst.at(), src, size, 0, path);
    }

    void runBoth(const int size[2])
    {
        run(size, vec);
        Simd::ScalarOnlyScope scalar;
        run(size, sca);
    }

    // The source alpha of sample i.
    float sourceAlpha(int i) const
    {
        const float o = opacity;
        if (path == 1)
            return constAlphaOf(c.t4, a2.raw(0), o);
        if (path == 2)
            return a2.unit(i);
        return a2.unit(i) * o;
    }

    // Checks the region against the model and the scalar loop and the rest
    // of both destinations against the canary; the number of samples at
    // which the two paths differ.
    int check(const int size[2])
    {
        const std::string what = describe(c, path, size);
        int differences = 0;
        // Bytes, not std::vector<bool>: its bit proxies were most of the
        // scan of every destination byte below.
        std::vector<uint8_t> inRegion(kCapacity, 0);
        for (int y = 0; y < size[1]; ++y) {
            for (int x = 0; x < size[0]; ++x) {
                const int i = y * 64 + x;
                inRegion[size_t(i)] = 1;
                const Model m = modelSample(c.t0, x1, a1, x2, sourceAlpha(i), i);
                const uint32_t v = vec.raw(i);
                const uint32_t s = sca.raw(i);
                if (v != m.value) {
                    ADD_FAILURE() << what << " sample " << i << ": kernel " << v << " model " << m.value;
                    return differences;
                }
                if (v != s) {
                    ++differences;
                    if (!(c.t0 != -3 && s == v + 1 && roundingMayDiffer(m.scaled))) {
                        ADD_FAILURE() << what << " sample " << i << ": kernel " << v << " scalar " << s
                                      << " before rounding " << m.scaled;
                        return differences;
                    }
                }
            }
        }
        const int bytes = bytesOf(c.t0);
        for (Plane* p : {&vec, &sca}) {
            const uint8_t* b = p->base();
            const int total = int(p->storage.size() - size_t(b - p->storage.data()));
            for (int k = 0; k < total; ++k) {
                const int i = k / bytes - p->offset;
                if (i >= 0 && i < kCapacity && inRegion[size_t(i)])
                    continue;
                if (b[k] != kCanary) {
                    ADD_FAILURE() << what << " wrote outside the region at byte " << k;
                    return differences;
                }
            }
        }
        return differences;
    }
};

const int kSizes[][2] = {{16, 1},  {32, 1}, {48, 1},  {64, 1},   {16, 7}, {32, 7}, {48, 7},
                         {64, 7},  {16, 0}, {64, -1}, {4096, 1}, {0, 3}, {-16, 2}, {16, 64}};

float opacityFor(int path)
{
    return path == 0 ? 0.6f : (path == 1 ? 0.8f : 1.0f);
}

TEST(NormalBlendKernels, InverseConstantsHaveTheirBitPatterns)
{
    EXPECT_EQ(bitsOf(k8), 0x3B808081u);
    EXPECT_EQ(bitsOf(k16), 0x37800080u);
}

// All 81 combinations, paths 0 to 2, every size, aligned and with one
// pointer one element off.
TEST(NormalBlendKernels, EveryCombinationMatchesTheScalarLoopAndTheModel)
{
    PELOR_SKIP_UNDER_SCALAR_SWITCH();
    ASSERT_GT(Simd::level(), 0);
    Inputs in;
    const int stride = Pelor::Test::sweepStride(3);
    int index = 0;
    for (const Combination& c : allCombinations()) {
        for (int path = 0; path <= 2; ++path) {
            for (int alignment = 0; alignment < 4; ++alignment) {
                if (index++ % stride != 0)
                    continue;
                Case k(c, path, opacityFor(path), alignment == 1, alignment == 2, alignment == 3);
                k.fill(in, 20);
                for (const auto& size : kSizes) {
                    k.runBoth(size);
                    k.check(size);
                    if (::testing::Test::HasFailure())
                        return;
                }
            }
        }
    }
}

// Paths 3 to 5 (an opaque backdrop) run the interpolation kernels with the
// operation's weights. Float samples are multiples of the float nearest
// 1/255, so no conversion into an integer domain meets a half; an integer
// result of a float interpolation meets exact halves, which the kernels round
// up as the scalar loop does, so every sample is the loop's. A float
// interpolation into a float result runs the blend's own kernels, capped to
// 0..1 as the scalar loop caps, and must give its bits also for edge inputs
// and unaligned buffers.
TEST(NormalBlendKernels, InterpolationPathsMatchTheScalarLoops)
{
    std::mt19937 rng(99);
    Inputs edges;
    for (const Combination& c : allCombinations()) {
        const bool floatMix = c.t1 == -3 && c.t3 == -3;
        for (int path = 3; path <= 5; ++path) {
            const bool scalarBoth = c.t0 == -3 && floatMix && (path != 5 || c.t4 == -3);
            const int off = scalarBoth && (c.t4 + path) % 2 == 0 ? 1 : 0;
            Case k(c, path, path == 5 ? 0.6f : 0.7f, off, off, 0);
            for (int i = 0; i < kCapacity - 1; ++i) {
                Plane* planes[3] = {&k.x1, &k.x2, &k.a2};
                for (Plane* p : planes) {
                    if (scalarBoth)
                        p->set(i, edges.sample(p->code, 30));
                    else if (p->code == -3)
                        p->setFloat(i, float(rng() % 256) * k8);
                    else
                        p->set(i, p->code == -1 ? rng() % 256 : rng() % 65536);
                }
                k.a1.set(i, c.t1 == -3 ? bitsOf(1.0f) : uint32_t(fullOf(c.t1)));
            }
            if (path == 4)
                for (int i = 1; i < kCapacity - 1; ++i)
                    k.a2.set(i, k.a2.raw(0));
            for (const int* size : {kSizes[3], kSizes[7], kSizes[10]}) {
                k.runBoth(size);
                for (int y = 0; y < size[1]; ++y) {
                    for (int x = 0; x < size[0]; ++x) {
                        const int i = y * 64 + x;
                        ASSERT_EQ(k.vec.raw(i), k.sca.raw(i)) << describe(c, path, size) << " sample " << i;
                    }
                }
            }
        }
    }
}

// Every pair of 8-bit alphas with random, zero and full 8-bit colours, on
// all three result types and paths 0 and 2.
TEST(NormalBlendKernels, EveryEightBitAlphaPair)
{
    std::mt19937 rng(7);
    int ties = 0;
    for (int t0 = -1; t0 >= -3; --t0) {
        for (int path : {0, 2}) {
            for (int colours = 0; colours < 3; ++colours) {
                Case k({t0, -1, -1, -1}, path, path == 0 ? 0.5f : 1.0f);
                for (int block = 0; block < 16; ++block) {
                    for (int i = 0; i < 4096; ++i) {
                        const int pair = block * 4096 + i;
                        k.a1.set(i, uint32_t(pair >> 8));
                        k.a2.set(i, uint32_t(pair & 255));
                        const uint32_t c1 = colours == 0 ? rng() % 256 : (colours == 1 ? 255 : 0);
                        const uint32_t c2 = colours == 0 ? rng() % 256 : (colours == 1 ? 255 : 0);
                        k.x1.set(i, c1);
                        k.x2.set(i, c2);
                    }
                    const int size[2] = {4096, 1};
                    k.runBoth(size);
                    ties += k.check(size);
                    if (::testing::Test::HasFailure())
                        return;
                    // Full-scale colours composite to full scale wherever the
                    // alpha sum is not zero; floats never exceed 1.0.
                    if (colours == 1)
                        for (int i = 0; i < 4096; ++i)
                            if (k.a1.raw(i) != 0 || k.a2.raw(i) != 0) {
                                if (t0 == -3) {
                                    ASSERT_LE(floatOf(k.vec.raw(i)), 1.0f) << "pair " << block * 4096 + i;
                                    ASSERT_GE(floatOf(k.vec.raw(i)), 0.99999976f) << "pair " << block * 4096 + i;
                                } else {
                                    ASSERT_EQ(k.vec.raw(i), uint32_t(fullOf(t0))) << "pair " << block * 4096 + i;
                                }
                            }
                }
            }
        }
    }
    // The sweep meets exact halves, and the kernels now round them as the
    // loop does: no sample differs.
    EXPECT_EQ(ties, 0);
}

// One sample composited in a group of sixteen by one operation.
uint32_t compositeOne(Combination c, int path, float opacity, uint32_t x1, uint32_t a1, uint32_t x2, uint32_t a2,
                      bool scalar = false)
{
    Case k(c, path, opacity);
    for (int i = 0; i < 16; ++i) {
        k.x1.set(i, x1);
        k.a1.set(i, a1);
        k.x2.set(i, x2);
        k.a2.set(i, a2);
    }
    const int size[2] = {16, 1};
    if (scalar) {
        Simd::ScalarOnlyScope s;
        k.run(size, k.sca);
        return k.sca.raw(5);
    }
    k.run(size, k.vec);
    return k.vec.raw(5);
}

TEST(NormalBlendKernels, WorkedValues)
{
    const Combination u8 = {-1, -1, -1, -1};
    // A tie at 254.5 rounds up in the kernel as in the scalar loop (which
    // the force-scalar switch selects).
    EXPECT_EQ(compositeOne(u8, 2, 1.0f, 128, 1, 255, 127), 255u);
    EXPECT_EQ(compositeOne(u8, 2, 1.0f, 128, 1, 255, 127, true), 255u);
    // 9558.5 in a 16-bit result over 8-bit inputs.
    EXPECT_EQ(compositeOne({-2, -1, -1, -1}, 2, 1.0f, 51, 5, 37, 149), 9559u);
    EXPECT_EQ(compositeOne({-2, -1, -1, -1}, 2, 1.0f, 51, 5, 37, 149, true), 9559u);
    // n just above the alpha sum: full scale, never above 1.0.
    EXPECT_EQ(compositeOne({-3, -1, -1, -1}, 2, 1.0f, 255, 1, 255, 4), bitsOf(1.0f));
    // Opacity 0.5: ties at 254.5 and 33216.5, both up.
    EXPECT_EQ(compositeOne(u8, 0, 0.5f, 255, 255, 0, 1), 255u);
    EXPECT_EQ(compositeOne({-2, -1, -1, -1}, 0, 0.5f, 129, 255, 255, 1), 33217u);
    EXPECT_EQ(compositeOne(u8, 0, 0.5f, 255, 255, 0, 1, true), 255u);
    EXPECT_EQ(compositeOne({-2, -1, -1, -1}, 0, 0.5f, 129, 255, 255, 1, true), 33217u);
    // Float inputs at opacity 0.5: the float nearest 0.45, 115, 29491.
    const Combination f = {-3, -3, -3, -3};
    const uint32_t q = bitsOf(0.25f), h = bitsOf(0.5f), t = bitsOf(0.75f);
    EXPECT_EQ(compositeOne(f, 0, 0.5f, q, h, t, h), bitsOf(0.449999988079071f));
    EXPECT_EQ(compositeOne({-1, -3, -3, -3}, 0, 0.5f, q, h, t, h), 115u);
    EXPECT_EQ(compositeOne({-2, -3, -3, -3}, 0, 0.5f, q, h, t, h), 29491u);
    // A source colour above 1 gives full scale; a negative one is capped at 0
    // as in the scalar loop.
    EXPECT_EQ(compositeOne(f, 0, 0.5f, bitsOf(0.3f), h, bitsOf(2.0f), bitsOf(1.0f)), bitsOf(1.0f));
    EXPECT_EQ(compositeOne(f, 0, 0.5f, 0, bitsOf(1.0f), bitsOf(-1.0f), bitsOf(1.0f)), bitsOf(0.0f));
    // Uniform alpha: an 8-bit a2 of 200 at opacity 0.5 forms 100/255; with
    // float inputs 0.25, 0.5, 0.75 and alpha 0.25 (float a2 0.5 at 0.5).
    EXPECT_EQ(compositeOne(f, 1, 0.5f, q, h, t, h), bitsOf(0.449999988079071f));
    EXPECT_EQ(compositeOne({-1, -3, -3, -3}, 1, 0.5f, q, h, t, h), 115u);
    // alpha 1.0 over 8-bit a1 = 96, x2 = 1: one unit above x2's float value.
    EXPECT_EQ(compositeOne({-3, -1, -1, -3}, 1, 1.0f, 0, 96, 1, bitsOf(1.0f)), bitsOf(0.00392156932502985f));
    // An alpha sum of zero keeps the backdrop: 16-bit 128 -> 0 and 129 -> 1
    // in an 8-bit result, float 0.5 -> 128 and 32768, 8-bit 1 -> 257.
    EXPECT_EQ(compositeOne({-1, -2, -2, -2}, 2, 1.0f, 128, 0, 65535, 0), 0u);
    EXPECT_EQ(compositeOne({-1, -2, -2, -2}, 2, 1.0f, 129, 0, 65535, 0), 1u);
    EXPECT_EQ(compositeOne({-1, -2, -2, -2}, 2, 1.0f, 130, 0, 65535, 0), 1u);
    EXPECT_EQ(compositeOne({-1, -3, -3, -3}, 2, 1.0f, h, 0, bitsOf(1.0f), 0), 128u);
    EXPECT_EQ(compositeOne({-2, -3, -3, -3}, 2, 1.0f, h, 0, bitsOf(1.0f), 0), 32768u);
    EXPECT_EQ(compositeOne({-2, -1, -1, -1}, 2, 1.0f, 1, 0, 255, 0), 257u);
    // A float backdrop alpha of -1 with alpha 0.5 makes the sum zero: 0.3
    // is kept; 76.5 rounds up to 77 as in the loop.
    EXPECT_EQ(compositeOne({-1, -3, -3, -3}, 1, 1.0f, bitsOf(0.3f), bitsOf(-1.0f), 0, h), 77u);
    EXPECT_EQ(compositeOne({-3, -3, -3, -3}, 1, 1.0f, bitsOf(0.3f), bitsOf(-1.0f), 0, h), bitsOf(0.3f));
    // -0.0 and NaN of a float backdrop in a float result are kept as stored.
    EXPECT_EQ(compositeOne(f, 2, 1.0f, bitsOf(-0.0f), 0, bitsOf(1.0f), 0), bitsOf(-0.0f));
    EXPECT_EQ(compositeOne(f, 2, 1.0f, bitsOf(-0.0f), 0, bitsOf(1.0f), 0, true), bitsOf(-0.0f));
}

// A NaN alpha sum or numerator gives what the scalar loop gives (0), not
// full scale; so does an infinite alpha sum over an infinite numerator.
TEST(NormalBlendKernelsFaults, NaNAndInfiniteSumsFollowTheScalarLoop)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (int t0 = -1; t0 >= -3; --t0) {
        const Combination c = {t0, -3, -3, -3};
        const uint32_t zero = t0 == -3 ? bitsOf(0.0f) : 0u;
        for (bool scalar : {false, true}) {
            EXPECT_EQ(compositeOne(c, 2, 1.0f, bitsOf(0.5f), bitsOf(nan), bitsOf(0.5f), bitsOf(0.5f), scalar), zero);
            EXPECT_EQ(compositeOne(c, 2, 1.0f, bitsOf(0.5f), bitsOf(0.5f), bitsOf(0.5f), bitsOf(nan), scalar), zero);
            EXPECT_EQ(compositeOne(c, 2, 1.0f, bitsOf(nan), bitsOf(0.5f), bitsOf(0.5f), bitsOf(0.5f), scalar), zero);
            EXPECT_EQ(compositeOne(c, 2, 1.0f, bitsOf(0.5f), bitsOf(0.5f), bitsOf(nan), bitsOf(0.5f), scalar), zero);
            EXPECT_EQ(compositeOne(c, 1, 1.0f, bitsOf(0.5f), bitsOf(0.5f), bitsOf(0.5f), bitsOf(nan), scalar), zero);
            // a1 = 3e38 with a2 = -1: the alpha sum overflows to infinity, and
            // so does the numerator with x2 = -infinity; inf / inf is NaN.
            EXPECT_EQ(compositeOne(c, 2, 1.0f, bitsOf(1.0f), bitsOf(3e38f), bitsOf(-inf), bitsOf(-1.0f), scalar),
                      zero);
        }
        // A NaN float backdrop kept in an integer result is 0.
        if (t0 != -3) {
            EXPECT_EQ(compositeOne(c, 2, 1.0f, bitsOf(nan), 0, bitsOf(0.5f), 0), 0u);
        }
    }
}

// Negative alpha sums (float alphas outside 0..1) divide as the scalar loop
// does instead of taking full scale.
TEST(NormalBlendKernelsFaults, NegativeAlphaSumsFollowTheScalarLoop)
{
    for (int t0 = -1; t0 >= -3; --t0) {
        const Combination c = {t0, -3, -3, -3};
        // a1 = -1, a2 = 0.25: u = -0.75 + 0.25 = -0.5; n = 0.75 (-0.2) + 0.25 = 0.1: n >= u, n / u = -0.2.
        const uint32_t kernel = compositeOne(c, 2, 1.0f, bitsOf(0.2f), bitsOf(-1.0f), bitsOf(1.0f), bitsOf(0.25f));
        const uint32_t scalar =
            compositeOne(c, 2, 1.0f, bitsOf(0.2f), bitsOf(-1.0f), bitsOf(1.0f), bitsOf(0.25f), true);
        EXPECT_EQ(kernel, scalar);
        EXPECT_EQ(kernel, t0 == -3 ? bitsOf(0.0f) : 0u);
    }
}

// Out-of-range float results and kept float backdrops saturate.
TEST(NormalBlendKernelsFaults, OutOfRangeFloatsSaturate)
{
    for (int t0 = -1; t0 >= -2; --t0) {
        const Combination c = {t0, -3, -3, -3};
        const uint32_t full = uint32_t(fullOf(t0));
        EXPECT_EQ(compositeOne(c, 2, 1.0f, bitsOf(1.5f), 0, 0, 0), full);
        EXPECT_EQ(compositeOne(c, 2, 1.0f, bitsOf(70000.0f), 0, 0, 0), full);
        EXPECT_EQ(compositeOne(c, 2, 1.0f, bitsOf(-0.5f), 0, 0, 0), 0u);
        EXPECT_EQ(compositeOne(c, 2, 1.0f, bitsOf(-std::numeric_limits<float>::infinity()), 0, 0, 0), 0u);
        EXPECT_EQ(compositeOne(c, 2, 1.0f, 0, bitsOf(1.0f), bitsOf(-1.0f), bitsOf(1.0f)), 0u);
    }
}

// A group whose alpha sums are all zero does not read x2: x2 lies on a page
// that cannot be read. Direct kernel calls, aligned and unaligned.
TEST(NormalBlendKernels, EmptyGroupsDoNotReadTheSource)
{
    const long page = sysconf(_SC_PAGESIZE);
    void* guard = mmap(nullptr, size_t(page), PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(guard, MAP_FAILED);
    alignas(16) uint8_t x1[4096 + 16];
    alignas(16) uint8_t dst8[4096 + 16];
    alignas(16) uint8_t zeros[4096 + 16] = {};
    alignas(16) float dstF[4096 + 4];
    alignas(16) uint16_t dst16[4096 + 8];
    for (int i = 0; i < 4096 + 16; ++i)
        x1[i] = uint8_t(i * 7);
    const int size[2] = {4096, 1};
    for (int off : {0, 1}) {
        Simd::BlendFn::applyFull<-1, -1, -1, -1, -1>(size, dst8 + off, x1 + off, zeros + off, guard, zeros);
        for (int i = 0; i < 4096; ++i)
            ASSERT_EQ(dst8[off + i], x1[off + i]) << i;
        Simd::BlendFn::applyOpacity<-3, -1, -1, -3, -1>(size, dstF + off, x1 + off, zeros + off, guard, zeros, 0.5f);
        for (int i = 0; i < 4096; ++i)
            ASSERT_EQ(dstF[off + i], float(x1[off + i]) * k8) << i;
        // Alpha 0 over a zero backdrop alpha (an 8-bit a2 of 1 at opacity
        // 0.25 forms alpha 0); a2 is not read either.
        Simd::BlendFn::applyConstAlpha<-2, -1, -1, -2, -2>(size, dst16 + off, x1 + off, zeros, guard, guard, 0.0f);
        for (int i = 0; i < 4096; ++i)
            ASSERT_EQ(dst16[off + i], uint16_t(x1[off + i] * 257)) << i;
    }
    munmap(guard, size_t(page));
}

// dst may be x1: the same samples as separate buffers.
TEST(NormalBlendKernels, InPlaceMatchesSeparateBuffers)
{
    Inputs in;
    for (int t = -1; t >= -3; --t) {
        for (int path = 0; path <= 2; ++path) {
            Case k({t, t, -1, -2}, path, opacityFor(path));
            k.fill(in, 10);
            const int size[2] = {4096, 1};
            k.run(size, k.vec);
            k.op->processPart(4, k.x1.at(),
                              std::vector<const void*>{k.x1.at(), k.a1.at(), k.x2.at(), k.a2.at()}.data(), size, 0,
                              path);
            for (int i = 0; i < 4096; ++i)
                ASSERT_EQ(k.x1.raw(i), k.vec.raw(i)) << codeName(t) << " path " << path << " sample " << i;
        }
    }
}

// The kernels use SSE2 only: with SSSE3 hidden they still run and give the
// same samples; the Step forms with a step of 16 equal the entries.
TEST(NormalBlendKernels, HiddenSsse3AndStepFormsGiveTheSameSamples)
{
    PELOR_SKIP_UNDER_SCALAR_SWITCH();
    Inputs in;
    for (const Combination& c : {Combination{-2, -1, -1, -1}, Combination{-2, -3, -2, -3}, Combination{-1, -2, -3, -1},
                                 Combination{-3, -2, -2, -2}}) {
        for (int path = 0; path <= 2; ++path) {
            Case k(c, path, opacityFor(path));
            k.fill(in, 10);
            const int size[2] = {64, 7};
            k.run(size, k.vec);
            {
                Simd::Ssse3HiddenScope hidden;
                EXPECT_GT(Simd::level(), 0);
                k.run(size, k.sca);
            }
            for (int i = 0; i < 7 * 64; ++i)
                ASSERT_EQ(k.vec.raw(i), k.sca.raw(i)) << describe(c, path, size);
        }
    }
    Case k({-2, -1, -1, -1}, 0, 0.6f);
    k.fill(in, 10);
    const int size[2] = {48, 7};
    Simd::BlendFn::applyOpacity<-2, -1, -1, -1, -1>(size, k.vec.at(), k.x1.at(), k.a1.at(), k.x2.at(), k.a2.at(),
                                                     0.6f);
    Simd::BlendFn::applyOpacityStep<-2, -1, -1, -1, -1>(size, 16, k.sca.at(), k.x1.at(), k.a1.at(), k.x2.at(),
                                                         k.a2.at(), 0.6f);
    for (int i = 0; i < 7 * 64; ++i)
        ASSERT_EQ(k.vec.raw(i), k.sca.raw(i));
}

// A width that is not a multiple of 16 (never passed by the operation)
// computes its whole groups only and writes nothing past them; a step of 0
// or less computes nothing.
TEST(NormalBlendKernelsFaults, PartialGroupsAndBadStepsWriteNothing)
{
    Inputs in;
    Case k({-3, -1, -1, -1}, 2, 1.0f);
    k.fill(in, 10);
    k.vec.fillCanary();
    k.sca.fillCanary();
    const int size[2] = {40, 3};
    Simd::BlendFn::applyFull<-3, -1, -1, -1, -1>(size, k.vec.at(), k.x1.at(), k.a1.at(), k.x2.at(), k.a2.at());
    const int whole[2] = {32, 3};
    Simd::BlendFn::applyFull<-3, -1, -1, -1, -1>(whole, k.sca.at(), k.x1.at(), k.a1.at(), k.x2.at(), k.a2.at());
    for (int i = 0; i < kCapacity; ++i)
        ASSERT_EQ(k.vec.raw(i), k.sca.raw(i)) << i;
    EXPECT_NE(k.vec.raw(31), 0xA5A5A5A5u);
    EXPECT_EQ(k.vec.raw(32), 0xA5A5A5A5u);
    for (int step : {0, -16}) {
        k.vec.fillCanary();
        Simd::BlendFn::applyOpacityStep<-3, -1, -1, -1, -1>(whole, step, k.vec.at(), k.x1.at(), k.a1.at(), k.x2.at(),
                                                             k.a2.at(), 0.5f);
        for (int i = 0; i < kCapacity; ++i)
            ASSERT_EQ(k.vec.raw(i), 0xA5A5A5A5u) << i;
    }
}

} // namespace NormalKernelTest
} // namespace Pelor::DataStorage
