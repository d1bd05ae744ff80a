#include "document/layers/TextLayer.h"

#include "document/core/Coverage.h"

#include "cmm/manager/ManagerXForm.h"
#include "cmm/planes/PlaneConversion.h"
#include "cmm/processing/CMMProcessing.h"
#include "cmm/profile/Profile.h"
#include "datastorage/core/ImageLimits.h"
#include "datastorage/core/Region.h"
#include "datastorage/planes/PixelFormat.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "document/DocumentData.h"
#include "document/core/DocPath.h"
#include "document/core/Log.h"
#include "document/core/ScratchImage.h"
#include "document/effects/BufferManager.h"
#include "document/layers/LayerVisitor.h"
#include "document/layers/OutlineRender.h"
#include "document/layers/platform/TextLayout.h"

#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace Pelor::Document {

namespace TextLayerDetail {
namespace {

constexpr int kGrid = 64;
constexpr double kKeepRatio = 1.6;

int roundUpToGrid(int v)
{
    return int((int64_t(v) + kGrid - 1) / kGrid * kGrid);
}

bool finiteRect(const DRect& r)
{
    return std::isfinite(r.left) && std::isfinite(r.top) && std::isfinite(r.right) && std::isfinite(r.bottom);
}

// Outwards to whole pixels; false beyond the picture limits.
bool outward(const DRect& r, IRect& out)
{
    if (!finiteRect(r))
        return false;
    const double l = std::floor(r.left), t = std::floor(r.top), rr = std::ceil(r.right), b = std::ceil(r.bottom);
    const double limit = DataStorage::kMaxImageSide;
    if (l < -limit || t < -limit || rr > limit || b > limit)
        return false;
    out = IRect(int(l), int(t), int(rr), int(b));
    return true;
}

// Premultiplied ARGB rows into straight ARGB rows.
void unpremultiply(const QImage& from, int fromRow, QImage& to, int toRow, int width, int height)
{
    for (int y = 0; y < height; ++y) {
        const uchar* s = from.constScanLine(fromRow + y);
        uchar* d = to.scanLine(toRow + y);
        for (int x = 0; x < width; ++x, s += 4, d += 4) {
            const uint32_t a = s[3];
            if (a == 255) {
                d[0] = s[0];
                d[1] = s[1];
                d[2] = s[2];
                d[3] = 255;
            } else if (a == 0) {
                d[0] = d[1] = d[2] = d[3] = 0;
            } else {
                const uint32_t f = 16711935u / a;
                d[0] = uchar(std::min<uint32_t>(255, (s[0] * f + 32768u) >> 16));
                d[1] = uchar(std::min<uint32_t>(255, (s[1] * f + 32768u) >> 16));
                d[2] = uchar(std::min<uint32_t>(255, (s[2] * f + 32768u) >> 16));
                d[3] = uchar(a);
            }
        }
    }
}

} // namespace
} // namespace TextLayerDetail

using namespace TextLayerDetail;

TextLayer::sDataHolder::sDataHolder() : paintDevice(1, 1, QImage::Format_Mono), document(new QTextDocument)
{
    paintDevice.setDotsPerMeterX(DotsPerMetre(dpiX));
    paintDevice.setDotsPerMeterY(DotsPerMetre(dpiY));
    document->setIndentWidth(40);
    document->setDocumentMargin(0);
    bindDocument();
    ApplyDefaultTextOption();
}

TextLayer::sDataHolder::sDataHolder(const sDataHolder& other)
    : RefCounted(other), Tagged(other), flag(other.flag), antialias(other.antialias), smoothing(other.smoothing),
      frameWidth(other.frameWidth),
      frameHeight(other.frameHeight), dpiX(other.dpiX), dpiY(other.dpiY), paintDevice(other.paintDevice.copy()),
      document(other.document->clone()), params(other.params), origin(other.origin), warp(other.warp),
      warpOutline(other.warpOutline), warpBounds(other.warpBounds), plane(other.plane)
{
    const bool undo = other.document->isUndoRedoEnabled();
    document->setUndoRedoEnabled(false);
    bindDocument();
    if (!document->isEmpty())
        ApplyDefaultTextOption();
    document->setUndoRedoEnabled(undo);
}

