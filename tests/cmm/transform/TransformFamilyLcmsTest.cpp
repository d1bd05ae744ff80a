// Transform requests beyond the plain profile pairs against Little CMS with
// the same intent and flags, precalculated or not: a profile lacking the
// intent's own tables (its perceptual ones serve), absolute colorimetric
// between different media whites (Little CMS's adaptation state 0), pixels
// with an extra alpha channel, a device link, and black preservation from
// CMYK to CMYK.

#include "cmm/pixel/ColorFormat.h"
#include "cmm/pixel/Processing.h"
#include "cmm/transform/XForm.h"
#include "tests/cmm/common/Lcms.h"
#include "tests/cmm/common/TestProfiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace TransformFamilyLcmsTestFile {

using namespace Pelor::CMM;
using namespace Pelor::CMM::Test;

namespace {

// A profile of Little CMS with the listed tags taken out.
QByteArray without(const QByteArray& bytes, std::initializer_list<cmsTagSignature> tags)
{
    LcmsProfile h = lcmsOpen(bytes);
    for (cmsTagSignature t : tags)
        cmsWriteTag(h.get(), t, nullptr);
    return saveLcms(h.get());
}

QByteArray srgb() { return systemProfileBytes("sRGB.icc"); }
QByteArray adobe() { return systemProfileBytes("compatibleWithAdobeRGB1998.icc"); }

struct Format {
    uint32_t ours;
    cmsUInt32Number lcms;
    int values; // per pixel, extras included
    int bytes;  // per value
    int colours;
};

Format rgb8() { return {MakeColorFormat(Model_RGB, 1, 3), TYPE_RGB_8, 3, 1, 3}; }
Format rgb16() { return {MakeColorFormat(Model_RGB, 2, 3), TYPE_RGB_16, 3, 2, 3}; }
Format rgba8() { return {MakeColorFormat(Model_RGB, 1, 3, 1), TYPE_RGBA_8, 4, 1, 3}; }
Format rgba16() { return {MakeColorFormat(Model_RGB, 2, 3, 1), TYPE_RGBA_16, 4, 2, 3}; }
Format cmyk16() { return {MakeColorFormat(Model_CMYK, 2, 4), TYPE_CMYK_16, 4, 2, 4}; }
Format cmyk8() { return {MakeColorFormat(Model_CMYK, 1, 4), TYPE_CMYK_8, 4, 1, 4}; }
Format cmyka8() { return {MakeColorFormat(Model_CMYK, 1, 4, 1), TYPE_CMYKA_8, 5, 1, 4}; }

// A grid of 8- or 16-bit inputs, the extra channel counting down.
std::vector<uint8_t> grid(const Format& f, int steps, int& count)
{
    count = 1;
    for (int c = 0; c < f.colours; ++c)
        count *= steps;
    std::vector<uint8_t> b(size_t(count) * size_t(f.values * f.bytes));
    for (int i = 0; i < count; ++i) {
        int rest = i;
        for (int c = f.values - 1; c >= 0; --c) {
            double t;
            if (c >= f.colours) {
                t = double((i * 37) % 256) / 255.0;
            } else {
                t = double(rest % steps) / double(steps - 1);
                rest /= steps;
            }
            uint8_t* at = b.data() + (size_t(i) * size_t(f.values) + size_t(c)) * size_t(f.bytes);
            if (f.bytes == 1) {
                *at = uint8_t(std::lround(t * 255));
            } else {
                const uint16_t v = uint16_t(std::lround(t * 65535));
                std::memcpy(at, &v, 2);
            }
        }
    }
    return b;
}

double value(const std::vector<uint8_t>& b, const Format& f, size_t i)
{
    if (f.bytes == 1)
        return b[i];
    uint16_t v;
    std::memcpy(&v, &b[i * 2], 2);
    return v;
}

struct Request {
    const char* name;
    std::function<QByteArray()> input, output; // output empty: a device link
    Format in, out;
    int intent;
    int32_t flags;
    int steps = 9;
    double tolerance = 1; // per output value
    // Little CMS's intent code where it differs (the black-preserving ones).
    int lcmsIntent = -1;
};

std::ostream& operator<<(std::ostream& os, const Request& r)
{
    return os << r.name << " intent " << r.intent << " flags " << r.flags;
}

cmsUInt32Number lcmsFlagsOf(int32_t flags)
{
    cmsUInt32Number f = cmsFLAGS_NOCACHE;
    if (flags & BlackPointCompensation)
        f |= cmsFLAGS_BLACKPOINTCOMPENSATION;
    if (flags & NoPrecalc)
        f |= cmsFLAGS_NOOPTIMIZE;
    return f;
}

class TransformFamilyVsLcms : public ::testing::TestWithParam<Request> {};

TEST_P(TransformFamilyVsLcms, AgreesOverAGrid)
{
    const Request& r = GetParam();
    const QByteArray inBytes = r.input(), outBytes = r.output ? r.output() : QByteArray();
    if (inBytes.isEmpty() || (r.output && outBytes.isEmpty()))
        GTEST_SKIP() << "profile missing";
    cProfile::ptr_t in(new cProfile), out(new cProfile);
    ASSERT_TRUE(in->LoadFromMemory(inBytes.constData(), inBytes.size()));
    if (r.output) {
        ASSERT_TRUE(out->LoadFromMemory(outBytes.constData(), outBytes.size()));
    }
    cXForm xform;
    xform.CreateTransform(in.get(), r.in.ours, r.output ? out.get() : nullptr, r.out.ours, r.intent, r.flags,
        nullptr, 3);
    ASSERT_TRUE(xform.IsUsable());
    int count = 0;
    const std::vector<uint8_t> src = grid(r.in, r.steps, count);
    std::vector<uint8_t> ours(size_t(count) * size_t(r.out.values * r.out.bytes), 0);
    cInternalProcessing(xform).transform(src.data(), ours.data(), count);

    const cmsFloat64Number previousState = cmsSetAdaptationState(0);
    LcmsProfile hIn = lcmsOpen(inBytes), hOut = r.output ? lcmsOpen(outBytes) : LcmsProfile();
    const bool v4 = in->IsVersion4() || (r.output && out->IsVersion4());
    cmsUInt32Number flags = lcmsFlagsOf(r.flags);
    if ((r.intent == 0 || r.intent == 2) && v4)
        flags |= cmsFLAGS_BLACKPOINTCOMPENSATION;
    if (r.in.values > r.in.colours)
        flags |= cmsFLAGS_COPY_ALPHA;
    const cmsUInt32Number intent = cmsUInt32Number(r.lcmsIntent >= 0 ? r.lcmsIntent : r.intent);
    LcmsTransform ref(cmsCreateTransform(hIn.get(), r.in.lcms, hOut.get(), r.out.lcms, intent, flags));
    cmsSetAdaptationState(previousState);
    ASSERT_TRUE(ref);
    std::vector<uint8_t> theirs(ours.size(), 0);
    cmsDoTransform(ref.get(), src.data(), theirs.data(), cmsUInt32Number(count));

    double worst = 0;
    size_t worstAt = 0;
    for (size_t i = 0; i < size_t(count) * size_t(r.out.values); ++i) {
        const double d = std::fabs(value(ours, r.out, i) - value(theirs, r.out, i));
        if (d > worst)
            worst = d, worstAt = i;
    }
    RecordProperty("worst", std::to_string(worst));
    const size_t px = worstAt / size_t(r.out.values);
    std::string at;
    for (int c = 0; c < r.in.values; ++c)
        at += std::to_string(int(value(src, r.in, px * size_t(r.in.values) + size_t(c)))) + " ";
    at += "->";
    for (int c = 0; c < r.out.values; ++c)
        at += " " + std::to_string(int(value(ours, r.out, px * size_t(r.out.values) + size_t(c)))) + "/"
            + std::to_string(int(value(theirs, r.out, px * size_t(r.out.values) + size_t(c))));
    EXPECT_LE(worst, r.tolerance) << r << " worst at " << at;
}

QByteArray cmykV2() { return makeCmykProfile(2.1); }
QByteArray cmykV4() { return makeCmykProfile(4.3); }
// The CMYK profile with its perceptual tables only, and with perceptual and
// colorimetric ones only.
QByteArray cmykOnlyPerceptual()
{
    return without(makeCmykProfile(2.1),
        {cmsSigAToB1Tag, cmsSigAToB2Tag, cmsSigBToA1Tag, cmsSigBToA2Tag});
}
QByteArray cmykNoSaturation()
{
    return without(makeCmykProfile(2.1), {cmsSigAToB2Tag, cmsSigBToA2Tag});
}
QByteArray link()
{
    LcmsProfile a = lcmsOpen(srgb()), b = lcmsOpen(cmykV2());
    LcmsTransform t(cmsCreateTransform(a.get(), TYPE_RGB_16, b.get(), TYPE_CMYK_16, 0, cmsFLAGS_NOCACHE));
    LcmsProfile l(cmsTransform2DeviceLink(t.get(), 3.4, 0));
    return saveLcms(l.get());
}

std::vector<Request> requests()
{
    std::vector<Request> list;
    for (int intent = 0; intent <= 3; ++intent)
        for (int32_t pre : {0, int32_t(NoPrecalc)}) {
            // Within half an 8-bit step of 16-bit outputs.
            list.push_back({"sRGB to CMYK perceptual tables only", srgb, cmykOnlyPerceptual, rgb16(), cmyk16(),
                intent, pre, 9, 128});
            list.push_back({"CMYK perceptual tables only to sRGB", cmykOnlyPerceptual, srgb, cmyk16(), rgb16(),
                intent, pre, 9, 128});
            list.push_back({"CMYK no saturation tables to sRGB", cmykNoSaturation, srgb, cmyk16(), rgb16(),
                intent, pre, 9, 128});
            for (int32_t bpc : {0, int32_t(BlackPointCompensation)}) {
                const int32_t f = bpc | pre;
                list.push_back({"AdobeRGB to sRGB", adobe, srgb, rgb16(), rgb16(), intent, f, 9, 256});
                list.push_back({"sRGB alpha 8-bit to AdobeRGB alpha", srgb, adobe, rgba8(), rgba8(), intent, f, 9, 1});
                list.push_back({"sRGB alpha 16-bit to CMYK alpha 8-bit", srgb, cmykV2, rgba16(), cmyka8(), intent,
                    f, 9, 1});
            }
        }
    // Keeping pure black, relative colorimetric: pure K on the K curve, every
    // other colour colorimetric, as Little CMS's K-only intent. Not
    // precalculated it gave four-colour black (100 % K came out as C, M and Y
    // of 83 % and K of 55 %).
    for (int32_t pre : {0, int32_t(NoPrecalc)})
        list.push_back({"CMYK v2 to CMYK v4 keep pure black", cmykV2, cmykV4, cmyk16(), cmyk16(), 1,
            pre | KeepPureBlack, 9, 64, INTENT_PRESERVE_K_ONLY_RELATIVE_COLORIMETRIC});
    list.push_back({"device link sRGB to CMYK", link, {}, rgb16(), cmyk16(), 0, 0, 9, 64});
    list.push_back({"device link sRGB to CMYK 8-bit", link, {}, rgb8(), cmyk8(), 0, 0, 9, 1});
    return list;
}

// Both black-preserving requests, every intent, compensated or not, not
// precalculated (the table above holds the precalculated link): a ramp of
// pure K stays pure K, rising, on Little CMS's K values (its black-preserving
// intents) within 64 of 65535. It went to four-colour black; and, from a
// version 2 profile to a version 4 one for perceptual and saturation, where
// the K curve compared a compensated lightness with one that was not, 100 %
// K came out at 97.7 % (64045).
TEST(BlackPreservationVsLcms, PureBlackStaysPureBlackWhetherPrecalculatedOrNot)
{
    const QByteArray inBytes = cmykV2(), outBytes = cmykV4();
    cProfile::ptr_t in(new cProfile), out(new cProfile);
    ASSERT_TRUE(in->LoadFromMemory(inBytes.constData(), inBytes.size()));
    ASSERT_TRUE(out->LoadFromMemory(outBytes.constData(), outBytes.size()));
    LcmsProfile hIn = lcmsOpen(inBytes), hOut = lcmsOpen(outBytes);
    std::vector<uint16_t> ramp;
    for (int k = 0; k <= 32; ++k)
        ramp.insert(ramp.end(), {0, 0, 0, uint16_t(std::min(65535, k * 2048))});
    const int count = int(ramp.size() / 4);
    // Keeping the black ink searches every node of the link: fewer of those.
    struct Keep {
        int32_t keep, extra;
        int intent;
    };
    std::vector<Keep> keeps;
    for (int intent = 0; intent <= 2; ++intent)
        for (int32_t extra : {int32_t(NoPrecalc), int32_t(NoPrecalc | BlackPointCompensation)})
            keeps.push_back({KeepPureBlack, extra, intent});
    keeps.push_back({KeepBlackInk, NoPrecalc, IntentPerceptual});
    keeps.push_back({KeepBlackInk, NoPrecalc, IntentRelativeColorimetric});
    for (const auto& [keep, extra, intent] : keeps) {
                SCOPED_TRACE("intent " + std::to_string(intent) + " flags " + std::to_string(keep | extra));
                cXForm xform;
                xform.CreateTransform(in.get(), cmyk16().ours, out.get(), cmyk16().ours, intent, keep | extra,
                    nullptr, 3);
                ASSERT_TRUE(xform.IsUsable());
                std::vector<uint16_t> ours(ramp.size()), theirs(ramp.size());
                cInternalProcessing(xform).transform(ramp.data(), ours.data(), count);
                const cmsUInt32Number lcmsIntent =
                    cmsUInt32Number((keep == KeepPureBlack ? INTENT_PRESERVE_K_ONLY_PERCEPTUAL
                                                           : INTENT_PRESERVE_K_PLANE_PERCEPTUAL) + intent);
                LcmsTransform ref(cmsCreateTransform(hIn.get(), TYPE_CMYK_16, hOut.get(), TYPE_CMYK_16, lcmsIntent,
                    lcmsFlagsOf(extra)));
                ASSERT_TRUE(ref);
                cmsDoTransform(ref.get(), ramp.data(), theirs.data(), cmsUInt32Number(count));
                for (int i = 0; i < count; ++i) {
                    for (int c = 0; c < 3; ++c) {
                        ASSERT_EQ(theirs[size_t(i * 4 + c)], 0) << "Little CMS at K " << ramp[size_t(i * 4 + 3)];
                        EXPECT_EQ(ours[size_t(i * 4 + c)], 0) << "K " << ramp[size_t(i * 4 + 3)];
                    }
                    if (i > 0) {
                        EXPECT_GE(ours[size_t(i * 4 + 3)], ours[size_t(i * 4 - 1)]);
                    }
                    EXPECT_NEAR(ours[size_t(i * 4 + 3)], theirs[size_t(i * 4 + 3)], 64)
                        << "K " << ramp[size_t(i * 4 + 3)];
                }
            }
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Requests, TransformFamilyVsLcms, ::testing::ValuesIn(requests()));

} // namespace TransformFamilyLcmsTestFile
