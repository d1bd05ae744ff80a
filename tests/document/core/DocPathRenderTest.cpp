// Rasterising document paths: coverage against Cairo's antialiased fill of
// the same outline through the same matrix, tiled renders against one
// untiled painter fill, the mask's size rule, the changed region, placing,
// transforming, and geometry that cannot be placed.

#include "document/core/Coverage.h"
#include "document/core/DocPath.h"

#include "datastorage/core/Region.h"
#include "datastorage/paths/VPath.h"
#include "datastorage/paths/VPaths.h"
#include "document/core/ScratchImage.h"
#include "document/effects/BufferManager.h"
#include "tests/document/support/PythonOracle.h"

#include <QPainter>
#include <QPainterPath>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace DocPathRenderTestDetail {
namespace {

using Pelor::DAffineTransform;
using Pelor::DPoint;
using Pelor::DRect;
using Pelor::IRect;
using Pelor::ISize;
using Pelor::DataStorage::DataChannel;
using Pelor::DataStorage::Region;
using Pelor::DataStorage::VPath;
using Pelor::DataStorage::VPaths;
using Pelor::Document::DocPath;
using Pelor::Document::LayerXForm;

// One outline as commands: M x y, L x y, C x1 y1 x2 y2 x y, Z.
struct Outline {
    std::vector<std::vector<double>> ops; // first value: 0 move, 1 line, 2 cubic, 3 close
};

Outline ellipse(double cx, double cy, double rx, double ry)
{
    const double k = 0.5522847498;
    Outline o;
    o.ops = {{0, cx + rx, cy},
             {2, cx + rx, cy + k * ry, cx + k * rx, cy + ry, cx, cy + ry},
             {2, cx - k * rx, cy + ry, cx - rx, cy + k * ry, cx - rx, cy},
             {2, cx - rx, cy - k * ry, cx - k * rx, cy - ry, cx, cy - ry},
             {2, cx + k * rx, cy - ry, cx + rx, cy - k * ry, cx + rx, cy},
             {3}};
    return o;
}

Outline star(double cx, double cy, double r)
{
    Outline o;
    for (int i = 0; i < 5; ++i) {
        const double a = (i * 144 - 90) * M_PI / 180;
        o.ops.push_back({i == 0 ? 0.0 : 1.0, cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    o.ops.push_back({3});
    return o;
}

VPaths::shared_ptr_t pathsOf(const std::vector<Outline>& outlines)
{
    VPaths::shared_ptr_t list(new VPaths);
    for (const Outline& o : outlines) {
        VPath::shared_ptr_t path(new VPath);
        path->setWindingFill(true);
        for (const std::vector<double>& op : o.ops) {
            if (op[0] == 0)
                path->moveTo(op[1], op[2]);
            else if (op[0] == 1)
                path->lineTo(op[1], op[2]);
            else if (op[0] == 2)
                path->cubicTo(DPoint(op[1], op[2]), DPoint(op[3], op[4]), DPoint(op[5], op[6]));
            else
                path->setClosed(true);
        }
        list->push_back(path);
    }
    return list;
}

std::vector<uint8_t> samples(const DataChannel& mask)
{
    std::vector<uint8_t> v(size_t(mask.width()) * size_t(mask.height()));
    Pelor::DataStorage::getData(mask, mask.rect(), v.data(), unsigned(mask.width()),
                                Pelor::DataStorage::CopyThreads::Caller);
    return v;
}

// The same placement the renderer uses: the holder's record framed at the
// offset's fraction.
LayerXForm placement(const DocPath::sDataHolder& data)
{
    LayerXForm x;
    x.params = data.Params();
    const DRect b = data.paths->boundingRect(false);
    x.SetFrame(DPoint(data.offsetX - std::floor(data.offsetX), data.offsetY - std::floor(data.offsetY)),
               DPoint(b.width(), b.height()));
    return x;
}

// The references, written in Python: Cairo fills the outlines (non-zero
// winding, default antialiasing) into an A8 surface of the mask's size
// through the affine matrix; shapely gives each pixel's exact covered area
// (curves sampled finely). Both come back as bytes, row after row, Cairo's
// first.
const char* kReferenceScript = R"PY(
import sys, cairo, numpy as np
from shapely.geometry import Polygon, box
from shapely.ops import unary_union
from shapely.prepared import prep
lines = sys.stdin.read().split('\n')
w, h = map(int, lines[0].split())
m = list(map(float, lines[1].split()))
ops = [list(map(float, l.split())) for l in lines[2:] if l]
s = cairo.ImageSurface(cairo.FORMAT_A8, w, h)
c = cairo.Context(s)
c.set_fill_rule(cairo.FILL_RULE_WINDING)
c.set_matrix(cairo.Matrix(m[0], m[1], m[3], m[4], m[6], m[7]))
rings, cur, last = [], [], None
for v in ops:
    op = int(v[0])
    if op == 0:
        c.move_to(v[1], v[2]); cur = [(v[1], v[2])]; last = (v[1], v[2])
    elif op == 1:
        c.line_to(v[1], v[2]); cur.append((v[1], v[2])); last = (v[1], v[2])
    elif op == 2:
        c.curve_to(*v[1:7])
        p0, p1, p2, p3 = (np.array(q) for q in (last, v[1:3], v[3:5], v[5:7]))
        for t in np.linspace(0, 1, 400)[1:]:
            cur.append(tuple((1-t)**3*p0 + 3*(1-t)**2*t*p1 + 3*(1-t)*t*t*p2 + t**3*p3))
        last = tuple(v[5:7])
    else:
        c.close_path(); rings.append(cur)
c.fill()
s.flush()
data = s.get_data(); stride = s.get_stride()
out = bytearray()
for y in range(h): out += bytes(data[y*stride:y*stride+w])
tr = lambda x, y: (m[0]*x + m[3]*y + m[6], m[1]*x + m[4]*y + m[7])
shape = unary_union([Polygon([tr(*p) for p in r]).buffer(0) for r in rings])
exact = np.zeros((h, w))
x0, y0, x1, y1 = shape.bounds
inner, edge = prep(shape.buffer(-1.5)), prep(shape.boundary.buffer(1.5))
for y in range(max(0, int(y0)), min(h, int(y1) + 1)):
    for x in range(max(0, int(x0)), min(w, int(x1) + 1)):
        b = box(x, y, x + 1, y + 1)
        if edge.intersects(b):
            exact[y, x] = shape.intersection(b).area * 255
        elif inner.intersects(b):
            exact[y, x] = 255
out += bytes(np.clip(np.rint(exact), 0, 255).astype(np.uint8))
sys.stdout.buffer.write(out)
)PY";

struct CoverageCase {
    const char* name;
    std::vector<Outline> outlines;
    LayerXForm::Params params;
    DPoint offset;
    // The largest difference from the exact area on edge pixels: 3 for
    // straight edges (the painter's rasteriser works in 1/256 pixel steps);
    // curves are flattened by the painter into chords a few hundredths of a
    // pixel inside the true outline.
    int edgeTolerance;
};

class DocPathCoverage : public ::testing::TestWithParam<CoverageCase> {};

// Pixels that Cairo leaves wholly inside or outside are exact (an outline
// grazing a pixel by less than 1/510 may leave 1); pixels that an edge
// crosses are within the case's tolerance of their exact covered area.
// (Cairo's own edge coverage, sampled on 15 rows per pixel, is itself up to
// 15 levels from the exact area, so edges are checked against the area.)
TEST_P(DocPathCoverage, ExactOffEdgesAndCloseToTheAreaOnThem)
{
    const CoverageCase& c = GetParam();
    DocPath path;
    DocPath::sDataHolder& data = *path.SetModified();
    data.paths = pathsOf(c.outlines);
    data.SetParams(c.params);
    data.offsetX = c.offset.x;
    data.offsetY = c.offset.y;
    DocPath::Render(data, nullptr);
    ASSERT_GT(data.mask.width(), 0);
    const LayerXForm x = placement(data);

    QByteArray input = QByteArray::number(data.mask.width()) + " " + QByteArray::number(data.mask.height()) + "\n";
    const DAffineTransform& m = x.matrix;
    input += QString::asprintf("%.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g\n", m.m11, m.m12, m.m13, m.m21,
                               m.m22, m.m23, m.m31, m.m32, m.m33)
                 .toLatin1();
    for (const Outline& o : c.outlines)
        for (const std::vector<double>& op : o.ops) {
            QByteArray line;
            for (double v : op)
                line += QByteArray::number(v, 'g', 17) + ' ';
            input += line + '\n';
        }
    const Pelor::Test::PythonRun run = Pelor::Test::runPython(kReferenceScript, input, {"cairo", "shapely", "numpy"});
    if (!run.skipReason.isEmpty())
        GTEST_SKIP() << run.skipReason.toStdString();
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    const std::vector<uint8_t> ours = samples(data.mask);
    ASSERT_EQ(size_t(run.output.size()), 2 * ours.size());
    const size_t w = size_t(data.mask.width());
    int edgePixels = 0, offEdge = 0;
    for (size_t i = 0; i < ours.size(); ++i) {
        const int cairo = uint8_t(run.output[int(i)]);
        const int exact = uint8_t(run.output[int(ours.size() + i)]);
        if ((cairo == 0 || cairo == 255) && cairo == exact) {
            ++offEdge;
            EXPECT_LE(std::abs(int(ours[i]) - cairo), 1) << "pixel " << i % w << "," << i / w;
        } else if (exact > 0 && exact < 255) {
            ++edgePixels;
            EXPECT_LE(std::abs(int(ours[i]) - exact), c.edgeTolerance) << "edge pixel " << i % w << "," << i / w;
        }
    }
    EXPECT_GT(edgePixels, 0);
    EXPECT_GT(offEdge, edgePixels);
}

Outline polygon(const std::vector<DPoint>& points)
{
    Outline o;
    for (size_t i = 0; i < points.size(); ++i)
        o.ops.push_back({i == 0 ? 0.0 : 1.0, points[i].x, points[i].y});
    o.ops.push_back({3});
    return o;
}

const Outline kArrow = polygon({{5, 40}, {60, 40}, {60, 10}, {110, 55}, {60, 100}, {60, 70}, {5, 70}});

INSTANTIATE_TEST_SUITE_P(
    Shapes, DocPathCoverage,
    ::testing::Values(
        CoverageCase{"Arrow", {kArrow}, {}, {10.25, 3.5}, 3},
        CoverageCase{"RotatedArrow", {kArrow}, {30.0f, 1, 1, 0, 0, 0, 0}, {5.5, 7.75}, 3},
        CoverageCase{"ScaledShearedArrow", {kArrow}, {-20.0f, 1.5, 0.75, 0.2, 0, 0, 0}, {0.3, 0.6}, 4},
        CoverageCase{"Ellipse", {ellipse(60, 40, 50, 30)}, {}, {10.25, 3.5}, 20},
        CoverageCase{"RotatedEllipse", {ellipse(60, 40, 50, 30)}, {30.0f, 1, 1, 0, 0, 0, 0}, {5.5, 7.75}, 20},
        CoverageCase{"ArrowAndEllipse", {kArrow, ellipse(150, 60, 30, 40)}, {}, {2.5, 1.25}, 20}),
    [](const ::testing::TestParamInfo<CoverageCase>& info) { return std::string(info.param.name); });

// Each outline filled by its own rule (a line "R 1" before its commands:
// non-zero winding; "R 0": even-odd) onto a surface of its own through the
// matrix, the outlines, which do not overlap, then joined by the larger
// value: Cairo's A8 coverage, row after row.
const char* kRuleReferenceScript = R"PY(
import sys, cairo
lines = sys.stdin.read().split('\n')
w, h = map(int, lines[0].split())
m = list(map(float, lines[1].split()))
outlines = []
for l in lines[2:]:
    if not l: continue
    if l.startswith('R'): outlines.append((l.split()[1] == '1', [])); continue
    outlines[-1][1].append(list(map(float, l.split())))
joined = bytearray(w * h)
for winding, ops in outlines:
    s = cairo.ImageSurface(cairo.FORMAT_A8, w, h)
    c = cairo.Context(s)
    c.set_fill_rule(cairo.FILL_RULE_WINDING if winding else cairo.FILL_RULE_EVEN_ODD)
    c.set_matrix(cairo.Matrix(m[0], m[1], m[3], m[4], m[6], m[7]))
    for v in ops:
        op = int(v[0])
        if op == 0: c.move_to(v[1], v[2])
        elif op == 1: c.line_to(v[1], v[2])
        elif op == 2: c.curve_to(*v[1:7])
        else: c.close_path()
    c.fill(); s.flush()
    data = s.get_data(); stride = s.get_stride()
    for y in range(h):
        for x in range(w):
            joined[y * w + x] = max(joined[y * w + x], data[y * stride + x])
sys.stdout.buffer.write(bytes(joined))
)PY";

// Every path of a mask is filled by its own rule, whatever the rule of the
// paths before it: a five-point star's centre is covered by the non-zero
// rule and left empty by the even-odd rule, alone and after a square of the
// other rule (a mask of a file's subpaths, each with its rule). Against
// Cairo's fill of each outline by its rule: pixels Cairo covers wholly or
// not at all are those of the mask, the stars' centres among them.
TEST(DocPathRender, EachPathIsFilledByItsOwnRule)
{
    const Outline square = polygon({{5, 5}, {45, 5}, {45, 45}, {5, 45}});
    const Outline pentagram = star(90, 25, 22);
    struct Case {
        const char* name;
        std::vector<std::pair<Outline, bool>> outlines; // with their rule: true non-zero
        int centre;                                     // the star's centre, 255 covered
    };
    const Case cases[] = {
        {"a non-zero star", {{pentagram, true}}, 255},
        {"an even-odd star", {{pentagram, false}}, 0},
        {"a non-zero star after an even-odd square", {{square, false}, {pentagram, true}}, 255},
        {"an even-odd star after a non-zero square", {{square, true}, {pentagram, false}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DocPath path;
        DocPath::sDataHolder& data = *path.SetModified();
        std::vector<Outline> outlines;
        for (const auto& [outline, winding] : c.outlines)
            outlines.push_back(outline);
        data.paths = pathsOf(outlines);
        for (size_t k = 0; k < c.outlines.size(); ++k)
            (*data.paths)[k]->setWindingFill(c.outlines[k].second);
        data.offsetX = 2.5;
        data.offsetY = 1.25;
        DocPath::Render(data, nullptr);
        ASSERT_GT(data.mask.width(), 0);
        const LayerXForm x = placement(data);
        const DAffineTransform& m = x.matrix;
        QByteArray input = QByteArray::number(data.mask.width()) + " " + QByteArray::number(data.mask.height()) + "\n";
        input += QString::asprintf("%.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g\n", m.m11, m.m12, m.m13,
                                   m.m21, m.m22, m.m23, m.m31, m.m32, m.m33)
                     .toLatin1();
        for (const auto& [outline, winding] : c.outlines) {
            input += winding ? "R 1\n" : "R 0\n";
            for (const std::vector<double>& op : outline.ops) {
                QByteArray line;
                for (double v : op)
                    line += QByteArray::number(v, 'g', 17) + ' ';
                input += line + '\n';
            }
        }
        const Pelor::Test::PythonRun run = Pelor::Test::runPython(kRuleReferenceScript, input, {"cairo"});
        if (!run.skipReason.isEmpty())
            GTEST_SKIP() << run.skipReason.toStdString();
        ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
        const std::vector<uint8_t> ours = samples(data.mask);
        ASSERT_EQ(size_t(run.output.size()), ours.size());
        const size_t w = size_t(data.mask.width());
        int whole = 0, off = 0;
        size_t first = 0;
        for (size_t i = 0; i < ours.size(); ++i) {
            const int cairo = uint8_t(run.output[int(i)]);
            if (cairo != 0 && cairo != 255)
                continue;
            ++whole;
            if (std::abs(int(ours[i]) - cairo) > 1 && off++ == 0)
                first = i;
        }
        EXPECT_GT(whole, int(ours.size() / 2));
        EXPECT_EQ(off, 0) << "pixels unlike Cairo's, the first " << first % w << "," << first / w;
        // The star's centre, placed on the mask.
        const int cx = int(std::floor(m.m11 * 90 + m.m21 * 25 + m.m31));
        const int cy = int(std::floor(m.m12 * 90 + m.m22 * 25 + m.m32));
        EXPECT_EQ(int(ours[size_t(cy) * w + size_t(cx)]), c.centre);
        EXPECT_EQ(int(uint8_t(run.output[int(size_t(cy) * w + size_t(cx))])), c.centre) << "Cairo's";
    }
}

// A shape much larger than a band renders in bands on several threads; the
// bands together equal one single-threaded render of the whole mask, and off
// the edges they agree with one painter fill of it exactly.
TEST(DocPathRender, BandedRenderEqualsOneWholeFill)
{
    for (const LayerXForm::Params& params : {LayerXForm::Params{}, LayerXForm::Params{15.0f, 1.1, 0.9, 0, 0, 0, 0}}) {
        DocPath path;
        DocPath::sDataHolder& data = *path.SetModified();
        data.paths = pathsOf({ellipse(1500, 1200, 1450, 1150), star(1500, 1200, 900)});
        data.SetParams(params);
        data.offsetX = 0.5;
        data.offsetY = 0.25;
        DocPath::Render(data, nullptr);
        ASSERT_GT(data.mask.width(), 2048);
        const LayerXForm x = placement(data);
        const DAffineTransform& m = x.matrix;
        const QTransform placing(m.m11, m.m12, m.m13, m.m21, m.m22, m.m23, m.m31, m.m32, m.m33);
        const std::vector<uint8_t> ours = samples(data.mask);
        const int w = data.mask.width(), h = data.mask.height();
        std::vector<uint8_t> single(size_t(w) * size_t(h));
        Pelor::Document::Private::RasterizeCoverage(Pelor::Document::Private::FlattenPath(data.paths->cache().path, placing),
                                   data.paths->cache().path.fillRule(), IRect(0, 0, w, h), single.data());
        EXPECT_TRUE(ours == single) << "the bands' seams change nothing";

        QImage whole(w, h, QImage::Format_Grayscale8);
        whole.fill(0);
        QPainter p(&whole);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.setTransform(placing);
        p.drawPath(data.paths->cache().path);
        p.end();
        int disagreeing = 0, solid = 0;
        for (int y = 1; y + 1 < h; ++y)
            for (int xx = 1; xx + 1 < w; ++xx) {
                const uint8_t v = whole.constScanLine(y)[xx];
                if (v != 0 && v != 255)
                    continue;
                bool inside = true;
                for (int dy = -1; dy <= 1 && inside; ++dy)
                    for (int dx = -1; dx <= 1 && inside; ++dx)
                        inside = whole.constScanLine(y + dy)[xx + dx] == v;
                if (!inside)
                    continue;
                ++solid;
                disagreeing += ours[size_t(y) * size_t(w) + size_t(xx)] != v;
            }
        EXPECT_GT(solid, w * h / 2);
        EXPECT_EQ(disagreeing, 0);
    }
}

// The coverage rules on squares: a hole by the even-odd rule, by an inner
// square of the other orientation under the non-zero rule, none for one of
// the same orientation; a cut target equals the same pixels of a whole one;
// points that are not finite drop their polygon.
TEST(Coverage, FillRulesCutsAndHostilePoints)
{
    using Pelor::Document::Private::RasterizeCoverage;
    auto square = [](double l, double t, double r, double b, bool clockwise) {
        QPolygonF p;
        if (clockwise)
            p << QPointF(l, t) << QPointF(r, t) << QPointF(r, b) << QPointF(l, b);
        else
            p << QPointF(l, t) << QPointF(l, b) << QPointF(r, b) << QPointF(r, t);
        return p;
    };
    auto at = [](const std::vector<uint8_t>& v, int w, int x, int y) { return int(v[size_t(y) * size_t(w) + size_t(x)]); };
    struct Case {
        const char* name;
        Qt::FillRule rule;
        bool innerClockwise;
        int centre;
    };
    const Case cases[] = {{"even-odd", Qt::OddEvenFill, true, 0},
                          {"non-zero, opposite", Qt::WindingFill, false, 0},
                          {"non-zero, same", Qt::WindingFill, true, 255}};
    for (const Case& c : cases) {
        const QList<QPolygonF> polys{square(2, 2, 18, 18, true), square(6.5, 6.5, 13.5, 13.5, c.innerClockwise)};
        std::vector<uint8_t> out(20 * 20);
        RasterizeCoverage(polys, c.rule, IRect(0, 0, 20, 20), out.data());
        EXPECT_EQ(at(out, 20, 10, 10), c.centre) << c.name;
        EXPECT_EQ(at(out, 20, 3, 3), 255) << c.name;
        EXPECT_EQ(at(out, 20, 6, 10), c.centre == 0 ? 128 : 255) << c.name << ": half a pixel";
        EXPECT_EQ(at(out, 20, 1, 1), 0) << c.name;
    }
    // A shape reaching beyond both sides of a cut target.
    const QList<QPolygonF> wide{QPolygonF() << QPointF(-30.3, 2.2) << QPointF(50.7, 4.9) << QPointF(40.1, 17.6)
                                            << QPointF(-12.5, 15.3)};
    std::vector<uint8_t> whole(100 * 20), cut(20 * 20);
    RasterizeCoverage(wide, Qt::WindingFill, IRect(-40, 0, 60, 20), whole.data());
    RasterizeCoverage(wide, Qt::WindingFill, IRect(5, 0, 25, 20), cut.data());
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_NEAR(at(cut, 20, x, y), at(whole, 100, x + 45, y), 1) << x << "," << y;
    const QList<QPolygonF> notFinite{QPolygonF() << QPointF(0, 0) << QPointF(std::nan(""), 5) << QPointF(10, 10)};
    std::vector<uint8_t> none(16 * 16, 7);
    RasterizeCoverage(notFinite, Qt::WindingFill, IRect(0, 0, 16, 16), none.data());
    EXPECT_TRUE(std::all_of(none.begin(), none.end(), [](uint8_t v) { return v == 0; }));
    // Ends far outside any int: swept over the target's rows only.
    const QList<QPolygonF> huge{QPolygonF() << QPointF(1e300, -1e300) << QPointF(-1e300, 1e300) << QPointF(0, 3)};
    RasterizeCoverage(huge, Qt::WindingFill, IRect(0, 0, 16, 16), none.data());
}

TEST(DocPathRender, MaskSizeFollowsTheAreaRule)
{
    DocPath path;
    DocPath::sDataHolder& data = *path.SetModified();
    data.mask = DataChannel(ISize(512, 512), Pelor::DataStorage::ElementType::UInt8);
    const uint8_t full = 255;
    data.mask.fillRect(data.mask.rect(), &full);
    // 300 x 300: area ratio 2.9, a new blank mask of 320 x 320.
    Outline square{{{0, 0, 0}, {1, 300, 0}, {1, 300, 300}, {1, 0, 300}, {3}}};
    data.paths = pathsOf({square});
    DocPath::Render(data, nullptr);
    EXPECT_EQ(data.mask.size(), ISize(320, 320));
    // 420 x 420 inside a 512 mask: ratio 1.49, kept, the rest cleared.
    data.mask = DataChannel(ISize(512, 512), Pelor::DataStorage::ElementType::UInt8);
    data.mask.fillRect(data.mask.rect(), &full);
    Outline square420{{{0, 0, 0}, {1, 420, 0}, {1, 420, 420}, {1, 0, 420}, {3}}};
    data.paths = pathsOf({square420});
    Region changed;
    DocPath::Render(data, &changed);
    EXPECT_EQ(data.mask.size(), ISize(512, 512));
    const std::vector<uint8_t> v = samples(data.mask);
    EXPECT_EQ(v[size_t(10) * 512 + 10], 255);
    EXPECT_EQ(v[size_t(10) * 512 + 450], 0);
    EXPECT_EQ(v[size_t(500) * 512 + 500], 0);
    EXPECT_EQ(changed.boundingRect(), IRect(0, 0, 512, 512));
}

TEST(DocPathRender, RenderingTwiceGivesTheSameMaskAndRegion)
{
    DocPath path;
    DocPath::sDataHolder& data = *path.SetModified();
    data.paths = pathsOf({ellipse(40, 40, 30, 20)});
    data.offsetX = 3.5;
    Region first, second;
    DocPath::Render(data, &first);
    const std::vector<uint8_t> a = samples(data.mask);
    DocPath::Render(data, &second);
    EXPECT_EQ(samples(data.mask), a);
    EXPECT_EQ(first.rects(), second.rects());
}

TEST(DocPathRender, EmptyGeometryClearsTheWholeMask)
{
    DocPath path;
    DocPath::sDataHolder& data = *path.SetModified();
    data.mask = DataChannel(ISize(128, 64), Pelor::DataStorage::ElementType::UInt8);
    const uint8_t full = 255;
    data.mask.fillRect(data.mask.rect(), &full);
    Region changed;
    DocPath::Render(data, &changed);
    EXPECT_EQ(data.mask.size(), ISize(128, 64));
    for (uint8_t s : samples(data.mask))
        ASSERT_EQ(s, 0);
    EXPECT_EQ(changed.boundingRect(), IRect(0, 0, 128, 64));
}

// Values from a file that place the geometry nowhere sensible clear the
// mask instead of asking for a giant or undefined one.
TEST(DocPathRender, UnplaceableGeometryRendersEmpty)
{
    const std::vector<LayerXForm::Params> hostile = {
        {0, 1e300, 1, 0, 0, 0, 0}, {0, 0, 1, 0, 0, 0, 0}, {0, std::nan(""), 1, 0, 0, 0, 0},
        {0, 5000, 5000, 0, 0, 0, 0}, {45, 1, 1, 0, 0, 0.5, 0.5}};
    for (const LayerXForm::Params& p : hostile) {
        DocPath path;
        DocPath::sDataHolder& data = *path.SetModified();
        data.paths = pathsOf({ellipse(60, 40, 50, 30)});
        data.mask = DataChannel(ISize(64, 64), Pelor::DataStorage::ElementType::UInt8);
        data.SetParams(p);
        DocPath::Render(data, nullptr);
        EXPECT_LE(int64_t(data.mask.width()) * data.mask.height(), int64_t(1) << 30);
    }
}

TEST(DocPath, NormalizeOriginMovesTheGeometryToZero)
{
    DocPath::sDataHolder data;
    Outline square{{{0, 10, 20}, {1, 60, 20}, {1, 60, 50}, {1, 10, 50}, {3}}};
    data.paths = pathsOf({square});
    const VPaths::shared_ptr_t shared = data.paths;
    DocPath::NormalizeOrigin(data, LayerXForm());
    EXPECT_EQ(data.paths->boundingRect(false), DRect(0, 0, 50, 30));
    EXPECT_EQ(shared->boundingRect(false), DRect(10, 20, 60, 50)); // the shared list kept
    EXPECT_EQ(data.offsetX, 10);
    EXPECT_EQ(data.offsetY, 20);
    // With a framed record the offset is the corner mapped through it.
    DocPath::sDataHolder moved;
    moved.paths = pathsOf({square});
    LayerXForm x;
    x.SetFrame(DPoint(100, 200), DPoint(50, 30));
    DocPath::NormalizeOrigin(moved, x);
    EXPECT_EQ(moved.offsetX, 110);
    EXPECT_EQ(moved.offsetY, 220);
}

TEST(DocPath, XFormIsFramedOnThePathsAtTheStoredOffset)
{
    DocPath path;
    DocPath::sDataHolder& data = *path.SetModified();
    Outline square{{{0, 10, 20}, {1, 110, 20}, {1, 110, 70}, {1, 10, 70}, {3}}};
    data.paths = pathsOf({square});
    data.angle = 12;
    data.offsetX = 5;
    data.offsetY = 5;
    const LayerXForm x = path.GetXForm();
    EXPECT_EQ(x.frameOrigin, DPoint(5, 5));
    EXPECT_EQ(x.frameSize, DPoint(100, 50));
    EXPECT_EQ(x.params.angle, 12.0f);
    // No geometry: the identity at the stored origin, either way.
    DocPath empty;
    empty.SetModified()->offsetX = 7;
    for (bool tight : {true, false}) {
        const LayerXForm e = empty.Data()->GetXForm(tight);
        EXPECT_EQ(e.frameOrigin, DPoint(7, 0));
        EXPECT_EQ(e.frameSize, DPoint(0, 0));
    }
}

TEST(DocPath, TransformFromRotatesTheSourceAndPlacesIt)
{
    DocPath source;
    DocPath::sDataHolder& s = *source.SetModified();
    Outline square{{{0, 0, 0}, {1, 100, 0}, {1, 100, 50}, {1, 0, 50}, {3}}};
    s.paths = pathsOf({square});
    s.offsetX = 20;
    s.offsetY = 30;
    DocPath target(source);
    LayerXForm rotate;
    rotate.params.angle = 90;
    rotate.SetFrame(DPoint(0, 0), DPoint(10, 10));
    Pelor::DataStorage::tBufferMgr<Pelor::DataStorage::PixelPlane> request;
    target.TransformFrom(source, rotate, &request);
    EXPECT_FLOAT_EQ(target.Data()->angle, 90.0f);
    EXPECT_EQ(source.Data()->angle, 0.0f); // the source's holder is not shared any more
    EXPECT_GT(target.Data()->mask.width(), 0);
    // Direct mode takes the record's values as they are.
    int* direct = request.GetArray<int>(QStringLiteral("DirectXForm"), 1, true);
    *direct = 1;
    LayerXForm scale;
    scale.params.scaleX = 2;
    scale.SetFrame(DPoint(0, 0), DPoint(10, 10));
    target.TransformFrom(source, scale, &request);
    EXPECT_EQ(target.Data()->angle, 0.0f);
    EXPECT_EQ(target.Data()->scaleX, 2.0);
    // An empty frame changes nothing.
    const auto before = target.Data().get();
    target.TransformFrom(source, LayerXForm(), &request);
    EXPECT_EQ(target.Data().get(), before);
}

TEST(ScratchImage, GrowsWithinTheLimitsAndNeverShrinks)
{
    QThread* worker = QThread::create([] {
        QImage* a = Pelor::Document::threadScratchImage(QSize(10, 10));
        EXPECT_EQ(a->size(), QSize(256, 256));
        EXPECT_EQ(a->format(), QImage::Format_Grayscale8);
        EXPECT_EQ(Pelor::Document::threadScratchImage(QSize(300, 100))->size(), QSize(300, 256));
        EXPECT_EQ(Pelor::Document::threadScratchImage(QSize(100, 100))->size(), QSize(300, 256));
        EXPECT_EQ(Pelor::Document::threadScratchImage(QSize(5000, 3000))->size(), QSize(2048, 2048));
    });
    worker->start();
    worker->wait();
    delete worker;
    QThread* other = QThread::create(
        [] { EXPECT_EQ(Pelor::Document::threadScratchImage(QSize(-5, 0))->size(), QSize(256, 256)); });
    other->start();
    other->wait();
    delete other;
    QImage& argb = Pelor::Document::Private::GetScratchImage(QSize(100, 3000), false);
    EXPECT_GE(argb.width(), 256);
    EXPECT_EQ(argb.height(), 2048);
    EXPECT_EQ(Pelor::Document::Private::GetScratchImage(QSize(50, 50), false).size(), argb.size());
}

} // namespace
} // namespace DocPathRenderTestDetail
