// Every blend mode's tile operation over the shapes a tile part can have:
// for every type combination, widths 1 to 33, 48 and 64 (the vector kernels
// take the multiples of 16, the scalar loops the rest), rows 64 apart, one
// and three rows, starts 0 to 15 elements into the row, over inputs with the
// edge samples of each type (0, full, and for floats NaN, infinities,
// denormals, -0 and values outside 0..1). Each sample must be what a part of
// that one element gives on the scalar loops, bit for bit, whatever the part's
// width or start; nothing outside the part is written; a float result lies in
// 0..1 wherever an alpha is not zero. The normal blend is checked on each of
// its six paths (processPart), the combiner modes plain and inverted, the
// HSL composite with its blend values, the alpha union on its five paths.

#include "datastorage/blend/ColorBurnLinearBurn.h"
#include "datastorage/blend/ColorDodge.h"
#include "datastorage/blend/DarkenMultiply.h"
#include "datastorage/blend/DifferenceExclusion.h"
#include "datastorage/blend/HardLightLinearLight.h"
#include "datastorage/blend/HslComposite.h"
#include "datastorage/blend/LightenScreen.h"
#include "datastorage/blend/NormalBlend.h"
#include "datastorage/blend/OverlaySoftLight.h"
#include "datastorage/blend/PinLightHardMix.h"
#include "datastorage/blend/PlusBlend.h"
#include "datastorage/blend/SubtractDivide.h"
#include "datastorage/blend/VividLight.h"
#include "datastorage/processing/AlphaBlend.h"
#include "tests/datastorage/blend/BlendTestSupport.h"
#include "tests/datastorage/simd/CombinerKernelSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

namespace BlendShapeTableTestFile {

using namespace Pelor::DataStorage;
using namespace Pelor::DataStorage::Test::BlendTest;

using Create = BaseDataProcessing::ptr_t (*)(int, int, int, int, int);

struct Mode {
    const char* name;
    Create create;
};

const Mode kCombinerModes[] = {
    {"subtract", &createDataProcessing_subtract},         {"divide", &createDataProcessing_divide},
    {"difference", &createDataProcessing_difference},     {"exclusion", &createDataProcessing_exclusion},
    {"overlay", &createDataProcessing_overlay},           {"soft light", &createDataProcessing_soft_light},
    {"hard light", &createDataProcessing_hard_light},     {"linear light", &createDataProcessing_linear_light},
    {"vivid light", &createDataProcessing_vivid_light},   {"pin light", &createDataProcessing_pin_light},
    {"hard mix", &createDataProcessing_hard_mix},         {"darken", &createDataProcessing_darken},
    {"multiply", &createDataProcessing_multiply},         {"colour burn", &createDataProcessing_color_burn},
    {"linear burn", &createDataProcessing_linear_burn},   {"lighten", &createDataProcessing_lighten},
    {"screen", &createDataProcessing_screen},             {"colour dodge", &createDataProcessing_color_dodge},
    {"plus", &createDataProcessing_plus},                 {"plus-ab", &createDataProcessing_plus_ab},
};

constexpr int kRows = 4;
constexpr int kCount = 64 * kRows;

// A raw sample: often an edge value of the type, else random in range.
double edgeOrRandom(int type, std::mt19937& rng)
{
    if (type == -1) {
        const double e[] = {0, 255, 1, 254, 127, 128};
        return rng() % 3 == 0 ? e[rng() % 6] : double(rng() & 0xFF);
    }
    if (type == -2) {
        const double e[] = {0, 65535, 1, 65534, 32767, 32768, 257};
        return rng() % 3 == 0 ? e[rng() % 7] : double(rng() & 0xFFFF);
    }
    if (rng() % 3 == 0) {
        const double inf = std::numeric_limits<double>::infinity();
        const double e[] = {std::nan(""), inf, -inf, -0.5, 1.5, 2.0, -0.0, 1e-40, 70000.0, -70000.0};
        return e[rng() % 10];
    }
    return randomRaw(type, rng);
}

using Pelor::DataStorage::Test::CombinerKernelTest::bitsAt;

// Four input planes of kRows rows, 64 elements apart. An opaque backdrop
// holds a1 at full everywhere; a uniform a2 holds one value everywhere.
struct Planes {
    Codes c;
    std::vector<uint8_t> x1, a1, x2, a2;

    Planes(const Codes& codes, std::mt19937& rng, bool opaqueBackdrop, bool uniformA2)
        : c(codes), x1(kCount * 4), a1(kCount * 4), x2(kCount * 4), a2(kCount * 4)
    {
        const double ua2 = edgeOrRandom(c.t4, rng);
        for (int i = 0; i < kCount; ++i) {
            putRaw(c.t1, at(x1, c.t1, i), edgeOrRandom(c.t1, rng));
            putRaw(c.t1, at(a1, c.t1, i), opaqueBackdrop ? fullOf(c.t1) : alpha(c.t1, rng));
            putRaw(c.t3, at(x2, c.t3, i), edgeOrRandom(c.t3, rng));
            putRaw(c.t4, at(a2, c.t4, i), uniformA2 ? ua2 : alpha(c.t4, rng));
        }
    }

