#include "cmm/core/ColorMath.h"
#include "cmm/pipeline/LUT.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace LUTTestFile {

using namespace Pelor::CMM;

namespace {

cToneCurve gammaCurve(size_t n, float g)
{
    cToneCurve c;
    BuildParametricCurve(c, n, 1, &g);
    return c;
}

void fillRandom(cLUT& lut, unsigned seed)
{
    std::mt19937 rng(seed);
    for (auto& v : lut.grid)
        v = uint16_t(rng());
}

// A reference evaluation of the full pipeline built from the public
// primitives, stage by stage in the documented order.
void reference(const cLUT& t, const uint16_t* in, uint16_t* out)
{
    uint16_t a[16] = {}, b[16] = {};
    for (int i = 0; i < t.inputCount; ++i)
        a[i] = in[i];
    auto matrix = [](const int32_t* m, const int32_t* o, uint16_t* v) {
        const int32_t x[3] = {ToFixedDomain(v[0]), ToFixedDomain(v[1]), ToFixedDomain(v[2])};
        int32_t w[3];
        EvalMatrix(w, m, x);
        for (int i = 0; i < 3; ++i)
            v[i] = ClampWord(FromFixedDomain(w[i] + (o ? o[i] : 0)));
    };
    if (t.flags & cLUT::Matrix1)
        matrix(t.matrix1, nullptr, a);
    if (t.flags & cLUT::Curves1)
        for (int i = 0; i < t.inputCount; ++i)
            a[i] = t.curves1[i].Eval(a[i]);
    if (t.flags & cLUT::Matrix3)
        matrix(t.matrix3, t.offset3, a);
    if (t.flags & cLUT::Curves3)
        for (int i = 0; i < t.inputCount; ++i)
            a[i] = t.curves3[i].Eval(a[i]);
    if (t.flags & cLUT::Grid)
        (t.interpParams.*t.interpParams.SelectRoutine())(a, b, t.grid.data());
    else
        for (int k = 0; k < t.outputCount; ++k)
            b[k] = k < t.inputCount ? a[k] : 0;
    if (t.flags & cLUT::Curves4)
        for (int k = 0; k < t.outputCount; ++k)
            b[k] = t.curves4[k].Eval(b[k]);
    if (t.flags & cLUT::Matrix4)
        matrix(t.matrix4, t.offset4, b);
    if (t.flags & cLUT::Curves2)
        for (int k = 0; k < t.outputCount; ++k)
            b[k] = t.curves2[k].Eval(b[k]);
    for (int k = 0; k < t.outputCount; ++k)
        out[k] = b[k];
}

} // namespace

TEST(LUT, DefaultIsEmptyAndUnusable)
{
    cLUT t;
    EXPECT_EQ(t.flags, 0u);
    EXPECT_EQ(t.tagType, Sig("mft2"));
    EXPECT_EQ(t.gridPrecision, 2u);
    EXPECT_EQ(t.evaluator, nullptr);
    EXPECT_FALSE(t.IsUsable());
}

TEST(LUT, CopyWithoutStagesPadsWithZero)
{
    cLUT t(0, 3, 4, false);
    ASSERT_TRUE(t.IsUsable());
    const uint16_t in[3] = {1, 2, 3};
    uint16_t out[4] = {9, 9, 9, 9};
    t.Eval(in, out);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[2], 3);
    EXPECT_EQ(out[3], 0);
}

TEST(LUT, GridOnlyIsTheKernel)
{
    cLUT t(9, 3, 3, true);
    fillRandom(t, 1);
    EXPECT_TRUE(t.IsGridOnly());
    std::mt19937 rng(2);
    for (int i = 0; i < 1000; ++i) {
        const uint16_t in[3] = {uint16_t(rng()), uint16_t(rng()), uint16_t(rng())};
        uint16_t a[3], b[3];
        t.Eval(in, a);
        t.interpParams.EvalTetrahedral(in, b, t.grid.data());
        ASSERT_EQ(a[0], b[0]);
        ASSERT_EQ(a[2], b[2]);
    }
}

