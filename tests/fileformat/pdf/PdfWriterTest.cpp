// PDF files written by FileFormatPDF: their exact bytes where the file
// layout fixes them (header, catalog, page, cross-reference entries,
// trailer), what qpdf, pdfinfo and pdfimages make of them, poppler's
// renders at one pixel per sample compared with the plane, alpha as the
// image's soft mask (its objects, and poppler's render of the picture
// composited on the white page), the document information, the page's
// resolution, refused planes, full devices and offsets beyond 4 GiB.

#include "fileformat/pdf/FileFormatPDF.h"
#include "fileformat/metadata/MetadataFields.h"
#include "fileformat/pdf/PdfDocumentWriter.h"

#include "tests/common/TestSupport.h"
#include "tests/fileformat/VectorTestSupport.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace PdfWriterTestFile {

namespace {

using namespace Pelor::Document::FileFormat;
using namespace Pelor::Test::Vector;
using Pelor::DataStorage::PixelPlane;
using Pelor::Document::MetaData;

bool savePdf(FileFormatPDF& pdf, const PixelPlane& plane, const MetaData::ptr& metadata, QIODevice* device)
{
    FileSaveOptionsPtr options = pdf.CreateSaveOptions(2, -1, plane.size(), pdf.Capabilities(), 0, QString());
    options->m_plane = plane;
    options->m_metadata = metadata;
    options->m_device = device;
    return pdf.Save(options, nullptr);
}

QByteArray pdfBytes(const PixelPlane& plane, const MetaData::ptr& metadata = {})
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    FileFormatPDF pdf;
    EXPECT_TRUE(savePdf(pdf, plane, metadata, &buffer)) << pdf.m_error.toStdString();
    return data;
}

MetaData::ptr metadataWith(std::initializer_list<std::pair<const char*, QVariant>> values)
{
    MetaData::ptr metadata(new MetaData);
    auto& section = metadata->GetSectionRW("/STD");
    for (const auto& [name, value] : values)
        section.Detach()->SetValue(name, value);
    return metadata;
}

// The file written where the tools can read it.
QString writeFile(const QByteArray& data, const char* name)
{
    const QString path = QString::fromStdString((Pelor::Test::makeTempDir("pdf") / name).string());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
    return path;
}

// The cross-reference table at the end of a file: entry offsets by number.
struct Xref {
    int first = -1, count = 0;
    std::vector<qint64> offsets;
    std::vector<QByteArray> entries;
    qint64 start = 0;
};

Xref readXref(const QByteArray& data, qint64 base = 0)
{
    Xref x;
    const int sx = data.lastIndexOf("startxref\n");
    if (sx < 0)
        return x;
    x.start = data.mid(sx + 10, data.indexOf('\n', sx + 10) - sx - 10).toLongLong();
    int pos = int(x.start - base);
    if (data.mid(pos, 5) != "xref\n")
        return x;
    pos += 5;
    const int eol = data.indexOf('\n', pos);
    const QList<QByteArray> head = data.mid(pos, eol - pos).split(' ');
    x.first = head.value(0).toInt();
    x.count = head.value(1).toInt();
    pos = eol + 1;
    for (int i = 0; i < x.count; ++i, pos += 20) {
        x.entries.push_back(data.mid(pos, 20));
        x.offsets.push_back(data.mid(pos, 10).toLongLong());
    }
    return x;
}

// The plane with its alpha channel wholly opaque.
PixelPlane opaque(PixelPlane plane)
{
    const uint8_t full8 = 255;
    const uint16_t full16 = 65535;
    const void* full = plane.colorType() == -2 ? static_cast<const void*>(&full16) : &full8;
    plane.channelForWrite(Pelor::DataStorage::ChannelId::Alpha)->fillRect(plane.rect(), full);
    return plane;
}

