// SVG saving: the layer visitor, the record and outline writers, and the
// format's three save operations.

#include "fileformat/svg/SvgSave.h"
#include "fileformat/core/StoredText.h"
#include "app/CountWords.h"
#include "app/VisibleText.h"

#include "datastorage/planes/PlaneCopy.h"
#include "document/DocumentData.h"
#include "document/combiner/BlendModeCatalogue.h"
#include "document/combiner/LayerCombiner.h"
#include "document/layers/AdjustLayer.h"
#include "document/layers/LayerGroup.h"
#include "document/layers/RasterLayer.h"
#include "document/layers/ShapesFillStroke.h"
#include "fileformat/core/FileFormatBase.h"
#include "fileformat/core/FileFormatError.h"
#include "fileformat/core/FileSaveOptionsSVG.h"
#include "fileformat/core/ScreenResolution.h"
#include "fileformat/core/PlaneMetaType.h"
#include "fileformat/svg/FileFormatSVG.h"
#include "fileformat/svg/SvgNumbers.h"
#include "fileformat/svg/SvgStyle.h"
#include "document/core/LayerXForm.h"

#include <QPointF>

#include <algorithm>
#include <cmath>

namespace Pelor::Document::FileFormat {

using DataStorage::VPath;
using DataStorage::VPaths;
using namespace SvgNumbers;

namespace {


// One point of an outline, with the kind that tells how it is reached. Kind 0 starts a subpath, 1
// ends a straight line, 2 is the first control point of a cubic curve, and the two points after a
// 2 finish that curve. The shape recognisers below test these kinds by index before they measure
// distances.
struct OutlinePoint {
    double x, y;
    int kind;
};

// The points of a shape in drawing order. The closed flag allows for kEps, while the recognisers
// want the last point exactly equal to the first, so an outline can be closed here and still fit
// none of them.
struct Outline {
    std::vector<OutlinePoint> points;
    bool closed = false;
};

bool samePoint(const OutlinePoint& a, const OutlinePoint& b)
{
    return std::abs(a.x - b.x) <= kEps && std::abs(a.y - b.y) <= kEps;
}
bool exactly(const OutlinePoint& a, const OutlinePoint& b) { return a.x == b.x && a.y == b.y; }
double dist(const OutlinePoint& a, const OutlinePoint& b) { return std::hypot(b.x - a.x, b.y - a.y); }
bool nearly(double a, double b, double tolerance) { return std::abs(a - b) <= tolerance; }

// Flattens the paths into one point list. A single path is read from its own points with their
// types kept. Several paths are read from the combined painter path, whose subpaths follow one
// another, each opened by a point of kind 0.
Outline collectOutlinePoints(const VPaths& paths)
{
    Outline o;
    if (paths.empty())
        return o;
    if (paths.size() == 1) {
        const auto& points = paths.front()->points();
        // The index of the latest subpath start. The end of the path is compared with that point
        // and not with the first one, as closing a subpath leads back to its own start.
        size_t lastStart = 0;
        for (size_t i = 0; i < points.size(); ++i) {
            o.points.push_back({points[i].x, points[i].y, points[i].type});
            if (points[i].type == VPath::MovePoint)
                lastStart = i;
        }
        o.closed = o.points.size() >= 2 && samePoint(o.points.back(), o.points[lastStart]);
        return o;
    }
    const QPainterPath& path = paths.cache().path;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        // Painter path elements already number move, line, curve and curve data from 0 to 3, which
        // are the kinds used here. Other values fall back to 0, a start.
        const int kind = e.type >= 1 && e.type <= 3 ? int(e.type) : 0;
        o.points.push_back({e.x, e.y, kind});
    }
    o.closed = o.points.size() >= 2 && samePoint(o.points.front(), o.points.back());
    return o;
}

OutlinePoint plus(const OutlinePoint& p, const DPoint& offset) { return {p.x + offset.x, p.y + offset.y, p.kind}; }

SVG::Node* addDoubles(SVG::Builder& builder, const char* name, std::initializer_list<std::pair<const char*, double>> values)
{
    SVG::Node* node = builder.AddNode(name);
    for (const auto& [key, value] : values)
        node->SetAttribute(key, value);
    return node;
}

// Recognises a move and four lines as a rectangle at whatever angle. Like the other recognisers it
// finishes its tests before adding a node: the builder keeps what is added, so giving up later
// would leave a stray element beside the one the next recogniser writes.
SVG::Node* writeRect(SVG::Builder& builder, const std::vector<OutlinePoint>& p, const DPoint& offset)
{
    if (p.size() != 5 || p[0].kind != 0 || !exactly(p[4], p[0]))
        return nullptr;
    for (int i = 1; i < 5; ++i)
        if (p[i].kind != 1)
            return nullptr;
    // The first test compares the diagonals, the other two the opposite sides. Equal opposite
    // sides alone would let a slanted parallelogram through; equal diagonals make its corners
    // square.
    if (!nearly(dist(p[0], p[2]), dist(p[1], p[3]), kEps) || !nearly(dist(p[1], p[2]), dist(p[0], p[3]), kEps) ||
        !nearly(dist(p[2], p[3]), dist(p[0], p[1]), kEps))
        return nullptr;
    // The centre is the mean of the four corners, without the fifth point that repeats the first.
    // Rotation about the centre leaves it in place, so x and y can be given for the unturned
    // rectangle.
    const double cx = offset.x + (p[0].x + p[1].x + p[2].x + p[3].x) / 4;
    const double cy = offset.y + (p[0].y + p[1].y + p[2].y + p[3].y) / 4;
    const double w = dist(p[0], p[1]), h = dist(p[0], p[3]);
    // The direction of the first side, which also counts as the width. Corners (0,0), (0,4),
    // (10,4), (10,0) give width 4, height 10 and 90 degrees: x is 3, y is -3, and turning about
    // (5,2) brings back the 10 by 4 box.
    const double angle = std::atan2(p[1].y - p[0].y, p[1].x - p[0].x) * kDegreesPerRadian;
    SVG::Node* node =
        addDoubles(builder, "rect", {{"x", cx - w / 2}, {"y", cy - h / 2}, {"width", w}, {"height", h}});
    if (std::abs(angle) > 1e-6)
        AppendRotateAbout(*node, angle, cx, cy);
    return node;
}

// Recognises a move and four cubic curves as an ellipse or circle. Points 0, 3, 6 and 9 lie at the
// ends of the two axes, with the curves' control points between them.
SVG::Node* writeEllipse(SVG::Builder& builder, const std::vector<OutlinePoint>& p, const DPoint& offset)
{
    if (p.size() != 13 || p[0].kind != 0 || !exactly(p[12], p[0]))
        return nullptr;
    for (int i : {1, 4, 7, 10})
        if (p[i].kind != 2)
            return nullptr;
    // Points 1, 5, 7 and 11 are the handles beside the ends of the first axis. Equal diagonals
    // between them mean that the handles stand square to that axis; a skewed ellipse fails here
    // and is written as a path.
    if (!nearly(dist(p[1], p[7]), dist(p[5], p[11]), kEps))
        return nullptr;
    const double a = dist(p[0], p[6]) / 2, b = dist(p[3], p[9]) / 2;
    // Handles at the ends of the second axis run along the first, so their length must be kCurve
    // times a. The loop after this one tests the other four against b. The 0.1 leaves room for
    // rounded coordinates.
    for (const auto& [i, j] : {std::pair{2, 3}, {3, 4}, {8, 9}, {9, 10}})
        if (!nearly(dist(p[i], p[j]), kCurve * a, 0.1))
            return nullptr;
    for (const auto& [i, j] : {std::pair{0, 11}, {0, 1}, {5, 6}, {6, 7}})
        if (!nearly(dist(p[i], p[j]), kCurve * b, 0.1))
            return nullptr;
    double mx = 0, my = 0;
    // Point 12 repeats point 0 and is left out, since counting it twice would pull the mean
    // towards the start of the outline.
    for (int i = 0; i < 12; ++i) {
        mx += p[i].x;
        my += p[i].y;
    }
    mx /= 12;
    my /= 12;
    // The turn is the direction from the centre to the starting point, so rx belongs to the axis
    // through point 0 wherever the outline starts.
    const double angle = std::atan2(p[0].y - my, p[0].x - mx) * kDegreesPerRadian;
    const double cx = offset.x + mx, cy = offset.y + my;
    // Half axes within 0.1 of each other count as equal and give a circle of radius a. With 20 and
    // 20.05 the result is a circle of radius 20.
    SVG::Node* node = std::abs(a - b) > 0.1 ? addDoubles(builder, "ellipse", {{"cx", cx}, {"cy", cy}, {"rx", a}, {"ry", b}})
                                            : addDoubles(builder, "circle", {{"cx", cx}, {"cy", cy}, {"r", a}});
    if (std::abs(angle) > 1e-6)
        AppendRotateAbout(*node, angle, cx, cy);
    return node;
}

// Recognises four sides joined by four corner curves. In the full form of 17 points, the sides run
// from 0 to 1, 4 to 5, 8 to 9 and 12 to 13, and a curve follows each. An outline of 15 points
// lacks two sides of no length and is brought to the full form first.
SVG::Node* writeRoundedRect(SVG::Builder& builder, const std::vector<OutlinePoint>& points, const DPoint& offset)
{
    if ((points.size() != 15 && points.size() != 17) || points[0].kind != 0 || !exactly(points.back(), points[0]) ||
        (points[1].kind != 1 && points[1].kind != 2))
        return nullptr;
    // Sides of no length that the outline left out come back as a copy of
    // the point before a curve that follows no line.
    std::vector<OutlinePoint> r;
    r.reserve(17);
    for (size_t i = 0; i < points.size(); ++i) {
        // A kind of 2 opens a curve. When no line leads up to it the side is missing, and a line
        // to the same place puts later points back at their indices. A 100 by 20 pill with corners
        // of 10 gains its two short sides this way.
        if (points[i].kind == 2 && i > 0 && points[i - 1].kind != 1) {
            OutlinePoint copy = points[i - 1];
            copy.kind = 1;
            r.push_back(copy);
        }
        r.push_back(points[i]);
    }
    // Two sides must have been filled in for 15 points and none for 17. With another count the
    // fixed indices below would name the wrong points or run past the end.
    if (r.size() != 17)
        return nullptr;
    if (!nearly(dist(r[0], r[8]), dist(r[1], r[9]), kEps) || !nearly(dist(r[4], r[12]), dist(r[5], r[13]), kEps))
        return nullptr;
    // Points 13 and 4 face each other across the shape, so their distance is the whole width. What
    // the first side leaves of it is shared by two corners: width 100 with a side of 80 gives rx
    // 10. The height and ry follow in the same way from points 0 and 9.
    const double W = dist(r[4], r[13]), rx = (W - dist(r[0], r[1])) / 2;
    const double H = dist(r[0], r[9]), ry = (H - dist(r[4], r[5])) / 2;
    // These four handles lie along the width and must be kCurve times rx; the four in the next
    // loop lie along the height and go with ry. Corners of another curvature would change shape as
    // a rect, so they are refused.
    for (const auto& [i, j] : {std::pair{1, 2}, {7, 8}, {9, 10}, {15, 0}})
        if (!nearly(dist(r[i], r[j]), kCurve * rx, 0.1))
            return nullptr;
    for (const auto& [i, j] : {std::pair{3, 4}, {5, 6}, {11, 12}, {13, 14}})
        if (!nearly(dist(r[i], r[j]), kCurve * ry, 0.1))
            return nullptr;
    double mx = 0, my = 0;
    for (int i = 0; i < 16; ++i) {
        mx += r[i].x;
        my += r[i].y;
    }
    mx /= 16;
    my /= 16;
    // Measured from point 13 to point 4, across the full width, because the first side may have no
    // length and then has no direction.
    const double angle = std::atan2(r[4].y - r[13].y, r[4].x - r[13].x) * kDegreesPerRadian;
    const double cx = offset.x + mx, cy = offset.y + my;
    SVG::Node* node = addDoubles(builder, "rect",
                                 {{"x", cx - W / 2}, {"y", cy - H / 2}, {"width", W}, {"height", H}, {"rx", rx}, {"ry", ry}});
    if (std::abs(angle) > 1e-6)
        AppendRotateAbout(*node, angle, cx, cy);
    return node;
}

// Takes the first count points, so that writePolygon can leave out the closing one: a polygon
// element joins its last point to its first by itself.
QVariantList pointList(const std::vector<OutlinePoint>& p, size_t count, const DPoint& offset)
{
    QVariantList list;
    for (size_t i = 0; i < count; ++i)
        list.append(QPointF(p[i].x + offset.x, p[i].y + offset.y));
    return list;
}

// Writes an open run of straight lines: two points as a line, other counts as a polyline. A single
// curve point refuses the outline, and WriteOutline then falls back to a path.
SVG::Node* writeLine(SVG::Builder& builder, const std::vector<OutlinePoint>& p, const DPoint& offset)
{
    if (p.empty() || p[0].kind != 0)
        return nullptr;
    for (size_t i = 1; i < p.size(); ++i)
        if (p[i].kind != 1)
            return nullptr;
    if (p.size() == 2)
        return addDoubles(builder, "line",
                          {{"x1", p[0].x + offset.x}, {"y1", p[0].y + offset.y}, {"x2", p[1].x + offset.x},
                           {"y2", p[1].y + offset.y}});
    SVG::Node* node = builder.AddNode("polyline");
    node->SetAttribute("points", pointList(p, p.size(), offset));
    return node;
}

SVG::Node* writePolygon(SVG::Builder& builder, const std::vector<OutlinePoint>& p, const DPoint& offset)
{
    if (p.size() < 2 || p[0].kind != 0 || !exactly(p.back(), p[0]))
        return nullptr;
    // The last point needs no test of its kind here. It closes the outline, and if it ended a
    // curve, the control point before it would already have failed.
    for (size_t i = 1; i + 1 < p.size(); ++i)
        if (p[i].kind != 1)
            return nullptr;
    SVG::Node* node = builder.AddNode("polygon");
    node->SetAttribute("points", pointList(p, p.size() - 1, offset));
    return node;
}

// Adds to the path data the node already holds instead of replacing it.
void appendData(SVG::Node& node, const QByteArray& text)
{
    QByteArray d = node.attributes.count("d") ? node.attributes["d"].toByteArray() : QByteArray();
    node.attributes["d"] = d + text;
}

// The general form, for outlines that no simpler element fits. The offset goes into the
// coordinates themselves, so the element needs no transform for it. An outline that doesn't begin
// with a move is refused, since SVG path data must start with one.
SVG::Node* writePath(SVG::Builder& builder, const Outline& o, const DPoint& offset)
{
    if (o.points.empty() || o.points[0].kind != 0)
        return nullptr;
    SVG::Path* node = builder.AddPath();
    QByteArray d;
    d.reserve(int(o.points.size()) * 16);
    OutlinePoint segment[3];
    int filled = 0;
    for (const OutlinePoint& raw : o.points) {
        const OutlinePoint p = plus(raw, offset);
        switch (p.kind) {
        case 0:
            if (!d.isEmpty())
                d += ' ';
            d += "M" + SVG::Number(p.x) + " " + SVG::Number(p.y);
            // A new subpath drops the points of an unfinished curve, which would otherwise be
            // joined with points from the next one.
            filled = 0;
            break;
        case 1: d += " L" + SVG::Number(p.x) + " " + SVG::Number(p.y); break;
        default:
            // Curve points are held back until there are three, as one C command takes both
            // control points and the end point together.
            segment[filled++] = p;
            if (filled == 3) {
                d += " C" + SVG::Number(segment[0].x) + " " + SVG::Number(segment[0].y) + " " + SVG::Number(segment[1].x) +
                     " " + SVG::Number(segment[1].y) + " " + SVG::Number(segment[2].x) + " " + SVG::Number(segment[2].y);
                filled = 0;
            }
        }
    }
    if (o.closed)
        d += "Z";
    appendData(*node, d);
    return node;
}

// Adds a function at the end of the transform list. SVG applies the last function of a list to the
// points first, so what is added here works inside the frame set by the functions before it. An
// empty function changes nothing, which AppendSkew relies on.
void appendTransform(SVG::Node& node, const QByteArray& function)
{
    if (function.isEmpty())
        return;
    QByteArray t = node.attributes.count("transform") ? node.attributes["transform"].toByteArray() : QByteArray();
    if (!t.isEmpty())
        t += ' ';
    node.attributes["transform"] = t + function;
}

// A gradient fill's geometry in pixels for the writer. The layers take a
// pixel's colour at its top left corner, SVG at its centre: the gradient
// moves half a pixel right and down so that SVG draws the pixels the layer
// draws.
SVG::Gradient gradientOf(const ShapesFill& fill, const DPoint& p1, const DPoint& p2, DPoint& translation)
{
    SVG::Gradient g;
    // p1 and p2 are the top left and bottom right corners of the filled box. The fill's offsets
    // are fractions of this width and height, so 0.5 moves the gradient by half the box.
    const double w = p2.x - p1.x, h = p2.y - p1.y;
    const double a = fill.angle / kDegreesPerRadian;
    g.angle = fill.angle;
    g.stops = fill.gradient.points;
    translation = DPoint();
    if (fill.gradientType == 0) {
        // The chord through the box's centre in the gradient's direction,
        // as the layers' renderer spans it: min(w / |cos|, h / |sin|).
        const double c = std::abs(std::cos(a)), sn = std::abs(std::sin(a));
        // The tests against kEps keep a level or upright gradient from dividing by nearly nothing.
        // A box of 100 by 50 gives a chord of 100 at 0 degrees, 50 at 90 degrees and about 70.7 at
        // 45 degrees.
        const double chord = c <= kEps ? (sn <= kEps ? 0.0 : h / sn) : sn <= kEps ? w / c : std::min(w / c, h / sn);
        const double L = fill.scale * chord;
        // The sine is negated because page y grows downwards while the angle turns
        // counterclockwise. At 90 degrees in a box 50 high the vector is (0, -50), and the start
        // computed below comes out at the bottom edge.
        const DPoint D(L * std::cos(a), -L * std::sin(a));
        g.kind = 0;
        g.scale = fill.scale;
        g.offset = DPoint(p1.x + (w - D.x) / 2 + fill.offsetX * w + 0.5, p1.y + (h - D.y) / 2 + fill.offsetY * h + 0.5);
        g.vector = D;
    } else {
        g.kind = 1;
        // The radius is half the chord through the box at this angle, times the scale. In a box of
        // 100 by 50 it is 50 at 0 degrees and 25 at 90 degrees.
        g.scale = 0.5 * fill.scale * w / std::max(std::abs(std::cos(a)), std::abs(std::sin(a)) * w / h);
        // A radial gradient's centre is handed back as a translation and not stored in the
        // gradient. The caller writes the outline relative to that centre and then moves the
        // element there.
        translation =
            DPoint((p1.x + p2.x) / 2 + fill.offsetX * w + 0.5, (p1.y + p2.y) / 2 + fill.offsetY * h + 0.5);
    }
    return g;
}

// A gradient placed on the page (a radial one by its centre), for an
// element whose outline is written under a transform: its coordinates in user units are the element's, after
// that transform. A linear gradient is exact under any transform (its
// vector maps to the one whose colour lines are those of the page); a
// radial one keeps its centre and takes its radius by the transform's
// mean scale.
QVariant inUserSpace(SVG::Gradient g, const QByteArray& transform)
{
    DAffineTransform m;
    ParseTransformList(m, transform);
    DAffineTransform inverse;
    // A transform that flattens the plane has no inverse, so there are no user coordinates to find
    // and the gradient stays as it was.
    if (!LayerXForm::Invert(m, inverse))
        return g.ToVariant();
    const auto map = [](const DAffineTransform& t, const DPoint& p) { return DAffineTransform::MapPoint(t, p); };
    if (g.kind == 0) {
        // The page's colour at p is (p - P1).D / |D|^2; with p = u L + t
        // that is (u - U1).(L D) / |D|^2 in user space.
        const DPoint d = g.vector;
        const double dd = d.x * d.x + d.y * d.y;
        // The vector n tells how fast the colour changes in user units. Under scale(2) a vector of
        // (100, 0) gives n = (0.02, 0), and dividing n by its squared length gives (50, 0), which
        // is 100 again once drawn.
        const DPoint n((m.m11 * d.x + m.m12 * d.y) / dd, (m.m21 * d.x + m.m22 * d.y) / dd);
        const double nn = n.x * n.x + n.y * n.y;
        // Written as negated comparisons so that NaN is caught along with zero. A gradient vector
        // of no length makes dd zero and n not a number, and this test stops it before it reaches
        // the result.
        if (!(dd > 0) || !(nn > 0))
            return g.ToVariant();
        g.offset = map(inverse, g.offset);
        g.vector = DPoint(n.x / nn, n.y / nn);
    } else {
        g.offset = map(inverse, g.offset);
        const double det = std::abs(m.m11 * m.m22 - m.m12 * m.m21);
        // The root of the determinant is the geometric mean of the two scales. Under scale(2 8) it
        // is 4, so a radius of 40 on the page becomes 10 in user units.
        if (det > 0)
            g.scale /= std::sqrt(det);
    }
    // Values that came out infinite or not a number must not reach the file; the shape then gets
    // the invalid colour that also stands for no fill in writeShapesLayer.
    return g.Finite() ? g.ToVariant() : QVariant(QColor());
}

// Children are written between BeginGroup and EndGroup, which nests them inside this element;
// groups within groups come back here through WriteLayer. The opacity is set on the group alone,
// so SVG applies it to the children as a whole.
void writeGroupLayer(SVG::Builder& builder, const SVGLayerStruct& record, const SvgDocumentData& data)
{
    SVG::GroupNode* group = builder.BeginGroup();
    SetLayerId(builder, *group, record);
    group->SetAttribute("opacity", record.opacity);
    for (const SVGLayerStruct::ptr& child : record.children)
        WriteLayer(builder, *child, data);
    builder.EndGroup();
}

// Writes the pixels as an image element in their own size, so one sample covers one user unit. The
// record's x and y already include the crop made by VisitRasterLayer.
void writeRasterLayer(SVG::Builder& builder, const SVGLayerStruct& record)
{
    if (!record.plane)
        return;
    SVG::Node* node = builder.AddNode("image");
    node->SetAttribute("width", record.plane->width());
    node->SetAttribute("height", record.plane->height());
    SVG::PixelPlaneTypeId();
    node->SetAttribute("xlink:href", QVariant::fromValue(*record.plane));
    SetLayerId(builder, *node, record);
    node->SetAttribute("x", record.x);
    node->SetAttribute("y", record.y);
    node->SetAttribute("opacity", record.opacity);
}

// Writes a shapes layer as one element: paint first, then the outline, then the stroke and fill
// attributes. Attributes equal to SVG's defaults are mostly left out, as a reader fills them in
// itself.
void writeShapesLayer(SVG::Builder& builder, const SVGLayerStruct& record)
{
    if (!record.shapes || !record.shapes->paths)
        return;
    const ShapesLayer::sDataHolder& s = *record.shapes;
    const VPaths& paths = *s.paths;
    // A stroke of no width draws nothing (written without its width it
    // would read back as one of 1).
    const QColor stroke = s.stroke.mode == 1 && s.stroke.Visible() ? s.stroke.color.toQColor() : QColor();
    // An invalid colour stands for no fill. It stays in place for fill modes other than 1 and 2,
    // for unknown gradient types and for gradients whose numbers aren't finite.
    QVariant fill = QVariant(QColor());
    DPoint translation;
    if (s.fill.mode == 1) {
        fill = QVariant(s.fill.color.toQColor());
    } else if (s.fill.mode == 2 && (s.fill.gradientType == 0 || s.fill.gradientType == 1) && !paths.empty()) {
        const DRect b = paths.boundingRect(false);
        // The gradient's box is the outline's bounds drawn in by the whole pixels of the stroke's
        // extent. Bounds from 0 to 100 with an extent of 2.7 give a box from 2 to 98.
        const double e = std::trunc(double(s.GetStrokeExtent()));
        const DPoint p1(b.left + s.position.x + e, b.top + s.position.y + e);
        const DPoint p2(b.right + s.position.x - e, b.bottom + s.position.y - e);
        const SVG::Gradient g = gradientOf(s.fill, p1, p2, translation);
        if (g.Finite())
            fill = g.ToVariant();
    }
    // The outline at the layer's exact position (whole pixels would move
    // shapes by up to a pixel on every save).
    const bool translated = std::abs(translation.x) > kEps || std::abs(translation.y) > kEps;
    // For a radial fill the outline is written relative to the gradient's centre. With the layer
    // at (10, 10) and the centre at (60, 40) the offset is (-50, -30), and the translate(60 40)
    // added below brings the shape back.
    const DPoint offset = translated ? DPoint(s.position.x - translation.x, s.position.y - translation.y) : s.position;
    SVG::Node* node = WriteOutline(builder, paths, offset);
    if (!node)
        return;
    SetLayerId(builder, *node, record);
    node->SetFill(fill);
    if (stroke.isValid())
        node->SetStroke(stroke);
    node->SetAttribute("opacity", record.opacity);
    // A width of 1 is SVG's default and needs no attribute.
    if (s.stroke.width != 0 && s.stroke.width != 1)
        node->SetAttribute("stroke-width", s.stroke.width);
    // The layer holds opacities in percent, SVG takes them from 0 to 1: 50 is written as 0.5, and
    // 100 is the default and left out.
    if (s.stroke.opacity < 100)
        node->SetAttribute("stroke-opacity", s.stroke.opacity / 100.0);
    if (s.fill.opacity < 100)
        node->SetAttribute("fill-opacity", s.fill.opacity / 100.0);
    // One element has one fill rule, so the first path's rule stands for the whole shape.
    node->SetAttribute("fill-rule", QByteArray(paths.empty() || paths.front()->isWindingFill() ? "nonzero" : "evenodd"));
    // Other cap styles get no attribute and so read as SVG's default, butt. The joins below work
    // alike: a miter join is the default, and its limit is written when it differs from SVG's 4.
    if (s.stroke.capStyle == 0x20)
        node->SetAttribute("stroke-linecap", QByteArray("round"));
    else if (s.stroke.capStyle == 0x10)
        node->SetAttribute("stroke-linecap", QByteArray("square"));
    if (s.stroke.joinStyle == 0x80)
        node->SetAttribute("stroke-linejoin", QByteArray("round"));
    else if (s.stroke.joinStyle == 0x40)
        node->SetAttribute("stroke-linejoin", QByteArray("bevel"));
    else if (s.stroke.joinStyle == ShapesStroke::kSvgMiterJoin && s.stroke.miterLimit != 4.0f)
        node->SetAttribute("stroke-miterlimit", double(s.stroke.miterLimit));
    // The move of the outline comes first in the list: it applies after
    // the outline's own transform, in whose frame the outline was written
    // (applied before it, a turned shape went round the wrong centre).
    if (translated) {
        // The appenders can add at the end of the list but not in front. So the outline's own
        // rotation is taken off, the translation is written, and the rotation is put back behind
        // it.
        const QByteArray own = node->Has("transform") ? node->attributes["transform"].toByteArray() : QByteArray();
        node->attributes.erase("transform");
        AppendTranslate(*node, translation.x, translation.y);
        appendTransform(*node, own);
    }
    // This must wait until the transform list is complete, since the gradient is converted through
    // the inverse of the whole list. It replaces the fill set above, which was still in page
    // coordinates.
    if (fill.userType() == SVG::Gradient::TypeId() && node->Has("transform")) {
        SVG::Gradient g = SVG::Gradient::FromVariant(fill);
        if (g.kind == 1)
            g.offset = translation; // the centre on the page
        node->SetFill(inUserSpace(g, node->attributes["transform"].toByteArray()));
    }
}

} // namespace

