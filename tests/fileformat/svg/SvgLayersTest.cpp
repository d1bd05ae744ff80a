// SVG files read into layered documents: the layer tree in document order,
// the outlines of the basic shapes, fill and stroke settings, gradient
// geometry at worked numbers, inline and linked images, and the composite
// of files written by cairo and by hand against rsvg-convert's rendering.

#include "document/core/MetaData.h"
#include "document/layers/OutlineRender.h"
#include "document/layers/RasterLayer.h"
#include "document/layers/ShapesLayer.h"
#include "fileformat/core/FileFormatError.h"
#include "fileformat/svg/SvgGradient.h"
#include "fileformat/svg/SvgRecords.h"
#include "tests/common/SourceTree.h"
#include "tests/common/WorkMeasures.h"
#include "tests/document/support/PythonOracle.h"
#include "tests/fileformat/VectorTestSupport.h"
#include "tests/fileformat/svg/SvgDocumentSupport.h"
#include "tests/fileformat/svg/SvgTestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace SvgLayersTestFile {
namespace {

using namespace Pelor;
using namespace Pelor::Document;
using namespace Pelor::Document::FileFormat;
using Pelor::Test::Svg::InMemory;
using Pelor::Test::Svg::loadDocument;

// The descriptions of a parsed document.
SVGLayerStruct::ptr parse(InMemory& m)
{
    m.file->Parse();
    return m.file->layerRoot;
}

const ShapesLayer::sDataHolder& shapesOf(const SVGLayerStruct& d) { return *d.shapes; }

TEST(SvgLayers, DocumentLayersInDocumentOrderWithTheLastOnTop)
{
    const Pelor::Test::Svg::Loaded r = loadDocument(
        "<svg width='200' height='100'>"
        "<rect id='box' x='10' y='10' width='50' height='30' fill='red'/>"
        "<circle cx='100' cy='50' r='20' fill='#00f' opacity='0.25'/>"
        "<g id='grp' opacity='0.5'><path d='M 150 10 L 190 10 L 170 90 Z' fill='green'/></g>"
        "<linearGradient id='unused'/><title>not drawn</title>"
        "</svg>");
    ASSERT_TRUE(r.document) << r.error.toStdString();
    const DocumentData& doc = *r.document;
    EXPECT_EQ(doc.Size(), ISize(200, 100));
    EXPECT_EQ(doc.Channels().bits(), 0x201Cu);
    const auto& top = doc.Root()->Children();
    ASSERT_EQ(top.size(), 3u);
    EXPECT_EQ(top[0]->Kind(), Layer::GroupKind);
    EXPECT_EQ(top[0]->Name(), QStringLiteral("grp"));
    EXPECT_FLOAT_EQ(top[0]->Combiner()->Opacity(), 0.5f);
    const auto& members = static_cast<const LayerGroup&>(*top[0]).Children();
    ASSERT_EQ(members.size(), 1u);
    EXPECT_EQ(members[0]->Kind(), Layer::ShapesKind);
    // The group's opacity is the group's: the member keeps its own 1.
    EXPECT_FLOAT_EQ(members[0]->Combiner()->Opacity(), 1.0f);
    EXPECT_EQ(top[1]->Kind(), Layer::ShapesKind);
    EXPECT_FLOAT_EQ(top[1]->Combiner()->Opacity(), 0.25f);
    EXPECT_EQ(top[2]->Name(), QStringLiteral("box"));
    EXPECT_EQ(top[2]->Id(), 1u);
    EXPECT_EQ(doc.Active().layers.ids, std::vector<uint32_t>{1});
    // The rectangle's layer sits at its corner; its plane holds red.
    const auto& rect = static_cast<const ShapesLayer&>(*top[2]);
    EXPECT_EQ(floorToInt(rect.Offset().x), 10);
    EXPECT_EQ(floorToInt(rect.Offset().y), 10);
    EXPECT_EQ(rect.Data()->fill.mode, 1);
    EXPECT_EQ(rect.Data()->fill.color.toQColor(), QColor(Qt::red));

    const MetaData::ptr& meta = doc.GetMetaData();
    ASSERT_TRUE(meta);
    EXPECT_EQ(meta->GetSection("/STD")->GetValue("XResolution").toDouble(), 96.0);
    EXPECT_EQ(meta->GetSection("/STD")->GetValue("Width").toUInt(), 200u);
    EXPECT_EQ(meta->GetSection("/TMP/FileHints")->GetValue("FileFormat").toString(), QStringLiteral("SVG"));
    EXPECT_TRUE(meta->GetSection("/TMP/FileHints")->GetValue("MissingProfile").toBool());
}

TEST(SvgLayers, FilesWithNothingDrawnAreReadErrors)
{
    const char* cases[] = {
        "<svg width='10' height='10'><defs><rect id='a' width='5' height='5'/></defs></svg>",
        "<svg width='10' height='10'><symbol id='s'><rect width='5' height='5'/></symbol><use xlink:href='#s'/></svg>",
        "<svg width='10' height='10'><g><g/></g><polyline points='5'/></svg>",
    };
    for (const char* c : cases) {
        const Pelor::Test::Svg::Loaded r = loadDocument(c);
        EXPECT_FALSE(r.document) << c;
        EXPECT_EQ(r.error, QStringLiteral("Read error! (the document has nothing to draw: no element of it makes a "
                                          "layer)"))
            << c;
    }
}

struct OutlineCase {
    const char* element;
    std::vector<int> pointCounts; // per path
    DPoint first;
    DPoint last;
    bool oddEven;
};

TEST(SvgShapes, OutlinesOfTheBasicShapes)
{
    const OutlineCase cases[] = {
        {"<rect x='1' y='2' width='10' height='20'/>", {5}, {1, 2}, {1, 2}, false},
        {"<rect x='0' y='0' width='40' height='20' rx='5'/>", {17}, {5, 0}, {5, 0}, false},
        // Radii clamped to half the sides: the short sides have no length.
        {"<rect width='10' height='100' rx='30' ry='30'/>", {15}, {5, 0}, {5, 0}, false},
        {"<rect width='10' height='10' rx='0' ry='5'/>", {5}, {0, 0}, {0, 0}, false},
        {"<rect width='10' height='10' rx='-3'/>", {5}, {0, 0}, {0, 0}, false},
        {"<circle cx='50' cy='40' r='10'/>", {13}, {60, 40}, {60, 40}, false},
        {"<ellipse cx='0' cy='0' rx='8'/>", {13}, {8, 0}, {8, 0}, false},
        {"<line x1='1' y1='2' x2='3' y2='4'/>", {2}, {1, 2}, {3, 4}, false},
        {"<polyline points='1,2 3,4 5' fill-rule='evenodd'/>", {2}, {1, 2}, {3, 4}, true},
        {"<polygon points='0,0 10,0 10,10'/>", {4}, {0, 0}, {0, 0}, false},
        // Subpaths share one outline, so the fill rule holds across them.
        {"<path d='M0 0 L10 0 Z M20 20 L30 30' fill-rule='EvenOdd'/>", {5}, {0, 0}, {30, 30}, false},
        {"<g fill-rule='evenodd'><path d='M0 0 Q 10 0 10 10'/></g>", {4}, {0, 0}, {10, 10}, true},
    };
    for (const OutlineCase& c : cases) {
        InMemory m(QByteArray("<svg width='100' height='100'>") + c.element + "</svg>");
        const SVGLayerStruct::ptr root = parse(m);
        ASSERT_EQ(root->children.size(), 1u) << c.element;
        const SVGLayerStruct* d = root->children[0].get();
        if (d->kind == SVGLayerStruct::Group)
            d = d->children.at(0).get();
        ASSERT_EQ(d->kind, SVGLayerStruct::Shapes) << c.element;
        const DataStorage::VPaths& paths = *shapesOf(*d).paths;
        ASSERT_EQ(paths.size(), c.pointCounts.size()) << c.element;
        for (size_t i = 0; i < paths.size(); ++i) {
            EXPECT_EQ(int(paths[i]->points().size()), c.pointCounts[i]) << c.element << " path " << i;
            EXPECT_EQ(!paths[i]->isWindingFill(), c.oddEven) << c.element;
        }
        const auto& p0 = paths.front()->points().front();
        const auto& pn = paths.back()->points().back();
        EXPECT_NEAR(p0.x, c.first.x, 1e-9) << c.element;
        EXPECT_NEAR(p0.y, c.first.y, 1e-9) << c.element;
        EXPECT_NEAR(pn.x, c.last.x, 1e-9) << c.element;
        EXPECT_NEAR(pn.y, c.last.y, 1e-9) << c.element;
    }
}

TEST(SvgShapes, TheCircleUsesTheQuarterEllipseConstant)
{
    InMemory m("<svg width='100' height='100'><circle id='c' cx='0' cy='0' r='10' transform='translate(50 50)'/></svg>");
    const SVGLayerStruct::ptr root = parse(m);
    const auto& points = shapesOf(*root->children.at(0)).paths->front()->points();
    // The first control point, after the element's translation.
    EXPECT_DOUBLE_EQ(points[1].x, 60);
    EXPECT_DOUBLE_EQ(points[1].y, 50 + 10 * 0.5522847498307932);
    // The outline filed under the id is the untransformed one.
    const auto it = m.file->pathsById.find("c");
    ASSERT_NE(it, m.file->pathsById.end());
    EXPECT_DOUBLE_EQ(it->second->front()->points()[0].x, 10);
}

// Path data with a fault draws what comes before the fault, as SVG draws
// it (data that draws before it moves draws nothing), and the load notes
// the damage naming the path; the document is never refused for it. Each
// outline equals that of the data cut before its fault, which loads clean.
TEST(SvgShapes, PathDataWithAFaultDrawsUpToItAndIsNotedAsDamage)
{
    const std::pair<const char*, const char*> cases[] = {
        {"M1 1 L8 1 L8 8 Z M2 2 L5 2 x 3", "M1 1 L8 1 L8 8 Z M2 2 L5 2"},
        {"M1 1 L8 1 L8 8 Z 5 5", "M1 1 L8 1 L8 8 Z"},
        {"M1 1 L8 1 8 8 1e 3", "M1 1 L8 1 8 8"},
        {"M1 1 L8 1 L8 8 L - 3", "M1 1 L8 1 L8 8"},
        {"M1 1 L8 1 L 1E 3", "M1 1 L8 1"},
        {"M1 1 L8 1 A3 3 0 1 x 5 5", "M1 1 L8 1"},
        {"M1 1 L8 1 X 5 5", "M1 1 L8 1"},
        {"L 5 5 L 8 8", ""},
        {"10 20 L 8 8", ""},
    };
    const auto load = [](const char* d, QStringList& damage) {
        InMemory m(QByteArray("<svg width='10' height='10'><rect width='1' height='1'/><path id='p' d='") + d +
                   "'/></svg>");
        std::vector<std::pair<double, double>> points;
        m.file->Parse();
        damage = m.file->m_damage;
        const SVGLayerStruct& path = *m.file->layerRoot->children.at(1);
        for (const auto& outline : *shapesOf(path).paths)
            for (const auto& p : outline->points())
                points.emplace_back(p.x, p.y);
        return points;
    };
    for (const auto& [faulty, cut] : cases) {
        QStringList damage, none;
        try {
            EXPECT_EQ(load(faulty, damage), load(cut, none)) << faulty;
        } catch (const FileFormatError& e) {
            ADD_FAILURE() << faulty << ": " << e.m_message.toStdString();
            continue;
        }
        ASSERT_EQ(damage.size(), 1) << faulty;
        EXPECT_TRUE(damage[0].contains(QLatin1String("path \"p\""))) << damage[0].toStdString();
        EXPECT_TRUE(none.isEmpty()) << cut;
    }
}

struct PaintCase {
    const char* svg; // attributes of the svg element
    const char* shape;
    int strokeMode;
    double strokeWidth;
    int strokeOpacity, cap, join, fillMode, fillOpacity;
    double opacity;
    float miterLimit = 4;
};

TEST(SvgShapes, FillAndStrokeSettings)
{
    // A miter join is SVG's: bevelled past the miter limit.
    constexpr int kSvgMiter = ShapesStroke::kSvgMiterJoin;
    const PaintCase cases[] = {
        {"width='100' height='100'", "<rect width='5' height='5'/>", 0, 1, 100, 0, kSvgMiter, 1, 100, 1.0},
        {"width='100' height='100'", "<rect width='5' height='5' stroke='red' stroke-width='2.5'/>", 1, 2.5, 100, 0,
         kSvgMiter, 1, 100, 1.0},
        {"width='100' height='100'", "<rect width='5' height='5' stroke='red' stroke-width='2.4'/>", 1, 2.4, 100, 0,
         kSvgMiter, 1, 100, 1.0},
        // A user-unit scale of 0.5: 3 units are 1.5 pixels, kept as they
        // are (a hairline rounded to 0 pixels was no stroke).
        {"viewBox='0 0 200 200' width='100' height='100'", "<rect width='5' height='5' stroke-width='3'/>", 0, 1.5, 100,
         0, kSvgMiter, 1, 100, 1.0},
        // A percentage of the viewport's diagonal over the square root of 2:
        // sqrt((300^2 + 100^2) / 2) = 223.607.
        {"width='300' height='100'", "<rect width='5' height='5' stroke-width='10%'/>", 0, 22.360679774997898, 100, 0,
         kSvgMiter, 1, 100, 1.0},
        {"width='100' height='100'", "<rect width='5' height='5' stroke='red' stroke-width='0.4'/>", 1, 0.4, 100, 0,
         kSvgMiter, 1, 100, 1.0},
        {"width='100' height='100'",
         "<rect width='5' height='5' stroke='#000' stroke-linecap='round' stroke-linejoin='bevel'/>", 1, 1, 100, 0x20,
         0x40, 1, 100, 1.0},
        // "inherit" takes the parent's value.
        {"width='100' height='100'", "<g stroke-linecap='round'><rect width='5' height='5' stroke-linecap='inherit'/></g>",
         0, 1, 100, 0x20, kSvgMiter, 1, 100, 1.0},
        {"width='100' height='100'", "<rect width='5' height='5' fill-opacity='0.004'/>", 0, 1, 100, 0, kSvgMiter, 1, 0,
         1.0},
        {"width='100' height='100'", "<rect width='5' height='5' fill-opacity='0.005' stroke-opacity='0.5'/>", 0, 1,
         50, 0, kSvgMiter, 1, 1, 1.0},
        // Opacities from a file stay within 0..1; text that is no number is 0.
        {"width='100' height='100'", "<rect width='5' height='5' fill-opacity='1.5' opacity='x'/>", 0, 1, 100, 0,
         kSvgMiter, 1, 100, 0.0},
        {"width='100' height='100'", "<rect width='5' height='5' fill='none'/>", 0, 1, 100, 0, kSvgMiter, 0, 100, 1.0},
        {"width='100' height='100'", "<rect width='5' height='5' fill='url(#nothing)'/>", 0, 1, 100, 0, kSvgMiter, 0,
         100, 1.0},
        {"width='100' height='100'", "<line x2='5' y2='5' fill='red'/>", 0, 1, 100, 0, kSvgMiter, 0, 100, 1.0},
        // stroke-miterlimit is inherited; a value below 1 or no number is
        // SVG's initial 4, and the limit stays at most 100.
        {"width='100' height='100'", "<rect width='5' height='5' stroke='red' stroke-miterlimit='10'/>", 1, 1, 100, 0,
         kSvgMiter, 1, 100, 1.0, 10},
        {"width='100' height='100'",
         "<g stroke-miterlimit='2.5'><rect width='5' height='5' stroke='red' stroke-linejoin='miter'/></g>", 1, 1, 100,
         0, kSvgMiter, 1, 100, 1.0, 2.5},
        {"width='100' height='100'", "<rect width='5' height='5' stroke='red' stroke-miterlimit='0.5'/>", 1, 1, 100, 0,
         kSvgMiter, 1, 100, 1.0, 4},
        {"width='100' height='100'", "<rect width='5' height='5' stroke='red' style='stroke-miterlimit:x'/>", 1, 1, 100,
         0, kSvgMiter, 1, 100, 1.0, 4},
        {"width='100' height='100'", "<rect width='5' height='5' stroke='red' stroke-miterlimit='1e9'/>", 1, 1, 100, 0,
         kSvgMiter, 1, 100, 1.0, 100},
        // A stroke through a gradient takes its first stop's colour.
        {"width='100' height='100'",
         "<linearGradient id='g'><stop offset='0' stop-color='blue' stop-opacity='0.5'/><stop offset='1'/>"
         "</linearGradient><rect width='5' height='5' stroke='url(#g)'/>",
         1, 1, 100, 0, kSvgMiter, 1, 100, 1.0},
    };
    for (const PaintCase& c : cases) {
        InMemory m(QByteArray("<svg ") + c.svg + ">" + c.shape + "</svg>");
        const SVGLayerStruct::ptr root = parse(m);
        const SVGLayerStruct* d = root->children.at(0).get();
        while (d->kind == SVGLayerStruct::Group)
            d = d->children.at(0).get();
        const ShapesLayer::sDataHolder& s = shapesOf(*d);
        EXPECT_EQ(s.stroke.mode, c.strokeMode) << c.shape;
        EXPECT_FLOAT_EQ(s.stroke.width, float(c.strokeWidth)) << c.shape;
        EXPECT_EQ(s.stroke.opacity, c.strokeOpacity) << c.shape;
        EXPECT_EQ(s.stroke.capStyle, c.cap) << c.shape;
        EXPECT_EQ(s.stroke.joinStyle, c.join) << c.shape;
        EXPECT_FLOAT_EQ(s.stroke.miterLimit, c.miterLimit) << c.shape;
        EXPECT_EQ(s.fill.mode, c.fillMode) << c.shape;
        EXPECT_EQ(s.fill.opacity, c.fillOpacity) << c.shape;
        EXPECT_DOUBLE_EQ(d->opacity, c.opacity) << c.shape;
        if (c.strokeMode == 1 && QByteArray(c.shape).contains("url(#g)")) {
            EXPECT_EQ(s.stroke.color.toQColor(), QColor(Qt::blue));
        }
    }
}

struct GeometryCase {
    bool radial;
    DAffineTransform m;
    DPoint p1, p2;
    IRect box;
    double angle, scale;
    DPoint offset;
};

TEST(SvgGradients, GeometryAtWorkedNumbers)
{
    const DAffineTransform id;
    const DAffineTransform sx2(2, 0, 0, 0, 1, 0, 0, 0, 1);
    // The offsets hold the half pixel up and left that makes the layers'
    // corner samples SVG's centre samples: 0.5 / 100 of a 100-pixel box.
    const GeometryCase cases[] = {
        {false, id, {0, 0}, {100, 0}, IRect(0, 0, 100, 100), 0, 1, {-0.005, -0.505}},
        {false, id, {0, 0}, {100, 100}, IRect(0, 0, 100, 100), -45, 1, {-0.005, -0.005}},
        {true, id, {50, 50}, {75, 50}, IRect(0, 0, 200, 100), 0, 0.25, {-0.2525, -0.005}},
        {false, sx2, {0, 0}, {50, 50}, IRect(0, 0, 100, 100), -63.434949, 0.8, {-0.305, -0.105}},
    };
    for (const GeometryCase& c : cases) {
        SVG::Gradient g;
        if (c.radial)
            g.SetRadialGeometry(c.m, c.p1, c.p2, c.box);
        else
            g.SetLinearGeometry(c.m, c.p1, c.p2, c.box);
        EXPECT_NEAR(g.angle, c.angle, 1e-6);
        EXPECT_NEAR(g.scale, c.scale, 1e-9);
        EXPECT_NEAR(g.offset.x, c.offset.x, 1e-9);
        EXPECT_NEAR(g.offset.y, c.offset.y, 1e-9);
    }
}

TEST(SvgGradients, StopsArePaddedAndDegenerateGradientsPaintSolid)
{
    struct Case {
        const char* defs;
        const char* shape;
        int fillMode;
        std::vector<float> positions; // gradient fills
        QColor solid;                 // solid fills
    };
    const Case cases[] = {
        {"<linearGradient id='g'><stop offset='0.2' stop-color='red'/><stop offset='80%' stop-color='blue'/>"
         "</linearGradient>",
         "<rect width='50' height='50' fill='url(#g)'/>", 2, {0, 0.2f, 0.8f, 1}, {}},
        {"<linearGradient id='g'><stop offset='0%'/><stop offset='100%'/></linearGradient>",
         "<rect width='50' height='50' fill='url(#g)'/>", 2, {0, 1}, {}},
        // Each offset is clamped to 0..1 and raised to the largest before it:
        // the stops keep their order.
        {"<linearGradient id='g'><stop offset='0.8'/><stop offset='0.2'/></linearGradient>",
         "<rect width='50' height='50' fill='url(#g)'/>", 2, {0, 0.8f, 0.8f, 1}, {}},
        {"<linearGradient id='g'><stop offset='150%'/><stop offset='0.5'/><stop offset='1'/></linearGradient>",
         "<rect width='50' height='50' fill='url(#g)'/>", 2, {0, 1, 1, 1}, {}},
        {"<linearGradient id='g'><stop offset='-1'/><stop offset='0.5'/><stop offset='0.3'/></linearGradient>",
         "<rect width='50' height='50' fill='url(#g)'/>", 2, {0, 0.5f, 0.5f, 1}, {}},
        {"<radialGradient id='g'><stop stop-color='lime' stop-opacity='0.5'/></radialGradient>",
         "<rect width='50' height='50' fill='url(#g)'/>", 1, {}, QColor(0, 255, 0)},
        // A vector shorter than half a unit, and a gradient transform that
        // takes the geometry beyond the finite numbers.
        {"<linearGradient id='g' gradientUnits='userSpaceOnUse' x1='3' x2='3.2'><stop/><stop stop-color='red' "
         "offset='1'/></linearGradient>",
         "<rect width='50' height='50' fill='url(#g)'/>", 1, {}, QColor(Qt::red)},
        // In bounding-box units a vector is a share of the box: 0.004 of a
        // box 50 wide is 0.2 units.
        {"<linearGradient id='g' x1='0.5' x2='0.504'><stop/><stop stop-color='red' offset='1'/></linearGradient>",
         "<rect width='50' height='50' fill='url(#g)'/>", 1, {}, QColor(Qt::red)},
        {"<linearGradient id='g' gradientTransform='scale(1e200)'><stop/><stop stop-color='red' offset='1'/>"
         "</linearGradient>",
         "<rect width='50' height='50' fill='url(#g)'/>", 1, {}, QColor(Qt::red)},
        {"<pattern id='g'/>", "<rect width='50' height='50' fill='url(#g)'/>", 0, {}, {}},
        {"<linearGradient id='g'/>", "<rect width='50' height='50' fill='url(#g)'/>", 0, {}, {}},
    };
    for (const Case& c : cases) {
        InMemory m(QByteArray("<svg width='100' height='100'><defs>") + c.defs + "</defs>" + c.shape + "</svg>");
        const SVGLayerStruct::ptr root = parse(m);
        const ShapesLayer::sDataHolder& s = shapesOf(*root->children.at(0));
        ASSERT_EQ(s.fill.mode, c.fillMode) << c.defs;
        if (c.fillMode == 2) {
            ASSERT_EQ(s.fill.gradient.points.size(), c.positions.size()) << c.defs;
            for (size_t i = 0; i < c.positions.size(); ++i)
                EXPECT_FLOAT_EQ(s.fill.gradient.points[i].position, c.positions[i]) << c.defs;
            EXPECT_TRUE(std::isfinite(s.fill.angle) && std::isfinite(s.fill.scale));
        } else if (c.fillMode == 1) {
            EXPECT_EQ(s.fill.color.toQColor().rgb(), c.solid.rgb()) << c.defs;
        }
    }
}

QByteArray pictureBytes(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, 95);
    return bytes;
}

