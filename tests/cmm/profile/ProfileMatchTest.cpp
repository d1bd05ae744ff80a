// Which profiles hold sRGB's colours: profiles Little CMS makes (sRGB as
// versions 2 and 4, gamma 2.2 and linear curves over sRGB's primaries), the
// system's sRGB profiles, and the committed linear profiles whose
// descriptions begin with "sRGB" and "Linear"; whose greys are sRGB's.

#include "cmm/manager/ManagerXForm.h"
#include "cmm/pipeline/LUT.h"
#include "cmm/processing/CMMProcessing.h"
#include "cmm/profile/BuiltinProfiles.h"
#include "cmm/profile/Profile.h"
#include "cmm/profile/ProfileMatch.h"
#include "tests/cmm/common/Lcms.h"
#include "tests/common/EmbeddedProfiles.h"
#include "tests/common/TestSupport.h"

#include <QBuffer>
#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace ProfileMatchTestFile {

using namespace Pelor::CMM;
using namespace Pelor::CMM::Test;
using Pelor::Test::iccTagOffset;
using Pelor::Test::profileOfBytes;

namespace {

QByteArray lcmsBytes(cmsHPROFILE profile, double version)
{
    cmsSetProfileVersion(profile, version);
    cmsUInt32Number n = 0;
    cmsSaveProfileToMem(profile, nullptr, &n);
    QByteArray bytes(int(n), '\0');
    cmsSaveProfileToMem(profile, bytes.data(), &n);
    return bytes;
}

// sRGB's primaries and D65 white with one curve for the three channels.
QByteArray lcmsRgb(cmsToneCurve* curve, double version)
{
    const cmsCIExyY white{0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* curves[3] = {curve, curve, curve};
    LcmsProfile p(cmsCreateRGBProfile(&white, &primaries, curves));
    cmsFreeToneCurve(curve);
    return lcmsBytes(p.get(), version);
}

} // namespace

TEST(ProfileMatch, SRGBProfilesOfOtherMakersMatchTheBuiltInOne)
{
    EXPECT_TRUE(MatchesSRGB(*CreateSRGBProfile()));
    for (const double version : {2.1, 4.3}) {
        LcmsProfile srgb(cmsCreate_sRGBProfile());
        const cProfile::ptr_t p = profileOfBytes(lcmsBytes(srgb.get(), version));
        ASSERT_TRUE(p) << version;
        EXPECT_TRUE(MatchesSRGB(*p)) << "Little CMS's sRGB, version " << version;
    }
    const double srgbParams[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    const cProfile::ptr_t parametric =
        profileOfBytes(lcmsRgb(cmsBuildParametricToneCurve(nullptr, 4, srgbParams), 4.3));
    ASSERT_TRUE(parametric);
    EXPECT_TRUE(MatchesSRGB(*parametric));
    int system = 0;
    for (const char* name : {"sRGB.icc", "colord/sRGB.icc"}) {
        const cProfile::ptr_t p = profileOfBytes(readAll(systemProfile(name)));
        if (!p)
            continue;
        ++system;
        EXPECT_TRUE(MatchesSRGB(*p)) << name;
    }
    if (system == 0)
        std::printf("no system sRGB profile in /usr/share/color/icc: only Little CMS's were compared\n");
}

TEST(ProfileMatch, OtherCurvesPrimariesOrTablesAreNotSRGBWhateverTheDescription)
{
    // sRGB's primaries with other curves.
    const cProfile::ptr_t gamma22 = profileOfBytes(lcmsRgb(cmsBuildGamma(nullptr, 2.2), 2.1));
    const cProfile::ptr_t linear = profileOfBytes(lcmsRgb(cmsBuildGamma(nullptr, 1.0), 4.3));
    ASSERT_TRUE(gamma22 && linear);
    EXPECT_FALSE(MatchesSRGB(*gamma22)) << "gamma 2.2 departs from sRGB's curve by up to 0.009";
    EXPECT_FALSE(MatchesSRGB(*linear));

    // The committed linear profiles: one described "sRGB linear ...", the
    // same bytes under another description.
    for (const char* name : {"colour/srgb_linear_v2.icc", "colour/rec709_linear_v2.icc",
                             "colour/compatibleWithAdobeRGB1998.icc", "colour/ProPhotoRGB.icc"}) {
        const cProfile::ptr_t p = profileOfBytes(readAll(QString::fromStdString(Pelor::Test::dataFile(name).string())));
        ASSERT_TRUE(p) << name;
        EXPECT_FALSE(MatchesSRGB(*p)) << name;
    }

    // sRGB's colorants and curves beside tables, which the engine would use.
    cProfile::ptr_t tables(new cProfile(*CreateSRGBProfile()));
    EXPECT_TRUE(MatchesSRGB(*tables));
    tables->SetLUT(Sig("A2B0"), cLUT(0, 3, 3, false));
    EXPECT_FALSE(MatchesSRGB(*tables));

    // A grey profile is no RGB profile.
    const QString grayFile = QString::fromStdString(Pelor::Test::dataFile("colour/Gray.icc").string());
    const cProfile::ptr_t gray = profileOfBytes(readAll(grayFile));
    ASSERT_TRUE(gray);
    EXPECT_FALSE(MatchesSRGB(*gray));
}

TEST(ProfileMatch, SameColorsComparesGrayCurvesAndTheWhiteBehindTheAdaptation)
{
    // Little CMS's version 4 gray profile stores its white adapted to D50;
    // its D65 white comes back through 'chad' and meets a version 2 copy of
    // the same curve under a D65 white.
    const cmsCIExyY d65{0.3127, 0.3290, 1.0};
    cmsToneCurve* curve = cmsBuildGamma(nullptr, 2.2);
    LcmsProfile v4(cmsCreateGrayProfile(&d65, curve));
    LcmsProfile v2(cmsCreateGrayProfile(&d65, curve));
    cmsToneCurve* other = cmsBuildGamma(nullptr, 1.8);
    LcmsProfile steeper(cmsCreateGrayProfile(&d65, other));
    cmsFreeToneCurve(curve);
    cmsFreeToneCurve(other);
    const cProfile::ptr_t a = profileOfBytes(lcmsBytes(v4.get(), 4.3));
    const cProfile::ptr_t b = profileOfBytes(lcmsBytes(v2.get(), 2.1));
    const cProfile::ptr_t c = profileOfBytes(lcmsBytes(steeper.get(), 2.1));
    ASSERT_TRUE(a && b && c);
    EXPECT_TRUE(SameColors(*a, *b));
    EXPECT_FALSE(SameColors(*a, *c));
    const cmsCIExyY d50{0.3457, 0.3585, 1.0};
    cmsToneCurve* same = cmsBuildGamma(nullptr, 2.2);
    LcmsProfile underD50(cmsCreateGrayProfile(&d50, same));
    cmsFreeToneCurve(same);
    const cProfile::ptr_t d = profileOfBytes(lcmsBytes(underD50.get(), 2.1));
    ASSERT_TRUE(d);
    EXPECT_FALSE(SameColors(*b, *d)) << "another white";
}

// The built-in profile of sRGB's greys, as its bytes read in Little CMS:
// every 8-bit grey converts to sRGB as three equal samples of its value
// (perceptual, with black-point compensation); our match finds sRGB's
// greys in it and not in the built-in Gray Gamma 2.2.
TEST(ProfileMatch, TheProfileOfSRGBsGreysShowsEveryGreyAsSRGBsGrey)
{
    const cProfile::ptr_t greys = CreateSRGBGreyProfile();
    ASSERT_TRUE(greys);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && greys->SaveToDevice(&buffer));
    LcmsProfile grey = lcmsOpen(bytes);
    LcmsProfile srgb(cmsCreate_sRGBProfile());
    ASSERT_TRUE(grey && srgb);
    cmsHTRANSFORM t = cmsCreateTransform(grey.get(), TYPE_GRAY_8, srgb.get(), TYPE_RGB_8, INTENT_PERCEPTUAL,
                                         cmsFLAGS_BLACKPOINTCOMPENSATION | cmsFLAGS_NOCACHE);
    ASSERT_TRUE(t);
    int off = 0;
    for (int g = 0; g < 256; ++g) {
        const uint8_t in = uint8_t(g);
        uint8_t out[3] = {};
        cmsDoTransform(t, &in, out, 1);
        off += out[0] != g || out[1] != g || out[2] != g;
    }
    cmsDeleteTransform(t);
    EXPECT_EQ(off, 0);
    const cProfile::ptr_t builtInSrgb = CreateSRGBProfile();
    EXPECT_TRUE(ShowsGreysOf(*greys, *builtInSrgb));
    cToneCurve gamma;
    const float g22 = 2.2f;
    BuildParametricCurve(gamma, 256, 1, &g22);
    const sCIExyY d65{0.3127f, 0.3290f, 1.0f};
    const cProfile::ptr_t gamma22 = CreateGrayProfile(&d65, &gamma);
    ASSERT_TRUE(gamma22);
    EXPECT_FALSE(ShowsGreysOf(*gamma22, *builtInSrgb));
}

} // namespace ProfileMatchTestFile