TextLayer::sDataHolder::~sDataHolder()
{
    delete document;
}

void TextLayer::sDataHolder::bindDocument()
{
    document->documentLayout()->setPaintDevice(&paintDevice);
}

void TextLayer::sDataHolder::ApplyDefaultTextOption()
{
    QTextOption option;
    option.setAlignment(Qt::AlignLeft);
    option.setWrapMode(QTextOption::WordWrap);
    option.setTabStopDistance(3500.0 / (dpiX > 0 ? dpiX : kDefaultDpi));
    document->setDefaultTextOption(option);
}

void TextLayer::sDataHolder::SetDPI(double x, double y)
{
    if (x == dpiX && y == dpiY)
        return;
    if (!(x > 0) || !(y > 0) || !std::isfinite(x) || !std::isfinite(y))
        return;
    dpiX = x;
    dpiY = y;
    paintDevice.setDotsPerMeterX(DotsPerMetre(x));
    paintDevice.setDotsPerMeterY(DotsPerMetre(y));
    if (!document->isEmpty()) {
        const bool undo = document->isUndoRedoEnabled();
        document->setUndoRedoEnabled(false);
        bindDocument();
        ApplyDefaultTextOption();
        document->setUndoRedoEnabled(undo);
    } else {
        ApplyDefaultTextOption();
    }
}

QSizeF TextLayer::sDataHolder::UnwarpedSize() const
{
    if (HasFrame())
        return QSizeF(frameWidth, frameHeight);
    return document->size();
}

QSizeF TextLayer::sDataHolder::GetTextSize() const
{
    QSizeF size = UnwarpedSize();
    if (warp.IsActive() && size.width() > 0 && size.height() > 0)
        size = warpBounds.size();
    if (!(size.width() > 0) || !(size.height() > 0))
        return QSizeF(0, 0);
    return QSizeF(std::min(size.width(), kMaxTextSide), std::min(size.height(), kMaxTextSide));
}

LayerXForm TextLayer::sDataHolder::GetXForm(const DPoint& position) const
{
    LayerXForm x;
    x.params = params;
    const QSizeF size = GetTextSize();
    x.SetFrame(position, DPoint(size.width(), size.height()));
    return x;
}

bool TextLayer::sDataHolder::UpdateWarpBounds()
{
    const QRectF before = warpBounds;
    const QSizeF size = UnwarpedSize();
    if (warp.IsActive()) {
        if (size.width() > 0 && size.height() > 0 && std::isfinite(size.width()) && std::isfinite(size.height())) {
            const QRectF frame(0, 0, std::min(size.width(), kMaxTextSide), std::min(size.height(), kMaxTextSide));
            QPainterPath outline;
            outline.setFillRule(Qt::WindingFill);
            outline.addRect(frame);
            WarpTextPath(outline, warp, frame);
            warpOutline = outline;
            warpBounds = outline.boundingRect();
            return warpBounds != before;
        }
        warpOutline = QPainterPath();
        warpBounds = QRectF();
        return !before.isNull();
    }
    if (!before.isEmpty()) {
        warpOutline = QPainterPath();
        warpBounds = QRectF();
        return true;
    }
    return false;
}

DPoint TextLayer::sDataHolder::GetWarpedOrigin() const
{
    if (LayerXForm::IsIdentity(params))
        return DPoint(origin.x + warpBounds.left(), origin.y + warpBounds.top());
    LayerXForm x;
    x.params = params;
    const QSizeF size = UnwarpedSize();
    x.SetFrame(origin, DPoint(size.width(), size.height()));
    const DRect mapped =
        x.MapRect(DRect(warpBounds.left(), warpBounds.top(), warpBounds.right(), warpBounds.bottom()));
    return DPoint(mapped.left, mapped.top);
}

QRectF TextLayer::sDataHolder::WarpRect(const QRectF& rect) const
{
    const QSizeF size = UnwarpedSize();
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    path.addRect(rect);
    WarpTextPath(path, warp, QRectF(0, 0, size.width(), size.height()));
    return path.boundingRect();
}