TEST(PdfFile, OnePageRgbImageHasTheFixedLayout)
{
    const PixelPlane plane = patternPlane(0x1C, -1, 640, 480);
    const QByteArray data = pdfBytes(plane);
    EXPECT_EQ(data.left(16), QByteArray("%PDF-1.7\n%\xCF\xE5\xEB\xEE\xF0\n"));
    EXPECT_EQ(data.mid(16, 55), QByteArray("1 0 obj\n<<\n   /Pages 2 0 R\n   /Type /Catalog\n>>\nendobj\n"));
    const QByteArray page("3 0 obj\n<<\n   /Contents 4 0 R\n   /MediaBox [ 0 0 640 480 ]\n"
                          "   /Parent 2 0 R\n   /Resources \n   <<\n      /XObject \n"
                          "      <<\n         /Img1 5 0 R\n      >>\n   >>\n   /Type /Page\n"
                          "   /UserUnit 1\n>>\nendobj\n");
    EXPECT_EQ(data.mid(71, page.size()), page);
    const QByteArray ops("q\n   640 0 0 480 0 0 cm\n   /Img1 Do\nQ");
    const QByteArray contents =
        "4 0 obj\n<<\n   /Length " + QByteArray::number(ops.size()) + "\n>>\nstream\n" + ops + "\nendstream\nendobj\n";
    EXPECT_EQ(data.mid(71 + page.size(), contents.size()), contents);
    const int image = data.indexOf("5 0 obj\n");
    ASSERT_GT(image, 0);
    const QByteArray imageHead("5 0 obj\n<<\n   /BitsPerComponent 8\n   /ColorSpace /DeviceRGB\n"
                               "   /Filter /FlateDecode\n   /Height 480\n   /Length 6 0 R\n"
                               "   /Subtype /Image\n   /Type /XObject\n   /Width 640\n>>\nstream\n");
    EXPECT_EQ(data.mid(image, imageHead.size()), imageHead);
    const int streamStart = image + imageHead.size();
    const int streamEnd = data.indexOf("\nendstream\nendobj\n6 0 obj\n", streamStart);
    ASSERT_GT(streamEnd, streamStart);
    const int length = data.mid(streamEnd + 26, data.indexOf('\n', streamEnd + 26) - streamEnd - 26).toInt();
    EXPECT_EQ(length, streamEnd - streamStart);
    QByteArray samples;
    ASSERT_TRUE(inflateAll(data.mid(streamStart, length), samples));
    const std::vector<uint8_t> expected = planeBytes(plane, 0x1C, -1);
    ASSERT_EQ(size_t(samples.size()), expected.size());
    EXPECT_EQ(0, memcmp(samples.constData(), expected.data(), expected.size()));

    const Xref x = readXref(data);
    EXPECT_EQ(x.first, 0);
    ASSERT_EQ(x.count, 7);
    EXPECT_EQ(x.entries[0], QByteArray("0000000000 65535 f \n"));
    for (int n = 1; n < 7; ++n) {
        EXPECT_EQ(x.entries[size_t(n)].mid(10), QByteArray(" 00000 n \n")) << n;
        EXPECT_EQ(data.mid(int(x.offsets[size_t(n)]), 8), QByteArray::number(n) + " 0 obj\n") << n;
    }
    EXPECT_EQ(x.offsets[1], 16);
    EXPECT_EQ(x.offsets[3], 71);
    EXPECT_TRUE(data.endsWith("xref\n0 7\n" + x.entries[0] + x.entries[1] + x.entries[2] + x.entries[3] +
                              x.entries[4] + x.entries[5] + x.entries[6] +
                              "trailer\n<<\n   /Root 1 0 R\n   /Size 7\n>>\nstartxref\n" + QByteArray::number(x.start) +
                              "\n%%EOF\n"));
    EXPECT_EQ(data.mid(int(x.offsets[2])),
              "2 0 obj\n<<\n   /Count 1\n   /Kids [ 3 0 R ]\n   /Type /Pages\n>>\nendobj\n" + data.mid(int(x.start)));
}

TEST(PdfFile, QpdfAndPopplerReadThePageAndImage)
{
    PELOR_REQUIRE_TOOL("qpdf", "qpdf");
    PELOR_REQUIRE_TOOL("pdfinfo", "poppler-utils");
    struct Case {
        uint32_t channels;
        int type;
        const char* color;
        int comp;
        int bpc;
    };
    const Case cases[] = {
        {0x201C, -1, "rgb", 3, 8},
        {0x201C, -2, "rgb", 3, 16},
        {0x2002, -2, "gray", 1, 16},
        {0x0002, -1, "gray", 1, 8},
        {0x01E0, -1, "cmyk", 4, 8},
    };
    for (const Case& c : cases) {
        const QString path = writeFile(pdfBytes(patternPlane(c.channels, c.type, 53, 29)), "image.pdf");
        const ToolResult check = runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), path});
        EXPECT_TRUE(check.ran && check.exitCode == 0) << c.color << c.bpc << check.out.toStdString()
                                                      << check.err.toStdString();
        const ToolResult info = runTool(QStringLiteral("pdfinfo"), {path});
        ASSERT_TRUE(info.ran && info.exitCode == 0) << info.err.toStdString();
        // At the default 72 pixels per inch a point per pixel.
        const QString text = QString::fromLatin1(info.out);
        EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Pages: +1\n")))) << text.toStdString();
        EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("PDF version: +1.7\n")))) << text.toStdString();
        EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Page size: +53 x 29 pts")))) << text.toStdString();
        const ToolResult images = runTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), path});
        ASSERT_TRUE(images.ran && images.exitCode == 0) << images.err.toStdString();
        const QList<QByteArray> lines = images.out.split('\n');
        ASSERT_GE(lines.size(), 3);
        const QStringList fields =
            QString::fromLatin1(lines[2]).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        ASSERT_GE(fields.size(), 9) << images.out.toStdString();
        EXPECT_EQ(fields[2], QStringLiteral("image"));
        EXPECT_EQ(fields[3], QStringLiteral("53"));
        EXPECT_EQ(fields[4], QStringLiteral("29"));
        EXPECT_EQ(fields[5], QLatin1String(c.color));
        EXPECT_EQ(fields[6], QString::number(c.comp));
        EXPECT_EQ(fields[7], QString::number(c.bpc));
        EXPECT_EQ(fields[8], QStringLiteral("image")); // the deflate encoding
        // Alpha is the image's soft mask, of its size and depth.
        if (c.channels & 0x2000) {
            ASSERT_GE(lines.size(), 4);
            const QStringList mask =
                QString::fromLatin1(lines[3]).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
            ASSERT_GE(mask.size(), 9) << images.out.toStdString();
            EXPECT_EQ(mask[2], QStringLiteral("smask"));
            EXPECT_EQ(mask[3], QStringLiteral("53"));
            EXPECT_EQ(mask[4], QStringLiteral("29"));
            EXPECT_EQ(mask[5], QStringLiteral("gray"));
            EXPECT_EQ(mask[7], QString::number(c.bpc));
        } else {
            EXPECT_FALSE(images.out.contains("smask")) << images.out.toStdString();
        }
    }
}

