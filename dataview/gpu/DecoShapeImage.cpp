// The image shape: its content (a pyramid, or for the ants style the traced
// outline of its mask), bounds, hit test and the per-paint preparation.

#include "datastorage/core/Region.h"
#include "datastorage/planes/PixelPlane.h"
#include "datastorage/planes/PlaneCopy.h"
#include "datastorage/warp/ProjectedBounds.h"
#include "dataview/DataViewLog.h"
#include "dataview/gpu/DecoShapes.h"
#include "dataview/gpu/Decoration.h"
#include "dataview/gpu/FastViewport.h"
#include "dataview/gpu/RepaintBlocks.h"

#include <exception>

namespace Pelor::GPU {

namespace DecoShapeImageDetail {
namespace {

// The source rectangle of a plane, copied into a plane of its own.
DataStorage::PixelPlane copyPart(const DataStorage::PixelPlane& plane, const IRect& part)
{
    const DataStorage::ChannelSet all = plane.presentChannels(DataStorage::ChannelSet(0x7FFFFFFFu));
    DataStorage::PixelPlane copy(plane.pixelFormat(all), part.size(), plane.profile());
    if (plane.palette())
        copy.setPalette(plane.palette());
    DataStorage::copyRect(copy, plane, all, part, IPoint(0, 0));
    return copy;
}

} // namespace
} // namespace DecoShapeImageDetail

cShapeImage::cShapeImage(Decoration* shapeOwner, int shapeId, bool shapeVisible, const DataStorage::PixelPlane& plane,
                         const IRect& sourceRect, const DPoint& imageOrigin)
    : cDecoShape(shapeOwner, shapeId, shapeVisible)
{
    setContent(plane, sourceRect, imageOrigin);
}

cShapeImage::~cShapeImage() = default;

void cShapeImage::setContent(const DataStorage::PixelPlane& plane, const IRect& sourceRect, const DPoint& imageOrigin)
{
    imageRect = DRect(0, 0, plane.width(), plane.height());
    origin = imageOrigin;
    external = nullptr;
    DataStorage::DataPyramid empty;
    if (plane.width() <= 0 || plane.height() <= 0) {
        content.swap(empty);
        outline.Invalidate();
        return;
    }
    const IRect part = sourceRect.intersected(plane.rect());
    const bool whole = sourceRect == plane.rect();
    try {
        if (style == 8) {
            content.swap(empty);
            outline.Invalidate();
            if (whole) {
                outline.SetSource(plane);
            } else {
                const DataStorage::PixelPlane copy = DecoShapeImageDetail::copyPart(plane, part);
                imageRect = DRect(0, 0, copy.width(), copy.height());
                outline.SetSource(copy);
            }
            return;
        }
        if (whole) {
            content.assign(plane);
        } else {
            const DataStorage::PixelPlane copy = DecoShapeImageDetail::copyPart(plane, part);
            content.assign(copy);
            imageRect = DRect(0, 0, copy.width(), copy.height());
        }
    } catch (const std::exception& e) {
        // A plane the pyramid cannot hold shows nothing.
        qCCritical(dataViewLog, "Decoration image: the plane cannot be shown (%s)", e.what());
        content.swap(empty);
        outline.Invalidate();
    }
}

bool cShapeImage::hasContent() const
{
    if (style == 8)
        return !outline.Polylines().empty();
    return source().levelCount() > 0;
}

DRect cShapeImage::bounds()
{
    if (visible != 1 || !hasContent())
        return {};
    return {imageRect.left - origin.x, imageRect.top - origin.y, imageRect.right - origin.x,
            imageRect.bottom - origin.y};
}

void cShapeImage::hitTest(const DPoint& p, int, std::vector<int>& ids)
{
    if (!isHittable() || !hasContent())
        return;
    const DRect b = bounds();
    if (p.x >= b.left && p.x < b.right && p.y >= b.top && p.y < b.bottom)
        ids.push_back(id);
}

void cShapeImage::build(const IRect&) {}

DAffineTransform cShapeImage::imageTransform() const
{
    DAffineTransform t = owner ? owner->Transform() : DAffineTransform();
    const double ox = origin.x, oy = origin.y;
    t.m31 -= ox * t.m11 + oy * t.m21;
    t.m32 -= ox * t.m12 + oy * t.m22;
    t.m33 -= ox * t.m13 + oy * t.m23;
    return t;
}

bool cShapeImage::upload(FastViewport*, const IRect& viewportRect)
{
    if (visible != 1 || !hasContent())
        return false;
    notReady = 1;
    const DAffineTransform t = imageTransform();
    DAffineTransform inverse;
    if (!DataStorage::invertTransform(t, inverse))
        return false;
    DRect shown;
    DAffineTransform::MapRect(inverse, viewportRect, shown);
    shown = DRect(std::max(shown.left, imageRect.left), std::max(shown.top, imageRect.top),
                  std::min(shown.right, imageRect.right), std::min(shown.bottom, imageRect.bottom));
    if (shown.isEmpty())
        return false;
    if (style == 8) {
        outline.UpdateGeometry(outerIntRect(shown), viewportRect, t);
        DataStorage::Region changed;
        outline.CollectRegion(changed, viewportRect);
        notReady = 0;
        return false;
    }
    // Textured images need the texture grid, which this build lacks.
    return false;
}

void cShapeImage::draw(FastViewport* viewport, const DataStorage::Region& region)
{
    if (visible != 1 || !hasContent() || notReady || !viewport || !viewport->Widget())
        return;
    if (style == 8) {
        const cTexture* ants = viewport->AntsPatternTexture();
        if (!ants)
            return;
        GPUWidget* widget = viewport->Widget();
        const QColor white(255, 255, 255);
        for (auto it = outline.BucketsBegin(); it != outline.BucketsEnd(); ++it) {
            if (!it->hasLines || !region.intersects(it->box))
                continue;
            if (!it->linePairs.empty())
                widget->DrawLinesTextured(it->linePairs.data(), int(it->linePairs.size()), false, ants, white);
            if (!it->lineStrip.empty())
                widget->DrawLinesTextured(it->lineStrip.data(), int(it->lineStrip.size()), true, ants, white);
        }
    }
}

bool cShapeImage::colorTransformChanged()
{
    return false;
}

bool cShapeImage::hasGPUObjects() const
{
    return false;
}

void cShapeImage::releaseGPU(FastViewport*) {}

} // namespace Pelor::GPU