QImage quadrants(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, x < w / 2 ? (y < h / 2 ? qRgb(255, 0, 0) : qRgb(0, 255, 0))
                                           : (y < h / 2 ? qRgb(0, 0, 255) : qRgb(255, 255, 255)));
    return image;
}

// Base64 broken into lines of 60 with blanks and tabs between them.
QByteArray brokenBase64(const QByteArray& bytes)
{
    const QByteArray b = bytes.toBase64();
    QByteArray out;
    for (int i = 0; i < b.size(); i += 60)
        out += b.mid(i, 60) + "\n \t";
    return out;
}

TEST(SvgImages, InlineImagesDecodeWhateverTheirPrefix)
{
    const QImage picture = quadrants(40, 20);
    struct Case {
        QByteArray href;
        bool loads;
        bool exact;
    };
    const Case cases[] = {
        {"data:image/png;base64," + pictureBytes(picture, "PNG").toBase64(), true, true},
        {"data:image/png;base64," + brokenBase64(pictureBytes(picture, "PNG")), true, true},
        {"data:foo," + pictureBytes(picture, "PNG").toBase64(), true, true},
        {"data:image/jpeg;base64," + pictureBytes(picture, "JPEG").toBase64(), true, false},
        // Cut short: the decoder ends with the text, the reader refuses.
        {"data:image/png;base64," + pictureBytes(picture, "PNG").toBase64().left(60), false, false},
        {"data:image/png;base64,AAAA", false, false},
        {"data:,", false, false},
    };
    for (const Case& c : cases) {
        InMemory m("<svg width='100' height='100'><image width='40' height='20' xlink:href='" + c.href + "'/></svg>");
        SVGLayerStruct::ptr root;
        try {
            root = parse(m);
        } catch (const FileFormatError& e) {
            EXPECT_FALSE(c.loads) << c.href.left(40).toStdString();
            continue;
        }
        ASSERT_EQ(root->children.size(), c.loads ? 1u : 0u) << c.href.left(40).toStdString();
        if (!c.loads)
            continue;
        const SVGLayerStruct& d = *root->children[0];
        ASSERT_EQ(d.kind, SVGLayerStruct::Raster);
        ASSERT_EQ(d.plane->size(), ISize(40, 20));
        const std::vector<uint8_t> rgb = Pelor::Test::Vector::planeBytes(*d.plane, 0x1C, -1);
        const auto near = [&](int x, int y, QRgb want) {
            const uint8_t* p = &rgb[(size_t(y) * 40 + x) * 3];
            const int tol = c.exact ? 0 : 24;
            return std::abs(p[0] - qRed(want)) <= tol && std::abs(p[1] - qGreen(want)) <= tol &&
                   std::abs(p[2] - qBlue(want)) <= tol;
        };
        EXPECT_TRUE(near(5, 5, qRgb(255, 0, 0)) && near(35, 5, qRgb(0, 0, 255)) && near(5, 15, qRgb(0, 255, 0)))
            << c.href.left(40).toStdString();
    }
}

