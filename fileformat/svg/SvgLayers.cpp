// Layer descriptions from the element tree: gradients and paints, fill and
// stroke, the seven basic shapes, groups and definitions, and the dispatch
// by element name.

#include "fileformat/core/FileFormatError.h"
#include "fileformat/svg/SvgGradient.h"
#include "fileformat/svg/SvgLength.h"
#include "fileformat/svg/SvgNumbers.h"
#include "fileformat/svg/SvgPathData.h"
#include "fileformat/svg/SvgRecords.h"
#include "fileformat/svg/SvgStyle.h"

#include "document/core/LayerXForm.h"
#include "document/layers/ShapesFillStroke.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Pelor::Document::FileFormat {

using DataStorage::VPath;
using DataStorage::VPaths;
using namespace SvgNumbers;

namespace {

using namespace SvgNumbers;

// The quarter-ellipse constant of a cubic segment, 4 (sqrt 2 - 1) / 3.

// An opacity from a file as a fraction: unreadable text is 0, a value that
// is not finite the initial 1, the rest kept within 0..1.
double opacityOf(const QVariant& value)
{
    // A percentage is its share of 1, as CSS colour levels write it.
    const QByteArray text = value.userType() == QMetaType::QByteArray ? value.toByteArray().trimmed() : QByteArray();
    double v = 0;
    if (text.endsWith('%'))
        v = ToFiniteDouble(text.left(text.size() - 1), v) ? v / 100 : 0;
    else
        v = value.toDouble();
    if (!std::isfinite(v))
        return 1.0;
    return std::clamp(v, 0.0, 1.0);
}

int percentOf(const QVariant& value) { return RoundedInt(opacityOf(value) * 100); }

// "opacity" applies to the element that carries it (a group's to the group
// as a whole): its own style declaration, else its own attribute, else 1.
// Taking an ancestor's value as well would apply a group's opacity twice.
double ownOpacityOf(const SvgNodeData* node)
{
    if (!node)
        return 1.0;
    const QByteArray name = QByteArrayLiteral("opacity");
    for (const SvgValueMap* map : {&node->styleProperties, &node->presentation}) {
        const auto it = map->find(name);
        if (it != map->end() && it->second.isValid())
            return opacityOf(it->second);
    }
    return 1.0;
}

// A stop's "stop-color" as a valid colour (black when it is none).
QVariant stopColorOf(SvgFileStruct& file, const SvgNodeData::ptr& stop)
{
    const QVariant color = GetPaint(stop.get(), QByteArrayLiteral("stop-color"));
    const QColor parsed = color.userType() == QMetaType::QColor ? color.value<QColor>()
                                                                 : ParseColor(file.ValueToByteArray(color));
    return QVariant(parsed.isValid() ? parsed : QColor(Qt::black));
}

DataStorage::GradientData::Point stopOf(SvgFileStruct& file, const SvgNodeData::ptr& stop)
{
    DataStorage::GradientData::Point point;
    point.position = 0;
    point.colorEnabled = true;
    point.opacityEnabled = true;
    point.opacity = 100;
    point.color = DataStorage::ColorExchange::fromQColor(Qt::black);
    if (NodeHasAttribute(stop, QByteArrayLiteral("offset")) || stop->styleAttributes.count("offset")) {
        const double position = ResolveLength(file, GetAttribute(stop.get(), QByteArrayLiteral("offset")), 1.0, 0);
        point.position = std::isfinite(position) ? float(std::clamp(position, -1e6, 1e6)) : 0.0f;
    }
    point.color = DataStorage::ColorExchange::fromQColor(stopColorOf(file, stop).value<QColor>());
    point.opacity = percentOf(GetProperty(stop.get(), QByteArrayLiteral("stop-opacity")));
    return point;
}

QColor colorOfStop(const DataStorage::GradientData::Point& stop) { return stop.color.toQColor(); }

// The offsets as SVG takes them: each clamped to 0..1, then raised to the
// largest offset before it, so the stops keep their document order (a stop
// written before a smaller offset is not moved after it).
void orderStops(std::vector<DataStorage::GradientData::Point>& stops)
{
    float largest = 0.0f;
    for (DataStorage::GradientData::Point& stop : stops) {
        largest = std::max(largest, std::clamp(stop.position, 0.0f, 1.0f));
        stop.position = largest;
    }
}

// The gradient stops padded to span 0..1.
std::vector<DataStorage::GradientData::Point> paddedStops(const std::vector<DataStorage::GradientData::Point>& stops)
{
    std::vector<DataStorage::GradientData::Point> out;
    out.reserve(stops.size() + 2);
    if (stops.front().position > 1e-6f) {
        out.push_back(stops.front());
        out.back().position = 0;
    }
    out.insert(out.end(), stops.begin(), stops.end());
    if (stops.back().position < 0.999999f) {
        out.push_back(stops.back());
        out.back().position = 1.0f;
    }
    return out;
}

// The whole periods a spread gradient needs to cover the range lo..hi of
// its vector (0..1 being the vector itself), as many as the stop list can
// hold; parts beyond them take the last period's end colours.
std::pair<int, int> spreadPeriods(double lo, double hi, size_t stopsPerPeriod)
{
    const int most = std::max(1, int(DataStorage::GradientData::kMaxStoredPoints / std::max<size_t>(stopsPerPeriod, 1)));
    double first = std::floor(lo), last = std::ceil(hi);
    if (!std::isfinite(first) || !std::isfinite(last) || last - first > most) {
        // The periods nearest the vector.
        first = std::max(std::isfinite(first) ? first : -1e9, -double(most / 2));
        last = std::min(std::isfinite(last) ? last : 1e9, first + most);
    }
    return {int(first), int(std::max(last, first + 1))};
}

// The padded stops of one period laid out over the periods first..last
// (each mirrored after its neighbour for "reflect"), as positions of the
// whole range.
std::vector<DataStorage::GradientData::Point> spreadStops(const std::vector<DataStorage::GradientData::Point>& period,
                                                          int first, int last, bool reflect)
{
    std::vector<DataStorage::GradientData::Point> out;
    const double n = double(last - first);
    out.reserve(period.size() * size_t(last - first));
    for (int k = first; k < last; ++k) {
        const bool mirrored = reflect && (k % 2 != 0);
        for (size_t i = 0; i < period.size(); ++i) {
            DataStorage::GradientData::Point p = mirrored ? period[period.size() - 1 - i] : period[i];
            const double at = mirrored ? 1.0 - double(p.position) : double(p.position);
            p.position = float((k - first + at) / n);
            out.push_back(p);
        }
    }
    return out;
}

// The effective stroke-miterlimit: a number of at least 1, else SVG's
// initial 4; at most kMaxMiterLimit, so that a spike of a join that almost
// turns back reaches at most 50 stroke widths (its bounds are drawn).
constexpr double kMaxMiterLimit = 100;

float miterLimitOf(SvgFileStruct& file, const SvgNodeData::ptr& node)
{
    const QVariant value = GetProperty(node.get(), QByteArrayLiteral("stroke-miterlimit"));
    double limit = 4;
    if (value.userType() == QMetaType::Double)
        limit = value.toDouble();
    else if (!ToFiniteDouble(file.ValueToByteArray(value).trimmed(), limit))
        limit = 4;
    if (!(limit >= 1))
        limit = 4;
    return float(std::min(limit, kMaxMiterLimit));
}

DPoint mapPoint(const DAffineTransform& m, const DPoint& p)
{
    double x = p.x * m.m11 + p.y * m.m21 + m.m31;
    double y = p.x * m.m12 + p.y * m.m22 + m.m32;
    if (std::abs(m.m13) > 1e-6 || std::abs(m.m23) > 1e-6 || std::abs(m.m33 - 1) > 1e-6) {
        const double w = p.x * m.m13 + p.y * m.m23 + m.m33;
        x /= w;
        y /= w;
    }
    return {x, y};
}

// The steps both gradient geometries share: the direction phi, the signed
// extent S along it and the chord through the box centre.
struct GradientFrame {
    DPoint a;
    double phi = 0;
    double extent = 0;
    double chord = 0;
    double w = 0, h = 0, xc = 0, yc = 0;
};

GradientFrame frameOf(const DAffineTransform& m, const DPoint& p1, const DPoint& p2, const IRect& box)
{
    GradientFrame f;
    f.w = double(box.right) - double(box.left);
    f.h = double(box.bottom) - double(box.top);
    f.xc = (double(box.left) + double(box.right)) / 2;
    f.yc = (double(box.top) + double(box.bottom)) / 2;
    f.a = mapPoint(m, p1);
    const DPoint b = mapPoint(m, p2);
    const DPoint d(p2.x - p1.x, p2.y - p1.y);
    const DPoint q0 = mapPoint(m, DPoint(p1.x - d.y, p1.y + d.x));
    const DPoint q(q0.x - f.a.x, q0.y - f.a.y);
    const double length = std::hypot(b.x - f.a.x, b.y - f.a.y);
    const double sign = m.m11 < 0 ? -1 : 1;
    double g = std::hypot(q.x, q.y);
    if (m.m22 < 0)
        g = -g;
    const double k = length * sign / g;
    const DPoint n(k * q.y, -k * q.x);
    f.phi = std::atan2(n.y, n.x);
    const double nx = f.a.x + n.x - b.x, ny = f.a.y + n.y - b.y;
    const double nn = n.x * n.x + n.y * n.y;
    const double c = 1 - (nx * nx + ny * ny) / (2 * nn);
    f.extent = std::sqrt(nn) * sign * c;
    if (f.extent < 0)
        f.phi += M_PI;
    f.chord = f.w / std::max(std::abs(std::cos(f.phi)), (f.w / f.h) * std::abs(std::sin(f.phi)));
    // SVG paints a pixel with the gradient's colour at the pixel's centre,
    // the layers' gradients with the colour at its top left corner: the
    // gradient moves half a pixel up and left so that each pixel gets the
    // colour SVG gives it.
    f.a.x -= 0.5;
    f.a.y -= 0.5;
    return f;
}

VPath::shared_ptr_t newPath(bool oddEven)
{
    VPath::shared_ptr_t path(new VPath);
    path->setOddEvenFill(oddEven);
    return path;
}

bool oddEvenOf(SvgFileStruct& file, const SvgNodeData::ptr& node)
{
    return file.ValueToByteArray(GetProperty(node.get(), QByteArrayLiteral("fill-rule"))) == "evenodd";
}

// A length attribute of the element's own, in user units; `has` tells
// whether the element carries it.
double lengthOf(SvgFileStruct& file, const SvgNodeData::ptr& node, const char* name, double reference, double em,
                bool* has = nullptr)
{
    const bool present = NodeHasAttribute(node, QByteArray(name));
    if (has)
        *has = present;
    if (!present)
        return 0;
    const double v = ResolveLength(file, GetAttribute(node.get(), QByteArray(name)), reference, em);
    return std::isfinite(v) ? v : 0;
}

// "rx" and "ry" of a rectangle or an ellipse: one that is missing, or
// negative, takes the other's value (0 when neither is given).
std::pair<double, double> radiiOf(SvgFileStruct& file, const SvgNodeData::ptr& node, double w, double h, double em)
{
    bool hasRx = false, hasRy = false;
    double rx = lengthOf(file, node, "rx", w, em, &hasRx), ry = lengthOf(file, node, "ry", h, em, &hasRy);
    hasRx = hasRx && rx >= 0;
    hasRy = hasRy && ry >= 0;
    if (!hasRx && !hasRy)
        return {0.0, 0.0};
    if (!hasRy)
        ry = rx;
    else if (!hasRx)
        rx = ry;
    return {rx, ry};
}

} // namespace

