/*
 * Turns a line of text into glyph outlines, sets them along the first polyline of a path and
 * renders the result into the record's plane. The record holds the content; a cache object kept in
 * the buffer manager holds the glyphs, the polyline and the placed outline, and follows one record
 * at a time by its tag. UpdateCache compares record and cache and sets dirty bits: 1 for the text
 * layout, 2 for the placement. sync then runs LayoutText before PlaceGlyphs and copies size and
 * position back to the record. UpdateLayout builds on that: it places the layer and renders when
 * the record needs it.
 */
#include "document/layers/TextOnPathLayer.h"
#include "document/layers/ui/ShapesLayerUI.h"

#include "datastorage/core/Region.h"
#include "datastorage/paths/VPath.h"
#include "document/DocumentData.h"
#include "document/effects/BufferManager.h"
#include "document/layers/LayerVisitor.h"
#include "document/layers/OutlineRender.h"

#include <QFont>
#include <QFontMetricsF>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace Pelor::Document {

namespace TextOnPathDetail {
namespace {

constexpr double kTextPathEps = double(1e-6f);
// Shorter pieces of the polyline are not used to derive a direction in PointAtDistance, where
// dividing by a tiny length would give an erratic angle.
constexpr double kMinSegment = double(0.001f);
constexpr double kMaxFraction = 1000.0;

// Makes a window fraction usable for arithmetic. A NaN let through would differ from itself in
// UpdateCache and mark the placement dirty on each call; the clamp bounds the window. A value
// outside 0 to 1, such as 1.5, is kept.
double sane(double fraction, double fallback)
{
    if (!std::isfinite(fraction))
        return fallback;
    return std::clamp(fraction, -kMaxFraction, kMaxFraction);
}

// Flattens the path's first subpath and maps the points by the path's own transform, so the result
// is in transformed path coordinates. Further subpaths are ignored. An absent or empty path gives
// no points, which PlaceGlyphs takes as text without a path.
std::vector<DPoint> polylineOf(const TextOnPathLayer::sDataHolder& record)
{
    std::vector<DPoint> out;
    if (!record.path || !record.path->Data() || !record.path->Data()->paths)
        return out;
    const DataStorage::VPaths& paths = *record.path->Data()->paths;
    if (paths.empty() || !paths.front())
        return out;
    std::vector<DataStorage::Polyline> flat;
    paths.front()->flatten(flat, 1 << 20, 0.5);
    if (flat.empty())
        return out;
    const DAffineTransform m = record.path->Data()->GetXForm(false).matrix;
    for (const DPoint& p : flat.front())
        out.push_back(DAffineTransform::MapPoint(m, p));
    return out;
}

// Brings cache and record into step; with an unchanged tag and no dirty bits it only copies two
// values. Only the tag is compared here, so a field edited under the same tag reaches the cache
// only through UpdateCache with the matching flag.
void sync(TextOnPathLayer::sDataHolder& record, Private::sTextOnPathLayerCache& cache, TextOnPathLayer::Buffers& buffers)
{
    if (cache.syncedSerial != record.tag())
        TextOnPathLayer::sDataHolder::UpdateCache(record, TextOnPathLayer::CacheAll, buffers);
    // The layout goes first because LayoutText sets bit 2 itself: new glyphs have to be placed
    // again.
    if (cache.dirty & 1)
        cache.LayoutText();
    if (cache.dirty & 2)
        cache.PlaceGlyphs();
    record.textSize = cache.size;
    record.textPosition = cache.position;
}

// Room the stroke needs around the text on each side. A width of 10 gives 5 with a non-zero join
// style and 20 with style 0, whose joins may reach further out; a visible stroke gets at least 1.
float margin(const ShapesStroke& stroke)
{
    if (stroke.mode == 0 || stroke.width <= 0)
        return 0.0f;
    return std::max(1.0f, float(stroke.width) * (stroke.joinStyle != 0 ? 0.5f : 2.0f));
}

} // namespace
} // namespace TextOnPathDetail

using namespace TextOnPathDetail;

