// The texture grid without a GPU: layout of cells, screen quads, the upload
// queue and budget, texture reuse on scroll and level changes, change
// marking and the shared entry registry, observed through the nodes and the
// real textures' CPU-side state. With no OpenGL context current the GL calls
// of an upload do nothing; the texture context installed here says every
// format is supported.

#include "dataview/gpu/TextureGrid.h"

#include "dataview/gpu/MonotoneCache.h"
#include "dataview/gpu/Texture.h"
#include "dataview/gpu/TextureCacheEntry.h"
#include "dataview/gpu/TextureContext.h"
#include "dataview/gpu/TextureHeap.h"
#include "datastorage/core/Region.h"
#include "datastorage/planes/PixelPlane.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "datastorage/pyramids/DataPyramid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <tuple>
#include <vector>

namespace TextureGridTestFile {

using namespace Pelor;
using namespace Pelor::DataStorage;
using namespace Pelor::GPU;

constexpr uint32_t kRGB = (1u << 2) | (1u << 3) | (1u << 4);

std::unique_ptr<DataPyramid> rgbPyramid(const ISize& size, uint8_t seed = 1)
{
    const PixelFormat f({ChannelId::Red, ChannelId::Green, ChannelId::Blue}, ElementType::UInt8);
    PixelPlane plane(f, size, PixelPlane::ProfilePtr());
    std::vector<uint8_t> px(size_t(size.w) * size_t(size.h) * 3);
    for (size_t i = 0; i < px.size(); ++i)
        px[i] = uint8_t(i * 7 + seed);
    setData(plane, IRect(size), px.data(), unsigned(size.w * 3), f);
    return std::make_unique<DataPyramid>(plane);
}

class TextureGridTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TextureContext c;
        c.maxTextureSize = 4096;
        for (bool& s : c.formatSupported)
            s = true;
        c.monotoneCache = &cache_;
        scope_ = std::make_unique<ScopedTextureContext>(c);
    }
    void TearDown() override
    {
        cTextureGrid::setClock({});
        scope_.reset();
        cache_.Abandon();
    }

    // Connects and updates the grid over a cell range of a level at 1:1.
    static int update(cTextureGrid& g, DataPyramid& p, const IRect& cells, int level = 0,
                      const DAffineTransform& t = DAffineTransform())
    {
        EXPECT_TRUE(g.Connect(&p, ChannelSet(kRGB), {}));
        return g.Update(cells, level, 1.0, 1.0, t, 0, 0, false);
    }

    static std::vector<const cTexture*> column(const cTextureGrid& g, int c)
    {
        std::vector<const cTexture*> out;
        for (int r = 0; r < g.rows(); ++r)
            out.push_back(g.node(c, r).texture);
        return out;
    }

    MonotoneCache cache_;
    std::unique_ptr<ScopedTextureContext> scope_;
};

TEST_F(TextureGridTest, FreshGridHasTheInitialValues)
{
    cTextureGrid g;
    EXPECT_EQ(g.level(), -1);
    EXPECT_EQ(g.minKind(), 3);
    EXPECT_EQ(g.magKind(), 0);
    EXPECT_EQ(g.budget(), -1);
    EXPECT_TRUE(g.needsReconnect());
    EXPECT_EQ(g.stamp(), -1);
    EXPECT_EQ(g.pending(), 0);
    EXPECT_EQ(g.TextureFormat(), 8);
    EXPECT_FALSE(g.IsValid());
    EXPECT_FALSE(g.HasGPUResources());
}

