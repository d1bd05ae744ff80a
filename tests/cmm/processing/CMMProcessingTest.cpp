/*
 * Checks the path from pixel formats to converted pixels: a PixelFormat maps to a 32-bit format
 * word, two words and two profiles set up a cXForm, and a factory wraps that transform in a
 * processing whose transform() takes a pixel count. A null processing means there is nothing to
 * run, so several tests assert on null. One sweep holds the template processings to the same bytes
 * as cDefCMMProcessing, and the Lab test pins how stored values scale to 16-bit working values and
 * back.
 */
#include "cmm/manager/ManagerProfile.h"
#include "cmm/processing/CMMProcessing.h"
#include "cmm/processing/StaticProcessing.h"
#include "cmm/core/Signature.h"
#include "cmm/profile/BuiltinProfiles.h"
#include "cmm/profile/Profile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace CMMProcessingTestFile {

using namespace Pelor;
using namespace Pelor::DataStorage;
using CMM::cProfile;
using CMM::cXForm;
using CMM::sCIExyY;
using namespace ChannelId;

namespace {

constexpr int U8 = ElementType::UInt8, U16 = ElementType::UInt16, F32 = ElementType::Float;

PixelFormat fmt(std::initializer_list<int> ids, int type)
{
    return PixelFormat(ids, type);
}

} // namespace

