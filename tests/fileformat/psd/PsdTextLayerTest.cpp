// Text layers saved as PSD: without editable layers they go out as the
// pixels they render (read back as raster layers of those pixels, a pixel
// layer to psd-tools); kept editable they carry the type-tool block, which
// psd-tools reads as a type layer (text, runs, fonts, transform) and our
// reader turns back into the same text layer rendering the same pixels, in
// PSD and PSB. A text document's paragraph runs, style runs and fonts as
// the type-tool block counts them; hand-made engine data with damaged or
// unsupported content. Text layers and fonts need the GUI application, so
// this runs apart from the other PSD tests.

#include "tests/common/TestApplication.h"
#include "tests/fileformat/psd/PsdTestSupport.h"

#include "document/DocumentData.h"
#include "document/core/DocPath.h"
#include "document/effects/BufferManager.h"
#include "document/layers/RasterLayer.h"
#include "document/layers/TextLayer.h"
#include "document/layers/TextOnPathLayer.h"
#include "fileformat/core/FontNames.h"
#include "fileformat/psd/PsdEngineData.h"
#include "fileformat/psd/PsdTextLayers.h"
#include "fileformat/psd/PsdTextRuns.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <cmath>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace PsdTextLayerTestFile {

namespace {

using Pelor::IPoint;
using Pelor::ISize;
using namespace Pelor::Document;
using Pelor::Test::Native::patternPlane;
using namespace Pelor::Test::Psd;

// The plane is a test pattern and the text document stays empty, so equal pixels after the round
// trip can come only from the plane the layer holds, not from drawing text again. The helper gets
// the layer, the colour type, the name, the offset and the plane it must find back.
TEST(PsdTextLayer, ATextLayerIsSavedAsItsPixels)
{
    Pelor::Test::widgetApplication();
    // The raw pointer is kept beside the owning one because the setters below belong to TextLayer,
    // while the save takes the layer as a Layer pointer.
    TextLayer* text = new TextLayer();
    Layer::ptr_t layer(text);
    TextLayer::sDataHolder::ptr_t data(new TextLayer::sDataHolder);
    data->plane = patternPlane(0x201C, -2, ISize(30, 12), 5);
    text->SetData(data);
    text->SetName(QStringLiteral("Words"));
    text->SetChannels(0x201C);
    text->SetOffset(IPoint(10, 20));
    // The box in psd-tools' expected line is the offset plus the plane's size: 10 + 30 = 40 to the
    // right and 20 + 12 = 32 to the bottom.
    expectOnePixelLayerBack({layer}, -2, QStringLiteral("Words"), IPoint(10, 20), *data->plane,
                            "Words pixel (10, 20, 40, 32)\n");
}

// Text on a path has no place in the format's type-tool block: a PSD save,
// direct or of the document through the native format, writes the pixels it
// renders and says so (the layer was left out without a word).
TEST(PsdTextLayer, TextOnAPathIsSavedAsItsPixelsAndTold)
{
    Pelor::Test::widgetApplication();
    DocumentData::ptr_t document(new DocumentData());
    document->SetChannels(0x201C);
    document->SetColorType(-1);
    document->SetSize(ISize(120, 60));
    // The raster layer under the text gives the save a layer that needs no conversion, so the
    // later listing shows that turning one layer into pixels leaves its neighbour and their order
    // alone.
    RasterLayer* raster = new RasterLayer();
    raster->SetName(QStringLiteral("Base"));
    raster->SetPlane(patternPlane(0x201C, -1, ISize(120, 60), 2));
    raster->SetChannels(0x201C);
    Layer::ptr_t base(raster);
    document->AddLayer(base, 0, 0, 1);
    DocPath::ptr_t path(new DocPath);
    {
        DocPath::sDataHolder& data = *path->SetModified();
        Pelor::DataStorage::VPath::shared_ptr_t line(new Pelor::DataStorage::VPath);
        line->moveTo(5, 40);
        line->lineTo(115, 40);
        data.paths->push_back(line);
        DocPath::NormalizeOrigin(data, Pelor::Document::LayerXForm());
    }
    auto* text = new TextOnPathLayer;
    text->SetName(QStringLiteral("Along"));
    TextOnPathLayer::sDataHolder::ptr_t data(new TextOnPathLayer::sDataHolder);
    data->text = QStringLiteral("Path");
    data->fontFamily = QStringLiteral("Liberation Sans");
    data->pointSize = 20;
    // One Buffers object serves both SetPath here and UpdateLayout below, so it has to outlive
    // both calls.
    TextOnPathLayer::Buffers buffers;
    TextOnPathLayer::sDataHolder::SetPath(*data, path, buffers);
    text->SetData(data);
    Layer::ptr_t slot(text);
    document->AddLayer(slot, 0, 0, 1);
    // The layer has no rendering to compare with until this has run, and it is given the
    // document's size, so it comes after the text, font and path are set and before the plane and
    // offset are read.
    TextOnPathLayer::sDataHolder::UpdateLayout(*text, *data, document->Size(), buffers, nullptr);
    const Pelor::DataStorage::PixelPlane::ptr_t rendered = slot->GetPlane();
    // An empty rendering would let the pixel loops below run no rounds and pass without comparing
    // a sample, so the test stops here instead.
    ASSERT_TRUE(rendered && !rendered->rect().isEmpty());
    const Pelor::DPoint offset = slot->Offset();
    // The same document is saved twice, first directly and then by way of the native format. The
    // rendering taken above is the reference for both rounds, so the native format must not change
    // what the text draws either.
    for (const bool native : {false, true}) {
        SCOPED_TRACE(native ? "through the native format" : "directly");
        const SavedAsPixels saved =
            savedAsPixelsAndTold(document, native, *patternPlane(0x201C, -1, ISize(120, 60), 6),
                                 QStringLiteral("Along"), QStringLiteral("its text on a path is saved as pixels"));
        ASSERT_TRUE(saved.layer);
        const Layer::ptr_t& back = saved.layer;
        const QByteArray& bytes = saved.bytes;
        // The record holds the rendered pixels' inked box: every sample of it
        // is the rendered layer's at the same place on the page, and nothing
        // of the rendered layer outside it is inked.
        const Pelor::DataStorage::PixelPlane& pixels = *back->GetPlane();
        // Where the record's box starts inside the rendered plane. With the rendering placed at
        // (3, 10) and the record at (5, 14), dx is 2 and dy is 4, and pixel (0, 0) of the record
        // stands for pixel (2, 4) of the rendering.
        const int dx = int(back->Offset().x - offset.x), dy = int(back->Offset().y - offset.y);
        // These four checks put the record's box wholly inside the rendered plane. The loops below
        // walk the rendered plane, so a part of the box lying beyond it would otherwise go
        // uncompared.
        ASSERT_GE(dx, 0);
        ASSERT_GE(dy, 0);
        ASSERT_LE(dx + pixels.width(), rendered->width());
        ASSERT_LE(dy + pixels.height(), rendered->height());
        int inkedOutside = 0, differing = 0;
        for (const int id : {2, 3, 4, 13}) { // red, green, blue, transparency
            const Pelor::DataStorage::DataChannel* a = rendered->channel(id);
            const Pelor::DataStorage::DataChannel* b = pixels.channel(id);
            ASSERT_TRUE(a && b) << id;
            // Both vectors hold one channel row by row without padding, which is why a sample's
            // index is y times that plane's own width plus x.
            const std::vector<uint8_t> ra = Pelor::Test::Native::elementsOf(*a), rb = Pelor::Test::Native::elementsOf(*b);
            for (int y = 0; y < rendered->height(); ++y)
                for (int x = 0; x < rendered->width(); ++x) {
                    const uint8_t v = ra[size_t(y) * size_t(rendered->width()) + size_t(x)];
                    // The right and bottom edges are exclusive: with dx 2 and a record 10 wide,
                    // columns 2 to 11 are inside and column 12 is outside.
                    const bool inside = x >= dx && y >= dy && x < dx + pixels.width() && y < dy + pixels.height();
                    // Outside the box only transparency (13) counts, since colour under a fully
                    // transparent pixel shows nothing. Inside it all four channels must be equal,
                    // so a shift of the box by one pixel shows up as differing samples.
                    if (!inside)
                        inkedOutside += id == 13 && v != 0;
                    else
                        differing += v != rb[size_t(y - dy) * size_t(pixels.width()) + size_t(x - dx)];
                }
        }
        EXPECT_EQ(inkedOutside, 0);
        EXPECT_EQ(differing, 0);
        // Leaving the round rather than skipping the test keeps the checks already made and still
        // lets the second way of saving run where psd-tools is not installed.
        if (!havePsdTools())
            continue;
        QTemporaryDir dir;
        QByteArray reading;
        // The scripts use sys, and one of them np, without importing them, so runPsdPython has to
        // provide both. The first argument after the script is the file to open.
        ASSERT_TRUE(runPsdPython(QStringLiteral("from psd_tools import PSDImage\n"
                                                "for l in PSDImage.open(sys.argv[1]):\n"
                                                "    print(l.name, l.kind)\n"),
                                 {writeTemp(dir, "along.psd", bytes)}, &reading));
        // psd-tools lists layers from the bottom up, so the raster layer comes first. The kind
        // pixel shows that the second layer went out without a type-tool block.
        EXPECT_EQ(reading.toStdString(), "Base pixel\nAlong pixel\n");
    }
}

using Pelor::Document::FileFormat::CollectTextRuns;
using Pelor::Document::FileFormat::PsdTextRuns;

// Every format made here is 12 points, so the runs that the cases expect differ by face, weight or
// colour and not by size.
QTextCharFormat fontFormat(const char* family, int weight, bool italic = false)
{
    QTextCharFormat format;
    QFont font(QLatin1String(family), 12, weight, italic);
    format.setFont(font);
    return format;
}

// Runs as text: the text with control characters as \r and \3, then
// paragraph lengths, style lengths with their font indices, and the fonts.
std::string runsText(const PsdTextRuns& runs)
{
    // Two paragraphs "ab" and "cd" in one face give "ab\rcd | 3 2 | 6/0 | 0:DejaVuSans:0": the
    // text, the paragraph lengths, a style run of 6 in font 0, then font 0 with its name and its
    // synthetic flags. A single string lets one comparison cover the whole result and print it on
    // failure.
    std::string out;
    // The two control characters are spelled out, since a raw carriage return or a byte 3 would be
    // unreadable in a failure message.
    for (const QChar c : runs.text)
        out += c == QChar(0x0D) ? std::string("\\r") : c == QChar(0x03) ? std::string("\\3") : QString(c).toStdString();
    out += " |";
    for (int n : runs.paragraphLengths)
        out += " " + std::to_string(n);
    out += " |";
    // Lengths and fonts are parallel lists: entry k of styleFonts is the font of style run k, so
    // styleFonts must be at least as long as styleLengths.
    for (size_t k = 0; k < runs.styleLengths.size(); ++k)
        out += " " + std::to_string(runs.styleLengths[k]) + "/" + std::to_string(runs.styleFonts[k]);
    out += " |";
    for (const auto& font : runs.fonts)
        out += " " + std::to_string(font.index) + ":" + font.name.toStdString() + ":" + std::to_string(font.synthetic);
    return out;
}

// A paragraph run counts the separator that ends it: for "ab\rcd" the runs are 3 (a, b, return)
// and 2. Paragraph lengths therefore add up to the text's length, 5, while the style lengths add
// up to one more, 6, as the last style run also covers the closing return that is not yet in the
// text here.
TEST(PsdTextRuns, ParagraphAndStyleRunsCountTheirSeparators)
{
    Pelor::Test::widgetApplication();
    const QTextCharFormat sans = fontFormat("DejaVu Sans", QFont::Normal);
    struct Case {
        const char* name;
        std::function<void(QTextCursor&)> build;
        std::string expected;
    };
    // Each case builds its document through a cursor and gives the whole result in the form
    // runsText writes. The builders hold the format sans by reference, so it has to stay alive
    // until the loop below has called them.
    const Case cases[] = {
        {"two paragraphs", [&](QTextCursor& c) {
             // The break between blocks comes out as a carriage return that belongs to the first
             // paragraph, and one style run goes straight across it because both halves share one
             // format.
             c.insertText(QStringLiteral("ab"), sans);
             c.insertBlock();
             c.insertText(QStringLiteral("cd"), sans);
         },
         "ab\\rcd | 3 2 | 6/0 | 0:DejaVuSans:0"},
        {"a line separator", [&](QTextCursor& c) {
             // A line separator does not end the Qt block, yet it starts a new paragraph run: the
             // text gets character 3 in its place and the lengths are 3 and 2, just as for two
             // real paragraphs.
             c.insertText(QStringLiteral("ab") + QChar(QChar::LineSeparator) + QStringLiteral("cd"), sans);
         },
         "ab\\3cd | 3 2 | 6/0 | 0:DejaVuSans:0"},
        {"an empty last paragraph", [&](QTextCursor& c) {
             // The empty block at the end adds no paragraph run of length 0. Its only trace is the
             // return that ends the first paragraph, hence the single run of 3, and the style run
             // is 3 + 1 = 4.
             c.insertText(QStringLiteral("ab"), sans);
             c.insertBlock();
         },
         "ab\\r | 3 | 4/0 | 0:DejaVuSans:0"},
        {"two formats of one face", [&](QTextCursor& c) {
             // The colour differs but the face does not, so two style runs share font entry 0. The
             // first counts its 5 characters, the second its 5 and the closing return, 6.
             QTextCharFormat red = sans;
             red.setForeground(Qt::red);
             c.insertText(QStringLiteral("abcde"), sans);
             c.insertText(QStringLiteral("fghij"), red);
         },
         "abcdefghij | 10 | 5/0 6/0 | 0:DejaVuSans:0"},
        // A family with a regular face only: bold asked is synthetic.
        {"synthetic bold", [&](QTextCursor& c) {
             // The same font name appears twice in the expected list because an entry is told
             // apart by name and synthetic flag together: bold drawn from the regular face has
             // flag 2, the plain one 0. DejaVu Sans has a real bold face, so its entry carries the
             // bold name and flag 0.
             c.insertText(QStringLiteral("ab"), fontFormat("DejaVu Math TeX Gyre", QFont::Bold));
             c.insertText(QStringLiteral("cd"), fontFormat("DejaVu Math TeX Gyre", QFont::Normal));
             c.insertText(QStringLiteral("ef"), fontFormat("DejaVu Sans", QFont::Bold));
         },
         "abcdef | 6 | 2/0 2/1 3/2 | 0:DejaVuMathTeXGyre-Regular:2 1:DejaVuMathTeXGyre-Regular:0 2:DejaVuSans-Bold:0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTextDocument document;
        QTextCursor cursor(&document);
        c.build(cursor);
        const PsdTextRuns runs = CollectTextRuns(document);
        EXPECT_EQ(runsText(runs), c.expected);
        // Formats and lengths are read side by side by index, so a run without a format, or a
        // format without a run, would put every later one out of step.
        ASSERT_EQ(runs.paragraphFormats.size(), runs.paragraphLengths.size());
        ASSERT_EQ(runs.styleFormats.size(), runs.styleLengths.size());
        int total = 0;
        for (int n : runs.styleLengths)
            total += n;
        // This rule is checked apart from the expected strings, so that it also holds for a case
        // whose string was written wrongly: the style runs cover the text and the one closing
        // return.
        EXPECT_EQ(total, runs.text.size() + 1);
    }
    // Both runs around a line separator take the one block's format.
    QTextDocument document;
    QTextCursor cursor(&document);
    // The document has a single block, so its one block format has to be given out twice. The size
    // is asserted before indexing, since reading entry 1 of a shorter list would be undefined.
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    cursor.setBlockFormat(centred);
    cursor.insertText(QStringLiteral("ab") + QChar(QChar::LineSeparator) + QStringLiteral("cd"), sans);
    const PsdTextRuns runs = CollectTextRuns(document);
    ASSERT_EQ(runs.paragraphFormats.size(), 2u);
    EXPECT_EQ(runs.paragraphFormats[0].alignment(), Qt::AlignHCenter);
    EXPECT_EQ(runs.paragraphFormats[1].alignment(), Qt::AlignHCenter);
}

} // namespace

} // namespace PsdTextLayerTestFile

