// The decoration: set-up, by-id changes, bounds, repaint requests, the
// per-paint preparation in 8-pixel blocks, and hit tests.

#include "dataview/gpu/Decoration.h"

#include "datastorage/core/Region.h"
#include "datastorage/planes/PixelPlane.h"
#include "datastorage/warp/ProjectedBounds.h"
#include "dataview/DataViewLog.h"
#include "dataview/gpu/ClipperItem.h"
#include "dataview/gpu/DecoShapes.h"
#include "dataview/gpu/FastViewport.h"
#include "dataview/gpu/RepaintBlocks.h"

#include <algorithm>

namespace Pelor::GPU {

namespace DecorationDetail {
namespace {

// Smallest box around both. It does not treat empty input specially, so computeBoundsUnion filters
// empty boxes out first.
DRect unite(const DRect& a, const DRect& b)
{
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

// For disjoint boxes the result is inverted: spans 0..20 and 30..40 give left 30, right 20.
// HitTest can use it as it is, since no x is both at least 30 and below 20.
DRect intersect(const DRect& a, const DRect& b)
{
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

DRect mapBounds(const DAffineTransform& transform, const DRect& bounds)
{
    DRect mapped;
    // Empty bounds skip the mapping and yield a default rectangle, so a transform cannot give an
    // empty decoration a place on screen.
    if (!bounds.isEmpty())
        DAffineTransform::MapRect(transform, bounds, mapped);
    return mapped;
}

} // namespace
} // namespace DecorationDetail

Decoration::Decoration(QObject* parent) : QObject(parent) {}

Decoration::~Decoration()
{
    // The clipper is not owned. ClipperDestroyed nulls the pointer if the item dies first, so this
    // never reaches a dead object.
    if (clipper_)
        disconnect(clipper_, nullptr, this, nullptr);
}

// Starts a new set-up on the same object. The clipper stays connected, and repaintRect_ is kept so
// that the next Prepare can still repaint the pixels the old shapes covered.
void Decoration::Reset(int style, bool visible, int layer, float opacity)
{
    // The whole state word is assigned, not merged: Attached, UpdateLock and Shown are lost too,
    // and no Repaint goes out until SetAttached is called again.
    state_ = SetupPending | BoundsDirty | GeometryDirty | (visible ? uint32_t(Visible) : 0u);
    layer_ = layer;
    bounds_ = DRect();
    pen_ = Pen();
    // The pen has just gone back to its defaults, so colour, stipple and width must be set again
    // after Reset and before the shapes that need them are added.
    pen_.style = style;
    pen_.opacity = opacity;
    shapes_.clear();
    transform_ = DAffineTransform();
}

// Like the other adding operations, this only appends. The shape counts in the Shown bit and in
// bounds_ once UpdateBounds has run after the last addition.
void Decoration::AddDots(const DPoint* points, size_t count, bool visible, int id)
{
    shapes_.push_back(std::make_unique<cShapeDots>(this, id, visible, points, count));
}

void Decoration::AddLine(bool visible, int id, DPoint from, DPoint to)
{
    shapes_.push_back(std::make_unique<cShapeLine>(this, id, visible, from, to));
}

void Decoration::AddLines(const DPoint* points, size_t count, bool visible, int id)
{
    shapes_.push_back(std::make_unique<cShapeLines>(this, id, visible, points, count));
}

void Decoration::AddArea(bool filled, bool visible, int id, double left, double top, double right, double bottom)
{
    // The inclusive edges become exclusive ones: an area from 0 to 9 is stored as 0 to 10 and so
    // spans ten units. UpdateArea must add the same 1.
    shapes_.push_back(std::make_unique<cShapeArea>(this, id, visible, filled, left, top, right + 1, bottom + 1));
}

void Decoration::AddPie(const DPoint& centre, bool filled, bool visible, int id, double radius, double ratio,
                        double startAngle, double endAngle)
{
    shapes_.push_back(
        std::make_unique<cShapePie>(this, id, visible, centre, filled, radius, ratio, startAngle, endAngle));
}

void Decoration::AddPath(const PathsPtr& paths, bool visible, int id)
{
    shapes_.push_back(std::make_unique<cShapePath>(this, id, visible, paths));
}

void Decoration::AddImage(const DataStorage::PixelPlane& plane, const IRect& sourceRect, const DPoint& origin,
                          bool visible, int id)
{
    shapes_.push_back(std::make_unique<cShapeImage>(this, id, visible, plane, sourceRect, origin));
}

// Shown means that the decoration is visible and at least one of its shapes is. Prepare,
// Intersects and HitTest test this bit instead of walking the list.
void Decoration::recomputeShown()
{
    state_ &= ~uint32_t(Shown);
    if (state_ & Visible)
        for (const auto& shape : shapes_)
            if (shape->visible == 1) {
                state_ |= Shown;
                break;
            }
}

void Decoration::computeBoundsUnion()
{
    bounds_ = DRect();
    bool first = true;
    for (const auto& shape : shapes_) {
        const DRect b = shape->bounds();
        if (b.isEmpty())
            continue;
        // The first non-empty box replaces the start value instead of being united with it;
        // otherwise the coordinates of the default rectangle could stretch the result. Boxes
        // 10..20 and 40..50 give 10..50.
        bounds_ = first ? b : DecorationDetail::unite(bounds_, b);
        first = false;
    }
}

// Ends the set-up. Clearing SetupPending lets clipper changes request repaints. The mapped bounds
// are not refreshed here; that waits for MappedBounds to find BoundsDirty, which Reset has set.
void Decoration::UpdateBounds()
{
    recomputeShown();
    computeBoundsUnion();
    state_ &= ~uint32_t(SetupPending);
}

cDecoShape* Decoration::FindShape(int type, int id) const
{
    if (id == 0)
        return nullptr;
    for (const auto& shape : shapes_)
        if (shape->id == id && (type == 0 || shape->type() == type))
            return shape.get();
    return nullptr;
}

// BoundsDirty makes EndUpdate unite the shape boxes again and MappedBounds map them; GeometryDirty
// makes Prepare rebuild the shapes. No repaint is requested, so changes by id belong between
// BeginUpdate and EndUpdate.
void Decoration::geometryChanged()
{
    state_ |= BoundsDirty | GeometryDirty;
}

void Decoration::UpdateLine(int id, DPoint from, DPoint to)
{
    // The cast relies on FindShape matching the type as well as the id: a shape of another type
    // with this id is passed over, and an unknown id changes nothing.
    if (auto* shape = static_cast<cShapeLine*>(FindShape(cDecoShape::Line, id))) {
        shape->setPoints(from, to);
        geometryChanged();
    }
}

void Decoration::UpdateLines(int id, const DPoint* points, size_t count)
{
    if (auto* shape = static_cast<cShapeLines*>(FindShape(cDecoShape::Lines, id))) {
        shape->setPoints(points, count);
        geometryChanged();
    }
}

void Decoration::UpdateArea(int id, bool filled, double left, double top, double right, double bottom)
{
    if (auto* shape = static_cast<cShapeArea*>(FindShape(cDecoShape::Area, id))) {
        shape->setRect(filled, left, top, right + 1, bottom + 1);
        geometryChanged();
    }
}

void Decoration::UpdatePie(int id, const DPoint& centre, bool filled, double radius, double ratio, double startAngle,
                           double endAngle)
{
    if (auto* shape = static_cast<cShapePie*>(FindShape(cDecoShape::Pie, id))) {
        shape->setGeometry(centre, filled, radius, ratio, startAngle, endAngle);
        geometryChanged();
    }
}

void Decoration::UpdatePath(int id, const PathsPtr& paths)
{
    if (auto* shape = static_cast<cShapePath*>(FindShape(cDecoShape::Path, id))) {
        shape->setPaths(paths);
        geometryChanged();
    }
}

void Decoration::UpdateImage(int id, const DataStorage::PixelPlane& plane, const IRect& sourceRect,
                             const DPoint& origin)
{
    if (auto* shape = static_cast<cShapeImage*>(FindShape(cDecoShape::Image, id))) {
        shape->setContent(plane, sourceRect, origin);
        geometryChanged();
    }
}

void Decoration::SetShapeVisible(int id, bool visible)
{
    cDecoShape* shape = FindShape(0, id);
    // Any visible value other than 1 counts as hidden. Shown is not recomputed here but in
    // EndUpdate, which also requests the repaint.
    if (!shape || (shape->visible == 1) == visible)
        return;
    shape->visible = visible ? 1 : 0;
    geometryChanged();
}

// Opacity, colour and stipple leave the geometry as it is, so no dirty bit is set. Nor is a
// repaint requested; EndUpdate does that when the change is made under the lock.
void Decoration::SetShapeOpacity(int id, float opacity)
{
    if (cDecoShape* shape = FindShape(0, id); shape && shape->opacity != opacity)
        shape->opacity = opacity;
}

void Decoration::SetShapeColor(int id, const QColor& color)
{
    if (cDecoShape* shape = FindShape(0, id); shape && shape->color != color)
        shape->color = color;
}

void Decoration::SetShapeStipple(int id, int stipple)
{
    if (cDecoShape* shape = FindShape(0, id); shape && shape->stipple != stipple)
        shape->stipple = stipple;
}

void Decoration::SetVisible(bool visible)
{
    if (((state_ & Visible) != 0) == visible)
        return;
    if (visible)
        state_ |= Visible | Shown;
    else
        state_ &= ~uint32_t(Visible | Shown);
    state_ |= BoundsDirty;
    // Under the update lock only the bits change; EndUpdate then derives Shown afresh and sends
    // the signal.
    if ((state_ & Attached) && !(state_ & UpdateLock))
        emit Repaint(true);
}

void Decoration::SetTransform(const Pelor::DAffineTransform& transform)
{
    transform_ = transform;
    state_ |= BoundsDirty | GeometryDirty;
    // A partial repaint is enough for a move, because Prepare reports the old and the new place
    // together. A decoration that is not shown needs none.
    if ((state_ & Attached) && !(state_ & UpdateLock) && (state_ & Shown))
        emit Repaint(false);
}

// The lock is a single bit, not a counter: the first EndUpdate releases it however many
// BeginUpdate calls came before.
void Decoration::BeginUpdate()
{
    state_ |= UpdateLock;
}

void Decoration::EndUpdate()
{
    // The lock is dropped before the signal below, so a directly connected receiver already sees
    // the decoration unlocked, with current bounds.
    state_ &= ~uint32_t(UpdateLock | Shown);
    recomputeShown();
    if (state_ & BoundsDirty)
        computeBoundsUnion();
    // An empty repaintRect_ means the last Prepare recorded no covered pixels, so everything is
    // repainted; otherwise the partial repaint through Prepare will do.
    if (state_ & Attached)
        emit Repaint(repaintRect_.isEmpty());
}

bool Decoration::HasIdentityTransform() const
{
    return transform_ == DAffineTransform();
}

// Maps bounds_ as last computed by UpdateBounds or EndUpdate; it does not ask the shapes again.
// The reference is to a member, so its value changes with a later recomputation.
const DRect& Decoration::MappedBounds()
{
    if (state_ & BoundsDirty) {
        state_ &= ~uint32_t(BoundsDirty);
        mappedBounds_ = DecorationDetail::mapBounds(transform_, bounds_);
    }
    return mappedBounds_;
}

void Decoration::SetAttached(int bit)
{
    if (bit)
        state_ |= Attached;
    else
        state_ &= ~uint32_t(Attached);
}

bool Decoration::MonitorProfileChanged()
{
    bool changed = false;
    // There is no early exit, so every shape is asked even after one has reported a change.
    for (const auto& shape : shapes_)
        if (shape->colorTransformChanged())
            changed = true;
    if (changed)
        state_ |= BoundsDirty | GeometryDirty;
    return changed;
}

void Decoration::SetClipper(ClipperItem* clipper)
{
    // Setting the same clipper again must not reach connect: Qt would add a second connection and
    // each change would then call the slot twice.
    if (clipper == clipper_)
        return;
    if (clipper_)
        disconnect(clipper_, nullptr, this, nullptr);
    clipper_ = clipper;
    if (clipper_) {
        connect(clipper_, &ClipperItem::Invalidate, this, &Decoration::ClipperItemUpdated);
        connect(clipper_, &QObject::destroyed, this, &Decoration::ClipperDestroyed);
    }
}

void Decoration::ClipperDestroyed(QObject* pObject)
{
    // The item is already being destroyed, so only its address is compared. A late signal from
    // another object leaves the current clipper alone.
    if (!pObject || pObject != static_cast<QObject*>(clipper_))
        return;
    // The owner should have detached it first; drop the dangling pointer and
    // carry on without a clip.
    qCCritical(dataViewLog, "Clipper Item destroyed before disconnect from decoration\n");
    // Cleared before the signal, so that a repaint run directly from it finds no clipper instead
    // of a dead one.
    clipper_ = nullptr;
    if ((state_ & Attached) && !(state_ & UpdateLock))
        emit Repaint(true);
    // The string literal is non-null, so its negation is false and the assertion fires whenever
    // asserts are compiled in; other builds carry on unclipped.
    Q_ASSERT(!"Clipper Item destroyed before disconnect from decoration");
}

void Decoration::ClipperItemUpdated()
{
    if ((state_ & Attached) && !(state_ & SetupPending) && !(state_ & UpdateLock))
        emit Repaint(true);
}

// Brings the geometry up to date and adds to dirty what must be repainted. It returns whether the
// decoration has pixels to repaint or covers any of the viewport now.
bool Decoration::Prepare(FastViewport* viewport, DataStorage::Region& dirty, const IRect& viewportRect,
                         bool /*animationStep*/, int& animatedCount)
{
    // Hidden or empty: repaint where it was, once.
    if (!(state_ & Shown) || MappedBounds().isEmpty()) {
        const IRect old = repaintRect_.intersected(viewportRect);
        // Forgetting the old place makes this happen once: the next call finds an empty rectangle
        // and returns false.
        repaintRect_ = IRect();
        if (old.isEmpty())
            return false;
        dirty.addRect(old);
        return true;
    }

    if (state_ & GeometryDirty) {
        bool pending = false;
        for (const auto& shape : shapes_) {
            // The upload call stands left of the || so that it runs for every image; the other way
            // round, one pending image would stop the later ones from being uploaded.
            if (shape->type() == cDecoShape::Image)
                pending = static_cast<cShapeImage*>(shape.get())->upload(viewport, viewportRect) || pending;
            else
                shape->build(viewportRect);
        }
        // While an upload is pending GeometryDirty stays set, so the repaint asked for here comes
        // back through this branch and tries again.
        if (pending) {
            if (viewport)
                viewport->Repaint(1);
        } else
            state_ &= ~uint32_t(GeometryDirty);
    }

    const IRect b = outerIntRect(MappedBounds());
    IRect n;
    if (touches(b, viewportRect)) {
        n = widenToRepaintBlocks(b);
        // Uniting old and new covers both ends of a move: a shape going from 0..16 to 32..48
        // repaints 0..48, which also erases it at the old place.
        repaintRect_ = repaintRect_.isEmpty() ? n : repaintRect_.united(n);
        for (const auto& shape : shapes_)
            if (shape->style == 8)
                ++animatedCount;
    }

    IRect clipped;
    if (!repaintRect_.isEmpty()) {
        clipped = repaintRect_.intersected(viewportRect);
        if (!clipped.isEmpty())
            dirty.addRect(clipped);
    }
    // Only the new place is remembered, so the next paint does not drag the old one along. Outside
    // the viewport n is empty and nothing is left to erase later.
    repaintRect_ = n;
    return !clipped.isEmpty() || !n.isEmpty();
}

bool Decoration::Intersects(const DataStorage::Region& region) const
{
    if (!(state_ & Shown))
        return false;
    // Being const, this cannot refresh the cached bounds; when they are dirty it maps them for
    // itself and leaves the bit for MappedBounds to clear.
    const DRect mapped = (state_ & BoundsDirty) ? DecorationDetail::mapBounds(transform_, bounds_) : mappedBounds_;
    if (mapped.isEmpty())
        return false;
    const IRect r = outerIntRect(mapped);
    // One pixel of margin on each side: bounds of 10..20 are tested as 9..21.
    return region.intersects(IRect(r.left - 1, r.top - 1, r.right + 1, r.bottom + 1));
}

// Needs a preceding Prepare, since the shapes draw the arrays built there. Shown is not tested
// here.
void Decoration::Draw(FastViewport* viewport, const DataStorage::Region& region)
{
    for (const auto& shape : shapes_)
        shape->draw(viewport, region);
}

bool Decoration::HasGPUObjects() const
{
    return std::any_of(shapes_.begin(), shapes_.end(), [](const auto& shape) { return shape->hasGPUObjects(); });
}

void Decoration::ReleaseGPU(FastViewport* viewport)
{
    for (const auto& shape : shapes_)
        shape->releaseGPU(viewport);
    // The next Prepare must rebuild the geometry and upload the images again. With repaintRect_
    // emptied as well, a following EndUpdate asks for a full repaint.
    state_ |= BoundsDirty | GeometryDirty;
    repaintRect_ = IRect();
}

std::vector<int> Decoration::HitTest(const DPoint& viewportPoint, int mode)
{
    std::vector<int> ids;
    if (!(state_ & Shown))
        return ids;
    DRect b = MappedBounds();
    if (clipper_ && !clipper_->Rect().isEmpty()) {
        const DRect c = clipper_->MappedRect();
        // An exclusive clip ends the test only when it covers the bounds completely; an inclusive
        // one narrows them.
        if (clipper_->IsInclusive())
            b = DecorationDetail::intersect(b, c);
        else if (b.left >= c.left && b.top >= c.top && b.right <= c.right && b.bottom <= c.bottom)
            return ids;
    }
    // Left and top belong to the bounds, right and bottom do not: with 10..20, x = 10 passes and x
    // = 20 misses.
    if (!(viewportPoint.x >= b.left && viewportPoint.x < b.right && viewportPoint.y >= b.top &&
          viewportPoint.y < b.bottom))
        return ids;
    DAffineTransform inverse;
    if (!DataStorage::invertTransform(transform_, inverse))
        return ids; // a singular transform maps no point back
    // The shapes are tested in decoration coordinates, so the point goes back through the inverse.
    // Each shape may append to ids, which therefore follow list order.
    const DPoint p = DAffineTransform::MapPoint(inverse, viewportPoint);
    for (const auto& shape : shapes_)
        shape->hitTest(p, mode, ids);
    return ids;
}

} // namespace Pelor::GPU
