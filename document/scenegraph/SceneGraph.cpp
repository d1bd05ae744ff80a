#include "document/scenegraph/SceneGraph.h"

#include "datastorage/planes/PlaneCopy.h"
#include "document/DocumentData.h"
#include "document/layers/Layer.h"
#include "document/layers/LayerGroup.h"
#include "document/scenegraph/BuildSceneGraph.h"

#include <QMetaObject>

namespace Pelor::Document::Detail {

using namespace DataStorage;

namespace {

constexpr uint32_t kCompositeColours = 0x1ffe;

ChannelSet compositeChannels(const DocumentData& document)
{
    return ChannelSet((document.Channels().bits() & kCompositeColours) | 0x2000u);
}

} // namespace

cSceneGraph::cSceneGraph(bool) {}

cSceneGraph::~cSceneGraph() = default;

void cSceneGraph::Reset()
{
    Cancel();
    nodes_.clear();
    document_ = nullptr;
    stale_.clear();
    state_ = 0;
}

void cSceneGraph::SetDocument(const DocumentData::ptr_t& document)
{
    document_ = document.get();
}

int cSceneGraph::SyncWithDocument(DocumentData::ptr_t& document, uint32_t activeChannel, const ActiveState&, int)
{
    document_ = document.get();
    currentChannel_ = activeChannel;
    RequestValidation();
    return 0;
}

int cSceneGraph::SetActiveChannel(uint32_t id)
{
    currentChannel_ = id;
    return 0;
}

void cSceneGraph::SetEditLayer(uint32_t, int) {}

void cSceneGraph::SetWorkingChannels(ChannelSet channels)
{
    workingChannels_ = channels;
}

const SGNodeData* cSceneGraph::FindNodeData(uint32_t)
{
    return nullptr;
}

void cSceneGraph::StructureChanged()
{
    RequestValidation();
}

PixelPlane::ptr_t cSceneGraph::ResultPlane()
{
    if (state_ != 4)
        Validate(SGValidateSync);
    if (composite_.size().isEmpty())
        return {};
    return PixelPlane::ptr_t(new PixelPlane(composite_));
}

PixelPlane::ptr_t cSceneGraph::CompositeLevel()
{
    return composite_.size().isEmpty() ? PixelPlane::ptr_t() : PixelPlane::ptr_t(new PixelPlane(composite_));
}

DataPyramid* cSceneGraph::ResultPyramid()
{
    return &result_;
}

void cSceneGraph::InvalidateLayer(uint32_t layerId, ChannelSet channels)
{
    DocumentData* document = document_.data();
    if (!document || channels.isEmpty())
        return;
    if (Layer* layer = document->FindLayer(layerId).get()) {
        const PixelPlane::ptr_t& plane = layer->GetPlane();
        const IPoint at(floorToInt(layer->Offset().x), floorToInt(layer->Offset().y));
        stale_.addRect(plane && !plane->size().isEmpty() ? IRect(at, plane->size()) : IRect(document->Size()));
    }
    RequestValidation();
}

void cSceneGraph::InvalidateLayerRegion(uint32_t, const Region& region)
{
    if (region.isEmpty())
        return;
    stale_.unite(region);
    RequestValidation();
}

void cSceneGraph::InvalidateComposite(uint32_t, ChannelSet, int)
{
    RequestValidation();
}

void cSceneGraph::InvalidateMaskRegion(const Selection*, const Region&) {}

void cSceneGraph::LayerEdited(uint32_t, const Layer::ptr_t&, bool, DocumentData::ptr_t& document, int)
{
    document_ = document.get();
    RequestValidation();
}

void cSceneGraph::MaskEdited(uint32_t, const SharedPtr<Selection>&, bool, DocumentData::ptr_t& document, int)
{
    document_ = document.get();
    RequestValidation();
}

void cSceneGraph::RequestThumbnails(DocumentData*, uint32_t, int) {}

void cSceneGraph::RequestThumbnail(int, DocumentData*, uint32_t) {}

void cSceneGraph::RequestValidation()
{
    if (state_ == 4)
        state_ = 3;
    if (deferredPosted_)
        return;
    deferredPosted_ = true;
    QMetaObject::invokeMethod(
        this, [this] { Validate(SGValidateVisible); }, Qt::QueuedConnection);
}

bool cSceneGraph::Rebuild(DocumentData& document)
{
    std::vector<cBaseNodeSG::ptr_t> fresh = BuildNodes(document);
    const bool same = cBaseNodeSG::MatchLists(fresh, &nodes_);
    nodes_.swap(fresh);
    return same;
}

void cSceneGraph::Validate(int)
{
    deferredPosted_ = false;
    DocumentData* document = document_.data();
    if (!document) {
        nodes_.clear();
        return;
    }
    const IRect documentRect(document->Size());
    const ChannelSet set = compositeChannels(*document);
    const int type = document->ColorType();
    bool fresh = false;
    if (composite_.size() != document->Size() || composite_.presentChannels(ChannelSet(0x3fffe)) != set ||
        composite_.colorType() != type) {
        composite_ = documentRect.isEmpty() ? PixelPlane() : PixelPlane(set, type, document->Size(), document->Profile());
        fresh = true;
    }
    const bool matched = Rebuild(*document);
    Region out;
    out.swap(stale_);
    for (const cBaseNodeSG::ptr_t& node : nodes_)
        node->Evaluate(out);
    if (fresh || !matched)
        out = Region(documentRect);
    // Whole tiles: blends and copies then share or write whole tiles.
    out.alignToGrid(64, false);
    out.intersect(documentRect);
    cancel_.store(0, std::memory_order_relaxed);
    if (!out.isEmpty()) {
        fillRegion(composite_, out, nullptr, composite_.pixelFormat(set));
        const sRenderContext context{&buffers_, &cancel_, documentRect};
        for (const cBaseNodeSG::ptr_t& node : nodes_) {
            node->Render(composite_, out, context, nullptr);
            if (context.cancelled())
                break;
        }
        if (context.cancelled()) {
            // What the nodes now show is still to be drawn.
            stale_.unite(out);
            state_ = 3;
            return;
        }
        if (fresh || result_.isEmpty() || result_.level(0).size() != composite_.size()) {
            result_.assign(composite_);
        } else {
            result_.setData(composite_, set, out, IPoint());
            result_.commitUpdates();
        }
    }
    lastRendered_ = out;
    state_ = 4;
    emit Validated(document);
}

void cSceneGraph::ViewportZoomed(double) {}

void cSceneGraph::ViewportPanned() {}

void cSceneGraph::StopWork()
{
    Cancel();
}

} // namespace Pelor::Document::Detail