// --- Transform appenders -------------------------------------------------

void AppendRotateAbout(SVG::Node& node, double angle, double cx, double cy)
{
    // The test is made on the formatted text, not on the number: an angle so small that it would
    // be written as 0 adds no function. The other appenders decide in the same way.
    const QByteArray a = SVG::Number(angle);
    if (a == "0")
        return;
    QByteArray f = "rotate(" + a;
    const QByteArray x = SVG::Number(cx), y = SVG::Number(cy);
    // SVG turns about the origin when no centre is given, so a centre of 0 0 can be left out.
    // Thirty degrees about (5, 2) become rotate(30 5 2).
    if (!(x == "0" && y == "0"))
        f += " " + x + " " + y;
    appendTransform(node, f + ")");
}

void AppendRotate(SVG::Node& node, double angle)
{
    const QByteArray a = SVG::Number(angle);
    if (a != "0")
        appendTransform(node, "rotate(" + a + ")");
}

void AppendTranslate(SVG::Node& node, double tx, double ty)
{
    const QByteArray x = SVG::Number(tx), y = SVG::Number(ty);
    if (x == "0" && y == "0")
        return;
    // A single number means no vertical move in SVG, so (5, 0) is written as translate(5).
    appendTransform(node, "translate(" + x + (y == "0" ? QByteArray() : " " + y) + ")");
}

