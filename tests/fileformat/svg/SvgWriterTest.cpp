// The SVG writer: exact bytes of the output tree, style hoisting and
// gradient definitions at their worked numbers, the outline writer's
// element kinds, documents saved and read back, xmllint on what is
// written, rsvg-convert's rendering of it against the document's
// composite, and saves to devices that refuse bytes.

#include "document/layers/RasterLayer.h"
#include "fileformat/core/FileFormatError.h"
#include "fileformat/core/FileSaveOptionsSVG.h"
#include "fileformat/core/StoredText.h"
#include "fileformat/svg/SvgLength.h"
#include "fileformat/svg/SvgOutput.h"
#include "fileformat/svg/SvgSave.h"
#include "fileformat/svg/SvgStyle.h"
#include "tests/fileformat/VectorTestSupport.h"
#include "tests/fileformat/svg/SvgCharacterRows.h"
#include "tests/fileformat/svg/SvgDocumentSupport.h"
#include "tests/fileformat/svg/SvgTestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace SvgWriterTestFile {
namespace {

using namespace Pelor;
using namespace Pelor::Document;
using namespace Pelor::Document::FileFormat;
namespace SvgOut = Pelor::Document::FileFormat::SVG;

// Runs the builder's Write into a growing byte array through a QBuffer, so the tests compare the
// same bytes a real device would receive. The second argument of Write is left null here, as it is
// for Save elsewhere in these tests.
QByteArray written(const SvgOut::Builder& builder)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    builder.Write(&buffer, nullptr);
    return bytes;
}

constexpr const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n";
// The attributes stand in name order, not in the order they were set: the tree test sets width
// before height and still expects height first. The version and the two namespace declarations are
// never set by a test, so they must come from the builder itself.
constexpr const char* kRootStart = "<svg height=\"480\" version=\"1.1\" width=\"640\" xmlns=\"http://www.w3.org/2000/svg\" "
                                   "xmlns:xlink=\"http://www.w3.org/1999/xlink\">\n";

TEST(SvgOutputTree, ExactBytesOfElementsGroupsAndTextRuns)
{
    SvgOut::Builder b;
    SvgOut::GroupNode* root = b.BeginSvg();
    root->SetAttribute("width", 640);
    root->SetAttribute("height", 480);
    // Two groups, one inside the other, fix the indent at three spaces a level: the inner node
    // stands at nine. It has no children, so it closes itself in one tag.
    b.BeginGroup();
    b.BeginGroup();
    b.AddNode("desc");
    b.EndGroup();
    b.EndGroup();
    SvgOut::Text* text = b.BeginText();
    // The value holds a less-than sign, an ampersand and a quotation mark. The quotation mark has
    // to be escaped as well, because attribute values are delimited by it.
    text->SetAttribute("id", QByteArray("a<&\"b"));
    // A run without attributes is written as bare text on a line of its own, with no tspan around
    // it. The next run carries dx and therefore keeps its element. Tests that look for a tspan
    // have to set an attribute for this reason.
    b.AddTspan(QStringLiteral("plain"));
    b.AddTspan(QStringLiteral("R&D <x>"))->SetAttribute("dx", 3);
    b.EndText();
    b.EndSvg();
    EXPECT_EQ(written(b).toStdString(),
              std::string(kDeclaration) + kRootStart +
                  "   <g>\n"
                  "      <g>\n"
                  "         <desc/>\n"
                  "      </g>\n"
                  "   </g>\n"
                  "   <text id=\"a&lt;&amp;&quot;b\">\n"
                  "      plain\n"
                  "      <tspan dx=\"3\">R&amp;D &lt;x&gt;</tspan>\n"
                  "   </text>\n"
                  "</svg>\n");
}

TEST(SvgOutputTree, TheDefsGroupComesFirstAndOnce)
{
    // The rect goes in before the definitions are asked for, so only an insertion at the front of
    // the root can put the defs group first. Asking a second time has to return the same node: the
    // root then holds two children, defs and rect, and not three.
    SvgOut::Builder b;
    b.BeginSvg();
    b.AddNode("rect");
    SvgOut::GroupNode* first = b.BeginDefs();
    b.EndDefs();
    EXPECT_EQ(b.BeginDefs(), first);
    EXPECT_EQ(b.root->children.front().get(), first);
    EXPECT_EQ(b.root->children.size(), 2u);
}

TEST(SvgOutputValues, ColoursLengthsAndNumbers)
{
    // Alpha plays no part in the text: red at alpha 10 is still plain red. A keyword wins over hex
    // digits where one exists. Otherwise the short form is used only if both digits of each
    // channel are equal, so 11 22 33 becomes 123 while 12 34 56 keeps six digits. An invalid
    // QColor stands for no paint.
    const std::pair<QColor, const char*> colours[] = {
        {QColor(255, 0, 0, 10), "red"},        {QColor(0, 255, 255), "cyan"},     {QColor(255, 0, 255), "magenta"},
        {QColor(128, 128, 128), "gray"},       {QColor(0x11, 0x22, 0x33), "#123"}, {QColor(0x12, 0x34, 0x56), "#123456"},
        {QColor(), "none"},                    {QColor(0, 0, 0), "black"},        {QColor(0xff, 0xaa, 0x11), "#fa1"},
    };
    // Some SVG colours have two keywords, such as aqua and cyan, so a name need not come back as
    // itself. The loop after this one therefore compares the rgb values and not the names. Its
    // at() throws if the writer gives hex digits for a keyword colour.
    for (const auto& [c, text] : colours)
        EXPECT_EQ(SvgOut::ColorText(c).toStdString(), text);
    // Every keyword comes back as a keyword of the same colour.
    for (const auto& [name, c] : ColorKeywords())
        EXPECT_EQ(ColorKeywords().at(SvgOut::ColorText(c)).rgb(), c.rgb()) << name.toStdString();
    // An inch length goes out in points: 72 points to the inch, so a sixth of an inch is 12.
    EXPECT_EQ(SvgOut::ValueText(FromLength(SVG::Length(SVG::Length::Inch, 1.0 / 6))), "12pt");
    // A percentage keeps its unit through the conversion, and a length in user units is written as
    // a bare number.
    EXPECT_EQ(SvgOut::ValueText(FromLength(SVG::Length(SVG::Length::Percent, 50))), "50%");
    EXPECT_EQ(SvgOut::ValueText(FromLength(SVG::Length(SVG::Length::User, 0.1))), "0.1");
    // Numbers are cut to six digits, and a whole value has neither a decimal point nor trailing
    // zeros.
    EXPECT_EQ(SvgOut::ValueText(1.0 / 3), "0.333333");
    EXPECT_EQ(SvgOut::ValueText(100.0), "100");
    // The product overflows a double to infinity, which an SVG number cannot express, so zero is
    // written in its place.
    EXPECT_EQ(SvgOut::ValueText(1e300 * 1e300), "0");
}

