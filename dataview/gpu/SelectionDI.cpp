/*
 * Lays out the outline of a selection mask for the current view and draws it with the viewport's
 * ants texture. Prepare passes the visible part of the mask and the image-to-viewport transform to
 * the outline, which reports the region to repaint. Its result is kept in notReady_, which
 * Intersects reads to decide whether the item takes part in a paint; Draw then walks the outline's
 * buckets. Prepare therefore has to run before the other two for each new view.
 */
#include "dataview/gpu/SelectionDI.h"

#include "datastorage/pyramids/DataPyramid.h"
#include "dataview/gpu/FastViewport.h"
#include "dataview/gpu/GPUWidget.h"
#include "dataview/gpu/RepaintBlocks.h"

namespace Pelor::GPU {

SelectionDI::SelectionDI(FastViewport*, const DataStorage::DataPyramid* mask, const DPoint& offset)
    : source_(mask), channels_(shownChannels(mask)), offset_(offset)
{
}

SelectionDI::~SelectionDI() = default;

void SelectionDI::Invalidate(int)
{
    outline_.Invalidate();
}

void SelectionDI::SourceUpdated(int)
{
    outline_.Invalidate(source_);
}

DRect SelectionDI::OutlineBounds() const
{
    DRect r;
    outline_.Bounds(r.left, r.top, r.right, r.bottom);
    return r;
}

bool SelectionDI::Prepare(FastViewport* viewport, DataStorage::Region& dirty, const IRect& viewportRect, bool,
                          int& animatedCount)
{
    if (visible_ && source_ && !source_->isEmpty()) {
        // Assumed not ready until CollectRegion succeeds, so each early way out of this block
        // leaves the item out of the paint.
        notReady_ = 1;
        const DRect visible = viewport->VisibleImageRect(source_, true);
        if (!visible.isEmpty() && outline_.SetSource(*source_)) {
            IRect v(roundToInt(visible.left), roundToInt(visible.top), roundToInt(visible.right),
                    roundToInt(visible.bottom));
            // Clipped to the mask's level 0, since the rounded view may reach beyond it.
            if (!v.isEmpty())
                v = v.intersected(IRect(source_->level(0).size()));
            if (!v.isEmpty()) {
                const DPoint zoom = viewport->ImageScale();
                const DPoint origin = viewport->ImageToViewport(DPoint(0, 0), source_);
                // Scale and translation only: zoom per axis, with image point (0, 0) landing on
                // origin.
                const DAffineTransform t(zoom.x, 0, 0, 0, zoom.y, 0, origin.x, origin.y, 1);
                outline_.UpdateGeometry(v, viewportRect, t);
                if (outline_.CollectRegion(dirty, viewportRect)) {
                    notReady_ = 0;
                    animatedCount += 1;
                }
                return true;
            }
        }
    }
    // Reached when there is nothing to lay out, such as a hidden item or an empty mask.
    return outline_.TakeRepaintRegion(dirty, viewportRect);
}

bool SelectionDI::Intersects(const DataStorage::Region&) const
{
    // The region is ignored here because Draw tests each bucket against it. Visibility and source
    // are checked again because Prepare leaves notReady_ untouched when they fail.
    return visible_ && !notReady_ && source_ && !source_->isEmpty();
}

void SelectionDI::Draw(FastViewport* viewport, const DataStorage::Region& region)
{
    GPUWidget* widget = viewport ? viewport->Widget() : nullptr;
    if (!widget)
        return;
    const QColor white(255, 255, 255);
    const cTexture* ants = viewport->AntsPatternTexture();
    for (const cMaskOutline::sBucket& bucket : outline_.Buckets()) {
        if (!bucket.hasLines || !region.intersects(bucket.box))
            continue;
        if (!bucket.linePairs.empty())
            widget->DrawLinesTextured(bucket.linePairs.data(), int(bucket.linePairs.size()), false, ants, white);
        if (!bucket.lineStrip.empty())
            widget->DrawLinesTextured(bucket.lineStrip.data(), int(bucket.lineStrip.size()), true, ants, white);
    }
}

} // namespace Pelor::GPU
