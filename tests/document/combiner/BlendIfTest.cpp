// "Blend If": the weighting of every 8-bit coverage and tested value
// against an integer model of the ranges, 16-bit and float samples against
// the same model at their scale, the tested values of RGB, CMYK and Lab
// planes, the worked values, both passes together, uniform zero tiles,
// identity filters, refused planes, and the filter's copy, equality and
// settings.

#include "app/Settings.h"
#include "app/SettingsGroup.h"
#include "datastorage/core/Region.h"
#include "document/combiner/LayerCombinerFilter.h"
#include "tests/common/TestSupport.h"
#include "tests/document/combiner/BlendTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

// Names of this file, apart from those of the files it is compiled with.
namespace BlendIfTestFile {

using namespace Pelor;
using namespace Pelor::DataStorage;
using namespace Pelor::Document;
using namespace Pelor::Document::Test;

namespace {

// The weight rules on integers (max 255 or 65535): w by integer division,
// result (w c + max / 2) / max; ramps absent when their ends are equal, the
// low one tested first.
int64_t integerModel(int64_t max, const int64_t e[4], int64_t c, int64_t v)
{
    // Both outer ends are inclusive. With the reversed ends {100, 50, 200, 150} only 100 to 150
    // gets past this test, and there neither ramp applies, so the coverage comes back unchanged
    // and no division sees a negative length.
    if (v < e[0] || v > e[3])
        return 0;
    int64_t w;
    // The order matters where ramps overlap. For {50, 200, 100, 250} and v = 120 the low ramp
    // gives 70 * 255 / 150 = 119, while the high one would give 255 - 34 = 221. The high ramp
    // truncates before it subtracts, so its weight is rounded up, not down.
    if (e[0] != e[1] && v <= e[1])
        w = (v - e[0]) * max / (e[1] - e[0]);
    else if (e[2] != e[3] && v >= e[2])
        w = max - (v - e[2]) * max / (e[3] - e[2]);
    else
        return c;
    // Adding max / 2 rounds to nearest. At 16 bits w * c can reach 65535 * 65535, more than a
    // signed 32-bit integer holds, hence int64_t throughout.
    return (w * c + max / 2) / max;
}

// The same rules without rounding. Every comparison with a NaN is false, so a NaN v falls through
// to the last return and keeps c; turning a condition round into its opposite would change that.
double floatModel(const double e[4], double c, double v)
{
    if (v < e[0] || v > e[3])
        return 0.0;
    if (e[0] != e[1] && v <= e[1])
        return c * ((v - e[0]) / (e[1] - e[0]));
    if (e[2] != e[3] && v >= e[2])
        return c * (1.0 - (v - e[2]) / (e[3] - e[2]));
    return c;
}

// In the order MinBeg, MinEnd, MaxBeg, MaxEnd. {0, 255, 0, 255} has two ramps over the whole
// scale, of which the low one wins everywhere; {128, 128, 128, 128} keeps a single value; {1, 2,
// 253, 254} has ramps one step long and drops 0 and 255.
const BlendIfRange kRanges[] = {
    {0, 0, 128, 128}, {0, 100, 255, 255}, {20, 60, 180, 240}, {50, 200, 100, 250}, // overlapping ramps
    {100, 50, 200, 150},                                                           // reversed ends
    {0, 255, 0, 255}, {128, 128, 128, 128}, {0, 0, 255, 255}, {255, 255, 255, 255}, {1, 2, 253, 254},
};

int64_t scaledEnd(int type, uint8_t byte)
{
    // The factor 257 takes full scale to full scale: 255 * 257 = 65535.
    return type == -1 ? byte : int64_t(byte) * 257;
}

// Coverage c and tested gray v over a plane 256 x 256 (8-bit: every pair).
TEST(BlendIf, EveryEightBitPairAndSixteenBitSamplesFollowTheIntegerModel)
{
    const ISize size(256, 256);
    // A fixed seed gives the same sequence on each run, so a failing index can be reproduced.
    std::mt19937 rng(1);
    for (int type : {-1, -2}) {
        const double max = fullOf(type);
        std::vector<double> c(65536), v(65536);
        for (int i = 0; i < 65536; ++i) {
            // The column is the coverage and the row the tested value: i = 513 gives c = 1 and v =
            // 2. At 16 bits the pairs are too many to list, so they are drawn at random.
            c[i] = type == -1 ? i % 256 : rng() % 65536;
            v[i] = type == -1 ? i / 256 : rng() % 65536;
        }
        // Some 16-bit values right on the range ends.
        if (type == -2)
            for (int i = 0; i < 256; ++i)
                v[i] = i * 257;
        // Bits 1 and 13; the tested gray goes into channel 1.
        PixelPlane layer(ChannelSet(0x2002u), type, size);
        setSamples(layer, 1, v);
        for (const BlendIfRange& range : kRanges) {
            SCOPED_TRACE(::testing::Message() << int(range.MinBeg) << "," << int(range.MinEnd) << ","
                                              << int(range.MaxBeg) << "," << int(range.MaxEnd) << " type " << type);
            // Made anew for each range because Apply writes its result into the coverage; the
            // layer is only read and serves all ranges.
            DataChannel coverage(size, type);
            setSamples(coverage, c);
            LayerCombinerFilter filter;
            filter.ThisLayer = range;
            // The underlying range keeps its default, an identity, so passing the layer a second
            // time has no effect on the result. With null positions pixel i of the coverage meets
            // pixel i of the layer.
            filter.Apply(coverage, Region(IRect(size)), layer, nullptr, layer, nullptr);
            const int64_t e[4] = {scaledEnd(type, range.MinBeg), scaledEnd(type, range.MinEnd),
                                  scaledEnd(type, range.MaxBeg), scaledEnd(type, range.MaxEnd)};
            const std::vector<double> got = samplesOf(coverage);
            // Exact comparison is possible since a double holds every integer up to 65535.
            for (int i = 0; i < 65536; ++i)
                ASSERT_EQ(got[i], double(integerModel(int64_t(max), e, int64_t(c[i]), int64_t(v[i])))) << i;
        }
    }
}

TEST(BlendIf, FloatSamplesFollowTheRampsAndNaNKeepsTheCoverage)
{
    const ISize size(100, 100);
    std::mt19937 rng(2);
    // Reaches a little beyond 0 to 1, so that tested values below the lowest and above the highest
    // end occur too.
    std::uniform_real_distribution<float> u(-0.1f, 1.1f);
    std::vector<double> c(10000), v(10000);
    for (int i = 0; i < 10000; ++i) {
        c[i] = std::abs(u(rng));
        // The first 256 values are computed with the same float expression as the ends in e, so
        // some fall exactly on an end, where a difference in the last bit would switch between
        // keeping and dropping the coverage.
        v[i] = i < 256 ? float(i) * (1.0f / 255.0f) : u(rng);
    }
    // Index 300 lies past those 256 exact values, so none of them is lost.
    v[300] = std::numeric_limits<double>::quiet_NaN();
    PixelPlane layer(ChannelSet(0x2002u), -3, size);
    setSamples(layer, 1, v);
    for (const BlendIfRange& range : kRanges) {
        DataChannel coverage(size, -3);
        setSamples(coverage, c);
        LayerCombinerFilter filter;
        filter.ThisLayer = range;
        filter.Apply(coverage, Region(IRect(size)), layer, nullptr, layer, nullptr);
        // Computed in float and only then widened, to get the same rounding as the samples in v.
        const double e[4] = {float(range.MinBeg) * (1.0f / 255.0f), float(range.MinEnd) * (1.0f / 255.0f),
                             float(range.MaxBeg) * (1.0f / 255.0f), float(range.MaxEnd) * (1.0f / 255.0f)};
        const std::vector<double> got = samplesOf(coverage);
        // An identity range skips its pass, out-of-range values included.
        for (int i = 0; i < 10000; ++i)
            ASSERT_NEAR(got[i], range.isIdentity() ? float(c[i]) : floatModel(e, float(c[i]), float(v[i])), 2e-7)
                << i;
        // The loop allows a tolerance; the NaN pixel must keep its coverage to the last bit,
        // whatever the range.
        EXPECT_EQ(got[300], float(c[300]));
    }
}

TEST(BlendIf, WorkedValues)
{
    const ISize size(3, 1);
    DataChannel coverage(size, -1);
    PixelPlane layer(ChannelSet(0x2002u), -1, size);
    setSamples(layer, 1, {50, 0, 100});
    setSamples(coverage, {255, 255, 255});
    LayerCombinerFilter filter;
    filter.ThisLayer = {0, 100, 255, 255};
    filter.Apply(coverage, Region(IRect(size)), layer, nullptr, layer, nullptr);
    // On the ramp from 0 to 100, 50 weighs 50 * 255 / 100 = 127, and (127 * 255 + 127) / 255 is
    // 127 again. The ramp's start weighs nothing and its end weighs in full.
    EXPECT_EQ(samplesOf(coverage), (std::vector<double>{127, 0, 255}));

    // (0, 0, 128, 128): above 128 nothing, at 128 or below unchanged.
    setSamples(layer, 1, {128, 129, 7});
    // Filled again, since the first Apply has replaced the samples.
    setSamples(coverage, {200, 200, 200});
    filter.ThisLayer = {0, 0, 128, 128};
    filter.Apply(coverage, Region(IRect(size)), layer, nullptr, layer, nullptr);
    EXPECT_EQ(samplesOf(coverage), (std::vector<double>{200, 0, 200}));

    // Tested values of one pixel.
    EXPECT_EQ(Document::Detail::DP_BlendIf_RGB<-1>::luminosity(255, 0, 0), 76);
    // The four values count inverted: all 0 gives full luminosity times a full last factor, all
    // 255 gives 0.
    EXPECT_EQ(Document::Detail::DP_BlendIf_CMYK<-1>::composite(0, 0, 0, 0), 255);
    EXPECT_EQ(Document::Detail::DP_BlendIf_CMYK<-1>::composite(255, 255, 255, 255), 0);
    EXPECT_EQ(Document::Detail::DP_BlendIf_CMYK<-2>::composite(0, 0, 0, 0), 65535);
    Document::Detail::DP_BlendIf<-2> op16;
    op16.setRange({0, 128, 255, 255});
    // 16-bit ends are bytes x 257: 128 is 32896, where the low ramp ends.
    EXPECT_EQ(op16.weigh(1000, 32896), 1000);
    // One step below the ramp's end: 32895 * 65535 / 32896 is 65533.008, truncated to 65533. Full
    // coverage then returns the weight itself.
    EXPECT_EQ(op16.weigh(65535, 32895), 65535 - 2);
}

TEST(BlendIf, TestedValueFollowsTheColourModel)
{
    const ISize size(64, 64);
    std::mt19937 rng(3);
    const BlendIfRange range{30, 90, 160, 220};
    for (int type : {-1, -2}) {
        const int64_t max = int64_t(fullOf(type));
        const int64_t e[4] = {scaledEnd(type, 30), scaledEnd(type, 90), scaledEnd(type, 160), scaledEnd(type, 220)};
        // Channels 2 to 4, 5 to 8 and 9 to 11, each with channel 13; the branches below tell the
        // sets apart by their first channel.
        for (ChannelSet set : {ChannelSet(0x201Cu), ChannelSet(0x21E0u), ChannelSet(0x2E00u)}) {
            SCOPED_TRACE(set.bits());
            PixelPlane layer(set, type, size);
            // Indexed directly by channel id, hence 13 entries for ids up to 12; ids outside the
            // set stay empty.
            std::vector<std::vector<double>> ch(13);
            for (int id = 1; id <= 12; ++id) {
                if (!set.contains(id))
                    continue;
                ch[id].resize(4096);
                for (double& x : ch[id])
                    x = rng() % (max + 1);
                setSamples(layer, id, ch[id]);
            }
            // With full coverage the result equals the weight, so an error in the tested value is
            // not hidden by a small coverage.
            std::vector<double> c(4096, double(max));
            DataChannel coverage(size, type);
            setSamples(coverage, c);
            LayerCombinerFilter filter;
            filter.ThisLayer = range;
            filter.Apply(coverage, Region(IRect(size)), layer, nullptr, layer, nullptr);
            const std::vector<double> got = samplesOf(coverage);
            for (int i = 0; i < 4096; ++i) {
                int64_t v;
                if (set.contains(2)) {
                    v = (299 * int64_t(ch[2][i]) + 587 * int64_t(ch[3][i]) + 114 * int64_t(ch[4][i])) / 1000;
                } else if (set.contains(5)) {
                    // Truncated twice, first after the weighted sum and again after the factor
                    // from channel 8; merging the divisions would give other values. At 8 bits,
                    // (255, 0, 0, 128) gives l = 701 * 255 / 1000 = 178 and then v = 178 * 127 /
                    // 255 = 88.
                    const int64_t l = (299 * (max - int64_t(ch[5][i])) + 587 * (max - int64_t(ch[6][i])) +
                                       114 * (max - int64_t(ch[7][i]))) /
                                      1000;
                    v = l * (max - int64_t(ch[8][i])) / max;
                } else {
                    // Channel 9 alone counts. Channels 10 and 11 hold random samples as well, so
                    // reading either of them would show.
                    v = int64_t(ch[9][i]);
                }
                ASSERT_EQ(got[i], double(integerModel(max, e, max, v))) << i;
            }
        }
    }
}

TEST(BlendIf, BothPassesMultiplyAndAFailingUnderlyingValueRemovesCoverage)
{
    const ISize size(2, 1);
    PixelPlane layer(ChannelSet(0x2002u), -1, size);
    PixelPlane under(ChannelSet(0x2002u), -1, size);
    setSamples(layer, 1, {50, 50});
    // The layer's 50 weighs both pixels down to 127. Below, 200 lies above 128 and removes the
    // first pixel, while 50 passes and leaves the second at 127.
    setSamples(under, 1, {200, 50});
    DataChannel coverage(size, -1);
    setSamples(coverage, {255, 255});
    LayerCombinerFilter filter;
    filter.ThisLayer = {0, 100, 255, 255};
    filter.UnderlyingLayer = {0, 0, 128, 128};
    filter.Apply(coverage, Region(IRect(size)), layer, nullptr, under, nullptr);
    EXPECT_EQ(samplesOf(coverage), (std::vector<double>{0, 127}));
}

TEST(BlendIf, OffsetsPlaceEachPlaneRelativeToTheCoverage)
{
    const ISize size(4, 1);
    PixelPlane layer(ChannelSet(0x2002u), -1, size);
    setSamples(layer, 1, {0, 200, 0, 0});
    DataChannel coverage(size, -1);
    setSamples(coverage, {255, 255, 255, 255});
    LayerCombinerFilter filter;
    filter.ThisLayer = {0, 0, 128, 128};
    const IPoint at(1, 0);
    // The region starts at x = 1 because coverage x = 0 would need layer x = -1; that pixel is
    // outside the region and keeps its 255.
    filter.Apply(coverage, Region(IRect(1, 0, 4, 1)), layer, &at, layer, nullptr);
    // Coverage x reads layer x - 1: the 200 lands at x = 2.
    EXPECT_EQ(samplesOf(coverage), (std::vector<double>{255, 255, 0, 255}));
}

TEST(BlendIf, UniformZeroCoverageTilesStayUniformZero)
{
    const ISize size(128, 64);
    PixelPlane layer(ChannelSet(0x2002u), -1, size);
    std::vector<double> v(size_t(size.w) * size.h);
    // Varies within both tiles, so if the first tile stays uniform, that comes from its coverage
    // and not from the layer.
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = i % 256;
    setSamples(layer, 1, v);
    DataChannel coverage(size, -1);
    const uint8_t full = 255;
    // Only the right half is filled; the left 64 columns stay as constructed.
    coverage.fillRect(IRect(64, 0, 128, 64), &full);
    LayerCombinerFilter filter;
    filter.ThisLayer = {0, 100, 200, 255};
    filter.Apply(coverage, Region(IRect(size)), layer, nullptr, layer, nullptr);
    ASSERT_TRUE(coverage.isTileUniform(0));
    // Starts at 1, so that a call which wrote nothing would not pass for a zero.
    uint8_t value = 1;
    coverage.tileValue(0, &value);
    EXPECT_EQ(value, 0);
    EXPECT_FALSE(coverage.isTileUniform(1));
    // And the rule itself: a uniform zero coverage answers "the coverage".
    Document::Detail::DP_BlendIf<-1> op;
    const uint8_t zero = 0;
    const uint8_t some = 7;
    // A zero coverage decides alone, whether the tested value is given or null. With coverage 7
    // the second argument matters: a given value answers -1, a null one 0.
    EXPECT_EQ(op.classify(&zero, nullptr), 1);
    EXPECT_EQ(op.classify(&zero, &some), 1);
    EXPECT_EQ(op.classify(&some, &some), -1);
    EXPECT_EQ(op.classify(&some, nullptr), 0);
}

TEST(BlendIf, IdentityFiltersUnknownModelsAndForeignTypesChangeNothing)
{
    const ISize size(70, 2);
    DataChannel coverage(size, -1);
    std::vector<double> c(140);
    for (int i = 0; i < 140; ++i)
        c[i] = i;
    setSamples(coverage, c);
    // Kept to check later that the identity filter leaves the tile's storage in place, and not
    // merely its values equal.
    const auto* tile = coverage.tileAt(0);
    // The coverage is not refilled between calls: each case must leave it equal to c, which is
    // also the starting point of the next.
    auto apply = [&](const LayerCombinerFilter& filter, const PixelPlane& layer) {
        filter.Apply(coverage, Region(IRect(size)), layer, nullptr, layer, nullptr);
        EXPECT_EQ(samplesOf(coverage), c);
    };
    LayerCombinerFilter identity;
    EXPECT_TRUE(identity.isIdentity());
    apply(identity, PixelPlane(ChannelSet(0x2002u), -1, size));
    EXPECT_EQ(coverage.tileAt(0), tile);
    LayerCombinerFilter strict;
    // Not an identity, so the shortcut for identity ranges cannot be the reason why the following
    // calls leave the coverage alone.
    strict.ThisLayer = {0, 0, 1, 1};
    apply(strict, PixelPlane(ChannelSet(0x3000u), -1, size)); // indexed
    apply(strict, PixelPlane(ChannelSet(0x201Eu), -1, size)); // gray beside RGB
    apply(strict, PixelPlane(ChannelSet(0x2002u), -2, size)); // 16-bit layer, 8-bit coverage
}

TEST(LayerCombinerFilter, CopyEqualityAndSettings)
{
    LayerCombinerFilter a;
    // Eight different numbers over the two ranges, so that swapped fields or swapped ranges show
    // up in the stored values.
    a.ThisLayer = {1, 2, 3, 4};
    a.UnderlyingLayer = {5, 6, 7, 8};
    LayerCombinerFilter b(a);
    EXPECT_TRUE(b.IsEqual(a));
    // The copy takes over the ranges but starts with no references and no parent of its own.
    EXPECT_EQ(b.refCount(), 0);
    EXPECT_EQ(b.parent(), nullptr);
    // A single field of the second range is enough to break equality. The change is made in b, so
    // a still holds 5 to 8 when it is written below.
    b.UnderlyingLayer.MaxEnd = 9;
    EXPECT_FALSE(b.IsEqual(a));
    EXPECT_FALSE(a.isIdentity());

    SettingsMap store;
    SettingsGroupRW root(&store, "Layer");
    a.WriteParams(root);
    // The path joins the group's name, the filter's group, the range and the field, so renaming
    // any of these changes where the settings are stored.
    EXPECT_EQ(store.value("Layer/CombinerFilter/ThisLayer/MinBeg").toInt(), 1);
    EXPECT_EQ(store.value("Layer/CombinerFilter/ThisLayer/MaxEnd").toInt(), 4);
    EXPECT_EQ(store.value("Layer/CombinerFilter/UnderlyingLayer/MinEnd").toInt(), 6);
    EXPECT_EQ(store.value("Layer/CombinerFilter/UnderlyingLayer/MaxBeg").toInt(), 7);
}

} // namespace

} // namespace BlendIfTestFile