TEST(SvgOutputStyles, CommonValuesMoveUpToTheGroup)
{
    struct Case {
        std::vector<const char*> fills; // null: none set
        const char* groupFill;          // null: none
        std::string expected;           // the group's start and its children
    };
    // In the first case each child has a fill, so the red that two of them share moves to the
    // group and blue stays as an override. In the second case one child has no fill. Moving red up
    // would make that child inherit it and change how it is painted, so red stays on the rect that
    // set it.
    const Case cases[] = {
        {{"red", "red", "blue"}, nullptr,
         "   <g fill=\"red\">\n      <rect/>\n      <rect/>\n      <rect fill=\"blue\"/>\n   </g>\n"},
        {{"red", nullptr}, nullptr, "   <g>\n      <rect fill=\"red\"/>\n      <rect/>\n   </g>\n"},
    };
    for (const Case& c : cases) {
        SvgOut::Builder b;
        b.BeginSvg();
        b.BeginGroup();
        for (const char* fill : c.fills) {
            SvgOut::Node* n = b.AddNode("rect");
            if (fill)
                n->SetFill(QColor(fill));
        }
        b.EndGroup();
        const QByteArray out = written(b);
        const int start = out.indexOf("   <g");
        // The added 8 is the length of the closing line searched for: three spaces, four
        // characters of tag and the newline. The cut therefore runs from the group's start to the
        // end of its last line.
        const int end = out.indexOf("   </g>\n") + 8;
        EXPECT_EQ(out.mid(start, end - start).toStdString(), c.expected);
    }
    // A group's opacity stays on the group; an initial value is left out.
    SvgOut::Builder b;
    b.BeginSvg();
    // Opacity is not an inherited property in SVG. On a group it applies to the children once they
    // are composited together, so moving it between a group and its children would change how
    // overlaps look.
    b.BeginGroup()->SetAttribute("opacity", 0.5);
    b.AddNode("image")->SetAttribute("opacity", 1.0);
    b.EndGroup();
    const QByteArray out = written(b);
    EXPECT_TRUE(out.contains("   <g opacity=\"0.5\">\n      <image/>\n")) << out.toStdString();
}

// A linear gradient (kind 0) from (1, 2) along the vector (10, 0), so at angle 0 it ends at (11,
// 2). The angle is the one thing that differs between calls, which makes it what tells the
// gradients of the next test apart.
SvgOut::Gradient linear(double angle)
{
    SvgOut::Gradient g;
    g.kind = 0;
    g.angle = angle;
    g.offset = DPoint(1, 2);
    g.vector = DPoint(10, 0);
    DataStorage::GradientData::Point a, c;
    // Only the position of the first stop is set. Its colour and opacity keep their defaults,
    // which the writer leaves out, so the stop is expected with an offset alone.
    a.position = 0;
    c.position = 1;
    // Stop opacity is a percentage here: 50 is written as 0.5.
    c.opacity = 50;
    c.color = DataStorage::ColorExchange::fromQColor(Qt::red);
    g.stops = {a, c};
    return g;
}