TextOnPathLayer::sDataHolder::sDataHolder() = default;
// Path and plane are shared with the source record by pointer, so whoever changes them detaches
// first. The fields are listed by hand: a new one has to be added here, or copies get its default
// value.
TextOnPathLayer::sDataHolder::sDataHolder(const sDataHolder& other)
    : RefCounted(other), Tagged(other), text(other.text), fontFamily(other.fontFamily), pointSize(other.pointSize),
      weight(other.weight), italic(other.italic), fill(other.fill), stroke(other.stroke),
      capitalization(other.capitalization), verticalAlignment(other.verticalAlignment), orientation(other.orientation),
      antialias(other.antialias), alignment(other.alignment), offset(other.offset), baselineShift(other.baselineShift),
      letterSpacing(other.letterSpacing), dpiX(other.dpiX), dpiY(other.dpiY), path(other.path),
      startFraction(other.startFraction), endFraction(other.endFraction), textSize(other.textSize),
      textPosition(other.textPosition), needsRender(other.needsRender), plane(other.plane)
{
}
TextOnPathLayer::sDataHolder::~sDataHolder() = default;

void TextOnPathLayer::sDataHolder::UpdateCache(sDataHolder& record, int flags, Buffers& buffers)
{
    if (flags == 0)
        return;
    Private::sTextOnPathLayerCache& cache = Private::sTextOnPathLayerCache::Get(buffers);
    // The cache may still describe another record, so the caller's flags say too little and every
    // group is compared.
    if (cache.syncedSerial != record.tag()) {
        cache.syncedSerial = record.tag();
        flags = CacheAll;
    }
    if (flags & CacheFormat) {
        QTextCharFormat format;
        format.setFontFamily(record.fontFamily);
        format.setFontPointSize(double(std::clamp(record.pointSize, 1, 10000)));
        format.setFontWeight(std::clamp(record.weight, 0, 99));
        format.setFontItalic(record.italic);
        format.setFontCapitalization(QFont::Capitalization(std::clamp(record.capitalization, 0, 4)));
        format.setVerticalAlignment(QTextCharFormat::VerticalAlignment(std::clamp(record.verticalAlignment, 0, 6)));
        // Glyph shapes depend on the format, so both layout and placement are redone. The
        // comparison is made after clamping: point sizes 0 and 1 both give 1 and cause no new
        // layout.
        if (format != cache.format) {
            cache.format = format;
            cache.dirty |= 3;
        }
    }
    if ((flags & CacheText) && record.text != cache.text) {
        cache.text = record.text;
        cache.dirty |= 3;
    }
    if (flags & CacheDpi) {
        // A resolution that is zero, negative or not finite falls back to 72, and larger ones stop
        // at 10000. The comparison below is made in dots per metre, the unit the device stores, so
        // differences lost in that conversion cause no new layout.
        const double x = record.dpiX > 0 && std::isfinite(record.dpiX) ? std::min(record.dpiX, 10000.0) : 72.0;
        const double y = record.dpiY > 0 && std::isfinite(record.dpiY) ? std::min(record.dpiY, 10000.0) : 72.0;
        if (DotsPerMetre(x) != cache.dpiDevice.dotsPerMeterX() || DotsPerMetre(y) != cache.dpiDevice.dotsPerMeterY()) {
            cache.dpiDevice.setDotsPerMeterX(DotsPerMetre(x));
            cache.dpiDevice.setDotsPerMeterY(DotsPerMetre(y));
            cache.dirty |= 3;
        }
    }
    // Has to run before the orientation step. SetPolyline may store the points unreversed and
    // clear bit 4 of the cached orientation; the added flag makes the step below reverse them
    // again.
    if ((flags & CachePath) && cache.SetPolyline(polylineOf(record)))
        flags |= CacheOrientation;
    if (flags & CacheWindow) {
        const double start = sane(record.startFraction, 0.0), end = sane(record.endFraction, 1.0);
        if (start != cache.startFraction || end != cache.endFraction || record.alignment != cache.alignment ||
            record.offset != cache.offset || record.baselineShift != cache.baselineShift ||
            record.letterSpacing != cache.letterSpacing) {
            cache.startFraction = start;
            cache.endFraction = end;
            cache.alignment = record.alignment;
            cache.offset = record.offset;
            cache.baselineShift = record.baselineShift;
            cache.letterSpacing = record.letterSpacing;
            // The window, alignment and spacing only move glyphs, so the outlines from LayoutText
            // are kept.
            cache.dirty |= 2;
        }
    }
    if ((flags & CacheOrientation) && record.orientation != cache.orientation) {
        // Bit 4 means the polyline is stored back to front. It is reversed only when that bit
        // changes; a change of the other bits just selects another flip in PlaceGlyphs.
        if ((record.orientation ^ cache.orientation) & 4)
            std::reverse(cache.polyline.begin(), cache.polyline.end());
        cache.orientation = record.orientation;
        cache.dirty |= 2;
    }
    if (flags & CachePaint) {
        bool differs = false;
        if (record.antialias != cache.antialias) {
            cache.antialias = record.antialias;
            differs = true;
        }
        if (record.fill != cache.fill) {
            cache.fill = record.fill;
            differs = true;
        }
        if (record.stroke != cache.stroke) {
            cache.stroke = record.stroke;
            differs = true;
        }
        // Paint changes leave outline and placement valid, so they ask for a new rendering without
        // setting a dirty bit.
        if (differs)
            record.needsRender = true;
    }
    if (cache.dirty != 0)
        record.needsRender = true;
}