TEST(SvgImages, PlacementScalesToTheBoxKeepingProportionsUnlessTold)
{
    const QByteArray png = pictureBytes(quadrants(200, 100), "PNG").toBase64();
    struct Case {
        const char* attributes;
        DAffineTransform m;
    };
    const Case cases[] = {
        {"width='100' height='100'", DAffineTransform(0.5, 0, 0, 0, 0.5, 0, 0, 0, 1)},
        {"width='100' height='100' preserveAspectRatio='none'", DAffineTransform(0.5, 0, 0, 0, 1, 0, 0, 0, 1)},
        {"x='10%' y='5'", DAffineTransform(1, 0, 0, 0, 1, 0, 50, 5, 1)},
        {"x='10' width='400' height='100' transform='translate(1 2)'", DAffineTransform(1, 0, 0, 0, 1, 0, 11, 2, 1)},
    };
    for (const Case& c : cases) {
        InMemory m(QByteArray("<svg width='500' height='500'><image ") + c.attributes +
                   " xlink:href='data:image/png;base64," + png + "'/></svg>");
        const SVGLayerStruct::ptr root = parse(m);
        ASSERT_EQ(root->children.size(), 1u) << c.attributes;
        const DAffineTransform& t = root->children[0]->transform;
        EXPECT_NEAR(t.m11, c.m.m11, 1e-12) << c.attributes;
        EXPECT_NEAR(t.m22, c.m.m22, 1e-12) << c.attributes;
        EXPECT_NEAR(t.m31, c.m.m31, 1e-12) << c.attributes;
        EXPECT_NEAR(t.m32, c.m.m32, 1e-12) << c.attributes;
    }
}

TEST(SvgImages, LinkedImagesOpenOnlyInsideTheSvgFilesFolder)
{
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/svg2-linked-XXXXXX"));
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("doc/pictures")));
    const QImage picture = quadrants(8, 6);
    ASSERT_TRUE(picture.save(dir.path() + "/doc/photo.png"));
    ASSERT_TRUE(picture.save(dir.path() + "/doc/pictures/inner.png"));
    ASSERT_TRUE(picture.save(dir.path() + "/outside.png"));
    struct Case {
        QByteArray href;
        bool loads;
    };
    const Case cases[] = {
        {"photo.png", true},
        {"pictures/inner.png", true},
        {"pictures\\inner.png", true},
        // Missing at the given place: the last component beside the file.
        {"C:\\somewhere\\photo.png", true},
        {"../outside.png", false},
        {(dir.path() + "/outside.png").toUtf8(), false},
        {"/etc/passwd", false},
        {"pictures", false},
        {"missing.png", false},
    };
    for (const Case& c : cases) {
        const QString path = dir.path() + "/doc/test.svg";
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write("<svg width='20' height='20'><rect width='1' height='1'/><image xlink:href='" + c.href + "'/></svg>");
        out.close();
        QFile in(path);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        SvgFileStruct file(&in);
        file.Parse();
        ASSERT_EQ(file.layerRoot->children.size(), c.loads ? 2u : 1u) << c.href.toStdString();
        if (c.loads) {
            EXPECT_EQ(file.layerRoot->children[1]->plane->size(), ISize(8, 6)) << c.href.toStdString();
        }
    }
}

// The composite of a document against rsvg-convert's rendering of the same
// file (or of the oracle file, when given), twice: the layer tree composited
// by the test's own double-precision model, and the flat load (the scene
// graph's composite). Edges differ by antialiasing: a few pixels may differ
// by more.
void expectMatchesRsvg(const QString& svgPath, int tolerance, double edgeShare, const QString& oraclePath = {})
{
    QFile in(svgPath);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const Pelor::Test::Svg::Loaded r = loadDocument(in);
    ASSERT_TRUE(r.document) << r.error.toStdString();
    const QImage ours = Pelor::Test::Svg::composite(*r.document);
    ASSERT_TRUE(in.seek(0));
    FileFormatSVG svg;
    DataStorage::PixelPlane plane;
    CMM::cProfile::ptr_t profile;
    MetaData::ptr metadata(new MetaData);
    ASSERT_TRUE(svg.LoadPlane(&in, plane, profile, metadata, nullptr, nullptr)) << svg.m_error.toStdString();
    ASSERT_EQ(plane.size(), r.document->Size());
    EXPECT_EQ(metadata->GetSection("/STD")->GetValue("Width").toInt(), r.document->Size().w);
    const QImage flat = Pelor::Test::Svg::planeOnWhite(plane);
    if (qEnvironmentVariableIsSet("PELOR_SVG_KEEP_COMPOSITE")) {
        ours.save(svgPath + QStringLiteral(".ours.png"));
        flat.save(svgPath + QStringLiteral(".plane.png"));
    }
    EXPECT_GT(Pelor::Test::Svg::paintedPixels(ours), ours.width() * ours.height() / 5) << "the composite is mostly empty";
    const QString oracle = oraclePath.isEmpty() ? svgPath : oraclePath;
    const QString png = oracle + QStringLiteral(".rsvg.png");
    const Pelor::Test::Vector::ToolResult t =
        Pelor::Test::Vector::runTool(QStringLiteral("rsvg-convert"), {"-b", "white", "-o", png, oracle});
    ASSERT_TRUE(t.ran && t.exitCode == 0) << t.err.toStdString();
    const QImage theirs = QImage(png).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(theirs.size(), ours.size());
    for (const auto& [name, image] : {std::pair<const char*, const QImage&>{"model", ours}, {"LoadPlane", flat}}) {
        int worst = 0;
        const int differing = Pelor::Test::Svg::differingPixels(image, theirs, tolerance, &worst);
        EXPECT_LE(differing, int(edgeShare * ours.width() * ours.height()))
            << name << ": " << differing << " pixels differ by more than " << tolerance << " (worst " << worst << ")";
    }
}

