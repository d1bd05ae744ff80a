#include "document/layers/OutlineRender.h"

#include "document/core/Coverage.h"

#include "cmm/manager/ManagerXForm.h"
#include "cmm/planes/PlaneConversion.h"
#include "cmm/processing/CMMProcessing.h"
#include "cmm/profile/Profile.h"
#include "datastorage/core/ImageLimits.h"
#include "datastorage/core/Region.h"
#include "datastorage/paths/VPath.h"
#include "datastorage/paths/VPaths.h"
#include "datastorage/planes/PixelFormat.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "document/core/Log.h"
#include "document/core/ScratchImage.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace Pelor::Document::Private {

WorkCounter outlineRenderWork;

namespace OutlineRenderDetail {
namespace {

constexpr int kGrid = 64;
constexpr double kKeepRatio = 1.6;

int roundUpToGrid(int v)
{
    return int((int64_t(v) + kGrid - 1) / kGrid * kGrid);
}

bool finite(const DRect& r)
{
    return std::isfinite(r.left) && std::isfinite(r.top) && std::isfinite(r.right) && std::isfinite(r.bottom);
}

// More dashes along an outline than this are drawn as a solid line: a
// pattern far finer than the outline (from a file) would take the dasher
// hours, and at that density it shows as a line anyway.
constexpr double kMaxDashes = 10000;

// The stroke's pen, of its width times the scale (a stroke inside or
// outside the shape is drawn twice as wide and cut to its side); dash
// lengths stay in stroke widths.
QPen strokePen(const ShapesStroke& stroke, const QColor& colour, double outlineLength, double widthScale)
{
    QPen pen(colour);
    pen.setStyle(Qt::PenStyle(std::clamp(stroke.style, 0, 6)));
    pen.setCapStyle(Qt::PenCapStyle(stroke.capStyle & 0x30));
    const bool svgMiter = stroke.joinStyle == ShapesStroke::kSvgMiterJoin;
    pen.setJoinStyle(svgMiter ? Qt::SvgMiterJoin : Qt::PenJoinStyle(stroke.joinStyle & 0xc0));
    pen.setWidthF(double(stroke.width) * widthScale);
    pen.setMiterLimit(svgMiter ? std::max(1.0, double(stroke.miterLimit)) : 2.0);
    if (stroke.style == 6) {
        QVector<qreal> pattern;
        for (float d : stroke.dashes)
            pattern.push_back((std::isfinite(d) && d > 0 ? qreal(d) : qreal(1)) / widthScale);
        if (pattern.size() % 2 == 1)
            pattern.push_back(pattern.back());
        if (!pattern.isEmpty())
            pen.setDashPattern(pattern);
    }
    if (pen.style() != Qt::SolidLine && pen.style() != Qt::NoPen) {
        double period = 0;
        for (qreal d : pen.dashPattern())
            period += d;
        period *= pen.widthF();
        if (!(period > 0) || !std::isfinite(outlineLength) || outlineLength > kMaxDashes * period)
            pen.setStyle(Qt::SolidLine);
    }
    return pen;
}

QColor withOpacity(QColor colour, int opacity)
{
    colour.setAlphaF(std::clamp(opacity, 0, 100) / 100.0);
    return colour;
}

} // namespace
} // namespace OutlineRenderDetail

using namespace OutlineRenderDetail;

namespace OutlineRenderDetail {
namespace {

// Appends a painter path, closing each subpath when asked to or when it
// ends on its start.
void appendClosed(QPainterPath& outline, const QPainterPath& own, bool closeAll)
{
    QPointF start, last;
    bool open = false;
    auto closeIfDue = [&] {
        if (open && (closeAll || (std::fabs(last.x() - start.x()) <= DataStorage::VPath::eps &&
                                  std::fabs(last.y() - start.y()) <= DataStorage::VPath::eps)))
            outline.closeSubpath();
        open = false;
    };
    for (int i = 0; i < own.elementCount(); ++i) {
        const QPainterPath::Element e = own.elementAt(i);
        if (e.type == QPainterPath::MoveToElement) {
            closeIfDue();
            outline.moveTo(e.x, e.y);
            start = last = QPointF(e.x, e.y);
            open = true;
        } else if (e.type == QPainterPath::LineToElement) {
            outline.lineTo(e.x, e.y);
            last = QPointF(e.x, e.y);
        } else if (e.type == QPainterPath::CurveToElement && i + 2 < own.elementCount()) {
            const QPainterPath::Element c2 = own.elementAt(i + 1), end = own.elementAt(i + 2);
            outline.cubicTo(e.x, e.y, c2.x, c2.y, end.x, end.y);
            last = QPointF(end.x, end.y);
            i += 2;
        }
    }
    closeIfDue();
}

} // namespace
} // namespace OutlineRenderDetail