// --- SVG::Gradient ------------------------------------------------------

namespace SVG {

int Gradient::TypeId()
{
    static const int id = qRegisterMetaType<Gradient>("Pelor::Document::FileFormat::SVG::Gradient");
    return id;
}

QVariant Gradient::ToVariant() const
{
    TypeId();
    return QVariant::fromValue(*this);
}

Gradient Gradient::FromVariant(const QVariant& value)
{
    if (value.userType() == TypeId())
        return value.value<Gradient>();
    QVariant copy = value;
    if (copy.isValid() && copy.convert(TypeId()))
        return copy.value<Gradient>();
    return {};
}

bool Gradient::Finite() const
{
    return std::isfinite(scale) && std::isfinite(angle) && std::isfinite(offset.x) && std::isfinite(offset.y) &&
           std::isfinite(vector.x) && std::isfinite(vector.y);
}

void Gradient::SetLinearGeometry(const DAffineTransform& m, const DPoint& p1, const DPoint& p2, const IRect& box)
{
    const GradientFrame f = frameOf(m, p1, p2, box);
    angle = -f.phi * kDegreesPerRadian;
    scale = f.extent / f.chord;
    offset = DPoint((f.a.x + std::cos(f.phi) * f.extent / 2 - f.xc) / f.w,
                    (f.a.y + std::sin(f.phi) * f.extent / 2 - f.yc) / f.h);
}

void Gradient::SetRadialGeometry(const DAffineTransform& m, const DPoint& centre, const DPoint& edge,
                                 const IRect& box)
{
    const GradientFrame f = frameOf(m, centre, edge, box);
    angle = -f.phi * kDegreesPerRadian;
    scale = f.extent / (f.chord * 0.5);
    offset = DPoint((f.a.x - f.xc) / f.w, (f.a.y - f.yc) / f.h);
}

} // namespace SVG

