// Lab pictures through every Lab profile at hand, of both versions, to RGB,
// CMYK and grey against Little CMS: the mean CIEDE2000 of the 16-bit outputs
// (read back through the output profile) from Little CMS's floating-point
// colours within 0.01 of its own 16-bit path's (unoptimised, the closer of
// its two).
//
// A version 4 profile's lutAtoB and lutBtoA tables hold Lab in their own
// 16-bit encoding on every Lab side, the picture's as well as the connection
// space's; and a Lab identity is an abstract profile, which has no black of
// its own to compensate. Before both were kept the version 4 identity of
// Little CMS put the 16-bit sRGB of a chart of colours 546 of 65535 off in
// the mean and 5,282 at worst (dark blues: L* 8.9 came out 5.8).

#include "cmm/pixel/ColorFormat.h"
#include "cmm/pixel/Processing.h"
#include "cmm/processing/CMMProcessing.h"
#include "cmm/profile/BuiltinProfiles.h"
#include "cmm/transform/XForm.h"
#include "tests/cmm/common/Lcms.h"
#include "tests/cmm/common/TestProfiles.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace LabProfilesLcmsTestFile {

using namespace Pelor::CMM;
using namespace Pelor::CMM::Test;

namespace {

// The same profile under the other version number: a lut16 table keeps its
// version 2 Lab encoding in either, as Little CMS reads it.
QByteArray withVersion(QByteArray bytes, uint8_t major, uint8_t minor)
{
    if (bytes.size() >= 12) {
        bytes[8] = char(major);
        bytes[9] = char(minor);
        std::fill(bytes.begin() + 84, bytes.begin() + std::min<int>(100, bytes.size()), '\0'); // no profile ID
    }
    return bytes;
}

QByteArray dataProfile(const char* name)
{
    return readAll(QString::fromStdString(Pelor::Test::dataFile(std::string("colour/") + name).string()));
}

struct LabProfile {
    const char* name;
    QByteArray bytes;
};

// Every Lab profile at hand; `withOurs` adds the engine's own D50 identity.
std::vector<LabProfile> labProfiles(bool withOurs = false)
{
    // Ghostscript's (AGPL) is read where libgs-common installs it.
    const QByteArray lcmsLabI = dataProfile("LCMSLABI.ICM"), ituLab = dataProfile("ITULab.icc"),
                     ghostscript = systemProfileBytes("ghostscript/lab.icc"),
                     lut8 = dataProfile("lab_identity_lut8_v2.icc");
    std::vector<LabProfile> profiles{
        {"Little CMS Lab identity v2", makeLabProfile(2.1)},
        {"Little CMS Lab identity v4", makeLabProfile(4.3)},
        {"LCMSLABI v2", lcmsLabI},
        {"LCMSLABI as v4", withVersion(lcmsLabI, 4, 0x30)},
        {"ITULab v2", ituLab},
        {"ITULab as v4", withVersion(ituLab, 4, 0x30)},
        {"ghostscript lab v2", ghostscript},
        {"ghostscript lab as v4", withVersion(ghostscript, 4, 0x30)},
        {"lut8 identity v2", lut8},
        {"lut8 identity as v4", withVersion(lut8, 4, 0x30)},
    };
    if (withOurs) {
        const sCIExyY d50{0.3457f, 0.3585f, 1.0f};
        profiles.push_back({"the engine's Lab D50 identity", CreateLabProfile(&d50)->Serialized()});
    }
    return profiles;
}

struct Route {
    const char* name;
    QByteArray bytes;
    uint32_t ours;
    cmsUInt32Number lcms, lcmsDouble;
    int channels;
};

std::vector<Route> routes()
{
    return {
        {"sRGB", systemProfileBytes("sRGB.icc"), MakeColorFormat(Model_RGB, 2, 3), TYPE_RGB_16, TYPE_RGB_DBL, 3},
        {"CMYK v2", makeCmykProfile(2.1), MakeColorFormat(Model_CMYK, 2, 4), TYPE_CMYK_16, TYPE_CMYK_DBL, 4},
        {"CMYK v4", makeCmykProfile(4.3), MakeColorFormat(Model_CMYK, 2, 4), TYPE_CMYK_16, TYPE_CMYK_DBL, 4},
        {"grey", systemProfileBytes("Gray.icc"), MakeColorFormat(Model_Gray, 2, 1), TYPE_GRAY_16, TYPE_GRAY_DBL, 1},
    };
}

// The colours of sRGB, 17 a side, as the engine's 16-bit Lab (L 100 at
// 0xFF00, a and b 0 at 0x8000: Little CMS's TYPE_LabV2_16).
std::vector<uint16_t> labChart()
{
    LcmsProfile srgb(cmsCreate_sRGBProfile()), lab(cmsCreateLab4Profile(nullptr));
    LcmsTransform t(cmsCreateTransform(srgb.get(), TYPE_RGB_DBL, lab.get(), TYPE_LabV2_16,
        INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE));
    std::vector<uint16_t> out;
    constexpr int steps = 17;
    for (int r = 0; r < steps; ++r)
        for (int g = 0; g < steps; ++g)
            for (int b = 0; b < steps; ++b) {
                const double rgb[3] = {r / 16.0, g / 16.0, b / 16.0};
                uint16_t v[3];
                cmsDoTransform(t.get(), rgb, v, 1);
                out.insert(out.end(), v, v + 3);
            }
    return out;
}

std::vector<cmsCIELab> readBack(const Route& route, const std::vector<uint16_t>& values, int count)
{
    LcmsProfile p = lcmsOpen(route.bytes), lab(cmsCreateLab4Profile(nullptr));
    LcmsTransform t(cmsCreateTransform(p.get(), route.lcms, lab.get(), TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC,
        cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE));
    std::vector<cmsCIELab> out(static_cast<size_t>(count));
    cmsDoTransform(t.get(), values.data(), out.data(), cmsUInt32Number(count));
    return out;
}

// The same of Little CMS's floating-point outputs (0 to 1, CMYK 0 to 100).
std::vector<cmsCIELab> readBackDouble(const Route& route, const std::vector<double>& values, int count)
{
    LcmsProfile p = lcmsOpen(route.bytes), lab(cmsCreateLab4Profile(nullptr));
    LcmsTransform t(cmsCreateTransform(p.get(), route.lcmsDouble, lab.get(), TYPE_Lab_DBL,
        INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE));
    std::vector<cmsCIELab> out(static_cast<size_t>(count));
    cmsDoTransform(t.get(), values.data(), out.data(), cmsUInt32Number(count));
    return out;
}

} // namespace