TEST_F(TextureGridTest, Level300x200IsThreeByTwoCells)
{
    auto p = rgbPyramid(ISize(300, 200));
    cTextureGrid g;
    // Level pixels to screen: scale 0.5, moved by (10.25, -3.5).
    const DAffineTransform t(0.5, 0, 0, 0, 0.5, 0, 10.25, -3.5, 1);
    EXPECT_EQ(update(g, *p, IRect(0, 0, 3, 2), 0, t), 0);
    ASSERT_EQ(g.columns(), 3);
    ASSERT_EQ(g.rows(), 2);
    EXPECT_EQ(g.levelBounds(), IRect(0, 0, 300, 200));
    EXPECT_EQ(g.pending(), 0);
    EXPECT_EQ(g.TextureFormat(), 6);
    EXPECT_TRUE(g.IsValid());
    EXPECT_FALSE(g.IsColorIndependent()); // RGB passes a transform when profiles differ
    EXPECT_TRUE(g.HasGPUResources());
    std::set<const cTexture*> distinct;
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c) {
            const auto& n = g.node(c, r);
            EXPECT_EQ(n.flags, cTextureGrid::Uploaded);
            ASSERT_NE(n.texture, nullptr);
            distinct.insert(n.texture);
            EXPECT_EQ(n.texture->width, 128);
            EXPECT_EQ(n.texture->height, 128);
            EXPECT_EQ(n.texture->format, 6);
            EXPECT_EQ(n.texture->wrap, 1);
            EXPECT_EQ(n.texture->levels, 1);
            const int w = c == 2 ? 44 : 128, h = r == 1 ? 72 : 128;
            EXPECT_EQ(n.size, ISize(w, h));
            // Corners: mapped, rounded half away from zero.
            const double x0 = 128 * c * 0.5 + 10.25, y0 = 128 * r * 0.5 - 3.5;
            const double x1 = (128 * c + w) * 0.5 + 10.25, y1 = (128 * r + h) * 0.5 - 3.5;
            const double ex[4] = {x0, x1, x1, x0}, ey[4] = {y0, y0, y1, y1};
            for (int k = 0; k < 4; ++k) {
                EXPECT_EQ(n.corners[k].x, float(std::round(ex[k]))) << c << r << k;
                EXPECT_EQ(n.corners[k].y, float(std::round(ey[k]))) << c << r << k;
            }
            EXPECT_EQ(n.box, IRect(int(std::round(x0)), int(std::round(y0)), int(std::round(x1)),
                                   int(std::round(y1))));
        }
    EXPECT_EQ(distinct.size(), 6u);
    EXPECT_EQ(g.screenBox(), IRect(10, -4, 161, 97)); // floor and ceiling of (10.25, -3.5, 160.25, 96.5)
}

TEST_F(TextureGridTest, GrayAndAlphaContentIsColorIndependent)
{
    const ISize size(100, 60);
    std::vector<uint8_t> px(size_t(size.w * size.h), 90);
    for (int ids : {ChannelId::Gray, ChannelId::Alpha}) {
        const PixelFormat f({ids}, ElementType::UInt8);
        PixelPlane plane(f, size, PixelPlane::ProfilePtr());
        setData(plane, IRect(size), px.data(), unsigned(size.w), f);
        DataPyramid p(plane);
        cTextureGrid g;
        EXPECT_TRUE(g.Connect(&p, ChannelSet(1u << ChannelId::Gray), {}));
        EXPECT_TRUE(g.IsColorIndependent());
        EXPECT_EQ(g.TextureFormat(), ids == ChannelId::Gray ? 1 : 0);
    }
}

TEST_F(TextureGridTest, CellsBeyondTheLevelStayEmpty)
{
    auto p = rgbPyramid(ISize(300, 200));
    cTextureGrid g;
    EXPECT_EQ(update(g, *p, IRect(2, 1, 4, 3)), 0);
    ASSERT_EQ(g.columns(), 2);
    EXPECT_EQ(g.node(0, 0).flags, cTextureGrid::Uploaded);
    for (auto [c, r] : {std::pair{1, 0}, {0, 1}, {1, 1}}) {
        EXPECT_EQ(g.node(c, r).flags, 0);
        EXPECT_TRUE(g.node(c, r).box.isEmpty());
    }
}