// --- Paints -------------------------------------------------------------

QVariant SvgFileStruct::GetFillPaint(const SvgNodeData::ptr& node, const IRect& box)
{
    return GetFillPaint(node, [&box] { return box; });
}

QVariant SvgFileStruct::GetFillPaint(const SvgNodeData::ptr& node, const std::function<IRect()>& boxOf,
                                     const std::function<DRect()>& userBoxOf)
{
    QVariant fallback;
    const QVariant paint = GetPaint(node.get(), QByteArrayLiteral("fill"), &fallback);
    if (!paint.isValid())
        return {};
    if (paint.userType() == QMetaType::QColor)
        return paint;
    if (paint.userType() != QMetaType::QByteArray)
        return {};
    const QByteArray reference = paint.toByteArray();
    if (!reference.startsWith('#'))
        return fallback;
    const SvgNodeData::ptr gradient = FindPaintServer(node.get(), reference.mid(1));
    if (!gradient)
        return fallback;
    const bool linear = gradient->name == "linearGradient";
    if (!linear && gradient->name != "radialGradient")
        return fallback;
    const double em = EmSizeOf(*this, node);

    std::vector<DataStorage::GradientData::Point> stops;
    stops.reserve(gradient->children.size());
    for (const SvgNodeData::ptr& child : gradient->children)
        if (child->name == "stop")
            stops.push_back(stopOf(*this, child));
    if (stops.empty())
        return fallback;
    orderStops(stops);
    const QVariant solid = QVariant(colorOfStop(stops.back()));

    const IRect box = boxOf();
    const DAffineTransform m = CombinedTransform(node.get());
    DAffineTransform inverse;
    DRect local;
    if (LayerXForm::Invert(m, inverse))
        DAffineTransform::MapRect(inverse, box, local);

    // In bounding-box units (SVG's default) the coordinates are fractions
    // of the element's box in its user space, percentages of it: the box's
    // mapping comes before the element's transform. In user units they are
    // the element's coordinates, percentages of the document's size.
    const bool boundingBox =
        ValueToByteArray(GetAttribute(gradient.get(), QByteArrayLiteral("gradientUnits"))).trimmed() != "userSpaceOnUse";
    DAffineTransform units;
    double w = double(width), h = double(height), other = DiagonalReference();
    DRect unitBox(0, 0, 1, 1);
    if (boundingBox) {
        const DRect b = userBoxOf ? userBoxOf() : local;
        // A box without width or height has nothing for the gradient to
        // span.
        if (!(b.right - b.left > 0) || !(b.bottom - b.top > 0))
            return fallback;
        units = DAffineTransform(b.right - b.left, 0, 0, 0, b.bottom - b.top, 0, b.left, b.top, 1);
        w = h = other = 1;
    } else {
        unitBox = local;
    }
    const auto own = [&](const char* name, double reference, double fallbackValue) {
        if (!NodeHasAttribute(gradient, QByteArray(name)))
            return fallbackValue;
        return ResolveLength(*this, GetAttribute(gradient.get(), QByteArray(name)), reference, boundingBox ? 0 : em);
    };
    DAffineTransform t = SvgMatrixProduct(units, m);
    if (NodeHasAttribute(gradient, QByteArrayLiteral("gradientTransform"))) {
        DAffineTransform g;
        ParseTransformList(g, ValueToByteArray(GetAttribute(gradient.get(), QByteArrayLiteral("gradientTransform"))));
        t = SvgMatrixProduct(g, t);
    }
    // Lengths in the element's user space, where the degenerate cases are
    // told.
    const auto userLength = [&](double dx, double dy) {
        return DPoint(dx * units.m11 + dy * units.m21, dx * units.m12 + dy * units.m22);
    };
    // "reflect" and "repeat" lay the stops out again over as many periods
    // as the box reaches, on a vector (or radius) lengthened to match;
    // "pad" (the initial value) is the padded stops themselves.
    const QByteArray spread = ValueToByteArray(GetAttribute(gradient.get(), QByteArrayLiteral("spreadMethod"))).trimmed();
    const bool reflect = spread == "reflect";
    const bool periodic = reflect || spread == "repeat";
    DAffineTransform toGradient;
    const bool invertible = periodic && LayerXForm::Invert(t, toGradient);
    const DPoint corners[4] = {mapPoint(toGradient, DPoint(box.left, box.top)),
                               mapPoint(toGradient, DPoint(box.right, box.top)),
                               mapPoint(toGradient, DPoint(box.left, box.bottom)),
                               mapPoint(toGradient, DPoint(box.right, box.bottom))};
    SVG::Gradient result;
    if (linear) {
        DPoint p1(own("x1", w, unitBox.left), own("y1", h, unitBox.top));
        DPoint p2(own("x2", w, unitBox.right), own("y2", h, unitBox.top));
        const DPoint d = boundingBox ? userLength(p2.x - p1.x, p2.y - p1.y) : DPoint(p2.x - p1.x, p2.y - p1.y);
        if ((std::abs(d.x) < 0.5 && std::abs(d.y) < 0.5) || stops.size() < 2)
            return solid;
        result.kind = 0;
        result.stops = paddedStops(stops);
        if (invertible) {
            const DPoint v(p2.x - p1.x, p2.y - p1.y);
            const double vv = v.x * v.x + v.y * v.y;
            double lo = 0, hi = 1;
            for (const DPoint& c : corners) {
                const double along = ((c.x - p1.x) * v.x + (c.y - p1.y) * v.y) / vv;
                lo = std::min(lo, along);
                hi = std::max(hi, along);
            }
            const auto [first, last] = spreadPeriods(lo, hi, result.stops.size());
            result.stops = spreadStops(result.stops, first, last, reflect);
            const DPoint start(p1.x + first * v.x, p1.y + first * v.y);
            p2 = DPoint(p1.x + last * v.x, p1.y + last * v.y);
            p1 = start;
        }
        result.SetLinearGeometry(t, p1, p2, box);
    } else {
        const double cx = own("cx", w, (unitBox.left + unitBox.right) / 2);
        const double cy = own("cy", h, (unitBox.top + unitBox.bottom) / 2);
        double r = own("r", other, (unitBox.right - unitBox.left) / 2);
        const double userRadius = boundingBox ? std::abs(userLength(r, 0).x) : r;
        if (!(r > 0) || !(userRadius >= 0.1) || stops.size() < 2)
            return solid;
        result.kind = 1;
        result.stops = paddedStops(stops);
        if (invertible) {
            double hi = 1;
            for (const DPoint& c : corners)
                hi = std::max(hi, std::hypot(c.x - cx, c.y - cy) / r);
            const auto [first, last] = spreadPeriods(0, hi, result.stops.size());
            result.stops = spreadStops(result.stops, first, last, reflect);
            r *= last;
        }
        result.SetRadialGeometry(t, DPoint(cx, cy), DPoint(cx + r, cy), box);
    }
    // A box of no width or height, or a transform that collapses the
    // gradient, leaves nothing to draw the stops along.
    if (!result.Finite())
        return solid;
    return result.ToVariant();
}

