// The tile drivers against a per-pixel model of a run: random offsets,
// regions that are not tile-aligned and reach past the channels, uniform and
// mixed input tiles, partly covered edge tiles; then the splitter's cells, the
// classification actions, type checks and cancellation.

#include "datastorage/processing/TileDrivers.h"

#include "datastorage/conversions/ConvertMemory.h"
#include "datastorage/core/ProgressData.h"
#include "datastorage/processing/BaseDataProcessing.h"
#include "datastorage/simd/SimdLevel.h"
#include "tests/common/GeometryPrint.h"
#include "tests/datastorage/processing/ProcessingTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <memory>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <vector>

using namespace Pelor::DataStorage;
using namespace Pelor::DataStorage::Test;
using Pelor::IPoint;
using Pelor::IRect;
using Pelor::ISize;

namespace {

// Formats a failing case so that it can be rebuilt by hand: rectangles as left, top, right,
// bottom, inputs as size and offset.
std::string describe(const Region& region, const std::vector<Placed>& placed)
{
    std::ostringstream out;
    out << "region";
    for (const IRect& r : region.rects())
        out << " (" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
    out << "; inputs";
    for (const Placed& p : placed)
        out << " " << p.model->channel.width() << "x" << p.model->channel.height() << " at (" << p.offset.x << ", "
            << p.offset.y << ")";
    return out.str();
}

// 8-bit destination and inputs: dst = (1 s1 + 3 s2 + 5 s3 + 7 s4 + 9 s5) mod 256.
// The base classify lets the driver compute one sample where every input
// tile is uniform.
class WeightedSum : public BaseDataProcessing {
public:
    // n is the input count and must match the process overload that gets called. It may not exceed
    // 5, since run gathers the samples in a five-element array.
    WeightedSum(int n, bool trivial) : n_(n), trivial_(trivial) {}

    // Index 0 stands for the destination and 1 to n_ for the inputs. With n_ = 2, indexes 0, 1 and
    // 2 answer -1 and index 3 answers 0.
    int argType(unsigned index) const override { return int(index) <= n_ ? -1 : 0; }
    bool isTrivial() const override { return trivial_; }

    // Every weight is odd and different, so changing a single input changes the result, and
    // swapping two inputs generally does too. For samples 200 and 100 the sum is 200 + 300 = 500,
    // stored as 244. The model calls the same function, so both sides share the arithmetic and
    // only the driver's addressing is under test.
    static uint8_t value(const uint8_t* s, int n)
    {
        unsigned sum = 0;
        for (int k = 0; k < n; ++k)
            sum += unsigned(2 * k + 1) * s[k];
        return uint8_t(sum);
    }

    // Each overload only packs its pointers into a list. run reads the first n_ entries of it, so
    // the list has to hold at least that many.
    void process(void* d, const void* s1, const int size[2], int) override { run(d, {s1}, size); }
    void process(void* d, const void* s1, const void* s2, const int size[2], int) override { run(d, {s1, s2}, size); }
    void process(void* d, const void* s1, const void* s2, const void* s3, const int size[2], int) override
    {
        run(d, {s1, s2, s3}, size);
    }
    void process(void* d, const void* s1, const void* s2, const void* s3, const void* s4, const int size[2],
                 int) override
    {
        run(d, {s1, s2, s3, s4}, size);
    }
    void process(void* d, const void* s1, const void* s2, const void* s3, const void* s4, const void* s5,
                 const int size[2], int) override
    {
        run(d, {s1, s2, s3, s4, s5}, size);
    }

private:
    // Destination and inputs are all addressed with a row stride of 64 samples, the width of a
    // tile, whatever the width of the block.
    void run(void* dst, std::vector<const void*> in, const int size[2])
    {
        // A block may also be one long row: for size {4096, 1}, y stays 0 and x walks through all
        // 64 rows of the tile, because full rows lie one after the other.
        for (int y = 0; y < size[1]; ++y)
            for (int x = 0; x < size[0]; ++x) {
                // Only the first n_ elements get a value, and value reads no further than that.
                uint8_t s[5];
                for (int k = 0; k < n_; ++k)
                    s[k] = static_cast<const uint8_t*>(in[size_t(k)])[y * 64 + x];
                static_cast<uint8_t*>(dst)[y * 64 + x] = value(s, n_);
            }
    }

    int n_;
    bool trivial_;
};

// Always "the result is input k"; process must never run.
class PassThrough : public BaseDataProcessing {
public:
    // types[0] is the destination's type and types[j] that of input j. k counts inputs from 1, as
    // the classify answers do.
    PassThrough(std::vector<int> types, int k) : types_(std::move(types)), k_(k) {}

    int argType(unsigned index) const override { return index < types_.size() ? types_[index] : 0; }
    bool isTrivial() const override { return true; }
    // The arguments are ignored, so the answer is the same for uniform and mixed tiles.
    int classify(const void*) override { return k_; }
    int classify(const void*, const void*) override { return k_; }
    int classify(const void*, const void*, const void*) override { return k_; }
    int classify(const void*, const void*, const void*, const void*) override { return k_; }
    int classify(const void*, const void*, const void*, const void*, const void*) override { return k_; }
    // A call is counted rather than failed on the spot; the tests compare the counter with 0 after
    // the run.
    void process(void*, const void*, const int[2], int) override { ++processCalls; }
    void process(void*, const void*, const void*, const int[2], int) override { ++processCalls; }
    void process(void*, const void*, const void*, const void*, const int[2], int) override { ++processCalls; }
    void process(void*, const void*, const void*, const void*, const void*, const int[2], int) override
    {
        ++processCalls;
    }
    void process(void*, const void*, const void*, const void*, const void*, const void*, const int[2], int) override
    {
        ++processCalls;
    }

    int processCalls = 0;

private:
    std::vector<int> types_;
    int k_;
};

// One 8-bit input; records the blocks process receives, writes 1 + tile
// number, and can cancel a progress record after a number of calls.
class Recorder : public BaseDataProcessing {
public:
    // The block exactly as process received it: size[0], size[1] and the number of the destination
    // tile.
    struct Call {
        int width, height, tileNum;
    };