    static double alpha(int type, std::mt19937& rng)
    {
        const unsigned pick = rng() % 8;
        return pick == 0 ? 0.0 : pick == 1 ? fullOf(type) : edgeOrRandom(type, rng);
    }

    static uint8_t* at(std::vector<uint8_t>& v, int type, int i) { return v.data() + size_t(i) * bytesOf(type); }
    const uint8_t* in(int k, int i) const
    {
        switch (k) {
        case 0:
            return x1.data() + size_t(i) * bytesOf(c.t1);
        case 1:
            return a1.data() + size_t(i) * bytesOf(c.t1);
        case 2:
            return x2.data() + size_t(i) * bytesOf(c.t3);
        default:
            return a2.data() + size_t(i) * bytesOf(c.t4);
        }
    }
    std::string element(int i) const
    {
        std::ostringstream t;
        t << "x1 " << getRaw(c.t1, in(0, i)) << " a1 " << getRaw(c.t1, in(1, i)) << " x2 "
          << getRaw(c.t3, in(2, i)) << " a2 " << getRaw(c.t4, in(3, i));
        return t.str();
    }
};

// run(dst, first element, size) computes one part. Every shape's samples
// against one-element parts on the scalar loops; false after the first
// failure.
template <class Run>
bool expectEveryShapeGivesTheOneElementResult(const std::string& what, const Planes& p, float opacity, Run run,
                                              bool unitFloats = true)
{
    const int t0 = p.c.t0;
    const size_t b0 = size_t(bytesOf(t0));
    std::vector<uint8_t> ref(kCount * b0), dst(kCount * b0);
    {
        Simd::ScalarOnlyScope scalar;
        const int one[2] = {1, 1};
        for (int i = 0; i < kCount; ++i)
            run(ref.data() + i * b0, i, one);
    }
    for (int i = 0; i < kCount; ++i) {
        // Where the union alpha is zero (in single precision, as the
        // operations form it) the backdrop is kept with its bits.
        const float a1 = float(unitOf(p.c.t1, getRaw(p.c.t1, p.in(1, i))));
        const float a2 = float(unitOf(p.c.t4, getRaw(p.c.t4, p.in(3, i)))) * opacity;
        if (!unitFloats || t0 != -3 || (a1 + a2) - a1 * a2 == 0.0f)
            continue;
        const double r = getRaw(t0, ref.data() + i * b0);
        EXPECT_TRUE(r >= 0.0 && r <= 1.0) << what << ": float result " << r << " for " << p.element(i);
        if (!(r >= 0.0 && r <= 1.0))
            return false;
    }
    const uint32_t canary = t0 == -1 ? 0xA5u : t0 == -2 ? 0xA5A5u : 0xA5A5A5A5u;
    for (const int h : {1, 3}) {
        // Under a sanitizer every fifth width of the tails.
        for (int w = 1; w <= 64; w += w < 33 ? Pelor::Test::sweepStride(5) : 15) {
            for (const int start : {0, 1, 3, 7, 15}) {
                if (w + start > 64)
                    continue;
                std::fill(dst.begin(), dst.end(), uint8_t(0xA5));
                const int size[2] = {w, h};
                run(dst.data() + start * b0, start, size);
                for (int i = 0; i < kCount; ++i) {
                    const int x = i % 64, y = i / 64;
                    const bool inside = y < h && x >= start && x < start + w;
                    const uint32_t got = bitsAt(t0, dst.data() + i * b0);
                    const uint32_t want = inside ? bitsAt(t0, ref.data() + i * b0) : canary;
                    if (got != want) {
                        ADD_FAILURE() << what << ", part " << w << " x " << h << " from " << start << ", at (" << x
                                      << ", " << y << "): " << getRaw(t0, dst.data() + i * b0) << ", "
                                      << (inside ? "one-element part " + std::to_string(getRaw(t0, ref.data() + i * b0))
                                                 : std::string("outside the part"))
                                      << ", for " << p.element(i);
                        return false;
                    }
                }
            }
        }
    }
    return true;
}

TEST(BlendShapeTable, EveryCombinerModeGivesEachSampleItsOwnResultInEveryShape)
{
    std::mt19937 rng(11);
    for (const Mode& m : kCombinerModes) {
        for (const Codes& c : allCodes()) {
            for (const int setting : {0, 1}) {
                const float opacity = setting == 0 ? 1.0f : 0.6f;
                const bool inverted = setting == 1;
                BaseDataProcessing::ptr_t op = m.create(c.t0, c.t1, c.t1, c.t3, c.t4);
                ASSERT_TRUE(op);
                op->setOpacity(opacity);
                setCombinerInverted(*op, inverted);
                const Planes p(c, rng, false, false);
                const std::string what = std::string(m.name) + " " + name(c) + " opacity " +
                                         std::to_string(opacity) + (inverted ? " inverted" : "");
                const bool ok = expectEveryShapeGivesTheOneElementResult(what, p, opacity, [&](void* d, int i, const int* size) {
                    op->process(d, p.in(0, i), p.in(1, i), p.in(2, i), p.in(3, i), size, 0);
                });
                if (!ok)
                    return;
            }
        }
    }
}

TEST(BlendShapeTable, EveryNormalBlendPathGivesEachSampleItsOwnResultInEveryShape)
{
    std::mt19937 rng(12);
    for (const Codes& c : allCodes()) {
        for (int path = 0; path <= 5; ++path) {
            for (const int setting : {0, 1, 2}) {
                // Full and partial opacity; AVX2 hidden, then SSSE3 too (the
                // 128-bit and SSE2-only forms of the kernels).
                const float opacity = setting == 1 ? 0.6f : 1.0f;
                std::optional<Simd::Avx2HiddenScope> noAvx2;
                std::optional<Simd::Ssse3HiddenScope> noSsse3;
                if (setting >= 1)
                    noAvx2.emplace();
                if (setting == 2)
                    noSsse3.emplace();
                BaseDataProcessing::ptr_t op = createDataProcessing_blend(c.t0, c.t1, c.t1, c.t3, c.t4);
                ASSERT_TRUE(op);
                op->setOpacity(opacity);
                // Paths 3 to 5 are taken over an opaque backdrop, 1 and 4 under
                // a uniform source alpha.
                const Planes p(c, rng, path >= 3, path == 1 || path == 4);
                const std::string what = "normal " + name(c) + " path " + std::to_string(path) + " opacity " +
                                         std::to_string(opacity) + (setting >= 1 ? " without AVX2" : "") +
                                         (setting == 2 ? " or SSSE3" : "");
                const bool ok = expectEveryShapeGivesTheOneElementResult(what, p, opacity, [&](void* d, int i, const int* size) {
                    const void* src[4] = {p.in(0, i), p.in(1, i), p.in(2, i), p.in(3, i)};
                    op->processPart(4, d, src, size, 0, path);
                });
                if (!ok)
                    return;
            }
        }
    }
}


// The HSL composite (the five-input form, x3 the blend value, float).
TEST(BlendShapeTable, TheHslCompositeGivesEachSampleItsOwnResultInEveryShape)
{
    std::mt19937 rng(14);
    for (const Codes& c : allCodes()) {
        for (const float opacity : {1.0f, 0.6f}) {
            BaseDataProcessing::ptr_t op = createDataProcessingHSL(c.t0, c.t1, c.t1, c.t3, c.t4, -3);
            ASSERT_TRUE(op);
            op->setOpacity(opacity);
            const Planes p(c, rng, false, false);
            std::vector<float> x3(kCount);
            for (float& v : x3)
                v = float(edgeOrRandom(-3, rng));
            const std::string what = "HSL " + name(c) + " opacity " + std::to_string(opacity);
            const bool ok = expectEveryShapeGivesTheOneElementResult(what, p, opacity, [&](void* d, int i, const int* size) {
                op->process(d, p.in(0, i), p.in(1, i), p.in(2, i), p.in(3, i), x3.data() + i, size, 0);
            });
            if (!ok)
                return;
        }
    }
}

// The alpha half of compositing, on each of its five paths (1 and 3 under a
// uniform second input, 3 and 4 over a transparent first input). Its float
// results are the union as computed (outside 0..1 for inputs outside it).
TEST(BlendShapeTable, EveryAlphaUnionPathGivesEachSampleItsOwnResultInEveryShape)
{
    std::mt19937 rng(13);
    for (const Codes& c : allCodes()) {
        if (c.t3 != c.t1)
            continue; // the union reads no source colour: one row per (result, first, second) type
        for (int path = 0; path <= 4; ++path) {
            for (const float opacity : {1.0f, 0.6f}) {
                BaseDataProcessing::ptr_t op = createDataProcessing_alpha_blend(c.t0, c.t1, c.t4);
                ASSERT_TRUE(op);
                op->setOpacity(opacity);
                Planes p(c, rng, false, path == 1 || path == 3);
                if (path >= 3)
                    for (int i = 0; i < kCount; ++i)
                        putRaw(c.t1, Planes::at(p.a1, c.t1, i), 0.0);
                const std::string what = "alpha union <" + std::to_string(c.t0) + ", " + std::to_string(c.t1) +
                                         ", " + std::to_string(c.t4) + "> path " + std::to_string(path) +
                                         " opacity " + std::to_string(opacity);
                const bool ok = expectEveryShapeGivesTheOneElementResult(
                    what, p, opacity,
                    [&](void* d, int i, const int* size) {
                        const void* src[2] = {p.in(1, i), p.in(3, i)};
                        op->processPart(2, d, src, size, 0, path);
                    },
                    false);
                if (!ok)
                    return;
            }
        }
    }
}

} // namespace BlendShapeTableTestFile
