// Layers and their tree: flags and caches of the layer base, group search,
// copy-on-write and walks, raster bounds and mask application, and the
// helper walks of the document (parents, ids, locks).

#include "datastorage/channels/DataChannel.h"
#include "datastorage/planes/PixelPlane.h"
#include "document/DocumentData.h"
#include "document/layers/LayerGroup.h"
#include "document/layers/LayerVisitor.h"
#include "document/layers/RasterLayer.h"
#include "document/core/ThumbnailList.h"

#include "tests/common/TestSupport.h"
#include "tests/common/WorkMeasures.h"
#include "tests/document/workspace/WorkSpaceTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace LayerTreeTestFile {

namespace {

using namespace Pelor;
using namespace Pelor::Document;
using DataStorage::DataChannel;
using DataStorage::PixelPlane;

// Stub effect whose placement comes from the constructor, so a test can build effects that
// CountEffects must tell apart. Placement 0 reports the drop shadow type, any other value the
// colour overlay type.
class TestEffect : public LayerEffect {
public:
    explicit TestEffect(int placement) : m_placement(placement) {}
    TestEffect* Clone() const override { return new TestEffect(*this); }
    int Placement() const override { return m_placement; }
    int EffectType() const override { return m_placement == 0 ? DropShadowType : ColorOverlayType; }
    void Scale(float) override {}
    LayerCombiner::ptr_t GetCombiner() const override { return m_combiner; }
    LayerCombiner::ptr_t* CombinerRW() override { return &m_combiner; }

private:
    int m_placement;
    LayerCombiner::ptr_t m_combiner;
};

// Makes an 8-bit channel of w by h samples. With value 0 nothing is filled, so callers that look
// for non-zero samples rely on a new channel reading as zero. A width of 0 is allowed and gives
// the empty mask used below.
DataChannel::shared_ptr_t channel8(int w, int h, uint8_t value = 0)
{
    DataChannel::shared_ptr_t c(new DataChannel(ISize(w, h), DataStorage::ElementType::UInt8));
    if (value)
        c->fillRect(c->rect(), &value);
    return c;
}

// Writes a single sample as a fill of a 1 x 1 rectangle; right and bottom edges are exclusive,
// hence x + 1 and y + 1. It touches the channel alone, so a layer that caches bounds from this
// channel has to be told separately.
void setSample(DataChannel& c, int x, int y, uint8_t v)
{
    c.fillRect(IRect(x, y, x + 1, y + 1), &v);
}

uint8_t sample(const DataChannel& c, int x, int y)
{
    uint8_t v = 0;
    DataStorage::getData(c, IRect(x, y, x + 1, y + 1), &v, 1, DataStorage::CopyThreads::Caller);
    return v;
}

// The bounds of the non-zero samples by a plain scan.
IRect scanBounds(const DataChannel& c)
{
    // The edges start inside out, left at the width and right at 0, so the first hit sets all four
    // and an all-zero channel leaves r at or below l. Samples at (3, 2) and (11, 7) give (3, 2,
    // 12, 8).
    int l = c.width(), t = c.height(), r = 0, b = 0;
    for (int y = 0; y < c.height(); ++y)
        for (int x = 0; x < c.width(); ++x)
            if (sample(c, x, y)) {
                l = std::min(l, x), t = std::min(t, y), r = std::max(r, x + 1), b = std::max(b, y + 1);
            }
    return r > l ? IRect(l, t, r, b) : IRect();
}

// Makes a raster layer with no plane. The default channel set matters: a layer that contributes to
// no channel counts as invisible, whatever its visible flag says.
Layer::ptr_t raster(uint32_t id, DataStorage::ChannelSet channels = 0x201c)
{
    RasterLayer* layer = new RasterLayer();
    layer->SetId(id);
    layer->SetChannels(channels);
    return Layer::ptr_t(layer);
}

// Builds a group whose children stand in the listed order, provided their ids are distinct and not
// 0, because each child is placed by the id of the one before it.
Layer::ptr_t group(uint32_t id, std::initializer_list<Layer::ptr_t> children)
{
    LayerGroup* g = new LayerGroup();
    g->SetId(id);
    g->SetChannels(0x201c);
    // Inserting each at the bottom keeps the listed order.
    uint32_t last = 0;
    for (const Layer::ptr_t& child : children) {
        // Mode 2 places the child right after the one whose id is last. For the first child last
        // is 0, which means the top. A listed child with id 0 would send its successor to the top
        // as well: ids 0, 5, 9 end up as 5, 9, 0.
        g->InsertChild(child, last, 2);
        last = child->Id();
    }
    return Layer::ptr_t(g);
}

// The cast is unchecked, so the caller must know that the layer is a group. It also does not
// detach: a change made through the result reaches every holder of the same object.
LayerGroup& asGroup(const Layer::ptr_t& layer)
{
    return static_cast<LayerGroup&>(*layer);
}

// Records each call of a walk as text.
class Recorder : public LayerVisitor {
public:
    // A stopAt of 0 means the walk is never stopped from here, so a layer with id 0 cannot be
    // chosen as the stopping point.
    Recorder(bool preOrder, bool forward, uint32_t stopAt = 0) : LayerVisitor(preOrder, forward), m_stopAt(stopAt) {}
    void EnterGroup(LayerGroup& g) override
    {
        // The text is added before the base class runs, so the record shows the call even if the
        // base method changes the state of the walk.
        calls += "E" + std::to_string(g.Id()) + " ";
        LayerVisitor::EnterGroup(g);
    }
    void LeaveGroup(LayerGroup& g) override
    {
        calls += "L" + std::to_string(g.Id()) + " ";
        LayerVisitor::LeaveGroup(g);
    }
    void VisitLayer(Layer& l) override
    {
        calls += "V" + std::to_string(l.Id()) + " ";
        if (m_stopAt && l.Id() == m_stopAt)
            stop = true;
    }
    std::string calls;

private:
    uint32_t m_stopAt;
};

TEST(Layer, NewLayerDefaultsAndVisibility)
{
    RasterLayer layer;
    EXPECT_EQ(layer.objectName(), "RasterLayer");
    // The last digit B is 1011 in binary: bit 0 is the visible flag, so hiding the layer gives
    // 0x96A, and bit 0x4 is clear, so the final check sees it newly set by SetEffectsDisabled.
    EXPECT_EQ(layer.Flags(), 0x96Bu);
    EXPECT_EQ(layer.Id(), 0u);
    EXPECT_EQ(layer.Kind(), 1);
    EXPECT_EQ(layer.Capabilities(), 11);
    EXPECT_FALSE(layer.IsVisible()) << "visible by flag, but contributes to no channel";
    layer.SetChannels(0x201c);
    EXPECT_TRUE(layer.IsVisible());
    layer.SetVisible(false);
    EXPECT_EQ(layer.Flags(), 0x96Au);
    EXPECT_FALSE(layer.IsVisible());
    layer.SetVisible(true);
    layer.SetChannels(0);
    EXPECT_FALSE(layer.IsVisible());
    layer.SetEffectsDisabled(true);
    EXPECT_EQ(layer.Flags() & 0x4u, 0x4u);
}

TEST(Layer, PositionChangesOnlyWhenDifferent)
{
    RasterLayer layer;
    // The flags are cleared before each step, so that a check sees just the bits which that one
    // call raised.
    layer.SetFlags(0);
    layer.SetPosition(0, 0);
    EXPECT_EQ(layer.Flags(), 0u) << "same position: nothing stale";
    layer.SetPosition(10.5, 3);
    EXPECT_EQ(layer.Flags(), 0x180u);
    layer.SetFlags(0);
    // SetOffset takes whole pixels and compares them with the floor of the current position. Since
    // 10 equals the floor of 10.5 it changes nothing, and the fraction survives; -1 differs and
    // replaces the whole value.
    layer.SetOffset(IPoint(10, 3));
    EXPECT_EQ(layer.Flags(), 0u) << "the floor of 10.5 is 10";
    EXPECT_EQ(layer.Offset().x, 10.5);
    layer.SetOffset(IPoint(-1, 3));
    EXPECT_EQ(layer.Flags(), 0x180u);
    EXPECT_EQ(layer.Offset().x, -1.0);
    layer.SetFlags(0);
    // NaN compares unequal to every number, itself included, so a test for difference lets it
    // through and the flags go stale.
    layer.SetPosition(std::nan(""), 3);
    EXPECT_EQ(layer.Flags(), 0x180u) << "NaN counts as a change";
    layer.SetFlags(0);
    layer.SetMaskOffset(IPoint(0, 0));
    EXPECT_EQ(layer.Flags(), 0u);
    // Moving the mask raises 0x30, a different pair from the 0x180 raised by moving the layer, so
    // the two caches go stale independently.
    layer.SetMaskOffset(IPoint(4, 0));
    EXPECT_EQ(layer.Flags(), 0x30u);
}

TEST(Layer, EmptyMaskIsDroppedAndHasZeroBounds)
{
    RasterLayer layer;
    layer.SetFlags(0);
    // A channel of width 0 has no samples, so the layer keeps no mask at all. The change still
    // raises 0x30, as a real mask would.
    layer.SetMask(channel8(0, 5));
    EXPECT_FALSE(layer.Mask());
    EXPECT_EQ(layer.Flags(), 0x30u);
    EXPECT_EQ(layer.GetMaskBounds(), IRect());
    // Of the two bits, 0x10 says that the mask bounds are stale and 0x8 that they are known to be
    // empty. GetMaskBounds clears the first and sets the second here; for the mask with content
    // below, both end up clear.
    EXPECT_EQ(layer.Flags() & 0x18u, 0x8u) << "known empty, no longer stale";

    DataChannel::shared_ptr_t mask = channel8(20, 10);
    // A value of 1 is enough to count as content: the bounds go by non-zero samples and not by a
    // threshold. This sample alone fixes the left and top edges.
    setSample(*mask, 3, 2, 1);
    setSample(*mask, 11, 7, 255);
    layer.SetMask(mask);
    EXPECT_EQ(layer.GetMaskBounds(), scanBounds(*mask));
    EXPECT_EQ(layer.GetMaskBounds(), IRect(3, 2, 12, 8));
    EXPECT_EQ(layer.Flags() & 0x18u, 0u);
}

TEST(Layer, EffectsInsertAndCountByPlacement)
{
    RasterLayer layer;
    // The return value is the index the effect landed at. In an empty list -1 gives 0, and 7 is
    // cut down to the end of the list, which is 1 by then.
    EXPECT_EQ(layer.InsertEffect(LayerEffect::ptr_t(new TestEffect(0)), -1), 0);
    EXPECT_EQ(layer.InsertEffect(LayerEffect::ptr_t(new TestEffect(1)), 7), 1) << "past the end appends";
    EXPECT_EQ(layer.InsertEffect(LayerEffect::ptr_t(new TestEffect(2)), 0), 0);
    EXPECT_EQ(layer.Effects().front()->Placement(), 2);
    EXPECT_EQ(layer.CountEffects(0), 1);
    EXPECT_EQ(layer.CountEffects(1), 1);
    EXPECT_EQ(layer.CountEffects(2), 1);
    // No effect has placement 3, yet the count is 3: this argument counts all effects instead of
    // matching a placement.
    EXPECT_EQ(layer.CountEffects(3), 3);
}

TEST(Layer, ThumbnailsAreStoredSmallAndScaledOnce)
{
    RasterLayer layer;
    QImage big(1000, 500, QImage::Format_ARGB32);
    big.fill(Qt::red);
    layer.SetThumbnail(big, false, "k1");
    QImage out;
    ASSERT_TRUE(layer.GetThumbnail(out, false, -1));
    // The longer side is brought down to 256 and the ratio kept: 1000 x 500 becomes 256 x 128. A
    // size of -1 asks for the stored image as it is.
    EXPECT_EQ(out.size(), QSize(256, 128));
    EXPECT_EQ(layer.GetThumbnailKey(false), "k1");
    ASSERT_TRUE(layer.GetThumbnail(out, false, 64));
    EXPECT_EQ(out.size(), QSize(64, 32));
    EXPECT_EQ(out.text("Thumbnail"), "k1");
    QImage again;
    ASSERT_TRUE(layer.GetThumbnail(again, false, 64));
    // Copies of a QImage that share their data have the same cache key, and a newly scaled image
    // would have another. Equal keys therefore show that the second request did not scale again.
    EXPECT_EQ(again.cacheKey(), out.cacheKey()) << "the kept copy is served";

    EXPECT_FALSE(layer.GetThumbnail(out, true, 64)) << "no mask";
    // A failed request also empties the output, which still held the 64 x 32 image from the call
    // before.
    EXPECT_TRUE(out.isNull());
    layer.SetThumbnail(big, true, "m");
    EXPECT_TRUE(layer.GetThumbnailKey(true).isEmpty()) << "nothing is stored for a missing mask";

    layer.SetThumbnail(QImage(), false, QString());
    EXPECT_FALSE(layer.GetThumbnail(out, false, -1)) << "a null image without key clears the list";
}

// The list's own edges: a key kept with a null image, sizes of 0 served
// from one kept copy, and a size too large to make that leaves the list
// usable.
TEST(ThumbnailList, NullImagesTinyAndHugeSizes)
{
    ThumbnailList list;
    // A key with a null image is a valid entry. Get then returns true and hands out a null image,
    // so callers must check the image as well as the result.
    list.Set(QImage(), "pending");
    EXPECT_EQ(list.Key(), "pending");
    QImage out;
    EXPECT_TRUE(list.Get(out, 64));
    EXPECT_TRUE(out.isNull());

    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    list.Set(image, "k");
    for (int i = 0; i < 3; ++i) {
        // A size of 0 is raised to 1 x 1. Asking three times shows that the copy is found again
        // under the size asked for, so the list holds the stored image and one copy, not four
        // images.
        ASSERT_TRUE(list.Get(out, 0));
        EXPECT_EQ(out.size(), QSize(1, 1));
    }
    EXPECT_EQ(list.Images().size(), 2u) << "one kept 1 x 1 copy";
    // With the 2 to 1 ratio this would be 2^27 x 2^26 pixels of 4 bytes, or 2^55 bytes. The
    // failure must leave no broken entry behind, which the request for size 10 then confirms.
    EXPECT_FALSE(list.Get(out, 1 << 27)) << "an image 2^27 pixels wide cannot be made";
    EXPECT_TRUE(out.isNull());
    ASSERT_TRUE(list.Get(out, 10));
    EXPECT_EQ(out.size(), QSize(10, 5));
    EXPECT_EQ(out.text("Thumbnail"), "k");
}

// Bounds kept from the alpha channel as it changes, against a full scan.
TEST(RasterLayer, BoundsFollowTheAlphaChannel)
{
    RasterLayer layer;
    EXPECT_EQ(layer.GetBounds(), IRect()) << "no plane";
    PixelPlane::ptr_t plane(new PixelPlane(0x201c, DataStorage::ElementType::UInt8, ISize(300, 200)));
    layer.SetPlane(plane);
    // The set 0x201c has bits 2, 3, 4 and 13, so channel 13, the alpha, exists in this plane.
    DataChannel& alpha = *(*layer.GetPlaneRW())->channelForWrite(13);
    setSample(alpha, 100, 50, 9);
    // The sample was written straight into the channel, without the layer's knowledge. Invalidate
    // makes the next GetBounds look at the samples again.
    layer.Invalidate();
    EXPECT_EQ(layer.GetBounds(), IRect(100, 50, 101, 51));

    // A dirty rectangle strictly inside the bounds cannot change them, even
    // if content outside them changed unreported.
    const uint8_t one = 1;
    alpha.fillRect(IRect(10, 10, 20, 20), &one);
    setSample(alpha, 290, 190, 1);
    // These bounds are planted and deliberately disagree with the content, whose true bounds are
    // (10, 10, 291, 191). A rescan would therefore be visible in the result, and an unchanged
    // rectangle shows that there was none.
    layer.SetBounds(IRect(50, 20, 150, 100), true);
    const IRect inside(60, 30, 70, 40);
    layer.UpdateBoundsFromChannel(&alpha, &inside);
    EXPECT_EQ(layer.GetBounds(), IRect(50, 20, 150, 100));

    // Disjoint dirty area without content: unchanged, stale bits as they were.
    layer.SetFlags(layer.Flags() | 0x80);
    const IRect dirty(200, 150, 210, 160);
    layer.UpdateBoundsFromChannel(&alpha, &dirty);
    EXPECT_EQ(layer.GetBounds(), scanBounds(alpha)) << "the stale bit left in place makes GetBounds rescan";
    // The GetBounds call above rescanned and replaced the planted bounds, so they are set again
    // along with the stale bit. This time the flag is read directly, because GetBounds would clear
    // what is being checked.
    layer.SetBounds(IRect(50, 20, 150, 100), true);
    layer.SetFlags(layer.Flags() | 0x80);
    layer.UpdateBoundsFromChannel(&alpha, &dirty);
    EXPECT_EQ(layer.Flags() & 0x80u, 0x80u);

    // Disjoint dirty area with content: united with it.
    const IRect corner(280, 180, 300, 200);
    // The corner holds the sample at (290, 190), and uniting (50, 20, 150, 100) with (290, 190,
    // 291, 191) gives (50, 20, 291, 191). The stale bit must be gone too, or GetBounds would
    // rescan and report 10, 10 as the top left.
    layer.UpdateBoundsFromChannel(&alpha, &corner);
    EXPECT_EQ(layer.GetBounds(), IRect(50, 20, 291, 191));

    // Overlapping dirty area: rescanned over the union only.
    const IRect overlap(0, 0, 60, 60);
    // The dirty area meets the bounds, so both are covered by one scan of (0, 0, 291, 191). That
    // takes in the block at (10, 10) which the earlier updates had left out.
    layer.UpdateBoundsFromChannel(&alpha, &overlap);
    EXPECT_EQ(layer.GetBounds(), IRect(10, 10, 291, 191));
    // Without a dirty rectangle the whole channel is scanned.
    layer.UpdateBoundsFromChannel(&alpha, nullptr);
    EXPECT_EQ(layer.GetBounds(), scanBounds(alpha));

    layer.SetPlane(PixelPlane::ptr_t(new PixelPlane(0x201c, DataStorage::ElementType::UInt8, ISize(0, 4))));
    EXPECT_EQ(layer.GetPlane()->width(), 0) << "the shared empty plane";
    EXPECT_EQ(layer.GetBounds(), IRect());
}

TEST(RasterLayer, CompactMultipliesAlphaByTheMaskAtItsPlace)
{
    RasterLayer layer;
    PixelPlane::ptr_t plane(new PixelPlane(0x201c, DataStorage::ElementType::UInt8, ISize(40, 30)));
    const uint8_t opaque = 200;
    plane->channelForWrite(13)->fillRect(plane->rect(), &opaque);
    layer.SetPlane(plane);
    layer.SetPosition(5.5, 2);
    DataChannel::shared_ptr_t mask = channel8(40, 30);
    // The pattern differs between neighbouring samples, so a mask applied one pixel off gives
    // wrong products instead of passing by chance.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            setSample(*mask, x, y, uint8_t((x * 7 + y * 3) % 256));
    layer.SetMask(mask);
    layer.SetMaskOffset(IPoint(8, 1)); // relative: (8 - 5, 1 - 2) = (3, -1)
    PixelPlane::ptr_t other = plane; // shares the plane: Compact must not write into it
    layer.Compact();
    const DataChannel& alpha = *layer.GetPlane()->channel(13);
    EXPECT_EQ(sample(*other->channel(13), 20, 20), 200) << "the other holder keeps its pixels";
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            const int mx = x - 3, my = y + 1;
            const bool inside = mx >= 0 && mx < 40 && my >= 0 && my < 30;
            // The product is rounded to the nearest value by adding 127 before the division. At
            // (20, 20) the mask sample is (17 * 7 + 21 * 3) = 182, and (36400 + 127) / 255 is 143,
            // where plain truncation would give 142. Pixels outside the mask keep their 200.
            const int expected = inside ? (200 * sample(*mask, mx, my) + 127) / 255 : 200;
            ASSERT_EQ(sample(alpha, x, y), expected) << x << "," << y;
        }
    EXPECT_TRUE(layer.Mask()) << "the mask stays on the layer";
}

