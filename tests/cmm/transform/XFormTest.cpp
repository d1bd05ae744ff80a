/*
 * Builds colour transforms between in-memory and system ICC profiles, runs pixels through them,
 * and checks the results against exact values or against Little CMS. A typical case loads profiles
 * with load(), sets up a cXForm, tests IsUsable(), and only then converts a grid from rgbGrid()
 * through convert(). Other cases read the transform's function pointers and link table directly,
 * to learn which processing path was chosen. Comparisons with Little CMS give both engines the
 * same profile bytes, intents and source pixels, and bound the worst pixel rather than the
 * average. Cases that need a system profile skip themselves when it is not available.
 */
#include "cmm/pixel/ColorFormat.h"
#include "cmm/pixel/Processing.h"
#include "cmm/profile/BuiltinProfiles.h"
#include "cmm/transform/XForm.h"
#include "cmm/transform/XFormInternal.h"
#include "tests/cmm/common/IdentityLink.h"
#include "tests/cmm/common/Lcms.h"
#include "tests/cmm/common/TestProfiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace XFormTestFile {

using namespace Pelor::CMM;
using namespace Pelor::CMM::Test;

namespace {

// The second argument is the number of bytes per value and the third the number of channels, so a
// buffer for count pixels of CMYK16 needs count * 4 values of uint16_t. The element types given to
// convert() have to match these words.
constexpr uint32_t RGB8 = MakeColorFormat(Model_RGB, 1, 3);
constexpr uint32_t RGB16 = MakeColorFormat(Model_RGB, 2, 3);
constexpr uint32_t CMYK8 = MakeColorFormat(Model_CMYK, 1, 4);
constexpr uint32_t CMYK16 = MakeColorFormat(Model_CMYK, 2, 4);
constexpr uint32_t Gray8 = MakeColorFormat(Model_Gray, 1, 1);

// Gives an empty pointer when the bytes cannot be read as a profile. Callers that may meet such
// bytes have to test the result before they dereference it.
cProfile::ptr_t load(const QByteArray& bytes)
{
    cProfile::ptr_t p(new cProfile);
    if (!p->LoadFromMemory(bytes.constData(), bytes.size()))
        return {};
    return p;
}

// Fills an evenly spaced RGB cube with blue varying fastest, and returns the pixel count through
// count. With 17 steps this is 4913 pixels; step 1 becomes lround(255 / 16) = 16 and step 16
// exactly 255, so black, white and the pure primaries are included. steps must be at least 2,
// because steps - 1 is the divisor.
std::vector<uint8_t> rgbGrid(int steps, int& count)
{
    count = steps * steps * steps;
    std::vector<uint8_t> v;
    for (int r = 0; r < steps; ++r)
        for (int g = 0; g < steps; ++g)
            for (int b = 0; b < steps; ++b)
                for (int c : {r, g, b})
                    v.push_back(uint8_t(std::lround(c * 255.0 / (steps - 1))));
    return v;
}

// Runs src through a processing object made for this one call. outValues has to equal the channel
// count of the transform's output format, since it alone sizes the destination: 4913 pixels into
// CMYK need 19652 values. src must hold count whole pixels.
template <class In, class Out>
std::vector<Out> convert(cXForm& x, const std::vector<In>& src, int count, int outValues)
{
    cInternalProcessing p(x);
    std::vector<Out> dst(size_t(count) * size_t(outValues));
    p.transform(src.data(), dst.data(), count);
    return dst;
}

// The largest CIE76 difference between two runs of 8-bit RGB pixels, as
// Little CMS reads them through the RGB profile.
double worstDeltaE(cmsHPROFILE rgb, const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int count)
{
    // A null white point makes Little CMS use D50 for the Lab profile. Together with relative
    // colorimetric intent (1) below, RGB white then reads as Lab white, and both pixel runs are
    // measured on the same scale.
    LcmsProfile lab(cmsCreateLab4Profile(nullptr));
    LcmsTransform toLab(cmsCreateTransform(rgb, TYPE_RGB_8, lab.get(), TYPE_Lab_DBL, 1, 0));
    const size_t pixels = static_cast<size_t>(count);
    std::vector<cmsCIELab> la(pixels), lb(pixels);
    cmsDoTransform(toLab.get(), a.data(), la.data(), cmsUInt32Number(count));
    cmsDoTransform(toLab.get(), b.data(), lb.data(), cmsUInt32Number(count));
    // Keeps the maximum, so a single stray pixel is enough to exceed a caller's limit; an average
    // would hide it among thousands of good ones.
    double worst = 0;
    for (size_t i = 0; i < pixels; ++i)
        worst = std::max(worst, cmsDeltaE(&la[i], &lb[i]));
    return worst;
}

} // namespace