TEST(LabProfilesVsLcms, EveryLabProfileOfBothVersionsToRgbCmykAndGrey)
{
    const std::vector<uint16_t> chart = labChart();
    const int count = int(chart.size() / 3);
    for (const LabProfile& labProfile : labProfiles()) {
        if (labProfile.bytes.isEmpty()) {
            ADD_FAILURE() << labProfile.name << " is missing (scripts/install-deps.sh installs it)";
            continue;
        }
        cProfile::ptr_t in(new cProfile);
        ASSERT_TRUE(in->LoadFromMemory(labProfile.bytes.constData(), labProfile.bytes.size())) << labProfile.name;
        LcmsProfile hIn = lcmsOpen(labProfile.bytes);
        ASSERT_TRUE(hIn) << labProfile.name;
        for (const Route& route : routes()) {
            ASSERT_FALSE(route.bytes.isEmpty()) << route.name;
            cProfile::ptr_t out(new cProfile);
            ASSERT_TRUE(out->LoadFromMemory(route.bytes.constData(), route.bytes.size()));
            LcmsProfile hOut = lcmsOpen(route.bytes);
            // The program's default (perceptual, black-point compensation)
            // and relative colorimetric, which compensates nothing.
            for (const auto& [intent, bpc] : {std::pair{IntentPerceptual, true}, {IntentRelativeColorimetric, false}}) {
                SCOPED_TRACE(std::string(labProfile.name) + " to " + route.name + (bpc ? " perceptual" : " relative"));
                cXForm xform;
                xform.CreateTransform(in.get(), MakeColorFormat(Model_Lab, 2, 3), out.get(), route.ours, intent,
                    bpc ? BlackPointCompensation : 0, nullptr, 3);
                ASSERT_TRUE(xform.IsUsable());
                std::vector<uint16_t> ours(size_t(count) * size_t(route.channels));
                cInternalProcessing(xform).transform(chart.data(), ours.data(), count);

                // Little CMS's 16-bit path, and its floating-point one (the
                // exact colours) of the same 16-bit Lab.
                const cmsUInt32Number lcmsFlags =
                    cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE | (bpc ? cmsFLAGS_BLACKPOINTCOMPENSATION : 0);
                LcmsTransform ref16(cmsCreateTransform(hIn.get(), TYPE_LabV2_16, hOut.get(), route.lcms,
                    cmsUInt32Number(intent), lcmsFlags));
                LcmsTransform exact(cmsCreateTransform(hIn.get(), TYPE_Lab_DBL, hOut.get(), route.lcmsDouble,
                    cmsUInt32Number(intent), lcmsFlags));
                ASSERT_TRUE(ref16 && exact);
                std::vector<uint16_t> theirs(ours.size());
                cmsDoTransform(ref16.get(), chart.data(), theirs.data(), cmsUInt32Number(count));
                std::vector<cmsCIELab> chartLab(static_cast<size_t>(count));
                for (int i = 0; i < count; ++i)
                    chartLab[size_t(i)] = {chart[size_t(i) * 3] / 652.8, chart[size_t(i) * 3 + 1] / 256.0 - 128,
                        chart[size_t(i) * 3 + 2] / 256.0 - 128};
                std::vector<double> exactValues(ours.size());
                cmsDoTransform(exact.get(), chartLab.data(), exactValues.data(), cmsUInt32Number(count));
                // Clipped to the device's range, as 16-bit values are.
                const double top = route.channels == 4 ? 100.0 : 1.0;
                for (double& v : exactValues)
                    v = std::clamp(v, 0.0, top);

                const auto a = readBack(route, ours, count), b = readBack(route, theirs, count),
                           e = readBackDouble(route, exactValues, count);
                double ourSum = 0, theirSum = 0, worst = 0;
                for (int i = 0; i < count; ++i) {
                    const double d = cmsCIE2000DeltaE(&a[size_t(i)], &e[size_t(i)], 1, 1, 1);
                    ourSum += d;
                    theirSum += cmsCIE2000DeltaE(&b[size_t(i)], &e[size_t(i)], 1, 1, 1);
                    worst = std::max(worst, d);
                }
                // (The worst is recorded, not held: charted sRGB colours read
                // through ITULab's encoding are dark saturated colours outside
                // sRGB and CMYK, which the two engines clip apart.)
                RecordProperty("worst", std::to_string(worst));
                EXPECT_LE(ourSum / count, theirSum / count + 0.01) << "Little CMS's 16-bit path " << theirSum / count
                                                                   << " mean, worst of ours " << worst;
            }
        }
    }
}