TEST(SvgOutputStyles, OneDefinitionPerDistinctGradientInIdOrder)
{
    SvgOut::Builder b;
    b.BeginSvg();
    // Angles 0 to 10 give eleven distinct gradients, which take the ids 0 to 10 in the order they
    // are first used.
    for (int i = 0; i < 11; ++i)
        b.AddNode("rect")->SetFill(linear(i).ToVariant());
    // An angle this close to 0 counts as equal to the first gradient and takes no id of its own.
    // That is why the radial gradient below gets 11 and not 12, and why id 0 is referred to twice.
    b.AddNode("rect")->SetFill(linear(1e-7).ToVariant());
    SvgOut::Gradient radial = linear(30);
    // With kind 1 the offset becomes the centre, the scale becomes the radius, and the angle is
    // written as a rotation about that centre with its sign turned: 30 gives a rotation of -30
    // about (0, 50).
    radial.kind = 1;
    radial.offset = DPoint(0, 50);
    radial.scale = 25;
    b.AddNode("circle")->SetFill(radial.ToVariant());
    const QByteArray out = written(b);
    // Holds the byte offset of each definition in the output. The closing quotation mark in the
    // search keeps id 1 from matching 10 or 11. A missing definition gives -1, which the check for
    // offsets above zero catches.
    std::vector<int> order;
    for (int i = 0; i <= 11; ++i)
        order.push_back(out.indexOf("id=\"SVG::Gradient" + QByteArray::number(i) + "\""));
    for (int i : order)
        EXPECT_GT(i, 0);
    // Ids are sorted as text, not as numbers, so 10 comes after 1 and before 2.
    EXPECT_LT(order[1], order[10]);
    EXPECT_LT(order[10], order[2]);
    // The gradient of angle 1e-7 is the first one again.
    EXPECT_EQ(out.count("fill=\"url(#SVG::Gradient0)\""), 2);
    // The end point is the offset plus the vector: 1 + 10 = 11 across and 2 + 0 = 2 down.
    EXPECT_TRUE(out.contains("<linearGradient gradientUnits=\"userSpaceOnUse\" id=\"SVG::Gradient0\" x1=\"1\" "
                             "x2=\"11\" y1=\"2\" y2=\"2\">"))
        << out.toStdString();
    EXPECT_TRUE(out.contains("<radialGradient cx=\"0\" cy=\"50\" gradientTransform=\"rotate(-30 0 50)\" "
                             "gradientUnits=\"userSpaceOnUse\" id=\"SVG::Gradient11\" r=\"25\">"))
        << out.toStdString();
    EXPECT_TRUE(out.contains("<stop offset=\"0\"/>\n"));
    EXPECT_TRUE(out.contains("<stop offset=\"1\" stop-color=\"red\" stop-opacity=\"0.5\"/>\n"));
    // The definitions precede the shapes although the builder was given only shapes and no defs
    // group was asked for.
    EXPECT_LT(out.indexOf("<defs>"), out.indexOf("<rect"));
}

DataStorage::VPaths outline(std::initializer_list<std::pair<int, DPoint>> points)
{
    // Makes an outline of a single path. The integer of each pair is the point's kind: 0 starts a
    // figure and 1 draws a line to the point, as the uses below show.
    DataStorage::VPaths paths;
    DataStorage::VPath::shared_ptr_t p(new DataStorage::VPath);
    for (const auto& [kind, pt] : points)
        p->points().push_back({pt.x, pt.y, kind});
    paths.push_back(p);
    return paths;
}

// The outlines the reader makes for each element, written again.
TEST(SvgOutlineWriter, ReaderOutlinesComeBackAsTheirElements)
{
    struct Case {
        const char* element;
        const char* written; // start of the element written
    };
    // The expected texts are only the start of each element, so paint attributes may follow. The
    // turned rectangle rotates about (50, 25), the centre of its 100 by 50 box, and its x is left
    // open. A corner radius of 15 on a height of 30 leaves no straight side at the ends, yet it
    // must still be written as a rect. A closed path gains an explicit line back to its start.
    const Case cases[] = {
        {"<rect x='10' y='20' width='100' height='50'/>", "<rect height=\"50\" width=\"100\" x=\"10\" y=\"20\""},
        {"<rect x='0' y='0' width='100' height='50' transform='rotate(30 50 25)'/>",
         "<rect height=\"50\" transform=\"rotate(30 50 25)\" width=\"100\" x=\""},
        {"<circle cx='50' cy='40' r='30'/>", "<circle cx=\"50\" cy=\"40\" r=\"30\""},
        {"<ellipse cx='50' cy='40' rx='40' ry='20'/>", "<ellipse cx=\"50\" cy=\"40\" rx=\"40\" ry=\"20\""},
        {"<rect x='0' y='0' width='60' height='30' rx='8' ry='5'/>",
         "<rect height=\"30\" rx=\"8\" ry=\"5\" width=\"60\" x=\"0\" y=\"0\""},
        {"<rect x='0' y='0' width='60' height='30' rx='15' ry='15'/>",
         "<rect height=\"30\" rx=\"15\" ry=\"15\" width=\"60\" x=\"0\" y=\"0\""},
        {"<line x1='1' y1='2' x2='30' y2='40'/>", "<line x1=\"1\" x2=\"30\" y1=\"2\" y2=\"40\""},
        {"<polyline points='0,0 10,5 20,0'/>", "<polyline points=\"0,0 10,5 20,0\""},
        {"<polygon points='0,0 30,0 15,20'/>", "<polygon points=\"0,0 30,0 15,20\""},
        {"<path d='M0 0 C 10 0 20 10 20 20 L 0 20 Z'/>", "<path d=\"M0 0 C10 0 20 10 20 20 L0 20 L0 0Z\""},
        {"<path d='M0 0 L 10 0 L 10 10 Z M 20 20 L 30 20 L 30 30 Z'/>", "<path d=\"M0 0 L10 0 L10 10 L0 0 M20 20"},
    };
    for (const Case& c : cases) {
        // Each drawing has just the one element, so its shape is the first child of the layer
        // root. The reader object has to live through the loop body because the shape data below
        // is a reference into its layer tree.
        Pelor::Test::Svg::InMemory m(QByteArray("<svg width='200' height='200'>") + c.element + "</svg>");
        m.file->Parse();
        const ShapesLayer::sDataHolder& s = *m.file->layerRoot->children.at(0)->shapes;
        SvgOut::Builder b;
        b.BeginSvg();
        ASSERT_TRUE(WriteOutline(b, *s.paths, DPoint(0, 0))) << c.element;
        const QByteArray out = written(b);
        EXPECT_TRUE(out.contains(c.written)) << c.element << "\n" << out.toStdString();
    }
    // Coordinates at six digits; an outline with no move first writes nothing.
    SvgOut::Builder b;
    b.BeginSvg();
    // A start and one line make a line element: a third is written as 0.333333 and 0.1 stays as it
    // is.
    WriteOutline(b, outline({{0, {0, 0}}, {1, {1.0 / 3, 0.1}}}), DPoint(0, 0));
    EXPECT_FALSE(WriteOutline(b, outline({{1, {0, 0}}, {1, {5, 5}}, {1, {0, 9}}}), DPoint(0, 0)));
    EXPECT_TRUE(written(b).contains("<line x1=\"0\" x2=\"0.333333\" y1=\"0\" y2=\"0.1\"/>"));
}