    int argType(unsigned index) const override { return index <= 1 ? -1 : 0; }
    // Counts the question before answering it, so calls that fall through to the base class are
    // included. An answer of 0 means that the base class decides.
    int classify(const void* u1) override
    {
        ++classifyCalls;
        return answer ? answer : BaseDataProcessing::classify(u1);
    }
    void process(void* dst, const void*, const int size[2], int tileNum) override
    {
        // Recorded before anything is written, so calls.size() already includes the current block
        // when the cancel condition below is tested.
        calls.push_back({size[0], size[1], tileNum});
        // Writing 1 + tileNum keeps tile 0 distinguishable from samples that were left at 0. A
        // nonzero valueToWrite replaces that number; 0 means it is not set.
        for (int y = 0; y < size[1]; ++y)
            for (int x = 0; x < size[0]; ++x)
                static_cast<uint8_t*>(dst)[y * 64 + x] = uint8_t(valueToWrite ? valueToWrite : 1 + tileNum);
        // Cancels once, at the end of call number cancelAfter, when that block is completely
        // written. What the driver still does afterwards is therefore its own decision.
        if (cancel && int(calls.size()) == cancelAfter)
            cancel->setCanceled(true);
    }

    std::vector<Call> calls;
    int classifyCalls = 0;
    int answer = 0;
    int valueToWrite = 0;
    // Borrowed, and has to outlive the run. Null disables cancelling.
    ProgressData* cancel = nullptr;
    int cancelAfter = 0;
};

// inputs runs from 1 to 5, trivial becomes the operation's isTrivial answer, and aligned restricts
// the offsets to multiples of the tile size.
struct DriverCase {
    int inputs;
    bool trivial;
    bool aligned;
};

class DriverMatchesModel : public ::testing::TestWithParam<DriverCase> {};

// Random runs of every input count, aligned and unaligned, against the model.
TEST_P(DriverMatchesModel, OverRandomRegionsOffsetsAndUniformTiles)
{
    const DriverCase c = GetParam();
    // The seed is fixed per parameter combination, so a failing round repeats exactly. Three
    // inputs, trivial and unaligned, give 1234 + 51 + 1 = 1286.
    std::mt19937 rng(1234u + unsigned(c.inputs) * 17u + (c.trivial ? 1u : 0u) + (c.aligned ? 2u : 0u));
    for (int round = 0; round < 6; ++round) {
        // Sizes of 100 to 249 by 90 to 239 span several tiles and mostly end inside one, which
        // brings in partly covered edge tiles.
        const ISize dstSize(100 + int(rng() % 150), 90 + int(rng() % 150));
        Model dst = randomModel(dstSize, -1, rng, 0.3);
        std::vector<Model> inputs;
        std::vector<ProcessingSource> sources;
        std::vector<Placed> placed;
        inputs.reserve(size_t(c.inputs));
        for (int k = 0; k < c.inputs; ++k) {
            const ISize size(80 + int(rng() % 200), 80 + int(rng() % 200));
            inputs.push_back(randomModel(size, -1, rng, 0.5));
        }
        for (int k = 0; k < c.inputs; ++k) {
            // Unaligned offsets lie between -40 and 40 on each axis, so one destination tile can
            // need samples from up to four tiles of an input. Aligned ones are -64, 0 or 64, where
            // tile edges coincide.
            IPoint offset(int(rng() % 81) - 40, int(rng() % 81) - 40);
            if (c.aligned)
                offset = IPoint(64 * (int(rng() % 3) - 1), 64 * (int(rng() % 3) - 1));
            sources.push_back({&inputs[size_t(k)].channel, offset});
            placed.push_back({&inputs[size_t(k)], offset});
        }
        ProcessingTarget target;
        target.channel = &dst.channel;
        target.region = randomRegion(dstSize.w, dstSize.h, 1 + int(rng() % 4), 30, rng);
        // Filling is switched on in about half of the rounds, and the model receives the same flag
        // and value.
        target.fillOutside = rng() % 2 == 0;
        target.fillValue = uint8_t(rng());

        // Starts as a copy of the destination's contents, so samples that the run must leave alone
        // are compared as well.
        Image expected = dst.image;
        // The callback gets destination coordinates; an input sample lies at the destination
        // position minus the input's offset. With an offset of 10, destination column 25 reads
        // input column 15.
        modelRun(expected, target.region, placed, target.fillOutside, &target.fillValue, [&](int x, int y) {
            uint8_t s[5];
            for (int k = 0; k < c.inputs; ++k)
                s[k] = *inputs[size_t(k)].image.at(x - placed[size_t(k)].offset.x, y - placed[size_t(k)].offset.y);
            *expected.at(x, y) = WeightedSum::value(s, c.inputs);
        });

        WeightedSum op(c.inputs, c.trivial);
        runDriver(&op, target, sources);
        // Compares the whole channel, not just the region, so a stray write beyond the region
        // fails too.
        ASSERT_TRUE(sameImage(expected, readAll(dst.channel), -1))
            << "round " << round << ", " << describe(target.region, placed);
    }
}

// Each input count occurs twice, varying either the alignment or the trivial flag, so every count
// is split at unaligned offsets at least once.
INSTANTIATE_TEST_SUITE_P(InputCounts, DriverMatchesModel,
                         ::testing::Values(DriverCase{1, false, false}, DriverCase{1, true, true},
                                           DriverCase{2, false, false}, DriverCase{2, false, true},
                                           DriverCase{3, true, false}, DriverCase{3, false, false},
                                           DriverCase{4, false, false}, DriverCase{4, false, true},
                                           DriverCase{5, false, false}, DriverCase{5, true, false}));

// pick counts from 1 and may not exceed inputs. srcType belongs to the picked input alone; the
// others are 8-bit.
struct PassCase {
    int inputs;
    int pick;
    int dstType;
    int srcType;
};

class PassThroughMatchesModel : public ::testing::TestWithParam<PassCase> {};

// "The result is input k": shared, copied with conversion or filled from a
// uniform tile; never computed.
TEST_P(PassThroughMatchesModel, CopiesTheChosenInputConverted)
{
    const PassCase c = GetParam();
    // The model converts by the scalar formulas; vector row converters round
    // exact halves to even.
    Simd::ScalarOnlyScope scalar;
    std::mt19937 rng(99u + unsigned(c.inputs * 7 + c.pick));
    for (int round = 0; round < 4; ++round) {
        const ISize dstSize(150 + int(rng() % 100), 130 + int(rng() % 100));
        Model dst = randomModel(dstSize, c.dstType, rng, 0.2);
        std::vector<Model> inputs;
        // Entry 0 is the destination; the loop appends one entry per input, which gives the index
        // order that PassThrough::argType expects.
        std::vector<int> types{c.dstType};
        for (int k = 0; k < c.inputs; ++k) {
            // k counts from 0 and pick from 1, hence k + 1.
            const int type = k + 1 == c.pick ? c.srcType : -1;
            inputs.push_back(randomModel(ISize(120 + int(rng() % 150), 120 + int(rng() % 150)), type, rng, 0.4));
            types.push_back(type);
        }
        std::vector<ProcessingSource> sources;
        std::vector<Placed> placed;
        // The addresses are taken in a second loop because growing inputs may relocate its
        // elements, which would leave earlier pointers dangling.
        for (int k = 0; k < c.inputs; ++k) {
            // Odd rounds use an x offset of 0 or 64 and no y offset, so whole tiles line up and
            // sharing becomes possible. Even rounds shift by -30 to 30 and force partial copies.
            const IPoint offset = round % 2 ? IPoint(64 * int(rng() % 2), 0)
                                            : IPoint(int(rng() % 61) - 30, int(rng() % 61) - 30);
            sources.push_back({&inputs[size_t(k)].channel, offset});
            placed.push_back({&inputs[size_t(k)], offset});
        }
        ProcessingTarget target;
        target.channel = &dst.channel;
        target.region = randomRegion(dstSize.w, dstSize.h, 2, 20, rng);

        // pick is turned back into a zero-based index here. The expected image depends on this
        // input's samples, though the extents of the other inputs still take part in the model.
        const Placed& chosen = placed[size_t(c.pick - 1)];
        Image expected = dst.image;
        // An ASSERT inside the lambda returns from the lambda only, so a failed conversion is
        // reported while the loop over the pixels goes on. One sample is converted per call.
        modelRun(expected, target.region, placed, false, nullptr, [&](int x, int y) {
            const uint8_t* s = chosen.model->image.at(x - chosen.offset.x, y - chosen.offset.y);
            ASSERT_TRUE(convertMemory(expected.at(x, y), s, c.dstType, c.srcType, 1));
        });

        PassThrough op(types, c.pick);
        runDriver(&op, target, sources);
        // Since classify names an input for every part, even one computed block would mean the
        // driver ignored the answer.
        EXPECT_EQ(op.processCalls, 0);
        ASSERT_TRUE(sameImage(expected, readAll(dst.channel), c.dstType)) << "round " << round;
    }
}

// Two cases have equal source and destination types, where whole tiles can be shared; the other
// five need a conversion. The picked input is sometimes the last one and sometimes followed by
// others.
INSTANTIATE_TEST_SUITE_P(Inputs, PassThroughMatchesModel,
                         ::testing::Values(PassCase{1, 1, -1, -1}, PassCase{1, 1, -2, -1}, PassCase{2, 2, -3, -2},
                                           PassCase{3, 3, -1, -3}, PassCase{4, 2, -2, -2}, PassCase{5, 5, -3, -1},
                                           PassCase{5, 4, -1, -2}));

// ---------------------------------------------------------------------------
// The splitter

TEST(SplitTileRects, OneInputAtAHalfTileOffsetCutsTwoParts)
{
    const IRect clip(32, 0, 200, 200);
    // The source rectangle is the clip expressed in input coordinates, here (0, 0, 168, 200).
    const IRect sources[1] = {clip.translated(-32, 0)};
    // A delta leads from destination to input coordinates, so it is the negative of a
    // ProcessingSource offset: an input placed at x = 32 has delta -32.
    const IPoint deltas[1] = {IPoint(-32, 0)};
    // Each input can add one cut per axis, so n inputs need room for (n + 1) squared parts: 4 for
    // one input, 16 for three, 36 for five.
    IRect parts[4];
    int count = 0;
    splitTileRects1(IRect(64, 64, 128, 128), parts, count, clip, sources, deltas);
    ASSERT_EQ(count, 2);
    // Destination columns 64 to 128 read input columns 32 to 96. The input's tile edge at 64 falls
    // on destination column 96, which is the cut.
    EXPECT_EQ(parts[0], IRect(64, 64, 96, 128));
    EXPECT_EQ(parts[1], IRect(96, 64, 128, 128));
}

TEST(SplitTileRects, OneInputOffsetOnBothAxesCutsFourPartsRowByRow)
{
    const IRect clip(32, 16, 300, 300);
    const IRect sources[1] = {clip.translated(-32, -16)};
    // Input rows 48 to 112 cross the tile edge at 64, which is destination row 64 + 16 = 80.
    // Together with the column cut at 96 this gives a 2 x 2 grid.
    const IPoint deltas[1] = {IPoint(-32, -16)};
    IRect parts[4];
    int count = 0;
    splitTileRects1(IRect(64, 64, 128, 128), parts, count, clip, sources, deltas);
    ASSERT_EQ(count, 4);
    // The order matters to the check: both parts of the upper row come first, from left to right,
    // then the lower row.
    EXPECT_EQ(parts[0], IRect(64, 64, 96, 80));
    EXPECT_EQ(parts[1], IRect(96, 64, 128, 80));
    EXPECT_EQ(parts[2], IRect(64, 80, 96, 128));
    EXPECT_EQ(parts[3], IRect(96, 80, 128, 128));
}

TEST(SplitTileRects, ThreeStaggeredInputsCutSixteenParts)
{
    const IRect clip(30, 30, 400, 400);
    IRect sources[3];
    IPoint deltas[3];
    for (int k = 0; k < 3; ++k) {
        // The deltas are -10, -20 and -30 on both axes, so the inputs' tile edges at 64 fall on
        // 74, 84 and 94 in the destination.
        deltas[k] = IPoint(-10 * (k + 1), -10 * (k + 1));
        sources[k] = clip.translated(deltas[k]);
    }
    IRect parts[16];
    int count = 0;
    splitTileRects3(IRect(64, 64, 128, 128), parts, count, clip, sources, deltas);
    ASSERT_EQ(count, 16);
    // The tile's own borders enclose the three cuts, giving four unequal intervals: three of 10
    // samples and one of 34. The same list serves rows and columns.
    const int edges[] = {64, 74, 84, 94, 128};
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col)
            EXPECT_EQ(parts[row * 4 + col], IRect(edges[col], edges[row], edges[col + 1], edges[row + 1]));
}

