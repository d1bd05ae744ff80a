#include "cmm/core/ColorMath.h"
#include "cmm/pipeline/PCSStage.h"
#include "cmm/pipeline/ShaperMatrix.h"
#include "cmm/profile/BuiltinProfiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <stdexcept>

// Names of this file, apart from those of the files it is compiled with.
namespace ShaperPCSTestFile {

using namespace Pelor::CMM;

namespace {

cToneCurve identityCurve(size_t n)
{
    cToneCurve c;
    c.table.resize(n);
    for (size_t i = 0; i < n; ++i)
        c.table[i] = uint16_t(std::lround(double(i) * 65535.0 / double(n - 1)));
    return c;
}

cToneCurve gammaCurve(size_t n, float g)
{
    cToneCurve c;
    BuildParametricCurve(c, n, 1, &g);
    return c;
}

const sMat3 I = sMat3::Identity();
const sCIEXYZ Zero{0, 0, 0};

} // namespace

TEST(ShaperMatrix, DropsIdentityStages)
{
    cShaperMatrix s;
    sMat3 m = I;
    m[0][1] = 5e-6f;
    const cToneCurve ids[3] = {identityCurve(256), identityCurve(256), identityCurve(256)};
    s.Set(m, ids, cShaperMatrix::OutputIsPCS);
    EXPECT_EQ(s.flags, uint32_t(cShaperMatrix::OutputIsPCS));
    m[0][1] = 1e-4f;
    cToneCurve off[3] = {identityCurve(256), identityCurve(256), identityCurve(256)};
    off[2].table[100] += 4;
    s.Set(m, off, cShaperMatrix::OutputIsPCS);
    EXPECT_EQ(s.flags, uint32_t(cShaperMatrix::OutputIsPCS | cShaperMatrix::HasMatrix | cShaperMatrix::HasShaper));
    EXPECT_EQ(s.shaper[0].size(), 256u);
}

TEST(ShaperMatrix, DirectionsWithoutStages)
{
    cShaperMatrix toPCS, fromPCS;
    toPCS.Set(I, nullptr, cShaperMatrix::OutputIsPCS);
    fromPCS.Set(I, nullptr, cShaperMatrix::InputIsPCS);
    const uint16_t in[3] = {0xFFFF, 0x8000, 0}, pcs[3] = {0x8000, 0x4000, 0};
    uint16_t out[3];
    toPCS.Eval(in, out);
    EXPECT_EQ(out[0], 0x8000);
    EXPECT_EQ(out[1], 0x4000);
    EXPECT_EQ(out[2], 0);
    fromPCS.Eval(pcs, out);
    EXPECT_EQ(out[0], 0xFFFF);
    EXPECT_EQ(out[1], 0x8000);
}

TEST(ShaperMatrix, GrayProfileToPCS)
{
    const cToneCurve linear = identityCurve(256);
    cProfile::ptr_t gray = CreateGrayProfile(nullptr, &linear);
    const cShaperMatrix s = BuildInputShaper(*gray);
    ASSERT_TRUE(s.IsUsable());
    const uint16_t white[3] = {0xFFFF, 0xFFFF, 0xFFFF};
    uint16_t out[3];
    s.Eval(white, out);
    EXPECT_NEAR(out[0], 0.9642 * 32768, 1.0);
    EXPECT_NEAR(out[1], 32768, 1.0);
    EXPECT_NEAR(out[2], 0.8249 * 32768, 1.0);
    // And back: each output channel takes Y.
    const cShaperMatrix back = BuildOutputShaper(*gray);
    ASSERT_TRUE(back.IsUsable());
    for (uint32_t v = 0; v <= 0xFFFF; v += 1001) {
        const uint16_t g[3] = {uint16_t(v), uint16_t(v), uint16_t(v)};
        uint16_t pcs[3], again[3];
        s.Eval(g, pcs);
        back.Eval(pcs, again);
        EXPECT_NEAR(again[0], v, 3.0) << v;
    }
}

TEST(ShaperMatrix, MissingTagsGiveAnEmptyRecord)
{
    cProfile::ptr_t srgb = CreateSRGBProfile();
    srgb->RemoveTag(Sig("bTRC"));
    EXPECT_FALSE(BuildInputShaper(*srgb).IsUsable());
    EXPECT_FALSE(BuildOutputShaper(*srgb).IsUsable());
    cProfile::ptr_t complete = CreateSRGBProfile();
    EXPECT_FALSE(SmeltShaperMatrix(*srgb, *complete).IsUsable());
}

TEST(ShaperMatrix, SmeltingIdenticalLinearProfilesIsTheIdentity)
{
    const sCIExyY white{0.3127f, 0.329f, 1};
    const sCIExyY primaries[3] = {{0.64f, 0.33f, 1}, {0.3f, 0.6f, 1}, {0.15f, 0.06f, 1}};
    const cToneCurve curves[3] = {identityCurve(2), identityCurve(2), identityCurve(2)};
    cProfile::ptr_t a = CreateVirtualRGBProfile(&white, primaries, curves);
    const cShaperMatrix s = SmeltShaperMatrix(*a, *a);
    ASSERT_TRUE(s.IsUsable());
    EXPECT_EQ(s.flags, uint32_t(cShaperMatrix::Smelted));
    for (uint32_t v = 0; v <= 0xFFFF; v += 97) {
        const uint16_t in[3] = {uint16_t(v), uint16_t(65535 - v), uint16_t(v / 3)};
        uint16_t out[3];
        s.Eval(in, out);
        EXPECT_EQ(out[0], in[0]);
        EXPECT_EQ(out[1], in[1]);
        EXPECT_EQ(out[2], in[2]);
    }
}

// Curves of different lengths in one profile: each channel is read with its
// own length (the first curve's length would read past the shorter tables).
TEST(ShaperMatrix, UnequalTRCLengthsAreEachReadInBounds)
{
    const cToneCurve curves[3] = {gammaCurve(4096, 2.2f), gammaCurve(16, 1.8f), gammaCurve(300, 2.6f)};
    cShaperMatrix s;
    s.Set(I, curves, cShaperMatrix::OutputIsPCS);
    ASSERT_EQ(s.flags, uint32_t(cShaperMatrix::OutputIsPCS | cShaperMatrix::HasShaper));
    EXPECT_EQ(s.shaperParams[1].entryCount, 16);
    for (uint32_t v = 0; v <= 0xFFFF; v += 7) {
        const uint16_t in[3] = {uint16_t(v), uint16_t(v), uint16_t(v)};
        uint16_t out[3];
        s.Eval(in, out);
        for (int c = 0; c < 3; ++c)
            ASSERT_EQ(out[c], curves[c].Eval(uint16_t(v)) >> 1) << c << " " << v;
    }

    // Through a whole profile: device to PCS and back.
    const sCIExyY white{0.3127f, 0.329f, 1};
    const sCIExyY primaries[3] = {{0.64f, 0.33f, 1}, {0.3f, 0.6f, 1}, {0.15f, 0.06f, 1}};
    cProfile::ptr_t p = CreateVirtualRGBProfile(&white, primaries, curves);
    const cShaperMatrix in = BuildInputShaper(*p), out = BuildOutputShaper(*p);
    ASSERT_TRUE(in.IsUsable());
    ASSERT_TRUE(out.IsUsable());
    for (uint32_t v = 16384; v <= 0xFFFF; v += 257) {
        const uint16_t rgb[3] = {uint16_t(v), uint16_t(v), uint16_t(v)};
        uint16_t pcs[3], back[3];
        in.Eval(rgb, pcs);
        out.Eval(pcs, back);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(back[c], v, 400) << c << " " << v;
    }
}

TEST(PCSStage, DroppedAndKeptStages)
{
    sPCSStage s;
    SetupPCSStage(s, false, PCS_XYZ, Zero, D50XYZ, D50XYZ, I, 0, PCS_XYZ, Zero, D50XYZ, D50XYZ, I, false);
    EXPECT_FALSE(s.IsSet());
    SetupPCSStage(s, false, PCS_Lab, Zero, D50XYZ, D50XYZ, I, 0, PCS_Lab, Zero, D50XYZ, D50XYZ, I, false);
    EXPECT_FALSE(s.IsSet());
    SetupPCSStage(s, false, PCS_XYZ, Zero, D50XYZ, D50XYZ, I, 0, PCS_Lab, Zero, D50XYZ, D50XYZ, I, false);
    EXPECT_EQ(s.op, &StageXYZToLab);
    EXPECT_EQ(s.matrix[0], 65536);
    EXPECT_EQ(s.matrix[4], 65536);
    // Absolute intent between equal adapted whites, and compensation between
    // equal black points, reduce to the identity.
    SetupPCSStage(s, true, PCS_XYZ, Zero, D50XYZ, D50XYZ, I, 0, PCS_XYZ, Zero, D50XYZ, D50XYZ, I, false);
    EXPECT_FALSE(s.IsSet());
    const sCIEXYZ black{0.01f, 0.01f, 0.01f};
    SetupPCSStage(s, false, PCS_XYZ, black, D50XYZ, D50XYZ, I, 0, PCS_XYZ, black, D50XYZ, D50XYZ, I, true);
    EXPECT_FALSE(s.IsSet());
    for (int out : {-1, 2}) {
        SetupPCSStage(s, true, PCS_XYZ, Zero, D50XYZ, D50XYZ, I, 0, out, black, D50XYZ, D50XYZ, I, true);
        EXPECT_FALSE(s.IsSet());
    }
    EXPECT_THROW(SetupPCSStage(s, false, 2, Zero, D50XYZ, D50XYZ, I, 0, PCS_XYZ, Zero, D50XYZ, D50XYZ, I, false),
        std::logic_error);
}

TEST(PCSStage, BlackPointCompensationMapsBlackToBlackAndKeepsWhite)
{
    const sCIEXYZ blackIn{0.02f, 0.021f, 0.017f}, blackOut{0.004f, 0.0042f, 0.0035f};
    sPCSStage s;
    SetupPCSStage(s, false, PCS_XYZ, blackIn, D50XYZ, D50XYZ, I, 0, PCS_XYZ, blackOut, D50XYZ, D50XYZ, I, true);
    ASSERT_EQ(s.op, &StageXYZToXYZ);
    uint16_t in[3], out[3];
    EncodeXYZ16(blackIn, in);
    s.Run(in, out);
    sCIEXYZ mapped;
    DecodeXYZ16(out, mapped);
    EXPECT_NEAR(mapped.Y, blackOut.Y, 1e-4);
    EncodeXYZ16(D50XYZ, in);
    s.Run(in, out);
    DecodeXYZ16(out, mapped);
    EXPECT_NEAR(mapped.X, 0.9642, 1e-4);
    EXPECT_NEAR(mapped.Z, 0.8249, 1e-4);
    // In between the mapping is linear per component (closed form).
    const sCIEXYZ mid{0.3f, 0.35f, 0.2f};
    EncodeXYZ16(mid, in);
    s.Run(in, out);
    DecodeXYZ16(out, mapped);
    const double expected = blackOut.Y + (0.35 - blackIn.Y) * (1 - blackOut.Y) / (1 - blackIn.Y);
    EXPECT_NEAR(mapped.Y, expected, 1e-4);
}

TEST(PCSStage, XYZToLab)
{
    sPCSStage s;
    SetupPCSStage(s, false, PCS_XYZ, Zero, D50XYZ, D50XYZ, I, 0, PCS_Lab, Zero, D50XYZ, D50XYZ, I, false);
    const uint16_t black[3] = {0, 0, 0}, d50[3] = {0x7B6B, 0x8000, 0x6996};
    uint16_t out[3];
    s.Run(black, out);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 0x8000);
    EXPECT_EQ(out[2], 0x8000);
    s.Run(d50, out);
    EXPECT_NEAR(out[0], 0xFF00, 2);
    EXPECT_NEAR(out[1], 0x8000, 8);
    EXPECT_NEAR(out[2], 0x8000, 8);
}

} // namespace ShaperPCSTestFile