// Saves a document through the format's three steps into a device.
bool saveDocument(const DocumentData::ptr_t& document, QIODevice* device, QString* error = nullptr,
                  QStringList* warnings = nullptr)
{
    // The order of the steps matters: the options are created, the document is prepared into them,
    // the data is converted, and only then does Save write to the device. The device must already
    // be open and stay alive through the call, as the options hold only a pointer to it.
    FileFormatSVG svg;
    // The 0 is the set of features that saving would lose. The floating-point test passes the
    // result of LostDocumentFeatures in its place.
    FileSaveOptionsPtr options = svg.CreateSaveOptions(2, -1, document->Size(), unsigned(svg.Capabilities()), 0, QString());
    NamedDocumentList list;
    list.documents.push_back(NamedDocument{document, QString()});
    svg.PrepareDocumentForSave(options, list, DataStorage::PixelPlane());
    svg.ConvertForSave(options);
    options->m_device = device;
    const bool ok = svg.Save(options, nullptr);
    // Error and warnings are copied out whatever the result, so a caller can examine them after a
    // failed save as well as after a good one.
    if (error)
        *error = svg.m_error;
    if (warnings)
        *warnings = svg.m_warnings;
    return ok;
}

QByteArray saved(const DocumentData::ptr_t& document, QStringList* warnings = nullptr)
{
    // For documents that are expected to save. A failure is recorded with the format's message but
    // does not stop the test, and the bytes written so far are still returned.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QString error;
    EXPECT_TRUE(saveDocument(document, &buffer, &error, warnings)) << error.toStdString();
    return bytes;
}

// One drawing that takes in a gradient in user space, a group with opacity, a fill opacity, a
// shape with a stroke and no fill, a round line join, an even-odd fill and an id that needs
// escaping. Each of these has to survive the round trip. Other tests use it for rendering and for
// devices that run out of room.
constexpr const char* kDrawing = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="150">
  <defs>
    <linearGradient id="sky" x1="0" y1="0" x2="200" y2="0" gradientUnits="userSpaceOnUse">
      <stop offset="0" stop-color="#2050c0"/><stop offset="1" stop-color="#f0e060"/>
    </linearGradient>
  </defs>
  <rect id="back &amp; front" x="0" y="0" width="200" height="60" fill="url(#sky)"/>
  <g id="things" opacity="0.6">
    <circle cx="50" cy="100" r="30" fill="#c02020" stroke="black" stroke-width="3"/>
    <ellipse cx="130" cy="100" rx="40" ry="20" fill="green"/>
  </g>
  <polygon points="160,130 195,140 170,148" fill="purple" fill-opacity="0.5"/>
  <polyline points="10,140 40,120 70,140" fill="none" stroke="navy" stroke-width="4" stroke-linejoin="round"/>
  <path d="M 90 20 C 110 0 130 40 150 20 L 150 50 L 90 50 Z" fill="orange" fill-rule="evenodd"/>
</svg>
)svg";

// The kinds of the layer tree, top first, groups bracketed.
std::string kinds(const LayerGroup& group)
{
    std::string out;
    for (const Layer::ptr_t& layer : group.Children()) {
        // Each layer gives its kind number, a colon, its name and a space, and a group adds its
        // children in brackets before the space. Two trees give the same text only if order,
        // nesting, kinds and names agree.
        out += std::to_string(layer->Kind()) + ":" + layer->Name().toStdString();
        if (layer->Kind() == Layer::GroupKind)
            out += "[" + kinds(static_cast<const LayerGroup&>(*layer)) + "]";
        out += " ";
    }
    return out;
}

