// The 25 texture colour converters, for every sample type: against the
// closed forms of their sample conversions run through the same transform
// (exactly), and against Little CMS with the same profiles (within 1).
// Float samples that are NaN, infinite or out of range are included.

#include "cmm/pixel/ColorFormat.h"
#include "cmm/transform/XForm.h"
#include "dataview/gpu/TextureConverters.h"
#include "tests/cmm/common/Lcms.h"
#include "tests/cmm/common/TestProfiles.h"
#include "tests/dataview/gpu/TextureTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <set>
#include <vector>

namespace TextureConvertersTestFile {

using namespace Pelor;
using namespace Pelor::GPU;
using namespace Pelor::CMM;
using namespace Pelor::CMM::Test;
using Pelor::Test::LogCapture;

namespace {

// What a source word holds.
struct Layout {
    int model;     // 4 Lab, 5 gray, 6 RGB, 8 CMYK
    int sizeCode;  // 1 8-bit, 2 16-bit, 0 float
    int colors;
    bool alpha;
    bool bgra;     // stored B, G, R, A
    int bytes() const { return sizeCode == 0 ? 4 : sizeCode; }
    int values() const { return colors + (alpha ? 1 : 0); }
};

Layout layoutOf(uint32_t word)
{
    const cColorFormat f(word);
    Layout l;
    l.model = int(f.ColorModel());
    l.sizeCode = int(f.SizeCode());
    l.colors = int(f.Colors());
    l.alpha = f.Extras() == 1;
    l.bgra = (word & 0xC00) == 0xC00;
    return l;
}

// The closed forms of the sample conversions, in double precision: a stored
// sample to the 16-bit working value.
uint16_t working(double v, int sizeCode, bool labColour)
{
    if (sizeCode == 1)
        return uint16_t(labColour ? v * 256 : v * 257);
    if (sizeCode == 2)
        return labColour ? uint16_t(std::floor(v * 65280.0 / 65535.0 + 0.5)) : uint16_t(v);
    if (std::isnan(v))
        return 0;
    const double scaled = v * (labColour ? 65280.0 : 65535.0);
    if (scaled <= 0)
        return 0;
    if (scaled >= 65535)
        return 65535;
    return uint16_t(std::floor(scaled + 0.5)); // half away from zero for positive values
}

uint8_t toByte(uint16_t w)
{
    return uint8_t(std::floor(w * 255.0 / 65535.0 + 0.5));
}

struct Profiles {
    QByteArray source, monitor;
};

Profiles profilesFor(int model)
{
    Profiles p;
    p.monitor = readAll(systemProfile("sRGB.icc"));
    switch (model) {
    case Model_RGB: p.source = readAll(systemProfile("compatibleWithAdobeRGB1998.icc")); break;
    case Model_Gray: p.source = readAll(systemProfile("Gray.icc")); break;
    case Model_CMYK: p.source = makeCmykProfile(2.1); break;
    case Model_Lab: p.source = makeLabProfile(2.1); break;
    }
    return p;
}

cmsUInt32Number lcmsWorkingType(int model)
{
    switch (model) {
    case Model_RGB: return TYPE_RGB_16;
    case Model_Gray: return TYPE_GRAY_16;
    case Model_CMYK: return TYPE_CMYK_16;
    default: return TYPE_LabV2_16;
    }
}

// Stored samples: extremes, steps and random values; for floats also NaN,
// infinities and values outside 0..1. The random a and b samples of Lab stay
// near neutral, so that most of those colours lie inside the monitor's gamut.
std::vector<double> sampleValues(const Layout& l, std::mt19937& gen, int count)
{
    std::vector<double> v;
    const int n = count * l.values();
    const double top = l.sizeCode == 1 ? 255 : l.sizeCode == 2 ? 65535 : 1;
    auto random = [&](int channel) {
        std::uniform_real_distribution<double> any(l.sizeCode == 0 ? -0.25 : 0, l.sizeCode == 0 ? 1.25 : 1);
        std::uniform_real_distribution<double> neutral(0.35, 0.65);
        const double t = l.model == Model_Lab && (channel == 1 || channel == 2) ? neutral(gen) : any(gen);
        return l.sizeCode == 0 ? double(float(t)) : std::floor(t * top + 0.5);
    };
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> fixed;
    if (l.sizeCode == 1)
        fixed = {0, 1, 127, 128, 129, 254, 255};
    else if (l.sizeCode == 2)
        fixed = {0, 1, 128, 32767, 32768, 65407, 65534, 65535};
    else
        fixed = {0, 1, 0.5, 0.25, -0.0, std::nan(""), inf, -inf, -0.5, 1.5, 1e30, -1e30, 1e-30};
    for (double x : fixed)
        for (int c = 0; c < l.values(); ++c)
            v.push_back(x);
    while (int(v.size()) < n) {
        const int channel = int(v.size() % size_t(l.values()));
        const uint32_t r = gen() % 16;
        // Floats: NaN and infinities mixed into otherwise ordinary pixels.
        if (l.sizeCode == 0 && r < 3)
            v.push_back(r == 0 ? std::nan("") : r == 1 ? inf : -inf);
        else
            v.push_back(random(channel));
    }
    v.resize(size_t(n));
    return v;
}

// The stored bytes of the samples (pixel values in working order: colours,
// then alpha; B, G, R, A layouts store the colours reversed).
std::vector<uint8_t> storeSamples(const Layout& l, const std::vector<double>& v)
{
    std::vector<uint8_t> out(v.size() * size_t(l.bytes()));
    const int k = l.values();
    for (size_t p = 0; p < v.size() / size_t(k); ++p)
        for (int i = 0; i < k; ++i) {
            const int stored = l.bgra && i < 3 ? 2 - i : i;
            uint8_t* at = &out[(p * size_t(k) + size_t(stored)) * size_t(l.bytes())];
            const double x = v[p * size_t(k) + size_t(i)];
            if (l.sizeCode == 1) {
                *at = uint8_t(x);
            } else if (l.sizeCode == 2) {
                const uint16_t s = uint16_t(x);
                std::memcpy(at, &s, 2);
            } else {
                const float f = float(x);
                std::memcpy(at, &f, 4);
            }
        }
    return out;
}

class TextureConverter : public ::testing::TestWithParam<TextureConverterPair> {};

TEST_P(TextureConverter, ClosedFormsThroughTheTransformAndLittleCMS)
{
    const TextureConverterPair pair = GetParam();
    const Layout l = layoutOf(pair.source);
    const Profiles profiles = profilesFor(l.model);
    ASSERT_FALSE(profiles.source.isEmpty());
    ASSERT_FALSE(profiles.monitor.isEmpty());
    cProfile::ptr_t source(new cProfile), monitor(new cProfile);
    ASSERT_TRUE(source->LoadFromMemory(profiles.source.constData(), profiles.source.size()));
    ASSERT_TRUE(monitor->LoadFromMemory(profiles.monitor.constData(), profiles.monitor.size()));
    // Evaluated stage by stage rather than through a precalculated grid, so
    // that Little CMS's unoptimised pipeline is a reference within 1 also
    // near the gamut's edges and in the dark tones of lookup tables.
    cXForm::ptr_t xform(new cXForm);
    xform->CreateTransform(source.get(), pair.source, monitor.get(), pair.destination, IntentRelativeColorimetric,
        NoPrecalc, nullptr, IntentRelativeColorimetric);
    ASSERT_TRUE(xform->IsUsable());
    const cProcessing::ptr_t converter = createTextureConverter(pair.source, xform);
    ASSERT_TRUE(converter);

    std::mt19937 gen(pair.source);
    const int count = 400;
    const std::vector<double> samples = sampleValues(l, gen, count);
    const std::vector<uint8_t> src = storeSamples(l, samples);
    const int outBytes = l.alpha ? 4 : 3;
    std::vector<uint8_t> ours(size_t(count * outBytes), 0xAB);
    converter->transform(src.data(), ours.data(), count);

    // The working values of the closed forms, per pixel.
    const int k = l.values();
    std::vector<uint16_t> work(size_t(count) * 4);
    std::vector<uint16_t> alphas(static_cast<size_t>(count));
    for (int p = 0; p < count; ++p) {
        for (int c = 0; c < l.colors; ++c)
            work[size_t(p * 4 + c)] = working(samples[size_t(p * k + c)], l.sizeCode, l.model == Model_Lab);
        if (l.alpha)
            alphas[size_t(p)] = working(samples[size_t(p * k + l.colors)], l.sizeCode, false);
    }

    // Little CMS from the same working values, same profiles and intent.
    LcmsProfile hIn = lcmsOpen(profiles.source), hOut = lcmsOpen(profiles.monitor);
    LcmsTransform ref(cmsCreateTransform(hIn.get(), lcmsWorkingType(l.model), hOut.get(), TYPE_RGB_DBL,
        INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE));
    ASSERT_TRUE(ref);
    std::vector<uint16_t> packed;
    for (int p = 0; p < count; ++p)
        for (int c = 0; c < l.colors; ++c)
            packed.push_back(work[size_t(p * 4 + c)]);
    std::vector<double> theirs(size_t(count * 3));
    cmsDoTransform(ref.get(), packed.data(), theirs.data(), cmsUInt32Number(count));

    // Lab colours inside the monitor's (sRGB) gamut, decided from the
    // working values: L = 100 w / 65280, a and b = w / 256 - 128 (D50).
    std::vector<bool> inGamut(static_cast<size_t>(count), true);
    if (l.model == Model_Lab)
        for (int p = 0; p < count; ++p) {
            const cmsCIELab lab{work[size_t(p * 4)] * 100.0 / 65280.0, work[size_t(p * 4 + 1)] / 256.0 - 128,
                work[size_t(p * 4 + 2)] / 256.0 - 128};
            cmsCIEXYZ xyz;
            cmsLab2XYZ(cmsD50_XYZ(), &xyz, &lab);
            const double rgb[3] = {3.1338561 * xyz.X - 1.6168667 * xyz.Y - 0.4906146 * xyz.Z,
                -0.9787684 * xyz.X + 1.9161415 * xyz.Y + 0.0334540 * xyz.Z,
                0.0719453 * xyz.X - 0.2289914 * xyz.Y + 1.4052427 * xyz.Z};
            for (double v : rgb)
                if (!(v >= 0.001 && v <= 0.999))
                    inGamut[size_t(p)] = false;
        }

    // The fast run of 8-bit words rounds through its own tables.
    const bool fast = xform->fastPath != nullptr && l.model != Model_Lab;
    LcmsProfile labProfile(cmsCreateLab4Profile(nullptr));
    LcmsTransform toLab(cmsCreateTransform(hOut.get(), TYPE_RGB_8, labProfile.get(), TYPE_Lab_DBL,
        INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE));
    ASSERT_TRUE(toLab);
    int worst = 0;
    double worstDE = 0;
    int labCompared = 0;
    for (int p = 0; p < count; ++p) {
        uint16_t in[8] = {}, out[8] = {};
        for (int c = 0; c < l.colors; ++c)
            in[c] = work[size_t(p * 4 + c)];
        if (l.colors == 1)
            in[1] = in[2] = in[0];
        xform->Transform(in, out);
        const uint8_t* o = &ours[size_t(p * outBytes)];
        for (int c = 0; c < 3; ++c) {
            // Bytes B, G, R: output channel 2 - c.
            const int channel = 2 - c;
            const int engine = toByte(out[channel]);
            const double t = theirs[size_t(p * 3 + channel)];
            const int lcms = toByte(uint16_t(std::lround(std::clamp(t, 0.0, 1.0) * 65535)));
            if (fast) {
                EXPECT_NEAR(o[c], engine, 1) << "pixel " << p << " byte " << c;
            } else {
                EXPECT_EQ(o[c], engine) << "pixel " << p << " byte " << c;
            }
            if (l.model == Model_Lab)
                continue;
            EXPECT_NEAR(o[c], lcms, 1) << "pixel " << p << " byte " << c;
            worst = std::max(worst, std::abs(o[c] - lcms));
        }
        // Lab sources go through the Lab profile's lookup table, which the
        // two engines evaluate apart by a few 8-bit units: they are compared
        // as colours, within a colour difference of 2 (about one just
        // noticeable difference). Colours outside the monitor's gamut are
        // clipped differently and are not compared.
        if (l.model == Model_Lab && inGamut[size_t(p)]) {
            const uint8_t mine[3] = {o[2], o[1], o[0]};
            uint8_t ref8[3];
            for (int c = 0; c < 3; ++c)
                ref8[c] = toByte(uint16_t(std::lround(std::clamp(theirs[size_t(p * 3 + c)], 0.0, 1.0) * 65535)));
            cmsCIELab a, b;
            cmsDoTransform(toLab.get(), mine, &a, 1);
            cmsDoTransform(toLab.get(), ref8, &b, 1);
            const double dE = cmsDeltaE(&a, &b);
            EXPECT_LE(dE, 2.0) << "pixel " << p;
            worstDE = std::max(worstDE, dE);
            ++labCompared;
        }
        if (l.alpha) {
            EXPECT_EQ(o[3], toByte(alphas[size_t(p)])) << "pixel " << p << " alpha";
        }
    }
    if (l.model == Model_Lab) {
        EXPECT_GE(labCompared, 40) << "too few Lab colours inside the gamut";
    }
    RecordProperty("largest difference to Little CMS", worst);
    RecordProperty("largest colour difference to Little CMS", std::to_string(worstDE));
}

std::string pairName(const ::testing::TestParamInfo<TextureConverterPair>& info)
{
    return "word" + std::to_string(info.param.source);
}

INSTANTIATE_TEST_SUITE_P(All, TextureConverter, ::testing::ValuesIn(TextureConverterPairs), pairName);

TEST(TextureConverterTable, EverySampleTypeOfEveryModelWithAndWithoutAlpha)
{
    std::set<uint32_t> expected;
    for (int model : {Model_Lab, Model_Gray, Model_RGB, Model_CMYK})
        for (int size : {0, 1, 2})
            for (int extras : {0, 1}) {
                const int colors = model == Model_Gray ? 1 : model == Model_CMYK ? 4 : 3;
                expected.insert(MakeColorFormat(model, size, colors, extras));
            }
    expected.insert(MakeColorFormat(Model_RGB, 1, 3, 1, true, true));
    std::set<uint32_t> table;
    for (const TextureConverterPair& p : TextureConverterPairs) {
        table.insert(p.source);
        EXPECT_EQ(p.destination, cColorFormat(p.source).Extras() ? TextureWordBGRA8 : TextureWordBGR8) << p.source;
        EXPECT_EQ(textureConverterDestination(p.source), p.destination);
    }
    EXPECT_EQ(table, expected);
    EXPECT_EQ(TextureWordBGRA8, MakeColorFormat(Model_RGB, 1, 3, 1, true, true));
    EXPECT_EQ(TextureWordBGR8, MakeColorFormat(Model_RGB, 1, 3, 0, true));
}

TEST(TextureConverterTable, UnknownWordsAndUnfitTransformsAreRefused)
{
    const QByteArray srgbBytes = readAll(systemProfile("sRGB.icc"));
    ASSERT_FALSE(srgbBytes.isEmpty());
    cProfile::ptr_t srgb(new cProfile);
    ASSERT_TRUE(srgb->LoadFromMemory(srgbBytes.constData(), srgbBytes.size()));
    cXForm::ptr_t rgb(new cXForm);
    rgb->CreateTransform(srgb.get(), 393241, srgb.get(), TextureWordBGR8, IntentRelativeColorimetric, 0, nullptr,
        IntentRelativeColorimetric);
    ASSERT_TRUE(rgb->IsUsable());
    {
        LogCapture log;
        EXPECT_FALSE(createTextureConverter(MakeColorFormat(Model_RGB, 1, 3, 0, true), rgb));
        EXPECT_FALSE(createTextureConverter(0, rgb));
        EXPECT_EQ(textureConverterDestination(0), 0u);
        EXPECT_EQ(log.count("No texture converter"), 2);
    }
    {
        LogCapture log;
        EXPECT_FALSE(createTextureConverter(393241, cXForm::ptr_t()));
        EXPECT_FALSE(createTextureConverter(393241, cXForm::ptr_t(new cXForm)));
        // A transform from another colour model.
        EXPECT_FALSE(createTextureConverter(524321, rgb));
        EXPECT_EQ(log.messages().size(), 3);
    }
    EXPECT_TRUE(createTextureConverter(393241, rgb));
}

} // namespace

} // namespace TextureConvertersTestFile
