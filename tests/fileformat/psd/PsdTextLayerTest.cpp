// Text layers saved as PSD go out as the pixels they render (the type-tool
// block of editable text is not written yet): read back they are raster
// layers of those pixels, and psd-tools sees a pixel layer. A text
// document's paragraph runs, style runs and fonts as the type-tool block
// counts them. Text layers and fonts need the GUI application, so this runs
// apart from the other PSD tests.

#include "tests/common/TestApplication.h"
#include "tests/fileformat/psd/PsdTestSupport.h"

#include "document/layers/TextLayer.h"
#include "fileformat/psd/PsdTextRuns.h"

#include <QTextCursor>
#include <QTextDocument>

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

TEST(PsdTextLayer, ATextLayerIsSavedAsItsPixels)
{
    Pelor::Test::widgetApplication();
    TextLayer* text = new TextLayer();
    Layer::ptr_t layer(text);
    TextLayer::sDataHolder::ptr_t data(new TextLayer::sDataHolder);
    data->plane = patternPlane(0x201C, -2, ISize(30, 12), 5);
    text->SetData(data);
    text->SetName(QStringLiteral("Words"));
    text->SetChannels(0x201C);
    text->SetOffset(IPoint(10, 20));
    expectOnePixelLayerBack({layer}, -2, QStringLiteral("Words"), IPoint(10, 20), *data->plane,
                            "Words pixel (10, 20, 40, 32)\n");
}

using Pelor::Document::FileFormat::CollectTextRuns;
using Pelor::Document::FileFormat::PsdTextRuns;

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
    std::string out;
    for (const QChar c : runs.text)
        out += c == QChar(0x0D) ? std::string("\\r") : c == QChar(0x03) ? std::string("\\3") : QString(c).toStdString();
    out += " |";
    for (int n : runs.paragraphLengths)
        out += " " + std::to_string(n);
    out += " |";
    for (size_t k = 0; k < runs.styleLengths.size(); ++k)
        out += " " + std::to_string(runs.styleLengths[k]) + "/" + std::to_string(runs.styleFonts[k]);
    out += " |";
    for (const auto& font : runs.fonts)
        out += " " + std::to_string(font.index) + ":" + font.name.toStdString() + ":" + std::to_string(font.synthetic);
    return out;
}

TEST(PsdTextRuns, ParagraphAndStyleRunsCountTheirSeparators)
{
    Pelor::Test::widgetApplication();
    const QTextCharFormat sans = fontFormat("DejaVu Sans", QFont::Normal);
    struct Case {
        const char* name;
        std::function<void(QTextCursor&)> build;
        std::string expected;
    };
    const Case cases[] = {
        {"two paragraphs", [&](QTextCursor& c) {
             c.insertText(QStringLiteral("ab"), sans);
             c.insertBlock();
             c.insertText(QStringLiteral("cd"), sans);
         },
         "ab\\rcd | 3 2 | 6/0 | 0:DejaVuSans:0"},
        {"a line separator", [&](QTextCursor& c) {
             c.insertText(QStringLiteral("ab") + QChar(QChar::LineSeparator) + QStringLiteral("cd"), sans);
         },
         "ab\\3cd | 3 2 | 6/0 | 0:DejaVuSans:0"},
        {"an empty last paragraph", [&](QTextCursor& c) {
             c.insertText(QStringLiteral("ab"), sans);
             c.insertBlock();
         },
         "ab\\r | 3 | 4/0 | 0:DejaVuSans:0"},
        {"two formats of one face", [&](QTextCursor& c) {
             QTextCharFormat red = sans;
             red.setForeground(Qt::red);
             c.insertText(QStringLiteral("abcde"), sans);
             c.insertText(QStringLiteral("fghij"), red);
         },
         "abcdefghij | 10 | 5/0 6/0 | 0:DejaVuSans:0"},
        // A family with a regular face only: bold asked is synthetic.
        {"synthetic bold", [&](QTextCursor& c) {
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
        ASSERT_EQ(runs.paragraphFormats.size(), runs.paragraphLengths.size());
        ASSERT_EQ(runs.styleFormats.size(), runs.styleLengths.size());
        int total = 0;
        for (int n : runs.styleLengths)
            total += n;
        EXPECT_EQ(total, runs.text.size() + 1);
    }
    // Both runs around a line separator take the one block's format.
    QTextDocument document;
    QTextCursor cursor(&document);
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