// SVG has no function that skews both ways at once, so two angles become two functions, such as
// skewX(10) skewY(5). With both at 0 the text stays empty and appendTransform ignores it.
void AppendSkew(SVG::Node& node, double ax, double ay)
{
    const QByteArray x = SVG::Number(ax), y = SVG::Number(ay);
    QByteArray f;
    if (x != "0")
        f = "skewX(" + x + ")";
    if (y != "0")
        f += (f.isEmpty() ? QByteArray() : QByteArray(" ")) + "skewY(" + y + ")";
    appendTransform(node, f);
}

void AppendScale(SVG::Node& node, double sx, double sy)
{
    const QByteArray x = SVG::Number(sx), y = SVG::Number(sy);
    if (x == "1" && y == "1")
        return;
    // One number scales both directions in SVG, so equal factors are written once. The pair 1 1
    // changes nothing and has already returned.
    appendTransform(node, "scale(" + x + (y == x ? QByteArray() : " " + y) + ")");
}

// --- Outlines and records ----------------------------------------------

SVG::Node* WriteOutline(SVG::Builder& builder, const VPaths& paths, const DPoint& offset)
{
    const Outline o = collectOutlinePoints(paths);
    if (o.points.empty())
        return nullptr;
    // The simple elements hold one outline each, so several paths go straight into one path
    // element. There they share one fill rule, and holes survive.
    if (paths.size() > 1)
        return writePath(builder, o, offset);
    if (o.closed) {
        // The order matters: a rectangle also passes the polygon test, so writePolygon comes last.
        // The first recogniser to return a node ends the search.
        for (auto* recogniser : {writeRect, writeEllipse, writeRoundedRect, writePolygon})
            if (SVG::Node* node = recogniser(builder, o.points, offset))
                return node;
        return writePath(builder, o, offset);
    }
    if (SVG::Node* node = writeLine(builder, o.points, offset))
        return node;
    return writePath(builder, o, offset);
}