// Replaces the path and updates the record's text size and position at once. The plane is not
// drawn here; needsRender leaves that to the next UpdateLayout.
void TextOnPathLayer::sDataHolder::SetPath(sDataHolder& record, const DocPath::ptr_t& path, Buffers& buffers)
{
    record.path = path;
    UpdateCache(record, CachePath, buffers);
    Private::sTextOnPathLayerCache& cache = Private::sTextOnPathLayerCache::Get(buffers);
    sync(record, cache, buffers);
}

double TextOnPathLayer::sDataHolder::GetPathLength(sDataHolder& record, Buffers& buffers)
{
    Private::sTextOnPathLayerCache& cache = Private::sTextOnPathLayerCache::Get(buffers);
    sync(record, cache, buffers);
    return cache.Length();
}

bool TextOnPathLayer::sDataHolder::IsTextCut(sDataHolder& record, Buffers& buffers)
{
    Private::sTextOnPathLayerCache& cache = Private::sTextOnPathLayerCache::Get(buffers);
    sync(record, cache, buffers);
    return cache.cut;
}

void TextOnPathLayer::sDataHolder::UpdateLayout(Layer& layer, sDataHolder& record, const ISize& canvas, Buffers& buffers,
                                                DataStorage::Region* changed)
{
    Private::sTextOnPathLayerCache& cache = Private::sTextOnPathLayerCache::Get(buffers);
    sync(record, cache, buffers);
    // Tested after sync, since sync may find the difference that sets the flag.
    if (!record.needsRender)
        return;
    record.needsRender = false;
    const double m = margin(record.stroke);
    // The layer starts a stroke margin outside the text, while textPosition stays the corner of
    // the bare outlines. With text at 50, 80 and a margin of 5 the layer goes to 45, 75.
    layer.SetPosition(record.textPosition.x - m, record.textPosition.y - m);
    Render(record, canvas, buffers, changed);
}

void TextOnPathLayer::sDataHolder::Render(sDataHolder& record, const ISize& canvas, Buffers& buffers,
                                          DataStorage::Region* changed)
{
    Private::sTextOnPathLayerCache& cache = Private::sTextOnPathLayerCache::Get(buffers);
    sync(record, cache, buffers);
    Private::OutlineRender job;
    // The outline has its top-left at 0, 0 (PlaceGlyphs moves it there), so its place in the
    // document is passed separately as the position.
    job.outline = &cache.textPath;
    job.bounds = record.textSize.x > 0 && record.textSize.y > 0 ? DRect(0, 0, record.textSize.x, record.textSize.y)
                                                                 : DRect();
    job.position = record.textPosition;
    job.fill = &record.fill;
    job.stroke = &record.stroke;
    job.antialias = record.antialias;
    Private::RenderOutline(record.plane, job, canvas, buffers, changed);
}

