/*
 * Drives ProgressData, the scoped ProgressStage, the tile helpers and StageWeights through their
 * public calls and compares the fractions they publish. A record holds a base, a weight, a total
 * and a done count; a step moves the value from the base towards base plus weight. Opening a stage
 * maps a fresh 0 to 1 range onto the caller's current one, and closing it adds the weight just
 * covered to the caller's base. Weights are therefore announced with nextStage before the nested
 * work starts, and setTotal comes before the steps it divides.
 */
#include "datastorage/core/ProgressData.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace ProgressDataTestFile {

using Pelor::IRect;
using namespace Pelor::DataStorage;

TEST(ProgressData, StepsPublishTheFractionOfTheStage)
{
    // One of four steps gives 0.25 and three give 0.75. Five more would make eight of four, so the
    // last check covers the cap.
    ProgressData p;
    p.setTotal(4);
    p.step();
    EXPECT_DOUBLE_EQ(p.value(), 0.25);
    p.stepBy(2);
    EXPECT_DOUBLE_EQ(p.value(), 0.75);
    p.stepBy(5);
    EXPECT_DOUBLE_EQ(p.value(), 1.0); // capped at the stage's end
}

// Workers stepping one record at once: when every step is done, the
// published fraction is the whole stage, whichever worker published last.
TEST(ProgressData, ConcurrentStepsEndAtTheWholeStage)
{
    // hardware_concurrency may return 0 when the count is unknown, so the lower bound of 2 keeps
    // the steps concurrent; the upper bound of 8 limits the cost of the rounds.
    const unsigned threads = std::max(2u, std::min(8u, std::thread::hardware_concurrency()));
    constexpr int kSteps = 16;
    int shortRounds = 0;
    // Losing a publication depends on timing, so the race is repeated up to 1000 times and the
    // loop ends at the first round that falls short.
    for (int round = 0; round < 1000 && shortRounds == 0; ++round) {
        ProgressData p;
        p.setTotal(int(threads) * kSteps);
        std::atomic<unsigned> ready{0};
        std::vector<std::thread> workers;
        for (unsigned t = 0; t < threads; ++t) {
            workers.emplace_back([&] {
                // The counter is a start gate: each worker reports in and then yields until all
                // have done so. Without it an early worker could finish its 16 steps before the
                // last thread exists, and the steps would hardly overlap.
                ready.fetch_add(1);
                while (ready.load() < threads)
                    std::this_thread::yield();
                for (int k = 0; k < kSteps; ++k)
                    p.step();
            });
        }
        for (std::thread& w : workers)
            w.join();
        // The value is read after all joins, so nothing is still publishing. The comparison is
        // exact because a finished stage must give 1.0 itself, not a value near it.
        if (p.value() != 1.0)
            ++shortRounds;
    }
    EXPECT_EQ(shortRounds, 0);
}

TEST(ProgressData, StagesDivideTheRangeByWeight)
{
    // The first stage runs from 0 to 0.25 and is completed. The second starts at 0.25 with weight
    // 0.5, and one of its four steps gives 0.375.
    ProgressData p;
    p.nextStage(0.25);
    p.setTotal(2);
    p.stepBy(2);
    EXPECT_DOUBLE_EQ(p.value(), 0.25);
    p.nextStage(0.5);
    EXPECT_DOUBLE_EQ(p.base(), 0.25);
    p.setTotal(4);
    p.step();
    EXPECT_DOUBLE_EQ(p.value(), 0.25 + 0.5 * 0.25);
    // The new base is the 0.375 actually reached, not the 0.75 at which the second stage would
    // have ended. That leaves 0.625, so the requested 0.9 is reduced.
    p.nextStage(0.9); // cut to 1 - base
    EXPECT_DOUBLE_EQ(p.base(), 0.25 + 0.5 * 0.25);
    EXPECT_DOUBLE_EQ(p.weight(), 1.0 - p.base());
}

TEST(ProgressData, NestedStageMapsOntoTheCallersStage)
{
    ProgressData p;
    p.nextStage(0.5);
    {
        // Inside the stage the base starts at 0 with weight 1, and scale 0.5 carries the caller's
        // weight. Five of ten steps are thus 0.5 locally and 0.25 overall.
        ProgressStage stage(&p);
        EXPECT_EQ(p.stageDepth(), 1);
        EXPECT_DOUBLE_EQ(p.scale(), 0.5);
        p.setTotal(10);
        p.stepBy(5);
        EXPECT_DOUBLE_EQ(p.value(), 0.25);
        {
            // Starts where the counted part ends and spans the stage's weight.
            ProgressStage inner(&p);
            EXPECT_DOUBLE_EQ(p.value(), 0.25);
            p.setTotal(2);
            p.step();
            EXPECT_DOUBLE_EQ(p.value(), 0.25 + 0.5 * 0.5);
        }
        // The outer stage had counted half of its own range, and closing the inner one added the
        // full weight 1, hence 1.5. The local base is not cut to 1 here.
        EXPECT_DOUBLE_EQ(p.base(), 1.5);
    }
    EXPECT_EQ(p.stageDepth(), 0);
    // The closed range counts as done: the base grew by the stage's weight.
    EXPECT_DOUBLE_EQ(p.base(), 0.5);
    EXPECT_DOUBLE_EQ(p.scale(), 1.0);
    EXPECT_DOUBLE_EQ(p.weight(), 0.5);
}