QVariant SvgFileStruct::GetStrokePaint(const SvgNodeData::ptr& node)
{
    QVariant fallback;
    const QVariant paint = GetPaint(node.get(), QByteArrayLiteral("stroke"), &fallback);
    if (paint.userType() == QMetaType::QColor)
        return paint;
    if (paint.userType() != QMetaType::QByteArray || !paint.toByteArray().startsWith('#'))
        return fallback;
    const SvgNodeData::ptr found = FindPaintServer(node.get(), paint.toByteArray().mid(1));
    if (!found || !found->name.endsWith("Gradient"))
        return fallback;
    for (const SvgNodeData::ptr& child : found->children)
        if (child->name == "stop")
            return stopColorOf(*this, child);
    return fallback;
}

void SvgFileStruct::SetFillPaint(ShapesLayer::sDataHolder& data, const QVariant& paint)
{
    if (paint.userType() == QMetaType::QColor) {
        const QColor color = paint.value<QColor>();
        if (!color.isValid())
            return;
        data.fill.mode = 1;
        data.fill.color = DataStorage::ColorExchange::fromQColor(color);
        return;
    }
    if (paint.userType() == SVG::Gradient::TypeId()) {
        const SVG::Gradient g = SVG::Gradient::FromVariant(paint);
        data.fill.mode = 2;
        data.fill.alignWithLayer = true;
        data.fill.gradient.points = g.stops;
        data.fill.gradient.smooth = 0;
        data.fill.gradientType = g.kind;
        data.fill.angle = g.angle;
        data.fill.scale = g.scale;
        data.fill.offsetX = g.offset.x;
        data.fill.offsetY = g.offset.y;
        data.fill.reverse = false;
        data.fill.dither = false;
    }
}