namespace PsdTextLayerTestFile {

namespace {

using Pelor::DPoint;
using Pelor::IPoint;
using Pelor::IRect;
using Pelor::ISize;
using namespace Pelor::Document;
using namespace Pelor::Document::FileFormat;
using namespace Pelor::Test::Psd;
using Pelor::DataStorage::PixelPlane;

// One text layer to save and read back. The struct is also what the editable-text builder takes,
// so tests that need just some text layer fill it with plain values: no frame, left aligned, angle
// 0, scale 1 and warp style 0.
struct EditableTextCase {
    const char* name;
    // The format's version number as saveDocument takes it: 1 writes a PSD, 2 a PSB.
    uint16_t version;
    // True makes paragraph text in a frame of 150 by 70, false makes point text, which has no
    // frame and so no wrapping width.
    bool frame;
    Qt::Alignment alignment;
    // In degrees; the expected matrix converts it to radians. The vertical scale has no field here
    // and must come back as 1.
    float angle;
    double scaleX;
    double shearX;
    int warpStyle;
    int bend;
    // A fixed line height in points, 0 for none.
    double lineHeight = 0;
};

// "Paint me" (the second word bold and red) over "twice", in DejaVu Sans at
// 20 points, at (20, 15), rendered.
Layer::ptr_t editableTextLayer(const EditableTextCase& c)
{
    // The owning pointer takes the layer at once and is what the function returns; the raw one
    // serves for the setters that only a text layer has.
    auto* layer = new TextLayer();
    Layer::ptr_t owner(layer);
    layer->SetName(QStringLiteral("Title"));
    layer->SetChannels(0x201C);
    TextLayer::sDataHolder::ptr_t data(new TextLayer::sDataHolder());
    // The default font is 12 points while the runs are set at 20, so a reader that lost the runs'
    // size and fell back to the default would be noticed.
    data->document->setDefaultFont(QFont(QStringLiteral("DejaVu Sans"), 12));
    QTextCursor cursor(data->document);
    QTextBlockFormat block;
    block.setAlignment(c.alignment);
    if (c.lineHeight > 0)
        block.setLineHeight(c.lineHeight, QTextBlockFormat::FixedHeight);
    // The format is set before any text goes in because insertBlock below starts the new block
    // with the current block's format. That is how "twice" gets the same alignment and line height
    // as the first line, which the round-trip test then expects of every block.
    cursor.setBlockFormat(block);
    QTextCharFormat regular;
    regular.setFont(QFont(QStringLiteral("DejaVu Sans"), 20));
    // Copied from the regular format after its font is set, so the two differ in weight and colour
    // only and the text makes exactly three style runs: "Paint ", "me" and "twice".
    QTextCharFormat strong = regular;
    strong.setFontWeight(QFont::Bold);
    strong.setForeground(QColor(255, 0, 0));
    cursor.insertText(QStringLiteral("Paint "), regular);
    cursor.insertText(QStringLiteral("me"), strong);
    cursor.insertBlock();
    cursor.insertText(QStringLiteral("twice"), regular);
    if (c.frame) {
        data->frameWidth = 150;
        data->frameHeight = 70;
        // The layout needs the frame's width for wrapping and for placing right-aligned lines, so
        // it is set before the bounds are taken and the text is drawn.
        data->document->setTextWidth(data->frameWidth);
    }
    data->params.angle = c.angle;
    data->params.scaleX = c.scaleX;
    data->params.shearX = c.shearX;
    data->origin = DPoint(20, 15);
    data->warp.style = c.warpStyle;
    data->warp.bend = c.bend;
    // The warp's bounds follow from the text, the frame and the layout, so this comes after all of
    // them and before the warped origin is asked for and the text is drawn.
    data->UpdateWarpBounds();
    // An active warp can move the upper left corner of what is drawn, so the layer is then placed
    // at the warped origin, while the holder's own origin stays at (20, 15) in both cases.
    const DPoint at = data->warp.IsActive() ? data->GetWarpedOrigin() : data->origin;
    layer->SetPosition(at.x, at.y);
    data->plane = PixelPlane::ptr_t(new PixelPlane(0x201C, -2, ISize()));
    // The plane starts empty with just its channels and type, and drawing gives it its size and
    // pixels. An empty region stands for the whole text. The data goes to the layer afterwards, so
    // the layer receives a holder that is already drawn.
    data->Render(Pelor::DataStorage::Region(), QAbstractTextDocumentLayout::PaintContext(), nullptr);
    layer->SetData(data);
    return owner;
}

// Samples of the two planes that differ by more than `tolerance`.
size_t samplesApart(const PixelPlane& a, const PixelPlane& b, int tolerance)
{
    // Planes of different size cannot be compared sample by sample. The largest size_t is
    // returned, which lies above any limit a caller sets, so the comparison fails instead of
    // passing on an overlap.
    if (a.width() != b.width() || a.height() != b.height())
        return size_t(-1);
    const QByteArray x = planeBytes(a, 0x201C), y = planeBytes(b, 0x201C);
    size_t n = 0;
    // Bytes go through uint8_t first because QByteArray holds char, which may be signed: 250 and 3
    // are 247 apart, but read as signed they would be -6 and 3, only 9 apart.
    for (int i = 0; i < x.size() && i < y.size(); ++i)
        if (std::abs(int(uint8_t(x[i])) - int(uint8_t(y[i]))) > tolerance)
            ++n;
    // A difference in length counts as that many differing samples, so bytes that have no partner
    // in the other plane are not passed over.
    return n + size_t(std::abs(x.size() - y.size()));
}

TEST(PsdTextLayer, EditableTextRoundTripsAndPsdToolsReadsATypeLayer)
{
    Pelor::Test::widgetApplication();
    // Between them the cases cover both formats, text with and without a frame, three alignments,
    // a fixed line height, a turned, scaled and sheared layer, and an active warp. The values
    // after the flag are alignment, angle, horizontal scale, shear, warp style, bend and line
    // height.
    const EditableTextCase cases[] = {
        {"point text, PSD", 1, false, Qt::AlignLeft, 0, 1, 0, 0, 50},
        {"centred point text, PSB", 2, false, Qt::AlignHCenter, 0, 1, 0, 0, 50},
        {"right-aligned paragraph text, turned, scaled and sheared, leading 30", 1, true, Qt::AlignRight, 8.5f,
         1.25, 0.125, 0, 50, 30},
        {"warped point text, PSB", 2, false, Qt::AlignLeft, 0, 1, 0, 3, 20},
    };
    for (const EditableTextCase& c : cases) {
        SCOPED_TRACE(c.name);
        DocumentData::ptr_t document(new DocumentData());
        document->SetChannels(0x201C);
        document->SetColorType(-2);
        document->SetSize(ISize(200, 120));
        Layer::ptr_t layer = editableTextLayer(c);
        document->AddLayer(layer, 0, 0, 1);
        // Refers to the data of the layer that the document still holds; nothing below changes
        // that layer, so this stays the state that was saved.
        const auto& before = *static_cast<TextLayer&>(*layer).Data();
        // The merged image is a pattern unrelated to the text, so the loaded text layer cannot
        // have got its pixels from it.
        const QByteArray bytes =
            saveDocument(document, *Pelor::Test::Native::patternPlane(0x201C, -2, ISize(200, 120), 3), c.version);

        const LoadedDocument loaded = loadDocument(bytes);
        ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
        const auto& top = loaded.document->Root()->Children();
        ASSERT_EQ(top.size(), 1u) << "a faithful text layer gets no raster copy";
        ASSERT_EQ(top[0]->Kind(), Layer::TextKind);
        const auto& text = static_cast<const TextLayer&>(*top[0]);
        EXPECT_EQ(text.Name(), QStringLiteral("Title"));
        EXPECT_TRUE(text.Flags() & Layer::Visible);
        const TextLayer::sDataHolder& after = *text.Data();
        EXPECT_EQ(after.document->toPlainText(), before.document->toPlainText());
        EXPECT_EQ(after.document->blockCount(), 2);
        // Masked because an alignment value can also carry vertical flags, which say nothing about
        // the paragraph's justification.
        EXPECT_EQ(after.document->begin().blockFormat().alignment() & Qt::AlignHorizontal_Mask, c.alignment);
        for (QTextBlock b = after.document->begin(); b.isValid(); b = b.next()) {
            // A block without a set line height reports height 0 and the single-height type, which
            // matches the 0 that stands for none in the case, so one loop serves both kinds.
            EXPECT_EQ(b.blockFormat().lineHeight(), c.lineHeight);
            EXPECT_EQ(b.blockFormat().lineHeightType(),
                      c.lineHeight > 0 ? int(QTextBlockFormat::FixedHeight) : int(QTextBlockFormat::SingleHeight));
        }
        // The bold red word keeps its face, size and colour.
        QTextCursor at(after.document);
        // A cursor's character format is that of the character before it. "Paint " takes positions
        // 0 to 5 and the m is character 6, so position 7 reads the m, the first letter of the bold
        // red word.
        at.setPosition(7);
        const QTextCharFormat word = at.charFormat();
        EXPECT_EQ(word.font().family(), QStringLiteral("DejaVu Sans"));
        // On the weight scale where normal is 50 and bold is 75, 63 is demi-bold, so this accepts
        // any bold face the font lookup settles on and rejects the regular one.
        EXPECT_GE(word.font().weight(), 63);
        EXPECT_NEAR(word.font().pointSizeF(), 20.0, 1e-3);
        EXPECT_EQ(word.foreground().color(), QColor(255, 0, 0));
        EXPECT_EQ(after.frameWidth, before.frameWidth);
        EXPECT_EQ(after.frameHeight, before.frameHeight);
        // Each tolerance allows for the way from a matrix back to angle, scale and shear. The
        // angle, a float in degrees, gets the widest of them.
        EXPECT_NEAR(after.params.angle, c.angle, 1e-4);
        EXPECT_NEAR(after.params.scaleX, c.scaleX, 1e-9);
        EXPECT_NEAR(after.params.scaleY, 1.0, 1e-9);
        EXPECT_NEAR(after.params.shearX, c.shearX, 1e-6);
        EXPECT_EQ(after.warp, before.warp);
        EXPECT_NEAR(after.origin.x, before.origin.x, 1e-3);
        EXPECT_NEAR(after.origin.y, before.origin.y, 1e-3);
        EXPECT_NEAR(text.Offset().x, layer->Offset().x, 1e-3);
        EXPECT_NEAR(text.Offset().y, layer->Offset().y, 1e-3);
        // Rendered again from the text, the pixels are those saved.
        ASSERT_TRUE(after.plane);
        // A sample may be off by 2, and beyond that only a hundredth of one row's four channels
        // may differ in the whole plane. For a plane 150 wide the limit is 150 * 4 / 100 = 6
        // samples, so a shift of the text by a pixel fails.
        EXPECT_LE(samplesApart(*after.plane, *before.plane, 2), size_t(after.plane->width()) * 4 / 100)
            << after.plane->width() << " x " << after.plane->height() << " against " << before.plane->width()
            << " x " << before.plane->height();

        if (!havePsdTools())
            continue;
        // psd-tools: a type layer with the text, runs (ending in the text's
        // carriage return), font names and the linear part R . S . K.
        QTemporaryDir dir;
        QByteArray reading;
        // The script prints six lines: kind and text, run lengths, font names, the matrix's four
        // linear values, the first paragraph's justification, and the fill colour of style run 1,
        // the red word. Colour values come with opacity first, so opaque red is 1, 1, 0, 0.
        ASSERT_TRUE(runPsdPython(
            QStringLiteral("from psd_tools import PSDImage\n"
                           "l = list(PSDImage.open(sys.argv[1]))[0]\n"
                           "e = l.engine_dict\n"
                           "t = e['Editor']['Text']\n"
                           "print(l.kind, repr(l.text), repr(str(getattr(t, 'value', t))))\n"
                           "print(list(e['ParagraphRun']['RunLengthArray']), list(e['StyleRun']['RunLengthArray']))\n"
                           "print([str(getattr(f['Name'], 'value', f['Name'])) for f in l.resource_dict['FontSet']])\n"
                           "print([round(v, 6) for v in l.transform[:4]])\n"
                           "print(int(e['ParagraphRun']['RunArray'][0]['ParagraphSheet']['Properties']"
                           "['Justification']))\n"
                           "print([float(v) for v in e['StyleRun']['RunArray'][1]['StyleSheet']['StyleSheetData']"
                           "['FillColor']['Values']])\n"),
            {writeTemp(dir, "text.psd", bytes)}, &reading));
        // The expected matrix, built here apart from the writer. The horizontal scale multiplies
        // the first column only; the shear enters the second column unscaled. For 8.5 degrees,
        // scale 1.25 and shear 0.125 the columns are about (1.2363, 0.1848) and (-0.0242, 1.0075).
        // They are listed column by column, in the order in which the transform stores them.
        const double a = double(c.angle) * M_PI / 180.0;
        const double m00 = std::cos(a) * c.scaleX, m10 = std::sin(a) * c.scaleX;
        const double m01 = std::cos(a) * c.shearX - std::sin(a), m11 = std::sin(a) * c.shearX + std::cos(a);
        // Rounds to six places as the script does. Adding 0.0 turns a negative zero into a plain
        // one, which would otherwise be printed as -0.
        const auto r6 = [](double v) { return QString::number(std::round(v * 1e6) / 1e6 + 0.0, 'g', 12); };
        // Python prints a float with a point or an exponent, Qt prints 1 for 1.0. So "1" becomes
        // "1.0", while "0.5" and "1e-06" stay as they are.
        const auto py = [](const QString& v) { return v.contains('.') || v.contains('e') ? v : v + ".0"; };
        const int justification = c.alignment == Qt::AlignRight ? 1 : c.alignment == Qt::AlignHCenter ? 2 : 0;
        // Saved run lengths include the closing return for paragraphs as well: "Paint me" and its
        // return are 9, "twice" and its return 6. The styles split the same 15 characters as 6, 3
        // and 6, where the 3 is "me" and the return after it.
        const std::string expected = QStringLiteral("type 'Paint me\\rtwice' 'Paint me\\rtwice\\r'\n"
                                                    "[9, 6] [6, 3, 6]\n"
                                                    "['DejaVuSans', 'DejaVuSans-Bold']\n"
                                                    "[%1, %2, %3, %4]\n%5\n[1.0, 1.0, 0.0, 0.0]\n")
                                         .arg(py(r6(m00)), py(r6(m10)), py(r6(m01)), py(r6(m11)))
                                         .arg(justification)
                                         .toStdString();
        EXPECT_EQ(reading.toStdString(), expected);
    }
}

// Hand-made type-tool trees: the engine data text with the named parts
// replaced, under a transform and a horizontal text descriptor.
struct HandTextCase {
    const char* name;
    // The text between the parentheses of the engine data, with a return at each paragraph's end.
    // Null means that the tree gets no engine data at all, which is a case of its own and not the
    // same as a text holding just a return.
    const char* text;
    const char* paragraphRuns;
    const char* styleRuns;
    const char* fontSet;
    const char* orientation;
    // The six numbers of the transform: the two columns of its linear part, then the translation.
    std::vector<double> transform;
    // Text layers expected (0 or 1), its result, whether it is visible and
    // its plain text.
    size_t layers;
    // What CreateTextLayer returns and at the same time whether the layer is visible, since a
    // layer that could not be read faithfully is kept but hidden. With no layer expected, the
    // plain text below is not looked at.
    bool result;
    QString plain;
};

// The visible record "T" at (10, 20) that the hand-made trees are read into.
PsdLayerRecord handRecord()
{
    // The name is checked after reading, plain or marked, and the visible flag is set so that a
    // hidden layer in the result must have been hidden by the reader.
    PsdLayerRecord record;
    record.name = QStringLiteral("T");
    record.bounds = IRect(10, 20, 60, 40);
    record.flagWord = Layer::Visible;
    return record;
}

// Puts the parts into the nesting the reader expects: editor text, paragraph runs, style runs and
// the shape under the engine dictionary, the font set under the resources. The parts go in
// unescaped, so a text with a parenthesis would end its string early. The shape has just a point
// base, which makes it point text.
QByteArray handEngineData(const HandTextCase& c)
{
    QByteArray e("<< /EngineDict << /Editor << /Text (");
    e += c.text;
    e += ") >> /ParagraphRun << ";
    e += c.paragraphRuns;
    e += " >> /StyleRun << ";
    e += c.styleRuns;
    e += " >> /Rendered << /Shapes << /Children [ << /Cookie << /Photoshop << /PointBase [ 0.0 0.0 ] >> >> >> ] "
         ">> >> >> /ResourceDict << ";
    e += c.fontSet;
    e += " >> >>";
    return e;
}

// Saved without its profile (UsedProfile false), a wide-gamut document's
// text layer goes out in sRGB, the working profile, as its pixels and
// merged image do: the run's colour (before, stored with the dropped
// profile's numbers, 200, 40, 10) and the layer's pixels, against Little
// CMS's conversion of the save that keeps the profile.
// A text whose frame reaches far past a small document loads drawn only
// where the document shows it, there as the whole text's render draws it;
// one within reach loads drawn whole.
TEST(PsdTextLayer, AFarReachingTextLoadsDrawnWhereTheDocumentShowsIt)
{
    // The same text is saved in two frames. At 100 the frame lies within reach of the 48 by 24
    // page and must load drawn whole; at 4000 it goes far past it. Each loaded plane is compared
    // with a full drawing of the very data that was loaded.
    Pelor::Test::widgetApplication();
    const ISize page(48, 24);
    // Two hundred times 15 characters make 3000, enough for ink both on the page and well outside
    // it in either frame.
    QString words;
    for (int k = 0; k < 200; ++k)
        words += QStringLiteral("Paint me twice ");
    for (const double frame : {100.0, 4000.0}) {
        SCOPED_TRACE(frame);
        DocumentData::ptr_t document(new DocumentData());
        document->SetChannels(0x201C);
        document->SetColorType(-2);
        document->SetSize(page);
        auto* layer = new TextLayer();
        Layer::ptr_t owner(layer);
        layer->SetChannels(0x201C);
        TextLayer::sDataHolder::ptr_t data(new TextLayer::sDataHolder());
        QTextCursor cursor(data->document);
        QTextCharFormat format;
        format.setFont(QFont(QStringLiteral("DejaVu Sans"), 20));
        cursor.insertText(words, format);
        data->frameWidth = data->frameHeight = frame;
        data->document->setTextWidth(frame);
        // The text starts left of and above the page, so the part that shows does not begin at the
        // plane's corner and a mistake in the offset would give other pixels. The holder's origin
        // and the layer's position are set to the same point.
        data->origin = DPoint(-20, -6);
        layer->SetPosition(-20, -6);
        data->plane = PixelPlane::ptr_t(new PixelPlane(0x201C, -2, ISize()));
        data->Render(Pelor::DataStorage::Region(), QAbstractTextDocumentLayout::PaintContext(), nullptr);
        layer->SetData(data);
        document->AddLayer(owner, 0, 0, 1);
        const QByteArray bytes = saveDocument(document, *patternPlane(0x201C, -2, page, 3), 1);

        const LoadedDocument loaded = loadDocument(bytes);
        ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
        const auto& top = loaded.document->Root()->Children();
        ASSERT_EQ(top.size(), 1u);
        ASSERT_EQ(top[0]->Kind(), Layer::TextKind);
        const TextLayer::sDataHolder& after = *static_cast<const TextLayer&>(*top[0]).Data();
        // A copy of the loaded data is drawn whole and the loaded plane stays as the reader left
        // it. The check for the large frame relies on that: drawn into the same plane, the ink
        // outside the page could not be zero in one and above zero in the other.
        TextLayer::sDataHolder whole(after);
        whole.Render(Pelor::DataStorage::Region(), QAbstractTextDocumentLayout::PaintContext(), nullptr);
        ASSERT_TRUE(after.plane);
        // The loaded plane has the full text's size even where it was drawn in part, so both can
        // be read with the same indices.
        ASSERT_EQ(after.plane->size(), whole.plane->size());
        // The page, a pixel wider each way, lies at 19, 5 to 69, 31 in the
        // plane (placed at -20, -6).
        const IRect shown(20, 6, 20 + page.w, 6 + page.h), near(19, 5, 21 + page.w, 7 + page.h);
        int64_t inside = 0, outsideLoaded = 0, outsideWhole = 0;
        bool same = true;
        // Two hundred rows are enough, as the page ends at row 30 of the plane, and they keep the
        // buffers small when the frame is 4000 wide.
        const int w = after.plane->width(), h = std::min(after.plane->height(), 200);
        std::vector<uint16_t> a(size_t(w) * size_t(h)), b(a.size());
        for (const int channel : {2, 3, 4, 13}) {
            // The samples are 16 bits wide, so a row of w samples takes w * 2 bytes in the target
            // buffer. The vectors were sized for w times h samples, which is what this rectangle
            // fills.
            Pelor::DataStorage::getData(*after.plane->channel(channel), IRect(0, 0, w, h), a.data(), unsigned(w * 2),
                                        Pelor::DataStorage::CopyThreads::Caller);
            Pelor::DataStorage::getData(*whole.plane->channel(channel), IRect(0, 0, w, h), b.data(), unsigned(w * 2),
                                        Pelor::DataStorage::CopyThreads::Caller);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const size_t i = size_t(y) * size_t(w) + size_t(x);
                    // On the page every channel must be equal sample by sample. The sums use
                    // transparency alone, as a measure of ink: the page's from the full drawing,
                    // and outside the page from both drawings.
                    if (shown.contains(IPoint(x, y))) {
                        same = same && a[i] == b[i];
                        inside += channel == 13 ? b[i] : 0;
                    } else if (channel == 13 && !near.contains(IPoint(x, y))) {
                        outsideLoaded += a[i];
                        outsideWhole += b[i];
                    }
                }
        }
        EXPECT_TRUE(same) << "the document shows the whole text's pixels";
        EXPECT_GT(inside, 0) << "the document shows text";
        // Without ink outside the page in the full drawing, the zero expected for the large frame
        // would hold for any reader, so this check gives the next one its meaning.
        EXPECT_GT(outsideWhole, 0);
        if (frame <= 100)
            EXPECT_EQ(outsideLoaded, outsideWhole) << "drawn whole";
        else
            EXPECT_EQ(outsideLoaded, 0) << "drawn where the document shows it";
    }
}

// One document is saved twice, with its profile and without. Little CMS converts the first save to
// sRGB in the script, and the second save must already hold those values, both in the text's fill
// colour and in the layer's pixels.
TEST(PsdTextLayer, WithoutItsProfileTheTextsColoursGoWithThePixels)
{
    Pelor::Test::widgetApplication();
    if (!havePsdTools())
        GTEST_SKIP() << "psd-tools (python3-psd-tools) and Pillow's ImageCms are needed to read the saves";
    // The wide-gamut profile is taken from a stored file; none of that file's layers are used. Its
    // presence is asserted, since without a profile both saves would agree for want of any
    // conversion.
    const LoadedDocument wide = loadDocument(testDataBytes("psd-peers/overlay-widegamut.psd"), false);
    ASSERT_TRUE(wide.ok) << wide.error.toStdString();
    ASSERT_TRUE(wide.document->Profile());
    DocumentData::ptr_t document(new DocumentData());
    document->SetChannels(0x201C);
    document->SetColorType(-2);
    document->SetSize(ISize(200, 120));
    document->SetProfile(wide.document->Profile());
    EditableTextCase point{"point text", 1, false, Qt::AlignLeft, 0, 1, 0, 0, 50};
    Layer::ptr_t layer = editableTextLayer(point);
    auto& text = static_cast<TextLayer&>(*layer);
    // Takes the layer's data for writing, so that the change of colour and the new drawing below
    // reach the layer that is then saved.
    TextLayer::sDataHolder& data = *text.GetDataRW().Detach();
    QTextCursor word(data.document);
    // Selects characters 6 and 7, the word "me". Merging a format that holds only a colour changes
    // that property and leaves the word's bold face and size in place.
    word.setPosition(6);
    word.setPosition(8, QTextCursor::KeepAnchor);
    QTextCharFormat colour;
    colour.setForeground(QColor(200, 40, 10));
    word.mergeCharFormat(colour);
    // Changing the character format does not repaint the plane by itself. The saved pixels come
    // from the plane, so it is drawn again for text and pixels to have the same colour.
    data.Render(Pelor::DataStorage::Region(), QAbstractTextDocumentLayout::PaintContext(), nullptr);
    document->AddLayer(layer, 0, 0, 1);
    const PixelPlane composite = *patternPlane(0x201C, -2, ISize(200, 120), 3);
    QTemporaryDir dir;
    // The two saves differ in the last argument alone, which keeps the profile in the first and
    // drops it in the second.
    const QStringList paths{writeTemp(dir, "kept.psd", saveDocument(document, composite, 1, true, true)),
                            writeTemp(dir, "dropped.psd", saveDocument(document, composite, 1, true, false))};
    QByteArray out;
    // The script prints three lines: whether the second save still holds a profile; the second
    // save's fill colour followed by the first save's colour as Little CMS converts it; and the
    // number of inked pixels with their largest difference. The slice after the first value drops
    // the opacity, and times 255 gives the usual range.
    ASSERT_TRUE(runPsdPython(
        QStringLiteral("import io\n"
                       "from psd_tools import PSDImage\n"
                       "from PIL import Image, ImageCms\n"
                       "was, now = PSDImage.open(sys.argv[1]), PSDImage.open(sys.argv[2])\n"
                       "print(int(now.image_resources.get_data(1039) is not None))\n"
                       "t = ImageCms.buildTransform(ImageCms.ImageCmsProfile(io.BytesIO(\n"
                       "    was.image_resources.get_data(1039))), ImageCms.createProfile('sRGB'), 'RGB', 'RGB')\n"
                       "def fill(p):\n"
                       "    e = list(p)[0].engine_dict\n"
                       "    return [float(v) * 255 for v in e['StyleRun']['RunArray'][1]['StyleSheet']"
                       "['StyleSheetData']['FillColor']['Values']][1:]\n"
                       "im = Image.new('RGB', (1, 1), tuple(int(round(v)) for v in fill(was)))\n"
                       "print(*['%.3f' % v for v in fill(now)], *ImageCms.applyTransform(im, t).getpixel((0, 0)))\n"
                       "a, b = list(was)[0], list(now)[0]\n"
                       "pa = np.asarray(ImageCms.applyTransform(a.topil().convert('RGB'), t), dtype=float)\n"
                       "pb = np.asarray(b.topil().convert('RGB'), dtype=float)\n"
                       "m = np.asarray(a.topil())[..., 3] > 0\n"
                       "print(int(m.sum()), '%.3f' % np.abs(pa - pb)[m].max())\n"),
        paths, &out))
        << out.toStdString();
    const QList<QByteArray> lines = out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 3) << out.toStdString();
    EXPECT_EQ(lines[0], "0") << "the save has no profile";
    const QList<QByteArray> f = lines[1].split(' ');
    // Three values read from the save without a profile and the three that they are compared with.
    // Checked before indexing, since the loop reads up to entry 5.
    ASSERT_EQ(f.size(), 6) << lines[1].toStdString();
    // One step is allowed because the converted colour went through whole numbers from 0 to 255
    // while the saved one is a fraction.
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(f[k].toDouble(), f[3 + k].toDouble(), 1.0) << "the run's colour, channel " << k;
    // A save that left the numbers at 200, 40, 10 would pass the loop above if the profile hardly
    // changed them. Red and blue together must have moved by more than 10, so agreement means a
    // real conversion.
    EXPECT_GT(std::abs(f[0].toDouble() - 200.0) + std::abs(f[2].toDouble() - 10.0), 10.0)
        << "a colour the conversion moves";
    const QList<QByteArray> p = lines[2].split(' ');
    ASSERT_EQ(p.size(), 2);
    // The difference is taken over inked pixels only, so there must be enough of them for the
    // maximum on this line to say something.
    EXPECT_GT(p[0].toInt(), 100) << "pixels of the text";
    EXPECT_LE(p[1].toDouble(), 2.0) << "the layer's pixels, as Little CMS converts them";
}