TEST(SvgSave, ADocumentReadSavedAndReadAgainKeepsItsLayers)
{
    const Pelor::Test::Svg::Loaded first = Pelor::Test::Svg::loadDocument(QByteArray(kDrawing));
    ASSERT_TRUE(first.document) << first.error.toStdString();
    const QByteArray bytes = saved(first.document);
    // The element kinds of the drawing come back as they were.
    for (const char* element : {"<rect", "<circle", "<ellipse", "<polygon", "<polyline", "<path", "<linearGradient",
                                "id=\"back &amp; front\"", "id=\"things\""})
        EXPECT_TRUE(bytes.contains(element)) << element << "\n" << bytes.toStdString();
    // The second document is read from our own output, so from here on the comparison covers the
    // writer and the reader together.
    const Pelor::Test::Svg::Loaded second = Pelor::Test::Svg::loadDocument(bytes);
    ASSERT_TRUE(second.document) << second.error.toStdString() << "\n" << bytes.toStdString();
    EXPECT_EQ(second.document->Size(), first.document->Size());
    EXPECT_EQ(kinds(*second.document->Root()), kinds(*first.document->Root()));
    // Geometry and paints: every shapes layer in the same place with the
    // same settings, gradients included.
    const std::function<void(const LayerGroup&, const LayerGroup&)> compare = [&](const LayerGroup& a,
                                                                                 const LayerGroup& b) {
        // A failed ASSERT returns from this call of the lambda only, and needs a function
        // returning void. It has to come first because the loop indexes both lists by the size of
        // the first.
        ASSERT_EQ(a.Children().size(), b.Children().size());
        for (size_t i = 0; i < a.Children().size(); ++i) {
            const Layer& la = *a.Children()[i];
            const Layer& lb = *b.Children()[i];
            EXPECT_NEAR(la.Combiner()->Opacity(), lb.Combiner()->Opacity(), 1e-6) << la.Name().toStdString();
            if (la.Kind() == Layer::GroupKind) {
                // A group holds no shape data, so it is compared through its children and skipped.
                // The casts to ShapesLayer below rely on this, and on the drawing having only
                // groups and shapes.
                compare(static_cast<const LayerGroup&>(la), static_cast<const LayerGroup&>(lb));
                continue;
            }
            const auto& sa = *static_cast<const ShapesLayer&>(la).Data();
            const auto& sb = *static_cast<const ShapesLayer&>(lb).Data();
            // Coordinates pass through decimal text with a limited number of digits, so geometry
            // is compared within a tolerance, while modes, widths and joins must match exactly.
            EXPECT_NEAR(sa.position.x, sb.position.x, 1e-4) << la.Name().toStdString();
            EXPECT_NEAR(sa.position.y, sb.position.y, 1e-4) << la.Name().toStdString();
            const DRect ba = sa.paths->boundingRect(false), bb = sb.paths->boundingRect(false);
            EXPECT_NEAR(ba.right, bb.right, 1e-4);
            EXPECT_NEAR(ba.bottom, bb.bottom, 1e-4);
            EXPECT_EQ(sa.fill.mode, sb.fill.mode);
            EXPECT_EQ(sa.fill.opacity, sb.fill.opacity);
            EXPECT_EQ(sa.stroke.mode, sb.stroke.mode);
            EXPECT_EQ(sa.stroke.width, sb.stroke.width);
            EXPECT_EQ(sa.stroke.joinStyle, sb.stroke.joinStyle);
            // The fill rule is read from the first path of each outline. The orange path of the
            // drawing is the one that asks for even-odd.
            EXPECT_EQ(sa.paths->front()->isWindingFill(), sb.paths->front()->isWindingFill());
            // Mode 2 is a gradient fill. The type, angle, scale, offsets and stops are compared
            // only then.
            if (sa.fill.mode == 2) {
                EXPECT_EQ(sa.fill.gradientType, sb.fill.gradientType);
                EXPECT_NEAR(sa.fill.angle, sb.fill.angle, 1e-4);
                EXPECT_NEAR(sa.fill.scale, sb.fill.scale, 1e-4);
                EXPECT_NEAR(sa.fill.offsetX, sb.fill.offsetX, 1e-4);
                EXPECT_NEAR(sa.fill.offsetY, sb.fill.offsetY, 1e-4);
                ASSERT_EQ(sa.fill.gradient.points.size(), sb.fill.gradient.points.size());
                for (size_t k = 0; k < sa.fill.gradient.points.size(); ++k)
                    EXPECT_TRUE(sa.fill.gradient.points[k].color.isEqual(sb.fill.gradient.points[k].color, false));
            }
        }
    };
    compare(*first.document->Root(), *second.document->Root());
}

DocumentData::ptr_t rasterDocument()
{
    DocumentData::ptr_t document(new DocumentData());
    document->SetChannels(DataStorage::ChannelSet(0x201C));
    document->SetColorType(-1);
    document->SetSize(ISize(64, 48));
    // A 40 by 30 pattern on a page of 64 by 48. At offset (12, 9) it ends at (52, 39), inside the
    // page, so the image's place and size cannot be mistaken for the page's. The tests rebuild the
    // same pattern to compare pixels, so its arguments must be kept equal in both places.
    DataStorage::PixelPlane::ptr_t plane(
        new DataStorage::PixelPlane(Pelor::Test::Vector::patternPlane(0x201C, -1, 40, 30, 7)));
    auto* raster = new RasterLayer();
    // The shared pointer takes ownership of the layer. The raw pointer is kept only to reach the
    // raster setters.
    Layer::ptr_t layer(raster);
    raster->SetName(QStringLiteral("photo"));
    raster->SetPlane(plane);
    raster->SetOffset(IPoint(12, 9));
    Layer::CombinerPtr combiner(new LayerCombiner());
    raster->SetCombiner(combiner);
    document->AddLayer(layer, 0, 0, 1);
    return document;
}

TEST(SvgSave, RasterLayersAreEmbeddedAsPngAtTheirPlace)
{
    const DocumentData::ptr_t document = rasterDocument();
    const QByteArray bytes = saved(document);
    // Attributes are written in name order, which puts the long image data between x and y. That
    // is why y is checked on its own below, at the end of the tag.
    EXPECT_TRUE(bytes.contains("<image height=\"30\" id=\"photo\" width=\"40\" x=\"12\" "
                               "xlink:href=\"data:image/png;base64,"))
        << bytes.left(600).toStdString();
    EXPECT_TRUE(bytes.contains("\" y=\"9\"/>\n"));
    const Pelor::Test::Svg::Loaded back = Pelor::Test::Svg::loadDocument(bytes);
    ASSERT_TRUE(back.document) << back.error.toStdString();
    ASSERT_EQ(back.document->Root()->Children().size(), 1u);
    const Layer& layer = *back.document->Root()->Children()[0];
    ASSERT_EQ(layer.Kind(), Layer::RasterKind);
    EXPECT_EQ(floorToInt(layer.Offset().x), 12);
    EXPECT_EQ(floorToInt(layer.Offset().y), 9);
    const DataStorage::PixelPlane::ptr_t& plane = layer.GetPlane();
    ASSERT_TRUE(plane);
    // Lossless through PNG, alpha included.
    EXPECT_EQ(Pelor::Test::Vector::planeBytes(*plane, 0x201C, -1),
              Pelor::Test::Vector::planeBytes(
                  Pelor::Test::Vector::patternPlane(0x201C, -1, 40, 30, 7), 0x201C, -1));
}

