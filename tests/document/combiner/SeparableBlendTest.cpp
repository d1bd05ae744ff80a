// The separable blend functions: which family each mode runs per colour
// model (the CMYK duals, the inverted flag, the additive centred operation on
// Lab A and B), read through the results against the compositing model with
// the closed forms of the blend terms; the contract every function keeps
// (skipped channels, the alpha step, offsets, in-place destinations, refused
// types); Dissolve and the alpha step on the real operations; and, once the
// families are bound, the public functions against the closed forms of the
// PDF and W3C compositing specifications.

#include "datastorage/core/Region.h"
#include "datastorage/processing/TileDrivers.h"
#include "document/combiner/BlendFunction.h"
#include "document/combiner/BlendOperations.h"
#include "document/combiner/BlendRouting.h"
#include "document/combiner/SeparableBlend.h"
#include "tests/document/combiner/BlendTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

// Names of this file, apart from those of the files it is compiled with.
namespace SeparableBlendTestFile {

using namespace Pelor;
using namespace Pelor::DataStorage;
using namespace Pelor::Document;
using namespace Pelor::Document::Test;
using Pelor::Document::Detail::SeparableBlend;

namespace {

constexpr ChannelSet kRgbA{0x201Cu};
constexpr ChannelSet kCmykA{0x21E0u};
constexpr ChannelSet kLabA{0x2E00u};
constexpr ChannelSet kGrayA{0x2002u};

// The rows of the routing table: family without and with a CMYK backdrop,
// inverted over CMYK, Lab A and B by the additive centred family.
struct RouteRow {
    int mode;
    BlendFunction function;
    BlendFamily family;
    BlendFamily cmykFamily;
    bool invertedOnCmyk;
    bool plusAb;
};

using F = BlendFamily;
const RouteRow kRoutes[] = {
    {2, &CmbFn_Normal, F::Blend, F::Blend, false, false},
    {10, &CmbFn_Darken, F::Darken, F::Lighten, false, true},
    {11, &CmbFn_Multiply, F::Multiply, F::Screen, false, true},
    {12, &CmbFn_ColorBurn, F::ColorBurn, F::ColorDodge, false, true},
    {13, &CmbFn_LinearBurn, F::LinearBurn, F::LinearBurn, true, true},
    {20, &CmbFn_Lighten, F::Lighten, F::Darken, false, true},
    {21, &CmbFn_Screen, F::Screen, F::Multiply, false, true},
    {22, &CmbFn_ColorDodge, F::ColorDodge, F::ColorBurn, false, true},
    {23, &CmbFn_LinearDodge, F::Plus, F::Plus, true, true},
    {30, &CmbFn_Overlay, F::Overlay, F::Overlay, false, false},
    {31, &CmbFn_SoftLight, F::SoftLight, F::SoftLight, true, false},
    {32, &CmbFn_HardLight, F::HardLight, F::HardLight, false, false},
    {33, &CmbFn_LinearLight, F::LinearLight, F::LinearLight, false, false},
    {34, &CmbFn_VividLight, F::VividLight, F::VividLight, false, false},
    {35, &CmbFn_PinLight, F::PinLight, F::PinLight, false, false},
    {36, &CmbFn_HardMix, F::HardMix, F::HardMix, false, false},
    {40, &CmbFn_Difference, F::Difference, F::Difference, true, false},
    {41, &CmbFn_Exclusion, F::Exclusion, F::Exclusion, true, false},
    {42, &CmbFn_Subtract, F::Subtract, F::Subtract, true, false},
    {43, &CmbFn_Divide, F::Divide, F::Divide, true, false},
};

struct Model {
    const char* name;
    ChannelSet set;
    bool cmyk;
};
const Model kModels[] = {{"RGB", kRgbA, false}, {"CMYK", kCmykA, true}, {"Lab", kLabA, false}, {"Gray", kGrayA, false}};

// Expected raw destination samples of one colour channel.
std::vector<double> expectedChannel(const RouteRow& row, const Model& model, int id, const PixelPlane& backdrop,
                                    const PixelPlane& source, float opacity, int outType)
{
    BlendFamily family = model.cmyk ? row.cmykFamily : row.family;
    if (row.plusAb && (id == ChannelId::A || id == ChannelId::B))
        family = BlendFamily::PlusAb;
    const bool inverted = row.invertedOnCmyk && model.cmyk;
    const int bt = backdrop.colorType();
    const int st = source.colorType();
    const std::vector<double> x1 = samplesOf(backdrop, id);
    const std::vector<double> a1 = samplesOf(backdrop, ChannelId::Alpha);
    const std::vector<double> x2 = samplesOf(source, id);
    const std::vector<double> a2 = samplesOf(source, ChannelId::Alpha);
    std::vector<double> out(x1.size());
    for (size_t i = 0; i < out.size(); ++i) {
        double b = unitOf(bt, x1[i]);
        double s = unitOf(st, x2[i]);
        if (inverted) {
            b = 1.0 - b;
            s = 1.0 - s;
        }
        double v = compositeUnit(b, unitOf(bt, a1[i]), s, unitOf(st, a2[i]), opacity, separableTerm(family, b, s));
        if (inverted)
            v = 1.0 - v;
        out[i] = storeAs(outType, v);
    }
    return out;
}

struct TypeCase {
    int backdrop;
    int source;
};

class SeparableRouting : public ::testing::TestWithParam<std::tuple<RouteRow, TypeCase>> {
};

TEST_P(SeparableRouting, EachModelRunsTheFamilyOfItsRow)
{
    const RouteRow& row = std::get<0>(GetParam());
    const TypeCase types = std::get<1>(GetParam());
    const ISize size(70, 5);
    const Region region{IRect(size)};
    for (const Model& model : kModels) {
        SCOPED_TRACE(model.name);
        const PixelPlane backdrop = randomPlane(model.set, types.backdrop, size, 7u + row.mode);
        const PixelPlane source = randomPlane(model.set, types.source, size, 99u + row.mode);
        PixelPlane out(backdrop);
        const float opacity = 0.75f;
        const ChannelSet channels = model.set;
        operationLog().take();
        SeparableBlend(row.mode, standInOperations(), out, region, &channels, backdrop,
                       backdrop.channel(ChannelId::Alpha), source, opacity,
                       source.channel(ChannelId::Alpha), nullptr, nullptr, nullptr);
        for (int id = 1; id <= 12; ++id) {
            if (!model.set.contains(id))
                continue;
            SCOPED_TRACE(id);
            EXPECT_EQ(samplesOf(out, id), expectedChannel(row, model, id, backdrop, source, opacity, types.backdrop));
        }
        // One operation, and a second one for Lab A and B where the row says.
        const std::vector<OperationRecord> made = operationLog().take();
        const bool second = row.plusAb && model.set.contains(ChannelId::A);
        ASSERT_EQ(made.size(), second ? 2u : 1u);
        for (const OperationRecord& r : made) {
            EXPECT_EQ(r.opacity, opacity);
            EXPECT_EQ(r.types[0], types.backdrop);
            EXPECT_EQ(r.types[1], types.backdrop);
            EXPECT_EQ(r.types[2], types.backdrop);
            EXPECT_EQ(r.types[3], types.source);
            EXPECT_EQ(r.types[4], types.source);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, SeparableRouting,
                         ::testing::Combine(::testing::ValuesIn(kRoutes),
                                            ::testing::Values(TypeCase{-1, -1}, TypeCase{-2, -1}, TypeCase{-3, -2},
                                                              TypeCase{-1, -3})),
                         [](const auto& info) {
                             const TypeCase t = std::get<1>(info.param);
                             return "Mode" + std::to_string(std::get<0>(info.param).mode) + "_" +
                                    std::to_string(-t.backdrop) + std::to_string(-t.source);
                         });

TEST(SeparableRouting, OnlyTheSeparableFamilyModesHaveARoute)
{
    for (int id = -1; id < 70; ++id) {
        const bool routed = id == 2 || (id >= 10 && id <= 13) || (id >= 20 && id <= 23) || (id >= 30 && id <= 36) ||
                            (id >= 40 && id <= 43);
        EXPECT_EQ(blendRoute(id).family != BlendFamily::None, routed) << id;
    }
}

TEST(SeparableRouting, PlusAbIsMadeOnlyWhenTheRequestNamesAOrB)
{
    const ISize size(8, 8);
    const PixelPlane backdrop = randomPlane(kLabA, -1, size, 1);
    const PixelPlane source = randomPlane(kLabA, -1, size, 2);
    for (ChannelSet channels : {ChannelSet(0x2200u), ChannelSet(0x2600u), ChannelSet(0x0800u)}) {
        PixelPlane out(backdrop);
        operationLog().take();
        SeparableBlend(11, standInOperations(), out, Region(IRect(size)), &channels, backdrop,
                       backdrop.channel(13), source, 1.0f, source.channel(13), nullptr, nullptr, nullptr);
        const size_t expected = (channels.bits() & 0xC00u) ? 2u : 1u;
        EXPECT_EQ(operationLog().take().size(), expected) << channels.bits();
    }
}

TEST(CmykBackdrop, NeedsAnInkAndNoOtherColourModel)
{
    struct Row {
        ChannelSet set;
        bool cmyk;
    };
    const Row rows[] = {
        {0x21E0u, true},   // C, M, Y, K, Alpha
        {0x0100u, true},   // Black alone
        {0x00A0u, true},   // Cyan and Yellow
        {0x01FCu, false},  // RGB and CMYK together
        {0x0102u, false},  // Gray and Black
        {0x1100u, false},  // Indexed and Black
        {0x0300u, false},  // Black and L
        {0x2000u, false},  // Alpha only
        {0x201Cu, false},  // RGB
        {0x1C0000u, false} // user channels only
    };
    for (const Row& row : rows) {
        const PixelPlane plane(row.set, -1, ISize(4, 4));
        EXPECT_EQ(isCmykBackdrop(plane), row.cmyk) << std::hex << row.set.bits();
    }
}

// --- The contract of every blend function -------------------------------

struct ContractFixture : ::testing::Test {
    ISize size{67, 66};
    PixelPlane backdrop = randomPlane(kRgbA, -1, size, 11);
    PixelPlane source = randomPlane(kRgbA, -1, size, 12);
    Region region{IRect(size)};

    void blend(PixelPlane& out, ChannelSet channels, float opacity, const PixelPlane& src, const IPoint* sourceAt,
               const IPoint* alphaAt)
    {
        SeparableBlend(11, standInOperations(), out, region, &channels, backdrop, backdrop.channel(13), src,
                       opacity, src.channel(13), sourceAt, alphaAt, nullptr);
    }
};

TEST_F(ContractFixture, ChannelsOutsideTheRequestOrMissingInAPlaneKeepTheirSamples)
{
    PixelPlane src(source);
    src.removeChannel(ChannelId::Blue);
    PixelPlane out(backdrop);
    blend(out, 0x000Cu, 1.0f, src, nullptr, nullptr); // Red, Green; no Alpha
    EXPECT_NE(samplesOf(out, ChannelId::Red), samplesOf(backdrop, ChannelId::Red));
    EXPECT_EQ(samplesOf(out, ChannelId::Blue), samplesOf(backdrop, ChannelId::Blue));
    EXPECT_EQ(samplesOf(out, ChannelId::Alpha), samplesOf(backdrop, ChannelId::Alpha));

    PixelPlane out2(backdrop);
    blend(out2, 0x201Cu, 1.0f, src, nullptr, nullptr); // Blue requested, but the source lacks it
    EXPECT_EQ(samplesOf(out2, ChannelId::Blue), samplesOf(backdrop, ChannelId::Blue));
}

TEST_F(ContractFixture, AlphaAloneComposesOnlyTheAlpha)
{
    PixelPlane out(backdrop);
    blend(out, 0x2000u, 0.5f, source, nullptr, nullptr);
    for (int id : {2, 3, 4})
        EXPECT_EQ(samplesOf(out, id), samplesOf(backdrop, id));
    EXPECT_NE(samplesOf(out, 13), samplesOf(backdrop, 13));
}

TEST_F(ContractFixture, InPlaceEqualsSeparateDestination)
{
    PixelPlane separate(kRgbA, -1, size);
    SeparableBlend(11, standInOperations(), separate, region, &kRgbA, backdrop, backdrop.channel(13), source,
                   0.6f, source.channel(13), nullptr, nullptr, nullptr);
    PixelPlane inPlace(backdrop);
    const DataChannel* alphaBefore = inPlace.channel(13);
    SeparableBlend(11, standInOperations(), inPlace, region, &kRgbA, inPlace, alphaBefore, source, 0.6f,
                   source.channel(13), nullptr, nullptr, nullptr);
    // The source as destination, as the scene graph's direct call passes it.
    PixelPlane intoSource(source);
    SeparableBlend(11, standInOperations(), intoSource, region, &kRgbA, backdrop, backdrop.channel(13),
                   intoSource, 0.6f, intoSource.channel(13), nullptr, nullptr, nullptr);
    for (int id : {2, 3, 4, 13}) {
        EXPECT_EQ(samplesOf(inPlace, id), samplesOf(separate, id)) << id;
        EXPECT_EQ(samplesOf(intoSource, id), samplesOf(separate, id)) << id;
    }
}

TEST_F(ContractFixture, SourceAndAlphaAreReadAtTheirOwnOffsets)
{
    const IPoint sourceAt(5, 3);
    const IPoint alphaAt(0, 0);
    region = Region(IRect(5, 3, size.w, size.h));
    PixelPlane out(backdrop);
    blend(out, kRgbA, 1.0f, source, &sourceAt, &alphaAt);
    // The same blend with the source's colour moved by hand.
    PixelPlane moved(source);
    for (int id : {2, 3, 4}) {
        const std::vector<double> s = samplesOf(source, id);
        std::vector<double> m(s.size(), 0.0);
        for (int y = 3; y < size.h; ++y)
            for (int x = 5; x < size.w; ++x)
                m[size_t(y) * size.w + x] = s[size_t(y - 3) * size.w + (x - 5)];
        setSamples(moved, id, m);
    }
    PixelPlane expected(backdrop);
    blend(expected, kRgbA, 1.0f, moved, nullptr, nullptr);
    for (int id : {2, 3, 4, 13})
        EXPECT_EQ(samplesOf(out, id), samplesOf(expected, id)) << id;
}

TEST_F(ContractFixture, RefusedTypesAndArgumentsLeaveTheDestinationUntouched)
{
    const auto untouched = [&](PixelPlane& out) {
        for (int id : {2, 3, 4, 13})
            EXPECT_EQ(samplesOf(out, id), samplesOf(backdrop, id)) << id;
    };
    // A backdrop whose alpha is of another type than its colours.
    PixelPlane mixed(backdrop);
    mixed.addChannel(13, -2);
    PixelPlane out(backdrop);
    SeparableBlend(11, standInOperations(), out, region, &kRgbA, mixed, mixed.channel(13), source, 1.0f,
                   source.channel(13), nullptr, nullptr, nullptr);
    untouched(out);
    // A family that cannot be made for the types.
    BlendOperations none = standInOperations();
    none.createFamily = [](BlendFamily, int, int, int, int, int) { return BlendOperations::ptr_t(); };
    SeparableBlend(11, none, out, region, &kRgbA, backdrop, backdrop.channel(13), source, 1.0f,
                   source.channel(13), nullptr, nullptr, nullptr);
    untouched(out);
    // No alpha, no channel set.
    SeparableBlend(11, standInOperations(), out, region, &kRgbA, backdrop, nullptr, source, 1.0f,
                   source.channel(13), nullptr, nullptr, nullptr);
    SeparableBlend(11, standInOperations(), out, region, nullptr, backdrop, backdrop.channel(13), source,
                   1.0f, source.channel(13), nullptr, nullptr, nullptr);
    CmbFn_Dissolve(out, region, &kRgbA, backdrop, backdrop.channel(13), source, 1.0f, nullptr, nullptr, nullptr,
                   nullptr);
    untouched(out);
}

// --- The alpha step and Dissolve, on the real operations -----------------

// Every pair of 8-bit alphas at several opacities against the union in
// double precision; out-of-range and NaN opacities count as clamped.
TEST(BlendAlphaChannel, UnionOfEveryEightBitPairMatchesTheClosedForm)
{
    const ISize size(256, 256);
    PixelPlane out(ChannelSet(0x2000u), -1, size);
    DataChannel a1(size, -1);
    DataChannel a2(size, -1);
    std::vector<double> r1(65536);
    std::vector<double> r2(65536);
    for (int i = 0; i < 65536; ++i) {
        r1[i] = i % 256;
        r2[i] = i / 256;
    }
    setSamples(a1, r1);
    setSamples(a2, r2);
    const ChannelSet alpha(0x2000u);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (float opacity : {1.0f, 0.5f, 0.0f, 0.3f, 1.7f, -0.5f, nan}) {
        SCOPED_TRACE(opacity);
        const ProcessingSource src{&a2, IPoint()};
        BlendAlphaChannel(out, Region(IRect(size)), &alpha, a1, &src, opacity);
        const double o = opacity > 0.0f ? std::min(opacity, 1.0f) : 0.0;
        const std::vector<double> got = samplesOf(out, 13);
        for (int i = 0; i < 65536; i += 1) {
            const double p = r1[i] / 255.0;
            const double q = r2[i] / 255.0 * o;
            const double expected = (p + q - p * q) * 255.0;
            ASSERT_NEAR(got[i], expected, 1.0) << r1[i] << " " << r2[i];
        }
        if (o == 0.0) {
            EXPECT_EQ(got, r1);
        }
    }
}

TEST(BlendAlphaChannel, SetWithoutAlphaChangesNothing)
{
    const ISize size(10, 10);
    PixelPlane out = randomPlane(kRgbA, -2, size, 3);
    const PixelPlane before(out);
    DataChannel a(size, -2);
    const ProcessingSource src{&a, IPoint()};
    const ChannelSet rgb(0x1Cu);
    BlendAlphaChannel(out, Region(IRect(size)), &rgb, *before.channel(13), &src, 1.0f);
    EXPECT_EQ(out.channel(13), before.channel(13));
}

TEST(Dissolve, CopiesSourceColourWhereItsAlphaIsSetAndUnitesTheAlpha)
{
    const ISize size(70, 9);
    for (int type : {-1, -2, -3}) {
        SCOPED_TRACE(type);
        const PixelPlane backdrop = randomPlane(kRgbA, type, size, 21);
        PixelPlane source = randomPlane(kRgbA, type, size, 22);
        const Region region{IRect(size)};
        // A dissolved alpha: zero or full.
        std::vector<double> mask(size_t(size.w) * size.h);
        for (size_t i = 0; i < mask.size(); ++i)
            mask[i] = (i * 7919 % 3) ? fullOf(type) : 0.0;
        setSamples(source, 13, mask);
        for (float opacity : {1.0f, 0.0f}) {
            PixelPlane out(backdrop);
            CmbFn_Dissolve(out, region, &kRgbA, backdrop, backdrop.channel(13), source, opacity, source.channel(13),
                           nullptr, nullptr, nullptr);
            for (int id : {2, 3, 4}) {
                const std::vector<double> b = samplesOf(backdrop, id);
                const std::vector<double> s = samplesOf(source, id);
                const std::vector<double> got = samplesOf(out, id);
                for (size_t i = 0; i < got.size(); ++i)
                    ASSERT_EQ(got[i], mask[i] != 0.0 ? s[i] : b[i]) << i;
            }
            // The union: full where the mask is set (at opacity 1), the
            // backdrop's alpha elsewhere.
            const std::vector<double> a1 = samplesOf(backdrop, 13);
            const std::vector<double> a = samplesOf(out, 13);
            for (size_t i = 0; i < a.size(); ++i)
                ASSERT_NEAR(a[i], opacity == 1.0f && mask[i] != 0.0 ? fullOf(type) : a1[i], 1e-6) << i;
        }
        // All zero: nothing changes; all full: the source everywhere.
        setSamples(source, 13, std::vector<double>(mask.size(), 0.0));
        PixelPlane out(backdrop);
        CmbFn_Dissolve(out, region, &kRgbA, backdrop, backdrop.channel(13), source, 1.0f, source.channel(13),
                       nullptr, nullptr, nullptr);
        for (int id : {2, 3, 4, 13})
            EXPECT_EQ(samplesOf(out, id), samplesOf(backdrop, id));
        setSamples(source, 13, std::vector<double>(mask.size(), fullOf(type)));
        CmbFn_Dissolve(out, region, &kRgbA, backdrop, backdrop.channel(13), source, 1.0f, source.channel(13),
                       nullptr, nullptr, nullptr);
        for (int id : {2, 3, 4})
            EXPECT_EQ(samplesOf(out, id), samplesOf(source, id));
        EXPECT_EQ(samplesOf(out, 13), std::vector<double>(mask.size(), fullOf(type)));
    }
}

// --- The bound families against the closed forms -------------------------

// Backdrop samples 0 to 1 across, source samples 0 to 1 down, in steps of
// 1/100 over 101 x 101 pixels.
struct UnitGrid {
    explicit UnitGrid(ISize size) : backdrop(size_t(size.w) * size.h), source(backdrop.size())
    {
        for (int y = 0; y < size.h; ++y)
            for (int x = 0; x < size.w; ++x) {
                backdrop[size_t(y) * size.w + x] = x / 100.0;
                source[size_t(y) * size.w + x] = y / 100.0;
            }
    }
    std::vector<double> backdrop, source;
};

// Float planes, full alphas, opacity 1: each pixel is the blend term itself,
// over RGB and, with the dual family and the complements where the routing
// says, over CMYK. Modes of the two compositing specifications only
// (normal, multiply, screen, overlay, darken, lighten, colour dodge, colour
// burn, hard light, soft light, difference, exclusion). Skipped while the
// families are unbound.
TEST(BoundFamilies, MatchTheClosedFormsOfTheCompositingSpecifications)
{
    const RouteRow* rows[] = {&kRoutes[0], &kRoutes[1], &kRoutes[2], &kRoutes[3], &kRoutes[5], &kRoutes[6],
                              &kRoutes[7], &kRoutes[9], &kRoutes[10], &kRoutes[11], &kRoutes[16], &kRoutes[17]};
    const ISize size(101, 101);
    const UnitGrid grid(size);
    const std::vector<double>& xb = grid.backdrop;
    const std::vector<double>& xs = grid.source;
    int bound = 0;
    for (const Model& model : {kModels[0], kModels[1]}) {
        PixelPlane backdrop(model.set, -3, size);
        PixelPlane source(model.set, -3, size);
        const int first = model.cmyk ? ChannelId::Cyan : ChannelId::Red;
        for (int id = 1; id <= 12; ++id) {
            if (model.set.contains(id)) {
                setSamples(backdrop, id, xb);
                setSamples(source, id, xs);
            }
        }
        backdrop.channelForWrite(13)->fillRectMax(IRect(size));
        source.channelForWrite(13)->fillRectMax(IRect(size));
        for (const RouteRow* row : rows) {
            const BlendFamily family = model.cmyk ? row->cmykFamily : row->family;
            if (!blendOperations().createFamily(family, -3, -3, -3, -3, -3))
                continue;
            ++bound;
            SCOPED_TRACE(::testing::Message() << "mode " << row->mode << " over " << model.name);
            const bool inverted = model.cmyk && row->invertedOnCmyk;
            PixelPlane out(backdrop);
            row->function(out, Region(IRect(size)), &model.set, backdrop, backdrop.channel(13), source, 1.0f,
                          source.channel(13), nullptr, nullptr, nullptr);
            const std::vector<double> got = samplesOf(out, first);
            for (size_t i = 0; i < got.size(); ++i) {
                const double b = float(xb[i]);
                const double s = float(xs[i]);
                const double expected =
                    inverted ? 1.0 - separableTerm(family, 1.0 - b, 1.0 - s) : separableTerm(family, b, s);
                ASSERT_NEAR(got[i], expected, 2e-6) << b << " " << s;
            }
        }
    }
    if (bound == 0)
        GTEST_SKIP() << "no blend family is bound yet";
    RecordProperty("boundFamilies", bound);
}

// An opaque CMYK plane of the type whose four inks hold the raw samples,
// and the Cyan result of a mode's blend function of the source over it at
// opacity 1.
PixelPlane opaqueInks(int type, ISize size, const std::vector<double>& raw)
{
    PixelPlane plane(kCmykA, type, size);
    for (int id : {ChannelId::Cyan, ChannelId::Magenta, ChannelId::Yellow, ChannelId::Black})
        setSamples(plane, id, raw);
    plane.channelForWrite(13)->fillRectMax(IRect(size));
    return plane;
}

std::vector<double> cyanOver(const RouteRow& row, const PixelPlane& backdrop, const PixelPlane& source)
{
    PixelPlane out(backdrop);
    row.function(out, Region(backdrop.rect()), &kCmykA, backdrop, backdrop.channel(13), source, 1.0f,
                 source.channel(13), nullptr, nullptr, nullptr);
    return samplesOf(out, ChannelId::Cyan);
}

// Over CMYK every mode is drawn as the editor draws it: its formula on the
// complements of the inks (1 - f(1 - cb, 1 - cs)), however the routing gets
// there (a dual family, or the inverted flag). Float planes on a 101 x 101
// grid of backdrop and source inks, full alphas, opacity 1; Hard Mix is left
// out where cb + cs is 1, the one threshold where the two forms part.
TEST(BoundFamilies, OverCmykEachModeIsItsFormulaOnTheComplements)
{
    const ISize size(101, 101);
    const UnitGrid grid(size);
    const std::vector<double>& xb = grid.backdrop;
    const std::vector<double>& xs = grid.source;
    const PixelPlane backdrop = opaqueInks(-3, size, xb);
    const PixelPlane source = opaqueInks(-3, size, xs);
    for (const RouteRow& row : kRoutes) {
        SCOPED_TRACE(::testing::Message() << "mode " << row.mode);
        const std::vector<double> got = cyanOver(row, backdrop, source);
        for (size_t i = 0; i < got.size(); ++i) {
            const double b = float(xb[i]);
            const double s = float(xs[i]);
            if (row.family == F::HardMix && std::abs(b + s - 1.0) < 1e-6)
                continue;
            ASSERT_NEAR(got[i], 1.0 - separableTerm(row.family, 1.0 - b, 1.0 - s), 2e-6) << b << " " << s;
        }
    }
}

// The same over 8-bit and 16-bit inks, on a grid of stored values: each
// result is the stored form of 1 - f(1 - cb, 1 - cs) on the samples' unit
// values, within one unit for the rounding of the single-precision
// arithmetic. Hard Mix is left out where cb + cs is 1, as above; the
// quotient modes are judged where their quotient is not within a unit of a
// step of the formula.
TEST(BoundFamilies, OverIntegerCmykEachModeIsItsFormulaOnTheComplements)
{
    const ISize size(101, 101);
    for (const int type : {-1, -2}) {
        const double full = fullOf(type);
        std::vector<double> xb(size_t(size.w) * size.h), xs(xb.size());
        for (int y = 0; y < size.h; ++y)
            for (int x = 0; x < size.w; ++x) {
                xb[size_t(y) * size.w + x] = std::floor(x * full / 100.0 + 0.5);
                xs[size_t(y) * size.w + x] = std::floor(y * full / 100.0 + 0.5);
            }
        const PixelPlane backdrop = opaqueInks(type, size, xb);
        const PixelPlane source = opaqueInks(type, size, xs);
        for (const RouteRow& row : kRoutes) {
            SCOPED_TRACE(::testing::Message() << "mode " << row.mode << " type " << type);
            const std::vector<double> got = cyanOver(row, backdrop, source);
            int differing = 0;
            for (size_t i = 0; i < got.size(); ++i) {
                const double b = xb[i] / full, s = xs[i] / full;
                if (row.family == F::HardMix && std::abs(b + s - 1.0) < 1e-9)
                    continue;
                const double want = storeAs(type, 1.0 - separableTerm(row.family, 1.0 - b, 1.0 - s));
                if (std::abs(got[i] - want) > 1.0 && ++differing <= 3)
                    ADD_FAILURE() << "inks " << xb[i] << " and " << xs[i] << " give " << got[i] << ", formula "
                                  << want;
            }
            EXPECT_EQ(differing, 0);
        }
    }
}

} // namespace

} // namespace SeparableBlendTestFile