// Arguments that are wrong in themselves raise logic_error: a rendering intent of 4, a proofing
// intent of -1 even though no proof profile is given, and a missing input or output profile. The
// output may be null only where the input is a device link, as a later case does.
TEST(XForm, CallerErrorsThrow)
{
    cProfile::ptr_t srgb = CreateSRGBProfile();
    cXForm x;
    EXPECT_THROW(x.CreateTransform(srgb.get(), RGB8, srgb.get(), RGB8, 4, 0, nullptr, 3), std::logic_error);
    EXPECT_THROW(x.CreateTransform(srgb.get(), RGB8, srgb.get(), RGB8, 0, 0, nullptr, -1), std::logic_error);
    EXPECT_THROW(x.CreateTransform(nullptr, RGB8, srgb.get(), RGB8, 0, 0, nullptr, 3), std::logic_error);
    EXPECT_THROW(x.CreateTransform(srgb.get(), RGB8, nullptr, RGB8, 0, 0, nullptr, 3), std::logic_error);
    // The failed calls must not leave a half-built transform behind that claims to be usable.
    EXPECT_FALSE(x.IsUsable());
}

// Profiles and formats that do not fit together are reported through IsUsable(), not by throwing.
// The one object is set up again and again, so each call also has to replace the state of the one
// before: the usable result in the middle must not survive into the refusals after it.
TEST(XForm, UnusableTransforms)
{
    cProfile::ptr_t srgb = CreateSRGBProfile();
    cXForm x;
    x.CreateTransform(srgb.get(), Gray8, srgb.get(), RGB8, 0, 0, nullptr, 3);
    EXPECT_FALSE(x.IsUsable()) << "gray format on an RGB profile";
    x.CreateTransform(srgb.get(), RGB8, srgb.get(), CMYK8, 0, 0, nullptr, 3);
    EXPECT_FALSE(x.IsUsable()) << "CMYK format on an RGB profile";
    // Format words without colour model pass the checks.
    x.CreateTransform(srgb.get(), PlainFormat16(3), srgb.get(), PlainFormat16(3), 0, 0, nullptr, 3);
    EXPECT_TRUE(x.IsUsable());
    // Works on a copy, because srgb still serves as the valid partner on the other side. "nmcl" is
    // the ICC class of named colour profiles, which is refused here both as input and as output,
    // although the copied tags would suit a matrix-shaper.
    cProfile::ptr_t named(new cProfile(*srgb));
    named->deviceClass = Sig("nmcl");
    x.CreateTransform(named.get(), RGB8, srgb.get(), RGB8, 0, 0, nullptr, 3);
    EXPECT_FALSE(x.IsUsable());
    x.CreateTransform(srgb.get(), RGB8, named.get(), RGB8, 0, 0, nullptr, 3);
    EXPECT_FALSE(x.IsUsable());
    // Neither tables nor matrix-shaper tags.
    cProfile::ptr_t bare = CreateGrayProfile(nullptr, nullptr);
    x.CreateTransform(bare.get(), Gray8, srgb.get(), RGB8, 0, 0, nullptr, 3);
    EXPECT_FALSE(x.IsUsable());
}

// The grid gets coarser as input channels are added, because the node count is the grid size
// raised to the number of channels: 33 points give 35937 nodes for RGB but would give 1185921 for
// CMYK, while 17 points give 83521. When the fine and coarse flags are both set, fine wins.
TEST(XForm, GridPoints)
{
    EXPECT_EQ(GridPointsFor(Sig("GRAY"), 0), 33);
    EXPECT_EQ(GridPointsFor(Sig("GRAY"), FinePrecalc), 49);
    EXPECT_EQ(GridPointsFor(Sig("RGB "), CoarsePrecalc), 17);
    EXPECT_EQ(GridPointsFor(Sig("RGB "), FinePrecalc | CoarsePrecalc), 49);
    EXPECT_EQ(GridPointsFor(Sig("CMYK"), 0), 17);
    EXPECT_EQ(GridPointsFor(Sig("CMYK"), FinePrecalc), 23);
    EXPECT_EQ(GridPointsFor(Sig("6CLR"), 0), 7);
    EXPECT_EQ(GridPointsFor(Sig("6CLR"), CoarsePrecalc), 6);
}