QPainterPath StrokableOutline(const DataStorage::VPaths& paths)
{
    // A single path, or paths that are all added with winding fill, combine
    // by concatenation: their own paths, closed, give the same shape.
    bool concatenate = paths.size() == 1;
    if (!concatenate) {
        concatenate = true;
        for (const DataStorage::VPath::shared_ptr_t& path : paths)
            if (path && (path->kind() != DataStorage::VPath::Add || !path->isWindingFill()))
                concatenate = false;
    }
    QPainterPath outline;
    if (!concatenate) {
        const QPainterPath& combined = paths.cache().path;
        outline.setFillRule(combined.fillRule());
        OutlineRenderDetail::appendClosed(outline, combined, false);
        return outline;
    }
    outline.setFillRule(paths.size() == 1 && paths.front() ? paths.front()->cache().path.fillRule() : Qt::WindingFill);
    for (const DataStorage::VPath::shared_ptr_t& path : paths)
        if (path)
            OutlineRenderDetail::appendClosed(outline, path->cache().path,
                                              (path->flags() & DataStorage::VPath::Closed) != 0);
    return outline;
}

bool StrokeOutline(const DataStorage::VPaths& paths, QPainterPath& outline)
{
    if (std::none_of(paths.begin(), paths.end(), [](const auto& path) { return path && path->isInitialFill(); }))
        return false;
    DataStorage::VPaths outlined;
    for (const DataStorage::VPath::shared_ptr_t& path : paths) {
        if (!path || path->isInitialFill())
            continue;
        if (outlined.empty() && (path->kind() == DataStorage::VPath::Subtract ||
                                 path->kind() == DataStorage::VPath::Intersect))
            continue;
        outlined.push_back(path);
    }
    outline = StrokableOutline(outlined);
    return true;
}

void ClearAlpha(DataStorage::PixelPlane& plane, const DataStorage::Region& region)
{
    if (region.isEmpty() || !plane.hasChannel(DataStorage::ChannelId::Alpha))
        return;
    DataStorage::DataChannel* alpha = plane.channelForWrite(DataStorage::ChannelId::Alpha);
    const uint8_t zero[8] = {};
    for (const IRect& r : region.rects())
        alpha->fillRect(r, zero);
}

void FillColourChannels(DataStorage::PixelPlane& plane, const QColor& colour, CMM::cProcessing* conversion,
                        const IRect& rect)
{
    DataStorage::PixelPlane pixel(plane.presentChannels(DataStorage::ChannelSet(0x7ffffffeu)), plane.commonType(),
                                  ISize(1, 1), plane.profile());
    const uchar bgra[4] = {uchar(colour.blue()), uchar(colour.green()), uchar(colour.red()), 255};
    if (conversion)
        DataStorage::setDataConverted(pixel, IRect(0, 0, 1, 1), bgra, 4, conversion);
    else
        DataStorage::setData(pixel, IRect(0, 0, 1, 1), bgra, 4, DataStorage::PixelFormat::BGRA8());
    for (int id = 0; id < DataStorage::PixelPlane::kSlots; ++id) {
        if (id == DataStorage::ChannelId::Alpha || !pixel.hasChannel(id))
            continue;
        uint8_t value[8] = {};
        pixel.channel(id)->tileValue(0, value);
        plane.channelForWrite(id)->fillRect(rect, value);
    }
}