LayerXForm TextOnPathLayer::sDataHolder::GetXForm(const sDataHolder& record)
{
    LayerXForm x;
    // A frame with an empty side could not be scaled from, so empty text leaves the transform at
    // its default.
    if (record.textSize.x > 0 && record.textSize.y > 0)
        x.SetFrame(record.textPosition, record.textSize);
    return x;
}

TextOnPathLayer::TextOnPathLayer()
{
    setObjectName(QStringLiteral("TextOnPathLayer"));
}

TextOnPathLayer::~TextOnPathLayer() = default;

void TextOnPathLayer::SetData(const sDataHolder::ptr_t& data)
{
    m_data = data;
    Invalidate();
}

// Invalidates before the caller has changed anything. The pointer is returned without detaching
// it, so a caller about to write has to detach the record first.
TextOnPathLayer::sDataHolder::ptr_t& TextOnPathLayer::GetDataRW()
{
    Invalidate();
    return m_data;
}

LayerXForm TextOnPathLayer::GetXForm() const
{
    return m_data ? sDataHolder::GetXForm(*m_data) : LayerXForm();
}

// Path, text position and layer all move by the same delta, so nothing is rendered. The delta is
// added to the layer's present offset because that one includes the stroke margin.
void TextOnPathLayer::Offset(const DPoint& delta, const ISize&, Buffers*)
{
    if (!m_data || !m_data->path)
        return;
    sDataHolder& data = *m_data.Detach();
    data.path.Detach()->Offset(delta);
    data.textPosition = data.textPosition + delta;
    SetPosition(Layer::Offset().x + delta.x, Layer::Offset().y + delta.y);
}

void TextOnPathLayer::Transform(const Layer& source, const LayerXForm& xform, const ISize& documentSize,
                                Buffers* buffers, int, DataStorage::ProgressData*)
{
    // Written as a negated comparison so that a NaN size is turned away too.
    if (!(xform.frameSize.x > 0) || !(xform.frameSize.y > 0))
        return;
    const auto* from = qobject_cast<const TextOnPathLayer*>(&source);
    if (!from || !from->m_data)
        return;
    // Without a manager from the caller the cache lives only for this call, and the text is laid
    // out from scratch.
    Buffers own;
    Buffers& manager = buffers ? *buffers : own;
    // Holding this reference matters when the source is this very layer: Detach below then copies
    // the record, and the source values stay as they were while the new ones are written.
    const sDataHolder::ptr_t sourceData = from->m_data;
    Invalidate();
    if (!m_data)
        m_data = sourceData;
    sDataHolder& data = *m_data.Detach();
    int flags = 0;
    if (sourceData->path) {
        if (!data.path)
            data.path = new DocPath(*sourceData->path);
        // The path is derived from the source's path, not from this layer's present one, so
        // repeated calls with the same source do not add up.
        data.path.Detach()->TransformFrom(*sourceData->path, xform, &manager);
        flags = CachePath;
    }
    if (const double* dpi = manager.GetArray<double>(QStringLiteral("DPI"), 1, false)) {
        if (*dpi != 0 && std::isfinite(*dpi) && std::fabs(*dpi - sourceData->dpiY) > kTextPathEps) {
            data.dpiX = data.dpiY = *dpi;
            flags |= CacheDpi;
        }
    }
    const double s = xform.params.scaleY;
    // Only the presence of the ResizeFont entry counts, not its value. The size follows the
    // vertical scale without its sign: 12 points at a scale of -1.5 become 18, and the result
    // stays between 1 and 10000.
    if (std::fabs(std::fabs(s) - 1) > kTextPathEps && std::isfinite(s) &&
        manager.GetArray<int>(QStringLiteral("ResizeFont"), 1, false)) {
        const double size = std::min(std::fabs(s) * double(sourceData->pointSize), 10000.0);
        const int rounded = int(std::lround(size));
        data.pointSize = rounded < 2 ? 1 : rounded;
        flags |= CacheFormat;
    }
    if (flags != 0) {
        sDataHolder::UpdateCache(data, flags, manager);
        sDataHolder::UpdateLayout(*this, data, documentSize, manager, nullptr);
    }
}