TEST(SplitTileRects, FiveInputsNeverExceedTheirGrid)
{
    std::mt19937 rng(5);
    for (int round = 0; round < 200; ++round) {
        IRect sources[5];
        IPoint deltas[5];
        IRect clip(0, 0, 1000, 1000);
        for (int k = 0; k < 5; ++k) {
            // Up to 199 samples of shift means that inputs may differ by whole tiles as well as by
            // a remainder, and some cuts can coincide, which is why the count may stay below 36.
            deltas[k] = IPoint(-int(rng() % 200), -int(rng() % 200));
            // Keeps every input coordinate at 0 or above: the clip starts no earlier than -delta
            // on each axis. Its left and top edges reach 199 at most, so the tile from 256 to 320
            // remains whole.
            clip = clip.intersected(IRect(-deltas[k].x, -deltas[k].y, 2000, 2000));
        }
        for (int k = 0; k < 5; ++k)
            sources[k] = clip.translated(deltas[k]);
        const IRect tile = IRect(256, 256, 320, 320).intersected(clip);
        IRect parts[36];
        int count = 0;
        splitTileRects5(tile, parts, count, clip, sources, deltas);
        ASSERT_LE(count, 36);
        // The parts must add up to the tile. A lost part makes the sum too small and a repeated
        // one too large, while the contains check keeps each part within the tile.
        int64_t area = 0;
        for (int i = 0; i < count; ++i) {
            area += parts[i].area();
            EXPECT_TRUE(tile.contains(parts[i]));
            for (int k = 0; k < 5; ++k) {
                // Seen from input k, a part must lie within one tile. The shift by 6 divides by
                // 64, and since right and bottom are exclusive the last sample is right - 1: a
                // part ending at 64 has its last column at 63, still in tile 0.
                const IRect s = parts[i].translated(deltas[k]);
                EXPECT_EQ(s.left >> 6, (s.right - 1) >> 6);
                EXPECT_EQ(s.top >> 6, (s.bottom - 1) >> 6);
            }
        }
        EXPECT_EQ(area, tile.area());
    }
}