TEST(XForm, IntentTagsAndFallbacks)
{
    cProfile::ptr_t cmyk = load(makeCmykProfile(2.1));
    ASSERT_TRUE(cmyk);
    // Intent 3 is absolute colorimetric, which in ICC profiles has no table of its own and relies
    // on the relative colorimetric one. The next line passes 5 as the direction and expects a
    // plain false, not an exception.
    EXPECT_TRUE(SupportsIntent(*cmyk, 3, DirectionInput));
    EXPECT_FALSE(SupportsIntent(*cmyk, 0, 5));
    // Without A2B1 intent 1 uses A2B0; without any table the profile cannot
    // serve as input.
    cmyk->RemoveTag(Sig("A2B1"));
    cProfile::ptr_t lab = CreateD50LabProfile();
    cXForm x;
    // With NoPrecalc the conversion stays a sequence of stages instead of being sampled into one
    // table, so the stage pointers checked below show which tables were picked.
    x.CreateTransform(cmyk.get(), CMYK16, lab.get(), Lab16, 1, NoPrecalc, nullptr, 3);
    ASSERT_TRUE(x.IsUsable());
    EXPECT_EQ(x.deviceToPCS, &cXForm::InputLUTStage);
    cmyk->RemoveTag(Sig("A2B0"));
    x.CreateTransform(cmyk.get(), CMYK16, lab.get(), Lab16, 1, NoPrecalc, nullptr, 3);
    EXPECT_FALSE(x.IsUsable());
    // An abstract output with only A2B0 uses it as its output table.
    cProfile::ptr_t abstract = CreateLabProfile(nullptr);
    // With B2A0 gone, the table that normally serves the output direction is missing, and the
    // choice must fall on the remaining one.
    abstract->RemoveTag(Sig("B2A0"));
    x.CreateTransform(lab.get(), Lab16, abstract.get(), Lab16, 0, NoPrecalc, nullptr, 3);
    ASSERT_TRUE(x.IsUsable());
    EXPECT_EQ(x.pcsToDevice, &cXForm::OutputLUTStage);
}

// Checks which pixel routine is chosen, not the colours it gives. Two matrix-shaper profiles share
// a combined routine only in the simple case; black point compensation or absolute intent sends
// the same pair through the general chain. The choice has to be renewed on each setup, as x is
// reused.
TEST(XForm, RoutinesOfMatrixShaperPairs)
{
    cProfile::ptr_t srgb = CreateSRGBProfile();
    cProfile::ptr_t adobe = load(systemProfileBytes("compatibleWithAdobeRGB1998.icc"));
    if (!adobe)
        GTEST_SKIP();
    cXForm x;
    x.CreateTransform(srgb.get(), RGB8, adobe.get(), RGB8, 0, NoPrecalc, nullptr, 3);
    EXPECT_EQ(x.pixelTransform, &cXForm::SmeltedShaperWorker);
    x.CreateTransform(srgb.get(), RGB8, adobe.get(), RGB8, 0, BlackPointCompensation | NoPrecalc, nullptr, 3);
    EXPECT_EQ(x.pixelTransform, &cXForm::ChainWorker);
    x.CreateTransform(srgb.get(), RGB8, adobe.get(), RGB8, 3, NoPrecalc, nullptr, 3);
    EXPECT_EQ(x.pixelTransform, &cXForm::ChainWorker);
    // A table-based pair is precalculated into a tetrahedral RGB link.
    cProfile::ptr_t cmyk = load(makeCmykProfile(2.1));
    // Leaving out NoPrecalc is what makes the link table appear. Its size follows the input side:
    // 33 points for RGB input here, and 23 for CMYK input with FinePrecalc below, the same numbers
    // GridPointsFor() gives.
    x.CreateTransform(srgb.get(), RGB8, cmyk.get(), CMYK8, 0, 0, nullptr, 3);
    ASSERT_TRUE(x.IsUsable());
    EXPECT_TRUE(x.deviceLinkLUT.IsUsable());
    EXPECT_EQ(x.deviceLinkLUT.interpParams.gridPoints, 33);
    EXPECT_TRUE(x.deviceLinkLUT.interpParams.tetrahedral);
    x.CreateTransform(cmyk.get(), CMYK8, srgb.get(), RGB8, 0, FinePrecalc, nullptr, 3);
    EXPECT_EQ(x.deviceLinkLUT.interpParams.gridPoints, 23);
    EXPECT_EQ(x.pixelTransform, &cXForm::LinkWorker);

    // A copy and a swapped-in transform convert alike.
    cXForm copy(x), scratch;
    scratch.Swap(x);
    std::vector<uint8_t> px = {10, 200, 30, 40};
    EXPECT_EQ((convert<uint8_t, uint8_t>(copy, px, 1, 3)), (convert<uint8_t, uint8_t>(scratch, px, 1, 3)));
    EXPECT_FALSE(x.IsUsable());
}