// pdftocairo's render of the page at the resolution, grey or RGB, cut to
// the picture's pixels (the page's side in pixels is rounded up); a null
// image when it fails.
QImage cairoRender(const QString& path, bool gray, QSize pixels, double resolution = 72)
{
    QStringList args{QStringLiteral("-png"), QStringLiteral("-singlefile"), QStringLiteral("-r"),
                     QString::number(resolution), QStringLiteral("-W"), QString::number(pixels.width()),
                     QStringLiteral("-H"), QString::number(pixels.height())};
    if (gray)
        args << QStringLiteral("-gray");
    args << path << path;
    const ToolResult render = runTool(QStringLiteral("pdftocairo"), args);
    EXPECT_TRUE(render.ran && render.exitCode == 0) << render.err.toStdString();
    return QImage(path + QStringLiteral(".png")).convertToFormat(gray ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
}

TEST(PdfFile, PopplerRendersGreyAndRgbPixelExactAtOnePixelPerSample)
{
    // pdftocairo draws an image placed on whole pixels sample for sample
    // (pdftoppm's Splash renderer filters it even at 1:1): rendered at the
    // picture's resolution, the page is one pixel per sample. An opaque
    // alpha channel writes no soft mask and leaves the samples as they are.
    PELOR_REQUIRE_TOOL("pdftocairo", "poppler-utils");
    PELOR_REQUIRE_TOOL("qpdf", "qpdf");
    struct Case {
        uint32_t channels;
        double resolution; // 0: no metadata, the default 72
        const char* userUnit;
    };
    for (const Case& c : {Case{0x201C, 0, "1"}, Case{0x2002, 0, "1"}, Case{0x1C, 300, "1"},
                          Case{0x2, 150, "1"}}) {
        const bool gray = (c.channels & 0x1C) == 0;
        PixelPlane plane = patternPlane(c.channels, -1, 67, 45, c.channels + uint32_t(c.resolution));
        if (c.channels & 0x2000)
            plane = opaque(plane);
        const MetaData::ptr metadata =
            c.resolution > 0 ? metadataWith({{"XResolution", c.resolution}, {"YResolution", c.resolution}, {"ResolutionUnit", 2u}}) : MetaData::ptr();
        const QString path = writeFile(pdfBytes(plane, metadata), "render.pdf");
        const ToolResult page = runTool(QStringLiteral("qpdf"), {QStringLiteral("--show-object=3"), path});
        ASSERT_TRUE(page.ran && page.exitCode == 0) << page.err.toStdString();
        EXPECT_TRUE(page.out.contains(QByteArray("/UserUnit ") + c.userUnit + " >>")) << page.out.toStdString();
        const QImage image = cairoRender(path, gray, QSize(67, 45), c.resolution > 0 ? c.resolution : 72);
        ASSERT_EQ(image.size(), QSize(67, 45));
        const std::vector<uint8_t> expected = planeBytes(plane, gray ? 0x2 : 0x1C, -1);
        const int rowBytes = 67 * (gray ? 1 : 3);
        int differing = 0;
        for (int y = 0; y < 45; ++y)
            differing += memcmp(image.constScanLine(y), expected.data() + size_t(y) * size_t(rowBytes), size_t(rowBytes)) != 0;
        EXPECT_EQ(differing, 0) << "rows differ, channels 0x" << std::hex << c.channels;
    }
}

// An image whose alpha is not all opaque has it as its soft mask: objects
// 7 and 8 after the image and its length, a DeviceGray image of the alpha
// samples at the image's depth (16-bit big-endian), named by the image's
// SMask entry; the colour samples stay as they are. An opaque alpha channel
// writes the file of the plane without one.
TEST(PdfFile, AlphaIsTheImagesSoftMask)
{
    struct Case {
        uint32_t channels;
        int type;
    };
    for (const Case& c : {Case{0x201C, -1}, Case{0x2002, -2}, Case{0x21E0, -1}}) {
        SCOPED_TRACE(std::to_string(c.channels) + " " + std::to_string(c.type));
        const PixelPlane plane = patternPlane(c.channels, c.type, 31, 17, c.channels);
        const QByteArray data = pdfBytes(plane);
        const int bits = c.type == -2 ? 16 : 8;
        const QByteArray imageRef("   /Length 6 0 R\n   /SMask 7 0 R\n   /Subtype /Image\n");
        EXPECT_TRUE(data.contains(imageRef));
        const int mask = data.indexOf("7 0 obj\n");
        ASSERT_GT(mask, 0);
        const QByteArray maskHead("7 0 obj\n<<\n   /BitsPerComponent " + QByteArray::number(bits) +
                                  "\n   /ColorSpace /DeviceGray\n   /Filter /FlateDecode\n   /Height 17\n"
                                  "   /Length 8 0 R\n   /Subtype /Image\n   /Type /XObject\n   /Width 31\n>>\nstream\n");
        EXPECT_EQ(data.mid(mask, maskHead.size()), maskHead);
        const int streamStart = mask + maskHead.size();
        const int streamEnd = data.indexOf("\nendstream\nendobj\n8 0 obj\n", streamStart);
        ASSERT_GT(streamEnd, streamStart);
        QByteArray samples;
        ASSERT_TRUE(inflateAll(data.mid(streamStart, streamEnd - streamStart), samples));
        std::vector<uint8_t> alpha = planeBytes(plane, 0x2000, c.type);
        if (bits == 16)
            for (size_t i = 0; i + 1 < alpha.size(); i += 2)
                std::swap(alpha[i], alpha[i + 1]);
        ASSERT_EQ(size_t(samples.size()), alpha.size());
        EXPECT_EQ(0, memcmp(samples.constData(), alpha.data(), alpha.size()));
        const Xref x = readXref(data);
        ASSERT_EQ(x.count, 9);
        for (int n = 1; n < 9; ++n)
            EXPECT_EQ(data.mid(int(x.offsets[size_t(n)]), 8), QByteArray::number(n) + " 0 obj\n") << n;

        PixelPlane withoutAlpha = plane;
        withoutAlpha.removeChannel(Pelor::DataStorage::ChannelId::Alpha);
        EXPECT_EQ(pdfBytes(opaque(plane)), pdfBytes(withoutAlpha));
    }
}

// Viewers composite the picture with its soft mask on the page: poppler's
// render on its white page is the picture over white, fully transparent
// pixels white, and qpdf finds the file sound.
TEST(PdfFile, PopplerCompositesThePictureOnTheWhitePage)
{
    PELOR_REQUIRE_TOOL("pdftocairo", "poppler-utils");
    PELOR_REQUIRE_TOOL("qpdf", "qpdf");
    for (const uint32_t channels : {0x201Cu, 0x2002u}) {
        const bool gray = channels == 0x2002u;
        PixelPlane plane = patternPlane(channels, -1, 40, 30, channels);
        // The left column fully transparent, the right one opaque.
        for (int y = 0; y < 30; ++y)
            for (int x : {0, 39}) {
                const uint8_t a = x ? 255 : 0;
                plane.channelForWrite(Pelor::DataStorage::ChannelId::Alpha)->fillRect(Pelor::IRect(x, y, x + 1, y + 1), &a);
            }
        const QString path = writeFile(pdfBytes(plane), "transparent.pdf");
        const ToolResult check = runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), path});
        EXPECT_TRUE(check.ran && check.exitCode == 0) << check.out.toStdString() << check.err.toStdString();
        const QImage image = cairoRender(path, gray, QSize(40, 30));
        ASSERT_EQ(image.size(), QSize(40, 30));
        const int n = gray ? 1 : 3;
        const std::vector<uint8_t> colour = planeBytes(plane, gray ? 0x2 : 0x1C, -1);
        const std::vector<uint8_t> alpha = planeBytes(plane, 0x2000, -1);
        int worst = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x)
                for (int k = 0; k < n; ++k) {
                    const size_t p = size_t(y) * 40 + size_t(x);
                    const double a = alpha[p] / 255.0;
                    const double want = colour[p * size_t(n) + size_t(k)] * a + 255 * (1 - a);
                    worst = std::max(worst, int(std::lround(std::fabs(image.constScanLine(y)[x * n + k] - want))));
                    if (x == 0) {
                        EXPECT_EQ(image.constScanLine(y)[k], 255) << "row " << y;
                    }
                }
        EXPECT_LE(worst, 1) << "channels 0x" << std::hex << channels;
    }
}