constexpr const char* kHandWritten = R"svg(<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="160" height="120">
  <style>.warm { fill: #e04010; }</style>
  <rect x="5" y="5" width="70" height="50" class="warm"/>
  <rect x="90" y="10" width="60" height="40" rx="10" fill="teal" stroke="black" stroke-width="4"
        stroke-linejoin="round"/>
  <g opacity="0.5" transform="translate(10 60)">
    <circle cx="30" cy="25" r="22" fill="navy"/>
    <ellipse cx="70" cy="25" rx="25" ry="12" fill="gold" fill-opacity="0.6"/>
  </g>
  <polygon points="110,60 150,70 130,110" fill="purple" fill-rule="evenodd"/>
  <path d="M 10 110 C 40 80 60 120 90 100" fill="none" stroke="crimson" stroke-width="3" stroke-linecap="round"/>
  <path d="M 92 62 L 118 62 L 118 88 L 92 88 Z M 99 69 L 111 69 L 111 81 L 99 81 Z" fill="olive" fill-rule="evenodd"/>
  <path d="M 2 62 L 28 62 L 28 88 L 2 88 Z M 9 69 L 9 81 L 21 81 L 21 69 Z" fill="olive"/>
  <image x="140" y="102" width="16" height="16" opacity="0.5" xlink:href="data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAABAAAAAQCAIAAACQkWg2AAAAFklEQVR42mM4wcBAEmIY1TCqYfhqAAAdDcgBASPbeAAAAABJRU5ErkJggg=="/>
</svg>
)svg";

// The same for a file of the text (against rsvg-convert's rendering of the
// oracle text, when given), written into a folder of its own (kept with
// PELOR_SVG_KEEP_COMPOSITE).
void expectTextMatchesRsvg(const char* name, const char* text, int tolerance, double edgeShare,
                           const char* oracle = nullptr)
{
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/svg2-%1-XXXXXX").arg(QLatin1String(name)));
    dir.setAutoRemove(!qEnvironmentVariableIsSet("PELOR_SVG_KEEP_COMPOSITE"));
    const auto write = [&](const QString& path, const char* bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    const QString path = dir.path() + "/" + QLatin1String(name) + ".svg";
    write(path, text);
    QString oraclePath;
    if (oracle) {
        oraclePath = dir.path() + "/" + QLatin1String(name) + "-oracle.svg";
        write(oraclePath, oracle);
    }
    expectMatchesRsvg(path, tolerance, edgeShare, oraclePath);
}

TEST(SvgRender, HandWrittenShapesCompositeAsRsvgRendersThem)
{
    PELOR_REQUIRE_TOOL("rsvg-convert", "librsvg2-bin");
    // Tolerance 24 of 255 per channel; at most 0.5 % of the pixels (the
    // antialiased edges) beyond it: a lost even-odd hole of 12 x 12 pixels
    // is more, and so is the picture of 16 x 16 at its opacity of 0.5 drawn
    // whole (as the reader drew every image before).
    expectTextMatchesRsvg("shapes", kHandWritten, 24, 0.005);
}

// Elliptical arcs as SVG draws them: a turned ellipse (a positive angle turns
// its x axis towards y), every large-arc and sweep pair, negative radii
// (their absolute values count), radii too small for the chord (enlarged),
// large radii, and flags written as optimisers write them, without
// separators ("1025" is the flags 1 and 0, then 25).
constexpr const char* kArcs = R"svg(<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="480" height="360">
  <path d="M 40 120 A 90 36 30 0 1 170 150 Z" fill="navy"/>
  <path d="M 250 60 A 90 36 -50 1 0 330 150 Z" fill="crimson"/>
  <path d="M 360 40 A 70 30 20 1 1 440 120 Z" fill="teal"/>
  <path d="M 40 250 A -90 36 30 0 1 170 280 Z" fill="gold"/>
  <path d="M 200 230 A -70 -30 40 1 0 290 300 Z" fill="purple"/>
  <path d="M 330 300 A 10 5 60 0 1 440 260 Z" fill="olive"/>
  <path d="M 10 350 A 2000 900 15 0 1 470 340 Z" fill="black"/>
  <path d="M390 170a35 35 0 1025 25l20-40a20 10 0 0110-5z" fill="maroon"/>
</svg>
)svg";

TEST(SvgRender, ArcsCompositeAsRsvgRendersThem)
{
    PELOR_REQUIRE_TOOL("rsvg-convert", "librsvg2-bin");
    // An ellipse turned the other way (24 % of the pixels differ) or a
    // radius's sign kept (2.7 %) moves whole bands of edge pixels. The cubic
    // handles, which move the outline by fractions of a pixel here, are
    // checked against the ellipses with the path data.
    expectTextMatchesRsvg("arcs", kArcs, 24, 0.004);
}

// Arc flags other than 0 and 1 and path data with faults, against
// rsvg-convert's rendering of the same paths with those flags written 1 and
// the data cut before its fault. The flags are set, as the reader's rule
// has them (rsvg-convert itself stops a path at such a flag); a path is
// drawn up to its fault, as rsvg-convert draws it; the load notes the
// faults and loads.
constexpr const char* kFlagsAndFaults = R"svg(<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="240" height="120">
  <path id="sweep2" d="M 40 60 h -10 a 30 30 0 1 2 30 -30 z" fill="green"/>
  <path id="large-1" d="M 90 60 a 30 30 0 -1 1 40 0 z" fill="navy"/>
  <path id="large7" d="M 150 40 a 25 25 0 7 0 40 10 z" fill="teal"/>
  <path id="word" d="M 10 100 h 60 v 15 h -60 z m 80 0 h 60 v 15 x 5" fill="crimson"/>
  <path id="afterclose" d="M 170 90 h 50 v 25 h -50 z 5 5" fill="purple"/>
</svg>
)svg";
constexpr const char* kFlagsAndFaultsOracle = R"svg(<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="240" height="120">
  <path d="M 40 60 h -10 a 30 30 0 1 1 30 -30 z" fill="green"/>
  <path d="M 90 60 a 30 30 0 1 1 40 0 z" fill="navy"/>
  <path d="M 150 40 a 25 25 0 1 0 40 10 z" fill="teal"/>
  <path d="M 10 100 h 60 v 15 h -60 z m 80 0 h 60 v 15" fill="crimson"/>
  <path d="M 170 90 h 50 v 25 h -50 z" fill="purple"/>
</svg>
)svg";

TEST(SvgRender, ArcFlagsOtherThanZeroAreSetAndFaultyPathsDrawUpToTheFault)
{
    PELOR_REQUIRE_TOOL("rsvg-convert", "librsvg2-bin");
    // A flag read as clear flips a whole arc (over 10 % of the pixels).
    expectTextMatchesRsvg("flags-faults", kFlagsAndFaults, 24, 0.005, kFlagsAndFaultsOracle);
    QByteArray bytes(kFlagsAndFaults);
    QBuffer in(&bytes);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    FileFormatSVG svg;
    NamedDocumentList documents;
    ASSERT_TRUE(svg.LoadData(&in, documents, nullptr)) << svg.m_error.toStdString();
    ASSERT_EQ(svg.m_warnings.size(), 2) << svg.m_warnings.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(svg.m_warnings[0].contains(QLatin1String("\"word\""))) << svg.m_warnings[0].toStdString();
    EXPECT_TRUE(svg.m_warnings[1].contains(QLatin1String("\"afterclose\""))) << svg.m_warnings[1].toStdString();
}

// The flat load of an SVG text, and the load's damage lines.
struct FlatLoad {
    QImage picture;
    QStringList damage;
};

// The flat load's plane (empty when the load fails) and its damage lines.
DataStorage::PixelPlane flatPlane(const QByteArray& text, QStringList& damage)
{
    QByteArray bytes = text;
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    FileFormatSVG svg;
    DataStorage::PixelPlane plane;
    CMM::cProfile::ptr_t profile;
    MetaData::ptr noMetadata;
    if (!svg.LoadPlane(&in, plane, profile, noMetadata, nullptr, nullptr))
        plane = DataStorage::PixelPlane();
    damage = svg.m_warnings;
    return plane;
}

FlatLoad flatLoad(const QByteArray& text)
{
    FlatLoad r;
    const DataStorage::PixelPlane plane = flatPlane(text, r.damage);
    if (!plane.size().isEmpty())
        r.picture = Pelor::Test::Svg::planeOnWhite(plane);
    return r;
}

// A path of n small full turns, each a step down and right of the last.
QByteArray turningPath(int n)
{
    QByteArray d = "M10 10";
    d.reserve(16 * n);
    for (int i = 0; i < n; ++i)
        d += " a5 5 0 1 0 1 1";
    return d;
}