namespace {

using Pelor::DataStorage::PixelFormat;
namespace Id = Pelor::DataStorage::ChannelId;
namespace Type = Pelor::DataStorage::ElementType;

// The Lab cube's grid, 16 L* (0 to 100) by 64 a* by 64 b* (-128 to 127), as
// the colours and in the pixel storage's 8-bit and 16-bit Lab (L 0 to 255 or
// 65535 for 0 to 100, a and b + 128 times 1 or 257: Little CMS's TYPE_Lab_8
// and TYPE_Lab_16), the colours those values stand for.
struct LabCube {
    std::vector<uint8_t> eight;
    std::vector<uint16_t> sixteen;
    std::vector<cmsCIELab> lab8, lab16;
};

LabCube labCube()
{
    LabCube cube;
    for (int l = 0; l < 16; ++l)
        for (int a = 0; a < 64; ++a)
            for (int b = 0; b < 64; ++b) {
                const double L = l * 100.0 / 15, A = -128 + a * 255.0 / 63, B = -128 + b * 255.0 / 63;
                const uint8_t e[3] = {uint8_t(std::lround(L * 2.55)), uint8_t(std::lround(A + 128)),
                                      uint8_t(std::lround(B + 128))};
                const uint16_t s[3] = {uint16_t(std::lround(L * 655.35)), uint16_t(std::lround((A + 128) * 257)),
                                       uint16_t(std::lround((B + 128) * 257))};
                cube.eight.insert(cube.eight.end(), e, e + 3);
                cube.sixteen.insert(cube.sixteen.end(), s, s + 3);
                cube.lab8.push_back({e[0] / 2.55, e[1] - 128.0, e[2] - 128.0});
                cube.lab16.push_back({s[0] / 655.35, s[1] / 257.0 - 128, s[2] / 257.0 - 128});
            }
    return cube;
}

// The stored Lab values of the pixel storage as colours.
std::vector<cmsCIELab> storedLab(const std::vector<uint8_t>& v)
{
    std::vector<cmsCIELab> lab;
    for (size_t i = 0; i + 2 < v.size(); i += 3)
        lab.push_back({v[i] / 2.55, v[i + 1] - 128.0, v[i + 2] - 128.0});
    return lab;
}

std::vector<cmsCIELab> storedLab(const std::vector<uint16_t>& v)
{
    std::vector<cmsCIELab> lab;
    for (size_t i = 0; i + 2 < v.size(); i += 3)
        lab.push_back({v[i] / 655.35, v[i + 1] / 257.0 - 128, v[i + 2] / 257.0 - 128});
    return lab;
}

// The Lab colours (D50) of sRGB values, read by Little CMS.
template <class T>
std::vector<cmsCIELab> srgbLab(const QByteArray& srgb, const std::vector<T>& rgb)
{
    LcmsProfile p = lcmsOpen(srgb), lab(cmsCreateLab4Profile(nullptr));
    const cmsUInt32Number type = sizeof(T) == 1 ? TYPE_RGB_8 : sizeof(T) == 2 ? TYPE_RGB_16 : TYPE_RGB_DBL;
    LcmsTransform t(cmsCreateTransform(p.get(), type, lab.get(), TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC,
                                       cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE));
    std::vector<cmsCIELab> out(rgb.size() / 3);
    cmsDoTransform(t.get(), rgb.data(), out.data(), cmsUInt32Number(out.size()));
    return out;
}

// How far two lists of colours lie apart in CIEDE2000: the mean, the worst
// (and where) and how many are more than 1 apart.
struct Apart {
    int over = 0;
    double worst = 0, mean = 0;
    size_t worstAt = 0;
};

Apart apart(const std::vector<cmsCIELab>& a, const std::vector<cmsCIELab>& b)
{
    Apart r;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        const double d = cmsCIE2000DeltaE(&a[i], &b[i], 1, 1, 1);
        r.over += d > 1.0;
        r.mean += d / double(a.size());
        if (d > r.worst) {
            r.worst = d;
            r.worstAt = i;
        }
    }
    return r;
}

