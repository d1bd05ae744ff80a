#include "document/scenegraph/SceneGraph.h"

#include "datastorage/planes/PixelFormat.h"
#include "datastorage/planes/PlaneCopy.h"
#include "datastorage/pyramids/PlanePyramid.h"
#include "datastorage/warp/ProjectiveWarp.h"
#include "document/DocumentData.h"
#include "document/core/Log.h"
#include "document/layers/Layer.h"
#include "document/layers/LayerGroup.h"
#include "document/scenegraph/BuildSceneGraph.h"

#include <QMetaObject>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>

namespace Pelor::Document::Detail {

using namespace DataStorage;

namespace {

constexpr uint32_t kCompositeColours = 0x1ffe;

ChannelSet compositeChannels(const DocumentData& document)
{
    return ChannelSet((document.Channels().bits() & kCompositeColours) | 0x2000u);
}

// A level-0 region in the pixels of a level (corners divided by 2^level,
// right and bottom rounded up), widened to that level's 64-pixel tiles
// (renders then cover whole tiles at every level, as at level 0), clipped
// to the level.
Region regionAtLevel(const Region& region, int level, const IRect& levelRect)
{
    if (level == 0)
        return Region::intersected(region, levelRect);
    Region out;
    for (const IRect& q : region.rects()) {
        const IRect r = scaleToLevel(q, level);
        const IRect tiles{r.left & ~63, r.top & ~63, (r.right + 63) & ~63, (r.bottom + 63) & ~63};
        if (const IRect c = tiles.intersected(levelRect); !c.isEmpty())
            out.addRect(c);
    }
    return out;
}

// The visible rectangle (document pixels) at a level, snapped outward to
// its 64-pixel tiles and clipped to the level.
IRect visibleAtLevel(IRect visible, int level, const IRect& levelRect)
{
    if (visible.isEmpty())
        return {};
    visible = scaleToLevel(visible, level);
    const IRect snapped{visible.left & ~63, visible.top & ~63, (visible.right + 63) & ~63, (visible.bottom + 63) & ~63};
    return snapped.intersected(levelRect);
}

const PixelPlane kNoPlaneSG;
const Region kNoRegionSG;

} // namespace

cSceneGraph::cSceneGraph(bool interactive, QThread::Priority priority)
    : priority_(priority), interactive_(interactive)
{
}

cSceneGraph::~cSceneGraph()
{
    Cancel();
    StopThread();
}

void cSceneGraph::Reset()
{
    Cancel();
    SetEnabled(false);
    nodes_.clear();
    document_ = nullptr;
    stale_.clear();
    state_ = 0;
    selectionId_ = 0;
    selection_ = nullptr;
    selectionShown_ = false;
    selectionShownMask_.reset();
    selectionDirty_.clear();
}

void cSceneGraph::SetDocument(const DocumentData::ptr_t& document)
{
    document_ = document.get();
}

int cSceneGraph::SyncWithDocument(DocumentData::ptr_t& document, uint32_t activeChannel, const ActiveState& active,
                                  int)
{
    document_ = document.get();
    currentChannel_ = activeChannel;
    const uint32_t was = activeLayerId_;
    activeLayerId_ = active.layers.SingleId();
    RequestValidation();
    int flags = activeLayerId_ != was ? WorkingChannelsFollowLayer() : 0;
    // The current channel's selection is shown over the image.
    Selection* selection = document && activeChannel ? document->FindChannel(activeChannel, false).get() : nullptr;
    flags |= SetSelection(selection);
    return flags;
}

int cSceneGraph::WorkingChannelsFollowLayer()
{
    // Only the Mask follows another active layer, and only one that has a
    // mask; the Alpha, and every other case, returns to the colour channels.
    if (workingKind_ != 2)
        return 0;
    DocumentData* document = document_.data();
    const Layer* active = document && activeLayerId_ ? document->FindLayer(activeLayerId_).get() : nullptr;
    if (workingChannels_.bits() == 0x4000u && active && active->Mask()) {
        // The overlay shows the new layer's mask.
        if (!overlayPyramid_.isEmpty())
            overlayDirty_ = Region(IRect(overlayPyramid_.size()));
        return 0;
    }
    return ChangeWorkingChannels(RenderChannels()) ? 4 : 0;
}

int cSceneGraph::SetActiveLayer(uint32_t layerId, int partCode)
{
    if (layerId == activeLayerId_)
        return 0;
    activeLayerId_ = layerId;
    RequestValidation();
    if (workingKind_ == 2 && workingChannels_.bits() == 0x4000u && partCode != 1)
        return ChangeWorkingChannels(RenderChannels()) ? 4 : 0;
    return WorkingChannelsFollowLayer();
}

int cSceneGraph::SetActiveChannel(uint32_t id)
{
    currentChannel_ = id;
    DocumentData* document = document_.data();
    return SetSelection(document && id ? document->FindChannel(id, false).get() : nullptr);
}

void cSceneGraph::SetEditLayer(uint32_t, int) {}

void cSceneGraph::SetWorkingChannels(ChannelSet channels)
{
    if (ChangeWorkingChannels(channels) && state_ == 3)
        RequestValidation();
}

ChannelSet cSceneGraph::RenderChannels() const
{
    if (!composite_.size().isEmpty())
        return composite_.presentChannels(ChannelSet(0x3fffe));
    // Nothing rendered yet: what the document will render.
    const DocumentData* document = document_.data();
    return document ? compositeChannels(*document) : ChannelSet();
}

bool cSceneGraph::ChangeWorkingChannels(ChannelSet channels)
{
    const uint32_t bits = channels.bits();
    const uint32_t colours = bits & kCompositeColours;
    const uint32_t extras = bits & 0x3e000u;
    int kind = 1;
    uint32_t wanted = 0;
    if (colours) {
        int model = 0;
        if ((colours & ~0x1cu) == 0)
            model = 2;
        else if ((colours & ~0xe00u) == 0)
            model = 4;
        else if ((colours & ~0x1e0u) == 0)
            model = 3;
        else if (colours == 0x2u)
            model = 1;
        else if (colours == 0x1000u)
            model = 5;
        const int rendered = ColorModelIndex(RenderChannels());
        if (model != rendered) {
            qCCritical(logCategory()).noquote()
                << "Set working channels from different color space ( old:" << rendered << ", new:" << model;
            return false;
        }
        wanted = bits & 0x3fffeu;
    } else if (!extras) {
        qCCritical(logCategory()).noquote() << "Set empty working channels\n";
        return false;
    } else if (extras & (extras - 1)) {
        qCCritical(logCategory()).noquote() << "Working extra channels must be one\n";
        return false;
    } else {
        const Layer* active = nullptr;
        if (DocumentData* document = document_.data(); document && activeLayerId_)
            active = document->FindLayer(activeLayerId_).get();
        if (extras == 0x4000u && active && active->Mask()) {
            kind = 2;
            wanted = extras;
        } else if (extras == 0x2000u && active) {
            kind = 2;
            wanted = extras;
        } else if (extras == 0x8000u && selection_ && selection_->GetMask()) {
            kind = 3;
            wanted = extras;
        } else {
            // The selection, Extra and VMask, and a missing layer or mask:
            // the rendered colour channels.
            wanted = RenderChannels().bits() & 0x3fffeu;
        }
    }
    const bool changed = wanted != workingChannels_.bits() || kind != workingKind_;
    workingChannels_ = ChannelSet(wanted);
    workingKind_ = kind;
    if (kind == 1) {
        overlayDirty_.clear();
    } else {
        EnsureOverlayPyramid();
        if (changed && !overlayPyramid_.isEmpty())
            overlayDirty_ = Region(IRect(overlayPyramid_.size()));
    }
    return changed;
}

int cSceneGraph::ColorModelIndex(ChannelSet channels)
{
    switch (channels.bits() & kCompositeColours) {
    case 0x2u: return 1;
    case 0x1cu: return 2;
    case 0x1e0u: return 3;
    case 0xe00u: return 4;
    case 0x1000u: return 5;
    default: return 0;
    }
}

const SGNodeData* cSceneGraph::FindNodeData(uint32_t)
{
    return nullptr;
}

void cSceneGraph::StructureChanged()
{
    RequestValidation();
}

void cSceneGraph::SetResultAnchor(uint32_t layerId, int mode)
{
    if (layerId == resultAnchorId_ && mode == resultAnchorMode_)
        return;
    resultAnchorId_ = layerId;
    resultAnchorMode_ = std::max(mode, 0);
    slotAnchors_[1] = nullptr;
    // The anchor is placed when the lists are next built.
    RequestValidation();
}

PixelPlane cSceneGraph::PlaneAtAnchor(uint32_t layerId, int mode, int validationMode)
{
    int slot = -1;
    if (layerId != 0 && layerId == activeLayerId_ && mode == 2)
        slot = 0;
    else if (layerId != 0 && layerId == resultAnchorId_ && mode == resultAnchorMode_)
        slot = 1;
    if (slot < 0)
        return {};
    if (state_ != 4)
        Validate(validationMode);
    if (levelStale_.empty() || !levelStale_[0].isEmpty())
        Validate(SGValidateSync);
    if (composite_.size().isEmpty() || !levelStale_[0].isEmpty())
        return {};
    const IRect documentRect(composite_.size());
    if (mode == 0)
        return composite_;
    if (mode == 1) {
        cBaseNodeSG* node = nullptr;
        for (const cBaseNodeSG::ptr_t& n : nodes_)
            if ((node = n->FindNode(layerId)))
                break;
        if (!node || !node->visible())
            return {};
        PixelPlane plane(composite_.presentChannels(ChannelSet(0x3fffe)), composite_.colorType(), composite_.size(),
                         composite_.profile());
        sRenderContext context{.buffers = &buffers_, .documentRect = documentRect, .fullRect = documentRect};
        const LayerCombiner normal;
        node->Render(plane, Region(documentRect), context, &normal);
        return plane;
    }
    auto* anchor = static_cast<cAnchorBgrSG*>(slotAnchors_[size_t(slot)].get());
    if (!anchor)
        return {};
    const Region missing = Region(documentRect).subtracted(anchor->kept());
    if (!missing.isEmpty()) {
        // Drawn over what the anchor lacks (into a plane of its own): the
        // walk lets every anchor it passes keep its part.
        PixelPlane scratch(composite_.presentChannels(ChannelSet(0x3fffe)), composite_.colorType(),
                           composite_.size(), composite_.profile());
        RenderNodes(nodes_, scratch, missing, documentRect, 0);
    }
    if (!Region(documentRect).subtracted(anchor->kept()).isEmpty())
        return {}; // not reached by the walk (inside a hidden group)
    return anchor->stored();
}

void cSceneGraph::RequestSnapshot(SnapshotCallback callback, const IRect& rect)
{
    if (!callback)
        return;
    snapshotCallbacks_.push_back({std::move(callback), rect});
    RequestValidation();
}

bool cSceneGraph::SetSnapshotTransform(const DPoint& scale, double angleDegrees, const DPoint& offset,
                                       const ISize& size)
{
    auto usableScale = [](double v) { return std::isfinite(v) && std::abs(v) > 1e-9; };
    if (!usableScale(scale.x) || !usableScale(scale.y) || !std::isfinite(angleDegrees) || !std::isfinite(offset.x) ||
        !std::isfinite(offset.y) || size.w < 1 || size.h < 1 || size.w > 32768 || size.h > 32768)
        return false;
    snapshotScale_ = scale;
    snapshotAngle_ = angleDegrees;
    snapshotOffset_ = offset;
    snapshotSize_ = size;
    snapshotPlane_ = PixelPlane();
    snapshotDirty_ = Region(IRect(size));
    return true;
}

DAffineTransform cSceneGraph::SnapshotToComposite() const
{
    // Scaled by 1 / scale, turned by -angle, moved by -offset (row vectors:
    // x' = m11 x + m21 y + m31, y' = m12 x + m22 y + m32).
    const double a = snapshotAngle_ * 3.14159265358979323846 / 180.0;
    const double c = std::cos(a), s = std::sin(a);
    return DAffineTransform(c / snapshotScale_.x, -s / snapshotScale_.x, 0, s / snapshotScale_.y,
                            c / snapshotScale_.y, 0, -snapshotOffset_.x, -snapshotOffset_.y, 1);
}

void cSceneGraph::DeliverSnapshots(const PixelPlane& plane)
{
    if (snapshotCallbacks_.empty())
        return;
    const bool warp = std::abs(snapshotScale_.x - 1.0) > 1e-6 || std::abs(snapshotScale_.y - 1.0) > 1e-6 ||
                      std::abs(snapshotAngle_) > 1e-6;
    const PixelPlane* out = &plane;
    if (warp && !snapshotSize_.isEmpty()) {
        const ChannelSet set = plane.presentChannels(ChannelSet(0x3fffe));
        if (snapshotPlane_.size() != snapshotSize_ || snapshotPlane_.colorType() != plane.colorType() ||
            snapshotPlane_.presentChannels(ChannelSet(0x3fffe)) != set) {
            snapshotPlane_ = PixelPlane(set, plane.colorType(), snapshotSize_, plane.profile());
            snapshotDirty_ = Region(IRect(snapshotSize_));
        }
        Region wanted;
        for (const sSnapshotRequest& r : snapshotCallbacks_)
            if (const IRect c = r.rect.intersected(IRect(snapshotSize_)); !c.isEmpty())
                wanted.unite(Region(c));
        Region todo;
        for (const IRect& q : wanted.rects())
            todo.unite(Region::intersected(snapshotDirty_, q));
        snapshotDirty_.subtract(todo);
        const DAffineTransform toComposite = SnapshotToComposite();
        for (const IRect& q : todo.rects()) {
            switch (plane.colorType()) {
            case ElementType::UInt8:
                projectiveWarp<uint8_t>(plane, snapshotPlane_, q, toComposite, nullptr, nullptr);
                break;
            case ElementType::UInt16:
                projectiveWarp<uint16_t>(plane, snapshotPlane_, q, toComposite, nullptr, nullptr);
                break;
            default:
                projectiveWarp<float>(plane, snapshotPlane_, q, toComposite, nullptr, nullptr);
                break;
            }
        }
        out = &snapshotPlane_;
    }
    // Callbacks may ask again: those wait for the next delivery.
    std::vector<sSnapshotRequest> waiting;
    waiting.swap(snapshotCallbacks_);
    for (const sSnapshotRequest& r : waiting)
        r.callback(*out);
}

void cSceneGraph::SnapshotsIfComplete()
{
    if (!snapshotCallbacks_.empty() && !composite_.size().isEmpty() && !levelStale_.empty() &&
        levelStale_[0].isEmpty())
        DeliverSnapshots(composite_);
}

PixelPlane::ptr_t cSceneGraph::ResultPlane()
{
    if (resultAnchorId_ != 0) {
        PixelPlane plane = PlaneAtAnchor(resultAnchorId_, resultAnchorMode_, SGValidateSync);
        return plane.size().isEmpty() ? PixelPlane::ptr_t() : PixelPlane::ptr_t(new PixelPlane(plane));
    }
    if (state_ != 4 || levelStale_.empty() || !levelStale_[0].isEmpty())
        Validate(SGValidateSync);
    if (composite_.size().isEmpty())
        return {};
    return PixelPlane::ptr_t(new PixelPlane(composite_));
}

PixelPlane::ptr_t cSceneGraph::CompositeLevel()
{
    if (composite_.size().isEmpty())
        return {};
    // The finest level with nothing left to render.
    for (size_t level = 0; level < levelStale_.size(); ++level)
        if (levelStale_[level].isEmpty())
            return PixelPlane::ptr_t(new PixelPlane(LevelPlane(int(level))));
    return PixelPlane::ptr_t(new PixelPlane(composite_));
}

const PixelPlane& cSceneGraph::LevelComposite(int level) const
{
    if (level < 0 || size_t(level) >= levelStale_.size())
        return kNoPlaneSG;
    return level == 0 ? composite_ : coarse_[size_t(level - 1)];
}

const Region& cSceneGraph::LevelStale(int level) const
{
    return level < 0 || size_t(level) >= levelStale_.size() ? kNoRegionSG : levelStale_[size_t(level)];
}

int cSceneGraph::LevelForZoom(double zoom, int count)
{
    if (!(zoom > 0.0) || !std::isfinite(zoom))
        return 0;
    int level = 0;
    while (level + 1 < count && std::ldexp(1.0, -(level + 1)) >= zoom - 1e-6)
        ++level;
    return level;
}

int cSceneGraph::LevelForMode(int mode) const
{
    if (!(mode & ~2) || !viewport_ || levelStale_.size() < 2)
        return 0;
    return LevelForZoom(viewport_->ImageZoom(), int(levelStale_.size()));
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

void cSceneGraph::InvalidateMaskRegion(const Selection* mask, const Region& region)
{
    // Pixels of the current selection edited in place.
    if (!mask || mask->Id() != selectionId_ || selectionId_ == 0 || state_ <= 2 || region.isEmpty())
        return;
    selectionDirty_.unite(region);
    RequestValidation();
}

void cSceneGraph::LayerEdited(uint32_t layerId, const Layer::ptr_t&, bool, DocumentData::ptr_t& document,
                              int thumbnailFlags)
{
    document_ = document.get();
    RequestValidation();
    QueueThumbnails(document.get(), layerId, thumbnailFlags);
}

void cSceneGraph::MaskEdited(uint32_t maskId, const SharedPtr<Selection>& mask, bool changed,
                             DocumentData::ptr_t& document, int thumbnailFlags)
{
    document_ = document.get();
    // The current selection replaced by another object of its id.
    if (changed && maskId != 0 && maskId == selectionId_ && mask)
        SetSelection(mask.get());
    RequestValidation();
    if (thumbnailFlags)
        QueueThumbnail(3, document.get(), maskId);
}

void cSceneGraph::RequestThumbnails(DocumentData* document, uint32_t layerId, int flags)
{
    QueueThumbnails(document, layerId, flags);
}

void cSceneGraph::RequestThumbnail(int kind, DocumentData* document, uint32_t id)
{
    QueueThumbnail(kind, document, id);
}

void cSceneGraph::QueueThumbnails(DocumentData* document, uint32_t id, int flags)
{
    if (flags == 0 || !interactive_)
        return;
    if (flags == 2) {
        AddThumbnailRequest(0, document, 0);
        return;
    }
    static constexpr std::pair<int, int> kinds[] = {{0x4, 0}, {0x8, 1}, {0x10, 2}, {0x20, 4}};
    for (const auto& [bit, kind] : kinds)
        if (flags & bit)
            AddThumbnailRequest(kind, document, id);
}

void cSceneGraph::QueueThumbnail(int kind, DocumentData* document, uint32_t id)
{
    if (interactive_)
        AddThumbnailRequest(kind, document, id);
}

void cSceneGraph::AddThumbnailRequest(int kind, DocumentData* document, uint32_t id)
{
    // A request whose document is gone counts as one without a document.
    bool documentEntry = false;
    for (const SGThumbnailRequest& r : thumbnailRequests_) {
        if (r.document.data() != document)
            continue;
        if (r.kind == kind && r.id == id)
            return;
        documentEntry = documentEntry || (r.kind == 0 && r.id == 0);
    }
    if (kind < 3 && !documentEntry) {
        thumbnailRequests_.push_back({0, document, 0});
        if (kind == 0 && id == 0)
            return;
    }
    thumbnailRequests_.push_back({kind, document, id});
}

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
    slotAnchors_[0] = PlaceAnchorBelow(fresh, activeLayerId_);
    slotAnchors_[1] = resultAnchorMode_ == 2   ? PlaceAnchorBelow(fresh, resultAnchorId_)
                      : resultAnchorMode_ >= 3 ? PlaceAnchorAbove(fresh, resultAnchorId_)
                                               : nullptr;
    const bool same = cBaseNodeSG::MatchLists(fresh, &nodes_);
    nodes_.swap(fresh);
    return same;
}

bool cSceneGraph::RenderNodes(const std::vector<cBaseNodeSG::ptr_t>& nodes, PixelPlane& plane, const Region& region,
                              const IRect& documentRect, int level)
{
    if (region.isEmpty())
        return true;
    const ChannelSet set = plane.presentChannels(ChannelSet(0x3fffe));
    fillRegion(plane, region, nullptr, plane.pixelFormat(set));
    sRenderContext context{
        .buffers = &buffers_, .cancel = &cancel_, .documentRect = IRect(plane.size()), .level = level,
        .fullRect = documentRect};
    return RenderDocumentNodes(nodes, plane, region, context);
}

void cSceneGraph::Publish(int level, const Region& region, bool fresh)
{
    if (composite_.size().isEmpty()) {
        // A document without pixels shows nothing.
        DataPyramid none;
        result_.swap(none);
        return;
    }
    const PixelPlane& plane = LevelPlane(level);
    const ChannelSet set = plane.presentChannels(ChannelSet(0x3fffe));
    if (fresh || result_.isEmpty() || result_.level(0).size() != composite_.size()) {
        result_.assign(composite_);
        if (level == 0)
            return;
    }
    Region copy = region;
    if (result_.currentLevel() != level && level < result_.levelCount()) {
        // Shown from another level until now: that level's content stays
        // where this one has nothing yet, everything rendered here shows.
        result_.setCurrentLevel(level, true);
        copy = Region(plane.rect()).subtracted(levelStale_[size_t(level)]);
        copy.unite(region);
    }
    if (!copy.isEmpty()) {
        result_.setData(plane, set, copy, IPoint());
        result_.commitUpdates();
    }
}

void cSceneGraph::Validate(int mode)
{
    deferredPosted_ = false;
    if (validating_) {
        // Reached from the event loop that waits for a cancelled job:
        // validated again once the running validation has finished.
        revalidate_ = true;
        return;
    }
    validating_ = true;
    struct Leave {
        cSceneGraph& graph;
        ~Leave()
        {
            graph.validating_ = false;
            if (std::exchange(graph.revalidate_, false))
                graph.RequestValidation();
        }
    } leave{*this};
    if (running_) {
        Cancel();
        if (mode < SGValidateSync) {
            restart_ = true; // validated again when the job has stopped
            return;
        }
        SetEnabled(false); // waits; the job's last report puts its areas back
        if (running_) {
            // The worker stopped before it took the job: nothing reports it.
            if (std::mutex* lock = GetMutex()) {
                std::lock_guard<std::mutex> guard(*lock);
                request_ = sJob();
                requested_ = false;
            }
            job_ = sJob();
            jobRegion_.clear();
            running_ = false;
        }
    }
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
        coarse_.clear();
        levelStale_.clear();
        if (!documentRect.isEmpty()) {
            const std::vector<ISize> sizes = planePyramidLevelSizes(document->Size(), kLevelMinSize);
            for (size_t level = 0; level < sizes.size(); ++level) {
                if (level > 0)
                    coarse_.emplace_back(set, type, sizes[level], document->Profile());
                levelStale_.emplace_back(IRect(sizes[level]));
            }
        }
        fresh = true;
    }
    const bool matched = Rebuild(*document);
    cBaseNodeSG::SetContentFormatIn(nodes_, document->Size(), PixelFormat(set, type), document->Profile());
    // A graph without a view composites its document once: its nodes hold
    // their layers' pixels only while they draw.
    cBaseNodeSG::SetPixelsOnDemandIn(nodes_, !interactive_);
    Region out;
    out.swap(stale_);
    // What the workspace reported edited: the nodes' level caches too.
    cBaseNodeSG::InvalidateLevelCachesIn(nodes_, out);
    for (const cBaseNodeSG::ptr_t& node : nodes_)
        node->Evaluate(out);
    if (fresh || !matched) {
        out = Region(documentRect);
        ForgetAnchors(nodes_);
    }
    // The overlays, before anything is rendered.
    if (fresh && !selectionPyramid_.isEmpty() && selectionPyramid_.size() != document->Size())
        UpdateSelectionPyramid(document->Size(), selectionShown_);
    if (workingKind_ != 1)
        EnsureOverlayPyramid();
    RefreshOverlays();
    // Whole tiles: blends and copies then share or write whole tiles.
    out.alignToGrid(64, false);
    out.intersect(documentRect);
    for (size_t level = 0; level < levelStale_.size(); ++level)
        levelStale_[level].unite(regionAtLevel(out, int(level), LevelPlane(int(level)).rect()));
    if (!snapshotSize_.isEmpty() && !out.isEmpty()) {
        // The snapshot pixels the changed areas reach (the warp reads two
        // pixels around a sample).
        const DAffineTransform m = SnapshotToComposite();
        const double det = m.m11 * m.m22 - m.m21 * m.m12;
        if (std::isfinite(det) && std::abs(det) > 1e-12) {
            const DAffineTransform back(m.m22 / det, -m.m12 / det, 0, -m.m21 / det, m.m11 / det, 0,
                                        -(m.m22 * m.m31 - m.m21 * m.m32) / det,
                                        -(-m.m12 * m.m31 + m.m11 * m.m32) / det, 1);
            const IRect all(snapshotSize_);
            for (const IRect& q : out.rects()) {
                DRect d;
                DAffineTransform::MapRect(back, DRect(q.left - 3, q.top - 3, q.right + 3, q.bottom + 3), d);
                const double lim = 1e9;
                const IRect r(int(std::floor(std::clamp(d.left, -lim, lim))), int(std::floor(std::clamp(d.top, -lim, lim))),
                              int(std::ceil(std::clamp(d.right, -lim, lim))), int(std::ceil(std::clamp(d.bottom, -lim, lim))));
                if (const IRect c = r.intersected(all); !c.isEmpty())
                    snapshotDirty_.unite(Region(c));
            }
        }
    }
    // The finer of the mode's level and a level a zoom asked for.
    int level = levelStale_.empty() ? 0 : LevelForMode(mode);
    if (requestedLevel_ >= 0 && !levelStale_.empty())
        level = std::min(level, std::min(requestedLevel_, int(levelStale_.size()) - 1));
    requestedLevel_ = -1;
    const Region todo = levelStale_.empty() ? Region() : levelStale_[size_t(level)];
    cancel_.store(0, std::memory_order_relaxed);
    lastRendered_ = todo;
    if (todo.isEmpty()) {
        if (fresh || ShownLevel() != level)
            Publish(level, todo, fresh);
        state_ = 4;
        SnapshotsIfComplete();
        emit Validated(document);
        return;
    }
    if (mode < SGValidateSync && viewport_) {
        // On the work thread, the part in view first.
        sJob job;
        job.nodes = nodes_;
        job.target = LevelPlane(level);
        job.documentRect = documentRect;
        job.level = level;
        const IRect visible = viewport_->VisibleImageRect().intersected(documentRect);
        const IRect first = visibleAtLevel(visible, level, job.target.rect());
        if (first.isEmpty() || visible.area() * 2 > documentRect.area()) {
            job.first = todo;
        } else {
            job.first = Region::intersected(todo, first);
            job.rest = todo.subtracted(first);
        }
        jobRegion_ = todo;
        jobLevel_ = level;
        secondPass_ = false;
        jobDocument_ = document;
        freshJob_ = fresh;
        running_ = true;
        state_ = 3;
        if (!Thread())
            StartThread(this, SLOT(SignalFromWorkThread(int, const void*)), true, priority_);
        SetEnabled(true);
        RunLocked(&job);
        ++jobsStarted_;
        return;
    }
    if (!RenderNodes(nodes_, LevelPlane(level), todo, documentRect, level)) {
        // What the nodes now show is still to be drawn (the level keeps it).
        state_ = 3;
        return;
    }
    levelStale_[size_t(level)].subtract(todo);
    Publish(level, todo, fresh);
    state_ = 4;
    SnapshotsIfComplete();
    emit Validated(document);
}

