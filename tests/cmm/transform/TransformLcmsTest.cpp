// Transforms against Little CMS 2: the same profiles, intents and flags over a
// grid of inputs, within 1 of 8-bit results, a few units of 16-bit results,
// and a colour difference of at most 1 where lookup tables are involved.

#include "cmm/pixel/ColorFormat.h"
#include "cmm/pixel/Processing.h"
#include "cmm/transform/XForm.h"
#include "tests/cmm/common/IccBuilder.h"
#include "tests/cmm/common/Lcms.h"
#include "tests/cmm/common/TestProfiles.h"
#include "tests/common/EmbeddedProfiles.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace TransformLcmsTestFile {

using namespace Pelor::CMM;
using namespace Pelor::CMM::Test;

namespace {

enum class Kind { RGB8, RGB16, Gray8, Gray16, CMYK8, CMYK16, LabFloat, RGBFloat };

struct KindInfo {
    uint32_t ours;
    cmsUInt32Number lcms;
    int channels;
    int bytes; // per value
};

KindInfo info(Kind k)
{
    switch (k) {
    case Kind::RGB8: return {MakeColorFormat(Model_RGB, 1, 3), TYPE_RGB_8, 3, 1};
    case Kind::RGB16: return {MakeColorFormat(Model_RGB, 2, 3), TYPE_RGB_16, 3, 2};
    case Kind::Gray8: return {MakeColorFormat(Model_Gray, 1, 1), TYPE_GRAY_8, 1, 1};
    case Kind::Gray16: return {MakeColorFormat(Model_Gray, 2, 1), TYPE_GRAY_16, 1, 2};
    case Kind::CMYK8: return {MakeColorFormat(Model_CMYK, 1, 4), TYPE_CMYK_8, 4, 1};
    case Kind::CMYK16: return {MakeColorFormat(Model_CMYK, 2, 4), TYPE_CMYK_16, 4, 2};
    case Kind::LabFloat: return {MakeColorFormat(Model_Lab, 0, 3), TYPE_Lab_FLT, 3, 4};
    case Kind::RGBFloat: return {MakeColorFormat(Model_RGB, 0, 3), TYPE_RGB_FLT, 3, 4};
    }
    return {};
}

// A grid of inputs: 17 steps per channel for up to three channels, 9 for four.
std::vector<uint8_t> inputGrid(Kind k, int& count)
{
    const KindInfo in = info(k);
    const int steps = in.channels == 4 ? 9 : 17;
    count = 1;
    for (int c = 0; c < in.channels; ++c)
        count *= steps;
    std::vector<uint8_t> buffer(size_t(count) * size_t(in.channels * in.bytes));
    for (int i = 0; i < count; ++i) {
        int rest = i;
        for (int c = in.channels - 1; c >= 0; --c) {
            const double t = double(rest % steps) / double(steps - 1);
            rest /= steps;
            uint8_t* at = buffer.data() + (size_t(i) * size_t(in.channels) + size_t(c)) * size_t(in.bytes);
            if (in.bytes == 1) {
                *at = uint8_t(std::lround(t * 255));
            } else if (in.bytes == 2) {
                const uint16_t v = uint16_t(std::lround(t * 65535));
                std::memcpy(at, &v, 2);
            } else {
                float v = float(t);
                if (k == Kind::LabFloat)
                    v = c == 0 ? float(t * 100) : float(t * 255 - 128);
                std::memcpy(at, &v, 4);
            }
        }
    }
    return buffer;
}

double valueAt(const std::vector<uint8_t>& b, Kind k, size_t index)
{
    const KindInfo i = info(k);
    const uint8_t* at = b.data() + index * size_t(i.bytes);
    if (i.bytes == 1)
        return *at;
    if (i.bytes == 2) {
        uint16_t v;
        std::memcpy(&v, at, 2);
        return v;
    }
    float v;
    std::memcpy(&v, at, 4);
    return v;
}

struct Case {
    const char* name;
    std::function<QByteArray()> input, output;
    Kind in, out;
    int intent;
    bool bpc;
    bool noPrecalc;
    // Largest difference allowed per channel value; <= 0 compares colours by
    // their difference in Lab through the output profile instead (CIE76, or
    // CIEDE2000 when ciede2000 is set).
    double tolerance;
    bool ciede2000 = false;
};

std::ostream& operator<<(std::ostream& os, const Case& c)
{
    return os << c.name << " intent " << c.intent << (c.bpc ? " bpc" : "") << (c.noPrecalc ? " noprecalc" : "");
}

// The output values as Lab, through the output profile (Little CMS).
std::vector<cmsCIELab> asLab(const QByteArray& profile, Kind k, const std::vector<uint8_t>& values, int count)
{
    LcmsProfile p = lcmsOpen(profile);
    LcmsProfile lab(cmsCreateLab4Profile(nullptr));
    LcmsTransform t(cmsCreateTransform(p.get(), info(k).lcms, lab.get(), TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC,
        cmsFLAGS_NOCACHE));
    std::vector<cmsCIELab> out(static_cast<size_t>(count));
    cmsDoTransform(t.get(), values.data(), out.data(), cmsUInt32Number(count));
    return out;
}

class TransformVsLcms : public ::testing::TestWithParam<Case> {};

TEST_P(TransformVsLcms, AgreesOverAGrid)
{
    const Case& c = GetParam();
    const QByteArray inBytes = c.input(), outBytes = c.output();
    if (inBytes.isEmpty() || outBytes.isEmpty())
        GTEST_SKIP() << "profile missing";

    cProfile::ptr_t inProfile(new cProfile), outProfile(new cProfile);
    ASSERT_TRUE(inProfile->LoadFromMemory(inBytes.constData(), inBytes.size()));
    ASSERT_TRUE(outProfile->LoadFromMemory(outBytes.constData(), outBytes.size()));
    const KindInfo in = info(c.in), out = info(c.out);
    cXForm xform;
    int32_t flags = c.bpc ? BlackPointCompensation : 0;
    if (c.noPrecalc)
        flags |= NoPrecalc;
    xform.CreateTransform(inProfile.get(), in.ours, outProfile.get(), out.ours, c.intent, flags, nullptr, 3);
    ASSERT_TRUE(xform.IsUsable());

    int count = 0;
    const std::vector<uint8_t> src = inputGrid(c.in, count);
    std::vector<uint8_t> ours(size_t(count) * size_t(out.channels * out.bytes));
    cInternalProcessing processing(xform);
    processing.transform(src.data(), ours.data(), count);

    // The engine's absolute intent does not adapt the observer to the media
    // white (Little CMS's adaptation state 0).
    const cmsFloat64Number previousState = cmsSetAdaptationState(0);
    LcmsProfile hIn = lcmsOpen(inBytes), hOut = lcmsOpen(outBytes);
    // The engine compensates black for perceptual and saturation intents when
    // either profile is version 4 (Little CMS: when the output one is).
    const bool autoBPC = (c.intent == 0 || c.intent == 2) && (inProfile->IsVersion4() || outProfile->IsVersion4());
    // The reference is Little CMS's unoptimised (floating-point) pipeline.
    const cmsUInt32Number lcmsFlags =
        cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE | (c.bpc || autoBPC ? cmsFLAGS_BLACKPOINTCOMPENSATION : 0);
    LcmsTransform ref(cmsCreateTransform(hIn.get(), in.lcms, hOut.get(), out.lcms, cmsUInt32Number(c.intent), lcmsFlags));
    ASSERT_TRUE(ref);
    std::vector<uint8_t> theirs(ours.size());
    cmsDoTransform(ref.get(), src.data(), theirs.data(), cmsUInt32Number(count));
    cmsSetAdaptationState(previousState);
    // Float RGB from Little CMS is unbounded; colours outside the output's
    // gamut are clipped differently by the two engines and are not compared.
    std::vector<bool> compared(static_cast<size_t>(count), true);
    // Lab inputs whose XYZ lies beyond the 1.15 encoding of the connection
    // space (X, Y or Z of 2 and more) are clipped there first.
    // Negative X, Y or Z (very dark, very saturated Lab) are zero in the
    // engine's Lab conversion.
    if (c.in == Kind::LabFloat)
        for (int i = 0; i < count; ++i) {
            float lab[3];
            std::memcpy(lab, &src[size_t(i) * 12], 12);
            const cmsCIELab l{lab[0], lab[1], lab[2]};
            cmsCIEXYZ xyz;
            cmsLab2XYZ(cmsD50_XYZ(), &xyz, &l);
            if (xyz.X >= 1.99 || xyz.Y >= 1.99 || xyz.Z >= 1.99 || xyz.X < 0 || xyz.Y < 0 || xyz.Z < 0)
                compared[size_t(i)] = false;
            // Colours outside the sRGB gamut: clipped inside the cells of a
            // precalculated grid.
            const double rgb[3] = {3.1338561 * xyz.X - 1.6168667 * xyz.Y - 0.4906146 * xyz.Z,
                -0.9787684 * xyz.X + 1.9161415 * xyz.Y + 0.0334540 * xyz.Z,
                0.0719453 * xyz.X - 0.2289914 * xyz.Y + 1.4052427 * xyz.Z};
            for (double v : rgb)
                if (v < -0.001 || v > 1.001)
                    compared[size_t(i)] = false;
        }
    if (c.out == Kind::RGBFloat)
        for (size_t i = 0; i < theirs.size(); i += 4) {
            float v;
            std::memcpy(&v, &theirs[i], 4);
            if (v < -0.001f || v > 1.001f)
                compared[i / 4 / 3] = false;
        }

    double worst = 0;
    size_t worstAt = 0;
    if (c.tolerance > 0) {
        for (size_t i = 0; i < size_t(count) * size_t(out.channels); ++i) {
            if (!compared[i / size_t(out.channels)])
                continue;
            const double d = std::fabs(valueAt(ours, c.out, i) - valueAt(theirs, c.out, i));
            if (d > worst)
                worst = d, worstAt = i;
        }
    } else {
        const auto a = asLab(outBytes, c.out, ours, count), b = asLab(outBytes, c.out, theirs, count);
        for (size_t i = 0; i < a.size(); ++i) {
            if (!compared[i])
                continue;
            // Shadows too: black-point compensation pushes dark saturated
            // colours below zero in X, Y or Z, where a matrix-shaper output
            // still gives them their device colour, as Little CMS's
            // floating-point pipeline does.
            const double d = c.ciede2000 ? cmsCIE2000DeltaE(&a[i], &b[i], 1, 1, 1) : cmsDeltaE(&a[i], &b[i]);
            if (d > worst)
                worst = d, worstAt = i;
        }
    }
    RecordProperty("worst", std::to_string(worst));
    EXPECT_LE(worst, c.tolerance > 0 ? c.tolerance : 1.0) << c << " worst at " << worstAt;
}

QByteArray srgb()
{
    return systemProfileBytes("sRGB.icc");
}
QByteArray adobe()
{
    return systemProfileBytes("compatibleWithAdobeRGB1998.icc");
}
QByteArray prophoto()
{
    return systemProfileBytes("colord/ProPhotoRGB.icc");
}
QByteArray gray()
{
    return systemProfileBytes("Gray.icc");
}
// A version 4 profile of lutAtoB and lutBtoA tables (Adobe RGB, made with
// Little CMS): perceptual through it compensates from the version 4
// reference black.
QByteArray adobeTablesV4()
{
    return Pelor::Test::tiffEmbeddedProfile(
        readAll(QString::fromStdString(Pelor::Test::dataFile("colour/rgb8-rgb_mAB_v4_small-reds.tif").string())));
}
// The International Color Consortium's sRGB v4 preference profile: a
// colour-space class profile of lutAtoB and lutBtoA tables (B curves,
// matrix, M curves, grid, A curves) with a Lab connection space.
QByteArray srgbV4Preference()
{
    return Pelor::Test::tiffEmbeddedProfile(readAll(QString::fromStdString(
        Pelor::Test::dataFile("colour/rgb8-sRGB_v4_ICC_preference-neutrals.tif").string())));
}
// Ghostscript's press profile (libgs-common): version 4, lut16 tables with
// an XYZ connection space, a table into the device of 5 points a side.
QByteArray psCmyk()
{
    return systemProfileBytes("ghostscript/ps_cmyk.icc");
}
QByteArray labV2()
{
    return makeLabProfile(2.1);
}
QByteArray cmykV2()
{
    return makeCmykProfile(2.1);
}
QByteArray cmykV4()
{
    return makeCmykProfile(4.3);
}

// Matrix-shaper RGB profiles (sRGB's colorants) whose three curves are of one
// kind of the format: a table, a gamma, or a parametric function of type 0
// to 4. Types 2 and 4 here stop above zero (their c and f terms), so the
// profile's black is not the connection space's: perceptual and saturation
// through a version 4 one compensate it as Little CMS does.
QByteArray shaperProfile(uint32_t version, const Bytes& curve)
{
    IccBuilder b;
    b.version = version;
    b.add("wtpt", xyzTag(0.9642, 1.0, 0.8249));
    b.add("rXYZ", xyzTag(0.4361, 0.2225, 0.0139)).add("gXYZ", xyzTag(0.3851, 0.7169, 0.0971));
    b.add("bXYZ", xyzTag(0.1431, 0.0606, 0.7141));
    for (const char* trc : {"rTRC", "gTRC", "bTRC"})
        b.add(trc, curve);
    return b.build();
}
Bytes paraTag(int type, std::initializer_list<double> parameters)
{
    Bytes b;
    b.tag("para").u16(uint32_t(type)).u16(0);
    for (double p : parameters)
        b.s15(p);
    return b;
}
Bytes tableTag()
{
    Bytes b;
    b.tag("curv").u32(256);
    for (int i = 0; i < 256; ++i)
        b.u16(uint32_t(std::lround(65535 * std::pow(i / 255.0, 2.2))));
    return b;
}
// A negative's curves: the table falls from white to black.
Bytes descendingTableTag()
{
    Bytes b;
    b.tag("curv").u32(256);
    for (int i = 0; i < 256; ++i)
        b.u16(uint32_t(std::lround(65535 * (1 - std::pow(i / 255.0, 2.2)))));
    return b;
}
constexpr uint32_t kV2 = 0x02100000, kV4 = 0x04300000;
QByteArray tableV4() { return shaperProfile(kV4, tableTag()); }
QByteArray gammaV4() { return shaperProfile(kV4, gammaTag(1.8)); }
QByteArray para0V4() { return shaperProfile(kV4, paraTag(0, {2.2})); }
QByteArray para1V4() { return shaperProfile(kV4, paraTag(1, {2.4, 1 / 1.055, 0.055 / 1.055})); }
QByteArray para2Raised(uint32_t version)
{
    return shaperProfile(version, paraTag(2, {2.4, 0.9 / 1.055, 0.0495 / 1.055, 0.05}));
}
QByteArray para2V4() { return para2Raised(kV4); }
QByteArray para2V2() { return para2Raised(kV2); }
QByteArray para3V4() { return shaperProfile(kV4, paraTag(3, {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045})); }
QByteArray para4V4() { return shaperProfile(kV4, paraTag(4, {2.2, 0.9, 0.05, 0.2, 0.1, 0.02, 0.01})); }
QByteArray descendingV2() { return shaperProfile(kV2, descendingTableTag()); }
QByteArray descendingV4() { return shaperProfile(kV4, descendingTableTag()); }

std::vector<Case> cases()
{
    std::vector<Case> list;
    struct Pair {
        const char* name;
        QByteArray (*input)();
        QByteArray (*output)();
        Kind in, out;
        double tolerance;
        // Absolute colorimetric between different media whites follows the
        // engine's own (unadapted observer) formula, checked elsewhere.
        bool sameWhite = true;
        // Little CMS finds the black point of a CMYK destination with its own
        // shadow-fitting method; the engine's compensation into such a
        // profile is checked by its own tests instead.
        bool cmykDestination = false;
        bool ciede2000 = false;
    } const pairs[] = {
        {"sRGB to AdobeRGB 8-bit", srgb, adobe, Kind::RGB8, Kind::RGB8, 1},
        {"AdobeRGB to sRGB 8-bit", adobe, srgb, Kind::RGB8, Kind::RGB8, 1},
        {"sRGB to AdobeRGB 16-bit", srgb, adobe, Kind::RGB16, Kind::RGB16, 0},
        {"sRGB to ProPhoto 16-bit", srgb, prophoto, Kind::RGB16, Kind::RGB16, 0, false},
        {"ProPhoto to sRGB 16-bit", prophoto, srgb, Kind::RGB16, Kind::RGB16, 0, false},
        {"AdobeRGB to ProPhoto 16-bit", adobe, prophoto, Kind::RGB16, Kind::RGB16, 0, false},
        {"sRGB to Gray 8-bit", srgb, gray, Kind::RGB8, Kind::Gray8, 1, false},
        {"Gray to sRGB 8-bit", gray, srgb, Kind::Gray8, Kind::RGB8, 1, false},
        // Every colour within 1 CIEDE2000 (shadows too: the version 4
        // reference black compensated into sRGB's).
        {"AdobeRGB v4 tables to sRGB 8-bit", adobeTablesV4, srgb, Kind::RGB8, Kind::RGB8, 0, false, false, true},
        {"AdobeRGB v4 tables to sRGB 16-bit", adobeTablesV4, srgb, Kind::RGB16, Kind::RGB16, 0, false, false, true},
        // Within one 8-bit step everywhere (the grid's neutrals as Little
        // CMS gives them: 247 stays 247, where it came out (253, 248, 250)).
        {"ICC sRGB v4 preference to sRGB 8-bit", srgbV4Preference, srgb, Kind::RGB8, Kind::RGB16, 0, false, false, true},
        {"sRGB to Lab float", srgb, labV2, Kind::RGB8, Kind::LabFloat, 0.5, false},
        {"Lab float to sRGB float", labV2, srgb, Kind::LabFloat, Kind::RGBFloat, 0, false},
        {"sRGB to CMYK v2 8-bit", srgb, cmykV2, Kind::RGB8, Kind::CMYK8, 0, false, true},
        {"CMYK v2 to sRGB 16-bit", cmykV2, srgb, Kind::CMYK16, Kind::RGB16, 0, false},
        {"sRGB to CMYK v4 8-bit", srgb, cmykV4, Kind::RGB8, Kind::CMYK8, 0, false, true},
        {"CMYK v4 to sRGB 16-bit", cmykV4, srgb, Kind::CMYK16, Kind::RGB16, 0, false},
        {"CMYK v2 to CMYK v4 16-bit", cmykV2, cmykV4, Kind::CMYK16, Kind::CMYK16, 0, true, true},
        // Within one 8-bit step: a table into the device from XYZ is
        // interpolated tetrahedrally, as Little CMS does (sRGB's grey 63 went
        // to the inks (233, 233, 241), where it gives 242 each).
        {"sRGB to ps_cmyk 8-bit", srgb, psCmyk, Kind::RGB8, Kind::CMYK8, 1, false, true},
        // Each curve kind of a version 4 matrix-shaper into sRGB: a black
        // above zero compensated for perceptual and saturation, whether the
        // flag asks for it or not (it was lost where the two shapers were
        // joined into one: 20 CIEDE2000 off in the shadows for type 2).
        {"v4 table curves to sRGB 16-bit", tableV4, srgb, Kind::RGB16, Kind::RGB16, 0, true, false, true},
        {"v4 gamma to sRGB 16-bit", gammaV4, srgb, Kind::RGB16, Kind::RGB16, 0, true, false, true},
        {"v4 para type 0 to sRGB 16-bit", para0V4, srgb, Kind::RGB16, Kind::RGB16, 0, true, false, true},
        {"v4 para type 1 to sRGB 16-bit", para1V4, srgb, Kind::RGB16, Kind::RGB16, 0, true, false, true},
        {"v4 para type 2 (raised black) to sRGB 16-bit", para2V4, srgb, Kind::RGB16, Kind::RGB16, 0, true, false, true},
        {"v2 para type 2 (raised black) to sRGB 16-bit", para2V2, srgb, Kind::RGB16, Kind::RGB16, 0, true, false, true},
        {"v4 para type 3 to sRGB 16-bit", para3V4, srgb, Kind::RGB16, Kind::RGB16, 0, true, false, true},
        {"v4 para type 4 (raised black) to sRGB 16-bit", para4V4, srgb, Kind::RGB16, Kind::RGB16, 0, true, false, true},
        {"sRGB to v4 para type 2 (raised black) 16-bit", srgb, para2V4, Kind::RGB16, Kind::RGB16, 0, true, false, true},
        {"v4 para type 4 to v4 para type 2 8-bit", para4V4, para2V4, Kind::RGB8, Kind::RGB8, 1, true, false},
        // Into a profile whose curves fall (a negative's): black went to
        // white, the falling table searched as if it rose.
        {"sRGB to v2 falling table curves 16-bit", srgb, descendingV2, Kind::RGB16, Kind::RGB16, 0, true, false, true},
        {"sRGB to v4 falling table curves 16-bit", srgb, descendingV4, Kind::RGB16, Kind::RGB16, 0, true, false, true},
        {"v2 falling table curves to sRGB 16-bit", descendingV2, srgb, Kind::RGB16, Kind::RGB16, 0, true, false, true},
    };
    for (const Pair& p : pairs)
        for (int intent = 0; intent <= (p.sameWhite ? 3 : 2); ++intent)
            for (bool bpc : {false, true})
                for (bool noPrecalc : {false, true}) {
                    const bool compensated = bpc || ((intent == 0 || intent == 2) && p.output == cmykV4);
                    if (p.cmykDestination && compensated && intent != 3)
                        continue;
                    list.push_back(
                        {p.name, p.input, p.output, p.in, p.out, intent, bpc, noPrecalc, p.tolerance, p.ciede2000});
                }
    return list;
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Pairs, TransformVsLcms, ::testing::ValuesIn(cases()));

} // namespace TransformLcmsTestFile

