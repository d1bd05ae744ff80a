// The geometry pass and the size step of a load: extents of shapes and
// paths through their transforms, document sizes and scales from viewBox,
// width and height, encodings, files without an "svg" element, sizes the
// library refuses, and the format's probe and constants.

#include "fileformat/svg/FileFormatSVG.h"
#include "fileformat/svg/SvgStyle.h"

#include "fileformat/core/FileFormatError.h"
#include "tests/fileformat/svg/SvgTestSupport.h"

#include <QBuffer>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <cmath>

namespace SvgLoadTestFile {

namespace {

using namespace Pelor::Document::FileFormat;
using Pelor::DAffineTransform;
using Pelor::DPoint;
using Pelor::DRect;
using Pelor::Test::Svg::buildTree;
using Pelor::Test::Svg::InMemory;

DRect bounds(const QByteArray& body)
{
    InMemory m("<svg>" + body + "</svg>");
    const SvgNodeData::ptr root = buildTree(m);
    DRect box(0, 0, 0, 0);
    m.file->CollectBounds(root.get(), box);
    return box;
}

TEST(SvgGeometry, ExtentOfShapesAndPathEndPoints)
{
    struct Case {
        const char* body;
        DRect expected;
    };
    const Case cases[] = {
        {"<rect x='10' y='20' width='30' height='40'/>", {10, 20, 40, 60}},
        {"<circle cx='50' cy='50' r='10'/>", {40, 40, 60, 60}},
        {"<ellipse cx='50' cy='50' rx='20' ry='10'/>", {30, 40, 70, 60}},
        {"<g transform='translate(100, 0)'><rect x='10' y='20' width='30' height='40'/></g>", {110, 20, 140, 60}},
        {"<path d='M10 10 C 0 100 100 100 90 10'/>", {10, 10, 90, 10}},
        {"<line x1='0' y1='5' x2='10' y2='5'/><rect x='1' y='2' width='3' height='4'/>", {1, 2, 4, 6}},
        {"<text x='5' y='5'>t</text><image x='1' y='1' width='9' height='9'/><g/>", {0, 0, 0, 0}},
        {"<rect width='30' height='40'/>", {30, 40, 30, 40}},
        {"<polygon points='1,2 5,9 3'/>", {1, 2, 5, 9}},
        {"<rect x='50%' y='10' width='10' height='10'/>", {50, 10, 60, 20}},
        // Boxes with an axis that nothing sets add nothing.
        {"<line x1='3' x2='9'/><circle r='5'/><rect width='7'/><path d=''/>", {0, 0, 0, 0}},
        {"<line x1='3' x2='9'/><rect x='1' y='1' width='1' height='1'/>", {1, 1, 2, 2}},
        {"<g transform='rotate(90)'><rect width='10' height='20'/></g>", {-20, 10, -20, 10}},
    };
    for (const Case& c : cases) {
        const DRect box = bounds(c.body);
        EXPECT_NEAR(box.left, c.expected.left, 1e-9) << c.body;
        EXPECT_NEAR(box.top, c.expected.top, 1e-9) << c.body;
        EXPECT_NEAR(box.right, c.expected.right, 1e-9) << c.body;
        EXPECT_NEAR(box.bottom, c.expected.bottom, 1e-9) << c.body;
    }
}

struct SizeCase {
    const char* attributes;
    const char* body;
    unsigned width, height;
    double scale;
    DPoint origin; // where the root maps (0, 0)
};

TEST(SvgLoadSize, DocumentSizeAndScaleFromViewBoxWidthAndHeight)
{
    const SizeCase cases[] = {
        {"viewBox='0 0 100 50' width='200' height='200'", "", 200, 100, 2, {0, 0}},
        {"viewBox='0 0 100 100' width='200'", "", 100, 100, 1, {0, 0}},
        {"viewBox='0 0 100 100' width='50'", "", 50, 50, 0.5, {0, 0}},
        {"viewBox='0,0,300,200'", "", 300, 200, 1, {0, 0}},
        // SVG's number list: numbers run together where a sign starts one.
        {"viewBox='10-20 300 2e2'", "", 300, 200, 1, {-10, 20}},
        {"width='640' height='480'", "<rect x='-5' width='10' height='10'/>", 640, 480, 1, {0, 0}},
        {"", "<rect x='10.4' y='20' width='80.2' height='20'/>", 80, 20, 1, {-10.4, -20}},
        {"viewBox='0 0 100'", "<rect x='10' y='20' width='30' height='40'/>", 30, 40, 1, {-10, -20}},
        {"width='2in' height='10%'", "<rect x='0' y='0' width='100' height='500'/>", 192, 50, 1, {0, 0}},
        {"viewBox='10 20 100 100' width='100mm' height='100mm'", "", 378, 378, 3.78, {-37.8, -75.6}},
        // A view box whose aspect leaves less than a pixel on a side at the
        // scale that fits it: the side takes the given size (one pixel
        // without one) and the content is centred on it, as rsvg-convert
        // draws it (1 x 200, the 0.75 pixels of red at rows 99 and 100).
        {"viewBox='0 0 200 150' width='1' height='200'", "", 1, 200, 0.005, {0, 99.625}},
        {"viewBox='0 0 200 150' width='1'", "", 1, 1, 0.005, {0, 0.125}},
        // Stretched to the given size, or covering it and cut by the
        // alignment: the document is the given size (widths take the mean
        // of the two scales).
        {"viewBox='0 0 100 50' width='200' height='200' preserveAspectRatio='none'", "", 200, 200, std::sqrt(8.0),
         {0, 0}},
        {"viewBox='0 0 100 50' width='200' height='200' preserveAspectRatio='xMaxYMax slice'", "", 200, 200, 4,
         {-200, 0}},
        {"viewBox='10 20 100 50' width='200' height='200' preserveAspectRatio=' defer xMinYMid  slice'", "", 200, 200,
         4, {-40, -80}},
        // Ems and exes of the root's own font size (16 pixels unless given).
        {"font-size='20' width='3em' height='2em'", "", 60, 40, 1, {0, 0}},
        {"width='4em' height='2ex'", "", 64, 16, 1, {0, 0}},
        // A view box far beyond the image limits that the size brings down.
        {"viewBox='0 0 1099511627776 1099511627776' width='64' height='64'", "", 64, 64, 1.0 / 17179869184.0,
         {0, 0}},
    };
    for (const SizeCase& c : cases) {
        InMemory m(QByteArray("<svg ") + c.attributes + ">" + c.body + "</svg>");
        try {
            m.file->Parse();
        } catch (const FileFormatError& e) {
            ADD_FAILURE() << c.attributes << ": " << e.m_message.toStdString();
            continue;
        }
        EXPECT_EQ(m.file->width, c.width) << c.attributes;
        EXPECT_EQ(m.file->height, c.height) << c.attributes;
        EXPECT_NEAR(m.file->scale, c.scale, 1e-9 * c.scale) << c.attributes;
        const DPoint o = DAffineTransform::MapPoint(m.file->root->transform, {0, 0});
        EXPECT_NEAR(o.x, c.origin.x, 1e-9) << c.attributes;
        EXPECT_NEAR(o.y, c.origin.y, 1e-9) << c.attributes;
    }
}

// The rest of the refusal of a picture past the image limits, after its size.
#define SVG_PAST_THE_LIMITS                                                                                        \
    " pixels is larger than the program opens: at most 300,000 pixels a side and 1,073,741,824 pixels (1,024 "  \
    "megapixels) in all."

// Each refusal names the size and what is wrong with it; sizes past the
// image limits are told in the limit's words, as every reader tells them.
TEST(SvgLoadSize, SizesThatCannotMakeADocumentAreReadErrors)
{
    const std::pair<const char*, const char*> cases[] = {
        {"viewBox='0 0 -100 50'", "Read error! (the root's viewBox has a width of -100; it must be a positive number)"},
        {"viewBox='0 0 0 50' width='10' height='10'",
         "Read error! (the root's viewBox has a width of 0; it must be a positive number)"},
        // No view box, and no geometry.
        {"viewBox='0 0 nan 50'", "Read error! (the document comes to 0 x 0 pixels, not a whole pixel on a side)"},
        {"viewBox='0 0 inf 50'", "Read error! (the document comes to 0 x 0 pixels, not a whole pixel on a side)"},
        {"viewBox='0 0 1e300 1e300'", "Read error! (the document comes to 1e+300 x 1e+300 pixels, past any picture)"},
        {"viewBox='0 0 400000 10'", "The image of 400,000 \u00d7 10" SVG_PAST_THE_LIMITS},
        {"width='0' height='10'", "Read error! (the root's width comes to 0 pixels; a side takes at least one)"},
        {"width='-5' height='10'", "Read error! (the root's width comes to -5 pixels; a side takes at least one)"},
        // Lengths that do not read come to 0.
        {"width='1e999' height='10'", "Read error! (the root's width comes to 0 pixels; a side takes at least one)"},
        {"width='300001' height='10'", "The image of 300,001 \u00d7 10" SVG_PAST_THE_LIMITS},
        {"width='40000' height='40000'", "The image of 40,000 \u00d7 40,000" SVG_PAST_THE_LIMITS},
        {"width='auto' height='10'", "Read error! (the root's width comes to 0 pixels; a side takes at least one)"},
        {"", "Read error! (the document comes to 0 x 0 pixels, not a whole pixel on a side)"},
        {"viewBox='0 0 0.4 0.4' width='10' height='10'",
         "Read error! (the root's viewBox of 0.4 x 0.4 has less than one whole user unit on a side)"},
    };
    for (const auto& [attributes, refusal] : cases) {
        InMemory m(QByteArray("<svg ") + attributes + "><text>only text</text></svg>");
        try {
            m.file->Parse();
            ADD_FAILURE() << attributes << " parsed: " << m.file->width << " x " << m.file->height;
        } catch (const FileFormatError& e) {
            EXPECT_EQ(e.m_message.toStdString(), refusal) << attributes;
        }
    }
}

TEST(SvgLoadSize, EncodingsAndTheSvgElement)
{
    struct Case {
        QByteArray doc;
        const char* error; // null: parses
        int encoding;
    };
    const Case cases[] = {
        {"<?xml version='1.0' encoding='utf-8'?><svg width='1' height='1'/>", nullptr, 1},
        {"<?xml version='1.0' encoding='ISO-8859-1'?><svg width='1' height='1'/>", nullptr, 0},
        {"<?xml version='1.0'?><svg width='1' height='1'/>", nullptr, 1},
        {"<?xml version='1.0' encoding='UTF8'?><svg width='1' height='1'/>", "Unsupported encoding: UTF8", 1},
        {"<?xml version='1.0' encoding='latin1'?><svg width='1' height='1'/>", "Unsupported encoding: latin1", 1},
        {"<?xml version='1.0'?><html/>", "Missing 'svg' section!", 1},
        {"<svg display='none' width='1' height='1'/>", "Read error! (the root element makes no record)", 1},
    };
    for (const Case& c : cases) {
        InMemory m(c.doc);
        try {
            m.file->Parse();
            EXPECT_EQ(c.error, nullptr) << c.doc.toStdString();
            EXPECT_EQ(m.file->encoding, c.encoding) << c.doc.toStdString();
        } catch (const FileFormatError& e) {
            EXPECT_EQ(e.m_message.toStdString(), c.error ? c.error : "(parses)") << c.doc.toStdString();
        }
    }
}

TEST(SvgFormat, ProbeFindsAnSvgRootElement)
{
    FileFormatSVG svg;
    EXPECT_FALSE(svg.Probe(nullptr));
    EXPECT_TRUE(svg.m_error.isEmpty());
    struct Case {
        QByteArray bytes;
        bool svg;
        // What the refusal names after "Bad File Format"; the rest of a
        // cause that starts with "the XML breaks off" is Qt's XML reader's.
        const char* cause = "";
    };
    QByteArray png;
    {
        QBuffer b(&png);
        b.open(QIODevice::WriteOnly);
        QImage(4, 4, QImage::Format_RGB32).save(&b, "PNG");
    }
    const Case cases[] = {
        {"<svg/>", true},
        {"\xEF\xBB\xBF<?xml version='1.0'?>\n<!-- c -->\n<!DOCTYPE svg PUBLIC '-//W3C//DTD SVG 1.1//EN' "
         "'http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd'>\n<?pi x?>\n<svg xmlns:x='y' x:a='1'/>",
         true},
        // The root's name by XML's namespaces, as rsvg-convert reads it: a
        // prefix bound to SVG's namespace is SVG's root (this row was refused
        // as "the first element is <svg:svg>, not <svg>"), an empty default
        // namespace is none; another namespace or an unbound prefix is no SVG
        // root (rsvg-convert: "XML does not have <svg> root", "Namespace
        // prefix x on svg is not defined"), nor is a name with blanks about
        // it ("not a valid URI").
        {"<svg:svg xmlns:svg='http://www.w3.org/2000/svg'/>", true},
        {"<s:svg xmlns:s=' http://www.w3.org/2000/svg '/>", false,
         " (the first element <s:svg> is in the namespace \" http://www.w3.org/2000/svg \", not SVG's)"},
        {"<svg xmlns=''/>", true},
        {"<svg xmlns='http://example.org/other'/>", false,
         " (the first element <svg> is in the namespace \"http://example.org/other\", not SVG's)"},
        {"<s:svg xmlns:s='http://example.org/other'/>", false,
         " (the first element <s:svg> is in the namespace \"http://example.org/other\", not SVG's)"},
        {"<x:svg/>", false, " (the first element <x:svg> has a prefix that names no namespace)"},
        {"<x:html xmlns:x='http://www.w3.org/2000/svg'/>", false, " (the first element is <x:html>, not <svg>)"},
        {"<html><svg/></html>", false, " (the first element is <html>, not <svg>)"},
        {"<?xml version='1.0'?>", false, " (the XML breaks off before an <svg> element, at line 1, column 21: "},
        {png, false, " (the XML breaks off before an <svg> element, at line 1, column "},
        {"", false, " (the XML breaks off before an <svg> element, at line 1, column 0: "},
        {"text before <svg/>", false, " (the XML breaks off before an <svg> element, at line 1, column 1: "},
        // gzip's file of a 2 x 2 <svg> (SVGZ), which rsvg-convert draws; it
        // was told as XML that breaks off at its first byte.
        {QByteArray("\x1F\x8B\x08\x00\x00\x00\x00\x00\x02\x03\xB3\x29\x2E\x4B\x57\xA8\xC8\xCD\xC9\x2B\xB6\x55"
                    "\xCA\x28\x29\x29\xB0\xD2\xD7\x2F\x2F\x2F\xD7\x2B\x37\xD6\xCB\x2F\x4A\xD7\x37\x32\x30\x30"
                    "\xD0\x07\xAA\x50\x52\x28\xCF\x4C\x29\xC9\xB0\x55\x32\x52\x52\xC8\x48\xCD\x4C\xCF\x28\x01"
                    "\x31\xF5\xED\x00\xCD\xD3\x27\xDF\x3E\x00\x00\x00",
                    78),
         false, " (the file is gzip-compressed, as an SVGZ file is, which the SVG reader does not read)"},
    };
    for (const Case& c : cases) {
        QByteArray bytes = c.bytes;
        QBuffer device(&bytes);
        EXPECT_EQ(svg.Probe(&device), c.svg) << c.bytes.left(40).toStdString();
        if (!c.svg) {
            EXPECT_TRUE(svg.m_error.startsWith(QLatin1String("Bad File Format") + QLatin1String(c.cause)))
                << svg.m_error.toStdString();
        }
    }
    // An open device is not opened again.
    QByteArray bytes("<svg/>");
    QBuffer open(&bytes);
    ASSERT_TRUE(open.open(QIODevice::ReadOnly));
    const QIODevice::OpenMode mode = open.openMode();
    EXPECT_TRUE(svg.Probe(&open));
    EXPECT_EQ(open.openMode(), mode);
    QFile missing(QStringLiteral("/nonexistent/a.svg"));
    EXPECT_FALSE(svg.Probe(&missing));
    EXPECT_EQ(svg.m_error, QStringLiteral("Can not open file"));
}

// Qt's XML reader, which the probe runs up to the first element, compares
// each attribute of a tag and each attribute an attribute-list declaration
// defines with every one before it: 80,000 such definitions in a 1.7 MB
// file kept it 19 s, a first element of 40,000 attributes 4 s. The probe
// counts them first and refuses past 2,048 attributes of the first element
// or 8,192 words of the attribute lists; quoted "=" and entities (which Qt
// takes in linear time) do not count; the count reaches past the first
// bytes it peeks and into a UTF-16 file.
TEST(SvgFormat, ProbeRefusesAStartQtsReaderWouldTakeMinutesOver)
{
    FileFormatSVG svg;
    const auto root = [](int attributes) {
        QByteArray r = "<svg xmlns='http://www.w3.org/2000/svg'";
        for (int i = 1; i < attributes; ++i)
            r += " a" + QByteArray::number(i) + "='1'";
        return r + "/>";
    };
    const auto lists = [](int definitions) {
        QByteArray d = "<!DOCTYPE svg [<!ATTLIST rect";
        for (int i = 0; i < definitions; ++i)
            d += " a" + QByteArray::number(i) + " CDATA #IMPLIED";
        return d + ">]>";
    };
    QByteArray entities = "<!DOCTYPE svg [";
    for (int i = 0; i < 20000; ++i)
        entities += "<!ENTITY e" + QByteArray::number(i) + " 'v'>";
    entities += "]>";
    const QByteArray farOn = "<!-- " + QByteArray(100000, 'c') + " -->";
    const char* tooMany = " (its first element holds more than 2,048 attributes, more than the reader takes)";
    const char* tooLong = " (the internal subset of its document type defines more than 8,192 words in its "
                          "attribute-list declarations, more than the reader takes)";
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* cause; // null: read as SVG
    };
    const Case cases[] = {
        {"2,048 attributes", root(2048), nullptr},
        {"2,049 attributes", root(2049), tooMany},
        {"quoted equals signs", "<svg a='" + QByteArray(5000, '=') + "' b=\"" + QByteArray(5000, '=') + "\"/>", nullptr},
        {"8,191 words of attribute lists", lists(2730) + "<svg/>", nullptr},
        {"8,194 words of attribute lists", lists(2731) + "<svg/>", tooLong},
        {"20,000 entities", entities + "<svg/>", nullptr},
        {"past the first bytes", farOn + root(2049), tooMany},
        {"a long start, a small element", farOn + root(3), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool utf16 : {false, true}) {
            QByteArray bytes = c.bytes;
            if (utf16) {
                const QString text = QString::fromUtf8(c.bytes);
                bytes = QByteArray("\xFF\xFE", 2) +
                        QByteArray(reinterpret_cast<const char*>(text.utf16()), int(text.size()) * 2);
            }
            QBuffer device(&bytes);
            EXPECT_EQ(svg.Probe(&device), c.cause == nullptr) << svg.m_error.toStdString();
            if (c.cause) {
                EXPECT_EQ(svg.m_error, QLatin1String("Bad File Format") + QLatin1String(c.cause));
            }
        }
    }
}

TEST(SvgFormat, Constants)
{
    FileFormatSVG svg;
    EXPECT_STREQ(svg.Extension(), "svg");
    EXPECT_STREQ(svg.FilterText(), "Scalable Vector Graphics (*.svg)");
    EXPECT_EQ(svg.Capabilities(), 0xC7);
    EXPECT_EQ(svg.FormatId(), 9);
    EXPECT_EQ(svg.MaxDimension(), 4294967295u);
    for (const auto& [in, out] : std::vector<std::pair<int, int>>{{1, 1}, {2, 2}, {3, 2}, {4, 2}, {0, 2}})
        EXPECT_EQ(svg.ChooseColorModel(in), out);
    for (const auto& [in, out] : std::vector<std::pair<int, int>>{{-1, -1}, {-2, -2}, {-3, -2}})
        EXPECT_EQ(svg.ChooseDepth(in), out);
    EXPECT_EQ(svg.ChooseChannels(0x2002).bits(), 0x2002u);
    EXPECT_EQ(svg.ChooseChannels(0x2).bits(), 0x2002u);
    EXPECT_EQ(svg.ChooseChannels(0x1E0).bits(), 0x201Cu);
    EXPECT_EQ(svg.ChooseChannels(0x201C).bits(), 0x201Cu);
    EXPECT_FALSE(svg.LoadMetaInfo(nullptr, {}));
    EXPECT_TRUE(svg.GetThumbnailSizes(nullptr).isEmpty());
}

} // namespace

} // namespace SvgLoadTestFile