// Shapes whose drawn area passes the picture limits (more than 2^30 pixels
// from the layer's origin) are drawn where they meet the page, as
// rsvg-convert draws them; they came out blank. A wide stroke reaches four
// times its width around its line.
TEST(SvgRender, ShapesPastThePictureLimitsDrawTheirPartOnThePage)
{
    PELOR_REQUIRE_TOOL("rsvg-convert", "librsvg2-bin");
    const QByteArray head = "<svg xmlns='http://www.w3.org/2000/svg' width='200' height='150'>";
    const struct {
        const char* name;
        QByteArray shape;
    } cases[] = {
        {"a line of stroke width 10000", "<line x1='0' y1='75' x2='200' y2='75' stroke='black' stroke-width='10000'/>"},
        {"a square of 60000 a side", "<polygon points='-30000,-30000 30000,-30000 30000,30000 -30000,30000' "
                                     "fill='teal'/>"},
        {"a stroked circle of radius 20000 through the page",
         "<circle cx='100' cy='20075' r='20000' fill='none' stroke='navy' stroke-width='8'/>"},
        {"a path of 40000 turns", "<path fill='red' d='" + turningPath(40000) + "'/>"},
    };
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/svg2-limits-XXXXXX"));
    dir.setAutoRemove(!qEnvironmentVariableIsSet("PELOR_SVG_KEEP_COMPOSITE"));
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray text = head + c.shape + "</svg>";
        const FlatLoad ours = flatLoad(text);
        ASSERT_FALSE(ours.picture.isNull());
        EXPECT_TRUE(ours.damage.isEmpty()) << ours.damage.join(QLatin1Char('\n')).toStdString();
        const QString path = dir.path() + QStringLiteral("/limits-%1.svg").arg(index++);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        f.close();
        const QString png = path + QStringLiteral(".rsvg.png");
        const Pelor::Test::Vector::ToolResult t =
            Pelor::Test::Vector::runTool(QStringLiteral("rsvg-convert"), {"-b", "white", "-o", png, path});
        ASSERT_TRUE(t.ran && t.exitCode == 0) << t.err.toStdString();
        const QImage theirs = QImage(png).convertToFormat(QImage::Format_RGB32);
        if (qEnvironmentVariableIsSet("PELOR_SVG_KEEP_COMPOSITE"))
            ours.picture.save(path + QStringLiteral(".plane.png"));
        // The overlapping turns' edges are antialiased otherwise (about 1 %
        // of the pixels); a blank picture differs in 3 % (the circle) or more.
        int worst = 0;
        const int differing = Pelor::Test::Svg::differingPixels(ours.picture, theirs, 24, &worst);
        EXPECT_LE(differing, 200 * 150 / 100) << differing << " pixels differ by more than 24 (worst " << worst << ")";
        EXPECT_GT(Pelor::Test::Svg::paintedPixels(theirs), 200 * 150 / 40);
    }
}

// Where even the part on the page would pass the limits (a stroke whose
// reach puts the layer's origin 40,000 pixels before the page), or a
// gradient laid over the shape's box would span all of it, the shape is left
// out and the load says so, naming it, instead of a blank success.
TEST(SvgRender, ShapesThatCannotBeDrawnWithinThePictureLimitsAreReadWithDamage)
{
    const QByteArray head = "<svg xmlns='http://www.w3.org/2000/svg' width='200' height='150'>"
                            "<rect width='10' height='10' fill='red'/>";
    const std::pair<const char*, QByteArray> cases[] = {
        {"wide", "<line id='wide' x1='0' y1='75' x2='200' y2='75' stroke='black' stroke-width='20000'/>"},
        {"shaded", "<linearGradient id='g' x1='0' y1='0' x2='200' y2='0' gradientUnits='userSpaceOnUse'>"
                   "<stop offset='0' stop-color='red'/><stop offset='1' stop-color='blue'/></linearGradient>"
                   "<polygon id='shaded' points='-30000,-30000 30000,-30000 30000,30000 -30000,30000' "
                   "fill='url(#g)'/>"},
    };
    for (const auto& [id, shape] : cases) {
        const FlatLoad r = flatLoad(head + shape + "</svg>");
        ASSERT_FALSE(r.picture.isNull()) << id;
        ASSERT_EQ(r.damage.size(), 1) << id;
        EXPECT_TRUE(r.damage[0].contains(QStringLiteral("\"%1\"").arg(QLatin1String(id))))
            << r.damage[0].toStdString();
        // The rest of the page is drawn.
        EXPECT_EQ(r.picture.pixel(5, 5), qRgb(255, 0, 0)) << id;
    }
}

// The shared fault files against rsvg-convert's rendering of them: T after
// a cubic C and S after a quadratic Q take the current point as their
// handle (the other kind's handle was reflected: 5 % of the pixels off by
// more than 24), gradient offsets out of order or past 100 % are clamped
// and raised to the largest before them (they were sorted: over 90 % off),
// a sharp join past the miter limit is bevelled (a full spike: 58 pixels),
// and a viewBox far wider than the given height allows reads at the given
// 1 x 200 (it was refused). Antialiased edges differ by more than 24 levels
// in at most the share given.
TEST(SvgRender, FaultFilesDrawAsRsvgDrawsThem)
{
    PELOR_REQUIRE_TOOL("rsvg-convert", "librsvg2-bin");
    const std::pair<const char*, double> cases[] = {
        {"svg_T_after_C.svg", 0.01},         {"svg_S_after_Q.svg", 0.01},      {"svg_stops_out_of_order.svg", 0.015},
        {"svg_stops_150pct.svg", 0.002},     {"svg_miter_default_limit.svg", 0.002},
        {"svg_miter_limit1.svg", 0.002},     {"svg_1x200_viewbox_refused.svg", 0.0},
    };
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/svg2-faults-XXXXXX"));
    for (const auto& [name, share] : cases) {
        SCOPED_TRACE(name);
        const QString source = QString::fromStdString(Pelor::Test::sourceFile(std::string("tests/data/faults/") + name).string());
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const FlatLoad ours = flatLoad(file.readAll());
        ASSERT_FALSE(ours.picture.isNull());
        EXPECT_TRUE(ours.damage.isEmpty()) << ours.damage.join(QLatin1Char('\n')).toStdString();
        const QString png = dir.filePath(QLatin1String(name) + QStringLiteral(".rsvg.png"));
        const Pelor::Test::Vector::ToolResult t =
            Pelor::Test::Vector::runTool(QStringLiteral("rsvg-convert"), {"-b", "white", "-o", png, source});
        ASSERT_TRUE(t.ran && t.exitCode == 0) << t.err.toStdString();
        const QImage theirs = QImage(png).convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(ours.picture.size(), theirs.size());
        int worst = 0;
        const int differing = Pelor::Test::Svg::differingPixels(ours.picture, theirs, 24, &worst);
        EXPECT_LE(differing, int(share * theirs.width() * theirs.height()))
            << differing << " pixels differ by more than 24 (worst " << worst << ")";
    }
}

// SVG paints each pixel with the gradient's colour at the pixel's centre:
// the shared file's hard stop at 100 px gives pixels 0..99 yellow and
// 100.. blue, a 256-pixel black-to-white ramp every level 0..255 and a
// vertical ramp the levels rsvg-convert gives, a turned ramp and a radial
// gradient within 2 of 255 of them. The layers took the
// colour at the pixel's corner: one pixel late at the stop, the ramp ending
// at 254.
TEST(SvgRender, GradientsAreSampledAtPixelCentresAsRsvgSamplesThem)
{
    PELOR_REQUIRE_TOOL("rsvg-convert", "librsvg2-bin");
    QFile hardStops(QString::fromStdString(Pelor::Test::sourceFile("tests/data/faults/svg_hard_stops.svg").string()));
    ASSERT_TRUE(hardStops.open(QIODevice::ReadOnly));
    const auto ramp = [](const char* geometry, const char* units, int w, int h, const char* shape = "rect") {
        return QByteArray("<svg xmlns='http://www.w3.org/2000/svg' width='") + QByteArray::number(w) + "' height='" +
               QByteArray::number(h) + "'><defs><" + shape + "Gradient id='g' gradientUnits='" + units + "' " +
               geometry + "><stop offset='0' stop-color='black'/><stop offset='1' stop-color='white'/></" + shape +
               "Gradient></defs><rect width='" + QByteArray::number(w) + "' height='" + QByteArray::number(h) +
               "' fill='url(#g)'/></svg>";
    };
    const struct {
        const char* what;
        QByteArray svg;
        int tolerance;
    } cases[] = {
        {"hard stops", hardStops.readAll(), 0},
        {"256-pixel ramp", ramp("x1='0' y1='0' x2='256' y2='0'", "userSpaceOnUse", 256, 4), 0},
        {"vertical ramp", ramp("x1='0' y1='0' x2='0' y2='1'", "objectBoundingBox", 6, 100), 0},
        {"turned ramp", ramp("x1='0' y1='0' x2='1' y2='1'", "objectBoundingBox", 80, 60), 2},
        {"radial", ramp("cx='40' cy='30' r='30'", "userSpaceOnUse", 80, 60, "radial"), 2},
    };
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/svg2-gradients-XXXXXX"));
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const FlatLoad ours = flatLoad(c.svg);
        ASSERT_FALSE(ours.picture.isNull());
        const QString path = dir.filePath(QStringLiteral("g%1.svg").arg(index)), png = path + QStringLiteral(".png");
        ++index;
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.svg);
        f.close();
        const Pelor::Test::Vector::ToolResult t =
            Pelor::Test::Vector::runTool(QStringLiteral("rsvg-convert"), {"-b", "white", "-o", png, path});
        ASSERT_TRUE(t.ran && t.exitCode == 0) << t.err.toStdString();
        const QImage theirs = QImage(png).convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(ours.picture.size(), theirs.size());
        int worst = 0;
        EXPECT_EQ(Pelor::Test::Svg::differingPixels(ours.picture, theirs, c.tolerance, &worst), 0)
            << "worst " << worst;
    }
}