TEST(PdfFile, DocumentInformationFromTheMetadata)
{
    {
        const QByteArray data = pdfBytes(patternPlane(0x1C, -1, 8, 8), metadataWith({{"Title", QStringLiteral("T")}}));
        const Xref x = readXref(data);
        EXPECT_EQ(x.count, 8);
        const QByteArray info("7 0 obj\n<<\n   /Title (\xFE\xFF\x00T)\n>>\nendobj\n", 38);
        EXPECT_EQ(data.mid(int(x.offsets[7])), info + data.mid(int(x.offsets[2])));
        EXPECT_TRUE(data.contains("trailer\n<<\n   /Info 7 0 R\n   /Root 1 0 R\n   /Size 8\n>>\n"));
    }
    PELOR_REQUIRE_TOOL("pdfinfo", "poppler-utils");
    const QString title = QString::fromUtf8("\xC3\x89t\xC3\xA9 (draft) \\ \xE2\x82\xAC");
    const QDateTime created(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::UTC);
    const MetaData::ptr metadata = metadataWith({{"Title", title},
                                                 {"Author", QStringLiteral("A. Painter")},
                                                 {"Creator", QStringLiteral("Canvora")},
                                                 {"Keywords", QStringLiteral("oil, canvas")},
                                                 {"CreationDate", created}});
    const QByteArray data = pdfBytes(patternPlane(0x1C, -1, 8, 8), metadata);
    EXPECT_TRUE(data.contains("/CreationDate (D:20240102030405)"));
    const QString path = writeFile(data, "info.pdf");
    const ToolResult info = runTool(QStringLiteral("pdfinfo"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), path});
    ASSERT_TRUE(info.ran && info.exitCode == 0) << info.err.toStdString();
    const QString out = QString::fromUtf8(info.out);
    const auto field = [&out](const char* name) {
        const QRegularExpressionMatch m =
            QRegularExpression(QLatin1String(name) + QStringLiteral(": +([^\n]*)\n")).match(out);
        return m.hasMatch() ? m.captured(1) : QStringLiteral("(none)");
    };
    EXPECT_EQ(field("Title"), title);
    EXPECT_EQ(field("Author"), QStringLiteral("A. Painter"));
    EXPECT_EQ(field("Creator"), QStringLiteral("Canvora"));
    EXPECT_EQ(field("Keywords"), QStringLiteral("oil, canvas"));
    EXPECT_EQ(field("CreationDate"), QStringLiteral("Tue Jan  2 03:04:05 2024 UTC"));
}