void TextOnPathLayer::UpdateBounds(const IRect* dirty)
{
    // Without a usable plane a null channel is passed on, so bounds are still updated for a layer
    // that has not been rendered.
    const bool usable = m_data && m_data->plane && m_data->plane->width() > 0 && m_data->plane->height() > 0;
    UpdateBoundsFromChannel(usable ? m_data->plane->channel(DataStorage::ChannelId::Alpha) : nullptr, dirty);
}

const DataStorage::PixelPlane::ptr_t& TextOnPathLayer::GetPlane() const
{
    return m_data && m_data->plane ? m_data->plane : Layer::GetPlane();
}

void TextOnPathLayer::UpdateThumbnail(const DocumentData& document, int flags)
{
    Layer::UpdateThumbnail(document, flags);
    if ((flags & 0x1) || !m_data)
        return;
    // A path thumbnail is renewed only if one exists already, and then when flag 0x2 forces it or
    // its key is empty. The record is detached only inside the branch, which spares a copy
    // otherwise.
    if (m_data->path && !m_data->path->Thumbnails().IsEmpty() &&
        ((flags & 0x2) || m_data->path->Thumbnails().Key().isEmpty()))
        m_data.Detach()->path.Detach()->UpdateThumbnail(document, (flags & 0x2) != 0);
    if (!m_data->plane)
        return;
    // The format is adapted through a local pointer, so the shared record is detached only if the
    // plane was really changed.
    DataStorage::PixelPlane::ptr_t plane = m_data->plane;
    if (Private::ConformPlaneFormat(plane, document.Channels(), document.ColorType(), document.Profile()))
        m_data.Detach()->plane = plane;
}

void TextOnPathLayer::Accept(LayerVisitor& visitor)
{
    visitor.VisitTextOnPathLayer(*this);
}

namespace Private {

// The one-pixel image serves as a carrier of the resolution at which Qt turns point sizes into
// pixels.
sTextOnPathLayerCache::sTextOnPathLayerCache() : dpiDevice(1, 1, QImage::Format_Mono)
{
    dpiDevice.setDotsPerMeterX(DotsPerMetre(72));
    dpiDevice.setDotsPerMeterY(DotsPerMetre(72));
}

// One cache serves all records used with the same manager. The returned reference outlives the
// local pointer and relies on the manager holding the object, so it must not be kept beyond the
// manager.
sTextOnPathLayerCache& sTextOnPathLayerCache::Get(TextOnPathLayer::Buffers& buffers)
{
    const SharedPtr<sTextOnPathLayerCache> cache =
        buffers.GetObject<sTextOnPathLayerCache>(QStringLiteral("TextOnPathLayerCache"), true);
    return *cache;
}

// Takes points in path order and compares them with the stored ones, read backwards if those are
// reversed. Returns true only if the caller has to run the orientation step again, not whenever
// the points changed; a change as such shows in dirty bit 2.
bool sTextOnPathLayerCache::SetPolyline(const std::vector<DPoint>& points)
{
    const bool reversed = (orientation & 4) != 0;
    bool equal = points.size() == polyline.size();
    for (size_t i = 0; equal && i < points.size(); ++i) {
        const DPoint& q = reversed ? polyline[polyline.size() - 1 - i] : polyline[i];
        equal = q == points[i];
    }
    if (equal)
        return false;
    polyline = points;
    dirty |= 2;
    if (!reversed)
        return false;
    // Stored in path order now: the orientation step reverses it again.
    orientation &= ~4;
    return true;
}

// Lays the text out as a single unwrapped line and keeps one outline per entry, still at its
// horizontal place in that line. PlaceGlyphs relies on this when it reads advances from the
// outlines' edges.
void sTextOnPathLayerCache::LayoutText()
{
    glyphs.clear();
    if (text.isEmpty()) {
        // Assigned rather than cleared bit by bit: the layout is done and the placement is now
        // due, also for empty text, whose size has to become 0.
        dirty = 2;
        return;
    }
    const QFont font(format.font(), &dpiDevice);
    const QFontMetricsF metrics(font);
    spaceWidth = int(metrics.horizontalAdvance(QLatin1Char(' ')));
    lineHeight = int((metrics.ascent() + metrics.descent()) * 2 / 3);
    QTextLayout layout(text, font, &dpiDevice);
    layout.setCacheEnabled(true);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    QTextLayout::FormatRange range;
    range.start = 0;
    range.length = text.size();
    range.format = format;
    layout.setFormats({range});
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid())
        line.setLineWidth(16000);
    layout.endLayout();
    dirty = 2;
    std::vector<std::pair<unsigned, sGlyphPath>> out;
    TextLayout2Path(&layout, QPointF(0, 0), QRectF(0, 0, 0, 0), out);
    for (auto& entry : out)
        glyphs.push_back(std::move(entry.second));
}