// Sizes past the picture limits are refused in the limit's words (the
// shared file of 300,001 x 2 said "Read error!").
TEST(SvgRender, SizesPastTheLimitsAreToldInTheLimitSentence)
{
    QFile file(QString::fromStdString(Pelor::Test::sourceFile("tests/data/faults/svg_size_300001x2.svg").string()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    QBuffer in(&bytes);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    FileFormatSVG svg;
    NamedDocumentList documents;
    EXPECT_FALSE(svg.LoadData(&in, documents, nullptr));
    EXPECT_EQ(svg.m_error.toStdString(), "The image of 300,001 \u00d7 2 pixels is larger than the program opens: at most "
                                         "300,000 pixels a side and 1,073,741,824 pixels (1,024 megapixels) in all.");
}

// The work of a load follows what is drawn, not the page: small shapes of
// the shared 30000 x 30000 file's kind (a gradient ellipse, a stroked path,
// a stroked circle) on a page of 24000 x 24000 pixels have the rasteriser
// cover what it covers on one of 3000 x 3000, though the page has 64 times
// the pixels: the pixels of the rectangles rasterised and of the gradients
// rendered are counted.
TEST(SvgRender, TheWorkOfALoadFollowsWhatIsDrawnNotThePage)
{
    const auto document = [](int side) {
        QByteArray text = "<svg xmlns='http://www.w3.org/2000/svg' width='" + QByteArray::number(side) + "' height='" +
                          QByteArray::number(side) + "'><defs><linearGradient id='g' x1='0' x2='1'><stop "
                          "offset='0' stop-color='navy'/><stop offset='1' stop-color='orange'/></linearGradient></defs>";
        for (int i = 0; i < 100; ++i) {
            const QByteArray x = QByteArray::number(20 + (i % 10) * 250), y = QByteArray::number(20 + (i / 10) * 250);
            text += "<ellipse cx='" + x + "' cy='" + y + "' rx='15' ry='8' fill='url(#g)'/>";
            text += "<path d='M" + x + " " + y + " T" + x + ",5 S30,6 3,63 v-4 H4 s3,4 24,-19' fill='black' "
                    "stroke='blue' stroke-width='2' stroke-linecap='round'/>";
            text += "<circle cx='" + x + "' cy='" + y + "' r='6' fill='navy' stroke='#f1c40f' stroke-width='4'/>";
        }
        return text + "</svg>";
    };
    const auto work = [&](int side) {
        const QByteArray bytes = document(side);
        return Pelor::Test::countedWork(Private::outlineRenderWork, [&] {
            QStringList damage;
            EXPECT_EQ(flatPlane(bytes, damage).size(), ISize(side, side));
        });
    };
    const uint64_t small = work(3000), large = work(24000);
    // Each shape covers at least its own bounding box.
    EXPECT_GE(small, uint64_t(100 * (30 * 16 + 16 * 16)));
    EXPECT_EQ(large, small) << "pixels covered on the 3000 page: " << small << ", on the 24000 page: " << large;
}

TEST(SvgRender, ShapesThatCairoWroteCompositeAsRsvgRendersThem)
{
    PELOR_REQUIRE_TOOL("rsvg-convert", "librsvg2-bin");
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/svg2-cairo-XXXXXX"));
    dir.setAutoRemove(!qEnvironmentVariableIsSet("PELOR_SVG_KEEP_COMPOSITE"));
    const QString path = dir.path() + "/cairo.svg";
    const Pelor::Test::PythonRun run = Pelor::Test::runPython(QStringLiteral(R"py(
import sys, cairo
s = cairo.SVGSurface(sys.argv[1] if len(sys.argv) > 1 else sys.stdin.readline().strip(), 180, 120)
c = cairo.Context(s)
c.rectangle(10, 10, 80, 50); c.set_source_rgb(0.9, 0.2, 0.1); c.fill()
c.arc(130, 40, 30, 0, 6.283185307179586); c.set_source_rgba(0.1, 0.3, 0.8, 0.7); c.fill_preserve()
c.set_source_rgb(0, 0, 0); c.set_line_width(3); c.stroke()
c.move_to(20, 110); c.curve_to(60, 70, 100, 130, 160, 90); c.set_source_rgb(0.2, 0.6, 0.2)
c.set_line_width(5); c.set_line_cap(cairo.LINE_CAP_ROUND); c.stroke()
c.move_to(100, 70); c.line_to(170, 75); c.line_to(140, 115); c.close_path()
c.set_source_rgb(0.5, 0.1, 0.6); c.fill()
s.finish()
)py"),
                                                path.toUtf8() + "\n", {QStringLiteral("cairo")});
    if (!run.skipReason.isEmpty())
        GTEST_SKIP() << run.skipReason.toStdString();
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    {
        QFile in(path);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        const Pelor::Test::Svg::Loaded r = loadDocument(in);
        ASSERT_TRUE(r.document) << r.error.toStdString();
        // Cairo writes each drawing operation as a path, a fill with the
        // stroke that follows it as one: four shapes, in groups or not.
        int shapes = 0;
        const std::function<void(const LayerGroup&)> count = [&](const LayerGroup& g) {
            for (const Layer::ptr_t& l : g.Children()) {
                if (l->Kind() == Layer::GroupKind)
                    count(static_cast<const LayerGroup&>(*l));
                else
                    shapes += l->Kind() == Layer::ShapesKind;
            }
        };
        count(*r.document->Root());
        EXPECT_EQ(shapes, 4);
    }
    // Drawn at 4/3 (the file's size is in points): more edge pixels.
    expectMatchesRsvg(path, 24, 0.02);
}

// Images under scaling, rotation and skew are resampled into place: the
// flat load against rsvg-convert. The picture's four colours show a turned
// or misplaced image at once; only edge pixels may differ by more.
TEST(SvgRender, ImagesUnderScaleRotationAndSkewPlaceAsRsvgDrawsThem)
{
    PELOR_REQUIRE_TOOL("rsvg-convert", "librsvg2-bin");
    QImage picture(60, 40, QImage::Format_RGB32);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x)
            picture.setPixel(x, y, x < 30 ? (y < 20 ? qRgb(220, 30, 30) : qRgb(30, 160, 40))
                                          : (y < 20 ? qRgb(30, 50, 220) : qRgb(230, 200, 20)));
    const QByteArray png = pictureBytes(picture, "PNG").toBase64();
    struct Case {
        const char* name;
        const char* attributes;
    };
    const Case cases[] = {
        {"scaled twice", "width='120' height='80' transform='translate(20 40)'"},
        {"rotated", "width='120' height='80' transform='translate(80 80) rotate(30) translate(-60 -40)'"},
        {"stretched", "width='150' height='60' preserveAspectRatio='none' transform='translate(5 50)'"},
        {"skewed", "transform='translate(30 40) skewX(20) scale(1.6)'"},
        {"mirrored", "width='120' height='80' transform='matrix(-1 0 0 1 140 40)'"},
    };
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/svg2-images-XXXXXX"));
    dir.setAutoRemove(!qEnvironmentVariableIsSet("PELOR_SVG_KEEP_COMPOSITE"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.path() + "/" + QString::fromLatin1(c.name).replace(' ', '-') + ".svg";
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
                           "width='160' height='160'><image ") +
                c.attributes + " xlink:href='data:image/png;base64," + png + "'/></svg>");
        f.close();
        expectMatchesRsvg(path, 24, 0.03);
    }
}