TextLayer::sDataHolder::Warper TextLayer::sDataHolder::CreateWarper() const
{
    const sTextWarp record = warp;
    const QSizeF size = UnwarpedSize();
    const QRectF frame(0, 0, size.width(), size.height());
    const QPointF shift = warpBounds.topLeft();
    return [record, frame, shift](QPainter*, QPainterPath& path) {
        WarpTextPath(path, record, frame);
        path.translate(-shift);
    };
}

void TextLayer::sDataHolder::Render(const DataStorage::Region& region,
                                    const QAbstractTextDocumentLayout::PaintContext& context,
                                    DataStorage::Region* changed, const ISize* page)
{
    (void)context;
    auto clearAll = [&] {
        if (plane && plane->width() > 0 && plane->height() > 0) {
            plane.Detach();
            Private::ClearAlpha(*plane, DataStorage::Region(plane->rect()));
            if (changed)
                *changed = DataStorage::Region(plane->rect());
        }
    };
    const QSizeF docSize = document->size();
    if (!(docSize.width() > 0) || !(docSize.height() > 0)) {
        clearAll();
        return;
    }
    const bool warped = warp.IsActive();
    const bool identity = LayerXForm::IsIdentity(params);
    const DPoint position = warped ? GetWarpedOrigin() : origin;
    if (!std::isfinite(position.x) || !std::isfinite(position.y)) {
        clearAll();
        return;
    }
    const DPoint fraction(position.x - std::floor(position.x), position.y - std::floor(position.y));
    const QSizeF size = GetTextSize();
    if (size.isEmpty()) {
        clearAll();
        return;
    }
    LayerXForm x;
    x.params = params;
    x.SetFrame(fraction, DPoint(size.width(), size.height()));
    if (!x.Invertible()) {
        clearAll();
        return;
    }
    IRect textBounds;
    bool placed;
    if (identity) {
        placed = outward(DRect(fraction.x, fraction.y, fraction.x + size.width(), fraction.y + size.height()), textBounds);
    } else {
        placed = outward(x.MapRect(DRect(0, 0, size.width(), size.height())), textBounds);
        textBounds.left = std::max(textBounds.left, 0);
        textBounds.top = std::max(textBounds.top, 0);
    }
    if (!placed || textBounds.isEmpty() || !DataStorage::imageSizeAccepted(textBounds.right, textBounds.bottom)) {
        if (!placed)
            qCWarning(logCategory()) << "Text layer: the drawn area exceeds the picture limits";
        clearAll();
        return;
    }
    const QSizeF unwarped = UnwarpedSize();
    const QSizeF frameLimit(std::ceil(std::min(unwarped.width(), kMaxTextSide)),
                            std::ceil(std::min(unwarped.height(), kMaxTextSide)));

    if (!plane || plane->channelCount() == 0)
        plane = new DataStorage::PixelPlane(DataStorage::ChannelSet(0x201cu), DataStorage::ElementType::UInt8, ISize());
    else
        plane.Detach();
    DataStorage::Region stale(plane->rect());
    stale.subtract(textBounds);

    IRect update;
    if (region.isEmpty()) {
        update = textBounds;
    } else {
        const IRect b = region.boundingRect();
        DRect r(b.left, b.top, b.right, b.bottom);
        if (warped) {
            const QRectF w = WarpRect(QRectF(r.left, r.top, r.right - r.left, r.bottom - r.top))
                                 .translated(-warpBounds.topLeft());
            r = DRect(w.left(), w.top(), w.right(), w.bottom());
        }
        if (!identity)
            r = x.MapRect(r);
        IRect o;
        if (!outward(r, o))
            o = textBounds;
        update = o.intersected(textBounds);
    }
    if (page) {
        // The plane lies at the position's whole pixel.
        const auto side = [](double v) { return int(std::clamp(v, -1e9, 1e9)); };
        const double atX = std::floor(position.x), atY = std::floor(position.y);
        update = update.intersected(
            IRect(side(-1 - atX), side(-1 - atY), side(page->w + 1 - atX), side(page->h + 1 - atY)));
    }
    if (update.isEmpty())
        return;

    int band = 0;
    if (!region.isEmpty() && antialias && update.top > 0) {
        const QTextBlock first = document->begin();
        if (first.isValid() && first.layout() && first.layout()->lineCount() > 0)
            band = int(first.layout()->lineAt(0).height());
    }

    CMM::cProfile::ptr_t sourceProfile;
    CMM::cProfile::ptr_t planeProfile = CMM::profileOf(plane->profile());
    const DataStorage::ProcessingPtr conversion = DataStorage::createCMMProcessing(
        DataStorage::PixelFormat::BGRA8(), sourceProfile, plane->pixelFormat(DataStorage::ChannelSet(0x3fffeu)),
        planeProfile, DataStorage::sXFormOptions());

    // The plane: the text's extent, kept while it shrinks by less than the
    // area ratio, bounded by the frame's extent.
    ISize wanted(textBounds.right, textBounds.bottom);
    ISize sizeNow = plane->size();
    ISize target = wanted;
    if (plane->width() > 0 && plane->height() > 0) {
        if (!HasFrame() || warped) {
            if (wanted.w < sizeNow.w && wanted.h < sizeNow.h &&
                double(sizeNow.w) * sizeNow.h / (double(wanted.w) * wanted.h) < kKeepRatio)
                target = sizeNow;
        } else {
            IRect bound(0, 0, int(frameLimit.width()), int(frameLimit.height()));
            if (!identity && !outward(x.MapRect(DRect(0, 0, frameWidth, frameHeight)), bound))
                bound = IRect(0, 0, wanted.w, wanted.h);
            target = ISize(std::max(wanted.w, std::min(sizeNow.w, bound.right)),
                           std::max(wanted.h, std::min(sizeNow.h, bound.bottom)));
        }
    }
    target = ISize(roundUpToGrid(target.w), roundUpToGrid(target.h));
    if (target != sizeNow) {
        DataStorage::PixelPlane::ptr_t fresh(new DataStorage::PixelPlane(
            plane->presentChannels(DataStorage::ChannelSet(0x7ffffffeu)), plane->commonType(), target, plane->profile()));
        DataStorage::Region keep(plane->rect());
        keep.subtract(update);
        keep.subtract(stale);
        for (const IRect& r : keep.rects())
            DataStorage::copyConverted(*fresh, *plane, r, IPoint(r.left, r.top));
        plane = fresh;
        stale = DataStorage::Region(plane->rect());
        stale.subtract(textBounds);
    }

    // Text in one solid colour, unwarped and not clipped to its frame: the
    // colour channels take the colour, the alpha the outlines' coverage,
    // rasterised in bands on the job pool's threads.
    {
        const DataStorage::DataChannel* alpha = plane->channel(DataStorage::ChannelId::Alpha);
        TextDocumentGlyphs glyphs;
        const bool clipped =
            HasFrame() && (document->size().width() > frameWidth || document->size().height() > frameHeight);
        if (!warped && antialias && !clipped && alpha && alpha->elementType() == DataStorage::ElementType::UInt8 &&
            CollectTextDocumentGlyphs(document, glyphs)) {
            const QColor colour = glyphs.colour;
            Private::FillColourChannels(*plane, colour, conversion.get(), update);
            const QTransform placing(x.matrix.m11, x.matrix.m12, x.matrix.m13, x.matrix.m21, x.matrix.m22,
                                     x.matrix.m23, x.matrix.m31, x.matrix.m32, x.matrix.m33);
            // Each distinct glyph is cut into lines once; the glyphs are its
            // lines moved to their places (mapped point by point when the
            // text is transformed). Glyphs that fall wholly outside the
            // update area are left out (under an affine placing, whose
            // mapped box holds the mapped glyph), so that the work and the
            // memory follow the area drawn, not the length of the text.
            std::vector<QList<QPolygonF>> cut;
            std::vector<QRectF> boxes;
            cut.reserve(glyphs.shapes.size());
            boxes.reserve(glyphs.shapes.size());
            for (const QPainterPath& shape : glyphs.shapes) {
                cut.push_back(Private::FlattenPath(shape, QTransform()));
                boxes.push_back(shape.boundingRect());
            }
            const bool moveOnly = placing.type() <= QTransform::TxTranslate;
            const bool affine = placing.type() <= QTransform::TxShear;
            const QRectF area(update.left - 1, update.top - 1, update.width() + 2, update.height() + 2);
            QList<QPolygonF> polygons = Private::FlattenPath(glyphs.decorations, placing);
            for (const auto& [index, at] : glyphs.placed) {
                if (affine && !placing.mapRect(boxes[size_t(index)].translated(at)).intersects(area))
                    continue;
                for (const QPolygonF& piece : cut[size_t(index)]) {
                    QPolygonF p(piece.size());
                    if (moveOnly) {
                        const QPointF d = at + QPointF(placing.dx(), placing.dy());
                        for (int k = 0; k < piece.size(); ++k)
                            p[k] = piece[k] + d;
                    } else {
                        for (int k = 0; k < piece.size(); ++k)
                            p[k] = placing.map(piece[k] + at);
                    }
                    polygons.append(std::move(p));
                }
            }
            Private::RasterizeCoverage(polygons, Qt::WindingFill,
                                       *plane->channelForWrite(DataStorage::ChannelId::Alpha), update,
                                       float(colour.alphaF()));
            if (changed) {
                DataStorage::Region all(update);
                all.unite(stale);
                *changed = std::move(all);
            }
            stale.subtract(update);
            Private::ClearAlpha(*plane, stale);
            return;
        }
    }

    const QSize drawSize(update.width(), update.height() + band);
    QImage& drawing = Private::GetScratchImage(drawSize, true);
    QImage& result = Private::GetScratchImage(drawSize, false);
    const int tileW = std::min(update.width(), drawing.width());
    const int tileH = std::min(update.height(), std::max(1, drawing.height() - band));
    drawing.setDotsPerMeterX(paintDevice.dotsPerMeterX());
    drawing.setDotsPerMeterY(paintDevice.dotsPerMeterY());

    QPainter painter(&drawing);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setRenderHint(QPainter::Antialiasing, antialias);
    painter.setRenderHint(QPainter::TextAntialiasing, antialias);

    QPainterPath clipPath;
    Warper warper;
    if (warped) {
        clipPath = warpOutline.translated(-warpBounds.topLeft());
        warper = CreateWarper();
    }
    const int tilesX = (update.width() + tileW - 1) / tileW, tilesY = (update.height() + tileH - 1) / tileH;
    // A page-bound render draws as the whole text's tiles do (placed at its
    // fraction of a pixel), so that the page shows the same pixels.
    const bool simple = tilesX == 1 && tilesY == 1 && identity && !warped && !page;
    const bool clipToFrame =
        HasFrame() && (document->size().width() > frameWidth || document->size().height() > frameHeight);
    const QTransform base(x.matrix.m11, x.matrix.m12, x.matrix.m13, x.matrix.m21, x.matrix.m22, x.matrix.m23,
                          x.matrix.m31, x.matrix.m32, x.matrix.m33);

    DataStorage::Region drawn;
    for (int ty = update.top; ty < update.bottom; ty += tileH) {
        for (int tx = update.left; tx < update.right; tx += tileW) {
            const IRect tile(tx, ty, std::min(tx + tileW, update.right), std::min(ty + tileH, update.bottom));
            QRectF textClip;
            if (simple) {
                painter.setTransform(QTransform::fromTranslate(-tile.left, band - tile.top));
                painter.setClipping(false);
            } else {
                DRect inText;
                if (identity)
                    inText = DRect(tile.left + x.inverse.m31, tile.top + x.inverse.m32, tile.right + x.inverse.m31,
                                   tile.bottom + x.inverse.m32);
                else
                    DAffineTransform::MapRect(x.inverse, DRect(tile.left, tile.top, tile.right, tile.bottom), inText);
                QRectF textRect(inText.left, inText.top, inText.right - inText.left, inText.bottom - inText.top);
                if (warped && !textRect.isEmpty()) {
                    if (!clipPath.intersects(textRect)) {
                        textRect = QRectF();
                    } else {
                        bool any = false;
                        double l = 0, t = 0, r = 0, b = 0;
                        const QRectF frame(0, 0, unwarped.width(), unwarped.height());
                        for (int gy = 0; gy <= 6; ++gy)
                            for (int gx = 0; gx <= 6; ++gx) {
                                const QPointF at(textRect.left() + textRect.width() * gx / 6 + warpBounds.left(),
                                                 textRect.top() + textRect.height() * gy / 6 + warpBounds.top());
                                const QPointF back = UnwarpTextPoint(at, warp, frame);
                                if (back == QPointF(-1, -1))
                                    continue;
                                if (!any) {
                                    l = back.x();
                                    t = back.y();
                                    r = std::nextafter(back.x(), HUGE_VAL);
                                    b = std::nextafter(back.y(), HUGE_VAL);
                                    any = true;
                                } else {
                                    l = std::min(l, back.x());
                                    t = std::min(t, back.y());
                                    r = std::max(r, std::nextafter(back.x(), HUGE_VAL));
                                    b = std::max(b, std::nextafter(back.y(), HUGE_VAL));
                                }
                            }
                        textRect = any ? QRectF(QPointF(l, t), QPointF(r, b)) : QRectF();
                    }
                }
                if (!textRect.isEmpty())
                    textRect = textRect.intersected(QRectF(0, 0, frameLimit.width(), frameLimit.height()));
                if (textRect.isEmpty()) {
                    stale.addRect(tile);
                    continue;
                }
                if (!warped)
                    textClip = QRectF(QPointF(std::floor(textRect.left()), std::floor(textRect.top())),
                                      QPointF(std::ceil(textRect.right()), std::ceil(textRect.bottom())));
                painter.setTransform(base * QTransform::fromTranslate(-tile.left, band - tile.top));
                if (clipToFrame) {
                    if (warped)
                        painter.setClipPath(clipPath, Qt::ReplaceClip);
                    else if (!LayerXForm::HasPerspective(params))
                        painter.setClipRect(textClip, Qt::ReplaceClip);
                } else {
                    painter.setClipping(false);
                }
            }
            const int w = tile.width(), h = tile.height();
            Private::ClearPixels32(drawing.bits(), 0, 0, w, h + band, drawing.bytesPerLine());
            DrawTextDocument(&painter, document, textClip, warper);
            unpremultiply(drawing, band, result, band, w, h);
            const uchar* rows = result.constScanLine(band);
            if (conversion)
                DataStorage::setDataConverted(*plane, tile, rows, result.bytesPerLine(), conversion.get());
            else
                DataStorage::setData(*plane, tile, rows, unsigned(result.bytesPerLine()),
                                     DataStorage::PixelFormat::BGRA8());
            drawn.addRect(tile);
        }
    }
    painter.end();
    if (changed) {
        DataStorage::Region all = drawn;
        all.unite(stale);
        *changed = std::move(all);
    }
    stale.subtract(drawn);
    Private::ClearAlpha(*plane, stale);
}