// RGB white is 65535 in each channel and paper white is 0 in each ink. The comparison is exact, so
// even one step of 65535 in one ink fails: a white background must not pick up a tint from
// sampling the table. NoPrelinearization has this hold without curves in front of the grid.
TEST(XForm, WhiteMapsToWhiteInALink)
{
    cProfile::ptr_t srgb = CreateSRGBProfile();
    cProfile::ptr_t cmyk = load(makeCmykProfile(2.1));
    cXForm x;
    x.CreateTransform(srgb.get(), RGB16, cmyk.get(), CMYK16, 0, NoPrelinearization, nullptr, 3);
    const auto out = convert<uint16_t, uint16_t>(x, std::vector<uint16_t>{65535, 65535, 65535}, 1, 4);
    EXPECT_EQ(out, (std::vector<uint16_t>{0, 0, 0, 0}));
}

TEST(XForm, DeviceLinksAgreeWithLittleCMS)
{
    const QByteArray cmykBytes = makeCmykProfile(2.1), srgbBytes = systemProfileBytes("sRGB.icc");
    if (srgbBytes.isEmpty())
        GTEST_SKIP();
    LcmsProfile hs = lcmsOpen(srgbBytes), hc = lcmsOpen(cmykBytes);
    // Little CMS builds the sRGB to CMYK conversion, freezes it into a device link, and both
    // engines then read the same saved link. The differences measured below therefore come from
    // evaluating the link, not from building it.
    LcmsTransform t(cmsCreateTransform(hs.get(), TYPE_RGB_8, hc.get(), TYPE_CMYK_8, 0, 0));
    LcmsProfile link(cmsTransform2DeviceLink(t.get(), 3.4, 0));
    cmsUInt32Number n = 0;
    // With a null buffer the call only reports the size needed in n; the second call writes into a
    // buffer of that size. The order cannot be swapped.
    cmsSaveProfileToMem(link.get(), nullptr, &n);
    QByteArray bytes(int(n), '\0');
    cmsSaveProfileToMem(link.get(), bytes.data(), &n);

    cProfile::ptr_t ours = load(bytes);
    ASSERT_TRUE(ours);
    ASSERT_EQ(ours->deviceClass, Sig("link"));
    // The reference below uses intent 0 in both rounds. A link has its intent baked in, so asking
    // for 2 must give the same pixels.
    for (int intent : {0, 2}) {
        cXForm x;
        // A device link describes both ends, so there is no output profile to pass. The output
        // space has to come from the link itself, which the check for CMYK confirms.
        x.CreateTransform(ours.get(), RGB8, nullptr, CMYK8, intent, 0, nullptr, 3);
        ASSERT_TRUE(x.IsUsable());
        EXPECT_EQ(x.outputSpace, Sig("CMYK"));
        int count = 0;
        const auto src = rgbGrid(17, count);
        const auto a = convert<uint8_t, uint8_t>(x, src, count, 4);
        LcmsProfile hl = lcmsOpen(bytes);
        // cmsFLAGS_NOOPTIMIZE keeps Little CMS from resampling the pipeline into a table of its
        // own, which would add its own error to the reference.
        LcmsTransform lt(cmsCreateTransform(hl.get(), TYPE_RGB_8, nullptr, TYPE_CMYK_8, 0, cmsFLAGS_NOOPTIMIZE));
        std::vector<uint8_t> b(a.size());
        cmsDoTransform(lt.get(), src.data(), b.data(), cmsUInt32Number(count));
        int worst = 0;
        // Each ink byte is compared as int, because the difference of two unsigned bytes may be
        // negative. The limit of 1 leaves room for rounding in the last step only.
        for (size_t i = 0; i < a.size(); ++i)
            worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
        EXPECT_LE(worst, 1);
    }
    // A wrong input format is refused.
    cXForm bad;
    bad.CreateTransform(ours.get(), CMYK8, nullptr, CMYK8, 0, 0, nullptr, 3);
    EXPECT_FALSE(bad.IsUsable());
}