// Every specialised routine gives the general pipeline's result.
TEST(LUT, SpecialisedRoutinesMatchTheReference)
{
    struct Case {
        int in, out;
        uint32_t stages;
    } const cases[] = {
        {3, 3, cLUT::Grid | cLUT::Curves1},
        {4, 3, cLUT::Grid | cLUT::Curves1},
        {1, 4, cLUT::Grid | cLUT::Curves1},
        {3, 3, cLUT::Grid | cLUT::Curves1 | cLUT::Curves2 | cLUT::Matrix1},
        {3, 4, cLUT::Grid | cLUT::Curves2},
        {4, 4, cLUT::Grid | cLUT::Curves2 | cLUT::Curves4 | cLUT::Matrix4},
        {4, 3, cLUT::Grid | cLUT::Curves3 | cLUT::Curves4 | cLUT::Matrix4},
        {3, 3, cLUT::Matrix3 | cLUT::Curves3 | cLUT::Curves2},
        {5, 3, cLUT::Grid | cLUT::Curves1 | cLUT::Curves2},
        {6, 2, cLUT::Grid | cLUT::Curves1},
    };
    int32_t m[9] = {0xC000, 0x2000, 0x1000, -0x1000, 0x11000, 0, 0x800, 0x800, 0xE000};
    const int32_t o[3] = {0x100, -0x200, 0x300};
    for (const auto& c : cases) {
        cLUT t((c.stages & cLUT::Grid) ? 5 : 0, c.in, c.out, c.in == 3);
        fillRandom(t, unsigned(c.in * 10 + c.out));
        std::vector<cToneCurve> ci(size_t(c.in), gammaCurve(256, 1.8f)), co(size_t(c.out), gammaCurve(1024, 0.7f));
        if (c.stages & cLUT::Curves1)
            t.SetCurves(1, ci.data());
        if (c.stages & cLUT::Curves3)
            t.SetCurves(3, ci.data());
        if (c.stages & cLUT::Curves2)
            t.SetCurves(2, co.data());
        if (c.stages & cLUT::Curves4)
            t.SetCurves(4, co.data());
        if (c.stages & cLUT::Matrix1)
            t.SetMatrix(cLUT::Matrix1, m, nullptr);
        if (c.stages & cLUT::Matrix3)
            t.SetMatrix(cLUT::Matrix3, m, o);
        if (c.stages & cLUT::Matrix4)
            t.SetMatrix(cLUT::Matrix4, m, o);
        ASSERT_EQ(t.flags, c.stages);
        ASSERT_TRUE(t.IsUsable());
        std::mt19937 rng(7);
        for (int n = 0; n < 2000; ++n) {
            uint16_t in[16];
            for (auto& v : in)
                v = uint16_t(rng());
            uint16_t a[16], b[16];
            t.Eval(in, a);
            reference(t, in, b);
            for (int k = 0; k < c.out; ++k)
                ASSERT_EQ(a[k], b[k]) << c.in << "x" << c.out << " flags " << c.stages;
        }
        // A copy evaluates exactly as the original.
        const cLUT copy(t);
        uint16_t in[16] = {1000, 20000, 40000, 60000, 5, 65535}, a[16], b[16];
        t.Eval(in, a);
        copy.Eval(in, b);
        for (int k = 0; k < c.out; ++k)
            EXPECT_EQ(a[k], b[k]);
    }
}

TEST(LUT, LabEncodingBits)
{
    cLUT t(0, 3, 3, false);
    // An identity first matrix kept as a stage, so the encoding bits act.
    t.flags |= cLUT::Matrix1 | cLUT::LabV2ToV4 | cLUT::LabV4ToV2;
    t.UpdateEvaluator();
    // v2 -> v4 -> v2 round trip of the white and the neutral axis.
    const uint16_t in[3] = {0xFF00, 0x8000, 0x8000};
    uint16_t out[3];
    t.Eval(in, out);
    EXPECT_EQ(out[0], 0xFF00);
    EXPECT_EQ(out[1], 0x8000);
    EXPECT_EQ(out[2], 0x8000);
}

