/*
 * Tests tone curves of 16-bit samples that may also carry a parametric type, its parameters and a
 * checksum. The checksum ties the samples to the formula: while it matches, a curve can be
 * reversed analytically, and once the samples are edited or resampled the curve counts as a plain
 * table. Building, evaluating, reversing, joining and resampling are compared with
 * double-precision formulas, within tolerances that allow for float arithmetic and 16-bit
 * rounding.
 */
#include "cmm/core/ColorMath.h"
#include "cmm/core/ToneCurve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>
#include <stdexcept>

// Names of this file, apart from those of the files it is compiled with.
namespace ToneCurveTestFile {

using namespace Pelor::CMM;

namespace {

// Order for type 4: exponent, scale and offset of the power part, slope of the linear part, and
// the input at which the power part takes over.
const float SRGBParams[] = {2.4f, float(1 / 1.055), float(0.055 / 1.055), float(1 / 12.92), 0.04045f};

double srgbToLinear(double v)
{
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

// The parametric formulas in double precision.
double refParametric(int type, const double* p, double x)
{
    // Parameters a type does not use are zero, because the case table leaves them out of its
    // initializers.
    const double g = p[0], a = p[1], b = p[2], c = p[3], d = p[4], e = p[5], f = p[6];
    switch (type) {
    case 1: return std::pow(x, g);
    // The guard keeps a negative base away from std::pow, which would give NaN for a fractional
    // exponent.
    case 2: return (x >= -b / a && a * x + b > 0) ? std::pow(a * x + b, g) : 0;
    case 3: return x < -b / a ? c : std::pow(a * x + b, g) + c;
    case 4: return x < d ? c * x : (a * x + b > 0 ? std::pow(a * x + b, g) : 0);
    case 5: return x < d ? c * x + f : std::pow(a * x + b, g) + e;
    }
    return 0;
}

} // namespace

TEST(ToneCurve, ChecksumIsTheBitSerialRegister)
{
    EXPECT_EQ(~ChecksumUpdate(0xFFFFFFFFu, "abc", 3), 0x48FAE09Cu);
    // The byte-wise form equals the bit-serial register on any data.
    auto serial = [](uint32_t r, const std::vector<uint8_t>& data) {
        for (uint8_t byte : data)
            for (int bit = 7; bit >= 0; --bit) {
                // The top bit has to be saved before the shift pushes it out, since it decides
                // whether the polynomial is applied.
                const uint32_t top = r >> 31;
                r = (r << 1) | ((byte >> bit) & 1u);
                if (top)
                    r ^= 0x04C11DB7u;
            }
        return r;
    };
    // The fixed seed makes a failure repeatable. Lengths run from 0 to 63, so empty data, which
    // must leave the register as it was, is allowed too.
    std::mt19937 rng(4);
    for (int n = 0; n < 200; ++n) {
        std::vector<uint8_t> data(size_t(rng() % 64));
        for (auto& b : data)
            b = uint8_t(rng());
        const uint32_t start = uint32_t(rng());
        ASSERT_EQ(ChecksumUpdate(start, data.data(), data.size()), serial(start, data));
    }
}

TEST(ToneCurve, IdentityGammaRamp)
{
    cToneCurve c;
    const float g = 1.0f;
    BuildParametricCurve(c, 4096, 1, &g);
    ASSERT_EQ(c.table.size(), 4096u);
    // The samples are computed in float32: within one unit of the exact ramp.
    for (size_t i = 0; i < 4096; ++i)
        ASSERT_NEAR(c.table[i], double(i) * 65535.0 / 4095.0, 0.51);
    EXPECT_EQ(c.table[0], 0);
    // One step is 65535 / 4095 = 16.004, which is stored as 16.
    EXPECT_EQ(c.table[1], 16);
    EXPECT_EQ(c.table[2], 32);
    EXPECT_EQ(c.table[4095], 65535);
    EXPECT_EQ(c.type, 1);
    EXPECT_EQ(c.checksum, CurveChecksum(c));
    EXPECT_TRUE(IsUnchangedParametric(c));
}

TEST(ToneCurve, EntryCountIsCapped)
{
    cToneCurve c;
    const float g = 2.2f;
    BuildParametricCurve(c, 100000, 1, &g);
    EXPECT_EQ(c.table.size(), 65530u);
    // The ramp is spread over the reduced count, not cut off, so the last entry still reaches full
    // value.
    EXPECT_EQ(c.table.back(), 65535);
}

TEST(ToneCurve, EmptyTypeZeroCurveKeepsParameters)
{
    cToneCurve c;
    c.params[3] = 7;
    // With no entries and type 0 the parameter pointer may be null, and the parameters already in
    // the curve stay.
    BuildParametricCurve(c, 0, 0, nullptr);
    EXPECT_TRUE(c.table.empty());
    EXPECT_EQ(c.type, 0);
    EXPECT_EQ(c.params[3], 7);
    EXPECT_EQ(c.checksum, CurveChecksum(c));
}

TEST(ToneCurve, UnsupportedTypeIsAContractViolation)
{
    cToneCurve c;
    const float p[7] = {1, 1, 0, 0, 0, 0, 0};
    EXPECT_THROW(BuildParametricCurve(c, 16, 6, p), std::logic_error);
    // Type 0 is accepted only without entries, as in the test above; asking it for 16 samples
    // throws.
    EXPECT_THROW(BuildParametricCurve(c, 16, 0, p), std::logic_error);
}

TEST(ToneCurve, ParametricTypesMatchTheirFormulas)
{
    struct Case {
        int type;
        double p[7];
    } const cases[] = {
        {1, {2.2}},
        {2, {2.4, 0.9, 0.1}},
        {2, {1.8, 1.2, -0.2}},
        {3, {2.0, 0.9, 0.05, 0.02}},
        {4, {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045}},
        {5, {2.2, 0.95, 0.05, 0.1, 0.08, 0.01, 0.005}},
    };
    for (const auto& c : cases) {
        float pf[7];
        for (int i = 0; i < 7; ++i)
            pf[i] = float(c.p[i]);
        cToneCurve curve;
        BuildParametricCurve(curve, 1024, c.type, pf);
        for (size_t i = 0; i < 1024; ++i) {
            // The clamp matters for type 5: at x = 1 it gives (0.95 + 0.05)^2.2 + 0.01 = 1.01,
            // which a 16-bit sample can only hold as 65535.
            const double ref = std::clamp(refParametric(c.type, c.p, double(i) / 1023.0), 0.0, 1.0) * 65535.0;
            ASSERT_NEAR(curve.table[i], ref, 1.5) << c.type << " " << i;
        }
    }
}

TEST(ToneCurve, SRGBCurveMatchesTheStandard)
{
    cToneCurve c;
    BuildParametricCurve(c, 1024, 4, SRGBParams);
    // The counter is 32 bits wide so that it can pass 0xFFFF and end the loop. 65535 is a multiple
    // of 3, so the last value is tested.
    for (uint32_t v = 0; v <= 0xFFFF; v += 3)
        ASSERT_NEAR(c.Eval(uint16_t(v)), srgbToLinear(v / 65535.0) * 65535.0, 3.0) << v;
}

TEST(ToneCurve, ReverseIsAnalyticWhileTheChecksumMatches)
{
    cToneCurve c, r;
    BuildParametricCurve(c, 1024, 4, SRGBParams);
    ReverseCurve(c, r);
    // A negative type marks the analytic inverse of the type with that number.
    EXPECT_EQ(r.type, -4);
    EXPECT_EQ(r.checksum, CurveChecksum(r));
    EXPECT_EQ(r.table.size(), 1024u);

    // The type still says 4, but the stored checksum no longer fits the samples. The reverse must
    // therefore follow the table, and its result is a plain table with type and checksum 0.
    c.table[500] += 3;
    ReverseCurve(c, r);
    EXPECT_EQ(r.type, 0);
    EXPECT_EQ(r.checksum, 0u);
}

TEST(ToneCurve, ReversedType5ComposesToIdentity)
{
    for (float a : {0.8f, 0.95f, 1.2f})
        for (float b : {0.05f, -0.02f}) {
            // Continuous at d, so the curve can be inverted.
            const float d = 0.1f;
            // This slope makes the linear part meet the power part at d. For a = 0.8 and b = 0.05
            // it is 0.13^2.2 / 0.1, about 0.112.
            const float slope = std::pow(a * d + b, 2.2f) / d;
            const float p[7] = {2.2f, a, b, slope, d, 0.0f, 0.0f};
            cToneCurve c, r;
            BuildParametricCurve(c, 4096, 5, p);
            ReverseCurve(c, r);
            ASSERT_EQ(r.type, -5);
            for (size_t i = 0; i < 4096; i += 17) {
                const uint16_t x = uint16_t(std::lround(double(i) * 65535.0 / 4095.0));
                // Samples at either limit are skipped because several inputs can share them: with
                // a = 1.2 and b = 0.05 the curve is full from x = 0.95 / 1.2 = 0.79 on.
                const uint16_t y = c.table[i];
                // Away from the kink at d, where the sampled inverse bends sharply.
                if (y == 0 || y == 0xFFFF || std::fabs(double(i) / 4095.0 - d) < 0.01)
                    continue;
                EXPECT_NEAR(r.Eval(y), x, 24.0) << a << " " << b << " " << i;
            }
        }
}

TEST(ToneCurve, NumericReverseInvertsATable)
{
    cToneCurve c;
    const float g = 2.2f;
    BuildParametricCurve(c, 2048, 1, &g);
    c.table[5] = c.table[5]; // keep the data, break nothing
    c.checksum = 0;          // plain table
    cToneCurve r;
    ReverseCurve(c, r, 4096);
    EXPECT_EQ(r.type, 0);
    EXPECT_EQ(r.table.size(), 4096u);
    // Where the forward curve is steep enough to be inverted from 16 bits.
    for (uint32_t x = 8192; x <= 0xFFFF; x += 97)
        EXPECT_NEAR(r.Eval(c.Eval(uint16_t(x))), x, 40.0) << x;
}

TEST(ToneCurve, Predicates)
{
    cToneCurve c;
    c.table = {0, 5, 5, 4};
    EXPECT_FALSE(IsMonotonic(c));
    c.table = {7};
    EXPECT_TRUE(IsMonotonic(c));
    c.table = {0, 0xFFFE};
    EXPECT_FALSE(HasProperEndpoints(c));
    c.table = {0, 0xFFFF};
    EXPECT_TRUE(HasProperEndpoints(c));
    // An empty table has no first or last entry to look at and must simply give false.
    c.table.clear();
    EXPECT_FALSE(HasProperEndpoints(c));
}

TEST(ToneCurve, LimitStartSlope)
{
    cToneCurve c;
    // A table of 49 entries is too short for the limit and keeps its values.
    c.table.assign(49, 1000);
    LimitStartSlope(c);
    EXPECT_EQ(c.table[0], 1000);

    c.table.resize(100);
    for (size_t i = 0; i < 100; ++i)
        c.table[i] = uint16_t(5000 + i);
    LimitStartSlope(c); // k = 2, slope 5002 / 2
    EXPECT_EQ(c.table[0], 0);
    EXPECT_EQ(c.table[1], 2501);
    EXPECT_EQ(c.table[2], 5002);
    EXPECT_EQ(c.table[3], 5003);
}

TEST(ToneCurve, ResampleAndFloats)
{
    cToneCurve c;
    const float g = 1.0f;
    BuildParametricCurve(c, 256, 1, &g);
    const uint32_t sum = c.checksum;
    // Resampling to the size the curve already has must not cost it its type and checksum; the
    // change to 1024 below does.
    ResampleCurve(c, 256);
    EXPECT_EQ(c.type, 1);
    EXPECT_EQ(c.checksum, sum);
    ResampleCurve(c, 1024);
    EXPECT_EQ(c.type, 0);
    EXPECT_EQ(c.checksum, 0u);
    ASSERT_EQ(c.table.size(), 1024u);
    for (size_t i = 0; i < 1024; ++i)
        EXPECT_NEAR(c.table[i], double(i) * 65535.0 / 1023.0, 1.0);

    // Values outside 0 to 1 are clamped, and 0.5 gives 32767.5, which is rounded up to 32768.
    const cToneCurve f = BuildCurveFromFloats({-1.0f, 0.0f, 0.5f, 1.0f, 2.0f}, 1.0f);
    EXPECT_EQ(f.table, (std::vector<uint16_t>{0, 0, 32768, 65535, 65535}));
}

TEST(ToneCurve, JoinCurvesComposesWithTheInverse)
{
    cToneCurve a, b;
    const float ga = 2.2f, gb = 1.1f;
    BuildParametricCurve(a, 4096, 1, &ga);
    BuildParametricCurve(b, 4096, 1, &gb);
    // The result is the inverse of b applied to a, here x^(2.2 / 1.1) = x^2.
    const cToneCurve j = JoinCurves(a, b);
    ASSERT_EQ(j.table.size(), 256u);
    // The darkest entries are left out because 16 bits are too coarse there: at i = 1 curve a
    // reaches only 0.33 of a unit.
    for (int i = 16; i < 256; ++i) {
        const double x = i / 255.0;
        EXPECT_NEAR(j.table[size_t(i)], std::pow(std::pow(x, 2.2), 1 / 1.1) * 65535.0, 60.0) << i;
    }
}

TEST(ToneCurve, GrayLToXYZCurvesFollowLStar)
{
    cToneCurve identity;
    const float g = 1.0f;
    BuildParametricCurve(identity, 4096, 1, &g);
    cToneCurve xyz[3];
    GrayLToXYZCurves(identity, xyz);
    for (int i = 0; i < 4096; i += 5) {
        const double L = 100.0 * i / 4095.0;
        const double fy = (L + 16) / 116;
        // The inverse of the L* function is a cube above 6/29 and a straight line below; they meet
        // at L = 8, where (8 + 16) / 116 = 6/29.
        const double Y = fy > 6.0 / 29 ? fy * fy * fy : 3 * (6.0 / 29) * (6.0 / 29) * (fy - 4.0 / 29);
        EXPECT_NEAR(xyz[1].table[size_t(i)], Y * 65535.0, 4.0) << i;
        EXPECT_NEAR(xyz[0].table[size_t(i)], Y * 65535.0, 4.0);
        EXPECT_NEAR(xyz[2].table[size_t(i)], Y * 65535.0, 4.0);
    }
}

} // namespace ToneCurveTestFile
