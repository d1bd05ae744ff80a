// The colour value: construction, conversion into pixel layouts, comparison,
// the settings form and drag and drop. The profile manager is process-wide;
// the test that changes the working RGB profile restores it.

#include "app/Settings.h"
#include "app/SettingsGroup.h"
#include "cmm/core/ColorMath.h"
#include "cmm/core/ToneCurve.h"
#include "cmm/manager/ManagerProfile.h"
#include "cmm/profile/BuiltinProfiles.h"
#include "cmm/values/ColorExchange.h"
#include "tests/common/TestApplication.h"

#include <QApplication>
#include <QMimeData>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

// Names of this file, apart from those of the files it is compiled with.
namespace ColorExchangeTestFile {

using namespace Pelor;
using namespace Pelor::DataStorage;
using CMM::cProfile;

namespace {

// Creates the widget application that the Qt classes used here run under. Google Test calls
// SetUp() after main has started and before the first test.
class Environment : public ::testing::Environment {
public:
    void SetUp() override { Pelor::Test::widgetApplication(); }
};

// Registration happens while this variable is initialised, which is before main runs the tests.
// Google Test takes ownership of the object, so it must not be deleted here.
const auto* environment = ::testing::AddGlobalTestEnvironment(new Environment);

// A second RGB profile (gamma 1.8, wide primaries), added to the profile
// manager whenever a case asks for it: other cases in the program may have
// reset the manager.
const cProfile::ptr_t& otherRGB()
{
    // Built on first use and then kept for the whole run. If the manager is reset and the profile
    // added again, it is the same object as before, so colours that already hold it still match by
    // pointer.
    static const cProfile::ptr_t profile = [] {
        CMM::cToneCurve c;
        const float gamma = 1.8f;
        CMM::BuildParametricCurve(c, 256, 1, &gamma);
        const CMM::cToneCurve curves[3] = {c, c, c};
        CMM::sCIExyY white;
        // Fills white with the chromaticity of about D50. The primaries below lie far from those
        // of sRGB, so equal RGB numbers mean different colours in the two profiles; the comparison
        // and storage cases depend on that.
        CMM::WhitePointFromTemp(5003, white);
        const CMM::sCIExyY primaries[3] = {{0.7347f, 0.2653f, 1}, {0.1596f, 0.8404f, 1}, {0.0366f, 0.0001f, 1}};
        return CMM::CreateVirtualRGBProfile(&white, primaries, curves);
    }();
    return profile;
}

// Adds the second profile only if the name is not there, so repeated calls leave one entry. Cases
// should reach the manager through this function, or a lookup of "+Other RGB" could run before it
// exists.
cManagerCMM_Profile* manager()
{
    cManagerCMM_Profile* m = cManagerCMM_Profile::Instance();
    if (!m->HasProfile(QStringLiteral("+Other RGB")))
        m->AddProfile(QStringLiteral("+Other RGB"), otherRGB());
    return m;
}

cProfile::ptr_t profileNamed(const char* name)
{
    return manager()->GetProfile(QString::fromLatin1(name));
}

// Without a profile argument the colour carries none, and is then read in the working RGB profile.
// Alpha is opaque unless given.
ColorExchange rgb(float r, float g, float b, float a = 1.0f, cProfile::ptr_t p = {})
{
    ColorExchange c(ColorSpace_RGB);
    c.values[0] = r, c.values[1] = g, c.values[2] = b, c.values[3] = a;
    c.profile = std::move(p);
    return c;
}

const sXFormOptions plain{0, -1, cProfile::ptr_t(), -1};

// Changes the working RGB profile by the route the settings take: one key in a temporary store,
// read back by the manager. manager() registers "+Other RGB" before the settings name it. The
// effect lasts beyond the calling test, so the caller has to set "*sRGB" again.
void setWorkingRGB(const char* name)
{
    SettingsMap store;
    SettingsGroupRW root(&store, QStringLiteral("Profiles"));
    root.setValue(QStringLiteral("Working/ColorSpace_RGB/Key"), QString::fromLatin1(name));
    manager()->LoadSettings(root);
}

} // namespace

// Alpha follows the colour channels, so its slot depends on the kind: 1 for gray, 3 for RGB and
// Lab, 4 for CMYK. The defaults differ as well: an RGB colour starts opaque, whereas gray and CMYK
// start with alpha 0, and CMYK starts as full K.
TEST(ColorExchange, Construction)
{
    const ColorExchange gray(ColorSpace_Gray);
    EXPECT_EQ(gray.colorSpace, ColorSpace_Gray);
    EXPECT_EQ(gray.extraChannel, 0);
    EXPECT_FALSE(gray.profile);
    EXPECT_EQ(gray.values[0], 0.0f);
    EXPECT_EQ(gray.values[1], 0.0f); // alpha 0
    const ColorExchange black(ColorSpace_RGB);
    EXPECT_EQ(black.values[0], 0.0f);
    EXPECT_EQ(black.values[3], 1.0f); // opaque
    const ColorExchange cmyk(ColorSpace_CMYK);
    EXPECT_EQ(cmyk.values[3], 1.0f); // K
    EXPECT_EQ(cmyk.values[4], 0.0f); // alpha

    const ColorExchange q = ColorExchange::fromQColor(QColor::fromRgbF(0.25, 0.5, 0.75, 0.125));
    EXPECT_EQ(q.colorSpace, ColorSpace_RGB);
    EXPECT_FALSE(q.profile);
    // The expected value goes through QColor too, because QColor stores 16-bit components: 0.25 is
    // kept as 16384 / 65535, slightly more than 0.25.
    EXPECT_FLOAT_EQ(q.values[0], float(QColor::fromRgbF(0.25, 0.5, 0.75).redF()));
    EXPECT_FLOAT_EQ(q.values[3], float(QColor::fromRgbF(0, 0, 0, 0.125).alphaF()));

    const ColorExchange lab = ColorExchange::fromLab(CMM::sCIELab{100, 0, 0});
    EXPECT_EQ(lab.colorSpace, ColorSpace_LAB);
    EXPECT_EQ(lab.values[0], 1.0f);
    // Neutral a and b are stored as 32768 / 65535 = 0.5000076 rather than 0.5, so the neutral
    // point falls exactly on a 16-bit step.
    EXPECT_NEAR(lab.values[1], 0.50000763f, 1e-8);
    EXPECT_NEAR(lab.values[2], 0.50000763f, 1e-8);
    EXPECT_EQ(lab.values[3], 1.0f);
}

TEST(ColorExchange, CopySharesTheProfile)
{
    const cProfile::ptr_t srgb = profileNamed("*sRGB");
    // The count is measured instead of assumed, because the manager and the local pointer already
    // hold references.
    const int before = srgb->refCount();
    {
        ColorExchange a = rgb(0.1f, 0.2f, 0.3f, 1.0f, srgb);
        ColorExchange b = a;
        EXPECT_EQ(b.profile, srgb);
        // One reference for a and one for its copy b: the profile is shared, not duplicated.
        // Temporaries made by rgb() must have released theirs by now.
        EXPECT_EQ(srgb->refCount(), before + 2);
        ColorExchange c(ColorSpace_CMYK);
        // Swapping exchanges kind, values and profile together. If only the values moved, CMYK
        // numbers could end up labelled as RGB.
        c.swap(b);
        EXPECT_EQ(c.colorSpace, ColorSpace_RGB);
        EXPECT_EQ(c.profile, srgb);
        EXPECT_EQ(b.colorSpace, ColorSpace_CMYK);
        EXPECT_FALSE(b.profile);
        EXPECT_EQ(c.values[2], 0.3f);
    }
    // Both holders are gone, so a higher count here would mean that a copy or the swap leaked a
    // reference.
    EXPECT_EQ(srgb->refCount(), before);
}

TEST(ColorExchange, LowestSetBit)
{
    // 0x201C has bits 2, 3, 4 and 13 set, so the answer is 2, and the set itself comes back
    // unchanged. An empty set gives 32, one past the highest bit; fromPixel() shows the same
    // number when it finds no channel it can use.
    EXPECT_EQ(lowestSetBit(ChannelSet(0x201C)).second, 2);
    EXPECT_EQ(lowestSetBit(ChannelSet(0x201C)).first.bits(), 0x201Cu);
    EXPECT_EQ(lowestSetBit(ChannelSet(0)).second, 32);
    EXPECT_EQ(lowestSetBit(ChannelSet(0x80000000u)).second, 31);
}

TEST(ColorExchange, PixelFormatOfEachKind)
{
    // Each bit is a channel id. RGB is bits 2 to 4, CMYK bits 5 to 8 and Lab bits 9 to 11, each
    // with alpha at bit 13; gray is bit 1 plus alpha. Indexed has bit 12 alone, without alpha.
    const struct {
        int kind;
        uint32_t bits;
    } rows[] = {{ColorSpace_Gray, 0x2002}, {ColorSpace_RGB, 0x201C}, {ColorSpace_CMYK, 0x21E0},
        {ColorSpace_LAB, 0x2E00}, {ColorSpace_Indexed, 0x1000}};
    for (const auto& r : rows) {
        const PixelFormat f = ColorExchange(r.kind).pixelFormat();
        EXPECT_EQ(f.channelSet().bits(), r.bits) << r.kind;
        EXPECT_EQ(f.commonType(), ElementType::Float);
    }
    ColorExchange mask(ColorSpace_Unknown);
    // A value of unknown kind has no fixed layout, so its format consists of the one channel named
    // by extraChannel.
    mask.extraChannel = ChannelId::Mask;
    EXPECT_EQ(mask.pixelFormat().channelSet().bits(), 1u << ChannelId::Mask);
}

TEST(ColorExchange, FromPixel)
{
    const cProfile::ptr_t srgb = profileNamed("*sRGB");
    const uint8_t rgb8[3] = {255, 0, 51};
    // The profile is taken over as passed, and integers are scaled by their maximum, so 51 becomes
    // 51 / 255 = 0.2.
    const ColorExchange a = ColorExchange::fromPixel(PixelFormat({ChannelId::Red, ChannelId::Green, ChannelId::Blue},
                                                         ElementType::UInt8),
        srgb, rgb8);
    EXPECT_EQ(a.colorSpace, ColorSpace_RGB);
    EXPECT_EQ(a.profile, srgb);
    EXPECT_FLOAT_EQ(a.values[0], 1.0f);
    EXPECT_FLOAT_EQ(a.values[2], 0.2f);
    EXPECT_EQ(a.values[3], 1.0f); // missing alpha

    // Blue, Green, Red, Alpha: slots follow the ids, not the memory order.
    const uint8_t bgra[4] = {10, 20, 30, 40};
    const ColorExchange b = ColorExchange::fromPixel(PixelFormat::BGRA8(), {}, bgra);
    EXPECT_FLOAT_EQ(b.values[0], 30 / 255.0f);
    EXPECT_FLOAT_EQ(b.values[2], 10 / 255.0f);
    EXPECT_FLOAT_EQ(b.values[3], 40 / 255.0f);

    // Only Red: green and blue 0, alpha 1.
    const uint16_t red16 = 0x8000;
    const ColorExchange r = ColorExchange::fromPixel(PixelFormat({ChannelId::Red}, ElementType::UInt16), {}, &red16);
    EXPECT_EQ(r.colorSpace, ColorSpace_RGB);
    EXPECT_FLOAT_EQ(r.values[0], 0x8000 / 65535.0f);
    EXPECT_EQ(r.values[1], 0.0f);
    EXPECT_EQ(r.values[3], 1.0f);

    // Without a pixel.
    const ColorExchange n = ColorExchange::fromPixel(PixelFormat({ChannelId::Cyan}, ElementType::Float), srgb, nullptr);
    EXPECT_EQ(n.colorSpace, ColorSpace_CMYK);
    EXPECT_EQ(n.profile, srgb);
    EXPECT_EQ(n.values[3], 1.0f);
    EXPECT_EQ(n.values[4], 0.0f);

    // Kinds by channel ids.
    const struct {
        std::initializer_list<int> ids;
        int kind;
    } kinds[] = {{{ChannelId::Gray, ChannelId::Alpha}, ColorSpace_Gray},
        {{ChannelId::L, ChannelId::B}, ColorSpace_LAB}, {{ChannelId::Indexed}, ColorSpace_Indexed},
        {{ChannelId::Gray, ChannelId::Red}, ColorSpace_Unknown}, {{ChannelId::Red, ChannelId::Cyan}, ColorSpace_Unknown},
        {{ChannelId::Black, ChannelId::Mask}, ColorSpace_CMYK}};
    for (const auto& k : kinds)
        EXPECT_EQ(ColorExchange::fromPixel(PixelFormat(k.ids, ElementType::Float), {}, nullptr).colorSpace, k.kind);

    // A non-colour channel: no profile even when one is passed.
    const uint8_t alpha = 0x80;
    // Slot 0 takes the channel's value and slot 1 is set to 1. The profile is dropped because a
    // lone alpha value has no colour to interpret.
    const ColorExchange x = ColorExchange::fromPixel(PixelFormat({ChannelId::Alpha}, ElementType::UInt8), srgb, &alpha);
    EXPECT_EQ(x.colorSpace, ColorSpace_Unknown);
    EXPECT_EQ(x.extraChannel, ChannelId::Alpha);
    EXPECT_FALSE(x.profile);
    EXPECT_FLOAT_EQ(x.values[0], 128 / 255.0f);
    EXPECT_EQ(x.values[1], 1.0f);

    // The lowest of several; none at all.
    const float two[2] = {0.25f, 0.75f};
    // The format lists VMask first, yet Selection has the lower id and wins. Its value is 0.75,
    // the second float, so the value is fetched by its place in memory and not by its rank among
    // the ids.
    const ColorExchange s = ColorExchange::fromPixel(
        PixelFormat({ChannelId::VMask, ChannelId::Selection}, ElementType::Float), {}, two);
    EXPECT_EQ(s.extraChannel, ChannelId::Selection);
    EXPECT_EQ(s.values[0], 0.75f);
    // UserType0 is not among the channels that can be picked, so nothing is read from the pixel:
    // the value stays 0 although the first float is 0.25.
    const ColorExchange none = ColorExchange::fromPixel(PixelFormat({ChannelId::UserType0}, ElementType::Float), {}, two);
    EXPECT_EQ(none.colorSpace, ColorSpace_Unknown);
    EXPECT_EQ(none.extraChannel, 32);
    EXPECT_EQ(none.values[0], 0.0f);
    EXPECT_EQ(none.values[1], 1.0f);
}

TEST(ColorExchange, ConvertToCopiesChannelsWithoutProfiles)
{
    const ColorExchange c = rgb(0.5f, 0.25f, 1.0f, 0.1f);
    uint8_t bgra[4] = {};
    // Neither side has a profile, so channels are copied by id and merely rescaled. Integers round
    // to nearest by adding a half: 0.25 * 255 + 0.5 = 64.25 gives 64.
    c.convertTo(PixelFormat::BGRA8(), {}, bgra, plain);
    EXPECT_EQ(bgra[0], 255);
    EXPECT_EQ(bgra[1], uint8_t(0.25f * 255 + 0.5f));
    EXPECT_EQ(bgra[2], uint8_t(0.5f * 255 + 0.5f));
    EXPECT_EQ(bgra[3], uint8_t(0.1f * 255 + 0.5f));

    uint16_t rgbm[4] = {};
    // The colour has no mask channel to offer, so the mask in the destination gets its maximum
    // rather than 0 or the value that stood there.
    c.convertTo(PixelFormat({ChannelId::Red, ChannelId::Green, ChannelId::Blue, ChannelId::Mask}, ElementType::UInt16),
        {}, rgbm, plain);
    EXPECT_EQ(rgbm[0], uint16_t(0.5f * 65535 + 0.5f));
    EXPECT_EQ(rgbm[2], 0xFFFF);
    EXPECT_EQ(rgbm[3], 0xFFFF);

    // A layout with only some of the value's channels and a colour id missing
    // from it.
    float out[2] = {-1, -1};
    c.convertTo(PixelFormat({ChannelId::Green, ChannelId::Alpha}, ElementType::Float), {}, out, plain);
    EXPECT_EQ(out[0], 0.25f);
    EXPECT_EQ(out[1], 0.1f);
}

TEST(ColorExchange, ConvertToConvertsBetweenProfiles)
{
    // sRGB red into Lab (working Lab profile).
    const ColorExchange red = rgb(1, 0, 0, 1, profileNamed("*sRGB"));
    float lab[4] = {};
    // The set 0x2E00 is L, a, b and alpha, so lab needs four floats.
    red.convertTo(PixelFormat(ChannelSet(0x2E00), ElementType::Float), {}, lab, plain);
    // The colour value's Lab normalisation: L/100 and (a + 128)/256; sRGB red
    // is L 54.3 in the D50-relative PCS.
    EXPECT_NEAR(lab[0] * 100, 54.3, 0.5);
    // Undoes the encoding first: a stored 0.8 would be 0.8 * 256 - 128 = 76.8. A red has a
    // strongly positive a, so this also catches swapped channels.
    EXPECT_GT(lab[1] * 256 - 128, 70);
    EXPECT_EQ(lab[3], 1.0f);

    // Into the working RGB profile and back through toQColor.
    const QColor q = red.toQColor();
    EXPECT_NEAR(q.redF(), 1.0, 0.01);
    EXPECT_NEAR(q.greenF(), 0.0, 0.01);
    EXPECT_NEAR(q.blueF(), 0.0, 0.01);

    // Same kind, same profile: a plain copy.
    ColorExchange target = rgb(0, 0, 0, 0.5f, profileNamed("*sRGB"));
    // The exact comparison below matters: a trip through 16-bit values would turn 0.3 into a
    // neighbouring step of 1 / 65535. Equal kind and profile must therefore skip the conversion,
    // and alpha is copied along, replacing the target's 0.5.
    rgb(0.3f, 0.6f, 0.9f, 0.7f, profileNamed("*sRGB")).convertToSpaceOf(target);
    EXPECT_EQ(target.values[0], 0.3f);
    EXPECT_EQ(target.values[3], 0.7f);

    // Into CMYK: dark values stay dark, alpha passes.
    ColorExchange cmyk(ColorSpace_CMYK);
    // Alpha moves from slot 3 in RGB to slot 4 in CMYK, so it has to be carried by meaning and not
    // by index.
    rgb(0, 0, 0, 0.25f, profileNamed("*sRGB")).convertToSpaceOf(cmyk);
    EXPECT_GT(cmyk.values[3], 0.5f);
    // (Extra channels travel as 16-bit working values.)
    EXPECT_NEAR(cmyk.values[4], 0.25f, 1.0f / 65535);
}

TEST(ColorExchange, NonColourValues)
{
    // Here slot 0 holds the mask value itself. Such a value has no colour, so each kind of
    // destination needs its own rule, which the steps below take one by one.
    ColorExchange mask(ColorSpace_Unknown);
    mask.extraChannel = ChannelId::Mask;
    mask.values[0] = 0.5f;

    // Gray destination: gray gets the value, alpha the maximum.
    uint8_t ga[2] = {};
    mask.convertTo(PixelFormat({ChannelId::Gray, ChannelId::Alpha}, ElementType::UInt8), {}, ga, plain);
    EXPECT_EQ(ga[0], 128);
    EXPECT_EQ(ga[1], 255);

    // No colour ids: every channel among Alpha..VMask gets the value.
    uint16_t am[3] = {1, 1, 1};
    mask.convertTo(PixelFormat({ChannelId::Alpha, ChannelId::Mask, ChannelId::UserType0}, ElementType::UInt16), {}, am,
        plain);
    EXPECT_EQ(am[0], uint16_t(0.5f * 65535 + 0.5f));
    EXPECT_EQ(am[1], am[0]);
    // UserType0 lies outside that range, so its initial 1 must remain.
    EXPECT_EQ(am[2], 1);

    // Colour destination: through a gray conversion.
    float rgbOut[3] = {};
    mask.convertTo(PixelFormat({ChannelId::Red, ChannelId::Green, ChannelId::Blue}, ElementType::Float),
        profileNamed("*sRGB"), rgbOut, plain);
    EXPECT_GT(rgbOut[0], 0.3f);
    // Equal channels within 0.01 show that the result is a neutral gray. Its level depends on the
    // gray and RGB curves involved, so only a lower bound is checked.
    EXPECT_NEAR(rgbOut[0], rgbOut[1], 0.01f);
    EXPECT_NEAR(rgbOut[1], rgbOut[2], 0.01f);

    // Between two non-colour values: the value only.
    ColorExchange other(ColorSpace_Unknown);
    other.extraChannel = ChannelId::Selection;
    // The target keeps its own channel id; were it overwritten, a selection value would silently
    // become a mask.
    mask.convertToSpaceOf(other);
    EXPECT_EQ(other.values[0], 0.5f);
    EXPECT_EQ(other.extraChannel, ChannelId::Selection);

    // Shown as a colour, the value becomes an opaque gray. The tolerance of 0.002 is just over
    // half an 8-bit step.
    const QColor q = mask.toQColor();
    EXPECT_NEAR(q.redF(), 0.5, 0.002);
    EXPECT_EQ(q.alphaF(), 1.0);
}

// The gray value goes to red, green and blue unchanged when no profile is attached, and alpha
// keeps its level instead of becoming opaque.
TEST(ColorExchange, GrayToQColorWithoutProfiles)
{
    ColorExchange g(ColorSpace_Gray);
    g.values[0] = 0.25f;
    g.values[1] = 0.5f;
    const QColor q = g.toQColor();
    EXPECT_NEAR(q.redF(), 0.25, 0.002);
    EXPECT_NEAR(q.blueF(), 0.25, 0.002);
    EXPECT_NEAR(q.alphaF(), 0.5, 0.002);
}

// The second argument of isEqual() asks to ignore alpha. Values are compared exactly, so a
// difference of 0.00001 counts and a NaN makes a colour unequal even to itself. Indexed colours do
// not equal themselves either, so a caller must not take inequality as proof of a change.
TEST(ColorExchange, IsEqual)
{
    ColorExchange i(ColorSpace_Indexed);
    EXPECT_FALSE(i.isEqual(i, false));
    EXPECT_FALSE(i.isEqual(i, true));

    const ColorExchange a = rgb(0.1f, 0.2f, 0.3f, 1.0f);
    const ColorExchange b = rgb(0.1f, 0.2f, 0.3f, 0.5f);
    EXPECT_TRUE(a.isEqual(a, false));
    EXPECT_FALSE(a.isEqual(b, false));
    EXPECT_TRUE(a.isEqual(b, true));
    EXPECT_FALSE(a.isEqual(rgb(0.1f, 0.2f, 0.30001f), true));
    ColorExchange nan = a;
    nan.values[0] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(nan.isEqual(nan, false));
    EXPECT_FALSE(a.isEqual(ColorExchange(ColorSpace_LAB), true));

    // Slots beyond the kind's do not count.
    ColorExchange g1(ColorSpace_Gray), g2(ColorSpace_Gray);
    // Slot 1 is gray's alpha and decides the first check; the 7 in slot 2 must have no effect in
    // either.
    g2.values[1] = 1.0f;
    g2.values[2] = 7.0f;
    EXPECT_FALSE(g1.isEqual(g2, false));
    EXPECT_TRUE(g1.isEqual(g2, true));

    ColorExchange m1(ColorSpace_Unknown), m2(ColorSpace_Unknown);
    m1.extraChannel = ChannelId::Mask;
    m2.extraChannel = ChannelId::Alpha;
    EXPECT_FALSE(m1.isEqual(m2, true));
    m2.extraChannel = ChannelId::Mask;
    // For a non-colour value just the channel id and slot 0 count. Slot 1 is skipped even though
    // alpha is not being ignored here.
    m2.values[1] = 3.0f;
    EXPECT_TRUE(m1.isEqual(m2, false));
}

// A colour without a profile stands for the working profile, so equality depends on the manager's
// current state. The same three numbers equal the sRGB colour first, then the other one after the
// switch, in either order of the operands.
TEST(ColorExchange, IsEqualConsultsTheWorkingProfile)
{
    const ColorExchange bare = rgb(0.1f, 0.2f, 0.3f);
    const ColorExchange srgb = rgb(0.1f, 0.2f, 0.3f, 1.0f, profileNamed("*sRGB"));
    const ColorExchange other = rgb(0.1f, 0.2f, 0.3f, 1.0f, profileNamed("+Other RGB"));
    EXPECT_TRUE(bare.isEqual(srgb, false));
    EXPECT_TRUE(srgb.isEqual(bare, false));
    EXPECT_FALSE(srgb.isEqual(other, false));
    EXPECT_FALSE(bare.isEqual(other, false));

    // The checks up to the restoring call use EXPECT, not ASSERT, so a failure does not leave the
    // test early with the wrong working profile still set.
    setWorkingRGB("+Other RGB");
    EXPECT_FALSE(bare.isEqual(srgb, false));
    EXPECT_TRUE(bare.isEqual(other, false));
    setWorkingRGB("*sRGB");
    EXPECT_TRUE(bare.isEqual(srgb, false));
}

TEST(ColorExchange, SaveColor)
{
    SettingsMap store;
    SettingsGroupRW root(&store, QStringLiteral("Tool"));
    // A leftover key in the group. Saving has to clear the group first, or channels of an earlier
    // colour would mix with the new ones.
    root.setValue(QStringLiteral("Fill/Stale"), 1);

    saveColor(root, "Fill", rgb(0.25f, 0.5f, 0.75f, 1.0f, profileNamed("*sRGB")));
    EXPECT_FALSE(store.contains(QStringLiteral("Tool/Fill/Stale")));
    // The stored numbers are part of the settings form: 0 for non-colour values, 2 for RGB, 3 for
    // CMYK, 4 for Lab. They are written out here so that renumbering the kinds is noticed before
    // old settings are misread.
    EXPECT_EQ(store.value(QStringLiteral("Tool/Fill/colorSpace")).toInt(), 2);
    EXPECT_EQ(store.value(QStringLiteral("Tool/Fill/R")).toDouble(), 0.25);
    EXPECT_EQ(store.value(QStringLiteral("Tool/Fill/B")).toDouble(), 0.75);
    // "T" holds alpha and is left out when alpha is 1, which is also what loading assumes when the
    // key is missing.
    EXPECT_FALSE(store.contains(QStringLiteral("Tool/Fill/T")));

    // Another RGB profile: stored as Lab.
    saveColor(root, "Fill", rgb(1, 1, 1, 0.5f, profileNamed("+Other RGB")));
    EXPECT_EQ(store.value(QStringLiteral("Tool/Fill/colorSpace")).toInt(), 4);
    EXPECT_TRUE(store.contains(QStringLiteral("Tool/Fill/L")));
    EXPECT_TRUE(store.contains(QStringLiteral("Tool/Fill/a")));
    EXPECT_TRUE(store.contains(QStringLiteral("Tool/Fill/b")));
    EXPECT_FALSE(store.contains(QStringLiteral("Tool/Fill/R")));
    EXPECT_NEAR(store.value(QStringLiteral("Tool/Fill/T")).toDouble(), 0.5, 1.0 / 65535);

    // Without a profile: unchanged.
    ColorExchange cmyk(ColorSpace_CMYK);
    // Sets alpha to 1, because a new CMYK colour starts with 0 and "T" would then be written.
    cmyk.values[4] = 1.0f;
    cmyk.values[0] = 0.125f;
    saveColor(root, "Ink", cmyk);
    EXPECT_EQ(store.value(QStringLiteral("Tool/Ink/colorSpace")).toInt(), 3);
    EXPECT_EQ(store.value(QStringLiteral("Tool/Ink/C")).toDouble(), 0.125);
    EXPECT_EQ(store.value(QStringLiteral("Tool/Ink/K")).toDouble(), 1.0);
    EXPECT_FALSE(store.contains(QStringLiteral("Tool/Ink/T")));

    ColorExchange mask(ColorSpace_Unknown);
    mask.extraChannel = ChannelId::Mask;
    mask.values[0] = 0.5f;
    saveColor(root, "Mask", mask);
    EXPECT_EQ(store.value(QStringLiteral("Tool/Mask/colorSpace")).toInt(), 0);
    EXPECT_EQ(store.value(QStringLiteral("Tool/Mask/Extra")).toInt(), ChannelId::Mask);
    // The single value is stored under "L", the key that also carries Lab lightness; colorSpace 0
    // and "Extra" tell the two apart.
    EXPECT_EQ(store.value(QStringLiteral("Tool/Mask/L")).toDouble(), 0.5);
    EXPECT_FALSE(store.contains(QStringLiteral("Tool/Mask/T")));
}

TEST(ColorExchange, LoadColor)
{
    SettingsMap store;
    SettingsGroupRW root(&store, QStringLiteral("Tool"));
    // Carries a profile on purpose: colours read from the store have none, so the profile shows
    // whether the fallback came back whole.
    ColorExchange fallback = rgb(0.9f, 0.8f, 0.7f, 1.0f, profileNamed("*sRGB"));

    // Round trips.
    ColorExchange gray(ColorSpace_Gray);
    gray.values[0] = 0.375f;
    gray.values[1] = 0.5f;
    saveColor(root, "Gray", gray);
    const ColorExchange g = loadColor(root, "Gray", fallback);
    EXPECT_TRUE(g.isEqual(gray, false));
    EXPECT_FALSE(g.profile);

    const ColorExchange fromSRGB = rgb(0.25f, 0.5f, 0.75f, 1.0f, profileNamed("*sRGB"));
    saveColor(root, "RGB", fromSRGB);
    // 0.25, 0.5 and 0.75 are exact in binary, so exact equality is fair after the trip through the
    // store.
    const ColorExchange r = loadColor(root, "RGB", fallback);
    EXPECT_EQ(r.colorSpace, ColorSpace_RGB);
    EXPECT_FALSE(r.profile); // never a profile
    EXPECT_EQ(r.values[1], 0.5f);
    EXPECT_EQ(r.values[3], 1.0f);

    // Missing channels read 0, missing "T" 1.
    root.setValue(QStringLiteral("Sparse/colorSpace"), 3);
    root.setValue(QStringLiteral("Sparse/M"), 0.5);
    // Loading does not start from the constructor's defaults: K reads 0 here although a new CMYK
    // colour has K 1, and alpha reads 1 where the constructor gives 0.
    const ColorExchange c = loadColor(root, "Sparse", fallback);
    EXPECT_EQ(c.colorSpace, ColorSpace_CMYK);
    EXPECT_EQ(c.values[0], 0.0f);
    EXPECT_EQ(c.values[1], 0.5f);
    EXPECT_EQ(c.values[3], 0.0f);
    EXPECT_EQ(c.values[4], 1.0f);

    ColorExchange mask(ColorSpace_Unknown);
    mask.extraChannel = ChannelId::Extra;
    mask.values[0] = 0.25f;
    saveColor(root, "Mask", mask);
    const ColorExchange m = loadColor(root, "Mask", fallback);
    EXPECT_EQ(m.colorSpace, ColorSpace_Unknown);
    EXPECT_EQ(m.extraChannel, ChannelId::Extra);
    EXPECT_EQ(m.values[0], 0.25f);

    // Defaults: VMask, Indexed, an empty group.
    root.setValue(QStringLiteral("VMask/colorSpace"), 0);
    root.setValue(QStringLiteral("VMask/Extra"), ChannelId::VMask);
    // A stored VMask value is refused although Extra, another non-colour channel, was accepted
    // above. "Nothing" was not written at all. In each case the fallback is returned with its
    // profile, which isEqual() alone would not prove, since a missing profile may count as equal.
    for (const char* name : {"VMask", "Indexed", "Nothing"}) {
        if (QLatin1String(name) == QLatin1String("Indexed"))
            root.setValue(QStringLiteral("Indexed/colorSpace"), 5);
        const ColorExchange d = loadColor(root, name, fallback);
        EXPECT_TRUE(d.isEqual(fallback, false)) << name;
        EXPECT_EQ(d.profile, fallback.profile) << name;
    }
}

TEST(ColorExchange, DragAndDrop)
{
    // The colour travels inside the mime object itself, so kind, exact floats and profile survive
    // a drop within the program.
    auto data = std::make_unique<DragAndDropColorExchange>(rgb(0.5f, 0.5f, 0.5f, 1.0f, profileNamed("*sRGB")));
    EXPECT_TRUE(data->hasFormat(QStringLiteral("application/pelor-color-drag&drop")));
    EXPECT_FALSE(data->hasFormat(QStringLiteral("text/plain")));
    // Adding text must not hide the colour format, nor the reverse: the object answers for its own
    // format and leaves the others to QMimeData.
    data->setText(QStringLiteral("x"));
    EXPECT_TRUE(data->hasFormat(QStringLiteral("text/plain")));
    const QStringList formats = data->formats();
    ASSERT_FALSE(formats.isEmpty());
    // The colour format is appended after those that QMimeData lists, so code that looks at the
    // order meets the ordinary formats first.
    EXPECT_EQ(formats.last(), "application/pelor-color-drag&drop");
    EXPECT_TRUE(formats.contains(QStringLiteral("text/plain")));
    // The full class name shows that the class has Qt meta information of its own; without it the
    // name of the base class would appear.
    EXPECT_STREQ(data->metaObject()->className(), "Pelor::DataStorage::DragAndDropColorExchange");

    // The returned pointer is not freed here, and data stays alive while it is used. Comparing the
    // profile by pointer shows that the shared object arrived, not a rebuilt copy.
    const ColorExchange* c = colorExchangeFromMimeData(data.get());
    ASSERT_TRUE(c);
    EXPECT_EQ(c->values[0], 0.5f);
    EXPECT_EQ(c->profile, profileNamed("*sRGB"));

    // Mime data from elsewhere, or none at all, gives a null pointer, so a drop handler can pass
    // on whatever it receives and test the result.
    QMimeData plainData;
    EXPECT_FALSE(colorExchangeFromMimeData(&plainData));
    EXPECT_FALSE(colorExchangeFromMimeData(nullptr));
}

} // namespace ColorExchangeTestFile