// The creation date as far as the value holds it, in PDF's date form that
// pdfinfo reads: a date and time, or an XMP date of the year, month, day or
// minute alone; a value that holds no date writes none (it wrote "D:" alone,
// which pdfinfo shows as the bare text).
TEST(PdfFile, TheCreationDateAsFarAsTheValueHoldsIt)
{
    struct Case {
        const char* what;
        QVariant value;
        const char* written;  // null: no entry
        const char* pdfinfo;  // its CreationDate line, UTC
    };
    const Case cases[] = {
        {"date and time", QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::UTC), "D:20240102030405",
         "Tue Jan  2 03:04:05 2024 UTC"},
        {"XMP date and time", QStringLiteral("2024-05-06T07:08:09"), "D:20240506070809",
         "Mon May  6 07:08:09 2024 UTC"},
        {"XMP to the minute", QStringLiteral("2024-05-06T07:08"), "D:202405060708", "Mon May  6 07:08:00 2024 UTC"},
        {"XMP day", QStringLiteral("2024-05-06"), "D:20240506", "Mon May  6 00:00:00 2024 UTC"},
        {"XMP month", QStringLiteral("2024-05"), "D:202405", "Wed May  1 00:00:00 2024 UTC"},
        {"XMP year", QStringLiteral("2024"), "D:2024", "Mon Jan  1 00:00:00 2024 UTC"},
        {"no date", QStringLiteral("last spring"), nullptr, nullptr},
        {"seconds", QVariant(qint64(1700000000)), nullptr, nullptr},
    };
    const bool tool = !QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray data = pdfBytes(patternPlane(0x1C, -1, 4, 4), metadataWith({{"CreationDate", c.value}}));
        if (!c.written) {
            EXPECT_FALSE(data.contains("/CreationDate"));
            EXPECT_FALSE(data.contains("/Info"));
            continue;
        }
        EXPECT_TRUE(data.contains(QByteArray("/CreationDate (") + c.written + ")"));
        if (!tool)
            continue;
        const ToolResult info = runTool(QStringLiteral("pdfinfo"), {writeFile(data, "date.pdf")});
        ASSERT_TRUE(info.ran && info.exitCode == 0) << info.err.toStdString();
        EXPECT_TRUE(QString::fromLatin1(info.out).contains(
            QRegularExpression(QStringLiteral("CreationDate: +%1\n").arg(QLatin1String(c.pdfinfo)))))
            << info.out.toStdString();
    }
}