// ---------------------------------------------------------------------------
// Blocks handed to process

TEST(TileDrivers, AWholeTileWidePartArrivesAsOneRow)
{
    std::mt19937 rng(3);
    // Noise keeps the input tiles from being uniform; otherwise a part would be computed as one
    // sample and the block sizes below would not appear.
    Model noise = randomModel(ISize(200, 100), -1, rng, 0.0);
    DataChannel dst(ISize(200, 100), -1);
    const DataChannel& src = noise.channel;
    Recorder op;
    // A width of 200 takes four tile columns, so the second tile row starts at number 4. The
    // region of 112 x 70 touches tiles 0, 1, 4 and 5. Parts 64 wide have no gap between their rows
    // and can be passed as one row; the 48-wide ones must keep their shape.
    ProcessingTarget target{&dst, Region(IRect(0, 0, 112, 70)), false, 0};
    runDataProcessing1(&op, target, {&src, IPoint()}, nullptr);
    ASSERT_EQ(op.calls.size(), 4u);
    EXPECT_EQ(op.calls[0].width, 4096); // tile 0: whole
    EXPECT_EQ(op.calls[0].height, 1);
    EXPECT_EQ(op.calls[1].width, 48); // tile 1: 48 x 64
    EXPECT_EQ(op.calls[1].height, 64);
    EXPECT_EQ(op.calls[2].width, 64 * 6); // tile 4: 64 x 6 as one row
    EXPECT_EQ(op.calls[2].height, 1);
    EXPECT_EQ(op.calls[2].tileNum, 4);
    EXPECT_EQ(op.calls[3].width, 48);
    EXPECT_EQ(op.calls[3].height, 6);
}

// The 10 x 5 rectangle lies inside tile 1. One computed sample must be spread over exactly these
// 50 samples.
TEST(TileDrivers, AUniformResultOfAPartFillsOnlyThatPart)
{
    DataChannel dst(ISize(128, 128), -1), src(ISize(128, 128), -1);
    const uint8_t nine = 9;
    src.fillRect(src.rect(), &nine);
    Recorder op;
    // Differs from the input's 9, so the output shows that the value came from process and was not
    // copied from the input.
    op.valueToWrite = 77;
    ProcessingTarget target{&dst, Region(IRect(70, 10, 80, 15)), false, 0};
    runDataProcessing1(&op, target, {&src, IPoint()}, nullptr);
    ASSERT_EQ(op.calls.size(), 1u); // one sample into the scratch value
    EXPECT_EQ(op.calls[0].width, 1);
    const Image out = readAll(dst);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
            ASSERT_EQ(*out.at(x, y), IRect(70, 10, 80, 15).contains(x, y) ? 77 : 0) << x << "," << y;
}

// Both tiles of the destination are covered completely, which is what allows the driver to replace
// a tile rather than write into it.
TEST(TileDrivers, AUniformResultOfAWholeTileBecomesTheSharedUniformTile)
{
    DataChannel dst(ISize(128, 64), -1), src(ISize(128, 64), -1);
    const uint8_t nine = 9;
    src.fillRect(src.rect(), &nine);
    Recorder op;
    op.valueToWrite = 77;
    ProcessingTarget target{&dst, Region(dst.rect()), false, 0};
    runDataProcessing1(&op, target, {&src, IPoint()}, nullptr);
    const uint8_t seventySeven = 77;
    // Compares tile addresses, not samples: a private tile full of 77 would fail here.
    EXPECT_EQ(dst.tileAt(0), uniformTileOf(-1, &seventySeven));
    EXPECT_EQ(dst.tileAt(1), uniformTileOf(-1, &seventySeven));
}