TEST(XForm, BlackPointsAgreeWithLittleCMS)
{
    const QByteArray v2 = makeCmykProfile(2.1), v4 = makeCmykProfile(4.3);
    cProfile::ptr_t lab = CreateD50LabProfile();
    struct Case {
        const QByteArray* bytes;
        int intent;
    } const cases[] = {{&v2, 0}, {&v2, 1}, {&v4, 0}, {&v4, 1}, {&v4, 2}};
    for (const Case& c : cases) {
        cProfile::ptr_t p = load(*c.bytes);
        sCIEXYZ ours = p->mediaBlackPoint;
        // The result must be reported as found for each listed case, and then match Little CMS,
        // whose intent numbers 0 to 2 have the same meaning.
        EXPECT_TRUE(DetectBlackPoint(ours, *p, c.intent, *lab));
        LcmsProfile h = lcmsOpen(*c.bytes);
        cmsCIEXYZ ref;
        cmsDetectBlackPoint(&ref, h.get(), cmsUInt32Number(c.intent), 0);
        EXPECT_NEAR(ours.X, ref.X, 2e-5) << c.intent;
        EXPECT_NEAR(ours.Y, ref.Y, 2e-5);
        EXPECT_NEAR(ours.Z, ref.Z, 2e-5);
    }
    // The version 4 perceptual reference black, for a D50 medium.
    cProfile::ptr_t p4 = load(v4);
    sCIEXYZ black;
    DetectBlackPoint(black, *p4, 0, *lab);
    // A Y of 0.0034731 is an L* of about 3.14 (903.3 * 0.0034731), so this black is clearly above
    // zero and must not be taken for the ideal black.
    EXPECT_NEAR(black.X, 0.00336, 1e-6);
    EXPECT_NEAR(black.Y, 0.0034731, 1e-6);
    // A printer without a perceptual table has no black for relative intent.
    cProfile::ptr_t noPerceptual = load(v2);
    noPerceptual->RemoveTag(Sig("A2B0"));
    // Starts from 1, 1, 1 so that the zero checked below can only come from the call: on failure
    // it also writes a black of zero, and callers may use the value without looking at the return
    // value.
    sCIEXYZ none{1, 1, 1};
    EXPECT_FALSE(DetectBlackPoint(none, *noPerceptual, 1, *lab));
    EXPECT_EQ(none.Y, 0.0f);
}

TEST(XForm, KeepPureBlack)
{
    cProfile::ptr_t a = load(makeCmykProfile(2.1)), b = load(makeCmykProfile(4.3));
    // Both ways of preserving black must keep a K-only pixel free of the other three inks. The K
    // curve between the profiles may differ, so K itself is only required not to fall as the input
    // rises.
    for (int32_t flag : {int32_t(KeepPureBlack), int32_t(KeepBlackInk)}) {
        cXForm x;
        x.CreateTransform(a.get(), CMYK16, b.get(), CMYK16, 0, flag, nullptr, 3);
        ASSERT_TRUE(x.IsUsable());
        uint16_t previous = 0;
        // 4369 is 65535 / 15, which gives 16 samples that include 0 and 65535 exactly. The counter
        // is 32 bits wide because a uint16_t would wrap around and never exceed 0xFFFF.
        for (uint32_t k = 0; k <= 0xFFFF; k += 4369) {
            const auto out = convert<uint16_t, uint16_t>(x, std::vector<uint16_t>{0, 0, 0, uint16_t(k)}, 1, 4);
            EXPECT_EQ(out[0], 0) << k;
            EXPECT_EQ(out[1], 0);
            EXPECT_EQ(out[2], 0);
            EXPECT_GE(out[3], previous);
            previous = out[3];
        }
        // previous now holds the output for full K, which must remain a strong black; the rising
        // check alone would accept a K that stays at 0.
        EXPECT_GT(previous, 60000);
    }
    // Without black preservation pure K becomes four-colour black.
    cXForm plain;
    plain.CreateTransform(a.get(), CMYK16, b.get(), CMYK16, 0, 0, nullptr, 3);
    const auto out = convert<uint16_t, uint16_t>(plain, std::vector<uint16_t>{0, 0, 0, 40000}, 1, 4);
    EXPECT_GT(out[0] + out[1] + out[2], 1000);
}