// The summary texts of a picture's metadata: the author is the PDF's
// Author, which pdfinfo reads back, and is not told as left out; the others
// are told (the save said the author was not kept while it wrote it).
TEST(PdfFile, TheAuthorIsKeptAndTheOtherSummaryTextsAreTold)
{
    struct Case {
        const char* key;  // in "/STD"
        const char* told; // the field the note names; null: kept
        const char* pdfinfo;
    };
    const Case cases[] = {
        {"Author", nullptr, "Author"},
        {"ImageDescription", "ImageDescription", nullptr},
        {"Make", "Make", nullptr},
        {"Model", "Model", nullptr},
        {"Copyright", "Copyright", nullptr},
    };
    const bool tool = !QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const MetaData::ptr metadata = metadataWith({{c.key, QStringLiteral("Zo\u00eb A.")}});
        const QStringList notes = MetadataLeftOut("pdf", metadata, true);
        if (c.told)
            EXPECT_EQ(notes, QStringList(QStringLiteral("the EXIF field %1 is not kept (the PDF writer writes no EXIF)")
                                             .arg(QLatin1String(c.told))));
        else
            EXPECT_TRUE(notes.isEmpty()) << notes.join(QLatin1Char('\n')).toStdString();
        if (!c.pdfinfo || !tool)
            continue;
        const ToolResult info = runTool(QStringLiteral("pdfinfo"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"),
                                                                   writeFile(pdfBytes(patternPlane(0x1C, -1, 4, 4), metadata),
                                                                             "author.pdf")});
        ASSERT_TRUE(info.ran && info.exitCode == 0) << info.err.toStdString();
        EXPECT_TRUE(QString::fromUtf8(info.out).contains(
            QRegularExpression(QStringLiteral("%1: +Zo\u00eb A\\.\n").arg(QLatin1String(c.pdfinfo)))))
            << info.out.toStdString();
    }
}

// The page measures the pixels divided by the resolution in inches, in
// the MediaBox's points that every viewer reads (poppler, pdfium and others
// ignore UserUnit, and Acrobat takes none below 1; a UserUnit of 72 /
// resolution made a picture of 300 pixels per inch a page four times too
// large): pdfinfo's page size and pdfimages' pixels per inch are the
// resolution's. A page past 14,400 points a side, the most viewers take,
// counts in the user unit that brings it to 14,400.
TEST(PdfFile, ThePageMeasuresThePixelsAtTheResolution)
{
    struct Case {
        const char* what;
        MetaData::ptr metadata;
        int width, height;
        const char* mediaBox; // the page's points (user units), as written
        const char* userUnit; // null: no entry
        const char* pageSize; // pdfinfo's "Page size", in points
        int xPpi, yPpi;       // pdfimages' pixels per inch
    };
    const double nan = std::nan("");
    const Case cases[] = {
        {"no metadata: 72", {}, 600, 450, "600 450", "1", "600 x 450", 72, 72},
        {"300 per inch", metadataWith({{"XResolution", 300.0}, {"YResolution", 300.0}, {"ResolutionUnit", 2u}}), 600, 450, "144 108", "1",
         "144 x 108", 300, 300},
        {"118.11 per centimetre", metadataWith({{"XResolution", 118.11}, {"YResolution", 118.11}, {"ResolutionUnit", 3u}}), 600, 450,
         "144 108", "1", "144 x 108", 300, 300},
        {"96 per inch", metadataWith({{"XResolution", 96}, {"YResolution", 96}, {"ResolutionUnit", 2u}}), 600, 450, "450 337.5", "1",
         "450 x 337.5", 96, 96},
        {"300 per inch, odd sizes", metadataWith({{"XResolution", 300.0}, {"YResolution", 300.0}, {"ResolutionUnit", 2u}}), 601, 7,
         "144.24 1.68", "1", "144.24 x 1.68", 300, 300},
        // Pixels twice as tall as wide keep their shape.
        {"200 across, 100 down", metadataWith({{"XResolution", 200.0}, {"YResolution", 100.0}, {"ResolutionUnit", 2u}}),
         600, 450, "216 324", "1", "216 x 324", 200, 100},
        {"40 across, 20 down per centimetre",
         metadataWith({{"XResolution", 40.0}, {"YResolution", 20.0}, {"ResolutionUnit", 3u}}), 600, 450,
         "425.197 637.795", "1", "425.197 x 637.795", 102, 51},
        // No unit: an aspect ratio without size (every TIFF tifffile writes
        // holds 1 x 1 of no unit, which made pages of an inch per pixel).
        {"no unit", metadataWith({{"XResolution", 1.0}, {"YResolution", 1.0}, {"ResolutionUnit", 1u}}), 600, 450,
         "600 450", "1", "600 x 450", 72, 72},
        {"resolution without its unit", metadataWith({{"XResolution", 300.0}}), 600, 450, "600 450", "1",
         "600 x 450", 72, 72},
        // The writers' one rule: all three values or none (the page took the
        // across value down too, where every other writer takes the screen's).
        {"across without down", metadataWith({{"XResolution", 300.0}, {"ResolutionUnit", 2u}}), 600, 450, "600 450",
         "1", "600 x 450", 72, 72},
        // The smallest resolution a page is measured at, 0.01 per inch, and
        // one below it, written as that (it went out as a point a pixel):
        // 4,320,000 points across, in units of 300.
        {"0.01 per inch", metadataWith({{"XResolution", 0.01}, {"YResolution", 0.01}, {"ResolutionUnit", 2u}}), 600, 450,
         "14400 10800", "300", nullptr, 0, 0},
        {"below 0.01 per inch", metadataWith({{"XResolution", 0.001}, {"YResolution", 0.001}, {"ResolutionUnit", 2u}}), 600,
         450, "14400 10800", "300", nullptr, 0, 0},
        // No resolution, by the writers' one rule, is the screen's: the same
        // page of a point a pixel, its UserUnit of 1 written.
        {"negative", metadataWith({{"XResolution", -300.0}, {"YResolution", -300.0}, {"ResolutionUnit", 2u}}), 600, 450, "600 450", "1",
         "600 x 450", 72, 72},
        {"not a number", metadataWith({{"XResolution", nan}, {"YResolution", nan}, {"ResolutionUnit", 2u}}), 600, 450, "600 450",
         "1", "600 x 450", 72, 72},
        {"infinite", metadataWith({{"XResolution", 1.0 / 0.0}, {"YResolution", 1.0 / 0.0}, {"ResolutionUnit", 2u}}), 600, 450, "600 450",
         "1", "600 x 450", 72, 72},
        // Without a usable resolution a page past the largest side still
        // counts in larger units (it went out as 21,600 points).
        {"not a number, past 14,400 pixels", metadataWith({{"XResolution", nan}, {"YResolution", nan}, {"ResolutionUnit", 2u}}), 21600,
         15, "14400 10", "1.5", "14400 x 10", 108, 108},
        {"not a number, 14,400 pixels", metadataWith({{"XResolution", nan}, {"YResolution", nan}, {"ResolutionUnit", 2u}}), 14400, 15,
         "14400 15", "1", "14400 x 15", 72, 72},
        {"tiny pixels", metadataWith({{"XResolution", 1e9}, {"YResolution", 1e9}, {"ResolutionUnit", 2u}}), 600, 450,
         "0.0000432 0.0000324", "1", nullptr, 0, 0},
        // 21,600 x 14,400 points: in units of 1.5 points.
        {"one per inch", metadataWith({{"XResolution", 1.0}, {"YResolution", 1.0}, {"ResolutionUnit", 2u}}), 300, 200, "14400 9600",
         "1.5", nullptr, 0, 0},
    };
    const bool tools = !QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty() &&
                       !QStandardPaths::findExecutable(QStringLiteral("pdfimages")).isEmpty();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray data = pdfBytes(patternPlane(0x1C, -1, c.width, c.height), c.metadata);
        const QByteArray box(c.mediaBox);
        EXPECT_TRUE(data.contains("/MediaBox [ 0 0 " + box + " ]")) << data.left(400).toStdString();
        EXPECT_TRUE(data.contains("q\n   " + box.split(' ')[0] + " 0 0 " + box.split(' ')[1] + " 0 0 cm\n"));
        if (c.userUnit)
            EXPECT_TRUE(data.contains(QByteArray("/Type /Page\n   /UserUnit ") + c.userUnit + "\n>>"));
        else
            EXPECT_FALSE(data.contains("/UserUnit"));
        if (!tools || !c.pageSize)
            continue;
        const QString path = writeFile(data, "page.pdf");
        const ToolResult info = runTool(QStringLiteral("pdfinfo"), {path});
        ASSERT_TRUE(info.ran && info.exitCode == 0) << info.err.toStdString();
        EXPECT_TRUE(QString::fromLatin1(info.out)
                        .contains(QRegularExpression(QStringLiteral("Page size: +%1 pts").arg(QLatin1String(c.pageSize)))))
            << info.out.toStdString();
        const ToolResult images = runTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), path});
        ASSERT_TRUE(images.ran && images.exitCode == 0) << images.err.toStdString();
        const QStringList fields = QString::fromLatin1(images.out.split('\n').value(2))
                                       .split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        ASSERT_GE(fields.size(), 14) << images.out.toStdString();
        EXPECT_EQ(fields[12], QString::number(c.xPpi)) << images.out.toStdString();
        EXPECT_EQ(fields[13], QString::number(c.yPpi)) << images.out.toStdString();
    }
}

