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
#include "cmm/transform/XForm.h"
#include "tests/cmm/common/Lcms.h"
#include "tests/cmm/common/TestProfiles.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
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

std::vector<LabProfile> labProfiles()
{
    // Ghostscript's (AGPL) is read where libgs-common installs it.
    const QByteArray lcmsLabI = dataProfile("LCMSLABI.ICM"), ituLab = dataProfile("ITULab.icc"),
                     ghostscript = systemProfileBytes("ghostscript/lab.icc"),
                     lut8 = dataProfile("lab_identity_lut8_v2.icc");
    return {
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

} // namespace LabProfilesLcmsTestFile