namespace TransformLcmsTestFile {

using namespace Pelor::CMM;
using namespace Pelor::CMM::Test;

// Inside the cells of a table's grid, where the grid test above does not
// look: every grey, and a chart of 1,000 colours between the nodes of the
// ICC's sRGB v4 preference profile (17 a side), to 8-bit sRGB as the program
// converts by default (perceptual, black-point compensation), against
// Little CMS, to 16-bit so that the 8-bit rounding of two engines does not
// count. Greys stay grey within half an 8-bit step (247 came out (253, 248,
// 250)); every colour within 1 CIEDE2000.
TEST(TransformVsLcmsInsideCells, NeutralsAndAChartThroughTheSrgbV4PreferenceTables)
{
    const QByteArray inBytes = srgbV4Preference(), outBytes = srgb();
    if (inBytes.isEmpty() || outBytes.isEmpty())
        GTEST_SKIP() << "profile missing";
    cProfile::ptr_t inProfile(new cProfile), outProfile(new cProfile);
    ASSERT_TRUE(inProfile->LoadFromMemory(inBytes.constData(), inBytes.size()));
    ASSERT_TRUE(outProfile->LoadFromMemory(outBytes.constData(), outBytes.size()));
    std::vector<uint8_t> src;
    for (int g = 0; g < 256; ++g)
        src.insert(src.end(), {uint8_t(g), uint8_t(g), uint8_t(g)});
    const int greys = 256;
    for (int r = 0; r < 10; ++r)
        for (int g = 0; g < 10; ++g)
            for (int b = 0; b < 10; ++b)
                src.insert(src.end(), {uint8_t(8 + 26 * r), uint8_t(5 + 27 * g), uint8_t(11 + 25 * b)});
    const int count = int(src.size() / 3);
    for (bool noPrecalc : {false, true}) {
        SCOPED_TRACE(noPrecalc ? "not precalculated" : "precalculated");
        cXForm xform;
        xform.CreateTransform(inProfile.get(), info(Kind::RGB8).ours, outProfile.get(), info(Kind::RGB16).ours,
            IntentPerceptual, BlackPointCompensation | (noPrecalc ? NoPrecalc : 0), nullptr, 3);
        ASSERT_TRUE(xform.IsUsable());
        std::vector<uint8_t> ours(src.size() * 2);
        cInternalProcessing(xform).transform(src.data(), ours.data(), count);
        LcmsProfile hIn = lcmsOpen(inBytes), hOut = lcmsOpen(outBytes);
        LcmsTransform ref(cmsCreateTransform(hIn.get(), TYPE_RGB_8, hOut.get(), TYPE_RGB_16, INTENT_PERCEPTUAL,
            cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE | cmsFLAGS_BLACKPOINTCOMPENSATION));
        ASSERT_TRUE(ref);
        std::vector<uint8_t> theirs(ours.size());
        cmsDoTransform(ref.get(), src.data(), theirs.data(), cmsUInt32Number(count));
        double worstGrey = 0;
        for (size_t i = 0; i < size_t(greys) * 3; ++i)
            worstGrey = std::max(worstGrey, std::fabs(valueAt(ours, Kind::RGB16, i) - valueAt(theirs, Kind::RGB16, i)));
        EXPECT_LE(worstGrey, 128);
        for (size_t c = 0; c < 3; ++c)
            EXPECT_NEAR(valueAt(ours, Kind::RGB16, 247 * 3 + c), 247 * 257, 128);
        const auto a = asLab(outBytes, Kind::RGB16, ours, count), b = asLab(outBytes, Kind::RGB16, theirs, count);
        double worst = 0;
        for (size_t i = 0; i < a.size(); ++i)
            worst = std::max(worst, cmsCIE2000DeltaE(&a[i], &b[i], 1, 1, 1));
        EXPECT_LE(worst, 1.0);
    }
}

} // namespace TransformLcmsTestFile