TEST_F(TextureGridTest, BudgetArithmetic)
{
    // Rate of a pass: cells x 33333 / elapsed, within 5..500.
    EXPECT_EQ(cTextureGrid::uploadRate(40, 10000), 133);
    EXPECT_EQ(cTextureGrid::uploadRate(40, 100000), 13);
    EXPECT_EQ(cTextureGrid::uploadRate(1, 1000000), 5);
    EXPECT_EQ(cTextureGrid::uploadRate(100000, 10), 500);
    // Adaptation: a moderate drop meets halfway, a rise is taken, a drop
    // below half is ignored.
    EXPECT_EQ(cTextureGrid::adaptBudget(100, 60), 80);
    EXPECT_EQ(cTextureGrid::adaptBudget(100, 50), 75);
    EXPECT_EQ(cTextureGrid::adaptBudget(100, 40), 100);
    EXPECT_EQ(cTextureGrid::adaptBudget(100, 150), 150);
    EXPECT_EQ(cTextureGrid::adaptBudget(100, 100), 100);
    EXPECT_EQ(cTextureGrid::kFrameUnits, 33333);
}

TEST_F(TextureGridTest, FirstFullPassMeasuresTheBudgetWhenSlowerThanAFrame)
{
    // The clock advances `step` units per reading: one pass takes `step`.
    int64_t t = 0, step = 0;
    cTextureGrid::setClock([&] { return t += step; });
    auto p = rgbPyramid(ISize(128 * 8, 128 * 5));

    step = 5000; // 5 ms: faster than a frame, nothing measured
    cTextureGrid fast;
    EXPECT_EQ(update(fast, *p, IRect(0, 0, 8, 5)), 0);
    EXPECT_EQ(fast.budget(), -1);

    step = 100000; // 40 cells in 100 ms: 40 x 33333 / 100000
    cTextureGrid slow;
    EXPECT_EQ(update(slow, *p, IRect(0, 0, 8, 5)), 0);
    EXPECT_EQ(slow.budget(), 13);
}

TEST_F(TextureGridTest, QueueUploadsNearestFirstWithinTheBudget)
{
    int64_t t = 0, step = 0;
    cTextureGrid::setClock([&] { return t += step; });
    auto p = rgbPyramid(ISize(128 * 5, 128 * 5));
    cTextureGrid g;
    g.setBudget(4);
    step = 1000; // 4 cells in 1 ms: rate 133, taken as the new budget
    EXPECT_EQ(update(g, *p, IRect(0, 0, 5, 5)), 21);
    // Centre (2, 2), then the four neighbours at distance 1.
    const std::set<std::pair<int, int>> first = {{2, 2}, {2, 1}, {1, 2}, {3, 2}};
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 5; ++c)
            EXPECT_EQ(g.node(c, r).flags != 0, first.count({c, r}) == 1) << c << "," << r;
    EXPECT_EQ(g.budget(), 133);
    // The queue keeps the order: distance, then top, then left.
    const auto& q = g.queue();
    ASSERT_EQ(q.size(), 21u);
    EXPECT_EQ(q[0].rect, IRect(256, 384, 384, 512)); // (2, 3) is the last at distance 1
    for (size_t i = 1; i < q.size(); ++i) {
        const auto key = [](const cTextureGrid::sUploadItem& a) {
            return std::tuple(a.distance, a.rect.top, a.rect.left);
        };
        EXPECT_LT(key(q[i - 1]), key(q[i]));
    }
    EXPECT_EQ(update(g, *p, IRect(0, 0, 5, 5)), 0);
}

TEST_F(TextureGridTest, BudgetAdaptsWhenAPartialPassUsesItAll)
{
    int64_t t = 0, step = 0;
    cTextureGrid::setClock([&] { return t += step; });
    auto p = rgbPyramid(ISize(128 * 20, 128 * 20));
    cTextureGrid g;
    g.setBudget(100);
    step = 100 * 33333 / 60; // a rate of 60 per frame
    update(g, *p, IRect(0, 0, 20, 20));
    EXPECT_EQ(g.budget(), 80);
    EXPECT_EQ(g.pending(), 300);
}