void TextLayer::sDataHolder::RenderLoaded(const ISize& page, DataStorage::Region* changed)
{
    const QSizeF size = GetTextSize();
    const DRect placed = GetXForm(origin).MapRect(DRect(0, 0, size.width(), size.height()));
    const double area = (placed.right - placed.left) * (placed.bottom - placed.top);
    const bool whole = area <= std::max(4.0 * double(page.w) * double(page.h), double(1 << 20));
    Render(DataStorage::Region(), QAbstractTextDocumentLayout::PaintContext(), changed, whole ? nullptr : &page);
}

TextLayer::TextLayer()
{
    setObjectName(QStringLiteral("TextLayer"));
}

TextLayer::~TextLayer() = default;

void TextLayer::SetData(const sDataHolder::ptr_t& data)
{
    m_data = data;
    Invalidate();
}

TextLayer::sDataHolder::ptr_t& TextLayer::GetDataRW()
{
    Invalidate();
    return m_data;
}

LayerXForm TextLayer::GetXForm() const
{
    return m_data ? m_data->GetXForm(Layer::Offset()) : LayerXForm();
}

void TextLayer::Offset(const DPoint& delta, const ISize&, Buffers*)
{
    if (!m_data)
        return;
    sDataHolder& data = *m_data.Detach();
    data.origin = data.origin + delta;
    SetPosition(Layer::Offset().x + delta.x, Layer::Offset().y + delta.y);
}

