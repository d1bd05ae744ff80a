// The stroke coverage: dabs merged as m + K - mK, their spacing along a move,
// leftover distance carried across moves and splits, the changed tiles, and
// a disabled job dropping a segment.

#include "filter/brushes/BrushStamp.h"
#include "filter/brushes/StrokeMask.h"

#include "datastorage/planes/PixelPlane.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "document/work/WorkThread.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using namespace Pelor;
using namespace Pelor::DataStorage;

// Stamps dabs into a StrokeMask and compares the 16-bit result with a model computed in double
// precision. Each test builds a Fixture, which ties a stamp, a brush and a changed region to a 300
// x 200 mask, then calls stampPoint for a press and stampSegment for a move. The test lists the
// dab centres it expects; modelCoverage merges them and expectCoverage reads the mask back through
// readMask to compare. The distance left since the last dab is state of the mask, so the order of
// the calls matters.
std::vector<uint16_t> readMask(const StrokeMask& mask)
{
    const DataChannel& c = mask.mask();
    std::vector<uint16_t> out(size_t(c.width()) * size_t(c.height()));
    getData(PixelPlane(c, ChannelId::Mask), c.rect(), out.data(), 0, PixelFormat({ChannelId::Mask}, ElementType::UInt16));
    return out;
}

// The coverage that dabs at the given centres leave, merged one after the
// other in double precision from the stamp's own dab values.
std::vector<double> modelCoverage(const BrushStamp& stamp, const ISize& size,
                                  const std::vector<std::pair<double, double>>& dabs)
{
    std::vector<double> m(size_t(size.w) * size_t(size.h), 0.0);
    for (const auto& [x, y] : dabs) {
        const DabSampler dab(stamp, float(x), float(y));
        // A dab near the border reaches past the picture; without the clipping the loop would
        // index outside m.
        const IRect r = dab.rect().intersected(IRect(size));
        for (int py = r.top; py < r.bottom; ++py)
            for (int px = r.left; px < r.right; ++px) {
                double& v = m[size_t(py) * size_t(size.w) + size_t(px)];
                const double K = dab.value(px, py) / 65535.0;
                // Two dabs with K = 0.5 give 0.5 and then 0.5 + 0.5 - 0.25 = 0.75, so the sum
                // approaches 1 without passing it.
                v = v + K - v * K;
            }
    }
    return m;
}

// The brush keeps pointers to the stamp and the region inside the same object, so a Fixture must
// stay where it was built; a copy would point into the first one.
struct Fixture {
    BrushStamp stamp;
    StrokeBrush brush;
    StrokeMask mask;
    Region changed;
    ISize size{300, 200};

    Fixture(int brushSize, int hardness)
    {
        // Hardness is a percentage of the radius: size 20 at hardness 50 gives 20 * 50 / 200 = 5
        // and a radius of 10.
        stamp.Build(float(brushSize * hardness) / 200.0f, float(brushSize) * 0.5f);
        brush.stamp = &stamp;
        brush.size = brushSize;
        brush.inner = hardness;
        brush.changed = &changed;
        mask.reset(size);
    }
    void expectCoverage(const std::vector<std::pair<double, double>>& dabs)
    {
        const std::vector<double> model = modelCoverage(stamp, size, dabs);
        const std::vector<uint16_t> got = readMask(mask);
        int worst = 0;
        for (size_t i = 0; i < got.size(); ++i)
            worst = std::max(worst, int(std::fabs(got[i] - model[i] * 65535.0)));
        // Integer merges round down at every dab.
        EXPECT_LE(worst, int(dabs.size()));
    }
};

TEST(StrokeMask, APressMergesOneDabAndReportsItsTiles)
{
    Fixture f(20, 50);
    EXPECT_TRUE(f.mask.stampPoint(f.brush, 100.5f, 70.25f));
    f.expectCoverage({{100.5, 70.25}});
    // The dab spans about 90 to 111 across and 60 to 81 down. Widened to whole tiles of 64, that
    // is one column, 64 to 128, and two rows, 0 to 128.
    EXPECT_EQ(f.mask.takePendingRect(), IRect(64, 0, 128, 128));
    EXPECT_EQ(f.changed.boundingRect(), IRect(64, 0, 128, 128));
    // Taking the rectangle also empties it, so a second call has nothing to report.
    EXPECT_TRUE(f.mask.takePendingRect().isEmpty());
    // A second press on the same spot merges as m + K - mK and stays below full.
    EXPECT_TRUE(f.mask.stampPoint(f.brush, 100.5f, 70.25f));
    f.expectCoverage({{100.5, 70.25}, {100.5, 70.25}});
}

struct SpacingCase {
    int size;
    int hardness;
    float x0, y0, x1, y1;
};

// The distance between two dabs: 20 % of the size at hardness 0, 10 % at
// 100, never below half a pixel along the dominant axis.
double expectedStep(const SpacingCase& c)
{
    // Size 20 at hardness 50 gives 20 * (0.2 - 0.05) = 3 pixels.
    const double spacing = c.size * (0.2 - c.hardness / 1000.0);
    const double dx = c.x1 - c.x0, dy = c.y1 - c.y0;
    const double dominant = std::max(std::fabs(dx), std::fabs(dy)) / std::hypot(dx, dy);
    // Dividing by the dominant share turns half a pixel along the longer axis into a distance
    // along the path. Size 2 at hardness 50 would step 0.3, and is raised to just over 0.5.
    return std::max(spacing, 0.5 / dominant);
}

class StrokeMaskSpacing : public ::testing::TestWithParam<SpacingCase> {};

