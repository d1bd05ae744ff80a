// SVG text read into text and text-on-path layer descriptions, offscreen
// with the fonts the test installs (Liberation, DejaVu): runs and layers
// by line and paint, white space, positions, anchors and ranges on paths,
// font matching by family and PostScript name, the placement's
// decomposition, and the text layers of a loaded document.

#include "fileformat/core/FileSaveOptionsSVG.h"
#include "fileformat/svg/FileFormatSVG.h"
#include "fileformat/svg/SvgRecords.h"
#include "tests/common/TestApplication.h"
#include "tests/common/WorkMeasures.h"
#include "tests/fileformat/svg/SvgCharacterRows.h"
#include "tests/fileformat/svg/SvgDocumentSupport.h"
#include "tests/fileformat/svg/SvgTestSupport.h"
#include "tests/fileformat/VectorTestSupport.h"

#include "datastorage/planes/ContentBounds.h"
#include "document/layers/TextLayer.h"
#include "document/layers/TextOnPathLayer.h"

#include <QBuffer>
#include <QFile>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTemporaryDir>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <cmath>

namespace SvgTextTestFile {
namespace {

using namespace Pelor;
using namespace Pelor::Document;
using namespace Pelor::Document::FileFormat;

std::vector<SVGLayerStruct::ptr> textRecords(const QByteArray& body, const char* size = "width='400' height='200'")
{
    Pelor::Test::widgetApplication();
    Pelor::Test::Svg::InMemory m(QByteArray("<svg ") + size + ">" + body + "</svg>");
    m.file->Parse();
    return m.file->layerRoot->children;
}

// The fragments of a text description's document: text and weight.
std::vector<std::pair<QString, int>> fragments(const SVGLayerStruct& d)
{
    std::vector<std::pair<QString, int>> out;
    for (QTextBlock b = d.text->document->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            out.emplace_back(it.fragment().text(), it.fragment().charFormat().fontWeight());
    return out;
}

TEST(SvgText, LinesAndPaintsMakeLayersAndStylesMakeRuns)
{
    struct Case {
        const char* body;
        std::vector<int> kinds;
        std::vector<QString> texts; // of the first record's fragments
    };
    const Case cases[] = {
        {"<text x='10' y='50' font-family='Liberation Sans'>Hello world</text>", {4}, {"Hello world"}},
        {"<text x='10' y='50'>\n    Hello\n    </text>", {4}, {"Hello"}},
        {"<text x='10' y='50'>one <tspan>two</tspan></text>", {4}, {"one two"}},
        {"<text x='10' y='50'>a <tspan font-weight='bold'>bold</tspan> word</text>", {4}, {"a ", "bold", " word"}},
        {"<text x='10' y='50'>a <tspan fill='red'>red</tspan></text>", {4, 4}, {"a "}},
        {"<text x='10' y='50'>line<tspan x='10' dy='20'>next</tspan></text>", {4, 4}, {"line"}},
        {"<text x='10' y='50' xml:space='preserve'>a  b\tc</text>", {4}, {"a  b c"}},
        {"<text x='10' y='50'></text>", {}, {}},
    };
    for (const Case& c : cases) {
        const std::vector<SVGLayerStruct::ptr> records = textRecords(c.body);
        ASSERT_EQ(records.size(), c.kinds.size()) << c.body;
        for (size_t i = 0; i < records.size(); ++i)
            EXPECT_EQ(records[i]->kind, c.kinds[i]) << c.body;
        if (records.empty())
            continue;
        const auto f = fragments(*records[0]);
        ASSERT_EQ(f.size(), c.texts.size()) << c.body;
        for (size_t i = 0; i < f.size(); ++i)
            EXPECT_EQ(f[i].first, c.texts[i]) << c.body;
        if (QByteArray(c.body).contains("bold")) {
            EXPECT_EQ(f[1].second, QFont::Bold);
        }
    }
}

TEST(SvgText, AnchorsAlignTheBlockAndPlaceTheLayer)
{
    const auto records = textRecords("<text x='200' y='100' text-anchor='end' font-size='20'>End</text>"
                                     "<text x='200' y='150' font-size='20'>Start</text>");
    ASSERT_EQ(records.size(), 2u);
    const QTextDocument& endDoc = *records[0]->text->document;
    EXPECT_EQ(endDoc.begin().blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    const double w = records[0]->text->GetTextSize().width();
    // The layer's corner: the pen shifted left by the width, the ascent of
    // the font the reader chose above the baseline (the ink is checked
    // against rsvg-convert's below). Which face "Times" gives depends on the
    // fonts installed, and faces' ascents differ by a third of their size:
    // only the scale is checked here, that of a face of the font's size.
    const QFont font = endDoc.begin().begin().fragment().charFormat().font();
    const QFontMetricsF metrics(font, &records[0]->text->paintDevice);
    const double ascent = metrics.ascent();
    EXPECT_GT(ascent, 0.5 * metrics.height() - 1e-9) << QFontInfo(font).family().toStdString();
    EXPECT_LT(ascent, metrics.height()) << QFontInfo(font).family().toStdString();
    EXPECT_GT(ascent, 0.5 * 20.0) << QFontInfo(font).family().toStdString();
    EXPECT_LT(ascent, 1.5 * 20.0) << QFontInfo(font).family().toStdString();
    EXPECT_NEAR(records[0]->x, 200 - w, 1.0);
    EXPECT_NEAR(records[0]->y, 100 - ascent, 0.5 + 1e-9);
    EXPECT_EQ(records[1]->x, 200);
    EXPECT_NEAR(records[1]->y, 150 - ascent, 0.5 + 1e-9);
    // 20 user units at 96 dpi are 15 points.
    EXPECT_EQ(endDoc.begin().begin().fragment().charFormat().font().pointSizeF(), 15.0);
}

TEST(SvgText, ThePlacementDecomposesIntoRotationAndScales)
{
    const auto records =
        textRecords("<text transform='rotate(30) scale(2)' font-size='10'>Turned</text>");
    ASSERT_EQ(records.size(), 1u);
    const LayerXForm::Params& p = records[0]->text->params;
    EXPECT_NEAR(p.angle, 30, 1e-4);
    EXPECT_NEAR(p.scaleX, 2, 1e-9);
    EXPECT_NEAR(p.scaleY, 2, 1e-9);
    EXPECT_NEAR(p.shearX, 0, 1e-9);
}

TEST(SvgText, FontsMatchByFamilyThenPostScriptNameElseTimes)
{
    struct Case {
        const char* family;
        const char* expected;
        int weight;
    };
    const Case cases[] = {
        {"Liberation Sans, Helvetica", "Liberation Sans", QFont::Normal},
        {"'Liberation Serif'", "Liberation Serif", QFont::Normal},
        {"LiberationSans-Bold", "Liberation Sans", -1},
        {"No Such Face", "Times", QFont::Normal},
    };
    for (const Case& c : cases) {
        const auto records = textRecords(QByteArray("<text x='1' y='20' font-family=\"") + c.family + "\">Aa</text>");
        ASSERT_EQ(records.size(), 1u) << c.family;
        const QFont font = records[0]->text->document->begin().begin().fragment().charFormat().font();
        EXPECT_EQ(font.family(), QString::fromLatin1(c.expected)) << c.family;
        // A text layer keeps the family alone (its HTML, its records): the
        // font drawn is the one the family names, so the text draws the
        // same when the layer is saved and read again.
        EXPECT_EQ(QFontInfo(font).family(), QFontInfo(QFont(font.family())).family()) << c.family;
    }
}

TEST(SvgText, TextOnAPathTakesItsRangeFromTheAnchorAndTheStartOffset)
{
    struct Case {
        const char* attributes;
        int alignment;
        double start, end;
    };
    const Case cases[] = {
        {"startOffset='25%' text-anchor='middle'", 1, 0, 0.5},
        {"startOffset='75%' text-anchor='middle'", 1, 0.5, 1},
        {"startOffset='25%' text-anchor='end'", 2, 0, 0.25},
        {"startOffset='25%'", 0, 0.25, 1},
    };
    for (const Case& c : cases) {
        const auto records = textRecords(
            QByteArray("<defs><path id='p' d='M 10 100 L 390 100'/></defs><text font-size='20'><textPath "
                       "xlink:href='#p' ") +
            c.attributes + ">Along</textPath></text>");
        ASSERT_EQ(records.size(), 1u) << c.attributes;
        ASSERT_EQ(records[0]->kind, SVGLayerStruct::TextOnPath) << c.attributes;
        const TextOnPathLayer::sDataHolder& d = *records[0]->textOnPath;
        EXPECT_EQ(d.text, QStringLiteral("Along"));
        EXPECT_EQ(d.alignment, c.alignment) << c.attributes;
        EXPECT_NEAR(d.startFraction, c.start, 1e-9) << c.attributes;
        EXPECT_NEAR(d.endFraction, c.end, 1e-9) << c.attributes;
        ASSERT_TRUE(d.path) << c.attributes;
        EXPECT_EQ(d.path->Name(), QStringLiteral("p"));
        EXPECT_EQ(d.dpiX, 96.0);
    }
    // The stroke's width as given, as a shape's (a hairline of 0.4 was
    // rounded to no stroke, 1.5 to 2), a percentage of the page's diagonal.
    const std::pair<const char*, float> strokes[] = {
        {"0.4", 0.4f}, {"1.5", 1.5f}, {"1%", float(0.01 * std::sqrt((400.0 * 400 + 200.0 * 200) / 2))}};
    for (const auto& [width, expected] : strokes) {
        const auto records = textRecords(QByteArray("<defs><path id='p' d='M 10 100 L 390 100'/></defs><text "
                                                     "font-size='20' stroke='blue' stroke-width='") +
                                         width + "'><textPath xlink:href='#p'>Along</textPath></text>");
        ASSERT_EQ(records.size(), 1u) << width;
        ASSERT_EQ(records[0]->kind, SVGLayerStruct::TextOnPath) << width;
        EXPECT_EQ(records[0]->textOnPath->stroke.mode, 1) << width;
        EXPECT_FLOAT_EQ(records[0]->textOnPath->stroke.width, expected) << width;
    }
    // An unknown path: the text stays a span, no path layer.
    const auto plain = textRecords("<text x='5' y='20'><textPath xlink:href='#none'>Flat</textPath></text>");
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(plain[0]->kind, SVGLayerStruct::Text);
}

// A line of 40,000 characters is laid out with measurements of its text
// linear in its length (one measurement of the line, where one per
// character took minutes), and so is the same text on a path far shorter
// than it (its width cut to the path by halving, not a character at a
// time): the characters measured are counted. The line ends where Qt's
// advance of its text puts the pen: the next run starts there.
TEST(SvgText, ALongLineIsLaidOutInTimeLinearInItsLength)
{
    QString words;
    std::vector<SVGLayerStruct::ptr> records;
    // The last measurement is the one of the full length.
    auto measure = [&](int length) {
        words.clear();
        for (int i = 0; words.size() < length; ++i)
            words += (i % 7 == 3 ? QStringLiteral("WAVE ") : QStringLiteral("text ")) + QString::number(i) + QChar(' ');
        words = words.left(length).trimmed();
        const QByteArray line = words.toUtf8();
        return Pelor::Test::countedWork(svgTextMeasureWork, [&] {
            records = textRecords("<text x='10' y='50' font-family='Liberation Sans' font-size='12'>" + line +
                                  "<tspan fill='red'>end</tspan></text>"
                                  "<defs><path id='p' d='M 10 150 L 60 150'/></defs>"
                                  "<text font-size='12'><textPath xlink:href='#p'>" +
                                  line + "</textPath></text>");
        });
    };
    EXPECT_TRUE(Pelor::Test::WorkGrowsLinearly(measure, 40000));
    ASSERT_EQ(records.size(), 3u);
    const auto f = fragments(*records[0]);
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].first, words);
    const QFont font = records[0]->text->document->begin().begin().fragment().charFormat().font();
    EXPECT_NEAR(records[1]->x, 10 + QFontMetricsF(font).horizontalAdvance(words), 1.0);
    ASSERT_EQ(records[2]->kind, SVGLayerStruct::TextOnPath);
    EXPECT_EQ(records[2]->textOnPath->text, words) << "the text on the path is kept whole";
}

// A line far longer than its page is drawn where the page shows it: the
// text layer's ink stays on the page (a pixel of antialiasing aside; for a
// turned line within the box of the page's box, turned back), a line ten
// times as long draws the same pixels and the same picture, and the layer
// keeps the whole line as its text. Drawn as far as its layout reached,
// the layer's work and memory grew with the length of the line.
TEST(SvgText, ALineFarPastThePageIsDrawnWhereThePageShowsIt)
{
    Pelor::Test::widgetApplication();
    const struct {
        const char* placement;
        IRect bound;
    } cases[] = {{"", IRect(-1, -1, 201, 151)}, {" transform='rotate(20 100 75)'", IRect(-100, -75, 300, 225)}};
    for (const auto& [placement, bound] : cases) {
        SCOPED_TRACE(placement);
        IRect drawn[2];
        QImage pictures[2];
        const int lengths[2] = {3000, 30000};
        for (int k = 0; k < 2; ++k) {
            QByteArray line;
            for (int i = 0; line.size() < lengths[k]; ++i)
                line += "Lorem ipsum dolor sit amet ";
            line.truncate(lengths[k]);
            const Pelor::Test::Svg::Loaded r = Pelor::Test::Svg::loadDocument(
                "<svg width='200' height='150'><text x='0' y='50' font-family='Liberation Sans' font-size='10'" +
                QByteArray(placement) + ">" + line + "</text></svg>");
            ASSERT_TRUE(r.document) << r.error.toStdString();
            const auto& top = r.document->Root()->Children();
            ASSERT_EQ(top.size(), 1u);
            ASSERT_EQ(top[0]->Kind(), Layer::TextKind);
            const auto& layer = static_cast<const TextLayer&>(*top[0]);
            EXPECT_EQ(layer.Data()->document->toPlainText().size(), lengths[k]);
            const DataStorage::PixelPlane::ptr_t& plane = layer.GetPlane();
            ASSERT_TRUE(plane && plane->hasChannel(DataStorage::ChannelId::Alpha));
            const IRect ink = DataStorage::contentBounds(*plane->channel(DataStorage::ChannelId::Alpha), plane->rect());
            drawn[k] = ink.translated(floorToInt(layer.Offset().x), floorToInt(layer.Offset().y));
            EXPECT_FALSE(drawn[k].isEmpty());
            EXPECT_TRUE(bound.contains(drawn[k]))
                << drawn[k].left << " " << drawn[k].top << " " << drawn[k].right << " " << drawn[k].bottom;
            pictures[k] = Pelor::Test::Svg::composite(*r.document);
        }
        EXPECT_EQ(drawn[0], drawn[1]);
        EXPECT_EQ(Pelor::Test::Svg::differingPixels(pictures[0], pictures[1], 0), 0);
        EXPECT_GT(Pelor::Test::Svg::paintedPixels(pictures[0]), 500);
    }
}

TEST(SvgText, ALoadedDocumentDrawsItsTextLayers)
{
    Pelor::Test::widgetApplication();
    const Pelor::Test::Svg::Loaded r = Pelor::Test::Svg::loadDocument(
        "<svg width='300' height='120'><rect width='10' height='10'/>"
        "<text x='20' y='60' font-family='Liberation Sans' font-size='40' fill='navy'>Canvora</text>"
        "<path id='curve' d='M 10 110 Q 150 70 290 110' fill='none'/>"
        "<text font-size='16'><textPath xlink:href='#curve'>on the curve</textPath></text></svg>");
    ASSERT_TRUE(r.document) << r.error.toStdString();
    const auto& top = r.document->Root()->Children();
    ASSERT_EQ(top.size(), 4u);
    EXPECT_EQ(top[0]->Kind(), Layer::TextOnPathKind);
    EXPECT_EQ(top[2]->Kind(), Layer::TextKind);
    for (const size_t i : {size_t(0), size_t(2)}) {
        const DataStorage::PixelPlane::ptr_t& plane = top[i]->GetPlane();
        ASSERT_TRUE(plane) << i;
        EXPECT_GT(plane->width(), 20) << i;
        EXPECT_GT(plane->height(), 5) << i;
    }
    // The text's ink lies where the text is: right of x = 20, above the
    // baseline at 60.
    const QImage picture = Pelor::Test::Svg::composite(*r.document);
    int ink = 0;
    for (int y = 20; y < 62; ++y)
        for (int x = 20; x < 200; ++x)
            ink += qBlue(picture.pixel(x, y)) > 100 && qRed(picture.pixel(x, y)) < 60;
    EXPECT_GT(ink, 300);
}

using Pelor::Test::Svg::savedSvg;

// The first and last rows of a picture's dark ink between two columns
// (-1, -1 without ink).
std::pair<int, int> inkRows(const QImage& picture, int left, int right)
{
    int top = -1, bottom = -1;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = left; x < right && x < picture.width(); ++x)
            if (qGray(picture.pixel(x, y)) < 128) {
                if (top < 0)
                    top = y;
                bottom = y;
                break;
            }
    return {top, bottom};
}

QImage rsvgRendering(const QByteArray& svg, const QTemporaryDir& dir, const QString& name)
{
    const QString path = dir.filePath(name + QStringLiteral(".svg")), png = dir.filePath(name + QStringLiteral(".png"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(svg) != svg.size())
        return {};
    f.close();
    const Pelor::Test::Vector::ToolResult t =
        Pelor::Test::Vector::runTool(QStringLiteral("rsvg-convert"), {"-b", "white", "-o", png, path});
    return t.ran && t.exitCode == 0 ? QImage(png).convertToFormat(QImage::Format_RGB32) : QImage();
}

// SVG's y is the baseline: "xHx" (no descender) ends its ink on it and, in
// an installed family, begins it at the cap height above, as rsvg-convert
// draws it, at every size; a family that is not installed draws in the
// fallback on the same baseline. The layers were placed one font size
// above the baseline, their ink ending 5 to 8 pixels above it at 80
// pixels. The document written as SVG again draws its ink there too.
TEST(SvgText, TextSitsOnItsBaselineAsRsvgConvertDrawsIt)
{
    PELOR_REQUIRE_TOOL("rsvg-convert", "librsvg2-bin");
    Pelor::Test::widgetApplication();
    QTemporaryDir dir;
    const char* families[] = {"DejaVu Sans", "Liberation Serif", "No Such Face"};
    for (const int size : {20, 48, 80}) {
        QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' width='600' height='150'>";
        for (int i = 0; i < 3; ++i)
            svg += "<text x='" + QByteArray::number(10 + 200 * i) + "' y='110' font-family='" + families[i] +
                   "' font-size='" + QByteArray::number(size) + "'>xHx</text>";
        svg += "</svg>";
        const Pelor::Test::Svg::Loaded ours = Pelor::Test::Svg::loadDocument(svg);
        ASSERT_TRUE(ours.document) << ours.error.toStdString();
        const QImage picture = Pelor::Test::Svg::composite(*ours.document);
        const QImage theirs = rsvgRendering(svg, dir, QStringLiteral("baseline%1").arg(size));
        ASSERT_FALSE(theirs.isNull());
        const QImage written = rsvgRendering(savedSvg(ours.document), dir, QStringLiteral("written%1").arg(size));
        ASSERT_FALSE(written.isNull());
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(std::string(families[i]) + " at " + std::to_string(size) + " px");
            const auto [top, bottom] = inkRows(picture, 200 * i, 200 * i + 200);
            const auto [theirTop, theirBottom] = inkRows(theirs, 200 * i, 200 * i + 200);
            ASSERT_GE(top, 0);
            EXPECT_NEAR(bottom, theirBottom, 1);
            if (i < 2) {
                EXPECT_NEAR(top, theirTop, 1);
            }
            EXPECT_NEAR(inkRows(written, 200 * i, 200 * i + 200).second, bottom, 1);
        }
    }
}


TEST(SvgTextWriter, TextLayersAreWrittenAsTextAndReadBack)
{
    Pelor::Test::widgetApplication();
    const QByteArray source =
        "<svg width='300' height='140'>"
        "<text id='title' x='20' y='60' font-family='Liberation Sans' font-size='32' fill='navy'>Hello "
        "<tspan font-weight='bold'>bold</tspan> &amp; more</text>"
        "<text x='280' y='100' text-anchor='end' font-family='Liberation Serif' font-size='20'>right</text>"
        "<path id='curve' d='M 10 130 Q 150 90 290 130' fill='none'/>"
        "<text font-size='16' font-family='Liberation Sans'><textPath xlink:href='#curve' startOffset='10%'>"
        "on the curve</textPath></text></svg>";
    const Pelor::Test::Svg::Loaded first = Pelor::Test::Svg::loadDocument(source);
    ASSERT_TRUE(first.document) << first.error.toStdString();
    const QByteArray bytes = savedSvg(first.document);
    for (const char* piece : {"<text", "id=\"title\"", "Hello ", "bold", " &amp; more", "font-weight=\"bold\"",
                              "text-anchor=\"end\"", "<textPath", "xlink:href=\"#SVG::Path0\"",
                              "startOffset=\"10%\"", "<defs>"})
        EXPECT_TRUE(bytes.contains(piece)) << piece << "\n" << bytes.toStdString();
    const Pelor::Test::Svg::Loaded second = Pelor::Test::Svg::loadDocument(bytes);
    ASSERT_TRUE(second.document) << second.error.toStdString() << "\n" << bytes.toStdString();
    const auto kinds = [](const DocumentData& d) {
        std::vector<int> k;
        for (const Layer::ptr_t& l : d.Root()->Children())
            k.push_back(l->Kind());
        return k;
    };
    EXPECT_EQ(kinds(*second.document), kinds(*first.document));
    // The first line comes back at its place with its words and styles.
    const auto& a = static_cast<const TextLayer&>(*first.document->Root()->Children().back());
    const auto& b = static_cast<const TextLayer&>(*second.document->Root()->Children().back());
    EXPECT_EQ(b.Data()->document->toPlainText(), a.Data()->document->toPlainText());
    EXPECT_NEAR(b.Offset().x, a.Offset().x, 1.0);
    EXPECT_NEAR(b.Offset().y, a.Offset().y, 1.0);
    const auto& pa = static_cast<const TextOnPathLayer&>(*first.document->Root()->Children().front());
    const auto& pb = static_cast<const TextOnPathLayer&>(*second.document->Root()->Children().front());
    EXPECT_EQ(pb.Data()->text, pa.Data()->text);
    EXPECT_NEAR(pb.Data()->startFraction, pa.Data()->startFraction, 1e-6);
}


// A text layer and a text on a path of the words of every class of
// character (SvgCharacterRows.h): the file is well formed by xmllint,
// Python's parser reads the words on the path in it or U+FFFD in place of
// each character XML 1.0 cannot hold, and the save tells each text it
// holds so in one line naming its layer, and nothing of one it holds as it
// is.
TEST(SvgTextWriter, EveryCharacterOfATextComesBackOrIsTold)
{
    PELOR_REQUIRE_TOOL("xmllint", "libxml2-utils");
    PELOR_REQUIRE_TOOL("python3", "python3");
    Pelor::Test::widgetApplication();
    const char* onPath = R"PY(
import json, sys
import xml.etree.ElementTree as ET
ns = "{http://www.w3.org/2000/svg}"
print(json.dumps({"run": "".join(ET.parse(sys.argv[1]).getroot().find(".//" + ns + "textPath").itertext())}))
)PY";
    QTemporaryDir dir;
    for (const Pelor::Test::Svg::CharacterRow& row : Pelor::Test::Svg::characterRows()) {
        SCOPED_TRACE(row.label);
        const Pelor::Test::Svg::Loaded texts = Pelor::Test::Svg::loadDocument(QByteArray(
            "<svg width='200' height='100'><defs><path id='p' d='M 10 60 L 190 60'/></defs>"
            "<text id='words' x='10' y='20' font-family='Liberation Sans' font-size='12'>x</text>"
            "<text id='curve' font-family='Liberation Sans' font-size='12'><textPath xlink:href='#p'>y</textPath>"
            "</text></svg>"));
        ASSERT_TRUE(texts.document) << texts.error.toStdString();
        ASSERT_EQ(texts.document->Root()->Children().size(), 2u);
        auto& curve = static_cast<TextOnPathLayer&>(*texts.document->Root()->Children().front());
        auto& words = static_cast<TextLayer&>(*texts.document->Root()->Children().back());
        ASSERT_EQ(curve.Name(), QStringLiteral("curve"));
        ASSERT_EQ(words.Name(), QStringLiteral("words"));
        curve.GetDataRW()->text = row.text;
        words.GetDataRW()->document->setPlainText(row.text);
        QStringList warnings;
        const QByteArray bytes = savedSvg(texts.document, &warnings);
        // The words with the indentation of a run written without attributes.
        EXPECT_TRUE(Pelor::Test::Svg::judgedSvg(bytes, dir, onPath).value("run").toString().contains(row.expected))
            << bytes.toStdString();
        QStringList lines;
        for (const char* layer : {"curve", "words"}) // in sorted order
            if (row.replaced)
                lines << QStringLiteral("the text of layer '%1' is saved with %2 as U+FFFD%3")
                             .arg(QLatin1String(layer),
                                  row.replaced == 1 ? QStringLiteral("1 character")
                                                    : QStringLiteral("%1 characters").arg(row.replaced),
                                  Pelor::Test::Svg::charactersReplacedWhy());
        warnings.sort();
        EXPECT_EQ(warnings, lines) << warnings.join('\n').toStdString();
    }
}