std::ostream& operator<<(std::ostream& o, const Apart& r)
{
    return o << r.over << " over 1 CIEDE2000, mean " << r.mean << ", worst " << r.worst << " (colour " << r.worstAt
             << ")";
}

cProfile::ptr_t loaded(const QByteArray& bytes)
{
    cProfile::ptr_t p(new cProfile);
    return p->LoadFromMemory(bytes.constData(), bytes.size()) ? p : cProfile::ptr_t();
}

// The program's conversion of a pixel storage buffer (the default options:
// perceptual with black-point compensation).
template <class In, class Out>
std::vector<Out> converted(const QByteArray& from, const PixelFormat& inFormat, const QByteArray& to,
                           const PixelFormat& outFormat, const std::vector<In>& in)
{
    cProfile::ptr_t a = loaded(from), b = loaded(to);
    if (!a || !b)
        return {};
    const Pelor::DataStorage::ProcessingPtr p =
        Pelor::DataStorage::createCMMProcessing(inFormat, a, outFormat, b, Pelor::DataStorage::sXFormOptions{});
    if (!p)
        return {};
    std::vector<Out> out(in.size());
    p->transform(in.data(), out.data(), int(in.size() / 3));
    return out;
}

// Little CMS's floating-point conversion of n pixels, perceptual with
// black-point compensation: its exact colours (its 16-bit path lies 0.08
// mean CIEDE2000 from them, 2.8 at worst, where its grid's cells hold the
// edge of sRGB).
template <class In, class Out>
std::vector<Out> lcmsExact(const QByteArray& from, cmsUInt32Number inType, const QByteArray& to,
                           cmsUInt32Number outType, const In* in, size_t n, size_t outValues)
{
    LcmsProfile a = lcmsOpen(from), b = lcmsOpen(to);
    LcmsTransform t(cmsCreateTransform(a.get(), inType, b.get(), outType, INTENT_PERCEPTUAL,
                                       cmsFLAGS_NOCACHE | cmsFLAGS_BLACKPOINTCOMPENSATION));
    if (!t)
        return {};
    std::vector<Out> out(n * outValues);
    cmsDoTransform(t.get(), in, out.data(), cmsUInt32Number(n));
    return out;
}

// Lab colours into sRGB (0 to 1), clipped at the end as Little CMS clips
// its 16-bit results.
std::vector<double> lcmsLabToSrgb(const QByteArray& lab, const QByteArray& srgb, const std::vector<cmsCIELab>& in)
{
    std::vector<double> out = lcmsExact<cmsCIELab, double>(lab, TYPE_Lab_DBL, srgb, TYPE_RGB_DBL, in.data(), in.size(), 3);
    for (double& v : out)
        v = std::clamp(v, 0.0, 1.0);
    return out;
}