void FillColourChannels(DataStorage::PixelPlane& plane, const DataStorage::ColorExchange& colour, const IRect& rect)
{
    const DataStorage::PixelFormat format = plane.pixelFormat(DataStorage::ChannelSet(DataStorage::kColorChannels));
    if (format.count() == 0 || rect.isEmpty())
        return;
    std::vector<uint8_t> pixel(size_t(format.pixelSize()), 0);
    colour.convertTo(format, CMM::profileOf(plane.profile()), pixel.data(), DataStorage::sXFormOptions());
    // Channel by channel, so that the tiles the rectangle covers whole are
    // the one shared tile of their value.
    for (int k = 0; k < format.count(); ++k)
        if (DataStorage::DataChannel* channel = plane.channelForWrite(format.id(k)))
            channel->fillRect(rect, pixel.data() + format.offset(k));
}

bool ConformPlaneFormat(DataStorage::PixelPlane::ptr_t& plane, DataStorage::ChannelSet channels, int elementType,
                        const DataStorage::PixelPlane::ProfilePtr& profile)
{
    if (!plane)
        return false;
    if (plane->commonType() == elementType && plane->presentChannels(DataStorage::ChannelSet(0x3fffeu)) == channels &&
        plane->profile() == profile)
        return false;
    DataStorage::PixelPlane::ptr_t converted(new DataStorage::PixelPlane(channels, elementType, plane->size(), profile));
    if (plane->width() > 0 && plane->height() > 0)
        DataStorage::copyConverted(*converted, *plane, plane->rect(), IPoint(0, 0));
    plane = converted;
    return true;
}