// Writes the document's paths into the defs block, where they are not drawn but can be referred to
// by id.
void WritePathObjects(SVG::Builder& builder, const SvgDocumentData& data)
{
    if (data.paths.empty())
        return;
    builder.BeginDefs();
    for (size_t i = 0; i < data.paths.size(); ++i) {
        const DocPath::ptr_t& path = data.paths[i];
        if (!path || !path->Data() || !path->Data()->paths)
            continue;
        // The id uses the path's index in data.paths, and skipped paths still use up theirs.
        // PrepareDocumentForSave builds the names in pathNames from the same index and prefix, so
        // both places must change together.
        if (SVG::Node* node = WriteOutline(builder, *path->Data()->paths, DPoint(0, 0)))
            node->SetAttribute("id", "SVG::Path" + QByteArray::number(qulonglong(i)));
    }
    builder.EndDefs();
}

namespace {

// Why a file holds a character as U+FFFD (CharactersReplaced).
const char* const kNoSuchCharacters = "an SVG file holds no control characters but tab, line feed and carriage "
                                      "return, no U+FFFE or U+FFFF and no half of a surrogate pair";

} // namespace

// Gives the element the layer's name as its id; a layer without a name gets none. If the file
// can't hold some of the characters, builder.changed receives a line with the name before and
// after, which Save passes on as a warning.
void SetLayerId(SVG::Builder& builder, SVG::Node& node, const SVGLayerStruct& record)
{
    if (record.name.isEmpty())
        return;
    const QByteArray id = Utf8Bytes(record.name);
    node.SetAttribute("id", id);
    if (SVG::CharactersReplaced(record.name) != 0)
        builder.changed << QStringLiteral("the layer name '%1' is saved as '%2': %3")
                               .arg(visibleText(record.name), visibleText(SVG::XmlCharacters(id)),
                                    QLatin1String(kNoSuchCharacters));
}