namespace ProfileMatchTestFile {

namespace {

QByteArray fileBytes(const std::string& path)
{
    return readAll(QString::fromStdString(path));
}

// The bytes with a header word of four bytes replaced.
QByteArray withWord(QByteArray bytes, int at, const char* word)
{
    bytes.replace(at, 4, word, 4);
    return bytes;
}

// The profile as Little CMS saves it after a change: written anew, the
// header's CMM type its own, the identifier the one it read.
QByteArray lcmsResaved(const QByteArray& bytes, const std::function<void(cmsHPROFILE)>& change)
{
    LcmsProfile p = lcmsOpen(bytes);
    if (!p)
        return {};
    change(p.get());
    cmsUInt32Number n = 0;
    cmsSaveProfileToMem(p.get(), nullptr, &n);
    QByteArray out(int(n), '\0');
    cmsSaveProfileToMem(p.get(), out.data(), &n);
    return out;
}

// The largest change Little CMS makes to 16-bit RGB samples from the one
// profile into the other (relative colorimetric): 0 or 1 between profiles
// of the same colours.
int lcmsChange(const QByteArray& from, const QByteArray& to)
{
    LcmsProfile a = lcmsOpen(from), b = lcmsOpen(to);
    LcmsTransform t(cmsCreateTransform(a.get(), TYPE_RGB_16, b.get(), TYPE_RGB_16, INTENT_RELATIVE_COLORIMETRIC,
        cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE));
    if (!t)
        return -1;
    std::vector<uint16_t> in, out;
    for (int r = 0; r < 5; ++r)
        for (int g = 0; g < 5; ++g)
            for (int b = 0; b < 5; ++b)
                in.insert(in.end(), {uint16_t(r * 16383), uint16_t(g * 16383), uint16_t(b * 16383)});
    out.resize(in.size());
    cmsDoTransform(t.get(), in.data(), out.data(), cmsUInt32Number(in.size() / 3));
    int worst = 0;
    for (size_t i = 0; i < in.size(); ++i)
        worst = std::max(worst, std::abs(int(in[i]) - int(out[i])));
    return worst;
}

} // namespace

// A version 4 profile as other programs change it and keep its identifier
// (Little CMS saves the one it read): one profile while only the texts that
// name it and the header fields outside its colours differ, two as soon as
// a tag of its colours does, whatever the identifier says. Little CMS's
// conversion from the one into the other is the judge: the identity within
// one 16-bit step for one profile, a change for two.
TEST(ProfileMatch, SameProfileTakesAnIdentifierOnlyWithTheColoursItIdentifies)
{
    const QByteArray v4 = fileBytes(Pelor::Test::dataFile("colour/ProPhotoRGB.icc").string());
    ASSERT_FALSE(v4.isEmpty());
    const auto writeCurves = [](double gamma) {
        return [gamma](cmsHPROFILE p) {
            cmsToneCurve* curve = cmsBuildGamma(nullptr, gamma);
            for (const cmsTagSignature tag : {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag})
                cmsWriteTag(p, tag, curve);
            cmsFreeToneCurve(curve);
        };
    };
    const auto writeDescription = [](cmsHPROFILE p) {
        cmsMLU* text = cmsMLUalloc(nullptr, 1);
        cmsMLUsetASCII(text, "en", "US", "ProPhoto, renamed");
        cmsWriteTag(p, cmsSigProfileDescriptionTag, text);
        cmsWriteTag(p, cmsSigCopyrightTag, text);
        cmsMLUfree(text);
    };
    const auto writeWhite = [](cmsHPROFILE p) {
        const cmsCIEXYZ white{0.95, 1.0, 0.80};
        cmsWriteTag(p, cmsSigMediaWhitePointTag, &white);
    };
    const auto writeRedColorant = [](cmsHPROFILE p) {
        const cmsCIEXYZ red{0.70, 0.29, 0.01};
        cmsWriteTag(p, cmsSigRedColorantTag, &red);
    };
    struct Case {
        const char* what;
        std::function<void(cmsHPROFILE)> change;
        bool same;
    } const cases[] = {
        {"saved unchanged", [](cmsHPROFILE) {}, true},
        {"renamed (description and copyright)", writeDescription, true},
        {"linear curves", writeCurves(1.0), false},
        {"gamma 2.2 curves", writeCurves(2.2), false},
        {"another red colorant", writeRedColorant, false},
        {"another media white", writeWhite, false},
    };
    const cProfile::ptr_t original = profileOfBytes(v4);
    ASSERT_TRUE(original);
    for (const Case& c : cases) {
        const QByteArray changed = lcmsResaved(v4, c.change);
        ASSERT_FALSE(changed.isEmpty()) << c.what;
        ASSERT_EQ(changed.mid(84, 16), v4.mid(84, 16)) << c.what << ": Little CMS keeps the identifier";
        const int change = lcmsChange(v4, changed);
        if (c.what != std::string("another media white")) {
            // (A media white takes part only in absolute colorimetric.)
            EXPECT_EQ(change <= 1, c.same) << c.what << ": Little CMS changes samples by " << change;
        }
        const cProfile::ptr_t copy = profileOfBytes(changed);
        ASSERT_TRUE(copy) << c.what;
        EXPECT_EQ(SameProfile(original.get(), copy.get()), c.same) << c.what;
        EXPECT_EQ(SameProfile(copy.get(), original.get()), c.same) << c.what;
    }
}

// One profile is one whatever object holds it: the same bytes read twice, a
// profile and its bytes read back, the same bytes but for the header fields
// the profile identifier leaves out, or for those that change no colour
// (creator, date, maker, CMM type) or the texts that name it; never two
// profiles whose colour tags or colour header fields differ, nor a changed
// copy that still holds the identifier of what it was.
TEST(ProfileMatch, SameProfileIsOneProfileByItsBytesOrIdentifier)
{
    const QByteArray cmyk = fileBytes(Pelor::Test::dataFile("colour/cmyk_naive_lut16_v2.icc").string());
    const QByteArray press = readAll(systemProfile("ghostscript/ps_cmyk.icc"));
    const QByteArray v4 = fileBytes(Pelor::Test::dataFile("colour/ProPhotoRGB.icc").string());
    ASSERT_FALSE(cmyk.isEmpty());
    ASSERT_FALSE(press.isEmpty()) << "scripts/install-deps.sh installs ghostscript's profiles";
    ASSERT_FALSE(v4.isEmpty());
    const cProfile::ptr_t srgb = CreateSRGBProfile();
    cProfile changed(*profileOfBytes(v4));
    changed.SetXYZ(Sig("rXYZ"), sCIEXYZ{0.70, 0.29, 0.01});
    struct Case {
        const char* what;
        cProfile::ptr_t a, b;
        bool same;
    } const cases[] = {
        {"one object", srgb, srgb, true},
        {"none and none", {}, {}, true},
        {"a profile and none", srgb, {}, false},
        {"two built-in sRGB objects", srgb, CreateSRGBProfile(), true},
        {"the built-in sRGB and its bytes read", srgb, profileOfBytes(srgb->Serialized()), true},
        {"a CMYK table profile read twice", profileOfBytes(cmyk), profileOfBytes(cmyk), true},
        {"another flags word and intent", profileOfBytes(cmyk),
         profileOfBytes(withWord(withWord(cmyk, 44, "\0\0\0\1"), 64, "\0\0\0\1")), true},
        {"another creator", profileOfBytes(cmyk), profileOfBytes(withWord(cmyk, 80, "else")), true},
        {"another CMM type, date, platform, maker and model", profileOfBytes(cmyk),
         profileOfBytes(withWord(withWord(withWord(withWord(withWord(cmyk, 4, "else"), 24, "\x07\xe6\0\x01"), 40,
                                                            "SGI "),
                                           48, "else"),
                                  52, "else")),
         true},
        {"a CMYK table profile saved again by Little CMS", profileOfBytes(cmyk),
         profileOfBytes(lcmsResaved(cmyk, [](cmsHPROFILE) {})), true},
        {"another illuminant", profileOfBytes(cmyk), profileOfBytes(withWord(cmyk, 68, "\0\0\xf7\0")), false},
        {"two CMYK table profiles", profileOfBytes(cmyk), profileOfBytes(press), false},
        {"a version 4 profile and one of its identifier", profileOfBytes(v4),
         profileOfBytes(withWord(v4, 80, "else")), true},
        {"a changed copy holding the identifier", profileOfBytes(v4), cProfile::ptr_t(new cProfile(changed)), false},
        {"sRGB and sRGB's greys", srgb, CreateSRGBGreyProfile(), false},
    };
    for (const Case& c : cases) {
        if (c.what != std::string("none and none") && c.what != std::string("a profile and none")) {
            ASSERT_TRUE(c.a && c.b) << c.what;
        }
        EXPECT_EQ(SameProfile(c.a.get(), c.b.get()), c.same) << c.what;
        EXPECT_EQ(SameProfile(c.b.get(), c.a.get()), c.same) << c.what;
        if (c.same && c.a && c.b) {
            EXPECT_TRUE(SameColors(*c.a, *c.b)) << c.what;
        }
    }
    // A profile built in memory is compared as it is now, a header field or
    // a tag changed after an earlier comparison too: a colour field makes it
    // another profile, the model and the description do not.
    const cProfile::ptr_t built = CreateSRGBProfile();
    const cProfile::ptr_t bytes = profileOfBytes(built->Serialized());
    EXPECT_TRUE(SameProfile(built.get(), bytes.get()));
    const uint32_t space = built->pcs;
    built->pcs = Sig("Lab ");
    EXPECT_FALSE(SameProfile(built.get(), bytes.get()));
    built->pcs = space;
    EXPECT_TRUE(SameProfile(built.get(), bytes.get()));
    built->model = Sig("else");
    built->SetText(Sig("desc"), QStringLiteral("another"));
    EXPECT_TRUE(SameProfile(built.get(), bytes.get()));
    built->SetXYZ(Sig("rXYZ"), sCIEXYZ{0.70, 0.29, 0.01});
    EXPECT_FALSE(SameProfile(built.get(), bytes.get()));
}

} // namespace ProfileMatchTestFile