TEST_F(TextureGridTest, ScrollingOneCellUploadsOnlyTheNewColumn)
{
    auto p = rgbPyramid(ISize(128 * 8, 128 * 3));
    cTextureGrid g;
    EXPECT_EQ(update(g, *p, IRect(0, 0, 4, 3)), 0);
    const auto leaving = column(g, 0);
    std::vector<std::vector<const cTexture*>> staying;
    for (int c = 1; c < 4; ++c)
        staying.push_back(column(g, c));

    // One cell per update from now on, so what was pending shows (a clock
    // that stands still never adapts the budget).
    cTextureGrid::setClock([] { return int64_t(0); });
    g.setBudget(1);
    const DAffineTransform moved(1, 0, 0, 0, 1, 0, -128, 0, 1);
    EXPECT_EQ(update(g, *p, IRect(1, 0, 5, 3), 0, moved), 2);
    EXPECT_EQ(g.cells(), IRect(1, 0, 5, 3));
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(column(g, c), staying[size_t(c)]);
        for (int r = 0; r < 3; ++r)
            EXPECT_EQ(g.node(c, r).flags, cTextureGrid::Uploaded);
    }
    // The new column got the textures of the column that left, GL storage
    // and all, and is uploaded from its end nearest the scroll.
    auto incoming = column(g, 3);
    std::vector<const cTexture*> a = incoming, b = leaving;
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    EXPECT_EQ(a, b);
    for (const cTexture* tex : incoming)
        EXPECT_TRUE(tex->IsCreated());
    int uploaded = 0;
    for (int r = 0; r < 3; ++r)
        uploaded += g.node(3, r).flags ? 1 : 0;
    EXPECT_EQ(uploaded, 1);
    EXPECT_EQ(update(g, *p, IRect(1, 0, 5, 3), 0, moved), 1);
    EXPECT_EQ(update(g, *p, IRect(1, 0, 5, 3), 0, moved), 0);
}

TEST_F(TextureGridTest, LevelChangeRequeuesEverythingAndReusesTexturesByIndex)
{
    auto p = rgbPyramid(ISize(128 * 4, 128 * 4));
    cTextureGrid g;
    update(g, *p, IRect(0, 0, 4, 4));
    std::vector<const cTexture*> before;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            before.push_back(g.node(c, r).texture);
    cTextureGrid::setClock([] { return int64_t(0); });
    g.setBudget(1);
    EXPECT_EQ(update(g, *p, IRect(0, 0, 2, 2), 1), 3);
    EXPECT_EQ(g.level(), 1);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(g.node(i % 2, i / 2).texture, before[size_t(i)]);
}

TEST_F(TextureGridTest, NewFilterKindsReachTheTexturesWithoutNewUploads)
{
    auto p = rgbPyramid(ISize(300, 200));
    cTextureGrid g;
    ASSERT_TRUE(g.Connect(p.get(), ChannelSet(kRGB), {}));
    EXPECT_EQ(g.Update(IRect(0, 0, 3, 2), 0, 1, 1, DAffineTransform(), 1, 1, false), 0);
    const cTexture* first = g.node(0, 0).texture;
    EXPECT_EQ(first->minKind, 1);
    EXPECT_EQ(first->magKind, 1);
    cTextureGrid::setClock([] { return int64_t(0); });
    g.setBudget(1); // any cell queued again would show as pending
    EXPECT_EQ(g.Update(IRect(0, 0, 3, 2), 0, 0.5, 0.5, DAffineTransform(), 2, 0, false), 0);
    EXPECT_EQ(g.minKind(), 2);
    EXPECT_EQ(g.magKind(), 0);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(g.node(c, r).flags, cTextureGrid::Uploaded);
            EXPECT_EQ(g.node(c, r).texture->minKind, 2);
            EXPECT_EQ(g.node(c, r).texture->magKind, 0);
        }
    EXPECT_EQ(g.node(0, 0).texture, first);
}

TEST_F(TextureGridTest, CellsWhoseLockFailsStayPendingAndAreRetried)
{
    auto p = rgbPyramid(ISize(300, 200));
    cTextureGrid g;
    // Every upload buffer in use: locks fail.
    void* held[TextureHeap::SlotCount];
    for (void*& b : held)
        ASSERT_NE(b = TextureHeap::Allocate(16), nullptr);
    EXPECT_EQ(update(g, *p, IRect(0, 0, 3, 2)), 6);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(g.node(c, r).flags, 0);
    for (void* b : held)
        TextureHeap::Release(b);
    EXPECT_EQ(update(g, *p, IRect(0, 0, 3, 2)), 0);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(g.node(c, r).flags, cTextureGrid::Uploaded);
}