// Adds a warning for the layer's text when a count of replaced characters is passed in; zero adds
// nothing.
void TellTextReplaced(SVG::Builder& builder, const SVGLayerStruct& record, int replaced)
{
    if (replaced == 0)
        return;
    const QString layer = record.name.isEmpty() ? QStringLiteral("a layer without a name")
                                                : QStringLiteral("layer '%1'").arg(visibleText(record.name));
    builder.changed << QStringLiteral("the text of %1 is saved with %2 as U+FFFD: %3")
                           .arg(layer, countOf(int64_t(replaced), "character", "characters"),
                                QLatin1String(kNoSuchCharacters));
}

void TellFontFamilyReplaced(SVG::Builder& builder, const SVGLayerStruct& record, const QString& family)
{
    if (SVG::CharactersReplaced(family) == 0)
        return;
    const QString layer = record.name.isEmpty() ? QStringLiteral("a layer without a name")
                                                : QStringLiteral("layer '%1'").arg(visibleText(record.name));
    const QString line = QStringLiteral("the font family '%1' of %2 is saved as '%3': %4")
                             .arg(visibleText(family), layer, visibleText(SVG::XmlCharacters(Utf8Bytes(family))),
                                  QLatin1String(kNoSuchCharacters));
    // The same family in the same layer would give the same line again, so it is told once.
    if (!builder.changed.contains(line))
        builder.changed << line;
}