TEST_P(StrokeMaskSpacing, DabsFallEveryStepAlongTheMove)
{
    const SpacingCase c = GetParam();
    Fixture f(c.size, c.hardness);
    // The press puts down the first dab and sets the leftover to 0, so the segment's first dab
    // falls one full step further on.
    f.mask.stampPoint(f.brush, c.x0, c.y0);
    f.mask.stampSegment(f.brush, c.x0, c.y0, c.x1, c.y1);
    const double dx = c.x1 - c.x0, dy = c.y1 - c.y0;
    const double dist = std::hypot(dx, dy);
    std::vector<std::pair<double, double>> dabs{{c.x0, c.y0}};
    const double step = expectedStep(c);
    double along = step;
    // The small slack keeps a dab that falls right on the end of the move, such as the one at 100
    // with step 2.
    for (; along <= dist + 1e-4; along += step)
        dabs.emplace_back(c.x0 + along * dx / dist, c.y0 + along * dy / dist);
    f.expectCoverage(dabs);
    // The loop ends one step beyond the last dab, hence along - step. For the diagonal, 233.24
    // long with step 3, the last dab is at 231 and 2.24 is left.
    EXPECT_NEAR(f.mask.leftover(), dist - (along - step), 2e-3);
}

INSTANTIATE_TEST_SUITE_P(
    SizesHardnessDirections, StrokeMaskSpacing,
    ::testing::Values(SpacingCase{10, 0, 50, 50, 150, 50}, SpacingCase{10, 100, 50, 50, 50, 150},
                      SpacingCase{20, 50, 30, 40, 230, 160}, // a diagonal
                      SpacingCase{2, 50, 10, 10, 40.2f, 11},  // half a pixel along x
                      SpacingCase{4, 0, 10.5, 20, 290.5, 180})); // long and thin: split in halves

TEST(StrokeMask, ShortMovesAccumulateAndAMoveToTheSamePointKeepsTheLeftover)
{
    Fixture f(10, 0); // step 2
    f.mask.stampPoint(f.brush, 50, 50);
    EXPECT_FALSE(f.mask.stampSegment(f.brush, 50, 50, 50.75f, 50));
    EXPECT_NEAR(f.mask.leftover(), 0.75, 1e-5);
    // A move of length 0 has no direction to divide by; it must stamp nothing and leave the 0.75
    // alone.
    EXPECT_FALSE(f.mask.stampSegment(f.brush, 50.75f, 50, 50.75f, 50));
    EXPECT_NEAR(f.mask.leftover(), 0.75, 1e-5);
    EXPECT_FALSE(f.mask.stampSegment(f.brush, 50.75f, 50, 51.5f, 50));
    // The third 0.75 brings the total to 2.25, which passes the step of 2: one dab at x = 52 and
    // 0.25 left over.
    EXPECT_TRUE(f.mask.stampSegment(f.brush, 51.5f, 50, 52.25f, 50));
    EXPECT_NEAR(f.mask.leftover(), 0.25, 1e-4);
    f.expectCoverage({{50, 50}, {52, 50}});
    // A press starts again from 0.
    f.mask.stampPoint(f.brush, 100, 100);
    EXPECT_EQ(f.mask.leftover(), 0.0f);
}

TEST(StrokeMask, FullCoverageIsNeverPassedAndOutsideDabsStampNothing)
{
    Fixture f(10, 100);
    for (int i = 0; i < 200; ++i)
        f.mask.stampPoint(f.brush, 20, 20);
    const std::vector<uint16_t> got = readMask(f.mask);
    // Row 20, column 20 of a mask 300 wide. It must settle at exactly 65535; a merge that
    // overflowed 16 bits would wrap to a low value.
    EXPECT_EQ(got[20 * 300 + 20], 65535);
    // Clears what the presses reported, so the last check sees the outside dabs alone.
    f.mask.takePendingRect();
    EXPECT_FALSE(f.mask.stampPoint(f.brush, -50, -50));
    EXPECT_FALSE(f.mask.stampSegment(f.brush, 400, 10, 500, 10));
    EXPECT_TRUE(f.mask.takePendingRect().isEmpty());
}

TEST(StrokeMask, ADisabledJobDropsTheSegmentAndItsLeftover)
{
    Fixture f(10, 0);
    // Stubs for the functions the context requires, none of which does any work.
    struct Idle : Document::WorkJobContext {
        void RunSync(const void*) override {}
        bool HasWork() override { return false; }
        void DoWork() override {}
    } job; // no thread: never enabled
    f.brush.job = &job;
    // One pixel is under the step of 2 and stamps nothing in any case; what counts is that this
    // distance is not carried on.
    f.mask.stampSegment(f.brush, 10, 10, 11, 10);
    EXPECT_FALSE(f.mask.stampSegment(f.brush, 11, 10, 100, 10));
    // Of the 1 + 89 pixels moved nothing remains, so a later move would not start with distance
    // from the dropped ones.
    EXPECT_EQ(f.mask.leftover(), 0.0f);
    for (uint16_t v : readMask(f.mask))
        ASSERT_EQ(v, 0);
}

TEST(StrokeMask, ResetClearsAndResizes)
{
    Fixture f(10, 50);
    f.mask.stampPoint(f.brush, 20, 20);
    // The size is unchanged here, and the coverage must be cleared all the same.
    f.mask.reset({300, 200});
    for (uint16_t v : readMask(f.mask))
        ASSERT_EQ(v, 0);
    f.mask.reset({40, 30});
    EXPECT_EQ(f.mask.mask().size(), ISize(40, 30));
}

} // namespace