// sRGB's colours into Lab by Little CMS's 16-bit path, as 8-bit or 16-bit
// Lab of the pixel storage: inside the grid its tables sample (and with
// white on white, which a Lab profile that is no identity, ITULab, gives
// its floating-point path otherwise).
template <class T>
std::vector<T> lcmsSrgbToLab(const QByteArray& srgb, const QByteArray& lab, const std::vector<T>& in)
{
    const bool eight = sizeof(T) == 1;
    return lcmsExact<T, T>(srgb, eight ? TYPE_RGB_8 : TYPE_RGB_16, lab, eight ? TYPE_Lab_8 : TYPE_Lab_16, in.data(),
                           in.size() / 3, 3);
}

} // namespace

// The whole Lab cube, most of it outside sRGB, from 8-bit and 16-bit Lab
// documents under every Lab profile into sRGB, and the colours of sRGB into
// each: every colour within 1 CIEDE2000 of Little CMS's (into sRGB its
// floating-point colours, clipped at the end as it clips them; into Lab its
// 16-bit path, which puts white on white as the engine does). The engine
// took Lab to XYZ with negative values raised to 0 and through the 16-bit
// XYZ encoding, which clips at 2, and sampled that into a grid: Lab (100,
// 34, -128) came out (255, 235, 255), Little CMS's (143, 242, 255), dark
// colours of large a* or b* lost their hue, and about 10,500 of the 65,536
// were over 1 (mean 1.1, worst 38). Now the worst is 0.8 from 8-bit Lab and
// 0.2 from 16-bit Lab.
TEST(LabProfilesVsLcms, TheWholeLabCubeIntoSrgbAndBackAsLittleCmsClipsIt)
{
    const QByteArray srgb = systemProfileBytes("sRGB.icc");
    ASSERT_FALSE(srgb.isEmpty());
    const LabCube cube = labCube();
    // The colours of sRGB, 16 a side.
    std::vector<uint8_t> rgb8;
    std::vector<uint16_t> rgb16;
    for (int r = 0; r < 16; ++r)
        for (int g = 0; g < 16; ++g)
            for (int b = 0; b < 16; ++b)
                for (const int v : {r, g, b}) {
                    rgb8.push_back(uint8_t(v * 17));
                    rgb16.push_back(uint16_t(v * 17 * 257));
                }
    const PixelFormat lab8({Id::L, Id::A, Id::B}, Type::UInt8), lab16({Id::L, Id::A, Id::B}, Type::UInt16);
    const PixelFormat srgb8({Id::Red, Id::Green, Id::Blue}, Type::UInt8),
        srgb16({Id::Red, Id::Green, Id::Blue}, Type::UInt16);
    for (const LabProfile& labProfile : labProfiles(true)) {
        if (labProfile.bytes.isEmpty()) {
            ADD_FAILURE() << labProfile.name << " is missing (scripts/install-deps.sh installs it)";
            continue;
        }
        SCOPED_TRACE(labProfile.name);
        const QByteArray& lab = labProfile.bytes;
        const auto exact8 = lcmsLabToSrgb(lab, srgb, cube.lab8), exact16 = lcmsLabToSrgb(lab, srgb, cube.lab16);
        const auto ours8 = converted<uint8_t, uint8_t>(lab, lab8, srgb, srgb8, cube.eight);
        const auto ours16 = converted<uint16_t, uint16_t>(lab, lab16, srgb, srgb16, cube.sixteen);
        EXPECT_EQ(apart(srgbLab(srgb, ours8), srgbLab(srgb, exact8)).over, 0)
            << "8-bit Lab into sRGB: " << apart(srgbLab(srgb, ours8), srgbLab(srgb, exact8));
        EXPECT_EQ(apart(srgbLab(srgb, ours16), srgbLab(srgb, exact16)).over, 0)
            << "16-bit Lab into sRGB: " << apart(srgbLab(srgb, ours16), srgbLab(srgb, exact16));

        // (8-bit Lab against Little CMS's 16-bit Lab: one step of a* near
        // the neutral axis is up to 1.3 CIEDE2000, and two roundings of one
        // colour may lie a step apart.)
        const auto theirs = storedLab(lcmsSrgbToLab(srgb, lab, rgb16));
        const auto back8 = storedLab(converted<uint8_t, uint8_t>(srgb, srgb8, lab, lab8, rgb8));
        const auto back16 = storedLab(converted<uint16_t, uint16_t>(srgb, srgb16, lab, lab16, rgb16));
        EXPECT_EQ(apart(back8, theirs).over, 0) << "sRGB into 8-bit Lab: " << apart(back8, theirs);
        EXPECT_EQ(apart(back16, theirs).over, 0) << "sRGB into 16-bit Lab: " << apart(back16, theirs);
    }
}

} // namespace LabProfilesLcmsTestFile