// With an offset of 64, destination tile n reads input tile n - 1 within a row. Three tile columns
// make tile 4 the middle of the second row, where the region stops at y = 100 and covers only 36
// rows.
TEST(TileDrivers, TheResultIsAnInputOfEqualTypeSharesItsWholeTiles)
{
    std::mt19937 rng(8);
    Model src = randomModel(ISize(192, 128), -2, rng, 0.0);
    DataChannel dst(ISize(192, 128), -2);
    PassThrough op({-2, -2}, 1);
    ProcessingTarget target{&dst, Region(IRect(0, 0, 192, 100)), false, 0};
    runDataProcessing1(&op, target, {&src.channel, IPoint(64, 0)}, nullptr);
    // Equal addresses prove sharing; equal samples alone would not.
    EXPECT_EQ(dst.tileAt(1), src.channel.tileAt(0)); // whole tile: shared
    EXPECT_EQ(dst.tileAt(2), src.channel.tileAt(1));
    EXPECT_NE(dst.tileAt(4), src.channel.tileAt(3)); // 64 x 36: copied
    EXPECT_EQ(op.processCalls, 0);
}

TEST(TileDrivers, TheDestinationAsItsOwnInputStaysUnchanged)
{
    std::mt19937 rng(9);
    Model m = randomModel(ISize(150, 130), -1, rng);
    std::vector<const DataChannel::Tile*> before;
    for (int t = 0; t < m.channel.tileCount(); ++t)
        before.push_back(m.channel.tileAt(t));
    PassThrough op({-1, -1}, 1);
    ProcessingTarget target{&m.channel, Region(IRect(5, 5, 140, 120)), false, 0};
    // With a zero offset each sample is its own input. The model's image is not touched by the
    // run, so it still holds the contents from before and serves as the reference.
    runDataProcessing1(&op, target, {&m.channel, IPoint()}, nullptr);
    EXPECT_TRUE(sameImage(m.image, readAll(m.channel), -1));
}

// dst = input 1 + 1; a part whose second input is uniformly 0 is skipped.
class PlusOne : public BaseDataProcessing {
public:
    int argType(unsigned index) const override { return index <= 3 ? -1 : 0; }
    // A null u2 means that input 2 is not uniform in the part, so it has to be tested before the
    // value is read. The skip is decided ahead of the base class, whose answer matters only for
    // the remaining parts.
    int classify(const void* u1, const void* u2, const void* u3) override
    {
        if (u2 && *static_cast<const uint8_t*>(u2) == 0)
            return -2;
        return BaseDataProcessing::classify(u1, u2, u3);
    }
    // Reads input 1 only; inputs 2 and 3 exist to influence the skipping and the cuts. 255 wraps
    // to 0.
    void process(void* dst, const void* s1, const void*, const void*, const int size[2], int) override
    {
        for (int y = 0; y < size[1]; ++y)
            for (int x = 0; x < size[0]; ++x)
                static_cast<uint8_t*>(dst)[y * 64 + x] = uint8_t(static_cast<const uint8_t*>(s1)[y * 64 + x] + 1);
    }
};

TEST(TileDrivers, ADestinationTileReadAgainAsAnInputIsNotTakenAsUniform)
{
    // The destination, read as input 1 24 columns to the right, holds a
    // private tile of nines whose uniformity is undecided. Input 2 (zero
    // under the first part, so that part is skipped) and input 3 cut the
    // destination tile at x = 88 and x = 108: the part from 88 finds the input
    // tile uniform and fills itself in place with 10; the part from 108 reads
    // the same input tile again (columns 84 to 103, partly written just now)
    // and must be computed sample by sample.
    DataChannel dst(ISize(192, 64), -1), second(ISize(192, 64), -1), third(ISize(192, 64), -1);
    // The samples are written through a TileReadWrite and not with fillRect, so the tile does not
    // become a known uniform tile. The assertion below guards this precondition, without which the
    // case would not be exercised. 4096 is 64 x 64 samples.
    for (int t = 0; t < 3; ++t) {
        DataChannel::TileReadWrite writer(&dst, t, 0);
        std::memset(writer.data(), 9, 4096);
    }
    ASSERT_EQ(dst.tileAt(1)->state(), DataChannel::Tile::Unknown);
    const uint8_t five = 5, one = 1;
    // Tile 0 of the second input stays at 0. At an offset of 24 it lies under destination columns
    // 64 to 88, where PlusOne skips.
    second.fillRect(IRect(64, 0, 192, 64), &five);
    third.fillRect(third.rect(), &one);
    PlusOne op;
    ProcessingTarget target{&dst, Region(IRect(64, 0, 128, 64)), false, 0};
    runDataProcessing3(&op, target, {&dst, IPoint(24, 0)}, {&second, IPoint(24, 0)}, {&third, IPoint(44, 0)}, nullptr);
    const Image out = readAll(dst);
    for (int y = 0; y < 64; ++y)
        for (int x = 64; x < 128; ++x) {
            // Columns 64 to 88 are skipped and keep 9. Columns 88 to 108 become 9 + 1 = 10.
            // Columns 108 to 112 read columns 84 to 88, still 9, and give 10 as well; columns 112
            // to 128 read columns 88 to 104, already 10, and give 11. Taking the tile as uniform
            // would leave 10 everywhere from 88.
            const int expected = x < 88 ? 9 : x < 112 ? 10 : 11;
            ASSERT_EQ(*out.at(x, y), expected) << x << "," << y;
        }
}

TEST(TileDrivers, ClassifyIsAskedOnlyForUniformInputsUnlessTrivial)
{
    DataChannel dst(ISize(128, 64), -1);
    std::mt19937 rng(10);
    Model src = randomModel(ISize(128, 64), -1, rng, 0.0);
    const uint8_t v = 5;
    // Makes the first of the two tiles uniform and leaves the second as noise, so exactly one part
    // qualifies for the question.
    src.fill(IRect(0, 0, 64, 64), &v);
    Recorder op;
    ProcessingTarget target{&dst, Region(dst.rect()), false, 0};
    runDataProcessing1(&op, target, {&src.channel, IPoint()}, nullptr);
    EXPECT_EQ(op.classifyCalls, 1);
}

// ---------------------------------------------------------------------------
// Outside fills