void cSceneGraph::RunSync(const void* userData)
{
    request_ = std::move(*static_cast<sJob*>(const_cast<void*>(userData)));
    requested_ = true;
}

bool cSceneGraph::HasWork()
{
    if (!requested_)
        return false;
    job_ = std::move(request_);
    request_ = sJob();
    requested_ = false;
    return true;
}

void cSceneGraph::DoWork()
{
    static const int cancelled = 1;
    bool done = true;
    for (int pass = 0; pass < 2 && done; ++pass) {
        const Region& region = pass == 0 ? job_.first : job_.rest;
        if (region.isEmpty())
            continue;
        done = RenderNodes(job_.nodes, job_.target, region, job_.documentRect, job_.level);
        if (done)
            EmitToGUI(pass + 1, &region);
    }
    EmitToGUI(0, done ? nullptr : &cancelled);
}

void cSceneGraph::SignalFromWorkThread(int tag, const void* userData)
{
    if (tag > 0) {
        // A pass: the worker waits while its plane is read. Only the pass's
        // areas are taken, so nothing drawn since the job began is undone.
        const Region& pass = *static_cast<const Region*>(userData);
        PixelPlane& plane = LevelPlane(jobLevel_);
        copyRegion(plane, pass, job_.target, plane.presentChannels(ChannelSet(0x3fffe)), IPoint());
        levelStale_[size_t(jobLevel_)].subtract(pass);
        Publish(jobLevel_, pass, freshJob_);
        freshJob_ = false;
        // Shown: a cancel from here on puts back only what is left.
        jobRegion_.subtract(pass);
        secondPass_ = tag == 1 && !job_.rest.isEmpty();
        return;
    }
    // The job's nodes and plane go on this thread, while the worker waits.
    job_ = sJob();
    running_ = false;
    secondPass_ = false;
    if (userData) {
        // The level keeps what the job did not show.
        state_ = 3;
    } else {
        state_ = 4;
        SnapshotsIfComplete();
        emit Validated(jobDocument_.data());
    }
    jobRegion_.clear();
    if (restart_ || userData) {
        restart_ = false;
        RequestValidation();
    }
}