// Sends a record to the writer for its kind. Unknown kinds write nothing. The document data goes
// along for groups, which pass it to their children, and for text on a path.
void WriteLayer(SVG::Builder& builder, const SVGLayerStruct& record, const SvgDocumentData& data)
{
    switch (record.kind) {
    case SVGLayerStruct::Group: writeGroupLayer(builder, record, data); break;
    case SVGLayerStruct::Shapes: writeShapesLayer(builder, record); break;
    case SVGLayerStruct::Raster: writeRasterLayer(builder, record); break;
    case SVGLayerStruct::Text: WriteTextLayer(builder, record); break;
    case SVGLayerStruct::TextOnPath: WriteTextOnPathLayer(builder, record, data); break;
    default: break;
    }
}

void WriteDocument(SVG::Builder& builder, const SvgDocumentData& data)
{
    // The builder's calls must nest: the path definitions and the layers belong between BeginSvg
    // and EndSvg. The root record writes no group of its own; its children go directly under the
    // svg element.
    SVG::GroupNode* root = builder.BeginSvg();
    root->SetAttribute("width", data.size.w);
    root->SetAttribute("height", data.size.h);
    WritePathObjects(builder, data);
    if (data.root)
        for (const SVGLayerStruct::ptr& child : data.root->children)
            WriteLayer(builder, *child, data);
    builder.EndSvg();
}

// --- The layer visitor ---------------------------------------------------

