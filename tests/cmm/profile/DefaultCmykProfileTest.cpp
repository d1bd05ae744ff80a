/*
 * Tests the built-in CMYK profile from three sides: its bytes against a fresh run of the
 * generator, its colours against the measured patches with Little CMS as an independent reader,
 * and its header, tags and sRGB conversion through the library's own code. The two tests that need
 * the measurement file skip when it is absent, while the others run from the resource alone.
 */
#include "cmm/pixel/ColorFormat.h"
#include "cmm/pixel/Processing.h"
#include "cmm/profile/BuiltinProfiles.h"
#include "cmm/transform/XForm.h"
#include "tests/cmm/common/Lcms.h"
#include "tools/cmm/CmykCharacterization.h"

#include <QBuffer>
#include <gtest/gtest.h>

// Names of this file, apart from those of the files it is compiled with.
namespace DefaultCmykProfileTestFile {

using namespace Pelor::CMM;
using namespace Pelor::CMM::Test;

namespace {

const QString Ti3 = QStringLiteral("/usr/share/color/icc/FOGRA39L.ti3");

} // namespace

// The committed resource is what the generator makes from the data.
TEST(DefaultCmykProfile, GeneratorReproducesTheCommittedProfile)
{
    if (!QFile::exists(Ti3))
        GTEST_SKIP() << "no FOGRA39L.ti3";
    QString error;
    const auto patches = Tools::ReadTi3(Ti3, error);
    ASSERT_EQ(patches.size(), 1617u) << error.toStdString();
    cProfile::ptr_t made = Tools::MakeCmykProfile(patches);
    ASSERT_TRUE(made);
    QBuffer buffer;
    ASSERT_TRUE(made->SaveToDevice(&buffer));
    // Comparing inside EXPECT_TRUE makes a failure print the short message instead of both byte
    // arrays.
    EXPECT_TRUE(buffer.data() == readAll(QStringLiteral(PELOR_CMYK_RESOURCE)))
        << "resources/profiles/cmyk.icc is out of date";
}

TEST(DefaultCmykProfile, LoadsFromTheResource)
{
    cProfile::ptr_t p = CreateDefaultCMYKProfile();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->deviceClass, Sig("prtr"));
    EXPECT_EQ(p->colorSpace, Sig("CMYK"));
    EXPECT_EQ(p->pcs, Sig("Lab "));
    EXPECT_EQ(p->version, 0x02100000u);
    EXPECT_EQ(*p->Tag<QString>(Sig("dmdd")), "CMYK built-in");
    EXPECT_FALSE(p->Tag<QString>(Sig("desc"))->isEmpty());
    // Sig takes a reference to an array of five characters, and the loop variable is only a
    // pointer, hence the cast. It holds only for names of exactly four characters plus the
    // terminator.
    for (const char* tag : {"A2B0", "A2B1", "A2B2", "B2A0", "B2A1", "B2A2"})
        EXPECT_EQ(p->Tag<cLUT>(Sig(reinterpret_cast<const char(&)[5]>(*tag)))->tagType, Sig("mft2")) << tag;
    EXPECT_EQ(p->Tag<cLUT>(Sig("gamt"))->tagType, Sig("mft1"));
    EXPECT_TRUE(p->HasTag(Sig("cprt")));
    EXPECT_TRUE(p->HasTag(Sig("wtpt")));
}

// The profile reproduces the measurements it was made from, read by Little
// CMS (absolute colorimetric, so the paper colour counts).
TEST(DefaultCmykProfile, MatchesTheMeasurements)
{
    if (!QFile::exists(Ti3))
        GTEST_SKIP() << "no FOGRA39L.ti3";
    QString error;
    const auto patches = Tools::ReadTi3(Ti3, error);
    LcmsProfile h = lcmsOpen(readAll(QStringLiteral(PELOR_CMYK_RESOURCE)));
    ASSERT_TRUE(h);
    LcmsProfile lab(cmsCreateLab4Profile(nullptr));
    // Without optimization Little CMS evaluates the profile's own tables instead of a resampled
    // copy, so the differences measured below belong to the profile.
    LcmsTransform t(
        cmsCreateTransform(h.get(), TYPE_CMYK_DBL, lab.get(), TYPE_Lab_DBL, INTENT_ABSOLUTE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE));
    double sum = 0;
    for (const auto& p : patches) {
        // The patches hold ink as fractions, while TYPE_CMYK_DBL expects percentages: 0.4 becomes
        // 40.
        const double cmyk[4] = {p.cmyk[0] * 100, p.cmyk[1] * 100, p.cmyk[2] * 100, p.cmyk[3] * 100};
        cmsCIELab out, ref;
        cmsDoTransform(t.get(), cmyk, &out, 1);
        const cmsCIEXYZ xyz{p.xyz[0], p.xyz[1], p.xyz[2]};
        cmsXYZ2Lab(cmsD50_XYZ(), &ref, &xyz);
        const double d = cmsDeltaE(&out, &ref);
        sum += d;
        EXPECT_LE(d, 8.0) << p.cmyk[0] << " " << p.cmyk[1] << " " << p.cmyk[2] << " " << p.cmyk[3];
    }
    // The average is held much tighter than the limit of 8 for a single patch. With no patches it
    // would be 0 / 0, a NaN, which fails this comparison too.
    EXPECT_LE(sum / double(patches.size()), 1.0);
}

TEST(DefaultCmykProfile, ConvertsWhiteBlackAndGrey)
{
    cProfile::ptr_t cmyk = CreateDefaultCMYKProfile(), srgb = CreateSRGBProfile();
    ASSERT_TRUE(cmyk);
    cXForm x;
    x.CreateTransform(srgb.get(), MakeColorFormat(Model_RGB, 1, 3), cmyk.get(), MakeColorFormat(Model_CMYK, 1, 4), 1, 0,
        nullptr, 3);
    ASSERT_TRUE(x.IsUsable());
    cInternalProcessing p(x);
    const uint8_t in[9] = {255, 255, 255, 0, 0, 0, 128, 128, 128};
    // Three pixels of four inks: white fills bytes 0 to 3, black 4 to 7 and grey 8 to 11.
    uint8_t out[12];
    p.transform(in, out, 3);
    EXPECT_EQ(out[0] + out[1] + out[2] + out[3], 0) << "white is no ink";
    EXPECT_GT(out[7], 200) << "black uses the black ink";
    // Full ink is 255, so the four inks together may reach 300 percent, 765, plus one step of
    // tolerance.
    EXPECT_LE(out[4] + out[5] + out[6] + out[7], 3 * 255 + 1) << "within the ink limit";
    EXPECT_NEAR(out[8], out[9], 40) << "grey is balanced";
}

} // namespace DefaultCmykProfileTestFile
