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

QPen strokePen(const ShapesStroke& stroke, const QColor& colour, double outlineLength)
{
    QPen pen(colour);
    pen.setStyle(Qt::PenStyle(std::clamp(stroke.style, 0, 6)));
    pen.setCapStyle(Qt::PenCapStyle(stroke.capStyle & 0x30));
    const bool svgMiter = stroke.joinStyle == ShapesStroke::kSvgMiterJoin;
    pen.setJoinStyle(svgMiter ? Qt::SvgMiterJoin : Qt::PenJoinStyle(stroke.joinStyle & 0xc0));
    pen.setWidthF(std::max(1, stroke.width));
    pen.setMiterLimit(svgMiter ? std::max(1.0, double(stroke.miterLimit)) : 2.0);
    if (stroke.style == 6) {
        QVector<qreal> pattern;
        for (float d : stroke.dashes)
            pattern.push_back(std::isfinite(d) && d > 0 ? qreal(d) : qreal(1));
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

void ClearAlpha(DataStorage::PixelPlane& plane, const DataStorage::Region& region)
{
    if (region.isEmpty() || !plane.hasChannel(DataStorage::ChannelId::Alpha))
        return;
    DataStorage::DataChannel* alpha = plane.channelForWrite(DataStorage::ChannelId::Alpha);
    const uint8_t zero[8] = {};
    for (const IRect& r : region.rects())
        alpha->fillRect(r, zero);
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

} // namespace
} // namespace OutlineRenderDetail

OutlineDrawn RenderOutline(DataStorage::PixelPlane::ptr_t& plane, const OutlineRender& job, const ISize& documentSize,
                           Buffers& buffers, DataStorage::Region* changed)
{
    const ShapesFill& fill = *job.fill;
    const ShapesStroke& stroke = *job.stroke;
    const bool hasStroke = stroke.Visible();
    const double a = hasStroke ? double(stroke.Extent()) : 0.0;
    const IPoint origin(floorToInt(job.position.x - a), floorToInt(job.position.y - a));
    auto clearAll = [&](OutlineDrawn drawn = OutlineDrawn::Whole) {
        if (plane && plane->width() > 0 && plane->height() > 0) {
            plane.Detach();
            ClearAlpha(*plane, DataStorage::Region(plane->rect()));
            if (changed)
                *changed = DataStorage::Region(plane->rect());
        }
        return drawn;
    };
    if (!job.outline || job.bounds.isEmpty() || !finite(job.bounds) || (!fill.Visible() && !hasStroke) ||
        !std::isfinite(job.position.x) || !std::isfinite(job.position.y))
        return clearAll();

    const bool simple = LayerXForm::IsIdentity(job.params);
    const bool perspective = LayerXForm::HasPerspective(job.params);
    LayerXForm x;
    x.params = job.params;
    x.SetFrame(DPoint(job.position.x - origin.x, job.position.y - origin.y),
               DPoint(job.bounds.width(), job.bounds.height()));
    if (!x.Invertible())
        return clearAll();
    DRect area;
    if (simple)
        area = DRect(x.frameOrigin.x, x.frameOrigin.y, x.frameOrigin.x + job.bounds.width(),
                     x.frameOrigin.y + job.bounds.height());
    else
        area = x.MapRect(DRect(0, 0, job.bounds.width(), job.bounds.height()));
    if (!finite(area))
        return clearAll();
    const double right = std::ceil(area.right + a), bottom = std::ceil(area.bottom + a);
    if (right < 1 || bottom < 1)
        return clearAll();
    // The content, from the plane's origin; a content past the picture
    // limits only where it meets the canvas, in a plane that reaches the
    // canvas's far edges (its tiles elsewhere stay the shared clear tile).
    IRect content;
    OutlineDrawn result = OutlineDrawn::Whole;
    if (withinLimits(right, bottom)) {
        content = IRect(0, 0, int(right), int(bottom));
    } else {
        // A gradient that spans the layer's covered area would be laid over
        // the drawn part alone.
        if (fill.mode == 2 && fill.alignWithLayer) {
            qCWarning(logCategory()) << "Vector layer: the drawn area exceeds the picture limits, and its gradient "
                                        "spans all of it; nothing is drawn";
            return clearAll(OutlineDrawn::Nothing);
        }
        const double left = std::max(0.0, -double(origin.x)), top = std::max(0.0, -double(origin.y));
        const double canvasRight = std::min(right, double(documentSize.w) - origin.x);
        const double canvasBottom = std::min(bottom, double(documentSize.h) - origin.y);
        if (!(canvasRight > left) || !(canvasBottom > top))
            return clearAll(OutlineDrawn::OnCanvas);
        if (!withinLimits(canvasRight, canvasBottom)) {
            qCWarning(logCategory()) << "Vector layer: the drawn area exceeds the picture limits, even up to the "
                                        "canvas's edges; nothing is drawn";
            return clearAll(OutlineDrawn::Nothing);
        }
        content = IRect(int(left), int(top), int(canvasRight), int(canvasBottom));
        result = OutlineDrawn::OnCanvas;
    }
    const int w = content.right, h = content.bottom;

    if (!plane || plane->channelCount() == 0)
        plane = new DataStorage::PixelPlane(DataStorage::ChannelSet(0x201cu), DataStorage::ElementType::UInt8, ISize());
    else
        plane.Detach();
    DataStorage::Region toClear(plane->rect());
    toClear.subtract(content);
    ISize size(w, h);
    if (plane->width() > w && plane->height() > h &&
        double(plane->width()) * plane->height() < kKeepRatio * double(w) * double(h))
        size = plane->size();
    size = ISize(roundUpToGrid(size.w), roundUpToGrid(size.h));
    if (size != plane->size()) {
        DataStorage::PixelPlane::ptr_t fresh(new DataStorage::PixelPlane(
            plane->presentChannels(DataStorage::ChannelSet(0x7ffffffeu)), plane->commonType(), size, plane->profile()));
        plane = fresh;
        toClear = DataStorage::Region(plane->rect());
        toClear.subtract(content);
    }

    DataStorage::DataChannel* fillMask = nullptr;
    DataStorage::DataChannel* strokeMask = nullptr;
    PrepareGradientFill(fill, stroke, buffers, *plane, fillMask, strokeMask);
    const bool gradient = fillMask != nullptr;

    DataStorage::ProcessingPtr conversion;
    if (!gradient) {
        CMM::cProfile::ptr_t sourceProfile;
        CMM::cProfile::ptr_t planeProfile = CMM::profileOf(plane->profile());
        const DataStorage::PixelFormat target = plane->pixelFormat(DataStorage::ChannelSet(0x3fffeu));
        conversion = DataStorage::createCMMProcessing(DataStorage::PixelFormat::BGRA8(), sourceProfile, target,
                                                      planeProfile, DataStorage::sXFormOptions());
    }


    // A solid fill without a stroke: the colour channels take the fill's
    // colour over the whole plane, so that every colour tile is the one
    // shared tile of that colour (where the alpha is zero the colour shows
    // nowhere), the alpha the outline's coverage times the opacity,
    // rasterised in bands on the job pool's threads.
    const DataStorage::DataChannel* alphaChannel = plane->channel(DataStorage::ChannelId::Alpha);
    if (!gradient && !hasStroke && fill.mode == 1 && job.antialias && alphaChannel &&
        alphaChannel->elementType() == DataStorage::ElementType::UInt8) {
        DataStorage::PixelPlane pixel(plane->presentChannels(DataStorage::ChannelSet(0x7ffffffeu)), plane->commonType(),
                                      ISize(1, 1), plane->profile());
        const QColor c = fill.color.toQColor();
        const uchar bgra[4] = {uchar(c.blue()), uchar(c.green()), uchar(c.red()), 255};
        if (conversion)
            DataStorage::setDataConverted(pixel, IRect(0, 0, 1, 1), bgra, 4, conversion.get());
        else
            DataStorage::setData(pixel, IRect(0, 0, 1, 1), bgra, 4, DataStorage::PixelFormat::BGRA8());
        for (int id = 0; id < DataStorage::PixelPlane::kSlots; ++id) {
            if (id == DataStorage::ChannelId::Alpha || !pixel.hasChannel(id))
                continue;
            uint8_t value[8] = {};
            pixel.channel(id)->tileValue(0, value);
            plane->channelForWrite(id)->fillRect(plane->rect(), value);
        }
        const DAffineTransform& m = x.matrix;
        const QTransform placing(m.m11, m.m12, m.m13, m.m21, m.m22, m.m23, m.m31, m.m32, m.m33);
        RasterizeCoverage(FlattenPath(*job.outline, placing), job.outline->fillRule(),
                          *plane->channelForWrite(DataStorage::ChannelId::Alpha), content,
                          float(std::clamp(fill.opacity, 0, 100)) / 100.0f);
        if (changed) {
            DataStorage::Region all(content);
            all.unite(toClear);
            *changed = std::move(all);
        }
        toClear.subtract(content);
        ClearAlpha(*plane, toClear);
        return result;
    }

    QImage& scratch = GetScratchImage(QSize(content.width(), content.height()), false);
    const int tileW = std::min(content.width(), scratch.width()), tileH = std::min(content.height(), scratch.height());
    QPainter painter(&scratch);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setRenderHint(QPainter::Antialiasing, job.antialias);
    QBrush brush(Qt::NoBrush);
    if (fill.mode == 1)
        brush = QBrush(withOpacity(fill.color.toQColor(), fill.opacity));
    else if (fill.mode == 2)
        brush = QBrush(withOpacity(Qt::white, fill.opacity));
    painter.setBrush(brush);
    QPen whitePen;
    if (hasStroke) {
        const double length = job.outline->length();
        if (gradient) {
            whitePen = strokePen(stroke, Qt::white, length);
            painter.setPen(Qt::NoPen);
        } else {
            painter.setPen(strokePen(stroke, withOpacity(stroke.color.toQColor(), stroke.opacity), length));
        }
    } else {
        painter.setPen(Qt::NoPen);
    }

    const QPainterPath& outline = *job.outline;
    const DAffineTransform& m = x.matrix;
    const QTransform base(m.m11, m.m12, m.m13, m.m21, m.m22, m.m23, m.m31, m.m32, m.m33);
    DataStorage::Region drawn;
    for (int ty = content.top; ty < h; ty += tileH) {
        for (int tx = content.left; tx < w; tx += tileW) {
            const IRect tile(tx, ty, std::min(tx + tileW, w), std::min(ty + tileH, h));
            if (outline.isEmpty()) {
                toClear.addRect(tile);
                continue;
            }
            DRect inPath;
            if (simple)
                inPath = DRect(tile.left - x.frameOrigin.x, tile.top - x.frameOrigin.y, tile.right - x.frameOrigin.x,
                               tile.bottom - x.frameOrigin.y);
            else
                DAffineTransform::MapRect(x.inverse, DRect(tile.left, tile.top, tile.right, tile.bottom), inPath);
            painter.setTransform(base * QTransform::fromTranslate(-tile.left, -tile.top));
            if (!perspective)
                painter.setClipRect(QRectF(std::floor(inPath.left), std::floor(inPath.top),
                                           std::ceil(inPath.right) - std::floor(inPath.left),
                                           std::ceil(inPath.bottom) - std::floor(inPath.top)),
                                    Qt::ReplaceClip);
            else
                painter.setClipping(false);
            ClearPixels32(scratch.bits(), 0, 0, tile.width(), tile.height(), scratch.bytesPerLine());
            painter.drawPath(outline);
            if (!gradient) {
                if (conversion)
                    DataStorage::setDataConverted(*plane, tile, scratch.constBits(), scratch.bytesPerLine(),
                                                  conversion.get());
                else
                    DataStorage::setData(*plane, tile, scratch.constBits(), unsigned(scratch.bytesPerLine()),
                                         DataStorage::PixelFormat::BGRA8());
            } else {
                CopyImageAlpha(*fillMask, scratch, tile, 3, 4);
                if (strokeMask) {
                    ClearPixels32(scratch.bits(), 0, 0, tile.width(), tile.height(), scratch.bytesPerLine());
                    painter.strokePath(outline, whitePen);
                    CopyImageAlpha(*strokeMask, scratch, tile, 3, 4);
                }
            }
            drawn.addRect(tile);
        }
    }
    painter.end();
    if (gradient)
        FinishGradientFill(documentSize, origin, fill, buffers, strokeMask, *plane, fillMask);
    if (changed) {
        DataStorage::Region all = drawn;
        all.unite(toClear);
        *changed = std::move(all);
    }
    toClear.subtract(drawn);
    ClearAlpha(*plane, toClear);
    return result;
}

} // namespace Pelor::Document::Private