TEST(PsdTextLayer, DamagedOrUnsupportedTypeToolTreesGiveHiddenLayersOrNone)
{
    Pelor::Test::widgetApplication();
    // The shared parts fit the text "abc" and its return, four characters, and each case swaps in
    // one part of its own. The first case uses all of them unchanged and shows that they read as
    // faithful, so a failure in another case comes from its one change.
    const char* oneParagraph =
        "/RunLengthArray [ 4 ] /RunArray [ << /ParagraphSheet << /Properties << /Justification 0 >> >> >> ]";
    const char* oneStyle = "/RunLengthArray [ 4 ] /RunArray [ << /StyleSheet << /StyleSheetData << /Font 0 "
                           "/FontSize 20.0 >> >> >> ]";
    const char* fonts = "/FontSet [ << /Name (DejaVuSans) >> ]";
    const std::vector<double> identity{1, 0, 0, 1, 10, 30};
    const QString abc = QStringLiteral("abc");
    // Three outcomes appear: a visible layer with result true; a hidden one with result false, for
    // content that can be read but not reproduced, such as glyph scaling of 1.5 or vertical text;
    // and no layer at all, when the text, the paragraph properties or the engine data is absent. A
    // run length past the text, even 1000000000000, is cut to the text and still counts as
    // faithful.
    const HandTextCase cases[] = {
        {"faithful", "abc\r", oneParagraph, oneStyle, fonts, "Hrzn", identity, 1, true, abc},
        {"runs past the text", "abc\r",
         "/RunLengthArray [ 100 ] /RunArray [ << /ParagraphSheet << /Properties << >> >> >> ]",
         "/RunLengthArray [ 1000000000000 ] /RunArray [ << /StyleSheet << /StyleSheetData << /Font 7 >> >> >> ]",
         fonts, "Hrzn", identity, 1, true, abc},
        // Empty and negative runs hold nothing; text past the last style run
        // keeps the plain format instead of being dropped.
        {"empty, negative and short runs", "abc\r",
         "/RunLengthArray [ 0 -5 4 ] /RunArray [ << /ParagraphSheet << /Properties << >> >> >> << /ParagraphSheet "
         "<< /Properties << >> >> >> << /ParagraphSheet << /Properties << >> >> >> ]",
         "/RunLengthArray [ 0 -3 1 ] /RunArray [ << /StyleSheet << /StyleSheetData << /FontSize -4 >> >> >> << "
         "/StyleSheet << /StyleSheetData << /FontSize 1e300 /Tracking 1e308 >> >> >> << /StyleSheet << "
         "/StyleSheetData << /Leading 1e308 /AutoLeading false >> >> >> ]",
         fonts, "Hrzn", identity, 1, true, abc},
        {"a line break and a paragraph", "a\x03" "b\rc\r",
         "/RunLengthArray [ 2 2 2 ] /RunArray [ << /ParagraphSheet << /Properties << >> >> >> << /ParagraphSheet "
         "<< /Properties << >> >> >> << /ParagraphSheet << /Properties << >> >> >> ]",
         oneStyle, fonts, "Hrzn", identity, 1, true, QStringLiteral("a\nb\nc")},
        {"no font set", "abc\r", oneParagraph, oneStyle, "", "Hrzn", identity, 1, false, abc},
        {"vertical text", "abc\r", oneParagraph, oneStyle, fonts, "Vrtc", identity, 1, false, abc},
        {"glyph scaling", "abc\r", oneParagraph,
         "/RunLengthArray [ 4 ] /RunArray [ << /StyleSheet << /StyleSheetData << /HorizontalScale 1.5 >> >> >> ]",
         fonts, "Hrzn", identity, 1, false, abc},
        {"two baseline shifts", "abc\r", oneParagraph,
         "/RunLengthArray [ 2 2 ] /RunArray [ << /StyleSheet << /StyleSheetData << /BaselineShift 1.0 >> >> >> << "
         "/StyleSheet << /StyleSheetData << /BaselineShift 3.0 >> >> >> ]",
         fonts, "Hrzn", identity, 1, false, abc},
        {"no style data", "abc\r", oneParagraph, "/RunLengthArray [ 4 ]", fonts, "Hrzn", identity, 1, false,
         QString()},
        {"a degenerate transform", "abc\r", oneParagraph, oneStyle, fonts, "Hrzn", {0, 0, 0, 0, 10, 30}, 1, false,
         abc},
        {"a transform that is not finite", "abc\r", oneParagraph, oneStyle, fonts, "Hrzn",
         {1, 0, 0, std::nan(""), 10, 30}, 1, false, abc},
        {"paragraph properties missing", "abc\r", "/RunLengthArray [ 4 ]", oneStyle, fonts, "Hrzn", identity, 0,
         false, QString()},
        {"no text", "\r", oneParagraph, oneStyle, fonts, "Hrzn", identity, 0, false, QString()},
        {"no engine data", nullptr, "", "", "", "Hrzn", identity, 0, false, QString()},
    };
    for (const HandTextCase& c : cases) {
        SCOPED_TRACE(c.name);
        PsdLayerRecord record = handRecord();
        // The node is made empty and the numbers are appended one by one, which gives a single
        // data node with six values. It hangs directly under the tree's root, beside the text
        // descriptor and not inside it.
        DataNode::ptr transform = std::make_shared<DataNode>(QByteArray("Transform"));
        for (const double v : c.transform)
            transform->AddValue(v);
        record.textTree->AddData(transform);
        ContainerNode::ptr descriptor = ContainerNode::Create("TxLr");
        ContainerNode::ptr orientation = ContainerNode::Create("Ornt");
        orientation->AddData(DataNode::Create("Ornt", QByteArray(c.orientation)));
        descriptor->AddContainer(orientation);
        // With a null text the descriptor keeps just its orientation, which is the tree of a
        // record whose engine data is absent.
        if (c.text)
            EngineDataReader(handEngineData(c)).Parse("EngineData", descriptor);
        record.textTree->AddContainer(descriptor);

        // The file is made from no bytes, as nothing is read from it: it is there to call
        // CreateTextLayer on, with the record and the tree filled in by hand.
        MemoryFile memory{QByteArray()};
        // The file's target layer is this record, the first (index 0).
        memory.file->hasTargetLayer = true;
        memory.file->targetLayerIndex = 0;
        DocumentData document;
        document.SetChannels(0x201C);
        document.SetColorType(-2);
        document.SetSize(ISize(100, 60));
        std::vector<uint32_t> active;
        // The last argument is this record's index, 0, equal to the target layer index set above.
        // That makes the record a candidate for the active layer, which the check on the active
        // list needs.
        EXPECT_EQ(memory.file->CreateTextLayer(document, record, active, 0), c.result);
        const auto& top = document.Root()->Children();
        ASSERT_EQ(top.size(), c.layers);
        if (c.layers == 0)
            continue;
        ASSERT_EQ(top[0]->Kind(), Layer::TextKind);
        const auto& text = static_cast<const TextLayer&>(*top[0]);
        // Result and visibility go together, and so does the name: a hidden layer has a warning
        // sign put before it, so the user can tell which text was not taken over faithfully.
        EXPECT_EQ(bool(text.Flags() & Layer::Visible), c.result);
        EXPECT_EQ(text.Name(), c.result ? QStringLiteral("T") : QStringLiteral("\u26A0 T"));
        EXPECT_EQ(active.size(), c.result ? 1u : 0u) << "only a faithful layer becomes the active one";
        EXPECT_EQ(text.Data()->document->toPlainText(), c.plain);
    }
}

} // namespace

} // namespace PsdTextLayerTestFile