TEST_F(TextureGridTest, ChangeAt1000x10OnLevel2MarksCell1x0)
{
    EXPECT_EQ(cTextureGrid::cellsOfChange(IRect(1000, 10, 1001, 11), 2), IRect(1, 0, 2, 1));
    EXPECT_EQ(cTextureGrid::cellsOfChange(IRect(0, 0, 0, 0), 0), IRect(0, 0, 1, 1));
    EXPECT_EQ(cTextureGrid::cellsOfChange(IRect(127, 0, 129, 1), 0), IRect(0, 0, 2, 1));

    auto p = rgbPyramid(ISize(2048, 512));
    cTextureGrid g;
    ASSERT_GE(p->levelCount(), 3);
    EXPECT_EQ(update(g, *p, IRect(0, 0, 4, 1), 2), 0);
    p->commitUpdates(); // the pyramid's creation, announced before the grid listens
    QObject::connect(p.get(), &DataPyramid::Updated, [&](int transaction) { g.SourceUpdated(transaction); });
    const uint8_t white[3] = {255, 255, 255};
    p->fill(Region(IRect(1000, 10, 1001, 11)),
            white, PixelFormat({ChannelId::Red, ChannelId::Green, ChannelId::Blue}, ElementType::UInt8));
    p->commitUpdates();
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(g.node(c, 0).flags, c == 1 ? 0 : cTextureGrid::Uploaded) << c;
    EXPECT_EQ(g.pending(), 1);
    EXPECT_EQ(update(g, *p, IRect(0, 0, 4, 1), 2), 0);
    EXPECT_EQ(g.node(1, 0).flags, cTextureGrid::Uploaded);
}

TEST_F(TextureGridTest, EntriesAreSharedPerPyramidAndChannelSet)
{
    auto p = rgbPyramid(ISize(200, 100));
    auto other = rgbPyramid(ISize(200, 100), 9);
    auto* registry = cTextureGrid::entryRegistry();
    ASSERT_NE(registry, nullptr);
    const size_t base = registry->size();
    {
        cTextureGrid all, red, again, elsewhere, green;
        ASSERT_TRUE(all.Connect(p.get(), ChannelSet(kRGB), {}));
        ASSERT_TRUE(red.Connect(p.get(), ChannelSet(1u << ChannelId::Red), {}));
        ASSERT_TRUE(again.Connect(p.get(), ChannelSet(kRGB), {}));
        ASSERT_TRUE(elsewhere.Connect(other.get(), ChannelSet(kRGB), {}));
        EXPECT_NE(all.entry(), red.entry());
        EXPECT_EQ(all.entry(), again.entry());
        EXPECT_NE(all.entry(), elsewhere.entry());
        EXPECT_EQ(all.TextureFormat(), 6);
        EXPECT_EQ(red.TextureFormat(), 1);
        EXPECT_EQ(registry->size(), base + 3);
        // Any single channel shares the single-channel entry, which is set
        // up again for it.
        ASSERT_TRUE(green.Connect(p.get(), ChannelSet(1u << ChannelId::Green), {}));
        EXPECT_EQ(green.entry(), red.entry());
        EXPECT_EQ(green.entry()->channels, ChannelSet(1u << ChannelId::Green));
        // Channels of another colour model than the image's mean all of them.
        cTextureGrid cyan;
        ASSERT_TRUE(cyan.Connect(p.get(), ChannelSet(1u << ChannelId::Cyan), {}));
        EXPECT_EQ(cyan.entry(), all.entry());
    }
    // The registry lets go of entries with their last grid.
    EXPECT_EQ(registry->size(), base);
}