TEST(TileDrivers, FillOutsideFillsTheRegionBeyondAnInputWithTheConvertedValue)
{
    std::mt19937 rng(11);
    Model src = randomModel(ISize(80, 80), -2, rng, 0.0);
    DataChannel dst(ISize(100, 100), -2);
    PassThrough op({-2, -2}, 1);
    // The region extends to x = 120 although the channel ends at 100, so it has to be clipped as
    // well. The input covers 80 x 80, which leaves the right and bottom strips to the fill.
    ProcessingTarget target{&dst, Region(IRect(0, 0, 120, 100)), true, 128};
    runDataProcessing1(&op, target, {&src.channel, IPoint()}, nullptr);
    const Image out = readAll(dst);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) {
            // The fill value is given in 8 bits and arrives converted: the factor 257 maps 255 to
            // 65535, so 128 becomes 32896.
            const uint16_t v = load<uint16_t>(out, x, y);
            if (x < 80 && y < 80)
                ASSERT_EQ(v, load<uint16_t>(src.image, x, y));
            else
                ASSERT_EQ(v, 128 * 257);
        }
}

// Input and region do not meet, so the run has nothing to do and ends before any work is announced
// to the progress record: its total stays 0. The fill value 200 would show up at once if it were
// written.
TEST(TileDrivers, ARegionOutsideAnInputWritesNothingNotEvenTheFill)
{
    DataChannel dst(ISize(100, 100), -1), src(ISize(40, 40), -1);
    PassThrough op({-1, -1}, 1);
    ProgressData progress;
    ProcessingTarget target{&dst, Region(IRect(50, 50, 90, 90)), true, 200};
    runDataProcessing1(&op, target, {&src, IPoint()}, &progress);
    const Image out = readAll(dst);
    for (uint8_t b : out.bytes)
        ASSERT_EQ(b, 0);
    EXPECT_EQ(progress.total(), 0);
}

// An input placed at the far edge of the coordinate range reaches beyond it:
// its rectangle saturates instead of wrapping round onto the destination, so
// the run writes nothing (and the sanitizers see no overflow).
TEST(TileDrivers, AnInputPlacedAtTheEdgeOfTheCoordinateRangeCoversNothing)
{
    // Adding the input's width of 256 to this offset exceeds the int range, so the right or bottom
    // edge is the one at risk.
    const int far = std::numeric_limits<int>::max() - 10;
    // Here the opposite step is at risk: going from destination to input coordinates subtracts the
    // offset, and 0 minus the smallest int does not fit into an int.
    const int near = std::numeric_limits<int>::min();
    for (const IPoint offset : {IPoint(far, 0), IPoint(0, far), IPoint(near, 0), IPoint(near, near)}) {
        DataChannel dst(ISize(100, 100), -1), src(ISize(256, 256), -1);
        PassThrough op({-1, -1}, 1);
        ProcessingTarget target{&dst, Region(IRect(0, 0, 100, 100)), true, 200};
        runDataProcessing1(&op, target, {&src, offset}, nullptr);
        const Image out = readAll(dst);
        for (uint8_t b : out.bytes)
            ASSERT_EQ(b, 0) << offset.x << ", " << offset.y;
    }
}

// ---------------------------------------------------------------------------
// Type checks

TEST(TileDrivers, ADestinationOfTheWrongTypeThrowsBeforeAnythingIsWritten)
{
    DataChannel dst(ISize(64, 64), -2), src(ISize(64, 64), -1);
    Recorder op;
    ProcessingTarget target{&dst, Region(dst.rect()), false, 0};
    // Caught by hand rather than with EXPECT_THROW because the message is checked too.
    try {
        runDataProcessing1(&op, target, {&src, IPoint()}, nullptr);
        FAIL() << "no exception";
    } catch (const std::logic_error& e) {
        // Argument 0 is the destination. The text is compared in full, including the spaces inside
        // the parentheses.
        EXPECT_STREQ(e.what(), "Different type of argument0 ( DataChannel: -2, Function: -1 )");
    }
    EXPECT_TRUE(op.calls.empty());
}

TEST(TileDrivers, AnInputOfTheWrongTypeThrowsWithItsIndex)
{
    // The destination and the first input match, so the check has to go on to the second input to
    // find the mismatch.
    DataChannel dst(ISize(64, 64), -1), a(ISize(64, 64), -1), b(ISize(64, 64), -3);
    WeightedSum op(2, false);
    ProcessingTarget target{&dst, Region(dst.rect()), false, 0};
    try {
        runDataProcessing2(&op, target, {&a, IPoint()}, {&b, IPoint()}, nullptr);
        FAIL() << "no exception";
    } catch (const std::logic_error& e) {
        // Inputs are numbered from 1 in the message, after the destination's 0, so the second
        // input is argument2.
        EXPECT_STREQ(e.what(), "Different type of argument2 ( DataChannel: -3, Function: -1 )");
    }
}

TEST(TileDrivers, AnEmptyRegionReturnsBeforeTheInputsAreChecked)
{
    // The input has type -3 where Recorder expects -1, which would throw if the check were
    // reached.
    DataChannel dst(ISize(64, 64), -1), b(ISize(64, 64), -3);
    Recorder op;
    ProcessingTarget target{&dst, Region(), false, 0};
    EXPECT_NO_THROW(runDataProcessing1(&op, target, {&b, IPoint()}, nullptr));
}

// ---------------------------------------------------------------------------
// Progress and cancellation

TEST(TileDrivers, TwoRectanglesInOneTileCountTwoVisits)
{
    DataChannel dst(ISize(64, 64), -1), src(ISize(64, 64), -1);
    Recorder op;
    ProgressData progress;
    // Both rectangles fall into tile 0. Progress counts one visit per rectangle and tile, not per
    // distinct tile, and done must end equal to total.
    Region region;
    region.addRect(IRect(0, 0, 10, 10));
    region.addRect(IRect(20, 20, 30, 30));
    ProcessingTarget target{&dst, region, false, 0};
    runDataProcessing1(&op, target, {&src, IPoint()}, &progress);
    EXPECT_EQ(progress.total(), 2);
    EXPECT_EQ(progress.done(), 2);
}

// The record is cancelled before the call, so neither process runs nor is a total announced.
TEST(TileDrivers, ACancelledRecordStopsTheRunAtEntry)
{
    DataChannel dst(ISize(64, 64), -1), src(ISize(64, 64), -1);
    Recorder op;
    ProgressData progress;
    progress.setCanceled(true);
    ProcessingTarget target{&dst, Region(dst.rect()), true, 1};
    runDataProcessing1(&op, target, {&src, IPoint()}, &progress);
    EXPECT_TRUE(op.calls.empty());
    EXPECT_EQ(progress.total(), 0);
}