// The same rows as the font family of both layers: Python's parser reads
// the family of the text on the path and of the text layer's words (the
// innermost that names one) as it was
// or with U+FFFD in place of each character XML 1.0 cannot hold, and the
// save tells each family it holds so in one line naming its layer (it was
// told in none).
TEST(SvgTextWriter, EveryCharacterOfAFontFamilyComesBackOrIsTold)
{
    PELOR_REQUIRE_TOOL("xmllint", "libxml2-utils");
    PELOR_REQUIRE_TOOL("python3", "python3");
    Pelor::Test::widgetApplication();
    const char* families = R"PY(
import json, sys
import xml.etree.ElementTree as ET
ns = "{http://www.w3.org/2000/svg}"
root = ET.parse(sys.argv[1]).getroot()
def family(layer):
    text = root.find(".//" + ns + "text[@id='" + layer + "']")
    return [e.get("font-family") for e in text.iter() if e.get("font-family") is not None][-1]
print(json.dumps({"curve": family("curve"), "words": family("words")}))
)PY";
    QTemporaryDir dir;
    for (const Pelor::Test::Svg::CharacterRow& row : Pelor::Test::Svg::characterRows()) {
        SCOPED_TRACE(row.label);
        const Pelor::Test::Svg::Loaded texts = Pelor::Test::Svg::loadDocument(QByteArray(
            "<svg width='200' height='100'><defs><path id='p' d='M 10 60 L 190 60'/></defs>"
            "<text id='words' x='10' y='20' font-family='Liberation Sans' font-size='12'>x</text>"
            "<text id='curve' font-family='Liberation Sans' font-size='12'><textPath xlink:href='#p'>y</textPath>"
            "</text></svg>"));
        ASSERT_TRUE(texts.document) << texts.error.toStdString();
        ASSERT_EQ(texts.document->Root()->Children().size(), 2u);
        auto& curve = static_cast<TextOnPathLayer&>(*texts.document->Root()->Children().front());
        auto& words = static_cast<TextLayer&>(*texts.document->Root()->Children().back());
        const QString family = QStringLiteral("F") + row.text;
        curve.GetDataRW()->fontFamily = family;
        QTextCursor all(words.GetDataRW()->document);
        all.select(QTextCursor::Document);
        QTextCharFormat format;
        format.setFontFamily(family);
        all.mergeCharFormat(format);
        QStringList warnings;
        const QByteArray bytes = savedSvg(texts.document, &warnings);
        const QJsonObject read = Pelor::Test::Svg::judgedSvg(bytes, dir, families);
        QStringList lines;
        for (const char* layer : {"curve", "words"}) { // in sorted order
            EXPECT_EQ(read.value(QLatin1String(layer)).toString(), QStringLiteral("F") + row.expected)
                << layer << ": " << bytes.toStdString();
            if (row.replaced)
                lines << QStringLiteral("the font family '%1' of layer '%2' is saved as '%3'%4")
                             .arg(QStringLiteral("F") + row.shown, QLatin1String(layer),
                                  QStringLiteral("F") + row.expected, Pelor::Test::Svg::charactersReplacedWhy());
        }
        warnings.sort();
        EXPECT_EQ(warnings, lines) << warnings.join('\n').toStdString();
    }
}

} // namespace
} // namespace SvgTextTestFile