TEST(LUT, SetMatrixDropsIdentity)
{
    cLUT t(0, 3, 3, false);
    int32_t m[9] = {0x10000, 5, 0, 0, 0x10000, 0, 0, 0, 0x10000}; // 5 / 65536 < 1e-4
    t.SetMatrix(cLUT::Matrix1, m, nullptr);
    EXPECT_FALSE(t.flags & cLUT::Matrix1);
    m[1] = 66; // 0.001
    t.SetMatrix(cLUT::Matrix1, m, nullptr);
    EXPECT_TRUE(t.flags & cLUT::Matrix1);

    const int32_t offset[3] = {0, 0, 1};
    t.SetMatrix(cLUT::Matrix3, IdentityMatrixFixed, offset);
    EXPECT_TRUE(t.flags & cLUT::Matrix3);
    t.SetMatrix(cLUT::Matrix4, IdentityMatrixFixed, offset);
    EXPECT_TRUE(t.flags & cLUT::Matrix4);
    EXPECT_EQ(t.offset4[2], 1);
    t.SetMatrix(cLUT::Matrix3, IdentityMatrixFixed, nullptr);
    EXPECT_FALSE(t.flags & cLUT::Matrix3);
    EXPECT_EQ(t.offset3[2], 0);
    EXPECT_EQ(t.offset4[2], 1);
}

TEST(LUT, SetCurvesAndGrid)
{
    cLUT t(5, 3, 3, false);
    std::vector<cToneCurve> c(3, gammaCurve(256, 2.0f));
    t.SetCurves(2, c.data());
    EXPECT_EQ(t.curves2Params.entryCount, 256);
    EXPECT_EQ(t.curves2Params.lastIndex, 255);
    // Unequal lengths would be read out of bounds: refused.
    c[2] = gammaCurve(16, 2.0f);
    t.SetCurves(1, c.data());
    EXPECT_FALSE(t.flags & cLUT::Curves1);

    t.SetGrid(0, 3, 3, false);
    EXPECT_FALSE(t.flags & cLUT::Grid);
    EXPECT_TRUE(t.grid.empty());
}

TEST(LUT, UnsupportedGridsLeaveTheTableUnusable)
{
    struct Case {
        int points, in, out;
    } const cases[] = {{17, 2, 3}, {17, 9, 3}, {17, 0, 3}, {17, 3, 17}, {17, 20, 3}, {255, 8, 16}, {40000, 1, 1}};
    for (const auto& c : cases) {
        cLUT t(c.points, c.in, c.out, false);
        EXPECT_FALSE(t.IsUsable()) << c.points << " " << c.in << " " << c.out;
        EXPECT_TRUE(t.grid.empty());
    }
    EXPECT_EQ(cLUT::GridValueCount(17, 4, 3), 17 * 17 * 17 * 17 * 3);
    EXPECT_EQ(cLUT::GridValueCount(0, 2, 16), 0);
}

TEST(LUT, PatchLUT)
{
    cLUT t(3, 3, 3, false);
    const uint16_t white[3] = {0xFFFF, 0xFFFF, 0xFFFF};
    const uint16_t values[3] = {1, 2, 3};
    t.PatchLUT(white, values, 3, 3);
    EXPECT_EQ(t.grid[t.grid.size() - 1], 3);
    const uint16_t off[3] = {100, 0, 0};
    t.PatchLUT(off, values, 3, 3);
    std::vector<cToneCurve> c(3, gammaCurve(256, 2.0f));
    t.SetCurves(1, c.data());
    const uint16_t zero[3] = {0, 0, 0};
    t.PatchLUT(zero, values, 3, 3);
    EXPECT_EQ(t.grid[0], 0);
}