// A layer without alpha reports no content bounds: the image is the
// layer's own plane, never the larger page read past the plane.
TEST(SvgSave, ARasterLayerWithoutBoundsIsItsWholePlane)
{
    DocumentData::ptr_t document(new DocumentData());
    // The document's channel set includes alpha while the layer's plane, made with 0x1C, has none.
    // The plane is also smaller than the page, 40 by 30 against 64 by 48, so a writer that took
    // the page's size would show it in the width and height.
    document->SetChannels(DataStorage::ChannelSet(0x201C));
    document->SetSize(ISize(64, 48));
    auto* raster = new RasterLayer();
    Layer::ptr_t layer(raster);
    raster->SetPlane(DataStorage::PixelPlane::ptr_t(
        new DataStorage::PixelPlane(Pelor::Test::Vector::patternPlane(0x1C, -1, 40, 30, 3))));
    raster->SetOffset(IPoint(5, 6));
    document->AddLayer(layer, 0, 0, 1);
    const QByteArray bytes = saved(document);
    EXPECT_TRUE(bytes.contains("<image height=\"30\" width=\"40\" x=\"5\" ")) << bytes.left(300).toStdString();
    const Pelor::Test::Svg::Loaded back = Pelor::Test::Svg::loadDocument(bytes);
    ASSERT_TRUE(back.document) << back.error.toStdString();
    const DataStorage::PixelPlane::ptr_t& plane = back.document->Root()->Children().at(0)->GetPlane();
    ASSERT_TRUE(plane);
    // Only the layer's own channels are compared, so an alpha channel that the reader might add
    // has no effect on the result.
    EXPECT_EQ(Pelor::Test::Vector::planeBytes(*plane, 0x1C, -1),
              Pelor::Test::Vector::planeBytes(Pelor::Test::Vector::patternPlane(0x1C, -1, 40, 30, 3), 0x1C, -1));
}

// A floating-point layer is converted to what the format keeps, its alpha
// with it, as a caller that asks what saving loses sets the save up.
TEST(SvgSave, FloatingPointLayersAreConvertedWithTheirAlpha)
{
    DocumentData::ptr_t document(new DocumentData());
    document->SetChannels(DataStorage::ChannelSet(0x201C));
    document->SetSize(ISize(8, 4));
    DataStorage::PixelPlane::ptr_t plane(new DataStorage::PixelPlane(DataStorage::ChannelSet(0x201C), -3, ISize(8, 4)));
    // Four samples for each of 32 pixels, 128 in all. Every fourth one is alpha at 0.5, and the
    // others step through the eighths from 0 to 1: sample 10 is 10 % 9 = 1, so 0.125. Since 9 is
    // no multiple of 4, the colours differ from pixel to pixel.
    std::vector<float> samples(8 * 4 * 4);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = float(i % 4 == 3 ? 0.5 : double(i % 9) / 8.0);
    DataStorage::setData(*plane, plane->rect(), samples.data(), 0, DataStorage::PixelFormat(DataStorage::ChannelSet(0x201C), -3));
    auto* raster = new RasterLayer();
    Layer::ptr_t layer(raster);
    raster->SetPlane(plane);
    document->AddLayer(layer, 0, 0, 1);

    FileFormatSVG svg;
    NamedDocumentList list;
    list.documents.push_back(NamedDocument{document, QString()});
    uint32_t used = 0, lost = 0;
    // Has to run before the options are created, because the lost features it finds are an
    // argument of CreateSaveOptions and the used ones are stored in the options.
    svg.LostDocumentFeatures(list, *plane, used, lost);
    FileSaveOptionsPtr options = svg.CreateSaveOptions(2, -1, document->Size(), unsigned(svg.Capabilities()), lost, {});
    // Only features the format is capable of are marked as used.
    options->m_usedFeatures = used & unsigned(svg.Capabilities());
    // The layer's own floating-point plane is passed here, where saveDocument passes an empty one.
    svg.PrepareDocumentForSave(options, list, *plane);
    svg.ConvertForSave(options);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    options->m_device = &buffer;
    ASSERT_TRUE(svg.Save(options, nullptr)) << svg.m_error.toStdString();
    const Pelor::Test::Svg::Loaded back = Pelor::Test::Svg::loadDocument(bytes);
    ASSERT_TRUE(back.document) << back.error.toStdString();
    const DataStorage::PixelPlane::ptr_t& read = back.document->Root()->Children().at(0)->GetPlane();
    ASSERT_TRUE(read);
    const std::vector<uint8_t> rgba = Pelor::Test::Vector::planeBytes(*read, 0x201C, -1);
    ASSERT_EQ(rgba.size(), samples.size());
    // Half of 255 is 127.5, so alpha may come back as 127 or 128, and the tolerance of 1 admits
    // both. Colours must come back unmultiplied: a sample of 1.0 at half alpha has to read 255,
    // not 128.
    for (size_t i = 0; i < samples.size(); ++i)
        EXPECT_NEAR(rgba[i], samples[i] * 255, 1.0) << i;
}