// What of the layer's settings the writer writes no element or attribute
// for, in words: a hidden layer is drawn, a blend mode, fill opacity,
// clipping, mask or effects are not; a mask turned off is gone. A group's
// pass-through mode is not named: an SVG group of Normal layers draws
// alike.
QStringList settingsNotWritten(const Layer& layer, bool group)
{
    QStringList out;
    if (!(layer.Flags() & Layer::Visible))
        out << QStringLiteral("its hidden state (it is saved shown)");
    if (const LayerCombiner* combiner = layer.Combiner().get()) {
        // Mode 2 needs no mention on a layer or a group, and mode 1 is accepted on groups alone.
        // The remaining modes are named, as the writer has no attribute for them.
        if (combiner->Mode() != 2 && !(group && combiner->Mode() == 1))
            out << QStringLiteral("its blend mode %1").arg(BlendModeName(combiner->Mode()));
        // The limit lies half an 8-bit step below full, about 0.998. A fill opacity that would
        // round to 255 counts as full, while 254 of 255, about 0.996, is told.
        if (combiner->FillOpacity() < 1.0f - 0.5f / 255.0f)
            out << QStringLiteral("its fill opacity");
    }
    if (layer.Flags() & Layer::ClippedToBelow)
        out << QStringLiteral("its clipping to the layer below");
    // The layer's channel bits tell whether the mask is in use. A mask that is turned off is still
    // named, because it is lost from the file too.
    if (layer.Mask())
        out << ((layer.Channels().bits() & Layer::kMaskBit.bits()) ? QStringLiteral("its mask")
                                                                     : QStringLiteral("its mask (turned off)"));
    if (layer.VectorMask() && (layer.Channels().bits() & Layer::kVectorMaskBit.bits()))
        out << QStringLiteral("its vector mask");
    if (!(layer.Flags() & Layer::EffectsDisabled) &&
        std::any_of(layer.Effects().begin(), layer.Effects().end(),
                    [](const LayerEffect::ptr_t& effect) { return effect && !effect->disabled; }))
        out << QStringLiteral("its effects");
    return out;
}

// Makes the record shared by the kinds of layer and hangs it in the group now open. The record is
// in the tree before the caller has filled in its pixels, shapes or text, so a caller that gives
// up must take it out again.
SVGLayerStruct::ptr SvgLayerVisitor::add(Layer& layer, int kind)
{
    if (const QStringList settings = settingsNotWritten(layer, kind == SVGLayerStruct::Group); !settings.isEmpty())
        notKept << QStringLiteral("layer '%1': %2 %3 not kept (the SVG writer writes no such setting)")
                       .arg(visibleText(layer.Name()), joinedInWords(settings),
                            settings.size() == 1 ? QStringLiteral("is") : QStringLiteral("are"));
    auto record = std::make_shared<SVGLayerStruct>();
    record->id = int(layer.Id());
    record->kind = kind;
    record->name = layer.Name();
    // Rounds down and not towards zero, so an offset of -0.5 becomes -1.
    record->x = floorToInt(layer.Offset().x);
    record->y = floorToInt(layer.Offset().y);
    record->bounds = layer.GetBounds();
    const double opacity = layer.Combiner() ? double(layer.Combiner()->Opacity()) : 1.0;
    // An opacity that isn't a finite number is taken as full, and the test must come first because
    // clamp would let NaN through.
    record->opacity = std::isfinite(opacity) ? std::clamp(opacity, 0.0, 1.0) : 1.0;
    if (!openLists.empty())
        openLists.back()->push_back(record);
    return record;
}

void SvgLayerVisitor::EnterGroup(LayerGroup& group)
{
    // The group with id 0 is the document's root. It gets a record without going through add, as
    // there is no open list to hang it in yet.
    if (group.Id() == 0) {
        root = std::make_shared<SVGLayerStruct>();
        root->kind = SVGLayerStruct::Group;
        root->name = group.Name();
        openLists.push_back(&root->children);
        return;
    }
    SVGLayerStruct::ptr record = add(group, SVGLayerStruct::Group);
    // The open list is a pointer into the record. It stays good while siblings are added, because
    // the parent's list holds shared pointers and moves those, not the records themselves.
    openLists.push_back(&record->children);
}

// Closes the list opened by EnterGroup. Whether a group is empty can be known only now, and a
// group whose layers were all left out counts as empty too.
void SvgLayerVisitor::LeaveGroup(LayerGroup& group)
{
    if (openLists.empty())
        return;
    // A group of no element is written as one, which readers take for no
    // layer (ours among them).
    if (openLists.back()->empty() && group.Id() != 0)
        notKept << QStringLiteral("layer '%1': the group is saved empty, and an empty group reads back as no layer")
                       .arg(visibleText(group.Name()));
    openLists.pop_back();
}

// A picture layer without pixels is no element of the file.
void SvgLayerVisitor::leftOutEmpty(const Layer& layer)
{
    notKept << QStringLiteral("layer '%1': it holds no pixels, and is not kept (the SVG writer writes no empty picture)")
                   .arg(visibleText(layer.Name()));
}

void SvgLayerVisitor::VisitRasterLayer(RasterLayer& layer)
{
    const DataStorage::PixelPlane::ptr_t& source = layer.GetPlane();
    // Tested before add, so a layer without pixels leaves no record and no message about its other
    // settings.
    if (!source || source->width() <= 0 || source->height() <= 0) {
        leftOutEmpty(layer);
        return;
    }
    SVGLayerStruct::ptr record = add(layer, SVGLayerStruct::Raster);
    // Content bounds, or the document when the layer reports none; never
    // beyond the layer's own plane.
    IRect bounds = record->bounds.isEmpty() ? documentRect : record->bounds;
    // Limits the copy to pixels the plane has. In a plane of 800 by 600, bounds of (-5, 10, 900,
    // 700) become (0, 10, 800, 600).
    bounds = IRect(std::max(bounds.left, 0), std::max(bounds.top, 0), std::min(bounds.right, source->width()),
                   std::min(bounds.bottom, source->height()));
    if (bounds.isEmpty()) {
        // The record added above is still the last in the open list, so this removes that one and
        // no neighbour.
        openLists.back()->pop_back();
        leftOutEmpty(layer);
        return;
    }
    record->bounds = bounds;
    // The copied pixels begin at the corner of the bounds, so the position moves by the same
    // amount. An offset of 20 with bounds starting at 30 puts the picture at 50.
    record->x += bounds.left;
    record->y += bounds.top;
    const DataStorage::ChannelSet channels = source->presentChannels(DataStorage::ChannelSet(0x7FFFFFFEu));
    // The record gets a plane of its own, cut to the bounds. Later steps of the save convert the
    // pixels in place, which must not touch the layer's plane.
    record->plane = DataStorage::PixelPlane::ptr_t(
        new DataStorage::PixelPlane(channels, source->commonType(), bounds.size()));
    DataStorage::copyRect(*record->plane, *source, channels, bounds, IPoint(0, 0));
    // In its colours' profile, for the conversion of the save.
    record->plane->setProfile(PlaneProfile(*source, documentProfile));
}

