// The image shape: its content (a pyramid shown through a texture grid and a
// render scheme, or for the ants style the traced outline of its mask),
// bounds, hit test, the per-paint upload step and drawing.

#include "cmm/manager/ManagerProfile.h"
#include "cmm/processing/CMMProcessing.h"
#include "datastorage/core/Region.h"
#include "datastorage/planes/PixelPlane.h"
#include "datastorage/planes/PlaneCopy.h"
#include "datastorage/warp/ProjectedBounds.h"
#include "dataview/DataViewLog.h"
#include "dataview/gpu/DecoShapes.h"
#include "dataview/gpu/DrawItemWO.h"
#include "dataview/gpu/Decoration.h"
#include "dataview/gpu/FastViewport.h"
#include "dataview/gpu/GPUWidget.h"
#include "dataview/gpu/RenderScheme.h"
#include "dataview/gpu/RepaintBlocks.h"

#include <cmath>
#include <exception>

namespace Pelor::GPU {

namespace DecoShapeImageDetail {
namespace {

using DataStorage::ChannelSet;
using DataStorage::PixelPlane;

const ChannelSet kAllChannels(0x7FFFFFFFu);

// The process-wide generation of image content, never 0.
unsigned generation = 0;

int nextGeneration()
{
    if (++generation == 0)
        ++generation;
    return int(generation);
}

// The plane's profile, or the working profile of its colour model.
DataStorage::ProfileHandle profileFor(const PixelPlane& plane)
{
    if (plane.profile())
        return plane.profile();
    const int kind = DataStorage::colorKindOfFormat(plane.pixelFormat(plane.presentChannels(kAllChannels)));
    if (kind < DataStorage::ColorSpace_Gray || kind > DataStorage::ColorSpace_Indexed)
        return {};
    auto* manager = DataStorage::cManagerCMM_Profile::Instance();
    return manager ? DataStorage::ProfileHandle(manager->GetProfile(manager->WorkingProfileName(kind)))
                   : DataStorage::ProfileHandle();
}

// A part of a plane, copied into a plane of its own with the given profile.
PixelPlane copyPart(const PixelPlane& plane, const IRect& part, const DataStorage::ProfileHandle& profile)
{
    const ChannelSet all = plane.presentChannels(kAllChannels);
    PixelPlane copy(plane.pixelFormat(all), part.size(), profile);
    if (plane.palette())
        copy.setPalette(plane.palette());
    DataStorage::copyRect(copy, plane, all, part, IPoint(0, 0));
    return copy;
}

FPoint toFPoint(const cTextureGrid::sCorner& c)
{
    return {c.x, c.y};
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
        grid.Invalidate(DecoShapeImageDetail::nextGeneration());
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
            } else if (!part.isEmpty()) {
                const DataStorage::PixelPlane copy = DecoShapeImageDetail::copyPart(plane, part, plane.profile());
                imageRect = DRect(0, 0, copy.width(), copy.height());
                outline.SetSource(copy);
            } else {
                imageRect = DRect();
            }
            return;
        }
        const DataStorage::ProfileHandle profile = DecoShapeImageDetail::profileFor(plane);
        if (whole) {
            content.assign(plane);
            if (!content.profile() && profile)
                content.setProfile(profile);
        } else if (!part.isEmpty()) {
            const DataStorage::PixelPlane copy = DecoShapeImageDetail::copyPart(plane, part, profile);
            content.assign(copy);
            imageRect = DRect(0, 0, copy.width(), copy.height());
        } else {
            content.swap(empty);
            imageRect = DRect();
        }
    } catch (const std::exception& e) {
        // A plane the pyramid cannot hold shows nothing.
        qCCritical(dataViewLog, "Decoration image: the plane cannot be shown (%s)", e.what());
        DataStorage::DataPyramid none;
        content.swap(none);
        outline.Invalidate();
    }
    grid.Invalidate(DecoShapeImageDetail::nextGeneration());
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

bool cShapeImage::upload(FastViewport* viewport, const IRect& viewportRect)
{
    if (visible != 1 || !hasContent())
        return false;
    notReady = 1;
    DAffineTransform t = imageTransform();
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

    // Textures are uploaded inside the viewport's paint, with its context.
    if (!viewport)
        return false;
    DataStorage::DataPyramid* pyramid = external ? external : &content;
    if (pyramid->levelCount() == 0)
        return false;
    const DataStorage::ChannelSet channels = shownChannels(pyramid);
    if (!grid.Connect(pyramid, channels, viewport->MonitorProfile()))
        return false;

    double sx = 0, sy = 0;
    DataStorage::projectiveScaleAtOrigin(t, sx, sy);
    const double s0 = std::max(std::abs(sx), std::abs(sy));
    double s = s0;
    const int level = pyramid->levelForScale(s);
    const double f = std::ldexp(1.0, level);
    if (level > 0) {
        shown = DRect(shown.left / f, shown.top / f, shown.right / f, shown.bottom / f);
        DAffineTransform::PreScale(t, f);
    }
    const ISize levelSize = pyramid->level(std::clamp(level, 0, pyramid->levelCount() - 1)).size();
    const IRect visiblePart = outerIntRect(shown).intersected(IRect(levelSize));
    if (visiblePart.isEmpty())
        return false;
    const int k = cTextureGrid::kCellSize;
    IRect cells(visiblePart.left / k, visiblePart.top / k, (visiblePart.right + k - 1) / k,
                (visiblePart.bottom + k - 1) / k);
    cells.right = std::max(cells.right, cells.left + 1);
    cells.bottom = std::max(cells.bottom, cells.top + 1);

    const int filterMode = pyramid->smoothReduction();
    int minKind = 0;
    if (!(s >= 1 && std::abs(t.m12) <= 1e-6 && std::abs(t.m21) <= 1e-6))
        minKind = filterMode == 0 ? 0 : pyramid->palette() ? int(pyramid->palette()->flag) : 1;
    const int magKind = (s0 > 1 && s0 < 2) || (owner && owner->Smoothing()) || (filterMode & 2) ? 1 : 0;

    const int pending = grid.Update(cells, level, sx * f, sy * f, t, minKind, magKind, false);
    notReady = 0;
    return pending != 0;
}

void cShapeImage::draw(FastViewport* viewport, const DataStorage::Region& region)
{
    if (visible != 1 || !hasContent() || notReady || !viewport || !viewport->Widget())
        return;
    GPUWidget& widget = *viewport->Widget();
    if (style == 8) {
        const cTexture* ants = viewport->AntsPatternTexture();
        if (!ants)
            return;
        const QColor white(255, 255, 255);
        for (auto it = outline.BucketsBegin(); it != outline.BucketsEnd(); ++it) {
            if (!it->hasLines || !region.intersects(it->box))
                continue;
            if (!it->linePairs.empty())
                widget.DrawLinesTextured(it->linePairs.data(), int(it->linePairs.size()), false, ants, white);
            if (!it->lineStrip.empty())
                widget.DrawLinesTextured(it->lineStrip.data(), int(it->lineStrip.size()), true, ants, white);
        }
        return;
    }
    if (!grid.IsValid() || grid.columns() == 0 || grid.rows() == 0 || grid.screenBox().isEmpty())
        return;
    RenderSchemeArgs args;
    switch (style) {
    case 1:
        args.pattern = viewport->FirstPatternTexture();
        args.opacity = opacity;
        break;
    case 2:
    case 7:
        args.opacity = opacity;
        args.textureFormat = grid.TextureFormat();
        break;
    case 3:
    case 4:
    case 9:
        break;
    case 5:
    case 6:
        args.pattern = viewport->SecondPatternTexture();
        args.color = viewport->FillColor();
        break;
    default:
        return;
    }
    if (!RenderScheme::Begin(widget, style, args))
        return;
    const FPoint gridOrigin = DecoShapeImageDetail::toFPoint(grid.node(0, 0).corners[0]);
    for (int r = 0; r < grid.rows(); ++r)
        for (int c = 0; c < grid.columns(); ++c) {
            cTextureGrid::sNodeInfo& node = grid.node(c, r);
            if (!(node.flags & cTextureGrid::Uploaded) || !node.texture || !region.intersects(node.box))
                continue;
            node.flags |= cTextureGrid::Drawn;
            const FPoint quad[4] = {DecoShapeImageDetail::toFPoint(node.corners[0]), DecoShapeImageDetail::toFPoint(node.corners[1]), DecoShapeImageDetail::toFPoint(node.corners[2]),
                                    DecoShapeImageDetail::toFPoint(node.corners[3])};
            RenderScheme::DrawTile(widget, style, quad, gridOrigin, node.size.w, node.size.h, *node.texture);
        }
    RenderScheme::End(widget, style);
}

bool cShapeImage::colorTransformChanged()
{
    if (style == 8 || grid.IsColorIndependent())
        return false;
    grid.Invalidate(DecoShapeImageDetail::nextGeneration());
    return true;
}

bool cShapeImage::hasGPUObjects() const
{
    return grid.HasGPUResources();
}

void cShapeImage::releaseGPU(FastViewport*)
{
    grid.ReleaseGPU();
}

} // namespace Pelor::GPU