double sTextOnPathLayerCache::Length() const
{
    double length = 0;
    for (size_t i = 1; i < polyline.size(); ++i)
        length += std::hypot(polyline[i].x - polyline[i - 1].x, polyline[i].y - polyline[i - 1].y);
    return length;
}

bool sTextOnPathLayerCache::Closed() const
{
    return polyline.size() >= 2 && std::fabs(polyline.front().x - polyline.back().x) <= kTextPathEps &&
           std::fabs(polyline.front().y - polyline.back().y) <= kTextPathEps;
}

// Finds the point at a distance along the polyline and the unit direction there. On an open line a
// distance outside it continues the first or last segment straight on: for 0,0 to 10,0 to 10,10 a
// distance of 15 gives 10,5 and -3 gives -3,0. Returns false if no segment is long enough.
bool sTextOnPathLayerCache::PointAtDistance(double x, DPoint& point, DPoint& direction) const
{
    const size_t n = polyline.size();
    if (n < 2 || !std::isfinite(x))
        return false;
    const bool closed = Closed();
    if (!closed) {
        size_t i = 0;
        double c = 0;
        for (size_t j = 1; j < n; ++j) {
            const DPoint seg = polyline[j] - polyline[i];
            const double len = std::hypot(seg.x, seg.y);
            // The start index stays put, so several tiny steps are measured together until they
            // are long enough for a direction.
            if (len < kMinSegment)
                continue;
            if (x > c + len && j != n - 1) {
                c += len;
                i = j;
                continue;
            }
            direction = DPoint(seg.x / len, seg.y / len);
            point = DPoint(polyline[i].x + direction.x * (x - c), polyline[i].y + direction.y * (x - c));
            return true;
        }
        return false;
    }
    // Round and round: the distance is brought into one round first.
    const double length = Length();
    if (!(length >= kMinSegment))
        return false;
    // fmod keeps the sign, hence the added length: on a loop of 40 a distance of -5 becomes 35.
    x = std::fmod(x, length);
    if (x < 0)
        x += length;
    size_t i = 0;
    double c = 0;
    // The index runs past the last point back to the first. The coinciding end points give a zero
    // segment, which is stepped over, and the bound of two rounds ends the walk if rounding leaves
    // the distance just beyond the last segment.
    for (size_t step = 1; step <= 2 * n; ++step) {
        const size_t j = step % n;
        const DPoint seg = polyline[j] - polyline[i];
        if (std::fabs(seg.x) <= kTextPathEps && std::fabs(seg.y) <= kTextPathEps) {
            i = j;
            continue;
        }
        const double len = std::hypot(seg.x, seg.y);
        if (len < kMinSegment)
            continue;
        if (std::fabs(x) > c + len) {
            c += len;
            i = j;
            continue;
        }
        direction = DPoint(seg.x / len, seg.y / len);
        point = DPoint(polyline[i].x + direction.x * (x - c), polyline[i].y + direction.y * (x - c));
        return true;
    }
    return false;
}

