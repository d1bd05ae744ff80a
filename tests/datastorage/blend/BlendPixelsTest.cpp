// The whole-pixel blend against the runs it replaces: one four-input run per
// colour channel, then the alpha union's run, over the same channels. Every
// channel must end with the same bytes, for every type combination of the
// normal blend (and a mode without a whole-pixel kernel), opacities zero,
// partial and full, backdrop and source alphas with uniformly zero, full and
// partial tiles beside random ones, source and alpha offsets on and off the
// tile grid (apart from each other too), a region that starts inside a tile
// and cuts tile parts narrower than a row, edge tiles, and the destination
// being the backdrop itself. The scalar rerun of this program checks the same
// without vector kernels.

#include "datastorage/blend/BlendPixels.h"
#include "datastorage/blend/DarkenMultiply.h"
#include "datastorage/blend/NormalBlend.h"
#include "datastorage/processing/AlphaBlend.h"
#include "tests/datastorage/blend/BlendTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace BlendPixelsTestFile {

using namespace Pelor::DataStorage;
using namespace Pelor::DataStorage::Test;
using namespace Pelor::DataStorage::Test::BlendTest;
using Pelor::IPoint;
using Pelor::IRect;
using Pelor::ISize;

namespace {

const ISize kSize(150, 140);

// A random channel with some uniform tiles: value `row[k]` (0 zero, 1 full,
// 2 one random value, -1 none) over tile k of the first row, `diagonal[k]`
// over tile (k, k).
using Kinds = std::array<int, 3>;
DataChannel makeChannel(int type, std::mt19937& rng, Kinds row, Kinds diagonal = {-1, -1, -1})
{
    Image img(kSize.w, kSize.h, bytesOf(type));
    for (int y = 0; y < kSize.h; ++y)
        for (int x = 0; x < kSize.w; ++x)
            putRaw(type, img.at(x, y), randomRaw(type, rng));
    auto fill = [&](int kind, int tx, int ty) {
        if (kind < 0)
            return;
        uint8_t value[4];
        const double values[] = {0.0, fullOf(type), randomRaw(type, rng)};
        putRaw(type, value, values[kind]);
        img.fill(IRect(64 * tx, 64 * ty, 64 * tx + 64, 64 * ty + 64), value);
    };
    for (int k = 0; k < 3; ++k) {
        fill(row[size_t(k)], k, 0);
        fill(diagonal[size_t(k)], k, k);
    }
    DataChannel ch(kSize, type);
    setData(ch, ch.rect(), img.bytes.data(), img.stride());
    return ch;
}

struct Scenario {
    float opacity;
    IPoint sourceAt, alphaAt;
    IRect region;
    bool inPlace;
};

using Create = BaseDataProcessing::ptr_t (*)(int, int, int, int, int);

void expectWalkMatchesRuns(Create create, const Codes& c, Scenario s, unsigned seed)
{
    // In place needs a destination of the backdrop's type.
    s.inPlace = s.inPlace && c.t0 == c.t1;
    constexpr int kChannels = 3;
    std::mt19937 rng(seed);
    std::vector<DataChannel> x1, x2, dst;
    for (int k = 0; k < kChannels; ++k) {
        x1.push_back(makeChannel(c.t1, rng, {2, -1, 2}));
        x2.push_back(makeChannel(c.t3, rng, {-1, 2, 2}));
        dst.push_back(s.inPlace ? DataChannel(x1.back()) : makeChannel(c.t0, rng, {-1, -1, -1}));
    }
    // Uniform backdrop alphas on the first row (zero: the source; full: the
    // interpolations), uniform source alphas on the diagonal over random
    // backdrop alphas (one source weight for a whole tile) and one over the
    // opaque backdrop.
    const DataChannel a1 = makeChannel(c.t1, rng, {0, 1, 2});
    const DataChannel a2 = makeChannel(c.t4, rng, {-1, 2, -1}, {1, 2, 0});
    // The alpha destination: the backdrop alpha itself when in place.
    const DataChannel alpha0 = s.inPlace ? DataChannel(a1) : makeChannel(c.t0, rng, {-1, -1, -1});

    BaseDataProcessing::ptr_t op = create(c.t0, c.t1, c.t1, c.t3, c.t4);
    ASSERT_TRUE(op);
    op->setOpacity(s.opacity);
    BaseDataProcessing::ptr_t alphaOp = createDataProcessing_alpha_blend(c.t0, c.t1, c.t4);
    alphaOp->setOpacity(s.opacity);
    const Region region(s.region);

    // The runs one after the other.
    std::vector<DataChannel> runDst = dst;
    DataChannel runAlpha(alpha0);
    const bool alphaIsBackdrop = s.inPlace;
    const DataChannel& runA1 = alphaIsBackdrop ? runAlpha : a1;
    for (int k = 0; k < kChannels; ++k) {
        ProcessingTarget target{&runDst[size_t(k)], region};
        const DataChannel& b = s.inPlace ? runDst[size_t(k)] : x1[size_t(k)];
        runDataProcessing4(op.get(), target, {&b, IPoint()}, {&runA1, IPoint()}, {&x2[size_t(k)], s.sourceAt},
                           {&a2, s.alphaAt}, nullptr);
    }
    ProcessingTarget alphaTarget{&runAlpha, region};
    runDataProcessing2(alphaOp.get(), alphaTarget, {&runA1, IPoint()}, {&a2, s.alphaAt}, nullptr);

    // One walk.
    std::vector<DataChannel> walkDst = dst;
    DataChannel walkAlpha(alpha0);
    const DataChannel& walkA1 = alphaIsBackdrop ? walkAlpha : a1;
    BlendPixelChannel channels[kChannels];
    for (int k = 0; k < kChannels; ++k)
        channels[k] = {op.get(), &walkDst[size_t(k)], s.inPlace ? &walkDst[size_t(k)] : &x1[size_t(k)],
                       &x2[size_t(k)]};
    runBlendPixels(region, channels, kChannels, &walkA1, &a2, s.sourceAt, s.alphaAt, alphaOp.get(), &walkAlpha,
                   nullptr);

    const std::string what = name(c) + " opacity " + std::to_string(s.opacity) + " source at (" +
                             std::to_string(s.sourceAt.x) + ", " + std::to_string(s.sourceAt.y) + ") alpha at (" +
                             std::to_string(s.alphaAt.x) + ", " + std::to_string(s.alphaAt.y) + ")" +
                             (s.inPlace ? " in place" : "");
    for (int k = 0; k < kChannels; ++k)
        ASSERT_EQ(readAll(walkDst[size_t(k)]).bytes, readAll(runDst[size_t(k)]).bytes) << what << ", channel " << k;
    ASSERT_EQ(readAll(walkAlpha).bytes, readAll(runAlpha).bytes) << what << ", alpha";
}

const IRect kWhole(0, 0, kSize.w, kSize.h);
// Starts inside a tile; its parts are 80 wide (five groups of 16) or narrower.
const IRect kInside(5, 3, 5 + 16 * 5, 131);

TEST(BlendPixels, EveryTypeCombinationEndsAsTheChannelRunsOneAfterTheOther)
{
    unsigned seed = 7;
    for (const Codes& c : allCodes())
        for (const Scenario& s : {Scenario{0.45f, IPoint(), IPoint(), kWhole, false},
                                  Scenario{1.0f, IPoint(-9, 5), IPoint(-9, 5), kWhole, false}})
            expectWalkMatchesRuns(createDataProcessing_blend, c, s, ++seed);
}

TEST(BlendPixels, OffsetsRegionsOpacitiesAndInPlaceEndAsTheChannelRunsOneAfterTheOther)
{
    const std::vector<Scenario> scenarios = {
        {0.45f, IPoint(), IPoint(), kInside, false},
        {0.0f, IPoint(), IPoint(), kWhole, false},
        {1.0f, IPoint(), IPoint(), kWhole, true},
        {0.7f, IPoint(-9, 5), IPoint(-9, 5), kInside, true},
        {0.7f, IPoint(64, -128), IPoint(64, -128), kWhole, true},
        // The alpha apart from the colours: its own walk after theirs.
        {0.8f, IPoint(-9, 5), IPoint(3, -70), kWhole, true},
        {1.0f, IPoint(16, 0), IPoint(0, 0), kInside, false},
    };
    unsigned seed = 100;
    for (int t = -1; t >= -3; --t)
        for (const Scenario& s : scenarios) {
            expectWalkMatchesRuns(createDataProcessing_blend, {t, t, t, t}, s, ++seed);
            expectWalkMatchesRuns(createDataProcessing_multiply, {t, t, t, t}, s, ++seed);
        }
    for (const Scenario& s : scenarios)
        expectWalkMatchesRuns(createDataProcessing_blend, {-2, -1, -3, -2}, s, ++seed);
}

TEST(BlendPixels, AnAlphaStepWithoutColoursAndColoursWithoutAlphaEachRunAlone)
{
    std::mt19937 rng(3);
    const DataChannel a1 = makeChannel(-1, rng, {0, 1, 2});
    const DataChannel a2 = makeChannel(-1, rng, {1, 2, 0});
    BaseDataProcessing::ptr_t alphaOp = createDataProcessing_alpha_blend(-1, -1, -1);
    alphaOp->setOpacity(0.5f);
    DataChannel want(kSize, -1), got(kSize, -1);
    ProcessingTarget target{&want, Region(kWhole)};
    runDataProcessing2(alphaOp.get(), target, {&a1, IPoint()}, {&a2, IPoint()}, nullptr);
    runBlendPixels(Region(kWhole), nullptr, 0, &a1, &a2, IPoint(), IPoint(), alphaOp.get(), &got, nullptr);
    EXPECT_EQ(readAll(got).bytes, readAll(want).bytes);

    const DataChannel x1 = makeChannel(-1, rng, {2, -1, 2}), x2 = makeChannel(-1, rng, {-1, 2, 2});
    BaseDataProcessing::ptr_t op = createDataProcessing_blend(-1, -1, -1, -1, -1);
    op->setOpacity(0.5f);
    DataChannel colourWant(kSize, -1), colourGot(kSize, -1), untouched(kSize, -1);
    ProcessingTarget colourTarget{&colourWant, Region(kWhole)};
    runDataProcessing4(op.get(), colourTarget, {&x1, IPoint()}, {&a1, IPoint()}, {&x2, IPoint()}, {&a2, IPoint()},
                       nullptr);
    const BlendPixelChannel channel{op.get(), &colourGot, &x1, &x2};
    runBlendPixels(Region(kWhole), &channel, 1, &a1, &a2, IPoint(), IPoint(), nullptr, &untouched, nullptr);
    EXPECT_EQ(readAll(colourGot).bytes, readAll(colourWant).bytes);
    EXPECT_EQ(readAll(untouched).bytes, readAll(DataChannel(kSize, -1)).bytes);
}

} // namespace

} // namespace BlendPixelsTestFile