namespace ProfileMatchTestFile {

namespace {

// The bytes with the first two directory entries swapped: the same tags
// listed in another order.
QByteArray tagsReordered(QByteArray bytes)
{
    const QByteArray first = bytes.mid(132, 12);
    bytes.replace(132, 12, bytes.mid(144, 12));
    bytes.replace(144, 12, first);
    return bytes;
}

// The bytes with one 16-bit entry of a 'curv' tag raised.
QByteArray curveEntryRaised(QByteArray bytes, const char* signature, int entry, int by)
{
    const int at = iccTagOffset(bytes, signature) + 12 + 2 * entry;
    const int v = std::min(65535, int(qFromBigEndian<quint16>(bytes.constData() + at)) + by);
    bytes[at] = char(v >> 8);
    bytes[at + 1] = char(v);
    return bytes;
}

// The bytes with the media white point's X and Y raised by 0.01.
QByteArray whiteMoved(QByteArray bytes)
{
    for (const int at : {iccTagOffset(bytes, "wtpt") + 8, iccTagOffset(bytes, "wtpt") + 12})
        qToBigEndian<quint32>(qFromBigEndian<quint32>(bytes.constData() + at) + 655, bytes.data() + at);
    return bytes;
}

// A grey profile of Little CMS over a tabulated curve of gamma 2.2 (1024
// entries), its white D65, one entry raised by `raise` at 500.
QByteArray lcmsGrey(double version, int raise = 0, bool tabulated = true)
{
    std::vector<cmsUInt16Number> table(1024);
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = cmsUInt16Number(std::lround(65535.0 * std::pow(double(i) / 1023.0, 2.2)));
    table[500] = cmsUInt16Number(std::min(65535, table[500] + raise));
    cmsToneCurve* curve = tabulated ? cmsBuildTabulatedToneCurve16(nullptr, cmsUInt32Number(table.size()), table.data())
                                    : cmsBuildGamma(nullptr, 2.2);
    const cmsCIExyY d65{0.3127, 0.3290, 1.0};
    LcmsProfile p(cmsCreateGrayProfile(&d65, curve));
    cmsFreeToneCurve(curve);
    return lcmsBytes(p.get(), version);
}

// The judge: how far Little CMS's 16-bit conversion from the one profile
// into the other lies from its conversion from the first into itself (which
// is the identity but at the flat foot of a tabulated curve), over a grid of
// samples (every 4369th level a channel) and the greys of every level, so
// that each level of each channel goes through.
int lcmsLargestChange(const QByteArray& from, const QByteArray& to, bool gray, bool absolute)
{
    std::vector<uint16_t> in;
    for (int v = 0; v <= 65535; ++v)
        in.insert(in.end(), gray ? 1 : 3, uint16_t(v));
    for (int r = 0; !gray && r <= 65535; r += 4369)
        for (int g = 0; g <= 65535; g += 4369)
            for (int b = 0; b <= 65535; b += 4369)
                in.insert(in.end(), {uint16_t(r), uint16_t(g), uint16_t(b)});
    const auto converted = [&](const QByteArray& into, cmsUInt32Number intent, cmsUInt32Number flags) {
        LcmsProfile a = lcmsOpen(from), b = lcmsOpen(into);
        const cmsUInt32Number format = gray ? TYPE_GRAY_16 : TYPE_RGB_16;
        LcmsTransform t(cmsCreateTransform(a.get(), format, b.get(), format, intent,
                                           flags | cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE));
        std::vector<uint16_t> out;
        if (t) {
            out.resize(in.size());
            cmsDoTransform(t.get(), in.data(), out.data(), cmsUInt32Number(in.size() / (gray ? 1 : 3)));
        }
        return out;
    };
    // Relative colorimetric, and perceptual with black-point compensation
    // (the conversions' default), or absolute colorimetric.
    const std::pair<cmsUInt32Number, cmsUInt32Number> conversions[2] = {
        {absolute ? INTENT_ABSOLUTE_COLORIMETRIC : INTENT_RELATIVE_COLORIMETRIC, 0},
        {absolute ? INTENT_ABSOLUTE_COLORIMETRIC : INTENT_PERCEPTUAL, absolute ? 0 : cmsFLAGS_BLACKPOINTCOMPENSATION}};
    int worst = 0;
    for (const auto& [intent, flags] : conversions) {
        const std::vector<uint16_t> itself = converted(from, intent, flags), other = converted(to, intent, flags);
        if (itself.empty() || other.empty())
            return -1;
        for (size_t i = 0; i < in.size(); ++i)
            worst = std::max(worst, std::abs(int(itself[i]) - int(other[i])));
    }
    return worst;
}

} // namespace

// Profiles equal by content over the kinds of pairs a picture meets: the
// same bytes read twice, the same colours under another description, date,
// rendering intent or tag order, a version 2 profile and its version 4
// form, another maker's sRGB (the sRGB.icc of the colour packages, version
// 2 and the colord one of version 4, against the built-in sRGB), and truly
// other colours: one curve entry changed, another white point, another
// maker's sRGB numbers 0.0002 apart in a colorant (Little CMS's own,
// Artifex's); RGB and grey. Little CMS is the judge: one profile where its
// 16-bit conversion from the one into the other gives every sample within
// 8 steps (0.012 %) of its conversion from the one into itself, else two. (A version
// 2 display profile's media white is D50 to Little CMS, as its colorants
// are adapted: the white is compared in version 4 profiles.) Every place that asks whether two profiles are one
// asks SameProfile (the plane conversions through createCMMProcessing, the
// colour values, the view, the host bridge, the native format's colour
// records); the conversion of a plane from the one into the other is none
// for one profile (the samples stay as they are: the engine's conversion
// between two profiles of sRGB's colours moved 16-bit samples by up to 57),
// and is made for two.
TEST(ProfileMatch, ProfilesOfOneContentAreOneWhateverTheirBytesSay)
{
    LcmsProfile lcmsSrgb(cmsCreate_sRGBProfile());
    const QByteArray system = readAll(systemProfile("sRGB.icc"));
    const QByteArray colord = readAll(systemProfile("colord/sRGB.icc"));
    const QByteArray artifex = readAll(systemProfile("ghostscript/srgb.icc"));
    ASSERT_FALSE(system.isEmpty()) << "scripts/install-deps.sh installs the colour packages' profiles";
    ASSERT_FALSE(colord.isEmpty());
    ASSERT_FALSE(artifex.isEmpty());
    const QByteArray builtIn = CreateSRGBProfile()->Serialized();
    const QByteArray lcmsV2 = lcmsBytes(lcmsSrgb.get(), 2.1), lcmsV4 = lcmsBytes(lcmsSrgb.get(), 4.3);
    const QByteArray renamed = lcmsResaved(system, [](cmsHPROFILE p) {
        cmsMLU* text = cmsMLUalloc(nullptr, 1);
        cmsMLUsetASCII(text, "en", "US", "IEC 61966-2.1 Default RGB colour space - sRGB");
        cmsWriteTag(p, cmsSigProfileDescriptionTag, text);
        cmsMLUfree(text);
    });
    ASSERT_EQ(system.mid(8, 4), QByteArray("\x02\x30\0\0", 4)) << "the system's sRGB.icc is of version 2.3";
    ASSERT_EQ(colord.mid(8, 1), QByteArray("\x04", 1)) << "colord's sRGB.icc is of version 4";
    struct Case {
        const char* what;
        QByteArray a, b;
        bool gray = false, absolute = false;
    } const cases[] = {
        {"the same bytes read twice", system, system},
        {"another description, saved again by Little CMS", system, renamed},
        {"another date and rendering intent", system,
         withWord(withWord(system, 24, "\x07\xea\0\x01"), 64, "\0\0\0\2")},
        {"the tags listed in another order", system, tagsReordered(system)},
        {"versions 2 and 4 of Little CMS's sRGB", lcmsV2, lcmsV4},
        {"the built-in sRGB and the colour packages' sRGB.icc of version 2", builtIn, system},
        {"the built-in sRGB and colord's sRGB of version 4", builtIn, colord},
        {"version 2 and version 4 of sRGB by other makers", system, colord},
        {"one curve entry raised by 200", system, curveEntryRaised(system, "rTRC", 300, 200)},
        {"another media white (version 4)", colord, whiteMoved(colord), false, true},
        {"Little CMS's sRGB numbers against the built-in sRGB", builtIn, lcmsV2},
        {"Artifex's sRGB numbers against the built-in sRGB", builtIn, artifex},
        {"grey versions 2 and 4 of one curve", lcmsGrey(2.1), lcmsGrey(4.3), true},
        {"grey: one curve entry raised by 300", lcmsGrey(2.1), lcmsGrey(2.1, 300), true},
        {"grey: a table and the gamma it samples", lcmsGrey(2.1), lcmsGrey(2.1, 0, false), true},
        {"grey: another media white (version 4)", lcmsGrey(4.3), whiteMoved(lcmsGrey(4.3)), true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int change = lcmsLargestChange(c.a, c.b, c.gray, c.absolute);
        ASSERT_GE(change, 0);
        // The rows lie at 6 or below, or at 99 or above.
        ASSERT_TRUE(change <= 8 || change >= 50) << "Little CMS changes samples by " << change;
        const bool one = change <= 8;
        const cProfile::ptr_t a = profileOfBytes(c.a), b = profileOfBytes(c.b);
        ASSERT_TRUE(a && b);
        EXPECT_EQ(SameProfile(a.get(), b.get()), one) << "Little CMS changes samples by " << change;
        EXPECT_EQ(SameProfile(b.get(), a.get()), one);
        if (one) {
            EXPECT_TRUE(SameColors(*a, *b));
        }
        // A plane's conversion from the one into the other.
        using namespace Pelor::DataStorage;
        const PixelFormat format = c.gray ? PixelFormat({ChannelId::Gray}, ElementType::UInt16)
                                          : PixelFormat({ChannelId::Red, ChannelId::Green, ChannelId::Blue},
                                                        ElementType::UInt16);
        cProfile::ptr_t from = a, to = b;
        EXPECT_EQ(!createCMMProcessing(format, from, format, to, sXFormOptions{}), one);
    }
}

} // namespace ProfileMatchTestFile