TEST(XForm, SoftProofAndGamutCheckAgainstLittleCMS)
{
    const QByteArray srgbBytes = systemProfileBytes("sRGB.icc"), cmykBytes = makeCmykProfile(2.1);
    if (srgbBytes.isEmpty())
        GTEST_SKIP();
    cProfile::ptr_t srgb = load(srgbBytes), cmyk = load(cmykBytes);
    int count = 0;
    const auto src = rgbGrid(17, count);

    cXForm proof;
    // The arguments at the end are the proofed device and its intent: colours go from sRGB to the
    // press with intent 0 and back to the screen with intent 1. The Little CMS call below takes
    // the two intents in the same order.
    proof.CreateTransform(srgb.get(), RGB8, srgb.get(), RGB8, 0, SoftProof, cmyk.get(), 1);
    ASSERT_TRUE(proof.IsUsable());
    const auto ours = convert<uint8_t, uint8_t>(proof, src, count, 3);
    LcmsProfile hs = lcmsOpen(srgbBytes), hc = lcmsOpen(cmykBytes);
    LcmsTransform t(cmsCreateProofingTransform(hs.get(), TYPE_RGB_8, hs.get(), TYPE_RGB_8, hc.get(), 0, 1,
        cmsFLAGS_SOFTPROOFING | cmsFLAGS_NOOPTIMIZE));
    std::vector<uint8_t> theirs(ours.size());
    cmsDoTransform(t.get(), src.data(), theirs.data(), cmsUInt32Number(count));
    // Compared in Lab.
    EXPECT_LE(worstDeltaE(hs.get(), ours, theirs, count), 2.0);
    // A proof without soft proofing and gamut check changes nothing.
    cXForm none, direct;
    // The proof profile is passed but no flag asks for it, so the bytes must equal those of a
    // transform made without one. NoPrecalc on both keeps table sampling out of the comparison.
    none.CreateTransform(srgb.get(), RGB8, srgb.get(), RGB8, 0, NoPrecalc, cmyk.get(), 1);
    direct.CreateTransform(srgb.get(), RGB8, srgb.get(), RGB8, 0, NoPrecalc, nullptr, 3);
    EXPECT_EQ((convert<uint8_t, uint8_t>(none, src, count, 3)), (convert<uint8_t, uint8_t>(direct, src, count, 3)));

    // Gamut check: the alarm marks the colours Little CMS marks, nearly all.
    for (int32_t flags : {int32_t(GamutCheck | NoPrecalc), int32_t(GamutCheck)}) {
        cXForm gamut;
        gamut.CreateTransform(srgb.get(), RGB16, srgb.get(), RGB16, 0, flags, cmyk.get(), 1);
        ASSERT_TRUE(gamut.IsUsable());
        std::vector<uint16_t> src16(src.begin(), src.end());
        for (auto& v : src16)
            v = uint16_t(v * 257);
        const auto marked = convert<uint16_t, uint16_t>(gamut, src16, count, 3);
        // Little CMS keeps its alarm colour in global state. Setting it to 0x8FFF, the value
        // looked for in the output of gamut, lets one test recognise marked pixels from both
        // engines.
        cmsUInt16Number alarm[cmsMAXCHANNELS] = {0x8FFF, 0x8FFF, 0x8FFF};
        cmsSetAlarmCodes(alarm);
        LcmsTransform g(cmsCreateProofingTransform(hs.get(), TYPE_RGB_16, hs.get(), TYPE_RGB_16, hc.get(), 0, 1,
            cmsFLAGS_GAMUTCHECK | cmsFLAGS_NOOPTIMIZE));
        std::vector<uint16_t> ref(marked.size());
        cmsDoTransform(g.get(), src16.data(), ref.data(), cmsUInt32Number(count));
        int agree = 0, oursMarked = 0;
        for (int i = 0; i < count; ++i) {
            // Two channels have to match, so that an ordinary colour with 0x8FFF in just one
            // channel is less likely to count as marked.
            const bool a = marked[size_t(i) * 3] == 0x8FFF && marked[size_t(i) * 3 + 1] == 0x8FFF;
            const bool b = ref[size_t(i) * 3] == 0x8FFF && ref[size_t(i) * 3 + 1] == 0x8FFF;
            agree += a == b;
            oursMarked += a;
        }
        // Agreement also counts pixels that neither side marks, so a check that marks too little
        // could still score well. Requiring more than 98 of the 4913 pixels to be marked rules out
        // the empty result; the line below lets at most 246 pixels differ, whichever way.
        EXPECT_GT(oursMarked, count / 50);
        EXPECT_GE(agree, count * 95 / 100) << flags;
    }
}