TEST(PdfFile, PlanesWithoutAPdfColourSpaceOrDepthAreRefusedBeforeWriting)
{
    struct Case {
        uint32_t channels;
        int type;
        const char* error;
    };
    const Case cases[] = {
        {0x2E00, -1, "Unsupported color space!"}, // Lab with alpha
        {0x1000, -1, "Unsupported color space!"}, // indexed
        {0x2000, -1, "Unsupported color space!"}, // alpha only
        {0x201C, -3, "Unsupported bit depth!"},   // float
        {0x0002, -4, "Unsupported bit depth!"},   // double
    };
    for (const Case& c : cases) {
        QByteArray data;
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        FileFormatPDF pdf;
        EXPECT_FALSE(savePdf(pdf, PixelPlane(Pelor::DataStorage::ChannelSet(c.channels), c.type, Pelor::ISize(4, 4)), {},
                             &buffer));
        EXPECT_EQ(pdf.m_error, QLatin1String(c.error));
        EXPECT_TRUE(data.isEmpty());
    }
    FileFormatPDF pdf;
    EXPECT_FALSE(savePdf(pdf, PixelPlane(), {}, nullptr));
}

TEST(PdfFile, AFullDeviceFailsTheSaveWhereverItFills)
{
    const PixelPlane plane = patternPlane(0x1C, -1, 300, 200);
    const QByteArray whole = pdfBytes(plane, metadataWith({{"Title", QStringLiteral("full")}}));
    for (qint64 room : {qint64(0), qint64(10), qint64(40), qint64(300), qint64(whole.size() / 2),
                        qint64(whole.size() - 200), qint64(whole.size() - 1)}) {
        FullDevice device(room);
        FileFormatPDF pdf;
        EXPECT_FALSE(savePdf(pdf, plane, metadataWith({{"Title", QStringLiteral("full")}}), &device)) << room;
        EXPECT_EQ(pdf.m_error, QStringLiteral("Write error!")) << room;
    }
    FullDevice enough(whole.size());
    FileFormatPDF pdf;
    EXPECT_TRUE(savePdf(pdf, plane, metadataWith({{"Title", QStringLiteral("full")}}), &enough));
    EXPECT_EQ(enough.written, whole);
}

