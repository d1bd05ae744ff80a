// The scene graph's two overlays: the current selection's mask in channel 15
// of the selection pyramid, and the channel being worked on when it is not a
// colour channel (the active layer's Alpha or Mask, read from its node's
// caches, or the selection) in channel 13 of the overlay pyramid. Both are
// refreshed only over their dirty areas, in whole 64-pixel tiles when the
// offset is on the tile grid so that tiles are shared, before a render.

#include "document/scenegraph/SceneGraph.h"

#include "datastorage/planes/ContentBounds.h"
#include "datastorage/planes/PlaneCopy.h"
#include "document/DocumentData.h"
#include "document/layers/Layer.h"

#include <cmath>

namespace Pelor::Document::Detail {

using namespace DataStorage;

namespace SceneGraphOverlaysDetail {
namespace {

constexpr int kSelectionId = 15;
constexpr int kOverlayId = 13;

IPoint flooredOffset(const DPoint& p)
{
    return IPoint(floorToInt(p.x), floorToInt(p.y));
}

bool onTileGridSG(const IPoint& p)
{
    return (p.x & 63) == 0 && (p.y & 63) == 0;
}

// The old bounds outside the new ones filled with zero in channel id of the
// pyramid and taken out of dirty; the rest of dirty clipped to the new
// bounds and, on the tile grid, widened to whole tiles.
void clearUncovered(DataPyramid& pyramid, int id, const IRect& was, const IRect& now, Region& dirty)
{
    if (!was.isEmpty()) {
        const Region gone = Region(was).subtracted(now);
        if (!gone.isEmpty()) {
            pyramid.fill(gone, nullptr, PixelFormat(ChannelSet(1u << id), ElementType::UInt8));
            dirty.subtract(gone);
        }
    }
    dirty.intersect(now);
}

} // namespace
} // namespace SceneGraphOverlaysDetail

using namespace SceneGraphOverlaysDetail;

ISize cSceneGraph::RenderSize() const
{
    if (!composite_.size().isEmpty())
        return composite_.size();
    const DocumentData* document = document_.data();
    return document ? document->Size() : ISize();
}

int cSceneGraph::SetSelection(Selection* selection)
{
    const uint32_t id = selection ? selection->Id() : 0;
    if (id != selectionId_ || !selection != !selection_) {
        const bool hadSelection = selectionShown_;
        selectionId_ = id;
        selection_ = selection;
        if (workingKind_ != 3 || (selection && selection->GetMask())) {
            const int flags = UpdateSelectionPyramid(RenderSize(), hadSelection);
            RequestValidation();
            return flags;
        }
        // The worked selection lost its mask: back to the colour channels.
        UpdateSelectionPyramid(RenderSize(), hadSelection);
        if (ChangeWorkingChannels(RenderChannels()) && state_ == 3)
            RequestValidation();
        return 4;
    }
    if (selection != selection_.data()) {
        selection_ = selection;
        InvalidateSelectionChange();
        RequestValidation();
        return 0;
    }
    return 0;
}

int cSceneGraph::UpdateSelectionPyramid(const ISize& size, bool hadSelection)
{
    Selection* selection = selection_.data();
    if (!selection) {
        if (!selectionPyramid_.isEmpty() && !selectionBounds_.isEmpty())
            selectionDirty_ = Region(selectionBounds_);
        InvalidateSelectionChange();
        return hadSelection ? 8 : 0;
    }
    if (selectionPyramid_.isEmpty() || selectionPyramid_.size() != size) {
        DataPyramid fresh(ChannelSet(0x8000u), ElementType::UInt8, size);
        selectionPyramid_.swap(fresh);
        selectionBounds_ = IRect();
        selectionShownMask_.reset();
        selectionShown_ = false;
    }
    const bool appeared = !selectionShown_ && !hadSelection;
    InvalidateSelectionChange();
    return appeared ? 8 : 0;
}

void cSceneGraph::InvalidateSelectionChange()
{
    Selection* selection = selection_.data();
    const DataChannel* now = selection ? selection->GetMask().get() : nullptr;
    const DataChannel* was = selectionShownMask_.get();
    if (!selection && !selectionShown_)
        return;
    const IRect all = selectionPyramid_.isEmpty() ? IRect() : IRect(selectionPyramid_.size());
    const IPoint at = selection ? flooredOffset(selection->Offset()) : IPoint();
    if (now && was && selectionShown_ && at == selectionShownOffset_ && now->size() == was->size()) {
        // Only the tiles whose data the two masks do not share.
        Region changed;
        now->addDifferingTiles(*was, changed);
        if (!changed.isEmpty())
            selectionDirty_.unite(Region::intersected(changed.translated(at), all));
    } else if (!all.isEmpty()) {
        selectionDirty_ = Region(all);
    }
    selectionShown_ = selection != nullptr;
    selectionShownOffset_ = at;
    if (now)
        selectionShownMask_ = std::make_shared<const DataChannel>(*now);
    else
        selectionShownMask_.reset();
}

void cSceneGraph::EnsureOverlayPyramid()
{
    const ISize size = RenderSize();
    if (size.isEmpty())
        return;
    const PixelFormat format(ChannelSet(0x2000u), ElementType::UInt8);
    if (overlayPyramid_.isEmpty() || overlayPyramid_.size() != size ||
        overlayPyramid_.level(0).pixelFormat(ChannelSet(0x7ffffffe)) != format) {
        DataPyramid fresh(ChannelSet(0x2000u), ElementType::UInt8, size);
        overlayPyramid_.swap(fresh);
        overlayBounds_ = IRect();
    } else if (overlayPyramid_.profile()) {
        overlayPyramid_.setProfile({});
        overlayBounds_ = IRect();
    }
}

void cSceneGraph::RefreshOverlays()
{
    lastSelectionRefresh_.clear();
    lastOverlayRefresh_.clear();
    // The selection overlay.
    Selection* selection = selection_.data();
    if (selection && !selectionDirty_.isEmpty() && !selectionPyramid_.isEmpty()) {
        if (workingKind_ == 3)
            overlayDirty_.unite(selectionDirty_);
        const IPoint at = flooredOffset(selection->Offset());
        const DataChannel* mask = selection->GetMask().get();
        // Bounds searched here while the selection's own are stale: the
        // graph leaves the object as it is (its flags are saved with it).
        const IRect bounds = !mask ? IRect()
                             : selection->Flags() & (Selection::BoundsEmpty | Selection::BoundsStale)
                                 ? contentBounds(*mask, mask->rect())
                                 : selection->GetBounds();
        IRect now = bounds.isEmpty() ? IRect() : bounds.translated(at.x, at.y);
        now = now.intersected(IRect(selectionPyramid_.size()));
        clearUncovered(selectionPyramid_, kSelectionId, selectionBounds_, now, selectionDirty_);
        lastSelectionRefresh_ = Region(selectionBounds_).subtracted(now);
        selectionBounds_ = now;
        if (!selectionDirty_.isEmpty() && mask) {
            if (onTileGridSG(at))
                selectionDirty_.alignToGrid(64, false);
            selectionPyramid_.setChannelData(selectionDirty_, *mask, kSelectionId, at);
            lastSelectionRefresh_.unite(selectionDirty_);
        }
        selectionPyramid_.commitUpdates();
        selectionDirty_.clear();
    } else if (!selection && !selectionPyramid_.isEmpty() && !selectionBounds_.isEmpty()) {
        // The selection went: its overlay is cleared.
        Region none;
        clearUncovered(selectionPyramid_, kSelectionId, selectionBounds_, IRect(), none);
        lastSelectionRefresh_ = Region(selectionBounds_);
        selectionBounds_ = IRect();
        selectionDirty_.clear();
        selectionPyramid_.commitUpdates();
    }
    // The working-channel overlay.
    if ((workingKind_ != 2 && workingKind_ != 3) || overlayPyramid_.isEmpty())
        return;
    const DataChannel* source = nullptr;
    IRect bounds;
    if (workingKind_ == 3) {
        bounds = selectionBounds_;
        if (!overlayDirty_.isEmpty() && !selectionPyramid_.isEmpty())
            source = selectionPyramid_.level(0).channel(IRect(selectionPyramid_.size()), kSelectionId);
    } else {
        cBaseNodeSG* node = nullptr;
        for (const cBaseNodeSG::ptr_t& n : nodes_)
            if ((node = n->FindNode(activeLayerId_)))
                break;
        const bool mask = (workingChannels_.bits() & 0x4000u) != 0;
        const ReducedPlanePyramid* cache = !node ? nullptr : mask ? &node->maskCache() : &node->sourceCache();
        const int id = mask ? 14 : kOverlayId;
        if (cache && !cache->isEmpty() && cache->level(0).plane().hasChannel(id)) {
            // What the node's last evaluation wrote into its caches.
            Region written;
            const ChannelRegions& changes = node->lastChanges();
            written.unite(changes.region(1));
            for (int k = ChannelRegions::kFirstSingle; k <= ChannelRegions::kLastSingle; ++k)
                written.unite(changes.region(k));
            overlayDirty_.unite(written);
            bounds = mask ? node->maskRect() : node->sourceRect();
            source = cache->level(0).plane().channel(id);
        } else {
            overlayDirty_ = Region(overlayBounds_);
        }
    }
    bounds = bounds.intersected(IRect(overlayPyramid_.size()));
    clearUncovered(overlayPyramid_, kOverlayId, overlayBounds_, bounds, overlayDirty_);
    lastOverlayRefresh_ = Region(overlayBounds_).subtracted(bounds);
    overlayBounds_ = bounds;
    if (!overlayDirty_.isEmpty() && source) {
        overlayDirty_.alignToGrid(64, false);
        overlayDirty_.intersect(IRect(overlayPyramid_.size()));
        overlayPyramid_.setChannelData(overlayDirty_, *source, kOverlayId, IPoint());
        lastOverlayRefresh_.unite(overlayDirty_);
    }
    overlayDirty_.clear();
    overlayPyramid_.commitUpdates();
}

PixelPlane::ptr_t cSceneGraph::ChannelOverlayLevel()
{
    if ((workingKind_ != 2 && workingKind_ != 3) || overlayPyramid_.isEmpty())
        return {};
    PixelPlane::ptr_t plane(new PixelPlane(ChannelSet(0x2000u), ElementType::UInt8, overlayPyramid_.size(), {}));
    if (const DataChannel* c = overlayPyramid_.level(0).channel(IRect(overlayPyramid_.size()), kOverlayId))
        copyRegion(*plane, Region(IRect(overlayPyramid_.size())), *c, kOverlayId, IPoint());
    return plane;
}

} // namespace Pelor::Document::Detail
