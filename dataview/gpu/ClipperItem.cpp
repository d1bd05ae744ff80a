// A clip area for draw items: the mapped rectangle and the pixels the clip
// affects at a paint.

#include "dataview/gpu/ClipperItem.h"

#include "dataview/gpu/RepaintBlocks.h"

namespace Pelor::GPU {

ClipperItem::ClipperItem(QObject* parent) : QObject(parent) {}

ClipperItem::~ClipperItem() = default;

// Marks nothing dirty, because PrepareClip reads the flag afresh on each call.
void ClipperItem::SetInclusive(bool inclusive)
{
    if (inclusive)
        state_ |= Inclusive;
    else
        state_ &= ~uint32_t(Inclusive);
}

// Only flags the work: MappedRect recomputes the rectangle and PrepareClip rebuilds the elements
// when next called.
void ClipperItem::SetRect(const DRect& rect)
{
    rect_ = rect;
    state_ |= MappedRectDirty | ElementsDirty;
}

void ClipperItem::SetTransform(const DAffineTransform& transform)
{
    transform_ = transform;
    state_ |= MappedRectDirty | ElementsDirty;
}

// Takes ownership and ignores null. The mapped rectangle does not depend on the elements, so it
// stays valid.
void ClipperItem::AddElement(std::unique_ptr<ClipElement> element)
{
    if (element) {
        elements_.push_back(std::move(element));
        state_ |= ElementsDirty;
    }
}

const DRect& ClipperItem::MappedRect()
{
    if (state_ & MappedRectDirty) {
        state_ &= ~uint32_t(MappedRectDirty);
        if (rect_.isEmpty())
            mappedRect_ = DRect();
        else
            DAffineTransform::MapRect(transform_, rect_, mappedRect_);
    }
    return mappedRect_;
}

// Grows accumulated by the area this clip affects: the mapped rectangle widened to repaint blocks
// when inclusive, otherwise the whole viewport.
void ClipperItem::PrepareClip(IRect& accumulated, const IRect& viewportRect)
{
    // The MappedRect call also refreshes mappedRect_, which is read directly below. Leaving here
    // keeps ElementsDirty set for a later call.
    if (rect_.isEmpty() || MappedRect().isEmpty())
        return;
    if (state_ & ElementsDirty) {
        state_ &= ~uint32_t(ElementsDirty);
        for (auto& element : elements_)
            element->Rebuild();
    }
    const IRect affected = IsInclusive() ? widenToRepaintBlocks(outerIntRect(mappedRect_)) : viewportRect;
    if (accumulated.isEmpty())
        accumulated = affected;
    else if (!affected.isEmpty())
        accumulated = accumulated.united(affected);
}

// Applies the elements in the order they were added. It rebuilds nothing itself, so PrepareClip
// has to come first after a change.
void ClipperItem::ApplyClip(FastViewport* viewport, const DataStorage::Region& region)
{
    for (auto& element : elements_)
        element->Apply(viewport, region);
}

} // namespace Pelor::GPU