SVGLayerStruct::ptr SvgFileStruct::CreateShapesRecord(const SvgNodeData::ptr& node)
{
    auto record = std::make_shared<SVGLayerStruct>();
    record->kind = SVGLayerStruct::Shapes;
    if (!node->id.isEmpty())
        record->name = ValueText(node->id);
    record->opacity = ownOpacityOf(node.get());
    record->transform = CombinedTransform(node.get());
    record->shapes = ShapesLayer::sDataHolder::ptr_t(new ShapesLayer::sDataHolder);
    ShapesLayer::sDataHolder& data = *record->shapes;
    data.fill.mode = 0;
    data.fill.opacity = percentOf(GetProperty(node.get(), QByteArrayLiteral("fill-opacity")));
    data.stroke.color = DataStorage::ColorExchange::fromQColor(Qt::transparent);
    data.stroke.mode = 0;
    const QVariant stroke = GetStrokePaint(node);
    if (stroke.isValid() && stroke.userType() == QMetaType::QColor && stroke.value<QColor>().isValid()) {
        data.stroke.mode = 1;
        data.stroke.color = DataStorage::ColorExchange::fromQColor(stroke.value<QColor>());
    }
    const double em = EmSizeOf(*this, node);
    const double strokeWidth =
        ResolveLength(*this, GetProperty(node.get(), QByteArrayLiteral("stroke-width")), DiagonalReference(), em) *
        scale;
    // The width as given (a hairline of 0.4 is no stroke of 0 pixels, one
    // of 1.5 none of 2); none wider than the largest picture.
    data.stroke.width = std::isfinite(strokeWidth) ? float(std::clamp(strokeWidth, 0.0, double(1 << 18))) : 0.0f;
    data.stroke.opacity = percentOf(GetProperty(node.get(), QByteArrayLiteral("stroke-opacity")));
    data.stroke.style = 1;
    const QByteArray cap = ValueToByteArray(GetProperty(node.get(), QByteArrayLiteral("stroke-linecap")));
    data.stroke.capStyle = cap == "square" ? 0x10 : cap == "round" ? 0x20 : 0;
    const QByteArray join = ValueToByteArray(GetProperty(node.get(), QByteArrayLiteral("stroke-linejoin")));
    data.stroke.joinStyle = join == "bevel" ? 0x40 : join == "round" ? 0x80 : ShapesStroke::kSvgMiterJoin;
    data.stroke.miterLimit = miterLimitOf(*this, node);
    return record;
}

