// Crafted and damaged SVG files: one table of hostile inputs, each ending
// cleanly (a read error, or a file read without what cannot be drawn),
// through the parse step and through the format's entry points; and every
// file of librsvg's test suite (its crash and render-crash files among
// them) read without a crash.

#include "fileformat/svg/FileFormatSVG.h"
#include "fileformat/svg/SvgPathData.h"
#include "fileformat/svg/SvgStyle.h"

#include "fileformat/core/FileFormatError.h"
#include "tests/common/TestSupport.h"
#include "tests/fileformat/svg/SvgDocumentSupport.h"
#include "tests/fileformat/svg/SvgTestSupport.h"

#include <QBuffer>
#include <QFile>

#include <gtest/gtest.h>

namespace SvgHostileTestFile {

namespace {

using namespace Pelor::Document::FileFormat;
using Pelor::DAffineTransform;
using Pelor::DPoint;
using Pelor::DRect;
using Pelor::Test::Svg::findRecord;
using Pelor::Test::Svg::InMemory;

// Joins n copies of the piece. The space is reserved once, so 100000 copies of "<g>" fill one
// block of 300000 bytes instead of growing step by step; with n at 0 the result is empty.
QByteArray repeated(const QByteArray& piece, int n)
{
    QByteArray out;
    out.reserve(piece.size() * n);
    for (int i = 0; i < n; ++i)
        out += piece;
    return out;
}

// A file of a few kilobytes that stands for a huge tree: each of the twelve groups holds ten uses
// of the level below, so the one use of a12 at the end asks for 10^12 copies of the path a0. Parse
// has to refuse it by counting while it expands, since neither the file's size nor its nesting as
// written gives it away.
QByteArray useBomb()
{
    QByteArray bomb = "<svg><defs><path id='a0' d='M0 0 L1 1'/>";
    // Level i names only level i - 1, so no reference leads back: the first pass writes group a1
    // with ten uses of the path a0, the last writes a12 with ten uses of a11. This case is about
    // the amount of copies, not about loops, which have rows of their own.
    for (int i = 1; i <= 12; ++i) {
        bomb += "<g id='a" + QByteArray::number(i) + "'>";
        bomb += repeated("<use href='#a" + QByteArray::number(i - 1) + "'/>", 10);
        bomb += "</g>";
    }
    return bomb + "</defs><use href='#a12'/></svg>";
}

// One row of the table. The label goes into each failure message, as all rows share one test body.
struct HostileCase {
    const char* what;
    QByteArray file;
    bool parses; // else "Read error! (...)" naming its cause, or the limit sentence
    // Looks into the parsed file for what the outcome alone does not show. It may be left empty,
    // and it runs only for a row that is expected to parse and does.
    std::function<void(SvgFileStruct&)> check;
};

// Takes each row through three readers: Parse alone, the layered load and the flat load. The row
// fixes the outcome of Parse; the two loads are then held against that outcome and against each
// other.
TEST(SvgHostile, EveryCraftedFileEndsCleanly)
{
    const HostileCase cases[] = {
        {"a hundred thousand nested groups", "<svg>" + repeated("<g>", 100000) + repeated("</g>", 100000) + "</svg>",
         false, {}},
        {"a use bomb", useBomb(), false, {}},
        {"a use that contains itself", "<svg><g id='a'><rect x='0' y='0' width='5' height='5'/><use href='#a'/></g></svg>", true,
         [](SvgFileStruct& f) { EXPECT_EQ(f.width, 5u); }},
        {"uses that name each other", "<svg><g id='a'><use href='#b'/></g><g id='b'><use href='#a'/></g>"
                                      "<rect x='0' y='0' width='3' height='4'/></svg>",
         true, {}},
        {"gradients that name each other", "<svg><defs><linearGradient id='a' href='#b'/>"
                                           "<linearGradient id='b' href='#a'/></defs><rect x='0' y='0' width='1' height='1'/></svg>",
         true, [](SvgFileStruct& f) { EXPECT_TRUE(f.ResolveHref("a")); }},
        {"end of data inside an element", "<svg width='10' height='10'><g><rect x='1'", false, {}},
        {"end of data inside an attribute", "<svg width='10", false, {}},
        {"a malformed number in a path", "<svg><path d='M0 0 L10 x 20'/></svg>", false, {}},
        {"a megabyte of path letters", "<svg><path d='M0 0 L" + QByteArray(1 << 20, 'x') + "'/></svg>", false, {}},
        // The data of one path never refuses the document: the path is
        // drawn up to its fault, and the load notes the damage.
        {"numbers after a close", "<svg><path d='M0 0 L1 1 Z 5 5 5 5'/></svg>", true,
         [](SvgFileStruct& f) {
             // The root gives no size, so the width follows from what is drawn: 0 to 1 for the
             // line up to the close. Had the stray fives been drawn too, it would come out larger.
             EXPECT_EQ(f.width, 1u);
             // Two points as written and one that the close adds; the numbers after Z add none.
             EXPECT_EQ(f.layerRoot->children.at(0)->shapes->paths->front()->points().size(), 3u);
             // One note for the path, although four numbers are left over.
             EXPECT_EQ(f.m_damage.size(), 1);
         }},
        {"a zero-radius arc", "<svg><path d='M0 0 A0 0 0 0 1 20 10'/></svg>", true,
         [](SvgFileStruct& f) {
             // An ASSERT inside a check leaves only the lambda, so the other rows still run.
             const SvgNodeData* path = findRecord(f.root.get(), "path");
             ASSERT_TRUE(path);
             // Parses the attribute again to see the commands themselves: an arc with a zero
             // radius is a straight line to its end point, so the list is the move and an 'L' to
             // (20, 10), which also gives the width of 20.
             const QVariantList d = f.ParsePathData(GetAttribute(path, "d")).toList();
             ASSERT_EQ(d.size(), 2);
             EXPECT_EQ(ToCommand(d[1]).type, 'L');
             EXPECT_EQ(f.width, 20u);
         }},
        {"a zero-length arc", "<svg><path d='M3 3 A5 5 0 1 1 3 3 L13 13'/></svg>", true,
         [](SvgFileStruct& f) { EXPECT_EQ(f.width, 10u); }},
        {"a negative view box", "<svg viewBox='0 0 -10 -10'/>", false, {}},
        {"a view box that is not a number counts as none", "<svg viewBox='0 0 nan 10' width='5' height='5'/>", true,
         [](SvgFileStruct& f) { EXPECT_EQ(f.width, 5u); }},
        {"an infinite view box", "<svg viewBox='0 0 1e999 10'/>", false, {}},
        {"a terapixel view box", "<svg viewBox='0 0 1000000 1000000'/>", false, {}},
        {"a huge transform", "<svg><rect width='1' height='1' transform='scale(1e308) scale(1e308)'/></svg>", false,
         {}},
        {"escaped names", "<svg width='1' height='1'><g id='&lt;&amp;&quot;'/></svg>", true,
         [](SvgFileStruct& f) { EXPECT_EQ(f.root->children.at(0)->id, QByteArray("<&\"")); }},
        {"an unterminated style sheet", "<svg width='1' height='1'><style>.a{fill:red</style><g class='a'/></svg>",
         true, {}},
        // Layer descriptions.
        {"drawing before the first move", "<svg width='9' height='9'><path d='L 5 5'/></svg>", true,
         [](SvgFileStruct& f) {
             // The shape's layer is still made, only without a path, as no move gave the line a
             // starting point.
             EXPECT_TRUE(f.layerRoot->children.at(0)->shapes->paths->empty());
             EXPECT_EQ(f.m_damage.size(), 1);
         }},
        // After a close the next subpath starts where the closed one did.
        {"drawing after a close", "<svg width='9' height='9'><path d='M0 0 L 9 0 Z L 5 5'/></svg>", true,
         [](SvgFileStruct& f) { EXPECT_EQ(f.layerRoot->children.at(0)->shapes->paths->front()->points().size(), 5u); }},
        {"a stroke a billion pixels wide", "<svg width='9' height='9'><rect width='5' height='5' stroke='red' "
                                           "stroke-width='1e9'/></svg>",
         true, [](SvgFileStruct& f) { EXPECT_LE(f.layerRoot->children.at(0)->shapes->stroke.width, 1 << 18); }},
        {"opacities that are not numbers", "<svg width='9' height='9'><g opacity='nan'><rect width='5' height='5' "
                                           "fill-opacity='inf' stroke-opacity='-3'/></g></svg>",
         true, [](SvgFileStruct& f) {
             // The group's opacity is a fraction, those of fill and stroke are percentages: "nan"
             // leaves the group at 1.0, "inf" ends at 100 and -3 at 0.
             const SVGLayerStruct& g = *f.layerRoot->children.at(0);
             EXPECT_EQ(g.opacity, 1.0);
             EXPECT_EQ(g.children.at(0)->shapes->fill.opacity, 100);
             EXPECT_EQ(g.children.at(0)->shapes->stroke.opacity, 0);
         }},
        {"a gradient beyond the finite numbers", "<svg width='9' height='9'><linearGradient id='g' "
                                                 "gradientTransform='scale(1e300)'><stop stop-color='red'/><stop "
                                                 "offset='1' stop-color='blue'/></linearGradient>"
                                                 "<rect width='5' height='5' fill='url(#g)'/></svg>",
         true, [](SvgFileStruct& f) { EXPECT_EQ(f.layerRoot->children.at(0)->shapes->fill.mode, 1); }},
        {"a gradient that names itself", "<svg width='9' height='9'><defs><linearGradient id='g' href='#g'/></defs>"
                                         "<rect width='5' height='5' fill='url(#g)'/></svg>",
         true, [](SvgFileStruct& f) { EXPECT_EQ(f.layerRoot->children.at(0)->shapes->fill.mode, 0); }},
        {"base64 image data cut short", "<svg width='9' height='9'><rect width='1' height='1'/><image "
                                        "href='data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAA'/></svg>",
         true, [](SvgFileStruct& f) { EXPECT_EQ(f.layerRoot->children.size(), 1u); }},
        {"base64 image data of another format", "<svg width='9' height='9'><rect width='1' height='1'/><image "
                                                "href='data:image/gif;base64,R0lGODlhAQABAAAAACw='/></svg>",
         true, [](SvgFileStruct& f) { EXPECT_EQ(f.layerRoot->children.size(), 1u); }},
        {"a linked image read from memory", "<svg width='9' height='9'><rect width='1' height='1'/><image "
                                            "href='../../etc/passwd'/><image href='/dev/zero'/></svg>",
         true, [](SvgFileStruct& f) { EXPECT_EQ(f.layerRoot->children.size(), 1u); }},
        {"points without a pair", "<svg width='9' height='9'><polygon points='1'/><rect width='1' height='1'/></svg>",
         true, [](SvgFileStruct& f) { EXPECT_EQ(f.layerRoot->children.size(), 1u); }},
        {"two hundred nested groups around one shape",
         "<svg width='9' height='9'>" + repeated("<g>", 200) + "<rect width='1' height='1'/>" + repeated("</g>", 200) +
             "</svg>",
         true, [](SvgFileStruct& f) { EXPECT_EQ(f.layerRoot->children.size(), 1u); }},
    };
    for (const HostileCase& c : cases) {
        // A new reader for each row, so that definitions and damage notes of one file cannot show
        // up in the next.
        InMemory m(c.file);
        try {
            m.file->Parse();
            // Reached only when Parse returns; a refusal jumps to the handler below and skips the
            // row's check as well.
            EXPECT_TRUE(c.parses) << c.what << ": parsed";
            // Calling an empty std::function would throw std::bad_function_call, which the handler
            // below does not catch.
            if (c.parses && c.check)
                c.check(*m.file);
        } catch (const FileFormatError& e) {
            EXPECT_FALSE(c.parses) << c.what << ": " << e.m_message.toStdString();
            // The refusal names its cause: never the bare words.
            const bool named = (e.m_message.startsWith(QLatin1String("Read error! (")) &&
                                e.m_message.endsWith(QLatin1Char(')'))) ||
                               e.m_message.startsWith(QLatin1String("The image of "));
            // Holds for an unexpected refusal too, so a row that should have parsed still shows
            // whether its message names a cause.
            EXPECT_TRUE(named) << c.what << ": " << e.m_message.toStdString();
        }
        // The flat load gives the composite at the size of the document the
        // layered load makes (a file without layers makes none), or reports
        // failure and keeps the caller's data.
        QByteArray bytes = c.file;
        // loadDocument reads from a copy of its own, which leaves these bytes as they are for the
        // flat load.
        const Pelor::Test::Svg::Loaded layered = Pelor::Test::Svg::loadDocument(bytes);
        // Checked in one direction only: a refused file must not give a document, but a file that
        // parses may give none.
        EXPECT_TRUE(c.parses || !layered.document) << c.what;
        QBuffer device(&bytes);
        FileFormatSVG svg;
        // Starts empty for each row, so a width of 0 after a failed load shows that nothing was
        // written into it.
        Pelor::DataStorage::PixelPlane plane;
        Pelor::CMM::cProfile::ptr_t profile;
        Pelor::Document::MetaData::ptr noMetadata;
        const bool loaded = svg.LoadPlane(&device, plane, profile, noMetadata, nullptr, nullptr);
        EXPECT_EQ(loaded, bool(layered.document)) << c.what;
        // Both are asked for because the EXPECT above does not stop the test: if the two loads
        // disagree, the document may be null here.
        if (loaded && layered.document) {
            EXPECT_EQ(plane.size(), layered.document->Size()) << c.what;
        } else {
            EXPECT_FALSE(svg.m_error.isEmpty()) << c.what;
            EXPECT_EQ(plane.width(), 0) << c.what;
        }
    }
}

// Sets no outcome for the single file: most may parse or be refused, as long as a refusal is a
// FileFormatError. Only the SVG 1.1 reference files have to parse once the probe accepts them.
TEST(SvgHostile, LibrsvgTestFilesReadCleanly)
{
    const QStringList files = Pelor::Test::Svg::rsvgFixtures();
    // Has to come before the sweep: with no files the last expectation would compare 0 with 0 and
    // fail.
    PELOR_REQUIRE_RSVG_TESTS(files);
    int parsed = 0, refused = 0;
    QStringList unexpected;
    // With a step above 1 only some of the files are read, which is why the totals below come from
    // the counters and not from the list's size.
    for (int i = 0; i < files.size(); i += Pelor::Test::sweepStride(4)) {
        const QString& path = files[i];
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        FileFormatSVG svg;
        // What the probe turns down counts as refused and is not parsed, nor is it listed as
        // unexpected.
        if (!svg.Probe(&file)) {
            ++refused;
            continue;
        }
        SvgFileStruct parse(&file);
        try {
            parse.Parse();
            ++parsed;
        } catch (const FileFormatError& e) {
            ++refused;
            // paths-data-20-f holds path data with errors on purpose.
            if (path.contains(QLatin1String("/reftests/svg1.1/")) && !path.endsWith(QLatin1String("paths-data-20-f.svg")))
                unexpected << path + ": " + e.m_message;
        }
    }
    // The SVG 1.1 reference files are plain documents with their sizes.
    EXPECT_TRUE(unexpected.isEmpty()) << unexpected.join(QLatin1Char('\n')).toStdString();
    const int read = parsed + refused;
    // Keeps a reader that refuses everything from passing. More than half must parse: of 101 files
    // read, 101 / 2 is 50, so at least 51.
    EXPECT_GT(parsed, read / 2) << parsed << " of " << read << " parsed";
    // Printed on success too, so that a drop in the number of parsed files can be seen before it
    // fails the test.
    std::cout << parsed << " of " << read << " librsvg test files parsed, " << refused << " refused\n";
}

} // namespace

} // namespace SvgHostileTestFile
