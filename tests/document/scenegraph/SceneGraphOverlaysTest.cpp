// The scene graph's selection and working-channel overlays: a selection
// appearing and going is reported (flag 8), its replacement by another
// object of the same id refreshes only the tiles the two masks do not
// share, the worked selection losing its mask returns the working channels
// to the colour channels (flag 4), and the overlay pixels equal the
// selection, the active layer's mask and its alpha at their offsets.

#include "document/scenegraph/SceneGraph.h"

#include "datastorage/channels/DataChannel.h"
#include "datastorage/planes/PlaneCopy.h"
#include "document/DocumentData.h"
#include "document/combiner/LayerCombiner.h"
#include "document/core/MetaData.h"
#include "document/core/Selection.h"
#include "document/layers/RasterLayer.h"

#include <gtest/gtest.h>

#include <vector>

namespace SceneGraphOverlaysTestFile {

using namespace Pelor;
using namespace Pelor::DataStorage;
using namespace Pelor::Document;
using namespace Pelor::Document::Detail;

namespace {

constexpr uint32_t kOverlayRGBA = 0x201c;

// A channel of the size with a pattern over the rectangle (no uniform
// tiles there), zero elsewhere.
DataChannel::shared_ptr_t overlayTestChannel(ISize size, const IRect& on)
{
    DataChannel::shared_ptr_t c(new DataChannel(size, ElementType::UInt8));
    std::vector<uint8_t> v(size_t(size.w) * size.h, 0);
    for (int y = on.top; y < on.bottom; ++y)
        for (int x = on.left; x < on.right; ++x)
            v[size_t(y) * size.w + x] = uint8_t(1 + (x * 3 + y * 7) % 255);
    setData(*c, c->rect(), v.data(), unsigned(size.w), CopyThreads::Caller);
    return c;
}

std::vector<uint8_t> overlayTestSamples(const DataChannel& c, const IRect& r)
{
    std::vector<uint8_t> out(size_t(r.width()) * r.height());
    getData(c, r, out.data(), unsigned(r.width()), CopyThreads::Caller);
    return out;
}

// The channel placed at an offset in a document-sized channel (zero
// outside it): what an overlay of it must hold.
std::vector<uint8_t> placedSamples(const DataChannel& c, IPoint at, ISize size)
{
    DataChannel placed(size, ElementType::UInt8);
    copyRect(placed, c, c.rect(), at);
    return overlayTestSamples(placed, placed.rect());
}

std::vector<uint8_t> overlaySamples(cSceneGraph& graph)
{
    const PixelPlane::ptr_t plane = graph.ChannelOverlayLevel();
    if (!plane || !plane->channel(13))
        return {};
    return overlayTestSamples(*plane->channel(13), plane->rect());
}

std::vector<uint8_t> selectionSamples(cSceneGraph& graph)
{
    DataPyramid& p = graph.SelectionPyramid();
    if (p.isEmpty())
        return {};
    const DataChannel* c = p.level(0).channel(IRect(p.size()), 15);
    return c ? overlayTestSamples(*c, IRect(p.size())) : std::vector<uint8_t>();
}

struct OverlayScene {
    const ISize size{256, 192};
    DocumentData::ptr_t doc;
    Layer* layer = nullptr;
    Selection::ptr_t selection;
    cSceneGraph graph;