TEST_F(TextureGridTest, InvalidateReconnectsAndSetsTheEntryUpAgain)
{
    auto p = rgbPyramid(ISize(200, 100));
    cTextureGrid g;
    update(g, *p, IRect(0, 0, 2, 1));
    EXPECT_FALSE(g.needsReconnect());
    g.Invalidate(77);
    EXPECT_TRUE(g.needsReconnect());
    EXPECT_EQ(g.pending(), 2);
    EXPECT_EQ(g.node(0, 0).flags, 0);
    EXPECT_TRUE(g.node(0, 0).texture->IsCreated()); // kept for reuse
    EXPECT_TRUE(g.Connect(p.get(), ChannelSet(kRGB), {}));
    EXPECT_EQ(g.entry()->stamp, 77);
    EXPECT_EQ(g.Update(IRect(0, 0, 2, 1), 0, 1, 1, DAffineTransform(), 0, 0, false), 0);
    g.ReleaseGPU();
    EXPECT_FALSE(g.HasGPUResources());
    EXPECT_EQ(g.pending(), 2);
}

TEST_F(TextureGridTest, RepaintRegionHoldsTheCellsNotYetDrawn)
{
    auto p = rgbPyramid(ISize(300, 200));
    cTextureGrid g;
    update(g, *p, IRect(0, 0, 3, 2));
    Region region;
    g.CollectRepaintRegion(region, IRect(0, 0, 1000, 1000));
    EXPECT_EQ(region.boundingRect(), IRect(0, 0, 300, 200));
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            g.node(c, r).flags |= cTextureGrid::Drawn;
    Region none;
    g.CollectRepaintRegion(none, IRect(0, 0, 1000, 1000));
    EXPECT_TRUE(none.isEmpty());
    // A new view transform recomputes the quads: everything is due again,
    // clipped to the rectangle asked for.
    g.Update(IRect(0, 0, 3, 2), 0, 1, 1, DAffineTransform(1, 0, 0, 0, 1, 0, 5, 0, 1), 0, 0, false);
    Region again;
    g.CollectRepaintRegion(again, IRect(0, 0, 100, 50));
    EXPECT_EQ(again.boundingRect(), IRect(5, 0, 100, 50));
}

TEST_F(TextureGridTest, UnsupportedChannelsConnectAsInvalid)
{
    DataPyramid empty;
    cTextureGrid g;
    EXPECT_FALSE(g.Connect(&empty, ChannelSet(kRGB), {}));
    EXPECT_EQ(g.TextureFormat(), 8);
    EXPECT_FALSE(g.IsValid());
    // A change while invalid asks for a reconnection with its stamp.
    g.SourceUpdated(12);
    EXPECT_TRUE(g.needsReconnect());
    EXPECT_EQ(g.stamp(), 12);
}

TEST_F(TextureGridTest, ReleaseGPUMakesEveryCellPendingAndEmptiesTheQueue)
{
    cTextureGrid::setClock([] { return int64_t(0); }); // no time passes: the budget stays
    auto p = rgbPyramid(ISize(128 * 5, 128 * 4));
    cTextureGrid g;
    g.setBudget(4);
    EXPECT_EQ(update(g, *p, IRect(0, 0, 5, 4)), 20 - 4);
    ASSERT_FALSE(g.queue().empty());
    g.node(2, 2).flags |= cTextureGrid::Drawn;
    ASSERT_TRUE(g.HasGPUResources());

    g.ReleaseGPU();
    EXPECT_EQ(g.pending(), g.columns() * g.rows());
    EXPECT_EQ(g.pending(), 20);
    EXPECT_TRUE(g.queue().empty());
    EXPECT_FALSE(g.HasGPUResources());
    for (int r = 0; r < g.rows(); ++r)
        for (int c = 0; c < g.columns(); ++c) {
            EXPECT_EQ(g.node(c, r).flags, 0) << c << "," << r;
            EXPECT_NE(g.node(c, r).texture, nullptr) << c << "," << r; // kept for reuse
        }
    // With the queue gone the next update uploads every cell in one pass.
    EXPECT_EQ(update(g, *p, IRect(0, 0, 5, 4)), 0);
    for (int r = 0; r < g.rows(); ++r)
        for (int c = 0; c < g.columns(); ++c)
            EXPECT_EQ(g.node(c, r).flags, cTextureGrid::Uploaded) << c << "," << r;

    // A grid that never laid anything out has nothing pending.
    cTextureGrid fresh;
    fresh.ReleaseGPU();
    EXPECT_EQ(fresh.pending(), 0);
    EXPECT_TRUE(fresh.queue().empty());
}