void TextLayer::Transform(const Layer& source, const LayerXForm& xform, const ISize&, Buffers* buffers, int,
                          DataStorage::ProgressData*)
{
    if (!(xform.frameSize.x > 0) || !(xform.frameSize.y > 0))
        return;
    const auto* from = qobject_cast<const TextLayer*>(&source);
    if (!from || !from->m_data)
        return;
    const sDataHolder::ptr_t sourceData = from->m_data;
    const LayerXForm s = sourceData->GetXForm(from->Layer::Offset());
    const QSizeF sourceSize = sourceData->GetTextSize();
    Invalidate();
    if (m_data.get() != sourceData.get())
        m_data = sourceData;
    sDataHolder& data = *m_data.Detach();
    const int* direct = buffers ? buffers->GetArray<int>(QStringLiteral("DirectXForm"), 1, false) : nullptr;
    const bool setting = direct && *direct != 0;
    const DAffineTransform matrix =
        setting ? xform.matrix
                : LayerXForm::Multiply(
                      LayerXForm::Multiply(s.matrix, LayerXForm::Translation(-xform.frameOrigin.x, -xform.frameOrigin.y)),
                      xform.matrix);
    DRect r;
    DAffineTransform::MapRect(matrix, DRect(0, 0, sourceSize.width(), sourceSize.height()), r);
    if (r.left != Layer::Offset().x || r.top != Layer::Offset().y)
        SetPosition(r.left, r.top);
    if (!data.warp.IsActive()) {
        data.origin = DPoint(r.left, r.top);
    } else {
        const QSizeF unwarped = data.UnwarpedSize();
        DRect o;
        DAffineTransform::MapRect(matrix,
                                  DRect(-data.warpBounds.left(), -data.warpBounds.top(),
                                        unwarped.width() - data.warpBounds.left(),
                                        unwarped.height() - data.warpBounds.top()),
                                  o);
        data.origin = DPoint(o.left, o.top);
    }
    const DPoint centre(sourceSize.width() / 2, sourceSize.height() / 2);
    auto recentred = [&] {
        DocPath::MatrixParams p;
        if (DocPath::DecomposeMatrix(LayerXForm::Multiply(LayerXForm::Translation(centre.x, centre.y), matrix), p))
            data.params = {float(p.angle), p.scaleX, p.scaleY, p.shearX, p.shearY, p.perspectiveX, p.perspectiveY};
    };
    if (!setting) {
        if (LayerXForm::HasUnitScaleNoShear(xform.params) && !LayerXForm::HasPerspective(xform.params)) {
            data.params = sourceData->params;
            data.params.angle = sourceData->params.angle + xform.params.angle;
        } else {
            recentred();
        }
    } else if (LayerXForm::HasPerspective(xform.params) && (xform.pivot.x != centre.x || xform.pivot.y != centre.y)) {
        recentred();
    } else {
        data.params = xform.params;
    }
    data.Render(DataStorage::Region(), QAbstractTextDocumentLayout::PaintContext(), nullptr);
    Invalidate();
}

void TextLayer::UpdateBounds(const IRect* dirty)
{
    const bool usable = m_data && m_data->plane && m_data->plane->width() > 0 && m_data->plane->height() > 0;
    UpdateBoundsFromChannel(usable ? m_data->plane->channel(DataStorage::ChannelId::Alpha) : nullptr, dirty);
}

const DataStorage::PixelPlane::ptr_t& TextLayer::GetPlane() const
{
    return m_data && m_data->plane ? m_data->plane : Layer::GetPlane();
}

void TextLayer::UpdateThumbnail(const DocumentData& document, int flags)
{
    Layer::UpdateThumbnail(document, flags);
    if ((flags & 0x1) || !m_data || !m_data->plane)
        return;
    DataStorage::PixelPlane::ptr_t plane = m_data->plane;
    if (Private::ConformPlaneFormat(plane, document.Channels(), document.ColorType(), document.Profile()))
        m_data.Detach()->plane = plane;
}

void TextLayer::Accept(LayerVisitor& visitor)
{
    visitor.VisitTextLayer(*this);
}

} // namespace Pelor::Document