void sTextOnPathLayerCache::PlaceGlyphs()
{
    dirty &= ~2;
    placed.clear();
    // Joins the placed outlines, takes their common box as size and position and moves the path to
    // 0, 0. Winding fill keeps overlapping glyphs from cutting holes into each other. With nothing
    // placed, size and position become 0.
    auto finish = [&] {
        textPath = QPainterPath();
        textPath.setFillRule(Qt::WindingFill);
        QRectF box;
        for (const QPainterPath& g : placed) {
            textPath.addPath(g);
            const QRectF r = g.boundingRect();
            if (!r.isEmpty())
                box = box.isNull() ? r : box.united(r);
        }
        size = DPoint(box.width(), box.height());
        position = DPoint(box.left(), box.top());
        if (position.x != 0 || position.y != 0)
            textPath.translate(-position.x, -position.y);
    };
    if (glyphs.empty()) {
        cut = false;
        size = DPoint(0, 0);
        position = DPoint(0, 0);
        return;
    }
    // Without a path the glyphs stay as laid out, in a straight line.
    if (polyline.empty()) {
        for (const sGlyphPath& g : glyphs)
            placed.push_back(g.path);
        finish();
        return;
    }
    const double L = Length();
    // With a length of 100, a start of 0.75 and an end of 0.25 the window is 75 to 25. The start
    // goes back one length to -25, which on a closed path leaves 50 units running across the seam.
    double s = L * startFraction, e = L * endFraction;
    if (e < s) {
        // The window wraps: the start goes back by whole lengths.
        s -= L > 0 ? std::ceil((s - e) / L) * L : (s - e);
    }
    const bool closed = Closed();
    double S, A;
    if (closed) {
        A = std::min(e - s, L);
        S = L > 0 ? std::fmod(s, L) : 0.0;
    } else {
        // An open path has no further round, so the window is cut at its end: 0.2 to 1.5 of a
        // length of 100 gives S = 20 and A = 80.
        S = std::min(s, L);
        A = e < S ? 0.0 : std::min(e, L) - S;
    }
    if (!(A > 0)) {
        finish();
        return;
    }
    struct Record {
        double width = 0, centre = 0;
        DPoint point, direction;
        const sGlyphPath* glyph = nullptr;
    };
    std::vector<Record> records;
    // Justified text starts without spacing, as its spacing is worked out from the free room
    // below. Otherwise negative spacing is limited to the width of a space.
    double a = alignment == 3 ? 0 : std::max(letterSpacing, -spaceWidth);
    // The advance so far, cut to whole pixels as it goes; kept in double, so
    // that any spacing a file gives stays defined.
    double acc = 0;
    double end = 0;
    bool cutNow = false;
    for (const sGlyphPath& g : glyphs) {
        const QRectF r = g.path.boundingRect();
        if (r.right() > r.left() && r.bottom() > r.top()) {
            // The edge already contains the widths of the glyphs before it, so acc adds only the
            // extra spacing. The first glyph that does not fit ends the text; later, narrower ones
            // are not tried.
            if (A < acc + r.right()) {
                cutNow = true;
                break;
            }
            records.push_back({r.right() - r.left(), (r.left() + r.right()) / 2, {}, {}, &g});
            end = acc + r.right() + a;
        } else {
            // A blank has no outline to measure, so it counts as one space width after the end
            // reached so far.
            if (A < end + spaceWidth) {
                cutNow = true;
                break;
            }
            records.push_back({0, 0, {}, {}, &g});
            end = end + spaceWidth + a;
        }
        // With a spacing of 1.5 this runs 1, 2, 3 instead of 1.5, 3, 4.5. It only decides what
        // fits; the placement below adds the uncut spacing.
        acc = std::trunc(acc + a);
    }
    cut = cutNow;
    if (records.empty()) {
        finish();
        return;
    }
    const double T = end > 0 ? end - a : end;
    double trimmed = T;
    size_t n = records.size();
    bool first = true;
    // Blanks at the end are dropped and their space widths taken off, so that they do not push
    // aligned text away from its edge.
    while (n > 0 && records[n - 1].width <= kTextPathEps) {
        trimmed = first ? T - spaceWidth : trimmed - spaceWidth - a;
        first = false;
        --n;
    }
    if (n == 0) {
        finish();
        return;
    }
    records.resize(n);
    const double W = std::max(T, A);
    const bool reverse = (orientation & 4) != 0;
    double D = 0;
    // D is the distance along the stored polyline where the text starts. With S = 0, A = 100, a
    // trimmed width of 40 and an offset of 5, alignment 2 gives 55, alignment 1 gives 35 and the
    // last branch 5. On a reversed polyline distances count from the other end, so alignment 1
    // turns 35 into 100 - 75 = 25 for a length of 100.
    if (alignment == 2) {
        const double E = reverse ? W : S + A;
        D = E - trimmed - offset;
    } else if (alignment == 1 && W > trimmed) {
        D = S + offset + (W - trimmed) / 2;
        if (reverse)
            D = L - (D + trimmed);
    } else if (alignment == 3 && W > trimmed) {
        D = S + offset;
        if (n >= 2) {
            // The free room is shared between the gaps: 60 units over 4 records give 20 each.
            // Blanks inside the text count as records too.
            a = (W - trimmed) / double(n - 1);
            trimmed = W;
        }
        if (reverse)
            D = L - (D + trimmed);
    } else {
        D = reverse ? (L - (S + A)) + offset : S + offset;
    }
    if (closed && L > 0) {
        if (D < 0 || D > L) {
            D = std::fmod(D, L);
            if (D < 0)
                D += L;
        }
    }
    for (Record& r : records) {
        // Each glyph is placed by its centre, so it sits evenly on a bend. One without a point on
        // the path gets width 0, which the drawing loop skips.
        if (r.width > 0 && !PointAtDistance(D + r.centre, r.point, r.direction))
            r.width = 0;
        D += a;
    }
    // The shift is taken off before the flip, so a positive value raises an upright glyph. With a
    // line height of 12 superscript adds 6 and subscript takes off 2.
    double b = baselineShift;
    if (format.verticalAlignment() == QTextCharFormat::AlignSuperScript)
        b += lineHeight / 2;
    else if (format.verticalAlignment() == QTextCharFormat::AlignSubScript)
        b -= lineHeight / 6;
    static const int sxTable[8] = {1, 1, 1, 1, -1, -1, 1, 1};
    static const int syTable[8] = {1, -1, -1, 1, -1, 1, -1, 1};
    // The low three bits pick a flip. For 4 both scales are -1, a half turn: on a path running
    // right, whose reversed direction is 180 degrees, the glyphs end upright while the text
    // advances to the left.
    const int o = orientation & 7;
    for (const Record& r : records) {
        if (!(r.width > kTextPathEps))
            continue;
        const double cx = r.centre, by = r.glyph->baseline + b;
        const double angle = std::atan2(r.direction.y, r.direction.x) * 57.29577951308232;
        QPainterPath outline;
        // An unturned, unflipped glyph needs only a translation, which gives the same place as the
        // matrix below without its rounding.
        if (std::fabs(angle) <= kTextPathEps && orientation == 0) {
            outline = r.glyph->path.translated(r.point.x - cx, r.point.y - by);
        } else {
            // Qt applies the left factor first: the glyph's centre on the baseline goes to 0, 0,
            // is flipped and turned there, and then moves to the path. Another order would swing
            // the glyph around a distant point.
            QTransform t = QTransform::fromTranslate(-cx, -by) * QTransform::fromScale(sxTable[o], syTable[o]);
            t = t * QTransform().rotate(angle) * QTransform::fromTranslate(r.point.x, r.point.y);
            outline = t.map(r.glyph->path);
        }
        outline.setFillRule(Qt::WindingFill);
        placed.push_back(outline);
    }
    finish();
}

} // namespace Private
BaseAutomationUI* TextOnPathLayer::CreateUI(Scriptable*)
{
    return new TextOnPathLayerUI(this);
}

} // namespace Pelor::Document