TEST(TileDrivers, CancellingDuringARunStopsAtTheNextTileBoundary)
{
    std::mt19937 rng(12);
    Model src = randomModel(ISize(256, 256), -1, rng, 0.0);
    DataChannel dst(ISize(300, 256), -1);
    Recorder op;
    ProgressData progress;
    op.cancel = &progress;
    // Input tiles start at destination column 32. Tile 0 is covered only from there, which makes
    // one part; tiles 1 and 2 are cut at 96 and 160 and have two each. Calls therefore run 1, then
    // 2 and 3, then 4 and 5.
    op.cancelAfter = 4; // during the third tile, whose two parts both run
    ProcessingTarget target{&dst, Region(IRect(0, 0, 300, 256)), true, 200};
    runDataProcessing1(&op, target, {&src.channel, IPoint(32, 0)}, &progress);
    EXPECT_EQ(op.calls.size(), 5u);
    EXPECT_EQ(progress.done(), 3);
    // A width of 300 takes five tile columns and a height of 256 four rows. The total is announced
    // for the whole walk, and a cancelled run leaves done at 3 of 20.
    EXPECT_EQ(progress.total(), 5 * 4);
    const Image out = readAll(dst);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 300; ++x) {
            // Tile numbers run along the rows, five to a row.
            const int tile = (y >> 6) * 5 + (x >> 6);
            // The three visited tiles end at column 192. Columns left of 32 stay 0 although a fill
            // of 200 was requested, so a cancelled run must not carry out the outside fill.
            const bool written = y < 64 && x >= 32 && x < 192;
            ASSERT_EQ(*out.at(x, y), written ? 1 + tile : 0) << x << "," << y;
        }
}

// ---------------------------------------------------------------------------
// Lanes: several runs in one walk end as the runs one after the other.

// One group: the channels (sources and destinations alike), the sources as
// indexes into them with offsets, and each lane's destination and inputs.
struct LaneGroup {
    // Everything refers by index, since models grows while the group is built and pointers into it
    // would not survive that. A lane's inputs index sources, whose first member in turn indexes
    // models; dst indexes models directly.
    std::vector<Model> models;
    std::vector<std::pair<int, IPoint>> sources;
    struct Lane {
        int dst;
        std::vector<int> inputs;
        bool trivial;
    };
    std::vector<Lane> lanes;
    Region region;
};

// A random group built from the seed (so that it can be built twice): up to
// six channels, sources on one shared offset or apart, lanes writing fresh
// channels, their own inputs, or a channel that other lanes read.
LaneGroup randomGroup(unsigned seed)
{
    // All randomness comes from this generator, so an equal seed yields an equal group with
    // channels of its own.
    std::mt19937 rng(seed);
    LaneGroup g;
    // True in two of three groups. Then the channels present at the start share one size, and the
    // sources sit either at the origin or at one common offset, so many cuts coincide.
    const bool together = rng() % 3 != 0;
    const ISize size(90 + int(rng() % 120), 70 + int(rng() % 120));
    const int channels = 3 + int(rng() % 4);
    for (int k = 0; k < channels; ++k) {
        // Channels that are apart differ from the base size by -20 to 19 on each axis, so their
        // edges end in different places.
        const ISize own = together ? size : ISize(size.w + int(rng() % 40) - 20, size.h + int(rng() % 40) - 20);
        g.models.push_back(randomModel(own, -1, rng, 0.4));
    }
    const IPoint shared(int(rng() % 81) - 40, int(rng() % 81) - 40);
    const int sourceCount = 2 + int(rng() % 5);
    for (int s = 0; s < sourceCount; ++s) {
        IPoint at = rng() % 2 ? IPoint() : shared;
        if (!together && rng() % 2)
            at = IPoint(int(rng() % 81) - 40, int(rng() % 81) - 40);
        // The channel is drawn independently each time, so several sources may name the same
        // channel, at equal or different offsets.
        g.sources.push_back({int(rng() % unsigned(channels)), at});
    }
    const int laneCount = 1 + int(rng() % 4);
    for (int l = 0; l < laneCount; ++l) {
        LaneGroup::Lane lane;
        lane.trivial = rng() % 2 == 0;
        const int n = 1 + int(rng() % 4);
        // Drawn with repetition, so one lane may read the same source more than once.
        for (int j = 0; j < n; ++j)
            lane.inputs.push_back(int(rng() % unsigned(sourceCount)));
        // Mostly a channel of its own; now and then one the sources name.
        if (rng() % 3 == 0) {
            // The lane writes the channel behind its own first input, possibly at an offset, and
            // other lanes may read that channel too. This is where the order of the lanes becomes
            // visible in the result.
            lane.dst = g.sources[size_t(lane.inputs[0])].first;
        } else {
            // The index is taken before the push, so it names the model appended next.
            lane.dst = int(g.models.size());
            g.models.push_back(randomModel(size, -1, rng, 0.2));
        }
        g.lanes.push_back(lane);
    }
    g.region = randomRegion(size.w, size.h, 1 + int(rng() % 3), 20, rng);
    return g;
}