// --- Shapes -------------------------------------------------------------

namespace {

// The steps after the outline: the untransformed copy under the id, the
// mapping to document pixels and the fill paint.
void finishShape(SvgFileStruct& file, const SvgNodeData::ptr& node, SVGLayerStruct& record, bool definitionOnly,
                 bool filled)
{
    VPaths& paths = *record.shapes->paths;
    if (!node->id.isEmpty()) {
        VPaths::shared_ptr_t copy(new VPaths);
        for (const VPath::shared_ptr_t& path : paths)
            copy->push_back(VPath::shared_ptr_t(new VPath(*path)));
        file.pathsById[node->id] = copy;
    }
    if (definitionOnly)
        return;
    // The exact box in user space, for a gradient in bounding-box units,
    // taken before the outline moves to the page (only a reference pays).
    DRect userBox;
    const bool referenced = filled && GetProperty(node.get(), QByteArrayLiteral("fill")).userType() == QMetaType::QByteArray;
    if (referenced && !paths.empty())
        userBox = paths.boundingRect(true);
    for (VPath::shared_ptr_t& path : paths)
        path->transform(record.transform, false);
    if (!filled)
        return;
    const auto box = [&paths] {
        const DRect b = paths.empty() ? DRect() : paths.boundingRect(false);
        const auto toInt = [](double v) { return std::isfinite(v) ? floorToInt(v) : 0; };
        return IRect(toInt(std::floor(b.left)), toInt(std::floor(b.top)), toInt(std::ceil(b.right)),
                     toInt(std::ceil(b.bottom)));
    };
    SvgFileStruct::SetFillPaint(*record.shapes, file.GetFillPaint(node, box, [&userBox] { return userBox; }));
}

void ellipseOutline(VPath& p, double cx, double cy, double rx, double ry)
{
    const double k = kCurve;
    p.moveTo(cx + rx, cy);
    p.cubicTo({cx + rx, cy + k * ry}, {cx + k * rx, cy + ry}, {cx, cy + ry});
    p.cubicTo({cx - k * rx, cy + ry}, {cx - rx, cy + k * ry}, {cx - rx, cy});
    p.cubicTo({cx - rx, cy - k * ry}, {cx - k * rx, cy - ry}, {cx, cy - ry});
    p.cubicTo({cx + k * rx, cy - ry}, {cx + rx, cy - k * ry}, {cx + rx, cy});
}

} // namespace

SVGLayerStruct::ptr SvgFileStruct::BuildRectLayer(const SvgNodeData::ptr& node, bool definitionOnly)
{
    SVGLayerStruct::ptr record = CreateShapesRecord(node);
    const double em = EmSizeOf(*this, node);
    const double w = double(width), h = double(height);
    const double x = lengthOf(*this, node, "x", w, em), y = lengthOf(*this, node, "y", h, em);
    const double rw = lengthOf(*this, node, "width", w, em), rh = lengthOf(*this, node, "height", h, em);
    // A width or height of 0 or less draws nothing, stroke included.
    if (!(rw > 0) || !(rh > 0))
        return {};
    const auto [rx, ry] = radiiOf(*this, node, w, h, em);
    const double a = std::min(rw * 0.5, rx), c = std::min(rh * 0.5, ry);
    const double r = x + rw, b = y + rh;
    VPath::shared_ptr_t p = newPath(oddEvenOf(*this, node));
    if (a > 0 && c > 0) {
        const double q = 1 - kCurve;
        p->moveTo(x + a, y);
        p->lineTo(r - a, y);
        p->cubicTo({r - a * q, y}, {r, y + c * q}, {r, y + c});
        p->lineTo(r, b - c);
        p->cubicTo({r, b - c * q}, {r - a * q, b}, {r - a, b});
        p->lineTo(x + a, b);
        p->cubicTo({x + a * q, b}, {x, b - c * q}, {x, b - c});
        p->lineTo(x, y + c);
        p->cubicTo({x, y + c * q}, {x + a * q, y}, {x + a, y});
    } else {
        p->moveTo(x, y);
        p->lineTo(r, y);
        p->lineTo(r, b);
        p->lineTo(x, b);
        p->lineTo(x, y);
    }
    record->shapes->paths->push_back(p);
    finishShape(*this, node, *record, definitionOnly, true);
    return record;
}