namespace OutlineRenderDetail {
namespace {

bool withinLimits(double right, double bottom)
{
    return right <= DataStorage::kMaxImageSide && bottom <= DataStorage::kMaxImageSide &&
           DataStorage::imageSizeAccepted(int64_t(right), int64_t(bottom));
}

// Where the content lies in the plane: the record framed in plane
// coordinates and the content rectangle from the plane's origin.
struct Placement {
    LayerXForm x;
    bool simple = false;
    bool perspective = false;
    IRect content;
    OutlineDrawn result = OutlineDrawn::Whole;
};

// Places the content, reaching `reach` beyond the outline, in a plane whose
// origin is `origin`; false when nothing is to be drawn (`drawn` says what
// to report). A content past the picture limits is placed only where it
// meets the canvas, in a plane that reaches the canvas's far edges (its
// tiles elsewhere stay the shared clear tile).
bool placeContent(const OutlineRender& job, const ISize& documentSize, double reach, const IPoint& origin,
                  Placement& place, OutlineDrawn& drawn)
{
    drawn = OutlineDrawn::Whole;
    place.simple = LayerXForm::IsIdentity(job.params);
    place.perspective = LayerXForm::HasPerspective(job.params);
    LayerXForm& x = place.x;
    x.params = job.params;
    x.SetFrame(DPoint(job.position.x - origin.x, job.position.y - origin.y),
               DPoint(job.bounds.width(), job.bounds.height()));
    if (!x.Invertible())
        return false;
    DRect area;
    if (place.simple)
        area = DRect(x.frameOrigin.x, x.frameOrigin.y, x.frameOrigin.x + job.bounds.width(),
                     x.frameOrigin.y + job.bounds.height());
    else
        area = x.MapRect(DRect(0, 0, job.bounds.width(), job.bounds.height()));
    if (!finite(area))
        return false;
    const double right = std::ceil(area.right + reach), bottom = std::ceil(area.bottom + reach);
    if (right < 1 || bottom < 1)
        return false;
    if (withinLimits(right, bottom)) {
        place.content = IRect(0, 0, int(right), int(bottom));
        return true;
    }
    // A gradient that spans the layer's covered area would be laid over
    // the drawn part alone.
    if (job.fill->mode == 2 && job.fill->alignWithLayer) {
        qCWarning(logCategory()) << "Vector layer: the drawn area exceeds the picture limits, and its gradient "
                                    "spans all of it; nothing is drawn";
        drawn = OutlineDrawn::Nothing;
        return false;
    }
    const double left = std::max(0.0, -double(origin.x)), top = std::max(0.0, -double(origin.y));
    const double canvasRight = std::min(right, double(documentSize.w) - origin.x);
    const double canvasBottom = std::min(bottom, double(documentSize.h) - origin.y);
    if (!(canvasRight > left) || !(canvasBottom > top)) {
        drawn = OutlineDrawn::OnCanvas;
        return false;
    }
    if (!withinLimits(canvasRight, canvasBottom)) {
        qCWarning(logCategory()) << "Vector layer: the drawn area exceeds the picture limits, even up to the "
                                    "canvas's edges; nothing is drawn";
        drawn = OutlineDrawn::Nothing;
        return false;
    }
    place.content = IRect(int(left), int(top), int(canvasRight), int(canvasBottom));
    place.result = OutlineDrawn::OnCanvas;
    return true;
}

// A plane for the content: made (8-bit BGRA) or detached, its sides on the
// grid, kept while the content shrinks by less than the keep ratio. Returns
// the plane's area outside the content, to be cleared.
DataStorage::Region preparePlane(DataStorage::PixelPlane::ptr_t& plane, const IRect& content)
{
    if (!plane || plane->channelCount() == 0)
        plane = new DataStorage::PixelPlane(DataStorage::ChannelSet(0x201cu), DataStorage::ElementType::UInt8, ISize());
    else
        plane.Detach();
    const int w = content.right, h = content.bottom;
    ISize size(w, h);
    if (plane->width() > w && plane->height() > h &&
        double(plane->width()) * plane->height() < kKeepRatio * double(w) * double(h))
        size = plane->size();
    size = ISize(roundUpToGrid(size.w), roundUpToGrid(size.h));
    if (size != plane->size()) {
        DataStorage::PixelPlane::ptr_t fresh(new DataStorage::PixelPlane(
            plane->presentChannels(DataStorage::ChannelSet(0x7ffffffeu)), plane->commonType(), size, plane->profile()));
        plane = fresh;
    }
    DataStorage::Region toClear(plane->rect());
    toClear.subtract(content);
    return toClear;
}

// The conversion of the scratch image's BGRA samples (sRGB) into the
// plane's format and profile.
DataStorage::ProcessingPtr scratchConversion(const DataStorage::PixelPlane& plane)
{
    CMM::cProfile::ptr_t sourceProfile;
    CMM::cProfile::ptr_t planeProfile = CMM::profileOf(plane.profile());
    const DataStorage::PixelFormat target = plane.pixelFormat(DataStorage::ChannelSet(0x3fffeu));
    return DataStorage::createCMMProcessing(DataStorage::PixelFormat::BGRA8(), sourceProfile, target, planeProfile,
                                            DataStorage::sXFormOptions());
}

QTransform qtransformOf(const DAffineTransform& m)
{
    return QTransform(m.m11, m.m12, m.m13, m.m21, m.m22, m.m23, m.m31, m.m32, m.m33);
}

// Whether the fast path draws the render: a solid fill without a stroke,
// antialiased, into an 8-bit alpha.
bool solidCoverageApplies(const OutlineRender& job, const DataStorage::PixelPlane& plane)
{
    const DataStorage::DataChannel* alpha = plane.channel(DataStorage::ChannelId::Alpha);
    return !job.stroke->Visible() && job.fill->mode == 1 && job.antialias && alpha &&
           alpha->elementType() == DataStorage::ElementType::UInt8;
}

// The fast path: the colour channels take the fill's colour over the whole
// plane, so that every colour tile is the one shared tile of that colour
// (where the alpha is zero the colour shows nowhere), the alpha the
// outline's coverage times the opacity, rasterised in bands on the job
// pool's threads.
void drawSolidCoverage(DataStorage::PixelPlane& plane, const OutlineRender& job, const Placement& place)
{
    FillColourChannels(plane, job.fill->color, plane.rect());
    RasterizeCoverage(FlattenPath(*job.outline, qtransformOf(place.x.matrix)), job.outline->fillRule(),
                      *plane.channelForWrite(DataStorage::ChannelId::Alpha), place.content,
                      float(std::clamp(job.fill->opacity, 0, 100)) / 100.0f);
}

// How the painter draws the outline: the fill's brush, and the stroke's pen
// either with the fill (a centred stroke about the fill's own outline) or
// apart from it, about the stroke's outline and cut to the side it lies on.
struct Painting {
    QBrush brush{Qt::NoBrush};
    QPen pen{Qt::NoPen};
    bool together = true;
    const QPainterPath* strokeOutline = nullptr;
    // The area a stroke inside or outside is cut to (empty: not cut).
    QPainterPath strokeArea;
};

// Masked: the painter draws coverage (white, the fill at its opacity), the
// colours come later in the plane's space.
Painting paintingOf(const OutlineRender& job, bool masked)
{
    const ShapesFill& fill = *job.fill;
    const ShapesStroke& stroke = *job.stroke;
    Painting p;
    if (fill.mode == 1)
        p.brush = QBrush(withOpacity(masked ? QColor(Qt::white) : fill.color.toQColor(), fill.opacity));
    else if (fill.mode == 2)
        p.brush = QBrush(withOpacity(Qt::white, fill.opacity));
    p.strokeOutline = job.strokeOutline ? job.strokeOutline : job.outline;
    if (!stroke.Visible())
        return p;
    const double length = p.strokeOutline->length();
    const QColor colour = masked ? QColor(Qt::white) : withOpacity(stroke.color.toQColor(), stroke.opacity);
    const bool aligned = stroke.alignment == 1 || stroke.alignment == 2;
    p.pen = strokePen(stroke, colour, length, aligned ? 2.0 : 1.0);
    p.together = !masked && !aligned && p.strokeOutline == job.outline;
    if (stroke.alignment == 1) {
        p.strokeArea = *p.strokeOutline;
    } else if (stroke.alignment == 2) {
        // Everything but the shape, far enough around it for the pen.
        const double margin = p.pen.widthF() * 4 + 1;
        QPainterPath around;
        around.addRect(p.strokeOutline->controlPointRect().adjusted(-margin, -margin, margin, margin));
        p.strokeArea = around.subtracted(*p.strokeOutline);
    }
    return p;
}

// Strokes the stroke's outline with the pen, cut to its area.
void strokeCut(QPainter& painter, const Painting& p, bool clipped)
{
    if (p.pen.style() == Qt::NoPen)
        return;
    painter.save();
    if (!p.strokeArea.isEmpty())
        painter.setClipPath(p.strokeArea, clipped ? Qt::IntersectClip : Qt::ReplaceClip);
    painter.strokePath(*p.strokeOutline, p.pen);
    painter.restore();
}

// The general path: the outline painted into the thread's scratch image
// tile by tile and copied into the plane (colour-managed), or, with masks,
// into the fill and stroke masks. Returns the tiles drawn; tiles of an
// empty outline join toClear.
DataStorage::Region paintTiles(DataStorage::PixelPlane& plane, const OutlineRender& job, const Placement& place,
                               const DataStorage::ProcessingPtr& conversion, DataStorage::DataChannel* fillMask,
                               DataStorage::DataChannel* strokeMask, DataStorage::Region& toClear)
{
    const bool masked = fillMask != nullptr;
    const IRect& content = place.content;
    const LayerXForm& x = place.x;
    const int w = content.right, h = content.bottom;
    QImage& scratch = GetScratchImage(QSize(content.width(), content.height()), false);
    const int tileW = std::min(content.width(), scratch.width()), tileH = std::min(content.height(), scratch.height());
    QPainter painter(&scratch);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setRenderHint(QPainter::Antialiasing, job.antialias);
    const Painting p = paintingOf(job, masked);
    painter.setBrush(p.brush);
    painter.setPen(p.together ? p.pen : QPen(Qt::NoPen));

    const QPainterPath& outline = *job.outline;
    const QTransform base = qtransformOf(x.matrix);
    DataStorage::Region drawn;
    for (int ty = content.top; ty < h; ty += tileH) {
        for (int tx = content.left; tx < w; tx += tileW) {
            const IRect tile(tx, ty, std::min(tx + tileW, w), std::min(ty + tileH, h));
            if (outline.isEmpty()) {
                toClear.addRect(tile);
                continue;
            }
            DRect inPath;
            if (place.simple)
                inPath = DRect(tile.left - x.frameOrigin.x, tile.top - x.frameOrigin.y, tile.right - x.frameOrigin.x,
                               tile.bottom - x.frameOrigin.y);
            else
                DAffineTransform::MapRect(x.inverse, DRect(tile.left, tile.top, tile.right, tile.bottom), inPath);
            painter.setTransform(base * QTransform::fromTranslate(-tile.left, -tile.top));
            if (!place.perspective)
                painter.setClipRect(QRectF(std::floor(inPath.left), std::floor(inPath.top),
                                           std::ceil(inPath.right) - std::floor(inPath.left),
                                           std::ceil(inPath.bottom) - std::floor(inPath.top)),
                                    Qt::ReplaceClip);
            else
                painter.setClipping(false);
            ClearPixels32(scratch.bits(), 0, 0, tile.width(), tile.height(), scratch.bytesPerLine());
            painter.drawPath(outline);
            if (!masked) {
                if (!p.together)
                    strokeCut(painter, p, !place.perspective);
                if (conversion)
                    DataStorage::setDataConverted(plane, tile, scratch.constBits(), scratch.bytesPerLine(),
                                                  conversion.get());
                else
                    DataStorage::setData(plane, tile, scratch.constBits(), unsigned(scratch.bytesPerLine()),
                                         DataStorage::PixelFormat::BGRA8());
            } else {
                CopyImageAlpha(*fillMask, scratch, tile, 3, 4);
                if (strokeMask) {
                    ClearPixels32(scratch.bits(), 0, 0, tile.width(), tile.height(), scratch.bytesPerLine());
                    strokeCut(painter, p, !place.perspective);
                    CopyImageAlpha(*strokeMask, scratch, tile, 3, 4);
                }
            }
            drawn.addRect(tile);
        }
    }
    painter.end();
    return drawn;
}

} // namespace
} // namespace OutlineRenderDetail