TEST(LUT, FixGrayAxesLowersTheChromaInputs)
{
    cLUT t(0, 3, 3, false);
    t.flags |= cLUT::Matrix1; // an identity first matrix, kept as a stage
    t.UpdateEvaluator();
    t.fixGrayAxes = true;
    const uint16_t in[3] = {0x8000, 0x0050, 0x0100};
    uint16_t out[3];
    t.Eval(in, out);
    EXPECT_EQ(out[0], 0x8000);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[2], 0x0080);
}

TEST(LUTSampling, NodeOrderAndCoordinates)
{
    cLUT t(2, 3, 3, false);
    std::vector<std::array<uint16_t, 3>> seen;
    auto sampler = [](const uint16_t* in, uint16_t* out, void* cargo) -> int {
        static_cast<std::vector<std::array<uint16_t, 3>>*>(cargo)->push_back({in[0], in[1], in[2]});
        out[0] = in[0], out[1] = in[1], out[2] = in[2];
        return 1;
    };
    ASSERT_TRUE(t.Sample(sampler, &seen, 0));
    ASSERT_EQ(seen.size(), 8u);
    EXPECT_EQ(seen[0], (std::array<uint16_t, 3>{0, 0, 0}));
    EXPECT_EQ(seen[1], (std::array<uint16_t, 3>{0, 0, 65535}));
    EXPECT_EQ(seen[2], (std::array<uint16_t, 3>{0, 65535, 0}));
    EXPECT_EQ(seen[7], (std::array<uint16_t, 3>{65535, 65535, 65535}));
    EXPECT_EQ(t.grid[3 * 1 + 2], 65535);

    cLUT s(17, 1, 1, false);
    std::vector<std::array<uint16_t, 3>> axis;
    s.Sample(sampler, &axis, 0);
    for (int i = 0; i < 17; ++i)
        EXPECT_EQ(axis[size_t(i)][0], uint16_t(std::lround(i * 65535.0 / 16.0)));
}

TEST(LUTSampling, StopAndInspect)
{
    cLUT t(3, 3, 3, false);
    auto stop = [](const uint16_t*, uint16_t* out, void*) -> int {
        out[0] = 77;
        return 0;
    };
    EXPECT_FALSE(t.Sample(stop, nullptr, 0));
    EXPECT_EQ(t.grid[0], 0);
    auto write = [](const uint16_t*, uint16_t* out, void*) -> int {
        out[0] = 77;
        return 1;
    };
    EXPECT_TRUE(t.Sample(write, nullptr, cLUT::SampleInspectOnly));
    for (uint16_t v : t.grid)
        ASSERT_EQ(v, 0);
}

TEST(LUTSampling, EvalReverseFindsTheInputsOfALabTable)
{
    // A table from RGB-like inputs to Lab: L from input 0, a and b from 1, 2.
    cLUT t(9, 3, 3, false);
    auto sampler = [](const uint16_t* in, uint16_t* out, void*) -> int {
        const sCIELab lab{float(in[0]) / 65535.0f * 100.0f, (float(in[1]) / 65535.0f - 0.5f) * 100.0f,
            (float(in[2]) / 65535.0f - 0.5f) * 80.0f};
        EncodeLab16(lab, out);
        return 1;
    };
    t.Sample(sampler, nullptr, 0);
    const uint16_t target[4] = {0, 0, 0, 0};
    uint16_t goal[3];
    EncodeLab16({40, 10, -5}, goal);
    const uint16_t tgt[4] = {goal[0], goal[1], goal[2], 0};
    uint16_t result[4] = {};
    const uint16_t hint[4] = {0, 0, 0, 0};
    const float err = t.EvalReverse(tgt, result, hint);
    EXPECT_LT(err, 0.5f);
    EXPECT_NEAR(result[0], 0.40 * 65535, 300);
    EXPECT_NEAR(result[1], 0.60 * 65535, 300);
    (void)target;

    cLUT invalid;
    uint16_t untouched[4] = {1, 2, 3, 4};
    EXPECT_EQ(invalid.EvalReverse(tgt, untouched, hint), 0.0f);
    EXPECT_EQ(untouched[0], 1);
}

} // namespace LUTTestFile