// The grammar of what the reader takes from a file, one row per rule the
// SVG grammar allows, each against rsvg-convert's rendering: paints
// (keywords in any case and with white space, rgb() with decimal and
// clipped components, currentColor, inherit, a reference's fallback,
// "!important"), style sheets with percentages, comments and selectors
// this reader cannot match, the cascade (an element's own attribute against an
// ancestor's declaration), lengths (ex, stroke widths below and between
// whole pixels, percentages of the diagonal), number lists run together
// in points and transforms, "E" exponents in path data, shapes of no size,
// gradients in bounding-box units (SVG's initial units), their spread
// methods and their references, and viewports stretched, cut and nested. Every row drew otherwise before: a wrong
// paint or a missing stroke differs over whole areas, far past the edges.
TEST(SvgRender, TheGrammarsRulesDrawAsRsvgDrawsThem)
{
    PELOR_REQUIRE_TOOL("rsvg-convert", "librsvg2-bin");
    struct Row {
        const char* name;
        const char* body;
    };
    const char* const stops = "<stop offset='0' stop-color='blue'/><stop offset='0.3' stop-color='red'/>"
                              "<stop offset='1' stop-color='yellow'/>";
    const QByteArray s(stops);
    const auto gradient = [&](const char* kind, const char* attributes, const char* shape = nullptr) {
        return QByteArray("<defs><") + kind + " id='g' " + attributes + ">" + s + "</" + kind + "></defs>" +
               (shape ? shape : "<rect x='2' y='2' width='56' height='36' fill='url(#g)'/>");
    };
    const QByteArray rows[][2] = {
        // Paints.
        {"keyword in capitals", "<rect width='60' height='40' fill='RED'/>"},
        {"keyword with blanks", "<rect width='60' height='40' fill=' teal '/>"},
        {"rgb percentages with decimals", "<rect width='60' height='40' fill='rgb(100%, 53.3%, 12.5%)'/>"},
        {"rgb clipped", "<rect width='60' height='40' fill='rgb(300, 136, -20)'/>"},
        {"currentColor", "<rect width='60' height='40' color='green' fill='currentColor'/>"},
        {"currentColor inherited", "<g style='color: navy'><rect width='60' height='40' fill='currentColor'/></g>"},
        {"currentColor stroke", "<rect x='10' y='10' width='40' height='20' fill='yellow' stroke-width='8' "
                                "color='blue' stroke='currentColor'/>"},
        {"currentColor stop", "<defs><linearGradient id='g' color='green'><stop offset='0' stop-color='currentColor'/>"
                              "<stop offset='1' stop-color='yellow'/></linearGradient></defs>"
                              "<rect width='60' height='40' fill='url(#g)'/>"},
        {"inherit", "<g fill='blue' stroke='red'><rect x='5' y='5' width='50' height='30' fill='inherit' "
                    "stroke-width='6' stroke='inherit'/></g>"},
        {"fallback of a missing reference", "<rect width='60' height='40' fill='url(#nothing) orange'/>"},
        {"fallback in a style sheet", "<style>rect { fill: url(#nothing) purple }</style><rect width='60' height='40'/>"},
        {"reference with a fallback", ""},
        {"important", "<rect width='60' height='40' style='fill: olive !important'/>"},
        {"important in a style sheet", "<style>rect { fill: olive ! important } .b { fill: red }</style>"
                                       "<rect class='b' width='60' height='40' style='fill: blue'/>"},
        // Style sheets: what CSS allows in them does not end them.
        {"sheet past a percentage", "<style>.x { font-size: 120% } rect { fill-opacity: 50% } .b { fill: red }"
                                    "</style><rect class='b' width='60' height='40'/>"},
        {"sheet past comments", "<style>/* a { */ .b { fill: red } /* two */ .c { fill: blue }</style>"
                                "<rect class='b' width='60' height='40'/><rect class='c' width='20' height='20'/>"},
        {"every element and selectors that match nothing",
         "<style>* { fill: green } rect[id='b'] { fill: red } circle>rect { fill: red }</style>"
         "<g><rect id='a' width='60' height='40'/></g>"},
        {"a style sheet in a group styles its siblings",
         "<g><style>.b { fill: green }</style><rect width='10' height='10'/></g><rect class='b' width='60' "
         "height='40'/>"},
        {"descendant and child selectors",
         "<style>.icon path { fill: green } g > .s { fill: blue } path { fill: red }</style>"
         "<g class='icon'><g><path d='M0 0h60v20h-60z'/></g><path class='s' d='M0 20h60v20h-60z'/></g>"
         "<path d='M40 0h20v40h-20z'/>"},
        // The cascade.
        {"own attribute against an ancestor's declaration",
         "<g style='fill: red'><rect width='60' height='40' fill='blue'/></g>"},
        {"fill-rule with blanks", "<path d='M5 5h50v30h-50z M15 12h30v16h-30z' fill='red' fill-rule=' evenodd'/>"},
        // Lengths.
        {"ex", "<rect font-size='20' x='0.5ex' y='0.5ex' width='5ex' height='3ex' fill='red'/>"},
        {"stroke widths between whole pixels",
         "<rect width='60' height='40' fill='#ddd'/><path d='M4 4v32M10 4v32M16 4v32M22 4v32' stroke='black' "
         "stroke-width='1.5'/><path d='M30 4v32M36 4v32' stroke='black' stroke-width='0.4'/>"
         "<path d='M44 4v32' stroke='black' stroke-width='3.5'/><path d='M52 4v32' stroke='black' "
         "stroke-width='5%'/>"},
        {"radius as a percentage", "<circle cx='30' cy='20' r='35%' fill='purple'/>"},
        // Number lists.
        {"points run together", "<polygon points='2 2 58 2 58-0 30 38' fill='red'/><polyline "
                                "points='.5.5 59.5 .5 59.5 39.5' fill='blue'/>"},
        {"transform with blanks and numbers run together",
         "<rect width='30' height='20' fill='red' transform='translate (10-5) scale(1.5)'/>"
         "<rect width='20' height='10' fill='blue' transform='skewX (20)translate(.5.5)'/>"},
        {"E exponents", "<path d='M2E0 2L5.8E1 2 5.8e+1 3.8E1Z' fill='green'/>"},
        // Shapes of no size draw nothing, not even their stroke.
        {"no size", "<rect width='60' height='40' fill='#eee'/><rect x='10' y='5' width='0' height='30' stroke='red' "
                    "stroke-width='6'/><ellipse cx='30' cy='20' rx='20' ry='0' stroke='blue' stroke-width='6'/>"
                    "<circle cx='45' cy='20' r='0' stroke='green' stroke-width='6'/>"},
        {"negative corner radius", "<rect x='5' y='5' width='50' height='30' rx='-5' ry='12' fill='red'/>"},
        // Gradients in bounding-box units and their spread.
        {"vertical in box units", gradient("linearGradient", "x1='0' y1='0' x2='0' y2='1'")},
        {"part of the box", gradient("linearGradient", "x1='0.25' x2='0.75'")},
        {"box units turned", gradient("linearGradient", "gradientTransform='rotate(90 0.5 0.5)'")},
        {"box units scaled", gradient("linearGradient", "gradientTransform='translate(0.2 0) scale(0.5)'")},
        {"radial in box units", gradient("radialGradient", "cx='0.3' cy='0.4' r='0.6'",
                                         "<rect x='10' y='2' width='36' height='36' fill='url(#g)'/>")},
        {"on a path's box", gradient("linearGradient", "x2='1' y2='1'", "<path d='M5 5 L55 10 L30 38 Z' fill='url(#g)'/>")},
        {"reflect", gradient("linearGradient", "x1='0' y1='0.4' x2='0' y2='0.6' spreadMethod='reflect'")},
        {"repeat", gradient("linearGradient", "x1='0.3' y1='0.3' x2='0.5' y2='0.5' spreadMethod='repeat'")},
        {"repeat turned", gradient("linearGradient", "gradientUnits='userSpaceOnUse' x1='25' x2='35' "
                                                     "gradientTransform='rotate(30 30 20)' spreadMethod='repeat'")},
        {"radial repeat", gradient("radialGradient", "gradientUnits='userSpaceOnUse' cx='30' cy='20' r='7' "
                                                     "spreadMethod='repeat'")},
        {"radial reflect", gradient("radialGradient", "r='0.2' spreadMethod='reflect'",
                                    "<rect x='10' y='2' width='36' height='36' fill='url(#g)'/>")},
        // References.
        {"reference chain", QByteArray("<defs><linearGradient id='a'>") + s +
                                "</linearGradient><linearGradient id='b' xlink:href='#a' x2='0' y2='1'/>"
                                "<linearGradient id='g' xlink:href='#b'/></defs>"
                                "<rect x='2' y='2' width='56' height='36' fill='url(#g)'/>"},
        {"reference outside the definitions", QByteArray("<linearGradient id='a'>") + s +
                                                  "</linearGradient><linearGradient id='g' xlink:href='#a'/>"
                                                  "<rect x='2' y='2' width='56' height='36' fill='url(#g)'/>"},
        {"one stop by reference", "<defs><linearGradient id='a'><stop offset='0' stop-color='blue'/>"
                                  "</linearGradient><linearGradient id='g' xlink:href='#a'/></defs>"
                                  "<rect width='60' height='40' fill='url(#g)'/>"},
        {"own stops before the referenced ones",
         QByteArray("<defs><linearGradient id='a'>") + s +
             "</linearGradient><linearGradient id='g' xlink:href='#a' gradientUnits='userSpaceOnUse' x1='10' "
             "x2='30'><stop offset='0' stop-color='red'/><stop offset='1' stop-color='green'/></linearGradient>"
             "</defs><rect width='60' height='40' fill='url(#g)'/>"},
        // Viewports: the root's viewBox stretched or cut to its size, and
        // nested ones fitted to theirs.
        {"stretched", "<svg xmlns='http://www.w3.org/2000/svg' width='60' height='40' viewBox='0 0 30 40' "
                      "preserveAspectRatio='none'><rect width='30' height='40' fill='#ddd'/><circle cx='15' cy='20' "
                      "r='12' fill='red'/></svg>"},
        {"cut", "<svg xmlns='http://www.w3.org/2000/svg' width='60' height='40' viewBox='0 0 30 40' "
                "preserveAspectRatio='xMaxYMin slice'><rect width='30' height='40' fill='#ddd'/><circle cx='15' "
                "cy='20' r='12' fill='red'/></svg>"},
        {"nested viewports", "<rect width='60' height='40' fill='#ddd'/><svg x='2' y='2' width='26' height='36' "
                             "viewBox='0 0 20 10'><rect width='20' height='10' fill='red'/></svg><svg x='32' y='2' "
                             "width='26' height='36' viewBox='0 0 20 10' preserveAspectRatio='none'><rect width='20' "
                             "height='10' fill='blue'/></svg>"},
        {"spread and units by reference", QByteArray("<defs><linearGradient id='a' spreadMethod='reflect'>") + s +
                                              "</linearGradient><radialGradient id='g' xlink:href='#a' r='0.25'/>"
                                              "</defs><rect x='10' width='40' height='40' fill='url(#g)'/>"},
    };
    int index = 0;
    for (const auto& [name, body] : rows) {
        SCOPED_TRACE(name.constData());
        QByteArray b = body;
        if (b.isEmpty()) // the reference with a fallback: the gradient is drawn
            b = gradient("linearGradient", "", "<rect x='2' y='2' width='56' height='36' fill='url(#g) red'/>");
        const QByteArray text = b.startsWith("<svg") ? b
                                                      : "<svg xmlns='http://www.w3.org/2000/svg' "
                                                        "xmlns:xlink='http://www.w3.org/1999/xlink' width='60' "
                                                        "height='40'>" +
                                                            b + "</svg>";
        expectTextMatchesRsvg(QByteArray("grammar-" + QByteArray::number(index++)).constData(), text.constData(), 24,
                              0.01);
    }
}

// Gradients in user space (gradientUnits="userSpaceOnUse"): end points,
// centre and radius, percentages of the page, gradientTransform, the
// element's own transform, padded stops and stop opacity. The flat load against
// rsvg-convert: a misread vector, centre, radius or stop shifts colours
// across the whole shape, far beyond the tolerance.
TEST(SvgRender, UserSpaceGradientsPaintAsRsvgPaintsThem)
{
    PELOR_REQUIRE_TOOL("rsvg-convert", "librsvg2-bin");
    struct Case {
        const char* name;
        const char* gradient;
        const char* shape;
    };
    const char* const box = "<rect x='10' y='10' width='140' height='100' fill='url(#g)'/>";
    const Case cases[] = {
        {"horizontal", "<linearGradient id='g' gradientUnits='userSpaceOnUse' x1='20' y1='0' x2='140' y2='0'>"
                       "<stop offset='0' stop-color='#d02010'/><stop offset='1' stop-color='#1030c0'/>"
                       "</linearGradient>", box},
        {"diagonal, padded stops",
         "<linearGradient id='g' gradientUnits='userSpaceOnUse' x1='10' y1='10' x2='150' y2='110'>"
         "<stop offset='0.2' stop-color='#ffcc00'/><stop offset='0.5' stop-color='#00a060'/>"
         "<stop offset='0.8' stop-color='#6010a0'/></linearGradient>", box},
        {"percentages of the page",
         "<linearGradient id='g' gradientUnits='userSpaceOnUse' x1='10%' y1='0' x2='90%' y2='0'>"
         "<stop offset='0%' stop-color='red'/><stop offset='100%' stop-color='blue'/></linearGradient>", box},
        {"turned by gradientTransform",
         "<linearGradient id='g' gradientUnits='userSpaceOnUse' x1='30' y1='60' x2='130' y2='60' "
         "gradientTransform='rotate(30 80 60)'><stop offset='0' stop-color='red'/>"
         "<stop offset='0.5' stop-color='white'/><stop offset='1' stop-color='blue'/></linearGradient>", box},
        {"skewed by gradientTransform",
         "<linearGradient id='g' gradientUnits='userSpaceOnUse' x1='20' y1='20' x2='140' y2='20' "
         "gradientTransform='skewX(30)'><stop offset='0' stop-color='red'/><stop offset='1' stop-color='blue'/>"
         "</linearGradient>", box},
        {"stop opacity",
         "<linearGradient id='g' gradientUnits='userSpaceOnUse' x1='0' y1='20' x2='0' y2='100'>"
         "<stop offset='0' stop-color='black'/><stop offset='1' stop-color='green' stop-opacity='0.2'/>"
         "</linearGradient>", box},
        {"under the element's transform",
         "<linearGradient id='g' gradientUnits='userSpaceOnUse' x1='-50' y1='0' x2='50' y2='0'>"
         "<stop offset='0' stop-color='red'/><stop offset='1' stop-color='blue'/></linearGradient>",
         "<rect x='-60' y='-40' width='120' height='80' fill='url(#g)' transform='translate(80 60) rotate(35)'/>"},
        {"under a group's scale",
         "<linearGradient id='g' gradientUnits='userSpaceOnUse' x1='0' y1='0' x2='100' y2='0'>"
         "<stop offset='0' stop-color='#208020'/><stop offset='1' stop-color='#f0f0f0'/></linearGradient>",
         "<g transform='translate(20 15) scale(1.2 0.9)'><rect width='100' height='100' fill='url(#g)'/></g>"},
        {"radial", "<radialGradient id='g' gradientUnits='userSpaceOnUse' cx='80' cy='60' r='50'>"
                   "<stop offset='0' stop-color='#fff0a0'/><stop offset='0.6' stop-color='#e05000'/>"
                   "<stop offset='1' stop-color='#400060'/></radialGradient>", box},
        {"radial off centre, padded stops",
         "<radialGradient id='g' gradientUnits='userSpaceOnUse' cx='50' cy='40' r='70'>"
         "<stop offset='0.1' stop-color='#00ffff'/><stop offset='0.9' stop-color='#000080'/></radialGradient>", box},
        {"radial moved and turned by gradientTransform",
         "<radialGradient id='g' gradientUnits='userSpaceOnUse' cx='0' cy='0' r='40' "
         "gradientTransform='translate(80 60) rotate(20)'><stop offset='0' stop-color='yellow'/>"
         "<stop offset='1' stop-color='purple'/></radialGradient>", box},
    };
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/svg2-gradients-XXXXXX"));
    dir.setAutoRemove(!qEnvironmentVariableIsSet("PELOR_SVG_KEEP_COMPOSITE"));
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.path() + QStringLiteral("/gradient-%1.svg").arg(index++);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("<svg xmlns='http://www.w3.org/2000/svg' width='160' height='120'><defs>") + c.gradient +
                "</defs>" + c.shape + "</svg>");
        f.close();
        QFile in(path);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        FileFormatSVG svg;
        DataStorage::PixelPlane plane;
        CMM::cProfile::ptr_t profile;
        Pelor::Document::MetaData::ptr noMetadata;
        ASSERT_TRUE(svg.LoadPlane(&in, plane, profile, noMetadata, nullptr, nullptr)) << svg.m_error.toStdString();
        const QImage ours = Pelor::Test::Svg::planeOnWhite(plane);
        const QString png = path + QStringLiteral(".rsvg.png");
        const Pelor::Test::Vector::ToolResult t =
            Pelor::Test::Vector::runTool(QStringLiteral("rsvg-convert"), {"-b", "white", "-o", png, path});
        ASSERT_TRUE(t.ran && t.exitCode == 0) << t.err.toStdString();
        const QImage theirs = QImage(png).convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(theirs.size(), ours.size());
        if (qEnvironmentVariableIsSet("PELOR_SVG_KEEP_COMPOSITE"))
            ours.save(path + QStringLiteral(".plane.png"));
        // 8 of 255 per channel; beyond it only the antialiased edges of a
        // turned shape.
        int worst = 0;
        const int differing = Pelor::Test::Svg::differingPixels(ours, theirs, 8, &worst);
        EXPECT_LE(differing, ours.width() * ours.height() / 200)
            << differing << " pixels differ by more than 8 (worst " << worst << ")";
    }
}