// Word 0 stands for a layout without a format word, such as alpha between the colours, indexed
// pixels, doubles or mixed element types. In 0x60099 the parts are model 6, one extra channel
// (0x80), three colours (0x18) and one byte per element (0x1).
TEST(CMMFormats, PixelFormatToWord)
{
    struct Case {
        PixelFormat format;
        uint32_t word;
    } const cases[] = {
        {fmt({Gray}, U8), 0x50009},
        {fmt({Red, Green, Blue}, U8), 0x60019},
        {fmt({Red, Green, Blue, Alpha}, U8), 0x60099},
        {fmt({Blue, Green, Red}, U8), 0x60419},
        {fmt({Blue, Green, Red, Alpha}, U8), 0x60C99},
        {fmt({L, A, B}, U16), 0x4001A},
        {fmt({Cyan, Magenta, Yellow, Black}, F32), 0x80020},
        {fmt({Alpha, Red, Green, Blue}, U8), 0x60899},
        {fmt({Alpha, Gray}, U8), 0x50889},
        {fmt({Red, Blue, Green}, U8), 0},
        {fmt({Red, Alpha, Green, Blue}, U8), 0},
        {fmt({Indexed}, U8), 0},
        {fmt({Red, Green, Blue, Alpha, Mask}, U8), 0x60119},
        {fmt({Red, Green, Blue}, ElementType::Double), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cmmFormatFromPixelFormat(c.format), c.word) << std::hex << c.word;
    const PixelFormat mixed({ChannelDesc{Red, U8}, ChannelDesc{Green, U8}, ChannelDesc{Blue, U16}});
    EXPECT_EQ(cmmFormatFromPixelFormat(mixed), 0u);
}

TEST(CMMFormats, WordToPixelFormat)
{
    // Two bits give the channel order: 0x800 moves the extra channel to the front, then 0x400
    // reverses the whole pixel. RGBA becomes ARGB with the first, and reversing that gives the
    // BGRA of 0x60C99; 0x400 alone gives ABGR.
    EXPECT_EQ(pixelFormatFromCMMFormat(0x60C99), fmt({Blue, Green, Red, Alpha}, U8));
    EXPECT_EQ(pixelFormatFromCMMFormat(0x60899), fmt({Alpha, Red, Green, Blue}, U8));
    EXPECT_EQ(pixelFormatFromCMMFormat(0x60499), fmt({Alpha, Blue, Green, Red}, U8));
    EXPECT_EQ(pixelFormatFromCMMFormat(0x60419), fmt({Blue, Green, Red}, U8));
    EXPECT_EQ(pixelFormatFromCMMFormat(0x4009A), fmt({L, A, B, Alpha}, U16));
    EXPECT_TRUE(pixelFormatFromCMMFormat(0x6001B).isEmpty());
    EXPECT_TRUE(pixelFormatFromCMMFormat(0x62019).isEmpty());
    // Every word that a layout maps to comes back to the same layout.
    for (uint32_t w : {0x50009u, 0x5008Au, 0x60018u, 0x60099u, 0x80021u, 0x800A2u, 0x40018u, 0x60C99u, 0x60419u})
        EXPECT_EQ(cmmFormatFromPixelFormat(pixelFormatFromCMMFormat(w)), w) << std::hex << w;
}

TEST(CMMProcessing, NoConversionNeeded)
{
    cProfile::ptr_t a, b;
    EXPECT_FALSE(createCMMProcessing(fmt({Red, Green, Blue}, U8), a, fmt({Red, Green, Blue}, U8), b, {}));
    // Equal formats leave empty handles empty, whereas the indexed case in the next test also
    // returns null but still fills the destination handle.
    EXPECT_FALSE(a);
    EXPECT_FALSE(b);
    cProfile::ptr_t srgb = CMM::CreateSRGBProfile(), same = srgb;
    EXPECT_FALSE(createCMMProcessing(fmt({Red, Green, Blue}, U8), srgb, fmt({Red, Green, Blue}, U16), same, {}));
    // Two objects of one profile (its bytes read again) are one profile:
    // nothing converts between them, a table profile's included.
    for (const cProfile::ptr_t& profile : {CMM::CreateSRGBProfile(), CMM::CreateDefaultCMYKProfile()}) {
        ASSERT_TRUE(profile);
        const QByteArray bytes = profile->Serialized();
        cProfile::ptr_t read(new cProfile);
        ASSERT_TRUE(read->LoadFromMemory(bytes.constData(), bytes.size()));
        cProfile::ptr_t from = profile;
        const PixelFormat format = profile->colorSpace == CMM::Sig("CMYK") ? fmt({Cyan, Magenta, Yellow, Black}, U16)
                                                                            : fmt({Red, Green, Blue}, U16);
        EXPECT_FALSE(createCMMProcessing(format, from, format, read, {}));
    }
}

TEST(CMMProcessing, EmptyHandlesTakeTheWorkingProfiles)
{
    // The handles are in-out arguments: an empty one receives the manager's working profile for
    // the colour space of its format, here RGB for the source and grey for the destination.
    cProfile::ptr_t a, b;
    const ProcessingPtr p = createCMMProcessing(fmt({Red, Green, Blue}, U8), a, fmt({Gray}, U8), b, {});
    ASSERT_TRUE(p);
    cManagerCMM_Profile* m = cManagerCMM_Profile::Instance();
    EXPECT_EQ(a, m->GetProfile(m->WorkingProfileName(ColorSpace_RGB)));
    EXPECT_EQ(b, m->GetProfile(m->WorkingProfileName(ColorSpace_Gray)));
    const uint8_t in[3] = {255, 255, 255};
    uint8_t out = 0;
    p->transform(in, &out, 1);
    EXPECT_GE(out, 254);

    cProfile::ptr_t c, d;
    EXPECT_FALSE(createCMMProcessing(fmt({Indexed}, U8), c, fmt({Red, Green, Blue}, U8), d, {}));
    EXPECT_TRUE(d);
}

// The decimal template arguments are format words: 393369 is 0x60099 (8-bit RGBA) and 524449 is
// 0x800A1 (8-bit CMYK with an extra channel); 393240 and 524320 are float RGB and CMYK without
// extras.
TEST(CMMProcessing, FactoryChoosesStaticOrDynamic)
{
    cProfile::ptr_t srgb = CMM::CreateSRGBProfile(), cmyk = CMM::CreateDefaultCMYKProfile();
    ASSERT_TRUE(cmyk);
    auto make = [&](uint32_t in, uint32_t out) {
        cXForm::ptr_t x(new cXForm);
        x->CreateTransform(srgb.get(), in, cmyk.get(), out, 0, 0, nullptr, 3);
        return createXFormProcessing(x);
    };
    using StaticRGBA = tDefCMMProcessing<393369, 524449>;
    using StaticFloat = tDefCMMProcessing<393240, 524320>;
    EXPECT_TRUE(dynamic_cast<StaticRGBA*>(make(393369, 524449).get()));
    // 396441 is 0x60C99, the BGRA order, for which the factory falls back to the run-time class,
    // as it does for two extras in the next check.
    EXPECT_TRUE(dynamic_cast<cDefCMMProcessing*>(make(396441, 524449).get()));
    EXPECT_TRUE(dynamic_cast<cDefCMMProcessing*>(make(0x60119, 524449).get()));
    EXPECT_TRUE(dynamic_cast<StaticFloat*>(make(393240, 524320).get()));
    EXPECT_FALSE(createXFormProcessing(cXForm::ptr_t(new cXForm)));
}

TEST(CMMProcessing, DynamicCarriesTwoExtras)
{
    // Both ends are sRGB profiles, since only the extras matter: three colour bytes and two more
    // make a five-byte pixel, whose bytes 3 and 4 must come out unchanged.
    cProfile::ptr_t srgb = CMM::CreateSRGBProfile(), adobe = CMM::CreateSRGBProfile();
    cXForm::ptr_t x(new cXForm);
    x->CreateTransform(srgb.get(), 0x60119, adobe.get(), 0x60119, 0, 0, nullptr, 3);
    const ProcessingPtr p = createXFormProcessing(x);
    const uint8_t in[5] = {10, 20, 30, 77, 99};
    uint8_t out[5] = {};
    p->transform(in, out, 1);
    EXPECT_EQ(out[3], 77);
    EXPECT_EQ(out[4], 99);
    uint8_t untouched[5] = {1, 1, 1, 1, 1};
    p->transform(in, untouched, 0);
    EXPECT_EQ(untouched[0], 1);
}

// Every static processing gives exactly what the dynamic one gives.
TEST(CMMProcessing, StaticEqualsDynamicForEveryPair)
{
    // Indexed by the colour model in a format word: 4 is Lab, 5 grey, 6 RGB and 8 CMYK. The lambda
    // below looks profiles up this way, so a word of another model needs its slot filled first.
    cProfile::ptr_t profiles[9] = {};
    profiles[5] = CMM::CreateGrayProfile(nullptr, nullptr);
    {
        const float g = 2.2f;
        CMM::cToneCurve c;
        CMM::BuildParametricCurve(c, 256, 1, &g);
        sCIExyY white;
        CMM::WhitePointFromTemp(6504, white);
        profiles[5] = CMM::CreateGrayProfile(&white, &c);
    }
    profiles[6] = CMM::CreateSRGBProfile();
    profiles[8] = CMM::CreateDefaultCMYKProfile();
    sCIExyY d50;
    CMM::XYZToxyY(CMM::D50XYZ, d50);
    profiles[4] = CMM::CreateLabProfile(&d50);
    ASSERT_TRUE(profiles[8]);
    std::mt19937 rng(3);
    int checked = 0;
    // An ASSERT in this lambda returns from the lambda only, so after a failure the loops go on
    // with the next pair and the count falls short.
    auto check = [&](uint32_t in, uint32_t out) {
        cXForm::ptr_t x(new cXForm);
        x->CreateTransform(profiles[CMM::cColorFormat(in).ColorModel()].get(), in,
            profiles[CMM::cColorFormat(out).ColorModel()].get(), out, 0, 0, nullptr, 3);
        ASSERT_TRUE(x->IsUsable()) << in << " " << out;
        const ProcessingPtr stat = createXFormProcessing(x);
        cDefCMMProcessing dyn(x);
        const int count = 300;
        std::vector<uint8_t> src(size_t(count) * size_t(CMM::cColorFormat(in).PixelSize()));
        for (auto& b : src)
            b = uint8_t(rng());
        // Size code 0 means 4-byte floats. Random bytes would include NaNs and huge numbers, so
        // they are replaced by values from -0.1 to 1.099, just past both ends of the 0 to 1 range.
        if (CMM::cColorFormat(in).SizeCode() == 0)
            for (size_t i = 0; i < src.size(); i += 4) {
                const float v = float(rng() % 1200) / 1000.0f - 0.1f;
                std::memcpy(&src[i], &v, 4);
            }
        const size_t outBytes = size_t(count) * size_t(CMM::cColorFormat(out).PixelSize());
        std::vector<uint8_t> a(outBytes), b(outBytes);
        stat->transform(src.data(), a.data(), count);
        dyn.transform(src.data(), b.data(), count);
        ASSERT_EQ(a, b) << in << " " << out;
        ++checked;
    };
    for (uint32_t in : Detail::IntegerWords)
        for (uint32_t out : Detail::IntegerWords)
            check(in, out);
    for (uint32_t in : Detail::FloatWords)
        for (uint32_t out : Detail::FloatWords)
            check(in, out);
    // Integer and float words are paired only among themselves, so the total is a sum of two
    // squares, 256 + 64. Changing the length of either list changes it.
    EXPECT_EQ(checked, 320);
}

// A stored Lab byte is multiplied by 256, so 255 becomes 65280, while the alpha byte is multiplied
// by 257, so 200 becomes 51400. Lab working values above 65280 are therefore beyond the stored
// full scale and are clamped on packing.
TEST(StorageLab, Encodings)
{
    // 8-bit Lab with alpha: 255, 128, 0, 200.
    const Detail::sInputConv in8(262297);
    const Detail::sOutputConv out8(262297);
    const uint8_t px[4] = {255, 128, 0, 200};
    uint16_t v[16] = {};
    in8.Unpack(in8, px, v);
    EXPECT_EQ(v[0], 65280);
    EXPECT_EQ(v[1], 32768);
    EXPECT_EQ(v[2], 0);
    EXPECT_EQ(v[3], 51400);
    uint8_t back[4] = {};
    out8.Pack(out8, v, back);
    EXPECT_EQ(std::memcmp(px, back, 4), 0);
    // 65408 / 256 is 255.5, which would round to 256 and no longer fit a byte; the clamp holds it
    // at 255.
    const uint16_t high[16] = {65535, 65408, 0, 0};
    out8.Pack(out8, high, back);
    EXPECT_EQ(back[0], 255);
    EXPECT_EQ(back[1], 255);

    // 16-bit.
    const Detail::sInputConv in16(262170);
    const Detail::sOutputConv out16(262170);
    const uint16_t p16[3] = {65535, 32896, 0};
    in16.Unpack(in16, reinterpret_cast<const uint8_t*>(p16), v);
    EXPECT_EQ(v[0], 65280);
    EXPECT_EQ(v[1], 32768);
    uint16_t b16[3];
    out16.Pack(out16, v, reinterpret_cast<uint8_t*>(b16));
    EXPECT_EQ(b16[0], 65535);
    EXPECT_EQ(b16[1], 32896);
    // Packing scales by 257 / 256: 65535 would overflow 16 bits and is clamped, and 32640 gives
    // 32767.5, which rounds up to 32768.
    const uint16_t aMax[3] = {0, 65535, 32640};
    out16.Pack(out16, aMax, reinterpret_cast<uint8_t*>(b16));
    EXPECT_EQ(b16[1], 65535);
    EXPECT_EQ(b16[2], 32768);
    // Exhaustive: the reciprocal multiplication is the exact division, and
    // every working value survives working -> stored -> working.
    for (uint32_t x = 0; x <= 0xFFFF; ++x)
        ASSERT_EQ(CMM::Detail::StorageLab16ToWord(uint16_t(x)), uint16_t((256 * x + 128) / 257)) << x;
    // The range ends at 0xFF00, which is stored as 65535. Higher working values clamp to that same
    // number and cannot come back.
    for (uint32_t w = 0; w <= 0xFF00; ++w)
        ASSERT_EQ(CMM::Detail::StorageLab16ToWord(CMM::Detail::WordToStorageLab16(w)), w) << w;

    // Float.
    const Detail::sInputConv inF(262168);
    const Detail::sOutputConv outF(262168);
    const float pf[3] = {1.0f, 0.5f, 0.25f};
    inF.Unpack(inF, reinterpret_cast<const uint8_t*>(pf), v);
    EXPECT_EQ(v[0], 65280);
    EXPECT_EQ(v[1], 32640);
    EXPECT_EQ(v[2], 16320);
    float bf[3];
    outF.Pack(outF, v, reinterpret_cast<uint8_t*>(bf));
    EXPECT_EQ(bf[0], 1.0f);
    EXPECT_NEAR(bf[1], 0.5, 1e-6);
    // Unpacking clamps to the 16-bit range, not to 65280: 1.5 * 65280 = 97920 ends at 65535, while
    // the negative value and the NaN end at 0.
    const float odd[3] = {1.5f, -0.1f, std::nanf("")};
    inF.Unpack(inF, reinterpret_cast<const uint8_t*>(odd), v);
    EXPECT_EQ(v[0], 65535);
    EXPECT_EQ(v[1], 0);
    EXPECT_EQ(v[2], 0);
    const uint16_t top[3] = {65535, 65281, 65280};
    outF.Pack(outF, top, reinterpret_cast<uint8_t*>(bf));
    EXPECT_EQ(bf[0], 1.0f);
    EXPECT_EQ(bf[1], 1.0f);
    EXPECT_NEAR(bf[2], 1.0, 1e-6);

    // Grey and RGB words behave as the engine's records.
    const Detail::sInputConv gray(327817);
    const uint8_t ga[2] = {7, 9};
    gray.Unpack(gray, ga, v);
    EXPECT_EQ(v[2], 7 * 257);
    EXPECT_EQ(v[3], 9 * 257);
}

TEST(CMMProcessing, QColorFromLab)
{
    // Starting from red, a call that left the colour alone would fail the green and blue checks;
    // the second call starts from white for the same effect.
    QColor c(Qt::red);
    qColorFromLab({100, 0, 0}, c, nullptr);
    EXPECT_GT(c.redF(), 0.97);
    EXPECT_GT(c.greenF(), 0.97);
    EXPECT_GT(c.blueF(), 0.97);
    qColorFromLab({53.2f, 80.1f, 67.2f}, c, nullptr);
    EXPECT_GT(c.redF(), 0.9);
    EXPECT_LT(c.greenF(), 0.2);
}

} // namespace CMMProcessingTestFile