TEST_F(TextureGridTest, QueueIsRebuiltWhenItFallsBehindTheChangedCells)
{
    // A 5 x 5 grid uploading 4 cells per update; after some updates, k
    // uploaded cells change, so pending grows past the queue. The rule: once
    // an update has taken its cells, the queue is rebuilt around the centre
    // when budget >= queue length and pending > budget * 3 / 2.
    constexpr int kBudget = 4;
    struct Case {
        int updatesBefore; // updates before the change
        int changed;       // uploaded cells changed
    };
    const Case cases[] = {{5, 0}, {5, 1}, {5, 5}, {5, 6}, {5, 9}, {4, 6}, {4, 9}, {3, 12}};
    cTextureGrid::setClock([] { return int64_t(0); });
    int rebuiltCases = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << "updates " << k.updatesBefore << ", changed " << k.changed);
        auto p = rgbPyramid(ISize(128 * 5, 128 * 5));
        cTextureGrid g;
        g.setBudget(kBudget);
        for (int i = 0; i < k.updatesBefore; ++i)
            update(g, *p, IRect(0, 0, 5, 5));
        const int queueBefore = 25 - kBudget * k.updatesBefore;
        ASSERT_EQ(int(g.queue().size()), queueBefore);
        ASSERT_EQ(g.pending(), queueBefore);

        // Change one pixel in each of the first k uploaded cells, one
        // transaction each.
        p->commitUpdates();
        QObject::connect(p.get(), &DataPyramid::Updated, [&](int transaction) { g.SourceUpdated(transaction); });
        const uint8_t colour[3] = {1, 2, 3};
        int changed = 0;
        for (int r = 0; r < 5 && changed < k.changed; ++r)
            for (int c = 0; c < 5 && changed < k.changed; ++c) {
                if (g.node(c, r).flags == 0)
                    continue;
                p->fill(Region(IRect(128 * c + 1, 128 * r + 1, 128 * c + 2, 128 * r + 2)), colour,
                        PixelFormat({ChannelId::Red, ChannelId::Green, ChannelId::Blue}, ElementType::UInt8));
                p->commitUpdates();
                EXPECT_EQ(g.node(c, r).flags, 0) << c << "," << r;
                ++changed;
            }
        ASSERT_EQ(changed, k.changed);
        ASSERT_EQ(g.pending(), queueBefore + k.changed);
        ASSERT_EQ(int(g.queue().size()), queueBefore);

        update(g, *p, IRect(0, 0, 5, 5));
        const int queueAfter = queueBefore - std::min(kBudget, queueBefore);
        const int pendingAfter = queueBefore + k.changed - std::min(kBudget, queueBefore);
        EXPECT_EQ(g.pending(), pendingAfter);
        const bool rebuilt = kBudget >= queueAfter && pendingAfter > kBudget * 3 / 2;
        if (!rebuilt) {
            EXPECT_EQ(int(g.queue().size()), queueAfter);
            continue;
        }
        ++rebuiltCases;
        // Rebuilt: every cell not uploaded, nearest to the centre cell (2, 2)
        // first, then by top and left.
        std::vector<std::tuple<int, int, int>> expected; // distance, top, left
        for (int r = 0; r < 5; ++r)
            for (int c = 0; c < 5; ++c)
                if (!(g.node(c, r).flags & cTextureGrid::Uploaded))
                    expected.emplace_back((r - 2) * (r - 2) + (c - 2) * (c - 2), 128 * r, 128 * c);
        std::sort(expected.begin(), expected.end());
        ASSERT_EQ(int(expected.size()), pendingAfter);
        ASSERT_EQ(g.queue().size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            const auto& q = g.queue()[i];
            EXPECT_EQ(std::tuple(q.distance, q.rect.top, q.rect.left), expected[i]) << i;
            EXPECT_EQ(q.rect.width(), 128);
        }
    }
    EXPECT_EQ(rebuiltCases, 2); // {5, 6} and {5, 9}
}

} // namespace TextureGridTestFile
