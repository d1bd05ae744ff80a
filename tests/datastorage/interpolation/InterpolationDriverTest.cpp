// The interpolation operations run by the tile drivers, against a flat
// per-pixel model of the run (what the driver's classification and the
// operation make of every pixel): random channels with uniform tiles, input
// offsets that are not multiples of 64, regions reaching beyond the inputs,
// the outside fill; in-place interpolation over a region built from
// overlapping rectangles; type checks; and the factories' table of type
// combinations and unsupported codes.

#include "datastorage/interpolation/Interpolate3.h"
#include "datastorage/interpolation/Interpolate5.h"
#include "datastorage/interpolation/Multiply3.h"
#include "datastorage/processing/TileDrivers.h"
#include "datastorage/simd/SimdLevel.h"
#include "tests/common/LogCapture.h"
#include "tests/datastorage/interpolation/InterpolationModel.h"
#include "tests/datastorage/processing/ProcessingTestSupport.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>
#include <QString>

#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace InterpolationDriverTestFile {

using namespace Pelor::DataStorage;
using namespace Pelor::DataStorage::Test;
using namespace Pelor::DataStorage::Test::Interp;
using Pelor::IPoint;
using Pelor::IRect;
using Pelor::ISize;

namespace {

// An input of a modelled run: its channel model, its offset, and which of its
// tiles the driver will find uniform.
struct Input {
    // Not owned: the modelled channel must stay alive and in place for as long as this input is
    // used.
    Model* model;
    IPoint offset;
    // One flag for each tile of the input itself, in tile number order, not one for each tile of
    // the destination.
    std::vector<bool> uniformTiles;

    // The flags are taken once, here, so an input that is also the run's destination must be
    // wrapped before the driver writes to it.
    Input(Model* m, IPoint o) : model(m), offset(o)
    {
        const DataChannel& ch = m->channel;
        const ISize tiles = ch.sizeInTiles();
        for (int n = 0; n < tiles.w * tiles.h; ++n) {
            auto* tile = const_cast<DataChannel::Tile*>(ch.tileAt(n));
            // A tile number with no tile behind it counts as not uniform.
            uniformTiles.push_back(tile && tile->checkUniform() != 0);
        }
    }