// The flat load's thumbnail: the composite at most 256 pixels a side, the
// left half red and the right half blue as drawn, whatever the page's size;
// a failed load leaves the caller's image alone.
TEST(SvgRender, TheFlatLoadsThumbnailIsTheCompositeReduced)
{
    const struct {
        int w, h;
        QSize thumbnail;
    } cases[] = {{1024, 512, {256, 128}}, {300, 900, {85, 256}}, {40, 30, {40, 30}}};
    for (const auto& c : cases) {
        QByteArray text = QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' width='%1' height='%2'>"
                                         "<rect x='0' y='0' width='%3' height='%2' fill='#ff0000'/>"
                                         "<rect x='%3' y='0' width='%3' height='%2' fill='#0000ff'/></svg>")
                              .arg(c.w)
                              .arg(c.h)
                              .arg(c.w / 2)
                              .toUtf8();
        QBuffer in(&text);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        FileFormatSVG svg;
        DataStorage::PixelPlane plane;
        CMM::cProfile::ptr_t profile;
        MetaData::ptr metadata(new MetaData);
        QImage thumbnail;
        ASSERT_TRUE(svg.LoadPlane(&in, plane, profile, metadata, &thumbnail, nullptr)) << svg.m_error.toStdString();
        EXPECT_EQ(plane.size(), ISize(c.w, c.h));
        ASSERT_EQ(thumbnail.size(), c.thumbnail) << c.w << "x" << c.h;
        const int y = thumbnail.height() / 2;
        const QColor left = thumbnail.pixelColor(thumbnail.width() / 4, y);
        const QColor right = thumbnail.pixelColor(thumbnail.width() * 3 / 4, y);
        EXPECT_EQ(left, QColor(255, 0, 0)) << c.w << "x" << c.h;
        EXPECT_EQ(right, QColor(0, 0, 255)) << c.w << "x" << c.h;
    }

    QByteArray broken("<svg xmlns='http://www.w3.org/2000/svg' width='-5' height='10'/>");
    QBuffer in(&broken);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    FileFormatSVG svg;
    DataStorage::PixelPlane plane;
    CMM::cProfile::ptr_t profile;
    QImage kept(3, 3, QImage::Format_ARGB32);
    kept.fill(Qt::green);
    Pelor::Document::MetaData::ptr noMetadata;
    EXPECT_FALSE(svg.LoadPlane(&in, plane, profile, noMetadata, &kept, nullptr));
    EXPECT_EQ(kept.size(), QSize(3, 3));
    EXPECT_EQ(kept.pixelColor(1, 1), QColor(Qt::green));
}

// XML's naming rules over the reader, against rsvg-convert's drawing of the
// same file. The family: the root's prefix (<s:svg>, with s bound to SVG's
// namespace); prefixed elements under a root of the default namespace (an
// "svg:" prefix as Inkscape's files have); the XLink namespace under another
// prefix (x:href); a prefix bound again to another namespace inside (its
// elements are not SVG's); the default namespace redefined inside (a group
// of another namespace, XHTML in a foreignObject with a style element of its
// own): nothing of them is drawn or styles a shape; unprefixed elements under
// a prefixed root, which no declaration puts in another namespace (drawn, as
// rsvg-convert draws them); comments, processing instructions and CDATA at
// every place; general entities of the internal subset in styles, a style
// sheet and a namespace (an editor's export, as Illustrator writes them),
// and its attribute-list declarations' defaults;
// character references decimal and hexadecimal. Each row paints
// most of its page, so a shape lost or a foreign one drawn differs by far.
TEST(SvgRender, NamespacesAndXmlItemsDrawAsRsvgDrawsThem)
{
    PELOR_REQUIRE_TOOL("rsvg-convert", "librsvg2-bin");
    const std::pair<const char*, const char*> rows[] = {
        {"prefixed root",
         "<s:svg xmlns:s='http://www.w3.org/2000/svg' xmlns:x='http://www.w3.org/1999/xlink' width='60' "
         "height='40'><s:style>.a{fill:teal}</s:style><s:defs><s:rect id='r' width='30' height='40' fill='navy'/>"
         "</s:defs><s:use x:href='#r'/><s:g transform='translate(30 0)'><s:rect class='a' width='30' height='20'/>"
         "<s:circle cx='15' cy='30' r='10' fill='red'/></s:g></s:svg>"},
        {"prefixed elements in a default root",
         "<svg xmlns='http://www.w3.org/2000/svg' xmlns:svg='http://www.w3.org/2000/svg' width='60' height='40'>"
         "<svg:rect width='40' height='40' fill='olive'/><rect x='40' width='20' height='40' fill='gold'/></svg>"},
        {"xlink under another prefix",
         "<svg xmlns='http://www.w3.org/2000/svg' xmlns:l='http://www.w3.org/1999/xlink' width='60' height='40'>"
         "<defs><linearGradient id='a'><stop offset='0' stop-color='red'/><stop offset='1' stop-color='blue'/>"
         "</linearGradient><linearGradient id='g' l:href='#a'/><rect id='r' width='30' height='40' fill='green'/>"
         "</defs><rect width='60' height='40' fill='url(#g)'/><use l:href='#r'/></svg>"},
        {"a prefix bound again to another namespace",
         "<s:svg xmlns:s='http://www.w3.org/2000/svg' width='60' height='40'><s:rect width='60' height='40' "
         "fill='teal'/><s:g xmlns:s='http://example.org/other'><s:rect width='30' height='40' fill='red'/></s:g>"
         "<s:rect x='40' width='20' height='40' fill='navy'/></s:svg>"},
        {"the default namespace redefined inside",
         "<svg xmlns='http://www.w3.org/2000/svg' width='60' height='40'><rect width='60' height='40' "
         "fill='teal'/><g xmlns='http://example.org/other'><rect width='30' height='40' fill='red'/>"
         "<g xmlns='http://www.w3.org/2000/svg'><rect width='10' height='10' fill='black'/></g></g>"
         "<foreignObject width='60' height='40'><html xmlns='http://www.w3.org/1999/xhtml'><style>rect{fill:red}"
         "</style></html></foreignObject><rect x='40' width='20' height='40' fill='navy'/></svg>"},
        {"unprefixed elements under a prefixed root",
         "<s:svg xmlns:s='http://www.w3.org/2000/svg' width='60' height='40'><rect width='40' height='40' "
         "fill='purple'/><s:rect x='40' width='20' height='40' fill='gold'/></s:svg>"},
        {"comments, instructions and CDATA everywhere",
         "<?xml version='1.0'?><!-- before --><?pi before?><svg xmlns='http://www.w3.org/2000/svg' width='60' "
         "height='40'><!-- <rect width='60' height='40' fill='red'/> --><?pi <rect/>?><style><![CDATA[ .b { "
         "fill: maroon } /* ]] > */ ]]></style><g><!----><rect class='b' width='40' height='40'/><?x?></g>"
         "<text><![CDATA[<rect width='60' height='40' fill='red'/>]]></text><rect x='40' width='20' height='40' "
         "fill='&#110;avy'/></svg><!-- after --><?pi after?>"},
        {"entities of the internal subset",
         "<!DOCTYPE svg PUBLIC '-//W3C//DTD SVG 1.1//EN' 'http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd' [\n"
         "<!ENTITY ns_svg 'http://www.w3.org/2000/svg'><!ENTITY st0 'fill:#FF0000;'><!ENTITY st1 'fill:&blue;'>"
         "<!ENTITY blue 'blue'><!ENTITY css '.c{fill:green}'>\n]><svg xmlns='&ns_svg;' width='60' height='40'>"
         "<style>&css;</style><rect width='20' height='40' style='&st0;'/><rect x='20' width='20' height='40' "
         "style='&st1;'/><rect class='c' x='40' width='20' height='40'/></svg>"},
        {"attribute defaults of the internal subset",
         "<!DOCTYPE svg [<!ATTLIST rect fill CDATA 'green' stroke CDATA #IMPLIED><!ATTLIST circle r CDATA '12'>]>"
         "<svg xmlns='http://www.w3.org/2000/svg' width='60' height='40'><rect width='40' height='40'/>"
         "<rect x='40' width='20' height='40' fill='navy'/><circle cx='20' cy='20' fill='gold'/></svg>"},
        {"character references",
         "<svg xmlns='http://www.w3.org/2000/svg' width='60' height='40'><rect width='30' height='40' "
         "fill='&#x72;&#x65;&#100;'/><rect x='30' width='30' height='40' style='fill:&#x23;00&#56;000'/></svg>"},
    };
    int index = 0;
    for (const auto& [name, text] : rows) {
        SCOPED_TRACE(name);
        expectTextMatchesRsvg(QByteArray("names-" + QByteArray::number(index++)).constData(), text, 24, 0.01);
    }
}

} // namespace
} // namespace SvgLayersTestFile