    OverlayScene()
    {
        doc = DocumentData::ptr_t(new DocumentData);
        doc->SetSize(size);
        doc->SetChannels(ChannelSet(kOverlayRGBA));
        doc->SetMetaData(MetaData::ptr(new MetaData));
        auto* l = new RasterLayer;
        l->SetChannels(ChannelSet(kOverlayRGBA | 0x4000));
        PixelPlane::ptr_t plane(new PixelPlane(ChannelSet(kOverlayRGBA), ElementType::UInt8, ISize{150, 100}));
        for (int id : {2, 3, 4, 13})
            copyRect(*plane->channelForWrite(id), *overlayTestChannel(ISize{150, 100}, IRect(0, 0, 150, 100 - id)),
                     IRect(ISize{150, 100}), IPoint());
        l->SetPlane(plane);
        l->SetCombiner(LayerCombiner::ptr_t(new LayerCombiner));
        l->SetOffset(IPoint(20, 30));
        l->SetBounds(IRect(ISize{150, 100}), true);
        l->SetMask(overlayTestChannel(ISize{90, 70}, IRect(5, 5, 80, 60)));
        l->SetMaskOffset(IPoint(40, 50));
        l->SetId(1);
        Layer::ptr_t owned(l);
        doc->AddLayer(owned, 0, 0, 0);
        layer = doc->FindLayer(1).get();
        selection = Selection::ptr_t(new Selection);
        selection->SetId(7);
        selection->SetMask(overlayTestChannel(size, IRect(30, 20, 200, 150)));
        doc->AlphaChannelsRW().push_back(selection);
        graph.SetDocument(doc);
        graph.Validate(SGValidateSync);
    }
};

} // namespace

// A selection appearing, replaced by another object of its id, worked on,
// losing its mask and going.
TEST(SceneGraphOverlays, SelectionFollowsAndRefreshesOnlyChangedTiles)
{
    OverlayScene s;
    EXPECT_EQ(s.graph.SetSelection(s.selection.get()), 8) << "a selection appeared";
    EXPECT_EQ(s.graph.SetSelection(s.selection.get()), 0) << "the same object";
    s.graph.Validate(SGValidateSync);
    EXPECT_EQ(s.graph.SelectionBounds(), IRect(30, 20, 200, 150));
    EXPECT_EQ(selectionSamples(s.graph), overlayTestSamples(*s.selection->GetMask(), IRect(s.size)));

    // Another object of the same id whose mask differs in one tile.
    Selection::ptr_t replaced(new Selection(*s.selection));
    DataChannel::shared_ptr_t mask(new DataChannel(*s.selection->GetMask()));
    const uint8_t v = 9;
    mask->fillRect(IRect(70, 70, 80, 80), &v);
    replaced->SetMask(mask);
    EXPECT_EQ(s.graph.SetSelection(replaced.get()), 0);
    s.graph.Validate(SGValidateSync);
    EXPECT_EQ(s.graph.LastSelectionRefresh().boundingRect(), IRect(64, 64, 128, 128)) << "only the changed tile";
    EXPECT_EQ(selectionSamples(s.graph), overlayTestSamples(*mask, IRect(s.size)));

    // Worked on: the overlay holds the selection.
    s.graph.SetWorkingChannels(ChannelSet(0x8000));
    EXPECT_EQ(s.graph.WorkingKind(), 3);
    EXPECT_EQ(s.graph.WorkingChannels().bits(), 0x8000u);
    s.graph.Validate(SGValidateSync);
    EXPECT_EQ(overlaySamples(s.graph), overlayTestSamples(*mask, IRect(s.size)));

    // Gone while worked on: back to the colour channels (flag 4).
    EXPECT_EQ(s.graph.SetSelection(nullptr), 4);
    EXPECT_EQ(s.graph.WorkingKind(), 1);
    EXPECT_EQ(s.graph.WorkingChannels().bits(), 0x201cu);
    EXPECT_TRUE(s.graph.ChannelOverlayLevel() == nullptr);
    s.graph.Validate(SGValidateSync);
    const std::vector<uint8_t> cleared = selectionSamples(s.graph);
    EXPECT_EQ(cleared, std::vector<uint8_t>(cleared.size(), 0)) << "the selection overlay is cleared";

    // Appearing again and going while not worked on: flag 8 both ways.
    EXPECT_EQ(s.graph.SetSelection(replaced.get()), 8);
    EXPECT_EQ(s.graph.SetSelection(nullptr), 8);
}

// The active layer's Mask and Alpha as the working channel: the overlay
// holds them at their offsets, follows a moved mask, and another active
// layer while the Alpha is worked returns to the colour channels.
TEST(SceneGraphOverlays, WorkingOverlayShowsTheActiveLayersMaskAndAlpha)
{
    OverlayScene s;
    s.graph.SetActiveLayer(1);
    s.graph.SetWorkingChannels(ChannelSet(0x4000));
    EXPECT_EQ(s.graph.WorkingKind(), 2);
    s.graph.Validate(SGValidateSync);
    EXPECT_EQ(overlaySamples(s.graph), placedSamples(*s.layer->Mask(), IPoint(40, 50), s.size));

    s.layer->SetMaskOffset(IPoint(60, 40));
    s.graph.Validate(SGValidateSync);
    EXPECT_EQ(overlaySamples(s.graph), placedSamples(*s.layer->Mask(), IPoint(60, 40), s.size)) << "moved";

    s.graph.SetWorkingChannels(ChannelSet(0x2000));
    s.graph.Validate(SGValidateSync);
    EXPECT_EQ(overlaySamples(s.graph), placedSamples(*s.layer->GetPlane()->channel(13), IPoint(20, 30), s.size));

    EXPECT_EQ(s.graph.SetActiveLayer(0), 4) << "the Alpha does not follow another layer";
    EXPECT_EQ(s.graph.WorkingKind(), 1);
    EXPECT_TRUE(s.graph.ChannelOverlayLevel() == nullptr);
}

} // namespace SceneGraphOverlaysTestFile