TEST(SvgSave, WrittenFilesAreWellFormedAndRenderAsTheDocument)
{
    PELOR_REQUIRE_TOOL("xmllint", "libxml2-utils");
    PELOR_REQUIRE_TOOL("rsvg-convert", "librsvg2-bin");
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/svg2-written-XXXXXX"));
    const Pelor::Test::Svg::Loaded drawing = Pelor::Test::Svg::loadDocument(QByteArray(kDrawing));
    ASSERT_TRUE(drawing.document);
    std::vector<std::pair<std::string, DocumentData::ptr_t>> documents = {{"drawing", drawing.document},
                                                                          {"raster", rasterDocument()}};
    // Gradients along a box that is not square (their length is the
    // chord the layers take, not the box's width), gradients of shapes
    // written under a transform (their coordinates are the shape's user
    // space: a turned rectangle's radial gradient moved the rectangle
    // round the wrong centre), a stroke of no width (written without its
    // width it came back 1 wide) and strokes between whole pixels.
    const char* const stops = "<stop offset='0' stop-color='blue'/><stop offset='0.3' stop-color='red'/>"
                              "<stop offset='1' stop-color='yellow'/>";
    // Each text is joined with a QByteArray because two plain literals cannot be added. The turned
    // rectangles rotate about (60, 30), their own centre, while the radial gradient sits at (50,
    // 28), so a wrong centre moves the colours visibly. A stroke 1.5 wide at x = 10 covers 9.25 to
    // 10.75 and so fills its outer pixels only in part.
    const std::pair<const char*, QByteArray> drawings[] = {
        {"vertical", "<linearGradient id='g' x2='0' y2='1'>" + QByteArray(stops) + "</linearGradient>"
                     "<rect x='2' y='2' width='116' height='56' fill='url(#g)'/>"},
        {"turned in a wide box", "<linearGradient id='g' gradientTransform='rotate(30 0.5 0.5)'>" +
                                     QByteArray(stops) + "</linearGradient>"
                                                         "<rect x='2' y='2' width='116' height='56' fill='url(#g)'/>"},
        {"linear on a turned shape",
         "<linearGradient id='g' gradientUnits='userSpaceOnUse' x1='10' y1='5' x2='90' y2='50'>" + QByteArray(stops) +
             "</linearGradient><rect x='10' y='8' width='100' height='44' fill='url(#g)' transform='rotate(20 60 30)'/>"},
        {"radial on a turned shape",
         "<radialGradient id='g' gradientUnits='userSpaceOnUse' cx='50' cy='28' r='40'>" + QByteArray(stops) +
             "</radialGradient><rect x='10' y='8' width='100' height='44' fill='url(#g)' transform='rotate(20 60 30)'/>"},
        {"linear on a skewed ellipse",
         "<linearGradient id='g' gradientUnits='userSpaceOnUse' x1='20' y1='5' x2='80' y2='60'>" + QByteArray(stops) +
             "</linearGradient><ellipse cx='55' cy='30' rx='45' ry='24' fill='url(#g)' transform='skewX(15)'/>"},
        {"strokes", QByteArray("<rect x='5' y='5' width='110' height='50' fill='#dde' stroke='blue' stroke-width='0'/>"
                               "<path d='M10 10v40M20 10v40M30 10v40' stroke='black' stroke-width='1.5'/>"
                               "<path d='M50 10v40M60 10v40' stroke='black' stroke-width='3.5'/>")},
    };
    for (const auto& [name, body] : drawings) {
        const Pelor::Test::Svg::Loaded l = Pelor::Test::Svg::loadDocument(
            "<svg xmlns='http://www.w3.org/2000/svg' width='120' height='60'>" + body + "</svg>");
        ASSERT_TRUE(l.document) << name << ": " << l.error.toStdString();
        documents.emplace_back(name, l.document);
    }
    int index = 0;
    for (const auto& [name, document] : documents) {
        SCOPED_TRACE(name);
        // Files are numbered rather than named after the case, because the case names contain
        // spaces.
        const QString path = dir.path() + QStringLiteral("/written-%1.svg").arg(index++);
        {
            // The inner block closes the file, which flushes it to disk before the two tools open
            // it by path.
            QFile out(path);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            ASSERT_TRUE(saveDocument(document, &out));
        }
        const Pelor::Test::Vector::ToolResult lint =
            Pelor::Test::Vector::runTool(QStringLiteral("xmllint"), {"--noout", path});
        EXPECT_TRUE(lint.ran && lint.exitCode == 0) << name << ": " << lint.err.toStdString();
        const QString png = path + ".png";
        // The white background fills what the drawing leaves transparent, because the conversion
        // to RGB32 below drops the alpha channel.
        const Pelor::Test::Vector::ToolResult render =
            Pelor::Test::Vector::runTool(QStringLiteral("rsvg-convert"), {"-b", "white", "-o", png, path});
        ASSERT_TRUE(render.ran && render.exitCode == 0) << render.err.toStdString();
        const QImage theirs = QImage(png).convertToFormat(QImage::Format_RGB32);
        const QImage ours = Pelor::Test::Svg::composite(*document);
        // At least a fifth of our picture has to be painted, 1440 pixels of a 120 by 60 page.
        // Otherwise two blank pictures would agree and the comparison would pass.
        EXPECT_GT(Pelor::Test::Svg::paintedPixels(ours), ours.width() * ours.height() / 5) << name;
        int worst = 0;
        // Counts the pixels that differ by more than 24 and keeps the largest difference for the
        // message. The limit is one pixel in 200: 36 on the 120 by 60 pages, 150 on the 200 by 150
        // drawing and 15 on the raster page.
        const int differing = Pelor::Test::Svg::differingPixels(ours, theirs, 24, &worst);
        // Antialiased edges: at most 0.5 % of the pixels beyond 24 of 255.
        EXPECT_LE(differing, ours.width() * ours.height() / 200) << name << ": worst " << worst;
    }
}