TEST(TileDriverLanes, RandomGroupsEndAsTheirLanesRunOneAfterTheOther)
{
    for (unsigned round = 0; round < 60; ++round) {
        // Two separate copies are needed because both ways of running modify their channels.
        LaneGroup runs = randomGroup(700 + round);
        LaneGroup walk = randomGroup(700 + round);
        // The same operations serve both runs. WeightedSum keeps no state between calls, so the
        // first run cannot influence the second.
        std::vector<std::unique_ptr<WeightedSum>> ops;
        for (const LaneGroup::Lane& lane : runs.lanes)
            ops.push_back(std::make_unique<WeightedSum>(int(lane.inputs.size()), lane.trivial));

        // The reference: lanes run in index order, each to its end, so a later lane sees what an
        // earlier one has written.
        for (size_t l = 0; l < runs.lanes.size(); ++l) {
            const LaneGroup::Lane& lane = runs.lanes[l];
            std::vector<ProcessingSource> in;
            for (int k : lane.inputs)
                in.push_back({&runs.models[size_t(runs.sources[size_t(k)].first)].channel,
                              runs.sources[size_t(k)].second});
            ProcessingTarget target{&runs.models[size_t(lane.dst)].channel, runs.region};
            runDriver(ops[l].get(), target, in);
        }

        // The order of walk.sources is kept, because the lanes' input numbers are positions in
        // this list.
        std::vector<ProcessingSource> sources;
        for (const auto& s : walk.sources)
            sources.push_back({&walk.models[size_t(s.first)].channel, s.second});
        std::vector<ProcessingLane> lanes;
        for (size_t l = 0; l < walk.lanes.size(); ++l) {
            ProcessingLane lane;
            lane.op = ops[l].get();
            lane.channel = &walk.models[size_t(walk.lanes[l].dst)].channel;
            lane.count = int(walk.lanes[l].inputs.size());
            for (int j = 0; j < lane.count; ++j)
                lane.inputs[j] = walk.lanes[l].inputs[size_t(j)];
            lanes.push_back(lane);
        }
        runDataProcessingLanes(walk.region, sources.data(), int(sources.size()), lanes.data(), int(lanes.size()),
                               nullptr, nullptr);

        // Compares every channel, including those that are only read, so a write into the wrong
        // one is noticed.
        for (size_t m = 0; m < runs.models.size(); ++m)
            ASSERT_TRUE(sameImage(readAll(runs.models[m].channel), readAll(walk.models[m].channel), -1))
                << "round " << round << ", channel " << m;
    }
}

// Computes its lanes' parts itself (every lane a sum of its inputs) where
// the first lane computes, and counts the parts.
class SumKernel : public LaneKernel {
public:
    // Keeps its own copy of the lane descriptions; the operations and channels they point to stay
    // borrowed.
    explicit SumKernel(const std::vector<ProcessingLane>& lanes) : lanes_(lanes) {}

    // Returns how many lanes, counted from the first, the kernel takes over: all or none. A result
    // of 0 for the first lane means it is to be computed. The results of the other lanes are not
    // looked at, since the plain sum holds for them whether or not their inputs are uniform.
    int accept(int lanes, const int[2], const int results[], const int[]) const override
    {
        return results[0] == 0 ? lanes : 0;
    }
    // dst is indexed by lane, but sources by source number, so each input goes through lane.inputs
    // first. Samples use the same stride of 64 as in WeightedSum::run.
    void compute(int lanes, void* const dst[], const void* const sources[], const int size[2],
                 const int[]) override
    {
        ++parts;
        for (int l = 0; l < lanes; ++l) {
            const ProcessingLane& lane = lanes_[size_t(l)];
            for (int y = 0; y < size[1]; ++y)
                for (int x = 0; x < size[0]; ++x) {
                    uint8_t s[5];
                    for (int j = 0; j < lane.count; ++j)
                        s[j] = static_cast<const uint8_t*>(sources[lane.inputs[j]])[y * 64 + x];
                    static_cast<uint8_t*>(dst[l])[y * 64 + x] = WeightedSum::value(s, lane.count);
                }
        }
    }

    int parts = 0;

private:
    std::vector<ProcessingLane> lanes_;
};

TEST(TileDriverLanes, AKernelComputesTheLeadingLanesItAcceptsAndTheRestAreSettled)
{
    std::mt19937 rng(5);
    Model a = randomModel(ISize(200, 150), -1, rng, 0.5), b = randomModel(ISize(200, 150), -1, rng, 0.5);
    Model d1(ISize(200, 150), -1), d2(ISize(200, 150), -1), e1(ISize(200, 150), -1), e2(ISize(200, 150), -1);
    WeightedSum one(1, false), two(2, true);
    // The second input is shifted by -20 and 7, so it cuts the tiles on both axes and ends inside
    // the destination on the right.
    const ProcessingSource sources[] = {{&a.channel, IPoint()}, {&b.channel, IPoint(-20, 7)}};
    const Region region(IRect(3, 2, 190, 140));
    ProcessingTarget t1{&e1.channel, region}, t2{&e2.channel, region};
    // Separate runs into e1 and e2 provide the reference for the lanes that write d1 and d2.
    runDataProcessing1(&one, t1, sources[0], nullptr);
    runDataProcessing2(&two, t2, sources[0], sources[1], nullptr);

    // The number lists are positions in sources: the first lane reads source 0, the second reads 0
    // and 1.
    const std::vector<ProcessingLane> lanes = {{&one, &d1.channel, 1, {0}}, {&two, &d2.channel, 2, {0, 1}}};
    SumKernel kernel(lanes);
    runDataProcessingLanes(region, sources, 2, lanes.data(), 2, &kernel, nullptr);
    // Without this check the comparison could also pass with the kernel unused and every part
    // settled by the lanes' own operations.
    EXPECT_GT(kernel.parts, 0);
    EXPECT_TRUE(sameImage(readAll(e1.channel), readAll(d1.channel), -1));
    EXPECT_TRUE(sameImage(readAll(e2.channel), readAll(d2.channel), -1));
}

TEST(TileDriverLanes, TypesOfEveryLaneAreCheckedBeforeAnythingIsWritten)
{
    // Only the second lane is wrong: its destination has type -2 where the operation expects -1.
    // The first lane is valid and would run if lanes were checked one at a time.
    DataChannel src(ISize(64, 64), -1), d1(ISize(64, 64), -1), d2(ISize(64, 64), -2);
    const uint8_t seven = 7;
    src.fillRect(src.rect(), &seven);
    WeightedSum op(1, false);
    const ProcessingSource sources[] = {{&src, IPoint()}};
    const ProcessingLane lanes[] = {{&op, &d1, 1, {0}}, {&op, &d2, 1, {0}}};
    EXPECT_THROW(runDataProcessingLanes(Region(src.rect()), sources, 1, lanes, 2, nullptr, nullptr),
                 std::logic_error);
    // With one input of weight 1, the first lane would have written 7 into d1. Equality with a new
    // channel shows that it did not start.
    EXPECT_EQ(readAll(d1).bytes, readAll(DataChannel(ISize(64, 64), -1)).bytes);
    // Input number 3 does not exist in a list of one source, and it has to be rejected before it
    // is used as an index.
    const ProcessingLane wrongInput[] = {{&op, &d1, 1, {3}}};
    EXPECT_THROW(runDataProcessingLanes(Region(src.rect()), sources, 1, wrongInput, 1, nullptr, nullptr),
                 std::logic_error);
}

} // namespace