TEST(PdfFile, OffsetsBeyondFourGibibytesUpToTheTenDigitsOfAnEntry)
{
    const qint64 start = 5000000000;
    FarDevice far(start);
    FileFormatPDF pdf;
    ASSERT_TRUE(savePdf(pdf, patternPlane(0x1C, -1, 16, 16), {}, &far)) << pdf.m_error.toStdString();
    const Xref x = readXref(far.written, start);
    ASSERT_EQ(x.count, 7);
    EXPECT_EQ(x.offsets[1], start + 16);
    for (int n = 1; n < 7; ++n)
        EXPECT_EQ(far.written.mid(int(x.offsets[size_t(n)] - start), 8), QByteArray::number(n) + " 0 obj\n") << n;

    FarDevice beyond(PDF::DocumentWriter::kMaxOffset - 8);
    FileFormatPDF refused;
    EXPECT_FALSE(savePdf(refused, patternPlane(0x1C, -1, 16, 16), {}, &beyond));
    // The first object lies 16 bytes past the device's start, 8 past the
    // last offset an entry holds.
    EXPECT_EQ(refused.m_error.toStdString(), "Unsupported image size! (an object at byte 10,000,000,007 is past the "
                                             "9,999,999,999 bytes the ten digits of a cross-reference entry address)");
}

TEST(PdfFormat, ProbeConstantsAndRefusedLoad)
{
    FileFormatPDF pdf;
    EXPECT_FALSE(pdf.Probe(nullptr));
    EXPECT_TRUE(pdf.m_error.isEmpty());
    QByteArray pdf14("%PDF-1.4\n%...");
    QBuffer good(&pdf14);
    EXPECT_TRUE(pdf.Probe(&good));
    EXPECT_EQ(good.pos(), 0);
    QByteArray four("%PDF");
    QBuffer shortFile(&four);
    EXPECT_FALSE(pdf.Probe(&shortFile));
    EXPECT_EQ(pdf.m_error, QStringLiteral("Bad File Format"));
    QFile missing(QStringLiteral("/nonexistent/file.pdf"));
    EXPECT_FALSE(pdf.Probe(&missing));
    EXPECT_EQ(pdf.m_error, QStringLiteral("Can not open file"));

    PixelPlane plane;
    Pelor::CMM::cProfile::ptr_t profile;
    Pelor::Document::MetaData::ptr noMetadata;
    EXPECT_FALSE(pdf.LoadPlane(&good, plane, profile, noMetadata, nullptr, nullptr));
    EXPECT_EQ(pdf.m_error, QStringLiteral("Unsupported loading"));

    EXPECT_STREQ(pdf.Extension(), "pdf");
    EXPECT_STREQ(pdf.FilterText(), "Portable Document Format (*.pdf)");
    // Save, and alpha as the image's soft mask.
    EXPECT_EQ(pdf.Capabilities(), 6);
    EXPECT_EQ(pdf.FormatId(), 10);
    EXPECT_EQ(pdf.MaxDimension(), 4294967295u);
    for (const auto& [in, out] : std::vector<std::pair<int, int>>{{1, 1}, {2, 2}, {3, 3}, {4, 2}, {5, 2}, {0, 2}})
        EXPECT_EQ(pdf.ChooseColorModel(in), out) << in;
    for (const auto& [in, out] : std::vector<std::pair<int, int>>{{-1, -1}, {-2, -2}, {-3, -2}, {-4, -2}})
        EXPECT_EQ(pdf.ChooseDepth(in), out) << in;
    for (const auto& [in, out] : std::vector<std::pair<uint32_t, uint32_t>>{
             {0x2002, 0x2002}, {0x2, 0x2002}, {0x21E0, 0x1E0}, {0x1E0, 0x1E0}, {0x201C, 0x201C}, {0xE00, 0x201C},
             {0x1000, 0x201C}})
        EXPECT_EQ(pdf.ChooseChannels(in).bits(), out) << std::hex << in;
}

} // namespace

} // namespace PdfWriterTestFile