// A device that takes only so many bytes.
class ShortDevice : public QIODevice {
public:
    // The device opens itself, so it can be handed to a save at once. The room is the total for
    // its whole life, not for a single write.
    explicit ShortDevice(qint64 room) : m_room(room) { open(QIODevice::WriteOnly); }
    QByteArray bytes;

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 count) override
    {
        // A write that does not fit is taken in part and returns a short count, and the next one
        // gets -1. With room for 10 bytes, a first write of 55 returns 10. The writer therefore
        // has to treat a short count as a failure as well as a negative one.
        const qint64 n = std::min(count, m_room - qint64(bytes.size()));
        if (n <= 0)
            return -1;
        bytes.append(data, int(n));
        return n;
    }

private:
    qint64 m_room;
};

TEST(SvgSave, AFullDeviceIsAWriteError)
{
    const Pelor::Test::Svg::Loaded drawing = Pelor::Test::Svg::loadDocument(QByteArray(kDrawing));
    ASSERT_TRUE(drawing.document);
    const QByteArray whole = saved(drawing.document);
    const QByteArray raster = saved(rasterDocument());
    // Room for nothing, for part of the XML declaration, for half the file, and for everything but
    // the last byte. The last case fails only if the result of the very last write is checked too.
    for (qint64 room : {qint64(0), qint64(10), qint64(whole.size() / 2), qint64(whole.size() - 1)}) {
        ShortDevice device(room);
        QString error;
        EXPECT_FALSE(saveDocument(drawing.document, &device, &error)) << room;
        EXPECT_EQ(error, QStringLiteral("Write error!")) << room;
    }
    // Inside the embedded image's base64 text.
    ShortDevice device(raster.indexOf("base64,") + 100);
    QString error;
    // The document is built anew but is the same as the one measured above, so the limit falls at
    // the same place: 100 bytes from the start of the marker, which is 93 characters into the
    // image data.
    EXPECT_FALSE(saveDocument(rasterDocument(), &device, &error));
    EXPECT_EQ(error, QStringLiteral("Write error!"));
}

TEST(SvgSave, EmptyDocumentsWriteTheRootAlone)
{
    DocumentData::ptr_t document(new DocumentData());
    // With no layers there are no shapes and no defs group. The root still gets separate start and
    // end tags instead of closing itself.
    document->SetSize(ISize(30, 20));
    EXPECT_EQ(saved(document).toStdString(),
              std::string(kDeclaration) +
                  "<svg height=\"20\" version=\"1.1\" width=\"30\" xmlns=\"http://www.w3.org/2000/svg\" "
                  "xmlns:xlink=\"http://www.w3.org/1999/xlink\">\n</svg>\n");
}

// Every class of character a layer's name or a text's words can hold
// (SvgCharacterRows.h), in an attribute (the id) and in a text run: the
// file is well formed by xmllint, and Python's parser and our reader give
// back the text itself where XML 1.0 can hold it, else U+FFFD in place of
// each character it cannot. The save tells each name it holds so in one
// line, and says nothing of one it holds as it is.
TEST(SvgSave, EveryCharacterOfANameOrTextComesBackOrIsReplaced)
{
    PELOR_REQUIRE_TOOL("xmllint", "libxml2-utils");
    PELOR_REQUIRE_TOOL("python3", "python3");
    // ElementTree puts the namespace in front of each tag name, so the script has to search with
    // it. It prints one JSON object, which lets any character reach the test without depending on
    // how a terminal shows it.
    const char* script = R"PY(
import json, sys
import xml.etree.ElementTree as ET
ns = "{http://www.w3.org/2000/svg}"
text = ET.parse(sys.argv[1]).getroot().find(ns + "text")
print(json.dumps({"id": text.get("id"), "run": text.find(ns + "tspan").text}))
)PY";
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/svg2-characters-XXXXXX"));
    for (const Pelor::Test::Svg::CharacterRow& row : Pelor::Test::Svg::characterRows()) {
        SCOPED_TRACE(row.label);
        SvgOut::Builder b;
        b.BeginSvg();
        b.BeginText()->SetAttribute("id", Utf8Bytes(row.text)); // as the writers make a name
        // The dx is needed: without an attribute the run would be written as bare text, and the
        // script's search for a tspan would find nothing.
        b.AddTspan(row.text)->SetAttribute("dx", 3);
        b.EndText();
        b.EndSvg();
        // The same text is placed in an attribute and in a text run, and both must come back as
        // the row expects.
        const QJsonObject read = Pelor::Test::Svg::judgedSvg(written(b), dir, script);
        EXPECT_EQ(read.value("id").toString(), row.expected);
        EXPECT_EQ(read.value("run").toString(), row.expected);

        // A raster layer of that name, saved and read again by our reader;
        // the save tells the name it changes.
        const DocumentData::ptr_t document = rasterDocument();
        // The name takes the place of the one rasterDocument gives, so the text goes through the
        // whole save and not only through the builder.
        document->Root()->Children().front()->SetName(row.text);
        QStringList warnings;
        const Pelor::Test::Svg::Loaded again = Pelor::Test::Svg::loadDocument(saved(document, &warnings));
        ASSERT_TRUE(again.document) << again.error.toStdString();
        ASSERT_EQ(again.document->Root()->Children().size(), 1u);
        EXPECT_EQ(again.document->Root()->Children().front()->Name(), row.expected);
        // A row whose text is changed expects exactly one line, which shows the name and what it
        // became. Other rows expect an empty list, so comparing whole lists also catches a warning
        // that has no cause.
        const QStringList lines = row.replaced ? QStringList{QStringLiteral("the layer name '") + row.shown +
                                                             "' is saved as '" + row.expected + "'" +
                                                             Pelor::Test::Svg::charactersReplacedWhy()}
                                               : QStringList();
        EXPECT_EQ(warnings, lines) << warnings.join('\n').toStdString();
    }
}

} // namespace
} // namespace SvgWriterTestFile