namespace PsdTextLayerTestFile {

namespace {

using Pelor::DPoint;
using namespace Pelor::Document;
using namespace Pelor::Document::FileFormat;

// One value of the built tree at a '/' path whose last step is a data node.
QVariant builtValue(const ContainerNode& root, const char* path, int index = 0)
{
    // Splits the path at its last slash: "TxLr/AntA/Annt" finds the container "TxLr/AntA", then
    // its data node "Annt", then the value at the index. The path must have a slash and must exist
    // in the tree, as each step is used without a check.
    const QByteArray p(path);
    const int slash = p.lastIndexOf('/');
    return root.ContainerByPath(p.left(slash))->Data(p.mid(slash + 1))->Value(index);
}

// A text layer's data and the values expected in the tree built from it. Values are compared as
// text, so one list can hold numbers, booleans and names.
struct BuiltCase {
    const char* name;
    std::function<void(TextLayer::sDataHolder&, QTextCursor&)> build;
    // Goes into the record and so into the transform's translation; the data's own origin is left
    // alone by these cases.
    DPoint position;
    // Path and expected value as text.
    std::vector<std::pair<const char*, const char*>> expected;
};

TEST(PsdTextLayer, TheTypeToolTreeHoldsTheValuesOfTheLayer)
{
    Pelor::Test::widgetApplication();
    const auto plain = [](TextLayer::sDataHolder&, QTextCursor& c) { c.insertText(QStringLiteral("Hi")); };
    // Saved tracking is the spacing in thousandths of the font size: 1.5 / 24 gives 62.5, and 0.25
    // / 240 gives 1.04, saved as 1. The inner function copies both numbers, since it is called
    // long after this one has returned.
    const auto spaced = [](double spacing, double size) {
        return [spacing, size](TextLayer::sDataHolder&, QTextCursor& c) {
            QFont font(QStringLiteral("DejaVu Sans"));
            font.setPixelSize(int(size));
            font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
            QTextCharFormat format;
            format.setFont(font);
            c.insertText(QStringLiteral("Hi"), format);
        };
    };
    // The four alignments map to the justification numbers 0 for left, 1 for right, 2 for centre
    // and 3 for justified. The case that adds a bottom flag to left must still give 0, so vertical
    // flags may not get into the number.
    const auto aligned = [](Qt::Alignment a) {
        return [a](TextLayer::sDataHolder&, QTextCursor& c) {
            QTextBlockFormat block;
            block.setAlignment(a);
            c.setBlockFormat(block);
            c.insertText(QStringLiteral("Hi"));
        };
    };
    const char* style = "TxLr/EngineData/EngineDict/StyleRun/RunArray/0/StyleSheet/StyleSheetData/";
    const char* paragraph = "TxLr/EngineData/EngineDict/ParagraphRun/RunArray/0/ParagraphSheet/Properties/";
    const std::string s(style), p(paragraph);
    const auto at = [](const std::string& prefix, const char* key) {
        static std::vector<std::string> kept;
        kept.push_back(prefix + key);
        return kept.back().c_str();
    };
    const BuiltCase cases[] = {
        {"anti-aliasing off", [](TextLayer::sDataHolder& d, QTextCursor& c) {
             // Turning smoothing off must show in two places, the number in the engine data and
             // the name in the descriptor. The case after this one covers both the number for
             // smoothing on and the text, which gains a closing return in the engine data but not
             // in the descriptor.
             d.antialias = false;
             c.insertText(QStringLiteral("Hi"));
         }, DPoint(0, 0), {{"TxLr/EngineData/EngineDict/AntiAlias", "0"}, {"TxLr/AntA/Annt", "Anno"}}},
        {"anti-aliasing on", plain, DPoint(0, 0),
         {{"TxLr/EngineData/EngineDict/AntiAlias", "3"}, {"TxLr/Txt ", "Hi"},
          {"TxLr/EngineData/EngineDict/Editor/Text", "Hi\r"}}},
        {"right", aligned(Qt::AlignRight), DPoint(0, 0), {{at(p, "Justification"), "1"}}},
        {"centred", aligned(Qt::AlignHCenter), DPoint(0, 0), {{at(p, "Justification"), "2"}}},
        {"justified", aligned(Qt::AlignJustify), DPoint(0, 0), {{at(p, "Justification"), "3"}}},
        {"left and bottom", aligned(Qt::AlignLeft | Qt::AlignBottom), DPoint(0, 0), {{at(p, "Justification"), "0"}}},
        {"24 px at 144 dpi", [](TextLayer::sDataHolder& d, QTextCursor& c) {
             // A size in pixels is saved as it is at any resolution, so 24 stays 24.
             d.SetDPI(144, 144);
             QFont font(QStringLiteral("DejaVu Sans"));
             font.setPixelSize(24);
             QTextCharFormat format;
             format.setFont(font);
             c.insertText(QStringLiteral("Hi"), format);
         }, DPoint(0, 0), {{at(s, "FontSize"), "24"}}},
        {"12 pt at 144 dpi", [](TextLayer::sDataHolder& d, QTextCursor& c) {
             // A size in points is converted with the layer's resolution: 12 * 144 / 72 = 24, the
             // same value as in the case before.
             d.SetDPI(144, 144);
             QTextCharFormat format;
             format.setFont(QFont(QStringLiteral("DejaVu Sans"), 12));
             c.insertText(QStringLiteral("Hi"), format);
         }, DPoint(0, 0), {{at(s, "FontSize"), "24"}}},
        // Qt keeps letter spacing in 64ths of a pixel: 1.5 is exact, and
        // 62.5 rounds away from zero.
        {"tracking 1.5 at 24", spaced(1.5, 24), DPoint(0, 0), {{at(s, "Tracking"), "63"}}},
        {"tracking -1.5 at 24", spaced(-1.5, 24), DPoint(0, 0), {{at(s, "Tracking"), "-63"}}},
        {"tracking 0.25 at 240", spaced(0.25, 240), DPoint(0, 0), {{at(s, "Tracking"), "1"}}},
        {"line height 18", [](TextLayer::sDataHolder&, QTextCursor& c) {
             // A fixed height is the one line height that becomes a leading: automatic leading
             // goes off and the value is saved. It is a property of the block in Qt and of the
             // style run in the file.
             QTextBlockFormat block;
             block.setLineHeight(18, QTextBlockFormat::FixedHeight);
             c.setBlockFormat(block);
             c.insertText(QStringLiteral("Hi"));
         }, DPoint(0, 0), {{at(s, "AutoLeading"), "false"}, {at(s, "Leading"), "18"}}},
        {"no line height", plain, DPoint(0, 0), {{at(s, "AutoLeading"), "true"}, {at(s, "Leading"), "0"}}},
        {"a proportional line height", [](TextLayer::sDataHolder&, QTextCursor& c) {
             // A line height in percent has no counterpart among these values, so it is saved like
             // none at all: automatic leading and 0.
             QTextBlockFormat block;
             block.setLineHeight(150, QTextBlockFormat::ProportionalHeight);
             c.setBlockFormat(block);
             c.insertText(QStringLiteral("Hi"));
         }, DPoint(0, 0), {{at(s, "AutoLeading"), "true"}, {at(s, "Leading"), "0"}}},
        {"point text", plain, DPoint(0, 0),
         {{"TxLr/EngineData/EngineDict/Rendered/Shapes/Children/0/ShapeType", "0"},
          {"TxLr/EngineData/EngineDict/Rendered/Shapes/Children/0/Cookie/Photoshop/PointBase", "0"}}},
        {"paragraph text", [](TextLayer::sDataHolder& d, QTextCursor& c) {
             // A frame changes the shape's type to 1 and gives it a box, of which values 2 and 3
             // are the right and bottom edges, 300 and 100.
             d.frameWidth = 300;
             d.frameHeight = 100;
             c.insertText(QStringLiteral("Hi"));
         }, DPoint(0, 0),
         {{"TxLr/EngineData/EngineDict/Rendered/Shapes/Children/0/Cookie/Photoshop/ShapeType", "1"},
          {"TxLr/EngineData/EngineDict/Rendered/Shapes/Children/0/Cookie/Photoshop/BoxBounds#2", "300"},
          {"TxLr/EngineData/EngineDict/Rendered/Shapes/Children/0/Cookie/Photoshop/BoxBounds#3", "100"}}},
        {"quarter turn", [](TextLayer::sDataHolder& d, QTextCursor& c) {
             // The cosine of 90 degrees comes out as about 6e-17 rather than 0, which is why the
             // comparison below takes tiny doubles for zero.
             d.params.angle = 90;
             c.insertText(QStringLiteral("Hi"));
         }, DPoint(0, 0), {{"Transform#0", "0"}, {"Transform#1", "1"}, {"Transform#2", "-1"}, {"Transform#3", "0"}}},
        {"an inactive warp", [](TextLayer::sDataHolder& d, QTextCursor& c) {
             // Without a bend the warp does nothing, yet its style name is still written, so the
             // choice is not lost; the warp's rectangle stays empty. The position 0.1 shows that
             // the translation goes through single precision, as 0.100000001490116 is the float
             // nearest to 0.1.
             d.warp.style = 3;
             d.warp.bend = 0;
             c.insertText(QStringLiteral("Hi"));
         }, DPoint(0.1, 0),
         {{"warp/warpStyle/warpStyle", "warpArcUpper"}, {"Rectangle#2", "0"}, {"Transform#4", "0.100000001490116"},
          {"warp/warpRotate/Ornt", "Hrzn"}}},
        {"style 16, vertical", [](TextLayer::sDataHolder& d, QTextCursor& c) {
             // The style names run from 0 to 15, so 16 has none and is written as no warp. The
             // orientation is written on its own and stays vertical.
             d.warp.style = 16;
             d.warp.orientation = 1;
             c.insertText(QStringLiteral("Hi"));
         }, DPoint(0, 0), {{"warp/warpStyle/warpStyle", "warpNone"}, {"warp/warpRotate/Ornt", "Vrtc"}}},
        {"an active warp on a frame", [](TextLayer::sDataHolder& d, QTextCursor& c) {
             // With an active warp on framed text the rectangle holds the frame, 300 by 100, and
             // not the smaller extent of the two letters.
             d.frameWidth = 300;
             d.frameHeight = 100;
             d.warp.style = 1;
             d.warp.bend = 30;
             c.insertText(QStringLiteral("Hi"));
         }, DPoint(0, 0), {{"Rectangle#2", "300"}, {"Rectangle#3", "100"}, {"warp/warpValue", "30"}}},
        {"an empty text", [](TextLayer::sDataHolder&, QTextCursor&) {}, DPoint(0, 0),
         {{"TxLr/EngineData/EngineDict/ParagraphRun/RunLengthArray", ""},
          {"TxLr/EngineData/EngineDict/Editor/Text", "\r"}}},
    };
    for (const BuiltCase& c : cases) {
        SCOPED_TRACE(c.name);
        TextLayer::sDataHolder data;
        QTextCursor cursor(data.document);
        c.build(data, cursor);
        // Wrapping and the warp's bounds depend on the layout, so the width is set after the case
        // has filled the document and before the bounds are taken; the tree is built from the
        // finished state.
        if (data.HasFrame())
            data.document->setTextWidth(data.frameWidth);
        data.UpdateWarpBounds();
        PsdLayerRecord record;
        record.position = c.position;
        BuildTypeToolInfo(record, data);
        for (const auto& [path, value] : c.expected) {
            SCOPED_TRACE(path);
            // A number after # picks one value of a list: "Transform#4" is split into the node
            // "Transform" and index 4. Without it the first value is read.
            QByteArray p(path);
            int index = 0;
            if (const int hash = p.indexOf('#'); hash >= 0) {
                index = p.mid(hash + 1).toInt();
                p = p.left(hash);
            }
            // Nodes directly under the root, such as Transform and Rectangle, have no slash in
            // their path and are looked up on the tree itself, because builtValue needs a
            // container step before the data node.
            const QVariant v = p.contains('/') ? builtValue(*record.textTree, p.constData(), index)
                                               : record.textTree->Data(p)->Value(index);
            // Fifteen digits print 300 as "300" and 24 as "24" while still showing what single
            // precision leaves behind in 0.1.
            QString text = v.userType() == QMetaType::Double ? QString::number(v.toDouble(), 'g', 15) : v.toString();
            if (v.userType() == QMetaType::Double && std::fabs(v.toDouble()) < 1e-12)
                text = QStringLiteral("0");
            EXPECT_EQ(text.toStdString(), value);
        }
    }
    // Left-aligned point text at (100, 50): the translation is where the
    // first baseline starts; right-aligned and centred it moves by the width
    // and half of it.
    double left = 0;
    for (const Qt::Alignment a : {Qt::AlignLeft, Qt::AlignRight, Qt::AlignHCenter}) {
        TextLayer::sDataHolder data;
        QTextCursor cursor(data.document);
        QTextBlockFormat block;
        block.setAlignment(a);
        cursor.setBlockFormat(block);
        cursor.insertText(QStringLiteral("Hello"));
        PsdLayerRecord record;
        record.position = DPoint(100, 50);
        BuildTypeToolInfo(record, data);
        const DataNode::ptr t = record.textTree->Data("Transform");
        // Read after the tree is built, from the same document, so the line has the layout that
        // the builder saw.
        const QTextLine line = data.document->begin().layout()->lineAt(0);
        const double w = data.GetTextSize().width();
        EXPECT_DOUBLE_EQ(t->Value(5).toDouble(), 50 + line.ascent() + line.leading());
        // For a text 40 wide placed at x 100 the translation is 100 when left aligned, 140 when
        // right aligned and 120 when centred. The point is where the text is anchored, not the
        // left edge of what is drawn.
        const double expected = a == Qt::AlignLeft ? 100 : a == Qt::AlignRight ? 100 + w : 100 + w / 2;
        EXPECT_DOUBLE_EQ(t->Value(4).toDouble(), expected);
        left = w;
    }
    // At this point the variable holds the width of the last text drawn. A width near 0 would make
    // the three expected translations equal and the loop above would prove nothing.
    EXPECT_GT(left, 10.0);
}

} // namespace

} // namespace PsdTextLayerTestFile