TEST(XForm, MultiprofileChainAgreesWithLittleCMS)
{
    const QByteArray srgbBytes = systemProfileBytes("sRGB.icc"), cmykBytes = makeCmykProfile(2.1);
    if (srgbBytes.isEmpty())
        GTEST_SKIP();
    const std::vector<cProfile::ptr_t> profiles = {load(srgbBytes), load(cmykBytes), load(srgbBytes)};
    cXForm x;
    // The middle profile is listed once and has to serve as output of the first step and input of
    // the second. The whole chain is sampled into one table sized for its RGB input.
    x.CreateMultiprofileTransform(profiles, RGB8, RGB8, 1, 0);
    ASSERT_TRUE(x.IsUsable());
    EXPECT_EQ(x.deviceLinkLUT.interpParams.gridPoints, 33);
    int count = 0;
    const auto src = rgbGrid(17, count);
    const auto ours = convert<uint8_t, uint8_t>(x, src, count, 3);
    // Little CMS names an intermediate profile twice: once as output, once
    // as input.
    LcmsProfile a = lcmsOpen(srgbBytes), b = lcmsOpen(cmykBytes), c = lcmsOpen(srgbBytes);
    cmsHPROFILE list[4] = {a.get(), b.get(), b.get(), c.get()};
    LcmsTransform t(cmsCreateMultiprofileTransform(list, 4, TYPE_RGB_8, TYPE_RGB_8, 1, cmsFLAGS_NOOPTIMIZE));
    ASSERT_TRUE(t);
    std::vector<uint8_t> theirs(ours.size());
    cmsDoTransform(t.get(), src.data(), theirs.data(), cmsUInt32Number(count));
    // The whole chain, gamut clipping included, lives in one 33-point grid.
    EXPECT_LE(worstDeltaE(a.get(), ours, theirs, count), 2.0);

    // One profile, or a pair with a device link, gives nothing.
    cXForm none;
    // These lists are not treated as caller errors: nothing is thrown, and only IsUsable() tells
    // that no transform was made.
    none.CreateMultiprofileTransform({profiles[0]}, RGB8, RGB8, 0, 0);
    EXPECT_FALSE(none.IsUsable());
    none.CreateMultiprofileTransform({profiles[0], identityLink(Sig("RGB "), 3)}, RGB8, RGB8, 0, 0);
    EXPECT_FALSE(none.IsUsable());
}

// An abstract profile changes colours within the connection space once,
// wherever it stands in a chain: as Little CMS gives the same list, where
// a device profile inside a chain is named twice (output, then input) and
// an abstract one once. Every colour within 2 CIE76 (the chain lives in one
// 33-point grid); the abstract table ran twice inside a chain (once each
// way), 60 and more off.
TEST(XForm, MultiprofileChainAppliesAnAbstractProfileOnce)
{
    const QByteArray srgb = systemProfileBytes("sRGB.icc"), adobe = systemProfileBytes("compatibleWithAdobeRGB1998.icc");
    if (srgb.isEmpty() || adobe.isEmpty())
        GTEST_SKIP();
    const QByteArray cmyk = makeCmykProfile(2.1);
    // Little CMS's abstract profile of brightness, contrast, hue and
    // saturation: a Lab to Lab table of version 4.
    LcmsProfile bchsw(cmsCreateBCHSWabstractProfile(17, 5, 1.1, 30, 1.3, 0, 0));
    ASSERT_TRUE(bchsw);
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(bchsw.get(), nullptr, &size);
    QByteArray abstract(int(size), '\0');
    cmsSaveProfileToMem(bchsw.get(), abstract.data(), &size);
    // Each case holds the list for cXForm and the list for Little CMS, which differ only where a
    // device profile stands inside the chain. The second case names the abstract profile twice on
    // purpose: it must then run twice, so dropping repeated entries would fail.
    struct Case {
        const char* what;
        std::vector<QByteArray> ours, lcms;
    } const cases[] = {
        {"sRGB, abstract, sRGB", {srgb, abstract, srgb}, {srgb, abstract, srgb}},
        {"sRGB, abstract, abstract, sRGB", {srgb, abstract, abstract, srgb}, {srgb, abstract, abstract, srgb}},
        {"sRGB, abstract, Adobe RGB", {srgb, abstract, adobe}, {srgb, abstract, adobe}},
        {"sRGB, CMYK, abstract, sRGB", {srgb, cmyk, abstract, srgb}, {srgb, cmyk, cmyk, abstract, srgb}},
        {"sRGB, Adobe RGB, abstract, sRGB", {srgb, adobe, abstract, srgb}, {srgb, adobe, adobe, abstract, srgb}},
    };
    int count = 0;
    const auto src = rgbGrid(17, count);
    for (const Case& c : cases) {
        std::vector<cProfile::ptr_t> profiles;
        for (const QByteArray& b : c.ours)
            profiles.push_back(load(b));
        cXForm x;
        x.CreateMultiprofileTransform(profiles, RGB8, RGB8, IntentRelativeColorimetric, 0);
        ASSERT_TRUE(x.IsUsable()) << c.what;
        const auto ours = convert<uint8_t, uint8_t>(x, src, count, 3);
        // held owns the opened profiles while list carries their bare handles for the C call, so
        // held must live at least until the transform has been created.
        std::vector<LcmsProfile> held;
        std::vector<cmsHPROFILE> list;
        for (const QByteArray& b : c.lcms) {
            held.push_back(lcmsOpen(b));
            list.push_back(held.back().get());
        }
        LcmsTransform t(cmsCreateMultiprofileTransform(list.data(), cmsUInt32Number(list.size()), TYPE_RGB_8,
            TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE));
        ASSERT_TRUE(t) << c.what;
        std::vector<uint8_t> theirs(ours.size());
        cmsDoTransform(t.get(), src.data(), theirs.data(), cmsUInt32Number(count));
        // The pixels are in the space of the last profile, so that one must be used to read them
        // as Lab. Reading Adobe RGB values as sRGB would measure the wrong distances.
        const LcmsProfile out = lcmsOpen(c.ours.back());
        EXPECT_LE(worstDeltaE(out.get(), ours, theirs, count), 2.0) << c.what;
    }
}