SVGLayerStruct::ptr SvgFileStruct::BuildCircleLayer(const SvgNodeData::ptr& node, bool definitionOnly)
{
    SVGLayerStruct::ptr record = CreateShapesRecord(node);
    const double em = EmSizeOf(*this, node);
    const double cx = lengthOf(*this, node, "cx", width, em), cy = lengthOf(*this, node, "cy", height, em);
    const double r = lengthOf(*this, node, "r", DiagonalReference(), em);
    if (!(r > 0))
        return {};
    VPath::shared_ptr_t p = newPath(oddEvenOf(*this, node));
    ellipseOutline(*p, cx, cy, r, r);
    record->shapes->paths->push_back(p);
    finishShape(*this, node, *record, definitionOnly, true);
    return record;
}

SVGLayerStruct::ptr SvgFileStruct::BuildEllipseLayer(const SvgNodeData::ptr& node, bool definitionOnly)
{
    SVGLayerStruct::ptr record = CreateShapesRecord(node);
    const double em = EmSizeOf(*this, node);
    const double cx = lengthOf(*this, node, "cx", width, em), cy = lengthOf(*this, node, "cy", height, em);
    const auto [rx, ry] = radiiOf(*this, node, width, height, em);
    if (!(rx > 0) || !(ry > 0))
        return {};
    VPath::shared_ptr_t p = newPath(oddEvenOf(*this, node));
    ellipseOutline(*p, cx, cy, rx, ry);
    record->shapes->paths->push_back(p);
    finishShape(*this, node, *record, definitionOnly, true);
    return record;
}

SVGLayerStruct::ptr SvgFileStruct::BuildLineLayer(const SvgNodeData::ptr& node, bool definitionOnly)
{
    SVGLayerStruct::ptr record = CreateShapesRecord(node);
    const double em = EmSizeOf(*this, node);
    VPath::shared_ptr_t p = newPath(oddEvenOf(*this, node));
    p->moveTo(lengthOf(*this, node, "x1", width, em), lengthOf(*this, node, "y1", height, em));
    p->lineTo(lengthOf(*this, node, "x2", width, em), lengthOf(*this, node, "y2", height, em));
    record->shapes->paths->push_back(p);
    finishShape(*this, node, *record, definitionOnly, false);
    return record;
}

namespace {

SVGLayerStruct::ptr pointsLayer(SvgFileStruct& file, const SvgNodeData::ptr& node, bool definitionOnly, bool closed)
{
    const QVariantList points = NodeHasAttribute(node, QByteArrayLiteral("points"))
                                    ? GetAttribute(node.get(), QByteArrayLiteral("points")).toList()
                                    : QVariantList();
    if (points.size() < 2)
        return {};
    SVGLayerStruct::ptr record = file.CreateShapesRecord(node);
    const double em = EmSizeOf(file, node);
    const auto coordinate = [&](int i, double reference) {
        const double v = ResolveLength(file, points[i], reference, em);
        return std::isfinite(v) ? v : 0.0;
    };
    VPath::shared_ptr_t p = newPath(oddEvenOf(file, node));
    const double x0 = coordinate(0, file.width), y0 = coordinate(1, file.height);
    p->moveTo(x0, y0);
    for (int i = 1; i < points.size() / 2; ++i)
        p->lineTo(coordinate(2 * i, file.width), coordinate(2 * i + 1, file.height));
    if (closed)
        p->lineTo(x0, y0);
    record->shapes->paths->push_back(p);
    finishShape(file, node, *record, definitionOnly, true);
    return record;
}

} // namespace

SVGLayerStruct::ptr SvgFileStruct::BuildPolylineLayer(const SvgNodeData::ptr& node, bool definitionOnly)
{
    return pointsLayer(*this, node, definitionOnly, false);
}

SVGLayerStruct::ptr SvgFileStruct::BuildPolygonLayer(const SvgNodeData::ptr& node, bool definitionOnly)
{
    return pointsLayer(*this, node, definitionOnly, true);
}