TEST(ProgressData, ClosingAWholeRangeOfWeightOneRestartsTheBase)
{
    ProgressData p;
    {
        // The base would go from 0 to 1 on closing, which leaves no room for later work. A full
        // range therefore wraps to 0, and the record can be used for another run.
        ProgressStage stage(&p);
    }
    EXPECT_DOUBLE_EQ(p.base(), 0.0);
}

TEST(ProgressData, StageClosesWhenAnExceptionPasses)
{
    ProgressData p;
    try {
        // No explicit close is called: unwinding destroys the stage object, and its destructor
        // must bring the depth back to 0.
        ProgressStage stage(&p);
        throw std::runtime_error("x");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(p.stageDepth(), 0);
}

TEST(ProgressData, SimpleModeHasNoStages)
{
    // The constructor flag selects simple mode, in which opening a stage and nextStage have no
    // effect. The total of 4 set outside therefore still applies inside the block, and one step
    // gives 0.25 without being scaled by 0.1.
    ProgressData p(true);
    p.setTotal(4);
    {
        ProgressStage stage(&p);
        EXPECT_EQ(p.stageDepth(), 0);
        p.nextStage(0.1);
        p.step();
        EXPECT_DOUBLE_EQ(p.value(), 0.25);
    }
    p.setCanceled(true);
    p.reset(); // nothing in simple mode
    EXPECT_TRUE(p.isCanceled());
}

TEST(ProgressData, ResetClearsFlagsAndStages)
{
    ProgressData p;
    p.setCanceled(true);
    p.setStopped(true);
    // The stage is opened by hand and never closed, so reset itself has to drop it, together with
    // the flags and the counts.
    p.openStage();
    p.setTotal(3);
    p.step();
    p.reset();
    EXPECT_FALSE(p.isCanceled());
    EXPECT_FALSE(p.isStopped());
    EXPECT_EQ(p.stageDepth(), 0);
    EXPECT_EQ(p.total(), 0);
    EXPECT_EQ(p.done(), 0);
    EXPECT_DOUBLE_EQ(p.value(), 0.0);
    EXPECT_DOUBLE_EQ(p.weight(), 1.0);
    EXPECT_EQ(p.displaySpan(), 100);
}

TEST(ProgressData, NullRecordIsAcceptedAndTouchesNoOtherRecord)
{
    // This second record is bystander evidence: one of four steps is done before the null calls,
    // and its depth, counts and value must be the same after them.
    ProgressData p;
    p.setTotal(4);
    p.step();
    const double before = p.value();
    {
        ProgressStage stage(nullptr);
        EXPECT_EQ(stage.progress(), nullptr);
        beginTileProgress(nullptr, IRect(0, 0, 100, 100));
        endTileProgress(nullptr);
    }
    EXPECT_EQ(p.stageDepth(), 0);
    EXPECT_EQ(p.done(), 1);
    EXPECT_EQ(p.total(), 4);
    EXPECT_DOUBLE_EQ(p.value(), before);
}

// A rectangle and the number of 64 x 64 tiles it is expected to report as the total.
struct TileCountCase {
    IRect rect;
    int tiles;
};

class TileProgress : public testing::TestWithParam<TileCountCase> {};

TEST_P(TileProgress, CountsTheTilesTheRectangleTouches)
{
    ProgressData p;
    beginTileProgress(&p, GetParam().rect);
    EXPECT_EQ(p.total(), GetParam().tiles);
    // beginTileProgress opens a stage as well as setting the total, so it has to be paired with
    // endTileProgress.
    EXPECT_EQ(p.stageDepth(), 1);
    endTileProgress(&p);
    EXPECT_EQ(p.stageDepth(), 0);
}

// One column past 64 adds a second tile, and a 2 x 2 square across a corner touches four. The
// empty rectangle still counts as one. From -64 to 64 there are two columns, and 200 rows need
// four tiles, which gives 8.
INSTANTIATE_TEST_SUITE_P(Rects, TileProgress,
                         testing::Values(TileCountCase{IRect(0, 0, 64, 64), 1}, TileCountCase{IRect(0, 0, 65, 64), 2},
                                         TileCountCase{IRect(63, 63, 65, 65), 4},
                                         TileCountCase{IRect(10, 10, 10, 10), 1},
                                         TileCountCase{IRect(-64, 0, 64, 200), 8}));

TEST(StageWeights, SharesOfTheSum)
{
    StageWeights w;
    // With nothing added the sum is 0, and the share is defined as 0 instead of a division by
    // zero.
    EXPECT_EQ(w.share("a"), 0.0);
    w.add("alphaScale", 1);
    // A negative weight counts by its magnitude: the sum is 1 + 3 = 4, which gives the shares 0.25
    // and 0.75.
    w.add("colorMul", -3);
    EXPECT_DOUBLE_EQ(w.share("alphaScale"), 0.25);
    EXPECT_DOUBLE_EQ(w.share("colorMul"), 0.75);
    EXPECT_EQ(w.share("missing"), 0.0);
    w.add("alphaScale", 2); // replaces the weight, the sum keeps growing
    // The sum is 1 + 3 + 2 = 6, because the replaced weight of 1 stays in it. After such a repeat
    // the shares no longer add up to 1.
    EXPECT_DOUBLE_EQ(w.share("alphaScale"), 2.0 / 6.0);
    StageWeights zero;
    zero.add("x", 0);
    EXPECT_EQ(zero.share("x"), 0.0);
}

} // namespace ProgressDataTestFile