TEST(Prelinearization, LabCurvesAndMeasuredCurves)
{
    cToneCurve lab[3];
    BuildLabPrelinearization(lab);
    // The first curve rises by 257 per entry, so entry 255 reaches 65535, and entry 256 stays
    // there instead of overflowing. The second curve has 32768 at entry 128, where a step of 257
    // would give 32896.
    EXPECT_EQ(lab[0].table[0], 0);
    EXPECT_EQ(lab[0].table[1], 257);
    EXPECT_EQ(lab[0].table[255], 65535);
    EXPECT_EQ(lab[0].table[256], 65535);
    EXPECT_EQ(lab[1].table[128], 32768);

    // An RGB chain that is the identity is mostly linear: nothing installed.
    cProfile::ptr_t link = identityLink(Sig("RGB "), 3);
    cXForm x;
    x.CreateTransform(link.get(), PlainFormat16(3), nullptr, PlainFormat16(3), 0, 0, nullptr, 3);
    cInternalProcessing p(x);
    // The chain is an array of plain pointers, so the processing objects and the transforms behind
    // them have to stay alive during the call. The target only receives curves measured from what
    // the chain does.
    cInternalProcessing* chain[1] = {&p};
    cLUT target(17, 3, 3, false);
    PrelinearizeFromTransforms(target, chain, 1);
    EXPECT_FALSE(target.flags & cLUT::Curves1);

    // A chain that bends (gamma 2.2, white to white): curves are installed.
    const float g = 2.2f;
    cToneCurve gamma;
    BuildParametricCurve(gamma, 1024, 1, &g);
    const cToneCurve gammas[3] = {gamma, gamma, gamma};
    // A grid size of 0 makes a table without a colour grid, so the gamma curves are all it does.
    // Put in place of A2B0, it turns the identity link into one that bends.
    cLUT bent(0, 3, 3, false);
    bent.SetCurves(1, gammas);
    cProfile::ptr_t bendLink = identityLink(Sig("RGB "), 3);
    bendLink->SetLUT(Sig("A2B0"), bent);
    cXForm bend;
    bend.CreateTransform(bendLink.get(), PlainFormat16(3), nullptr, PlainFormat16(3), 0, 0, nullptr, 3);
    cInternalProcessing q(bend);
    cInternalProcessing* chain2[1] = {&q};
    cLUT target2(17, 3, 3, false);
    PrelinearizeFromTransforms(target2, chain2, 1);
    ASSERT_TRUE(target2.flags & cLUT::Curves1);
    // The gamma curve was built with 1024 entries but the installed ones have 4096, so they are
    // sampled from the chain and not copied from the profile.
    EXPECT_EQ(target2.curves1Params.entryCount, 4096);
}

} // namespace XFormTestFile