// Adds no record, so the layer leaves a message and no element.
void SvgLayerVisitor::VisitAdjustLayer(AdjustLayer& layer)
{
    notKept << QStringLiteral("layer '%1': its adjustment is not kept (the SVG writer writes no adjustment layers)")
                   .arg(visibleText(layer.Name()));
}

void SvgLayerVisitor::VisitShapesLayer(ShapesLayer& layer)
{
    SVGLayerStruct::ptr record = add(layer, SVGLayerStruct::Shapes);
    record->shapes = layer.Data();
    if (record->shapes) {
        // Shapes are placed by their data's position, which replaces the layer offset set in add.
        // The clamp comes before the conversion because a double beyond the range of int has no
        // defined result. The outline itself is written from the exact position, not from these
        // whole numbers.
        record->x = int(std::clamp(std::trunc(record->shapes->position.x), -1e9, 1e9));
        record->y = int(std::clamp(std::trunc(record->shapes->position.y), -1e9, 1e9));
    }
}

void SvgLayerVisitor::VisitTextLayer(TextLayer& layer)
{
    SVGLayerStruct::ptr record = add(layer, SVGLayerStruct::Text);
    record->text = layer.Data();
}

void SvgLayerVisitor::VisitTextOnPathLayer(TextOnPathLayer& layer)
{
    SVGLayerStruct::ptr record = add(layer, SVGLayerStruct::TextOnPath);
    record->textOnPath = layer.Data();
    // Remembers the path by layer id. Its place among the document's paths is settled by
    // PrepareDocumentForSave once the visit is over.
    if (layer.Data() && layer.Data()->path)
        textPaths[int(layer.Id())] = layer.Data()->path;
}

// --- The format's save operations ----------------------------------------

void FileFormatSVG::PrepareDocumentForSave(const FileSaveOptionsPtr& options, const NamedDocumentList& documents,
                                           const DataStorage::PixelPlane& plane)
{
    auto* job = dynamic_cast<FileSaveOptionsSVG*>(options.get());
    DocumentData* document = documents.Current();
    if (!job || !document)
        return;
    // Gathers what the later steps need into one structure held by the options; ConvertForSave
    // changes its pictures and Save writes it. The document's own paths go in first, in order, so
    // their indices are fixed before the layers' paths are added.
    auto data = std::make_shared<SvgDocumentData>();
    for (const DocPath::ptr_t& path : document->Paths())
        data->paths.push_back(path);
    SvgLayerVisitor visitor(IRect(document->Size()), document->Profile());
    if (document->Root())
        document->Root()->Accept(visitor);
    data->root = visitor.root ? visitor.root : std::make_shared<SVGLayerStruct>();
    data->size = document->Size();
    for (const auto& [id, path] : visitor.textPaths) {
        size_t index = 0;
        // Looks for the same path object, not one of equal shape. A path not found is added at the
        // end, and layers sharing it then find that entry. With two document paths, a new one gets
        // index 2 and the name SVG::Path2.
        while (index < data->paths.size() && data->paths[index].get() != path.get())
            ++index;
        if (index == data->paths.size())
            data->paths.push_back(path);
        data->pathNames[id] = "SVG::Path" + QByteArray::number(qulonglong(index));
    }
    job->m_document = data;
    SetPlaneForSave(options, plane, document->Profile(), document->GetMetaData());
    StartSaveWarnings(document->GetMetaData(), plane.colorType());
    // The visitor's messages about what the file can't hold join the format's warnings.
    m_warnings << visitor.notKept;
    TellMetadataLeftOut(*job, document->GetMetaData());
}

void FileFormatSVG::ConvertForSave(const FileSaveOptionsPtr& options)
{
    auto* job = dynamic_cast<FileSaveOptionsSVG*>(options.get());
    if (!job || !job->m_document || !job->m_document->root)
        return;
    // A std::function, because the lambda calls itself to go down into groups and needs a name it
    // can capture.
    const std::function<void(SVGLayerStruct&)> walk = [&](SVGLayerStruct& record) {
        for (const SVGLayerStruct::ptr& child : record.children) {
            if (child->kind == SVGLayerStruct::Raster && child->plane) {
                // Other holders may share this plane, so it is separated before the conversion
                // writes to it.
                child->plane.Detach();
                // Decided from the profile the picture has before ConvertPlaneForSave gets hold of
                // the plane, and used after it.
                const bool untaggedGrey =
                    GreyReadWithoutProfile(job->m_metadata, CMM::profileOf(child->plane->profile()));
                ConvertPlaneForSave(*job, *child->plane);
                // A grey picture read without a profile goes into its PNG
                // without one, its samples being the greys every reader
                // shows such a file in: the built-in grey it holds would
                // tag them as other greys (20 shown as 12).
                if (untaggedGrey && colorModelOfChannels(child->plane->presentChannels(kDocumentChannels)) == 1)
                    child->plane->setProfile(DataStorage::PixelPlane::ProfilePtr());
            } else if (child->kind == SVGLayerStruct::Group) {
                walk(*child);
            }
        }
    };
    walk(*job->m_document->root);
}

bool FileFormatSVG::Save(const FileSaveOptionsPtr& options, DataStorage::ProgressData* progress)
{
    return RunGuarded("FileFormatSVG", "Save", [&] {
        auto* job = dynamic_cast<FileSaveOptionsSVG*>(options.get());
        if (!job || !job->m_device)
            throwFormatError("Write error!");
        // When no document was prepared, a default structure takes its place and the file is an
        // svg element without layers.
        SvgDocumentData empty;
        const SvgDocumentData& data = job->m_document ? *job->m_document : empty;
        SVG::Builder builder;
        // The whole element tree is built in memory first, and the device comes into play with
        // Write. An error while building therefore leaves no half-written output.
        WriteDocument(builder, data);
        builder.Write(job->m_device, progress);
        // Collected after both steps, so replacements noted while building the tree are included.
        m_warnings << builder.changed;
        // The root's size is in CSS pixels, which a read takes at 96 per
        // inch: a document's other resolution is told as lost.
        if (const QString line =
                resolutionNotKept(job->m_metadata, QString::fromLatin1(FormatName()), SvgFileStruct::kPixelsPerInch);
            !line.isEmpty())
            m_warnings << line;
        return true;
    });
}

} // namespace Pelor::Document::FileFormat