namespace PsdTextLayerTestFile {

namespace {

using Pelor::IPoint;
using Pelor::ISize;
using namespace Pelor::Document;
using namespace Pelor::Test::Psd;

// A saved text layer whose engine data is damaged in place (its length
// kept): the layer loads as the pixels it was saved with, the file loads.
TEST(PsdTextLayer, DamagedEngineDataInAFileLoadsTheLayersPixels)
{
    Pelor::Test::widgetApplication();
    DocumentData::ptr_t document(new DocumentData());
    document->SetChannels(0x201C);
    document->SetColorType(-2);
    document->SetSize(ISize(200, 120));
    Layer::ptr_t layer = editableTextLayer({"", 1, false, Qt::AlignLeft, 0, 1, 0, 0, 50});
    document->AddLayer(layer, 0, 0, 1);
    const QByteArray saved =
        saveDocument(document, *Pelor::Test::Native::patternPlane(0x201C, -2, ISize(200, 120), 3), 1);
    // The engine data starts with two line feeds and the opening of its dictionary, so this finds
    // it in the raw file. The editor's key is then searched from there on, so an earlier match
    // elsewhere in the file cannot be taken for it.
    const int engine = saved.indexOf("\n\n<<\n");
    ASSERT_GT(engine, 0);
    const QByteArray editor = "/Editor";
    const int editorAt = saved.indexOf(editor, engine);
    ASSERT_GT(editorAt, engine);
    // A name, the place in the file and the bytes written over what is there. Nothing is inserted,
    // so the file's own length fields stay right and just the engine data is wrong.
    struct Damage {
        const char* name;
        int at;
        QByteArray bytes;
    };
    // The first damage begins two bytes in, past the line feeds, where the outer dictionary opens:
    // 140 characters make 70 openings that are not closed. The second changes one letter of a key
    // of equal length. The third blanks 2000 bytes starting just behind the editor's key.
    const Damage damages[] = {
        {"dictionaries nested 70 deep", engine + 2, QByteArray(140, '<')},
        {"the editor's key missing", editorAt, QByteArray("/Xditor")},
        {"cut short after the editor", editorAt + 8, QByteArray(2000, ' ')},
    };
    // The pixels as a reader that keeps no text layers sees them.
    const LoadedDocument pixels = loadDocument(saved, false);
    ASSERT_TRUE(pixels.ok);
    ASSERT_EQ(pixels.document->Root()->Children().size(), 1u);
    const Layer& expected = *pixels.document->Root()->Children()[0];
    ASSERT_EQ(expected.Kind(), Layer::RasterKind);
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.name);
        QByteArray bytes = saved;
        bytes.replace(d.at, d.bytes.size(), d.bytes);
        // Replacing past the end would lengthen the file. Equal sizes show that the damage lies
        // wholly inside it.
        ASSERT_EQ(bytes.size(), saved.size());
        const LoadedDocument loaded = loadDocument(bytes);
        ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
        const auto& top = loaded.document->Root()->Children();
        ASSERT_EQ(top.size(), 1u);
        // The layer comes back once, as a raster layer with its own name, and not as a text layer
        // beside a copy. Offset and pixels must be exactly those of the reading that asks for no
        // text layers.
        EXPECT_EQ(top[0]->Kind(), Layer::RasterKind);
        EXPECT_EQ(top[0]->Name(), QStringLiteral("Title"));
        EXPECT_EQ(top[0]->Offset(), expected.Offset());
        EXPECT_TRUE(Pelor::Test::Native::planesIdentical(*top[0]->GetPlane(), *expected.GetPlane()));
    }
}

} // namespace

} // namespace PsdTextLayerTestFile