OutlineDrawn RenderOutline(DataStorage::PixelPlane::ptr_t& plane, const OutlineRender& job, const ISize& documentSize,
                           Buffers& buffers, DataStorage::Region* changed)
{
    const ShapesFill& fill = *job.fill;
    const ShapesStroke& stroke = *job.stroke;
    const double reach = stroke.Visible() ? double(stroke.Extent()) : 0.0;
    const IPoint origin(floorToInt(job.position.x - reach), floorToInt(job.position.y - reach));
    auto clearAll = [&](OutlineDrawn drawn) {
        if (plane && plane->width() > 0 && plane->height() > 0) {
            plane.Detach();
            ClearAlpha(*plane, DataStorage::Region(plane->rect()));
            if (changed)
                *changed = DataStorage::Region(plane->rect());
        }
        return drawn;
    };
    if (!job.outline || job.bounds.isEmpty() || !finite(job.bounds) || (!fill.Visible() && !stroke.Visible()) ||
        !std::isfinite(job.position.x) || !std::isfinite(job.position.y))
        return clearAll(OutlineDrawn::Whole);
    Placement place;
    OutlineDrawn refused = OutlineDrawn::Whole;
    if (!placeContent(job, documentSize, reach, origin, place, refused))
        return clearAll(refused);
    outlineRenderWork.add(uint64_t(place.content.width()) * uint64_t(place.content.height()));

    DataStorage::Region toClear = preparePlane(plane, place.content);
    DataStorage::Region drawn(place.content);
    if (solidCoverageApplies(job, *plane)) {
        drawSolidCoverage(*plane, job, place);
    } else {
        DataStorage::DataChannel* fillMask = nullptr;
        DataStorage::DataChannel* strokeMask = nullptr;
        PrepareFillMasks(stroke, buffers, *plane, fillMask, strokeMask);
        DataStorage::ProcessingPtr conversion;
        if (!fillMask)
            conversion = scratchConversion(*plane);
        drawn = paintTiles(*plane, job, place, conversion, fillMask, strokeMask, toClear);
        if (fillMask)
            FinishFill(documentSize, origin, fill, buffers, strokeMask, *plane, fillMask);
    }
    if (changed) {
        DataStorage::Region all = drawn;
        all.unite(toClear);
        *changed = std::move(all);
    }
    toClear.subtract(drawn);
    ClearAlpha(*plane, toClear);
    return place.result;
}

} // namespace Pelor::Document::Private