TEST(LayerGroup, VisibilityNeedsAVisibleChild)
{
    Layer::ptr_t a = raster(1), b = raster(2);
    Layer::ptr_t g = group(3, {a, b});
    // A group without children is invisible although its own flag and channels would allow it to
    // show.
    EXPECT_FALSE(group(4, {})->IsVisible());
    EXPECT_TRUE(g->IsVisible());
    a->SetVisible(false);
    EXPECT_TRUE(g->IsVisible());
    b->SetVisible(false);
    EXPECT_FALSE(g->IsVisible());
    EXPECT_EQ(g->GetBounds(), IRect());
    // This check must follow GetBounds, which is the call that clears the two stale bits, even
    // when the result is an empty rectangle.
    EXPECT_EQ(g->Flags() & 0xC0u, 0u);
}

TEST(LayerGroup, InsertChildPlacesAboveOrBelowItsNeighbour)
{
    struct Case {
        // The id of the neighbour to insert next to. Both 0 and an id that no child has, such as
        // 77, put the new child first, whatever the mode.
        uint32_t relative;
        // Mode 2 places the child after its neighbour and mode 0 before it.
        int mode;
        std::vector<uint32_t> order;
    } cases[] = {
        {0, 2, {9, 1, 2, 3}},  {2, 0, {1, 9, 2, 3}}, {2, 2, {1, 2, 9, 3}},
        {3, 2, {1, 2, 3, 9}},  {77, 2, {9, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        Layer::ptr_t g = group(10, {raster(1), raster(2), raster(3)});
        asGroup(g).InsertChild(raster(9), c.relative, c.mode);
        std::vector<uint32_t> order;
        for (const Layer::ptr_t& child : asGroup(g).Children())
            order.push_back(child->Id());
        EXPECT_EQ(order, c.order) << "relative " << c.relative << " mode " << c.mode;
    }
}

TEST(LayerGroup, FindLayerSearchesTheSubtree)
{
    Layer::ptr_t zero = raster(0);
    // Two layers here have id 0, the root and one child, so the first check shows that 0 is
    // refused as a search key rather than just absent.
    Layer::ptr_t root = group(0, {zero, group(5, {raster(6), group(7, {raster(8)})}), raster(9)});
    EXPECT_FALSE(root->FindLayer(0)) << "id 0 is never found";
    EXPECT_EQ(root->FindLayer(8)->Id(), 8u);
    EXPECT_EQ(root->FindLayer(7)->Kind(), 0);
    EXPECT_EQ(root->FindLayer(9)->Id(), 9u);
    EXPECT_FALSE(root->FindLayer(99));
}

TEST(LayerGroup, FindLayerRWUnsharesOnlyTheWayToTheLayer)
{
    Layer::ptr_t inner = group(7, {raster(8)});
    Layer::ptr_t side = group(4, {raster(3)});
    Layer::ptr_t outer = group(5, {inner});
    Layer::ptr_t root = group(0, {outer, side});
    // Another version of the document shares the root's children.
    Layer::ptr_t version(root->Clone());

    // The result is a reference to the slot inside the tree, not a copy of the pointer. That is
    // what lets Detach below put the changed layer into this tree.
    Layer::ptr_t& slot = root->FindLayerRW(8);
    ASSERT_TRUE(slot);
    EXPECT_EQ(slot.get(), version->FindLayer(8).get()) << "the found layer itself is not detached";
    // The other version still holds this layer, so Detach makes a copy, stores it in the slot and
    // the name goes to the copy.
    slot.Detach()->SetName("changed");
    EXPECT_EQ(root->FindLayer(8)->Name(), "changed");
    EXPECT_TRUE(version->FindLayer(8)->Name().isEmpty()) << "the other version keeps its layer";
    // The local handles keep the old groups alive, so a new group cannot reuse their addresses and
    // the pointer comparisons are reliable.
    EXPECT_NE(root->FindLayer(5).get(), outer.get());
    EXPECT_NE(root->FindLayer(7).get(), inner.get());
    EXPECT_EQ(root->FindLayer(4).get(), side.get()) << "a branch off the way stays shared";
    EXPECT_EQ(version->FindLayer(5).get(), outer.get());
}

// Random insertions at the top, next to a child (above it, below it, the
// first of repeated ids, the last child) and next to no child, into groups
// copied from one another as they go: every child list equals a plain list
// that inserts by the same rule, walks visit it in its order both ways, and
// a search finds the first child of an id.
TEST(LayerGroup, InsertChildAgreesWithAPlainListThroughCopies)
{
    // The fixed seed repeats the same steps on every run, so the round and step in a failure
    // message lead back to the same state.
    std::mt19937 rng(5);
    for (int round = 0; round < 40; ++round) {
        std::vector<Layer::ptr_t> groups{group(100, {})};
        std::vector<std::vector<uint32_t>> models(1);
        for (int step = 0; step < 300; ++step) {
            const size_t which = rng() % groups.size();
            LayerGroup& g = asGroup(groups[which]);
            std::vector<uint32_t>& model = models[which];
            if (rng() % 12 == 0) {
                groups.emplace_back(g.Clone());
                models.push_back(model);
                // Adding to the models may have moved their storage and left the reference to the
                // current model dangling, so the step must end here.
                continue;
            }
            const uint32_t id = 1 + rng() % 30;
            uint32_t relative = 0;
            switch (rng() % 4) {
            case 0: break;
            // An empty model has no child to pick, and both the remainder by 0 and back() would be
            // undefined, so the insertion falls back to 0.
            case 1: relative = model.empty() ? 0 : model[rng() % model.size()]; break;
            case 2: relative = model.empty() ? 0 : model.back(); break;
            // Child ids run from 1 to 30 and this goes to 40, so some insertions name a neighbour
            // that cannot exist.
            default: relative = 1 + rng() % 40; break;
            }
            const int mode = int(rng() % 3);
            g.InsertChild(raster(id), relative, mode);
            size_t at = 0;
            // The model's rule: the first child with the id decides, and without a match the place
            // stays 0. For children 4, 7, 4 and neighbour 4, mode 2 inserts at index 1 and the
            // other modes at 0.
            for (size_t i = 0; relative != 0 && i < model.size(); ++i) {
                if (model[i] == relative) {
                    at = mode == 2 ? i + 1 : i;
                    break;
                }
            }
            model.insert(model.begin() + std::ptrdiff_t(at), id);
            // All groups are compared after each insertion, not just the changed one, so a write
            // that leaks into a copy through shared children is caught at the step that made it.
            for (size_t k = 0; k < groups.size(); ++k)
                ASSERT_EQ(Pelor::Test::childIds(asGroup(groups[k])), models[k]) << "round " << round << " step " << step;
        }
        for (size_t k = 0; k < groups.size(); ++k) {
            std::string forward = "E100 V100 ", backward = "E100 V100 ";
            for (uint32_t id : models[k])
                forward += "V" + std::to_string(id) + " ";
            for (auto it = models[k].rbegin(); it != models[k].rend(); ++it)
                backward += "V" + std::to_string(*it) + " ";
            Recorder top(true, true), bottom(true, false);
            groups[k]->Accept(top);
            groups[k]->Accept(bottom);
            EXPECT_EQ(top.calls, forward + "L100 ");
            EXPECT_EQ(bottom.calls, backward + "L100 ");
            for (uint32_t id = 1; id <= 30; ++id) {
                const auto first = std::find(models[k].begin(), models[k].end(), id);
                const Layer::ptr_t& found = groups[k]->FindLayer(id);
                ASSERT_EQ(bool(found), first != models[k].end()) << "id " << id;
                if (found) {
                    // With repeated ids, comparing ids could not tell which child was found.
                    // Comparing addresses shows that the search returns the very slot of the first
                    // match.
                    EXPECT_EQ(&found, &asGroup(groups[k]).Children()[size_t(first - models[k].begin())]);
                }
            }
        }
    }
}

// A random tree of nested groups with repeated ids.
Layer::ptr_t randomTree(std::mt19937& rng, int depth)
{
    // The handle made next owns the group; the raw pointer is kept for calling LayerGroup's own
    // methods.
    LayerGroup* g = new LayerGroup();
    Layer::ptr_t out(g);
    g->SetId(depth == 0 ? 0 : 1 + rng() % 25);
    // Each group gets 0 to 4 children, so empty groups occur too. A child can be a group only
    // while depth is below 4, which bounds the recursion.
    for (int k = int(rng() % 5); k > 0; --k)
        g->InsertChild(depth < 4 && rng() % 3 == 0 ? randomTree(rng, depth + 1) : raster(1 + rng() % 25), 0, 1);
    return out;
}

// The way to the first layer of the id in search order (each child, then a
// child group's children), as child indices; empty when there is none.
bool wayTo(const LayerGroup& g, uint32_t id, std::vector<size_t>& way)
{
    const LayerGroup::ChildList children = g.Children();
    for (size_t i = 0; i < children.size(); ++i) {
        // The index goes on before the child is tested and comes off if neither it nor its subtree
        // matches. A failed search thus leaves the way as it was, and a successful one leaves the
        // full path, such as 0, 1, 0 for the first child of the second child of the first child.
        way.push_back(i);
        if (children[i]->Id() == id)
            return true;
        if (children[i]->Kind() == Layer::GroupKind && wayTo(asGroup(children[i]), id, way))
            return true;
        way.pop_back();
    }
    return false;
}

// Whether two trees hold the same object at every place off the way and
// different groups at every place on it before its end.
void expectSharedOffTheWay(const LayerGroup& a, const LayerGroup& b, const std::vector<size_t>& way, size_t level)
{
    // Ends this call on a mismatch, before the loop could index past the end of the shorter list.
    ASSERT_EQ(a.Children().size(), b.Children().size());
    for (size_t i = 0; i < a.Children().size(); ++i) {
        // The last index of the way names the found layer itself, which must still be shared, so
        // it is left out here. With an empty way nothing counts as on it, and the whole top level
        // must be shared.
        const bool onTheWay = level + 1 < way.size() && way[level] == i;
        if (!onTheWay) {
            EXPECT_EQ(a.Children()[i].get(), b.Children()[i].get()) << "level " << level << " child " << i;
            continue;
        }
        EXPECT_NE(a.Children()[i].get(), b.Children()[i].get()) << "level " << level << " child " << i;
        expectSharedOffTheWay(asGroup(a.Children()[i]), asGroup(b.Children()[i]), way, level + 1);
    }
}

// On random trees shared with another version: FindLayerRW gives the slot
// of the first layer of the id in search order, holding the same layer as
// before, and has unshared exactly the groups on the way to it.
TEST(LayerGroup, FindLayerRWUnsharesExactlyTheWayToTheFirstLayerOfTheId)
{
    std::mt19937 rng(8);
    for (int round = 0; round < 300; ++round) {
        Layer::ptr_t original = randomTree(rng, 0);
        Layer::ptr_t version(original->Clone());
        // The ids in the tree run from 1 to 25, so 0, 26 and 27 are certain misses, and a miss
        // must unshare nothing.
        const uint32_t id = rng() % 28;
        std::vector<size_t> way;
        const bool present = id != 0 && wayTo(asGroup(original), id, way);
        // Taken before FindLayerRW runs. The raw pointer stays valid because the original tree
        // keeps holding the layer.
        const Layer* before = present ? original->FindLayer(id).get() : nullptr;
        Layer::ptr_t& slot = version->FindLayerRW(id);
        ASSERT_EQ(bool(slot), present) << "round " << round << " id " << id;
        if (!present) {
            way.clear();
        } else {
            EXPECT_EQ(slot.get(), before) << "round " << round;
            const LayerGroup* parent = &asGroup(version);
            // Follows the way through the version's tree as it is after unsharing and stops one
            // index early, at the group that holds the slot.
            for (size_t level = 0; level + 1 < way.size(); ++level)
                parent = &asGroup(parent->Children()[way[level]]);
            EXPECT_EQ(&slot, &parent->Children()[way.back()]) << "the slot in the version's own tree";
        }
        expectSharedOffTheWay(asGroup(original), asGroup(version), way, 0);
    }
}

// A reader adds each child at the top: a list that moved every child down
// for each new one took about twenty seconds for 200,000; with room kept
// before the children it takes milliseconds.
TEST(LayerGroup, TwoHundredThousandChildrenInsertedAtTheTopMoveNoOthers)
{
    auto measure = [](int count) {
        // The layers are made before the measured part, so the work counted is that of the
        // insertions.
        std::vector<Layer::ptr_t> layers;
        for (int k = 0; k < count; ++k) {
            layers.emplace_back(new LayerGroup());
            layers.back()->SetId(uint32_t(k + 1));
        }
        LayerGroup g;
        const uint64_t work = Pelor::Test::countedWork({&layerTreeWork, &documentIndexWork}, [&] {
            for (const Layer::ptr_t& layer : layers)
                g.InsertChild(layer, 0, 1);
        });
        EXPECT_EQ(g.Children().size(), size_t(count));
        int reversed = 0;
        // The size is tested again because a failed EXPECT does not end the function. Matches are
        // summed and checked once, so that a wrong order gives one failure and not one for each
        // child.
        for (int k = 0; k < count && size_t(k) < g.Children().size(); ++k)
            reversed += g.Children()[size_t(k)] == layers[size_t(count - 1 - k)];
        EXPECT_EQ(reversed, count);
        // A copy holds the children alone, and goes on on its own.
        LayerGroup copy(g);
        // The same layer object now stands in the copy twice, which the list allows. The original
        // must keep its count, and its first child is the copy's second.
        copy.InsertChild(layers.front(), 0, 1);
        EXPECT_EQ(copy.Children().size(), size_t(count + 1));
        EXPECT_EQ(g.Children().size(), size_t(count));
        EXPECT_EQ(copy.Children()[1], g.Children()[0]);
        return work;
    };
    // Checks how the counted work grows with the number of children instead of timing it, so a
    // slow machine does not matter. Sanitized builds use a smaller count.
    EXPECT_TRUE(Pelor::Test::WorkGrowsLinearly(measure, Pelor::Test::kSanitized ? 40000 : 200000));
}

TEST(LayerGroup, WalksInBothOrdersAndDirections)
{
    Layer::ptr_t root = group(0, {raster(1), group(2, {raster(3), raster(4)}), raster(5)});
    Recorder pre(true, true);
    root->Accept(pre);
    EXPECT_EQ(pre.calls, "E0 V0 V1 E2 V2 V3 V4 L2 V5 L0 ");
    Recorder post(false, false);
    root->Accept(post);
    // Backward reverses the children at each level but not the nesting: a group is entered before
    // its children and left after them, and in post-order its own visit follows the leaving.
    EXPECT_EQ(post.calls, "E0 V5 E2 V4 V3 L2 V2 V1 L0 V0 ");
    Recorder stopped(false, true, 3);
    root->Accept(stopped);
    // Layer 4 is skipped after the stop at 3, but groups 2 and 0 still get both their leave call
    // and their own visit, so a visitor must expect calls after it has set stop.
    EXPECT_EQ(stopped.calls, "E0 V1 E2 V3 L2 V2 L0 V0 ") << "open groups are still left after a stop";

    Recorder empty(true, true);
    group(0, {})->Accept(empty);
    EXPECT_EQ(empty.calls, "E0 V0 L0 ");
    Recorder late(true, true);
    // A visitor whose stop is already set gets no call at all, not even for entering the root, so
    // one that has stopped must be reset before it is used again.
    late.stop = true;
    root->Accept(late);
    EXPECT_EQ(late.calls, "");
}

TEST(LayerVisitors, ParentsIdsAndLocks)
{
    Layer::ptr_t l8 = raster(8);
    // Each layer on the way down gets a lock bit of its own, so the total shows exactly who
    // contributed: 0x2, 0x4 and 0x1 make 0x7, without the root's 0x10.
    l8->SetLocks(0x2);
    Layer::ptr_t g7 = group(7, {l8});
    g7->SetLocks(0x4);
    Layer::ptr_t g5 = group(5, {raster(6), g7});
    g5->SetLocks(0x1);
    Layer::ptr_t root = group(0, {g5, raster(1), raster(2)});
    root->SetLocks(0x10);

    Helpers::FindParentVisitor parent{8};
    root->Accept(parent);
    EXPECT_TRUE(parent.stop);
    EXPECT_EQ(parent.parentId, 7);
    Helpers::FindParentVisitor top{1};
    root->Accept(top);
    EXPECT_EQ(top.parentId, 0);

    Helpers::GetParentsToLayerVisitor chain{8};
    root->Accept(chain);
    ASSERT_EQ(chain.parents.size(), 3u);
    // The chain runs from the nearest parent outwards and ends with the root.
    EXPECT_EQ(chain.parents[0]->Id(), 7u);
    EXPECT_EQ(chain.parents[1]->Id(), 5u);
    EXPECT_EQ(chain.parents[2]->Id(), 0u);

    Helpers::CalcTotalLocks locks{8};
    root->Accept(locks);
    EXPECT_EQ(locks.Total(), 0x7) << "the root's bits never count";
    Helpers::CalcTotalLocks missing{99};
    root->Accept(missing);
    EXPECT_EQ(missing.Total(), 16);

    struct Case {
        std::vector<uint32_t> ids;
        // The smallest id from 1 up that is not taken. Order and duplicates do not matter: 4, 1, 2
        // and 1, 1, 2 both give 3.
        uint32_t expected;
    } cases[] = {{{}, 1}, {{2, 3}, 1}, {{1, 2, 4}, 3}, {{1, 1, 2}, 3}, {{4, 1, 2}, 3}, {{1}, 2}};
    for (const Case& c : cases) {
        FnMakeLayerId make;
        make.ids = c.ids;
        EXPECT_EQ(make.NewId(), c.expected);
    }
    FnMakeLayerId collect;
    root->Accept(collect);
    // Ids are collected in tree order, each group before its children, and the root's 0 is not
    // among them. The first gap after 1 and 2 is 3.
    EXPECT_EQ(collect.ids, (std::vector<uint32_t>{5, 6, 7, 8, 1, 2}));
    EXPECT_EQ(collect.NewId(), 3u);
}

} // namespace

} // namespace LayerTreeTestFile