namespace PsdTextLayerTestFile {

namespace {

using namespace Pelor::Document;
using namespace Pelor::Document::FileFormat;

// A text tree of the engine data text under "TxLr".
ContainerNode::ptr engineTree(const QByteArray& engine)
{
    // Builds the part of the tree that the text readers look into. A transform is not included;
    // tests that create a whole layer add one to the returned root.
    ContainerNode::ptr root = ContainerNode::Create();
    ContainerNode::ptr descriptor = ContainerNode::Create("TxLr");
    EngineDataReader(engine).Parse("EngineData", descriptor);
    root->AddContainer(descriptor);
    return root;
}

// Builds the paragraph part of the engine data. For "2 1" with two property lists it gives a
// length array of 2 and 1 and two sheets. The lengths are passed as text, apart from the entries,
// so the two are not made to agree and a case can describe any mix.
QByteArray paragraphs(const char* lengths, const std::vector<const char*>& properties)
{
    QByteArray out = QByteArray("/ParagraphRun << /RunLengthArray [ ") + lengths + " ] /RunArray [ ";
    for (const char* p : properties)
        out += QByteArray("<< /ParagraphSheet << /Properties << ") + p + " >> >> >> ";
    return out + "] >>";
}

// The same for style runs, where each entry becomes the style sheet data of one run. An empty
// entry is a run that sets nothing itself and takes its values from the default sheet.
QByteArray styles(const char* lengths, const std::vector<const char*>& data)
{
    QByteArray out = QByteArray("/StyleRun << /RunLengthArray [ ") + lengths + " ] /RunArray [ ";
    for (const char* d : data)
        out += QByteArray("<< /StyleSheet << /StyleSheetData << ") + d + " >> >> >> ";
    return out + "] >>";
}

// The check gets the filled document, the reader's result and the flag that tells whether
// everything could be taken over, so a case looks at just what it is about.
struct FormatCase {
    const char* name;
    QString text;
    QByteArray engine;
    QByteArray resources;
    std::function<void(const QTextDocument&, const PsdTextFormatResult&, bool)> check;
};

// Character formats at positions of the filled document.
QTextCharFormat formatAt(const QTextDocument& document, int position)
{
    // A cursor can be made only on a document that is not const; it is used for reading alone. One
    // is added to the position because a cursor reports the format of the character before it.
    // Positions count block breaks: in "abcd" and "fg", 5 is the f.
    QTextCursor cursor(const_cast<QTextDocument*>(&document));
    cursor.setPosition(position + 1);
    return cursor.charFormat();
}

TEST(PsdTextLayer, EngineDataRunsBecomeBlockAndCharacterFormats)
{
    Pelor::Test::widgetApplication();
    // The middle entry has no name, so the usable fonts are two: the regular face as 0 and the
    // bold one as 1. One case below depends on this gap.
    const char* sans = "/FontSet [ << /Name (DejaVuSans) >> << /Script 0 >> << /Name (DejaVuSans-Bold) >> ]";
    // One paragraph run of 20, longer than any text it is used with, so the paragraph side plays
    // no part in the cases about styles.
    const QByteArray one = paragraphs("20", {""});
    // Many empty runs, each looked up by its position (a search by name
    // per run took time growing with the square of their number).
    QByteArray manyLengths;
    // Twenty thousand runs of length 0 and one of 3, which holds "ab" and the closing return. The
    // matching entries are 20001, one for each length.
    for (int i = 0; i < 20000; ++i)
        manyLengths += "0 ";
    manyLengths += "3";
    const std::vector<const char*> manyEntries(20001, "");
    // Run lengths here count the closing return although the text passed in does not have it, so
    // "abcde" goes with runs of 6.
    const FormatCase cases[] = {
        {"20,000 empty runs", QStringLiteral("ab"),
         paragraphs(manyLengths.constData(), manyEntries) + styles(manyLengths.constData(), manyEntries), sans,
         [](const QTextDocument& d, const PsdTextFormatResult&, bool fully) {
             EXPECT_EQ(d.toPlainText(), QStringLiteral("ab"));
             EXPECT_TRUE(fully);
         }},
        {"justification 4 justifies and is the first", QStringLiteral("abcde"),
         paragraphs("6", {"/Justification 4"}) + styles("6", {""}), sans,
         [](const QTextDocument& d, const PsdTextFormatResult& r, bool) {
             // The file's own number is reported as 4 while the block just becomes justified,
             // since Qt has one kind of justified text. A caller can still tell the four kinds
             // apart by the reported number.
             EXPECT_EQ(r.firstJustification, 4);
             EXPECT_EQ(d.begin().blockFormat().alignment(), Qt::AlignJustify);
         }},
        {"justification 7 aligns nothing", QStringLiteral("abcde"),
         paragraphs("6", {"/Justification 7"}) + styles("6", {""}), sans,
         [](const QTextDocument& d, const PsdTextFormatResult&, bool) {
             // An unknown number sets no alignment property at all, which is different from
             // setting left: the document's default stays in force.
             EXPECT_FALSE(d.begin().blockFormat().hasProperty(QTextFormat::BlockAlignment));
         }},
        {"indents round half away from zero", QStringLiteral("a\rb\rc"),
         paragraphs("2 2 2", {"/FirstLineIndent 2.5", "/FirstLineIndent -2.5", "/FirstLineIndent 2.4"}) +
             styles("6", {""}),
         sans,
         [](const QTextDocument& d, const PsdTextFormatResult&, bool) {
             ASSERT_EQ(d.blockCount(), 3);
             // 2.5 becomes 3 and -2.5 becomes -3, while 2.4 becomes 2. Rounding halves to even
             // would give 2 and -2 for the first two.
             EXPECT_EQ(d.findBlockByNumber(0).blockFormat().textIndent(), 3.0);
             EXPECT_EQ(d.findBlockByNumber(1).blockFormat().textIndent(), -3.0);
             EXPECT_EQ(d.findBlockByNumber(2).blockFormat().textIndent(), 2.0);
         }},
        {"a line break continues the paragraph", QStringLiteral("a") + QChar(3) + QStringLiteral("b"),
         paragraphs("2 1", {"/SpaceAfter 4.0", "/FirstLineIndent 5.0 /SpaceBefore 6.0"}) + styles("4", {""}),
         sans,
         [](const QTextDocument& d, const PsdTextFormatResult&, bool) {
             // Character 3 splits the text into two Qt blocks that are still one paragraph to the
             // file. So the space after is dropped from the block before the break, and the
             // first-line indent and the space before are dropped from the block after it.
             ASSERT_EQ(d.blockCount(), 2);
             EXPECT_EQ(d.findBlockByNumber(0).blockFormat().bottomMargin(), 0.0);
             EXPECT_EQ(d.findBlockByNumber(1).blockFormat().textIndent(), 0.0);
             EXPECT_EQ(d.findBlockByNumber(1).blockFormat().topMargin(), 0.0);
         }},
        {"caps, baseline and the default sheet", QStringLiteral("abcd"),
         one + styles("1 1 1 2", {"/FontCaps 1", "/FontCaps 0", "/FontBaseline 1", "/FontBaseline 7"}),
         QByteArray(sans) + " /StyleSheetSet [ << /StyleSheetData << /FontCaps 2 /FontBaseline 2 /Font 9 >> >> ]",
         [](const QTextDocument& d, const PsdTextFormatResult&, bool) {
             // The sheet asks for capitals (2) and subscript (2). Run 0 sets caps 1, which
             // overrides the sheet and is drawn in mixed case; run 1 sets 0, which does not
             // override it, so the sheet's capitals hold. Baseline 7 is no known kind, so the
             // sheet's subscript holds there too, while run 2's own 1 gives superscript.
             EXPECT_EQ(formatAt(d, 0).fontCapitalization(), QFont::MixedCase);
             EXPECT_EQ(formatAt(d, 1).fontCapitalization(), QFont::AllUppercase);
             EXPECT_EQ(formatAt(d, 2).verticalAlignment(), QTextCharFormat::AlignSuperScript);
             EXPECT_EQ(formatAt(d, 3).verticalAlignment(), QTextCharFormat::AlignSubScript);
             EXPECT_EQ(formatAt(d, 3).font().family(), QStringLiteral("DejaVu Sans")) << "font 9 reads as 0";
         }},
        {"tracking in thousandths of the size", QStringLiteral("ab"),
         one + styles("1 2", {"/FontSize 24.0 /Tracking 100", "/Tracking 100"}), sans,
         [](const QTextDocument& d, const PsdTextFormatResult&, bool) {
             // 100 thousandths of 24 is 2.4. The second run names no size of its own, so its
             // tracking counts in 12 and gives 1.2; taking the size of the run before it would
             // give 2.4 again.
             EXPECT_DOUBLE_EQ(formatAt(d, 0).fontLetterSpacing(), 2.4);
             EXPECT_EQ(formatAt(d, 0).fontLetterSpacingType(), QFont::AbsoluteSpacing);
             // The second run is drawn at the sheet's size, 12 points.
             EXPECT_DOUBLE_EQ(formatAt(d, 1).fontLetterSpacing(), 1.2);
         }},
        {"a font entry without a name moves the later ones down", QStringLiteral("ab"),
         one + styles("1 2", {"/Font 1", "/Font 2"}), sans,
         [](const QTextDocument& d, const PsdTextFormatResult&, bool) {
             // With the nameless entry left out, font 1 is the bold face. Font 2 is then past the
             // end of the list and reads as font 0, the regular face.
             EXPECT_GE(formatAt(d, 0).font().weight(), 63);
             EXPECT_LT(formatAt(d, 1).font().weight(), 63);
         }},
        {"style runs over blocks", QStringLiteral("abcd\rfg"),
         paragraphs("5 3", {"", ""}) +
             styles("3 4", {"/FillColor << /Values [ 1.0 1.0 0.0 0.0 ] >>",
                            "/FillColor << /Values [ 1.0 0.0 0.0 1.0 ] >>"}),
         sans,
         [](const QTextDocument& d, const PsdTextFormatResult&, bool) {
             // The first run covers a, b and c. The second covers d, the break, f and g, so it has
             // to colour text in two blocks: c is red, d and f are blue.
             EXPECT_EQ(d.toPlainText(), QStringLiteral("abcd\nfg"));
             EXPECT_EQ(formatAt(d, 2).foreground().color(), QColor(255, 0, 0));
             EXPECT_EQ(formatAt(d, 3).foreground().color(), QColor(0, 0, 255));
             EXPECT_EQ(formatAt(d, 5).foreground().color(), QColor(0, 0, 255));
         }},
        {"the last leading holds for every block", QStringLiteral("a\rb"),
         paragraphs("2 2", {"", ""}) + styles("2 2", {"/AutoLeading false /Leading 10.0",
                                                      "/AutoLeading false /Leading 14.0"}),
         sans,
         [](const QTextDocument& d, const PsdTextFormatResult&, bool) {
             // Leading is a value of style runs in the file but of blocks in this layer, and one
             // value is used for the whole text. The last run's 14 replaces the first run's 10 in
             // the first block too.
             for (QTextBlock b = d.begin(); b.isValid(); b = b.next())
                 EXPECT_EQ(b.blockFormat().lineHeight(), 14.0);
         }},
        {"colours out of range are clamped", QStringLiteral("a"),
         one + styles("2", {"/FillColor << /Values [ 9.0 -3.0 0.5 nan ] >>"}), sans,
         [](const QTextDocument& d, const PsdTextFormatResult&, bool) {
             // The values come as opacity, red, green, blue: 9 is cut to full opacity, -3 to no
             // red, and a blue that is not a number reads as 0 and not as some arbitrary byte.
             const QColor c = formatAt(d, 0).foreground().color();
             EXPECT_EQ(c.alpha(), 255);
             EXPECT_EQ(c.red(), 0);
             EXPECT_EQ(c.blue(), 0);
         }},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ContainerNode::ptr tree =
            engineTree("<< /EngineDict << " + c.engine + " >> /ResourceDict << " + c.resources + " >> >>");
        TextLayer::sDataHolder data;
        // A copy of its own is passed, so the case stays unchanged whatever the reader does with
        // the text.
        QString text = c.text;
        bool fully = true;
        // The text is handed in separately, which is why these trees have no editor text. The data
        // starts out empty and its document is filled by this call.
        const PsdTextFormatResult result = ReadTextFormats(*tree, text, data, 72, fully);
        ASSERT_FALSE(result.aborted);
        c.check(*data.document, result, fully);
    }
}

// psd-tools' reading of a saved file's one type layer: for each query, the
// text ("text"), a font's PostScript name at a character ("font 3"), or a
// key of the style ("style 3 Tracking") or paragraph ("paragraph 3
// Justification") that holds at a character, the run's own value else its
// sheet's; numbers to three decimals; one line each.
std::string psdToolsTextValues(const QByteArray& file, const std::vector<std::string>& queries)
{
    // The queries go to the script as further arguments after the file name, one each, and each
    // prints one line, so the result can be compared with a single expected string. The temporary
    // directory has to live until the script has read the file.
    QTemporaryDir dir;
    QStringList args{writeTemp(dir, "member.psd", file)};
    for (const std::string& q : queries)
        args << QString::fromStdString(q);
    QByteArray reading;
    // The script finds the run at a character by taking run lengths off the index: with lengths 1,
    // 3, 2 and character 4 it goes 4, 3, 0 and ends in the third run. The last run also serves for
    // characters past the end. A failed run of the script returns a sentence instead of values, so
    // the comparison fails and shows why.
    if (!runPsdPython(
            QStringLiteral(
                "from psd_tools import PSDImage\n"
                "def v(x):\n"
                "    x = getattr(x, 'value', x)\n"
                "    if isinstance(x, float): return str(round(x, 3) + 0.0)\n"
                "    if hasattr(x, 'items'): return v(x['Values'])\n"
                "    if isinstance(x, (list, tuple)) or (hasattr(x, '__iter__') and not isinstance(x, (str, bytes))):\n"
                "        return '[' + ' '.join(v(e) for e in x) + ']'\n"
                "    return str(x)\n"
                "l = [l for l in PSDImage.open(sys.argv[1]).descendants() if l.kind == 'type'][0]\n"
                "e, r = l.engine_dict, l.resource_dict\n"
                "def at(run, i):\n"
                "    lengths, k = [int(n) for n in run['RunLengthArray']], 0\n"
                "    while k + 1 < len(lengths) and i >= lengths[k]: i -= lengths[k]; k += 1\n"
                "    return run['RunArray'][k]\n"
                "sheet = r['StyleSheetSet'][0]['StyleSheetData']\n"
                "psheet = r['ParagraphSheetSet'][0]['Properties']\n"
                "for q in sys.argv[2:]:\n"
                "    w = q.split()\n"
                "    if w[0] == 'text': print(repr(str(v(e['Editor']['Text'])))); continue\n"
                "    if w[0] == 'transform': print(' '.join(v(t) for t in l.transform[:4])); continue\n"
                "    if w[0] == 'warp':\n"
                "        t = l.tagged_blocks.get_data(b'TySh').warp\n"
                "        print(t[b'warpStyle'].enum.decode(), v(t[b'warpValue']), v(t[b'warpPerspective']),\n"
                "              v(t[b'warpPerspectiveOther']), t[b'warpRotate'].enum.decode()); continue\n"
                "    if w[0] == 'smoothing':\n"
                "        t = l.tagged_blocks.get_data(b'TySh').text_data[b'AntA']\n"
                "        print(v(e['AntiAlias']), t.enum.decode()); continue\n"
                "    if w[0] == 'paragraph':\n"
                "        p = at(e['ParagraphRun'], int(w[1]))['ParagraphSheet']['Properties']\n"
                "        print(v(p[w[2]] if w[2] in p else psheet[w[2]])); continue\n"
                "    s = at(e['StyleRun'], int(w[1]))['StyleSheet']['StyleSheetData']\n"
                "    key = 'Font' if w[0] == 'font' else w[2]\n"
                "    value = s[key] if key in s else sheet[key]\n"
                "    print(str(r['FontSet'][int(value)]['Name']).strip(\"'\") if w[0] == 'font' else v(value))\n"),
            args, &reading))
        return "psd-tools did not read the file";
    return reading.toStdString();
}

// A value to carry through both saves. The constructor exists so that the last two parts, which
// few cases need, can be left out: extra entries for the engine dictionary, and a function that
// changes the finished tree.
struct MemberCase {
    MemberCase(const char* n, QByteArray t, QByteArray p, QByteArray s, QByteArray r, std::vector<std::string> q,
               std::string e, QByteArray d = QByteArray(), std::function<void(ContainerNode&)> m = {})
        : name(n), text(std::move(t)), paragraphRuns(std::move(p)), styleRuns(std::move(s)), resources(std::move(r)),
          queries(std::move(q)), expected(std::move(e)), engine(std::move(d)), more(std::move(m))
    {
    }
    const char* name;
    // The text as engine data holds it (8-bit, or UTF-16 after FE FF).
    QByteArray text;
    // The inside of the paragraph run dictionary, lengths and entries together; the caller adds
    // the brackets around it. The style runs and the resources are given in the same way.
    QByteArray paragraphRuns;
    QByteArray styleRuns;
    QByteArray resources;
    // psd-tools' queries and the lines expected of the saves.
    std::vector<std::string> queries;
    // One expectation for both saves: the PSD written directly and the PSB written after the
    // native format must read alike.
    std::string expected;
    // More of the engine dictionary, and of the type-tool tree.
    QByteArray engine;
    // Called after the standard transform is in the tree, so a case can put another one in its
    // place or add a warp. An empty function leaves the tree as it is.
    std::function<void(ContainerNode&)> more;
};

// The type-tool tree's transform replaced.
void setTextTransform(ContainerNode& tree, const std::vector<double>& t)
{
    DataNode::ptr transform = std::make_shared<DataNode>(QByteArray("Transform"));
    for (const double v : t)
        transform->AddValue(v);
    tree.AddData(transform);
}

// A warp descriptor in the type-tool tree.
void setTextWarp(ContainerNode& tree, const char* style, double bend, double horizontal, double vertical,
                 const char* rotate)
{
    // Style and rotation are containers that hold a data node, the style's under the container's
    // own name, while bend and distortions hang directly under the warp. These are the same paths,
    // such as warp/warpStyle/warpStyle, that the writer's tree has.
    ContainerNode::ptr warp = ContainerNode::Create("warp");
    warp->AddData(DataNode::Create("warpValue", bend));
    warp->AddData(DataNode::Create("warpPerspective", horizontal));
    warp->AddData(DataNode::Create("warpPerspectiveOther", vertical));
    ContainerNode::ptr named = ContainerNode::Create("warpStyle");
    named->AddData(DataNode::Create("warpStyle", QByteArray(style)));
    warp->AddContainer(named);
    ContainerNode::ptr turned = ContainerNode::Create("warpRotate");
    turned->AddData(DataNode::Create("Ornt", QByteArray(rotate)));
    warp->AddContainer(turned);
    tree.AddContainer(warp);
}

// Every value of a text layer's runs that the layer keeps, read from a
// type-tool block made as the editor writes them and saved again, directly
// as PSD and through the native format as PSB: psd-tools reads the value
// back from both saves. The font of a face this system lacks keeps its
// name; tracking counts in the size the run is drawn at, its own or its
// sheet's; the four justified kinds read as justified and save as the one
// the text layer draws (the last line at the left, 3).
TEST(PsdTextLayer, EveryKeptValueOfTheRunsComesBackThroughPsdAndNative)
{
    Pelor::Test::widgetApplication();
    if (!havePsdTools())
        GTEST_SKIP() << "psd-tools (python3-psd-tools) is needed to read the saves";
    const QByteArray one = "/RunLengthArray [ 4 ] /RunArray [ << /ParagraphSheet << /Properties << >> >> >> ]";
    // Supplies font 0 and size 20 before the case's own entries, so that a case for one value has
    // a complete run around it. Cases that test the absence of a size write their runs out in
    // full.
    const auto style = [](const char* data) {
        return "/RunLengthArray [ 4 ] /RunArray [ << /StyleSheet << /StyleSheetData << /Font 0 /FontSize 20.0 " +
               QByteArray(data) + " >> >> >> ]";
    };
    const auto paragraph = [](const char* data) {
        return "/RunLengthArray [ 4 ] /RunArray [ << /ParagraphSheet << /Properties << " + QByteArray(data) +
               " >> >> >> ]";
    };
    const QByteArray sans = "/FontSet [ << /Name (DejaVuSans) >> ]";
    // The length 12 is given because the bytes contain zeros, at which a plain string would end.
    // After the mark FE FF come a, the pair D83D DE00 for one character beyond the basic plane, b
    // and a return. That is five units of text, one more than the runs of 4 used with it.
    const QByteArray surrogates("\xFE\xFF\x00" "a" "\xD8\x3D\xDE\x00\x00" "b" "\x00\r", 12);
    std::vector<MemberCase> cases;
    cases.push_back(MemberCase("a face this system lacks", "abc\r", one, style(""), "/FontSet [ << /Name (NoSuchFace-Condensed) >> ]",
         {"font 0"}, "NoSuchFace-Condensed\n"));
    // The run order is turned against the font order, with font 1 first, so a reader that hands
    // out fonts in the order in which it meets them would swap the names.
    cases.push_back(MemberCase("two faces, one lacking", "abc\r", one,
         "/RunLengthArray [ 2 2 ] /RunArray [ << /StyleSheet << /StyleSheetData << /Font 1 >> >> >> << /StyleSheet "
         "<< /StyleSheetData << /Font 0 >> >> >> ]",
         "/FontSet [ << /Name (DejaVuSans-Bold) >> << /Name (QqxLacking-Bold) >> ]", {"font 0", "font 3"},
         "QqxLacking-Bold\nDejaVuSans-Bold\n"));
    // At size 20, -40 thousandths are -0.8 of a pixel. The number has to be worked out again from
    // that spacing when saving, and come back as the whole number it was.
    cases.push_back(MemberCase("tracking at the run's size", "abc\r", one, style("/Tracking -40"), sans, {"style 0 Tracking"}, "-40\n"));
    // At size 7, 15 thousandths are 0.105 of a pixel. Neither 6/64 nor 7/64 of a pixel leads back
    // to 15, as they give about 13.4 and 15.6, so the spacing must be kept finer than in 64ths.
    cases.push_back(MemberCase("tracking at a small size", "abc\r", one,
                               "/RunLengthArray [ 4 ] /RunArray [ << /StyleSheet << /StyleSheetData << /FontSize 7.0 "
                               "/Tracking 15 >> >> >> ]",
                               sans, {"style 0 Tracking"}, "15\n"));
    // The run has a tracking but no size, so the sheet's 25 counts: 60 thousandths of it are 1.5.
    // Both the size and the tracking are asked for, since a wrong size would change the other one
    // as well.
    cases.push_back(MemberCase("tracking at the sheet's size", "abc\r", one,
         "/RunLengthArray [ 4 ] /RunArray [ << /StyleSheet << /StyleSheetData << /Tracking 60 >> >> >> ]",
         sans + " /StyleSheetSet [ << /StyleSheetData << /Font 0 /FontSize 25.0 >> >> ]",
         {"style 0 FontSize", "style 0 Tracking"}, "25.0\n60\n"));
    cases.push_back(MemberCase("size, caps and underline", "abc\r", one, style("/FontCaps 2 /Underline true /Strikethrough true"), sans,
         {"style 0 FontSize", "style 0 FontCaps", "style 0 Underline", "style 0 Strikethrough"},
         "20.0\n2\nTrue\nTrue\n"));
    cases.push_back(MemberCase("kerning off", "abc\r", one, style("/AutoKerning false"), sans,
                               {"style 0 AutoKerning"}, "False\n"));
    cases.push_back(MemberCase("superscript", "abc\r", one, style("/FontBaseline 1"), sans, {"style 0 FontBaseline"}, "1\n"));
    cases.push_back(MemberCase("subscript", "abc\r", one, style("/FontBaseline 2"), sans, {"style 0 FontBaseline"}, "2\n"));
    // The face is one this system lacks, so the bold and italic flags cannot be read off a real
    // font file and have to be carried along with the name.
    cases.push_back(MemberCase("faux bold and italic", "abc\r", one, style("/FauxBold true /FauxItalic true"),
         "/FontSet [ << /Name (QqxLacking-Regular) >> ]", {"font 0", "style 0 FauxBold", "style 0 FauxItalic"},
         "QqxLacking-Regular\nTrue\nTrue\n"));
    // The first number is the opacity, followed by red, green and blue. The shares 0.2, 0.4 and
    // 0.6 are 51, 102 and 153 out of 255, so they pass through 8-bit colour without loss.
    cases.push_back(MemberCase("fill colour", "abc\r", one, style("/FillColor << /Type 1 /Values [ 1.0 0.2 0.4 0.6 ] >>"), sans,
         {"style 0 FillColor"}, "[1.0 0.2 0.4 0.6]\n"));
    cases.push_back(MemberCase("fixed leading", "abc\r", one, style("/AutoLeading false /Leading 30.0"), sans,
         {"style 0 AutoLeading", "style 0 Leading"}, "False\n30.0\n"));
    cases.push_back(MemberCase("indents and spaces", "abc\r", paragraph("/FirstLineIndent 7.0 /StartIndent 3.0 /EndIndent 4.0 "
                                                        "/SpaceBefore 5.0 /SpaceAfter 6.0"),
         style(""), sans,
         {"paragraph 0 FirstLineIndent", "paragraph 0 StartIndent", "paragraph 0 EndIndent",
          "paragraph 0 SpaceBefore", "paragraph 0 SpaceAfter"},
         "7.0\n3.0\n4.0\n5.0\n6.0\n"));
    cases.push_back(MemberCase("text outside the basic plane", surrogates, paragraph(""), style(""), sans, {"text"},
         "'a\xF0\x9F\x98\x80" "b\\r'\n"));
    // The style runs do not follow the paragraphs: the first holds a, the second b, the return and
    // c, the third d and the last return. Characters 1 and 3 therefore both give 20 although they
    // lie in different paragraphs.
    cases.push_back(MemberCase("paragraphs and style runs across them", "ab\rcd\r",
         "/RunLengthArray [ 3 3 ] /RunArray [ << /ParagraphSheet << /Properties << /Justification 1 >> >> >> << "
         "/ParagraphSheet << /Properties << /Justification 2 >> >> >> ]",
         "/RunLengthArray [ 1 3 2 ] /RunArray [ << /StyleSheet << /StyleSheetData << /FontSize 10.0 >> >> >> << "
         "/StyleSheet << /StyleSheetData << /FontSize 20.0 >> >> >> << /StyleSheet << /StyleSheetData << /FontSize "
         "30.0 >> >> >> ]",
         sans,
         {"text", "paragraph 0 Justification", "paragraph 3 Justification", "style 0 FontSize", "style 1 FontSize",
          "style 3 FontSize", "style 4 FontSize"},
         "'ab\\rcd\\r'\n1\n2\n10.0\n20.0\n20.0\n30.0\n"));
    // Justification: left, right, centre, and the four justified kinds.
    const char* justified[] = {"0", "1", "2", "3", "3", "3", "3"};
    for (int j = 0; j <= 6; ++j) {
        static std::vector<std::string> names;
        names.push_back("justification " + std::to_string(j));
        cases.push_back({names.back().c_str(), "abc\r",
                         paragraph(("/Justification " + std::to_string(j)).c_str()), style(""), sans,
                         {"paragraph 0 Justification"}, std::string(justified[j]) + "\n"});
    }
    // Anti-aliasing: off, and every kind of smoothing by its number.
    const char* smoothings[] = {"0 Anno", "1 AnCr", "2 AnSt", "3 AnSm", "4 antiAliasSharp", "3 AnSm",
                                "6 antiAliasPlatformLCD", "7 antiAliasPlatformGray"};
    // Each number is expected back with its descriptor name, except 5, which comes back as 3 with
    // that kind's name.
    for (int a = 0; a <= 7; ++a) {
        static std::vector<std::string> names;
        names.push_back("anti-aliasing " + std::to_string(a));
        cases.push_back(MemberCase(names.back().c_str(), "abc\r", one, style(""), sans, {"smoothing"},
                                   std::string(smoothings[a]) + "\n", "/AntiAlias " + QByteArray::number(a)));
    }
    // Transforms: turned and scaled, sheared.
    cases.push_back(MemberCase("turned by 30 degrees and scaled", "abc\r", one, style(""), sans, {"transform"},
                               "1.299 0.75 -0.5 0.866\n", QByteArray(), [](ContainerNode& tree) {
                                   setTextTransform(tree, {1.5 * std::sqrt(0.75), 0.75, -0.5, std::sqrt(0.75), 10, 20});
                               }));
    // The third number is the shear: it moves points sideways by half their height and leaves the
    // other three at identity, so an angle or scale wrongly derived from it would show in them.
    cases.push_back(MemberCase("sheared", "abc\r", one, style(""), sans, {"transform"}, "1.0 0.0 0.5 1.0\n",
                               QByteArray(),
                               [](ContainerNode& tree) { setTextTransform(tree, {1, 0, 0.5, 1, 10, 20}); }));
    // Every warp style with its bend and distortions, vertical for the odd
    // ones; none, and a style without bend or distortion, keep theirs too.
    const char* warps[] = {"warpNone",       "warpArc",        "warpArcLower", "warpArcUpper", "warpArch",
                           "warpBulge",      "warpShellLower", "warpShellUpper", "warpFlag",   "warpWave",
                           "warpFish",       "warpRise",       "warpFisheye",  "warpInflate",  "warpSqueeze",
                           "warpTwist"};
    // Rounds 0 to 15 take the styles in order and round 16 takes one of them again with every
    // value at 0. Round 0, no warp, has bend 0 but keeps the distortions -20 and 10, so values
    // that have no visible effect are still carried along.
    for (int w = 0; w <= 16; ++w) {
        static std::vector<std::string> names;
        const char* key = w == 16 ? "warpArcUpper" : warps[w];
        const double bend = w == 0 ? 0 : w == 16 ? 0 : 30, horizontal = w == 16 ? 0 : -20, vertical = w == 16 ? 0 : 10;
        const char* rotate = w % 2 ? "Vrtc" : "Hrzn";
        names.push_back(std::string(key) + (w == 16 ? " without bend" : ""));
        // The longest line, a style name, three numbers with one decimal and the rotation, takes
        // about 40 characters, so the buffer does not cut any of them.
        char expected[96];
        std::snprintf(expected, sizeof expected, "%s %.1f %.1f %.1f %s\n", key, bend, horizontal, vertical, rotate);
        cases.push_back(MemberCase(names.back().c_str(), "abc\r", one, style(""), sans, {"warp"}, expected,
                                   QByteArray(), [=](ContainerNode& tree) {
                                       // The function runs only after this loop is over, so it
                                       // holds copies of the values; references would point to
                                       // variables that are gone by then.
                                       setTextWarp(tree, key, bend, horizontal, vertical, rotate);
                                   }));
    }
    for (const MemberCase& c : cases) {
        SCOPED_TRACE(c.name);
        PsdLayerRecord record = handRecord();
        // The same frame of 160 by 50 goes into each tree, so the cases are paragraph text in
        // which alignment and indents have a width to work against. The case's own entries are put
        // in front of the editor's.
        record.textTree = engineTree("<< /EngineDict << " + c.engine + " /Editor << /Text (" + c.text +
                                     ") >> /ParagraphRun << " +
                                     c.paragraphRuns + " >> /StyleRun << " + c.styleRuns +
                                     " >> /Rendered << /Shapes << /Children [ << /Cookie << /Photoshop << /BoxBounds "
                                     "[ 0.0 0.0 160.0 50.0 ] >> >> >> ] >> >> >> /ResourceDict << " +
                                     c.resources + " >> >>");
        DataNode::ptr transform = std::make_shared<DataNode>(QByteArray("Transform"));
        for (const double v : {1.0, 0.0, 0.0, 1.0, 10.0, 20.0})
            transform->AddValue(v);
        record.textTree->AddData(transform);
        // Runs after the standard transform has been added, so that a transform set by the case is
        // the one that holds.
        if (c.more)
            c.more(*record.textTree);
        MemoryFile memory{QByteArray()};
        DocumentData::ptr_t document(new DocumentData());
        document->SetChannels(0x201C);
        document->SetColorType(-2);
        document->SetSize(ISize(200, 80));
        std::vector<uint32_t> active;
        // The layer must be read as faithful, even when its face is not installed. A hidden copy
        // would be no basis for the saves below, so the case ends here if it is not.
        ASSERT_TRUE(memory.file->CreateTextLayer(*document, record, active, 0));
        const auto composite = Pelor::Test::Native::patternPlane(0x201C, -2, ISize(200, 80), 3);
        // The direct save comes first and leaves the document as it was for the trip through the
        // native format. If one value is lost, the message tells which of the two ways lost it.
        EXPECT_EQ(psdToolsTextValues(saveDocument(document, *composite, 1), c.queries), c.expected) << "PSD";
        const DocumentData::ptr_t native = throughNative(document);
        ASSERT_TRUE(native);
        EXPECT_EQ(psdToolsTextValues(saveDocument(native, *composite, 2), c.queries), c.expected)
            << "PSB through the native format";
    }
}

// Point text stands with its first baseline on the transform's origin, as
// the editor sets it, whatever its leading: a fixed line height moves the
// first line down within its line (the layout sets the baseline at four
// fifths of it), which the frame's place allows for.
TEST(PsdTextLayer, PointTextsFirstBaselineLiesOnTheTransformsOrigin)
{
    Pelor::Test::widgetApplication();
    for (const char* leading : {"", "/AutoLeading false /Leading 30.0", "/AutoLeading false /Leading 200.0"}) {
        SCOPED_TRACE(leading);
        // Two paragraphs of two letters at size 60, so the leadings 30 and 200 are tighter and far
        // wider than the letters need. The joined style text is a temporary that lasts until the
        // end of this statement, by which time the run text has been built from it.
        const QByteArray engine = "<< /EngineDict << /Editor << /Text (ab\rcd\r) >> " +
                                  paragraphs("3 3", {"", ""}) +
                                  styles("6", {(QByteArray("/FontSize 60.0 ") + leading).constData()}) +
                                  " /Rendered << /Shapes << /Children [ << /Cookie << /Photoshop << /PointBase [ 0.0 "
                                  "0.0 ] >> >> >> ] >> >> >> /ResourceDict << /FontSet [ << /Name (DejaVuSans) >> ] >> "
                                  ">>";
        PsdLayerRecord record = handRecord();
        record.textTree = engineTree(engine);
        DataNode::ptr transform = std::make_shared<DataNode>(QByteArray("Transform"));
        for (const double v : {1.0, 0.0, 0.0, 1.0, 40.0, 300.0})
            transform->AddValue(v);
        record.textTree->AddData(transform);
        MemoryFile memory{QByteArray()};
        DocumentData document;
        document.SetChannels(0x201C);
        document.SetSize(ISize(400, 600));
        std::vector<uint32_t> active;
        ASSERT_TRUE(memory.file->CreateTextLayer(document, record, active, 0));
        const auto& text = static_cast<const TextLayer&>(*document.Root()->Children()[0]);
        const QTextDocument& laid = *text.Data()->document;
        // Asking for the size makes the document finish its layout. The result is not needed, but
        // without the call the first block might have no lines yet and the next check would fail.
        laid.size();
        const QTextLayout* layout = laid.begin().layout();
        ASSERT_TRUE(layout && layout->lineCount() > 0);
        const QTextLine line = layout->lineAt(0);
        // The baseline on the page is the sum of the text's origin, the first block's place, the
        // line's place in the block and the line's ascent. With a leading of 200 the baseline is
        // 160 down its line, so the origin has to lie near 140, less any margin, for the sum to
        // stay 300.
        EXPECT_NEAR(text.Data()->origin.y + layout->position().y() + line.y() + line.ascent(), 300.0, 1.0);
    }
}

// Quarter turns: the angle from the transform's first column, unit scales.
TEST(PsdTextLayer, TransformsGiveTheAngleScalesAndShear)
{
    Pelor::Test::widgetApplication();
    // A transform of six numbers and the parts it must be taken apart into.
    struct Turn {
        std::vector<double> t;
        float angle;
        double scaleX, scaleY, shearX;
    };
    // The text has no closing return while both runs count 3, so the runs end one past the text
    // and must still be read as faithful.
    const QByteArray engine = "<< /EngineDict << /Editor << /Text (ab) >> " + paragraphs("3", {""}) +
                              styles("3", {""}) +
                              " /Rendered << /Shapes << /Children [ << /Cookie << /Photoshop << /PointBase [ 0.0 0.0 ] "
                              ">> >> >> ] >> >> >> /ResourceDict << /FontSet [ << /Name (DejaVuSans) >> ] >> >>";
    // For the first one the image of the x axis is (0, 1), which is an angle of 90 degrees at
    // length 1. The third has columns of length 2 and 0.5 and no turn; the last keeps unit scales
    // and has 0.5 as its shear. The two quarter turns differ in sign, so an angle taken from the
    // cosine alone would fail one of them.
    for (const Turn& turn : {Turn{{0, 1, -1, 0, 40, 30}, 90, 1, 1, 0}, Turn{{0, -1, 1, 0, 40, 30}, -90, 1, 1, 0},
                             Turn{{2, 0, 0, 0.5, 40, 30}, 0, 2, 0.5, 0}, Turn{{1, 0, 0.5, 1, 40, 30}, 0, 1, 1, 0.5}}) {
        SCOPED_TRACE(turn.angle);
        // A bare record is enough here: with no name or bounds given, all the checked values have
        // to come from the tree.
        PsdLayerRecord record;
        record.flagWord = Layer::Visible;
        record.textTree = engineTree(engine);
        DataNode::ptr transform = std::make_shared<DataNode>(QByteArray("Transform"));
        for (const double v : turn.t)
            transform->AddValue(v);
        record.textTree->AddData(transform);
        Pelor::Test::Psd::MemoryFile memory{QByteArray()};
        DocumentData document;
        document.SetChannels(0x201C);
        document.SetSize(Pelor::ISize(100, 60));
        std::vector<uint32_t> active;
        ASSERT_TRUE(memory.file->CreateTextLayer(document, record, active, 0));
        const auto& text = static_cast<const TextLayer&>(*document.Root()->Children()[0]);
        const LayerXForm::Params& p = text.Data()->params;
        // The angle is checked to 1e-4 as a float in degrees, the scales and the shear to 1e-9. A
        // quarter turn must not leak into the scales, for instance as a negative one together with
        // another angle.
        EXPECT_NEAR(p.angle, turn.angle, 1e-4);
        EXPECT_NEAR(p.scaleX, turn.scaleX, 1e-9);
        EXPECT_NEAR(p.scaleY, turn.scaleY, 1e-9);
        EXPECT_NEAR(p.shearX, turn.shearX, 1e-9);
    }
}

} // namespace

} // namespace PsdTextLayerTestFile