    // The raw sample and tile uniformity at destination pixel (x, y).
    double value(int x, int y) const
    {
        // The offset is where the input's origin lies in the destination, so it is subtracted:
        // with offset (5, -7), destination pixel (10, 20) reads sample (5, 27). The caller must
        // ask only for pixels the input covers.
        return getRaw(model->image.at(x - offset.x, y - offset.y), model->type, 0);
    }
    bool uniform(int x, int y) const
    {
        const int sx = x - offset.x, sy = y - offset.y;
        // Tiles are 64 pixels wide and high in the input's own coordinates. With an offset of -30,
        // destination column 100 is input column 130, and 130 >> 6 puts it in tile column 2,
        // though the destination's own tile column is 1.
        return uniformTiles[size_t(model->channel.tileNumber(sx >> 6, sy >> 6))];
    }
};

enum class Family { Ipol3, Mul3, Ipol5 };

BaseDataProcessing::ptr_t create(Family family, const TypeCodes& t)
{
    switch (family) {
    case Family::Ipol3:
        return createDataProcessing_ipol3(t.t0, t.t1, t.t2, t.t3);
    case Family::Mul3:
        return createDataProcessing_mul3(t.t0, t.t1, t.t2, t.t3);
    default:
        return createDataProcessing_ipol5(t.t0, t.t1, t.t2, t.t3);
    }
}

// The input types in driver order.
std::vector<int> inputTypes(Family family, const TypeCodes& t)
{
    // Five channels share three type codes: colour A and alpha A have t1, colour B and alpha B
    // have t2, and the mask has t3.
    if (family == Family::Ipol5)
        return {t.t1, t.t1, t.t2, t.t2, t.t3};
    return {t.t1, t.t2, t.t3};
}

// What the run writes at one pixel.
double expectedAt(Family family, const TypeCodes& t, float opacity, const std::vector<Input>& in, int x, int y)
{
    const size_t n = in.size();
    std::vector<double> v(n);
    // A plain array, because the classifiers take a pointer to bool, which std::vector<bool>
    // cannot supply. Five entries fit the largest family.
    bool uniform[5] = {};
    bool any = false;
    for (size_t k = 0; k < n; ++k) {
        v[k] = in[k].value(x, y);
        uniform[k] = in[k].uniform(x, y);
        any = any || uniform[k];
    }
    const std::vector<int> types = inputTypes(family, t);
    // Classifiers number the inputs from 1, so k - 1 finds the sample and its type. A copy goes
    // straight from the input's type to the result type, without passing through the working
    // domain.
    auto copyOf = [&](int k) { return conv(v[size_t(k - 1)], types[size_t(k - 1)], t.t0); };

    if (family == Family::Ipol3) {
        // With no uniform tile at this pixel and an opacity strictly between zero and full,
        // nothing is classified and the general mode applies. On the 8-bit scale 0.5 becomes 128,
        // which is neither 0 nor 255, so it takes this path.
        if (!(ipol3Trivial(t, opacity) || any))
            return ipol3(t, opacity, 0, v[0], v[1], v[2], v[2]);
        // The mask sample doubles as the uniform mask value. The classifier looks at it only when
        // the mask tile is uniform, where one sample stands for the whole tile.
        const Ipol3Decision dec = ipol3Classify(t, opacity, uniform[0], uniform[1], uniform[2], v[2]);
        if (dec.result > 0)
            return copyOf(dec.result);
        // Both 0 and -1 end up here, since a block of uniform inputs still has to give the
        // computed value. Mode 2 wants the block's first mask sample, and it is chosen only for a
        // uniform mask, so v[2] serves for that as well.
        return ipol3(t, opacity, dec.mode, v[0], v[1], v[2], v[2]);
    }
    if (family == Family::Mul3) {
        const int c = any ? mul3Classify(t, uniform, v.data()) : 0;
        // The copy is not just a shortcut: in the float domain, a uniform zero beside a NaN sample
        // gives 0 when copied but NaN when multiplied.
        return c > 0 ? copyOf(c) : mul3(t, v[0], v[1], v[2]);
    }
    const int c = any ? ipol5Classify(t, opacity, uniform, v.data()) : 0;
    return c > 0 ? copyOf(c) : ipol5(t, opacity, v[0], v[1], v[2], v[3], v[4]);
}

struct DriverCase {
    Family family;
    TypeCodes types;
};

// Three families times 81 type combinations make 243 cases.
std::vector<DriverCase> allDriverCases()
{
    std::vector<DriverCase> cases;
    for (Family f : {Family::Ipol3, Family::Mul3, Family::Ipol5})
        for (const TypeCodes& t : allTypeCodes())
            cases.push_back({f, t});
    return cases;
}

// The family prefix keeps names unique, as the same type codes occur under each family:
// ipol3_u8_u8_u8_u8 and mul3_u8_u8_u8_u8.
std::string driverCaseName(const ::testing::TestParamInfo<DriverCase>& info)
{
    const char* family = info.param.family == Family::Ipol3 ? "ipol3_" : info.param.family == Family::Mul3 ? "mul3_" : "ipol5_";
    return family + typeCodesName(info.param.types);
}

class DriverRuns : public ::testing::TestWithParam<DriverCase> {};

TEST_P(DriverRuns, MatchThePerPixelModel)
{
    // The scalar conversions throughout: the vector row converters behind
    // the driver's copies round exact halves to even.
    Simd::ScalarOnlyScope scalar;
    const DriverCase c = GetParam();
    const TypeCodes t = c.types;
    // A fixed seed makes a failing case repeatable. The type codes contribute between -120 and
    // -40, a span smaller than the family step of 100, so no two cases share a seed.
    std::mt19937 rng(unsigned(7000 + int(c.family) * 100 + t.t0 * 27 + t.t1 * 9 + t.t2 * 3 + t.t3));
    // For three-way interpolation 1 and 0 are the trivial opacities, while 0.5 and 0.8 need a real
    // blend, at 128 and 204 on the 8-bit scale.
    const float opacities[] = {1.0f, 0.5f, 0.0f, 0.8f};
    // Combinations with one type throughout get four rounds, the mixed ones a single round.
    const int rounds = t.t0 == t.t1 && t.t1 == t.t2 && t.t2 == t.t3 ? 4 : 1;
    for (int round = 0; round < rounds; ++round) {
        // From 70 to 189 pixels a side, so there are always at least two tiles in each direction.
        const ISize dstSize(70 + int(rng() % 120), 70 + int(rng() % 120));
        Model dst = randomModel(dstSize, t.t0, rng, 0.2);
        const std::vector<int> types = inputTypes(c.family, t);
        std::vector<Model> models;
        models.reserve(types.size());
        for (int type : types)
            models.push_back(randomModel(ISize(60 + int(rng() % 150), 60 + int(rng() % 150)), type, rng, 0.45));
        // Three views of the same inputs: for the per-pixel expectation, for the driver and for
        // the model run. They must agree in order and offset, or the two sides would compute
        // different things.
        std::vector<Input> inputs;
        std::vector<ProcessingSource> sources;
        std::vector<Placed> placed;
        // The loop stores addresses of elements of models, so that vector has to be complete by
        // now and must not grow until the round ends.
        for (Model& m : models) {
            // Offsets that are not multiples of 64, one of them aligned now
            // and then.
            IPoint offset(int(rng() % 61) - 30, int(rng() % 61) - 30);
            if (rng() % 4 == 0)
                offset = IPoint(0, 0);
            inputs.emplace_back(&m, offset);
            sources.push_back({&m.channel, offset});
            placed.push_back({&m, offset});
        }
        const float opacity = opacities[(round + int(rng() % 4)) % 4];
        BaseDataProcessing::ptr_t op = create(c.family, t);
        ASSERT_TRUE(op);
        // Set for the product as well, although its model takes no opacity, so a product that
        // varied with opacity would not match.
        op->setOpacity(opacity);

        ProcessingTarget target;
        target.channel = &dst.channel;
        target.region = randomRegion(dstSize.w, dstSize.h, 1 + int(rng() % 3), 25, rng);
        target.fillOutside = rng() % 2 == 0;
        target.fillValue = uint8_t(rng());

        uint8_t fill[8] = {};
        // The fill value is given on the 8-bit scale and converted to the destination type: 128
        // becomes 32896 in 16 bits and about 0.502 as float.
        putRaw(fill, t.t0, 0, conv(target.fillValue, -1, t.t0));
        // Starting from the destination's old contents means that a write to a pixel the run
        // should leave alone also shows up as a difference.
        Image expected = dst.image;
        modelRun(expected, target.region, placed, target.fillOutside, fill, [&](int x, int y) {
            putRaw(expected.at(x, y), t.t0, 0, expectedAt(c.family, t, opacity, inputs, x, y));
        });

        runDriver(op.get(), target, sources);
        ASSERT_TRUE(sameImage(expected, readAll(dst.channel), t.t0)) << "round " << round << ", opacity " << opacity;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryFamilyAndCombination, DriverRuns, ::testing::ValuesIn(allDriverCases()), driverCaseName);

// ---------------------------------------------------------------------------

TEST(InterpolationDriver, InPlaceInterpolationBlendsAnOverlapOnce)
{
    std::mt19937 rng(42);
    const TypeCodes t{-1, -1, -1, -1};
    const ISize size(300, 260);
    Model layer = randomModel(size, -1, rng, 0.2);
    Model upper = randomModel(size, -1, rng, 0.2);
    Model mask = randomModel(size, -1, rng, 0.3);
    // A partial opacity is what exposes a double blend. Moving 0 towards 200 under a full mask
    // gives 100 after one pass and 150 after two, whereas at opacity 1 both would give 200.
    const float opacity = 0.5f;

    // Two overlapping rectangles and a third inside both.
    Region region;
    region.addRect(IRect(10, 20, 200, 150));
    region.addRect(IRect(90, 70, 290, 250));
    region.addRect(IRect(100, 80, 180, 140));

    // With these offsets the upper layer covers x 5 to 305 and y -7 to 253, and the mask x -3 to
    // 297 and y 11 to 271, so the whole region lies inside every input.
    const Input a(&layer, IPoint(0, 0)), b(&upper, IPoint(5, -7)), m(&mask, IPoint(-3, 11));
    const std::vector<Input> inputs = {a, b, m};
    // Only this copy is written by the model. The expectation keeps reading layer.image, so each
    // pixel is computed from its value before the run.
    Image expected = layer.image;
    modelRun(expected, region, {{&layer, a.offset}, {&upper, b.offset}, {&mask, m.offset}}, false, nullptr,
             [&](int x, int y) { putRaw(expected.at(x, y), -1, 0, expectedAt(Family::Ipol3, t, opacity, inputs, x, y)); });

    BaseDataProcessing::ptr_t op = createDataProcessing_ipol3(-1, -1, -1, -1);
    op->setOpacity(opacity);
    ProcessingTarget target;
    target.channel = &layer.channel;
    target.region = region;
    runDataProcessing3(op.get(), target, {&layer.channel, a.offset}, {&upper.channel, b.offset},
                       {&mask.channel, m.offset}, nullptr);
    EXPECT_TRUE(sameImage(expected, readAll(layer.channel), -1));
}

TEST(InterpolationDriver, Ipol5OverARegionDoesNotDependOnWhereItStarts)
{
    // As a render does it: the destination is cleared to one value over the
    // region (whole tiles become uniform, partly covered ones do not), then
    // moved towards a source in place. The same pixels must come out whether
    // the region starts on a tile edge or 16 pixels later; each case also
    // holds the per-sample rule (the worked value), uniform tiles or not.
    struct Case {
        const char* what;
        uint8_t dstColour, dstAlpha, srcColour, srcAlpha;
        float opacity;
        bool patchyMask; // a mask with 0 and 255 in places, else uniform 255
        int expected;    // at a sample of mask 255
    };
    // The third row depends on the order of the rules: full opacity times a full mask selects
    // colour B, 250, before the zero alpha B could keep 10.
    const Case cases[] = {
        {"equal colours", 213, 117, 213, 255, 0.3f, false, 213},
        {"equal colours, other alphas", 40, 255, 40, 9, 0.7f, false, 40},
        {"alpha B 0 at a full weight", 10, 200, 250, 0, 1.0f, true, 250},
        {"alpha A 0 at a full weight", 10, 0, 250, 90, 1.0f, true, 250},
    };
    const ISize size(192, 64);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DataChannel mask(size, -1);
        const uint8_t full = 255, zero = 0;
        mask.fillRect(mask.rect(), &full);
        // Zero columns at 3, 10, 17 and so on leave no mask tile uniform. A uniform zero alpha
        // then cannot settle a whole tile, since the answer differs between samples of mask 0 and
        // of mask 255.
        if (c.patchyMask)
            for (int x = 3; x < size.w; x += 7)
                mask.fillRect(IRect(x, 0, x + 1, size.h), &zero);
        DataChannel srcColour(size, -1), srcAlpha(size, -1);
        srcColour.fillRect(srcColour.rect(), &c.srcColour);
        srcAlpha.fillRect(srcAlpha.rect(), &c.srcAlpha);
        std::vector<std::vector<uint8_t>> results;
        // From 64 the region covers the middle tile entirely and half of the last; from 80 it
        // covers both only in part. Columns 80 to 159 belong to both regions and are the ones
        // compared.
        for (const int start : {64, 80}) {
            const Region region(IRect(start, 0, start + 96, size.h));
            DataChannel colour(size, -1), alpha(size, -1);
            // Differs from the region's fill, so a partly covered tile holds two values and is not
            // uniform.
            const uint8_t other = 99;
            colour.fillRect(colour.rect(), &other);
            alpha.fillRect(alpha.rect(), &other);
            for (const IRect& r : region.rects()) {
                colour.fillRect(r, &c.dstColour);
                alpha.fillRect(r, &c.dstAlpha);
            }
            BaseDataProcessing::ptr_t op = createDataProcessing_ipol5(-1, -1, -1, -1);
            op->setOpacity(c.opacity);
            // Holds colour A as it was before the run, since the run writes to colour itself.
            const DataChannel before(colour);
            ProcessingTarget target;
            target.channel = &colour;
            target.region = region;
            runDataProcessing5(op.get(), target, {&before, {}}, {&alpha, {}}, {&srcColour, {}}, {&srcAlpha, {}},
                               {&mask, {}}, nullptr);
            std::vector<uint8_t> out(80 * size_t(size.h));
            getData(colour, IRect(80, 0, 160, size.h), out.data(), 80, CopyThreads::Caller);
            // Entry 1 is column 81 of the first row, where the patchy mask is 255. Column 80 would
            // not do, being 3 + 11 * 7 and so a zero column of that mask.
            EXPECT_EQ(int(out[1]), c.expected) << "region from " << start;
            results.push_back(out);
        }
        EXPECT_EQ(results[0], results[1]) << "the same pixels differ with the region's start";
    }
}

TEST(InterpolationDriver, ChannelsOfAnotherTypeThrowAndWriteNothing)
{
    DataChannel u8(ISize(100, 100), -1), u16(ISize(100, 100), -2), f(ISize(100, 100), -3);
    const uint8_t seven = 7;
    u8.fillRect(u8.rect(), &seven);
    ProcessingTarget target;
    target.region = Region(IRect(0, 0, 100, 100));

    BaseDataProcessing::ptr_t ipol3 = createDataProcessing_ipol3(-1, -1, -1, -3);
    target.channel = &u8;
    EXPECT_THROW(runDataProcessing3(ipol3.get(), target, {&u8, {}}, {&u8, {}}, {&u16, {}}, nullptr),
                 std::logic_error);
    target.channel = &u16;
    // Here the inputs all match and only the target has the wrong type.
    EXPECT_THROW(runDataProcessing3(ipol3.get(), target, {&u8, {}}, {&u8, {}}, {&f, {}}, nullptr), std::logic_error);

    BaseDataProcessing::ptr_t ipol5 = createDataProcessing_ipol5(-1, -1, -2, -3);
    target.channel = &u8;
    try {
        runDataProcessing5(ipol5.get(), target, {&u8, {}}, {&u8, {}}, {&u16, {}}, {&u8, {}}, {&f, {}}, nullptr);
        ADD_FAILURE() << "no exception";
    } catch (const std::logic_error& e) {
        // Arguments are counted with the target as 0, so argument 4 is alpha B, which is 8-bit
        // here where the function expects 16-bit.
        EXPECT_STREQ(e.what(), "Different type of argument4 ( DataChannel: -1, Function: -2 )");
    }
    uint8_t v = 0;
    // The 8-bit channel was the target of two of the rejected runs and must still hold 7
    // everywhere.
    EXPECT_TRUE(u8.isUniform(u8.rect(), &v));
    EXPECT_EQ(v, 7);
}

// ---------------------------------------------------------------------------
// Factories

TEST(InterpolationFactories, EveryTypeCombinationGivesItsInstance)
{
    for (const TypeCodes& t : allTypeCodes()) {
        const std::string name = typeCodesName(t);
        BaseDataProcessing::ptr_t mul3 = createDataProcessing_mul3(t.t0, t.t1, t.t2, t.t3);
        BaseDataProcessing::ptr_t ipol3 = createDataProcessing_ipol3(t.t0, t.t1, t.t2, t.t3);
        BaseDataProcessing::ptr_t ipol5 = createDataProcessing_ipol5(t.t0, t.t1, t.t2, t.t3);
        ASSERT_TRUE(mul3 && ipol3 && ipol5) << name;
        for (BaseDataProcessing* op : {mul3.get(), ipol3.get()}) {
            EXPECT_EQ(op->argType(0), t.t0) << name;
            EXPECT_EQ(op->argType(1), t.t1) << name;
            EXPECT_EQ(op->argType(2), t.t2) << name;
            EXPECT_EQ(op->argType(3), t.t3) << name;
            // An index past the last argument gives 0, which is not a type code.
            EXPECT_EQ(op->argType(4), 0) << name;
        }
        // The target, the two colour and alpha pairs, the mask, and then the 0 past the end.
        const int pairs[] = {t.t0, t.t1, t.t1, t.t2, t.t2, t.t3, 0};
        for (unsigned i = 0; i < 7; ++i)
            EXPECT_EQ(ipol5->argType(i), pairs[i]) << name << " " << i;
        EXPECT_EQ(mul3->opacity(), 0.0f);
        EXPECT_EQ(ipol3->opacity(), 1.0f);
        EXPECT_EQ(ipol5->opacity(), 1.0f);
        // Full domain opacity: trivial; the other two families are not.
        EXPECT_TRUE(ipol3->isTrivial()) << name;
        EXPECT_FALSE(mul3->isTrivial());
        EXPECT_FALSE(ipol5->isTrivial());
        for (BaseDataProcessing* op : {mul3.get(), ipol3.get(), ipol5.get()}) {
            EXPECT_FALSE(op->flag());
            EXPECT_EQ(op->refCount(), 1);
        }
    }
    // The domain opacity starts at the weight domain's full value.
    BaseDataProcessing::ptr_t u16 = createDataProcessing_ipol3(-2, -3, -1, -2);
    // The cast is valid only because its template arguments repeat the codes given to the factory.
    // The extra parentheses keep the commas between them from splitting the macro's arguments.
    EXPECT_EQ((static_cast<DataProcessing_ipol3<-2, -3, -1, -2>*>(u16.get())->domainOpacity()), 65535);
    // The result type plays no part in the domain: an 8-bit result from three float inputs still
    // has a full opacity of 1.0.
    BaseDataProcessing::ptr_t f = createDataProcessing_ipol3(-1, -3, -3, -3);
    EXPECT_EQ((static_cast<DataProcessing_ipol3<-1, -3, -3, -3>*>(f.get())->domainOpacity()), 1.0f);
    BaseDataProcessing::ptr_t u8 = createDataProcessing_ipol3(-1, -1, -1, -1);
    auto* u8op = static_cast<DataProcessing_ipol3<-1, -1, -1, -1>*>(u8.get());
    EXPECT_EQ(u8op->domainOpacity(), 255);
    EXPECT_EQ(u8op->mode(), Ipol3Mode::General);
}

TEST(InterpolationFactories, UnsupportedCodesGiveNullAndNameTheFirstThreeCodes)
{
    QLoggingCategory::setFilterRules(QStringLiteral("lib.ds.critical=true"));
    {
        Pelor::Test::LogCapture log("lib.ds");
        // The unsupported code is the fourth, so the message lists three codes that are all
        // supported.
        EXPECT_FALSE(createDataProcessing_ipol3(-1, -1, -1, -4));
        EXPECT_FALSE(createDataProcessing_mul3(0, -1, -1, -1));
        EXPECT_FALSE(createDataProcessing_ipol5(-2, -3, 1, -1));
        EXPECT_FALSE(createDataProcessing_ipol5(-4, -1, -1, -1));
        const std::vector<std::string> expected = {
            "( -1, -1, -1 ) unsupported parameters type\n", "( 0, -1, -1 ) unsupported parameters type\n",
            "( -2, -3, 1 ) unsupported parameters type\n", "( -4, -1, -1 ) unsupported parameters type\n"};
        EXPECT_EQ(Pelor::Test::stdStrings(log.criticals()), expected);
    }
    // With the category's critical messages off, the factory must still return null, but log
    // nothing.
    QLoggingCategory::setFilterRules(QStringLiteral("lib.ds.critical=false"));
    {
        Pelor::Test::LogCapture log("lib.ds");
        EXPECT_FALSE(createDataProcessing_mul3(-1, -1, -1, 7));
        EXPECT_TRUE(log.criticals().isEmpty());
    }
    // Filter rules apply to the whole process, so the silencing rule must not outlast this test.
    QLoggingCategory::setFilterRules(QString());
}

} // namespace

} // namespace InterpolationDriverTestFile