void cSceneGraph::ViewportZoomed(double zoom)
{
    // Zooming in past the level shown renders the finer level (the shown
    // pyramid enlarges the coarser one meanwhile); zooming out needs
    // nothing: the shown pyramid reduces the finer level.
    if (state_ == 0 || levelStale_.size() < 2 || result_.isEmpty())
        return;
    const int level = LevelForZoom(zoom, int(levelStale_.size()));
    if (level >= ShownLevel())
        return;
    // Level 0 while snapshots wait for the full-size composite.
    const int wanted = snapshotCallbacks_.empty() ? level : 0;
    // An equal or finer level asked for already, or rendering, serves this
    // zoom too.
    if ((requestedLevel_ >= 0 && requestedLevel_ <= wanted) || (running_ && jobLevel_ <= wanted))
        return;
    requestedLevel_ = wanted;
    if (running_) {
        // Folded into the one validation the job's end asks for; a job
        // past its first pass stops, so that the finer level comes sooner.
        if (secondPass_)
            Cancel();
        restart_ = true;
        return;
    }
    // No job running: one starts at once, unless a validation is posted
    // already (it renders the level asked for).
    if (!deferredPosted_)
        Validate(SGValidateVisible);
}

void cSceneGraph::ViewportPanned()
{
    // While the rest of a job renders, a pan that brings some of it into
    // view stops the job: the next one renders the part now in view first.
    if (!running_ || !secondPass_ || !viewport_ || jobRegion_.isEmpty())
        return;
    const IRect visible = visibleAtLevel(viewport_->VisibleImageRect(), jobLevel_, LevelPlane(jobLevel_).rect());
    if (visible.isEmpty() || !jobRegion_.intersects(visible))
        return;
    Cancel();
    restart_ = true;
    ++panRestarts_;
}

void cSceneGraph::StopWork()
{
    Cancel();
    StopThread();
    running_ = false;
}

} // namespace Pelor::Document::Detail