// All subpaths of a path go into one outline: its fill rule then applies
// across them, as SVG draws them (separate outlines would be united, and an
// even-odd hole filled). Data that cannot be read to its end is drawn up to
// its first fault, and data that draws before it moves draws nothing, as
// SVG has it; either is noted as damage.
SVGLayerStruct::ptr SvgFileStruct::BuildPathLayer(const SvgNodeData::ptr& node, bool definitionOnly)
{
    const bool oddEven = oddEvenOf(*this, node);
    SVGLayerStruct::ptr record = CreateShapesRecord(node);
    VPaths& paths = *record->shapes->paths;
    if (NodeHasAttribute(node, QByteArrayLiteral("d"))) {
        VPath::shared_ptr_t outline;
        bool open = false;
        bool drawsBeforeMoving = false;
        const bool readable = ForEachPathCommand(GetAttribute(node.get(), QByteArrayLiteral("d")), [&](const PathStep& c) {
            const auto at = [&](int i) { return DPoint(c.points[i].x(), c.points[i].y()); };
            if (drawsBeforeMoving)
                return;
            if (c.type == 'M') {
                if (!outline)
                    outline = newPath(oddEven);
                outline->moveTo(c.points[0].x(), c.points[0].y());
                open = true;
                return;
            }
            if (c.type != 'L' && c.type != 'C' && c.type != 'Q' && c.type != 'Z')
                return;
            if (!open) {
                drawsBeforeMoving = true;
                return;
            }
            switch (c.type) {
            case 'L': outline->lineTo(c.points[0].x(), c.points[0].y()); break;
            case 'C': outline->cubicTo(at(0), at(1), at(2)); break;
            case 'Q': outline->quadTo(at(0), at(1)); break;
            case 'Z':
                outline->lineTo(c.points[0].x(), c.points[0].y());
                open = false;
                break;
            default: break;
            }
        });
        if (!readable || drawsBeforeMoving)
            NotePathDamage(*node);
        if (outline)
            paths.push_back(outline);
    }
    finishShape(*this, node, *record, definitionOnly, true);
    return record;
}

// --- Groups and dispatch ------------------------------------------------

SVGLayerStruct::ptr SvgFileStruct::BuildGroupRecord(const SvgNodeData::ptr& node)
{
    auto record = std::make_shared<SVGLayerStruct>();
    record->kind = SVGLayerStruct::Group;
    if (node && !node->id.isEmpty())
        record->name = ValueText(node->id);
    record->opacity = ownOpacityOf(node.get());
    if (node)
        BuildLayers(*record, node);
    return record->children.empty() ? SVGLayerStruct::ptr() : record;
}

SVGLayerStruct::ptr SvgFileStruct::BuildDefsRecord(const SvgNodeData::ptr& node)
{
    auto record = std::make_shared<SVGLayerStruct>();
    record->kind = SVGLayerStruct::Definitions;
    record->name = QStringLiteral("Defs");
    record->opacity = 0;
    if (node)
        for (const SvgNodeData::ptr& child : node->children)
            if (!child->name.isEmpty())
                if (SVGLayerStruct::ptr d = BuildElementLayer(child, true))
                    record->children.push_back(std::move(d));
    return record->children.empty() ? SVGLayerStruct::ptr() : record;
}

void SvgFileStruct::BuildLayers(SVGLayerStruct& group, const SvgNodeData::ptr& node)
{
    for (const SvgNodeData::ptr& child : node->children) {
        if (child->name.isEmpty())
            continue;
        if (child->name == "text") {
            for (SVGLayerStruct::ptr& d : BuildTextLayers(child))
                group.children.push_back(std::move(d));
            continue;
        }
        if (SVGLayerStruct::ptr d = BuildElementLayer(child, false))
            group.children.push_back(std::move(d));
    }
}

SVGLayerStruct::ptr SvgFileStruct::BuildElementLayer(const SvgNodeData::ptr& node, bool definitionOnly)
{
    const QByteArray& name = node->name;
    if (name == "use" || name == "svg" || name == "g" || name == "switch") {
        if (!definitionOnly)
            return BuildGroupRecord(node);
        // Inside definitions only the outlines of the members are filed.
        for (const SvgNodeData::ptr& child : node->children)
            if (!child->name.isEmpty())
                BuildElementLayer(child, true);
        return {};
    }
    if (name == "defs")
        return BuildDefsRecord(node);
    if (name == "path")
        return BuildPathLayer(node, definitionOnly);
    if (name == "rect")
        return BuildRectLayer(node, definitionOnly);
    if (name == "circle")
        return BuildCircleLayer(node, definitionOnly);
    if (name == "ellipse")
        return BuildEllipseLayer(node, definitionOnly);
    if (name == "line")
        return BuildLineLayer(node, definitionOnly);
    if (name == "polyline")
        return BuildPolylineLayer(node, definitionOnly);
    if (name == "polygon")
        return BuildPolygonLayer(node, definitionOnly);
    if (name == "image") {
        if (definitionOnly)
            return {};
        SVGLayerStruct::ptr record = CreateImageRecord(node);
        if (record)
            record->opacity = ownOpacityOf(node.get());
        return record;
    }
    return {};
}

} // namespace Pelor::Document::FileFormat
