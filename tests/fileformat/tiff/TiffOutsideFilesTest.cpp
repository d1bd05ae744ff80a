// TIFF files that Debian ships with other software, read where they are
// installed (never copied here): the test pictures of Go's x/image
// (golang-golang-x-image-dev: LZW, deflate, PackBits, CCITT G3 and G4,
// palettes, 16-bit, 64 x 64 tiles) against libtiff's decode and, for the
// fax pictures, their PNG reference; and checkit-tiff's minimal files:
// those that conform load like libtiff decodes them, those that break the
// structure fail or load without harm, and the ones that are no TIFF fail
// the probe. And pages libtiff's tiffcp writes, read against its decode;
// pages of every orientation against ImageMagick's turn; and pages in the
// codings the installed libtiff writes that the reader does not take,
// refused naming them.

#include "tests/fileformat/tiff/TiffTestSupport.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

// Names of this file, apart from those of the files it is compiled with.
namespace TiffOutsideFilesTestFile {

namespace {

using Pelor::DataStorage::PixelPlane;
using namespace Pelor::Test::Tiff;

const QString kGoTestdata = QStringLiteral("/usr/share/gocode/src/golang.org/x/image/testdata");
const QString kCheckit = QStringLiteral("/usr/share/checkit_tiff");

// Colours multiplied by alpha as libtiff does for unassociated alpha.
QImage premultiply(QImage image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            const int a = qAlpha(p);
            const auto m = [a](int c) { return (a * c + 127) / 255; };
            image.setPixel(x, y, qRgba(m(qRed(p)), m(qGreen(p)), m(qBlue(p)), a));
        }
    return image;
}

int largestDifference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return 1000;
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return worst;
}

TEST(TiffOutsideFiles, GoTestPicturesDecodeLikeLibtiff)
{
    Pelor::Test::coreApplication();
    const QStringList files = QDir(kGoTestdata).entryList({QStringLiteral("*.tiff")}, QDir::Files, QDir::Name);
    if (files.isEmpty() || python().isEmpty() || !haveTool("tiff2rgba"))
        GTEST_SKIP() << "golang-golang-x-image-dev's testdata, python3-tifffile and tiff2rgba are needed";
    QTemporaryDir dir;
    int compared = 0;
    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        const QString path = kGoTestdata + QLatin1Char('/') + name;
        PixelPlane plane;
        QString error;
        ASSERT_TRUE(loadFile(path, plane, &error)) << error.toStdString();
        bool premultiplied = false;
        const QImage reference = libtiffDecode(path, dir, &premultiplied);
        if (reference.isNull())
            continue;
        const QImage ours = rgbaOf(plane);
        EXPECT_LE(largestDifference(premultiplied ? premultiply(ours) : ours, reference), 1);
        ++compared;
    }
    EXPECT_GE(compared, 12);
    // The fax gophers against their PNG.
    const QImage gopher(kGoTestdata + QStringLiteral("/bw-gopher.png"));
    ASSERT_FALSE(gopher.isNull());
    for (const char* name : {"bw-gopher_ccittGroup3.tiff", "bw-gopher_ccittGroup4.tiff"}) {
        PixelPlane plane;
        ASSERT_TRUE(loadFile(kGoTestdata + QLatin1Char('/') + QString::fromLatin1(name), plane)) << name;
        EXPECT_EQ(largestDifference(rgbaOf(plane), gopher.convertToFormat(QImage::Format_RGBA8888)), 0) << name;
    }
}

TEST(TiffOutsideFiles, CheckitTiffMinimalFiles)
{
    Pelor::Test::coreApplication();
    const QString pass = kCheckit + QStringLiteral("/tiffs_should_pass");
    const QString fail = kCheckit + QStringLiteral("/tiffs_should_fail");
    if (!QDir(pass).exists() || python().isEmpty() || !haveTool("tiff2rgba"))
        GTEST_SKIP() << "checkit-tiff's files, python3-tifffile and tiff2rgba are needed";
    QTemporaryDir dir;
    QStringList conforming;
    for (const QString& name : QDir(pass).entryList({QStringLiteral("*.tif*")}, QDir::Files))
        conforming << pass + QLatin1Char('/') + name;
    conforming << pass + QStringLiteral("/bigendian/minimal_valid_baseline_BigEndian.tiff");
    for (const QString& path : conforming) {
        SCOPED_TRACE(path.toStdString());
        PixelPlane plane;
        QString error;
        ASSERT_TRUE(loadFile(path, plane, &error)) << error.toStdString();
        const QImage reference = libtiffDecode(path, dir);
        if (!reference.isNull()) {
            EXPECT_LE(largestDifference(rgbaOf(plane), reference), 1);
        }
    }
    EXPECT_EQ(conforming.size(), 9);

    // Broken structures: every entry point returns (a hang ends the test at
    // its time-out); those without a page fail.
    const QStringList noPage{QStringLiteral("minimal_IFD_points_outside_filesize.tif"),
                             QStringLiteral("minimal_without_IFD.tif"), QStringLiteral("minimal_empty_IFD.tif"),
                             QStringLiteral("minimal_IFD_count_is_zero.tiff")};
    const QStringList broken = QDir(fail).entryList({QStringLiteral("*.tif*")}, QDir::Files);
    EXPECT_GE(broken.size(), 26);
    for (const QString& name : broken) {
        SCOPED_TRACE(name.toStdString());
        const QString path = fail + QLatin1Char('/') + name;
        PixelPlane plane;
        QImage preview;
        QString error;
        const bool loaded = loadFile(path, plane, &error, &preview);
        Pelor::Document::FileFormat::FileFormatTiff format;
        QFile file(path);
        Pelor::Document::FileFormat::ImageInfo info;
        format.GetImageInfo(&file, info);
        QImage thumbnail;
        format.LoadThumbnail(&file, thumbnail, 64, nullptr);
        if (noPage.contains(name)) {
            EXPECT_FALSE(loaded);
        }
        if (!loaded) {
            EXPECT_FALSE(error.isEmpty());
        }
    }
    for (const QString& name : QDir(fail + QStringLiteral("/no_tiff")).entryList(QDir::Files)) {
        if (name.endsWith(QLatin1String(".txt")))
            continue;
        SCOPED_TRACE(name.toStdString());
        QByteArray bytes = readAll(fail + QStringLiteral("/no_tiff/") + name);
        QBuffer buffer(&bytes);
        Pelor::Document::FileFormat::FileFormatTiff format;
        EXPECT_FALSE(format.Probe(&buffer));
    }
}


// FillOrder 2 under every compression, as libtiff writes it (`tiffcp -f
// lsb2msb`) and reads it: the stored bytes of uncompressed, LZW, deflate
// (8 and 32946), PackBits and SGILog data reversed whole before decoding,
// the fax codings reading their bits from the least significant first,
// JPEG data never reversed. Each page loads as libtiff's tiff2rgba decodes
// it (before, LZW, deflate and JPEG pages were refused and PackBits ones
// read as garbage with no word).
TEST(TiffOutsideFiles, FillOrderTwoUnderEveryCompressionReadsAsLibtiff)
{
    Pelor::Test::coreApplication();
    if (python().isEmpty() || !haveTool("tiffcp") || !haveTool("tiffset") || !haveTool("tiff2rgba"))
        GTEST_SKIP() << "python3-tifffile and libtiff's tiffcp, tiffset and tiff2rgba are needed";
    QTemporaryDir dir;
    // A 40 x 33 grey page: a ramp over noise, so runs, repeats and
    // differences all occur; and a 1-bit page of the same size.
    const uint32_t w = 40, h = 33;
    QByteArray grey(int(w * h), '\0'), bilevel(int((w + 7) / 8 * h), '\0');
    uint32_t seed = 12345;
    for (uint32_t i = 0; i < w * h; ++i) {
        seed = seed * 1103515245u + 12345u;
        grey[int(i)] = char(i < w * h / 2 ? (i % w) * 6 : seed >> 24);
    }
    for (int i = 0; i < bilevel.size(); ++i)
        bilevel[i] = char((i * 37) ^ (i >> 3) * 91);
    const QString greyPath = writeFile(dir, QStringLiteral("grey.tif"), TinyTiff().build({{w, h, grey, {}, {}}}));
    const QString bilevelPath =
        writeFile(dir, QStringLiteral("bilevel.tif"), TinyTiff().build({{w, h, bilevel, {{258, 3, {1}}}, {}}}));

    struct Row {
        const char* name;
        bool bilevel;
        QStringList tiffcp; // the options besides -f lsb2msb
        int compression;    // written over the tag after tiffcp; 0 keeps it
    };
    const std::vector<Row> rows = {
        {"none", false, {"-c", "none"}, 0},
        {"none, 1-bit", true, {"-c", "none"}, 0},
        {"LZW", false, {"-c", "lzw"}, 0},
        {"LZW, predictor 2, tiles", false, {"-c", "lzw:2", "-t", "-w", "16", "-l", "16"}, 0},
        {"LZW, 1-bit", true, {"-c", "lzw"}, 0},
        {"deflate 8", false, {"-c", "zip"}, 0},
        {"deflate 8, predictor 2", false, {"-c", "zip:2"}, 0},
        {"deflate 32946", false, {"-c", "zip"}, 32946},
        {"deflate 8, tiles", false, {"-c", "zip", "-t", "-w", "16", "-l", "16"}, 0},
        {"PackBits", false, {"-c", "packbits"}, 0},
        {"PackBits, 1-bit", true, {"-c", "packbits"}, 0},
        {"JPEG", false, {"-c", "jpeg", "-r", "16"}, 0},
        {"Group 3", true, {"-c", "g3"}, 0},
        {"Group 4", true, {"-c", "g4"}, 0},
    };
    QStringList paths;
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        const QString path = dir.filePath(QStringLiteral("case%1.tif").arg(i));
        ASSERT_TRUE(runTool(QStringLiteral("tiffcp"), row.tiffcp + QStringList{QStringLiteral("-f"),
                                                                                QStringLiteral("lsb2msb"),
                                                                                row.bilevel ? bilevelPath : greyPath,
                                                                                path}))
            << row.name;
        if (row.compression) {
            ASSERT_TRUE(runTool(QStringLiteral("tiffset"),
                                {QStringLiteral("-s"), QStringLiteral("259"), QString::number(row.compression), path}))
                << row.name;
        }
        paths << path;
    }
    const std::vector<QImage> references = libtiffDecodeEach(paths, dir);
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].name);
        ASSERT_FALSE(references[i].isNull());
        PixelPlane plane;
        QString error;
        if (!loadFile(paths[int(i)], plane, &error)) {
            ADD_FAILURE() << error.toStdString();
            continue;
        }
        EXPECT_LE(largestDifference(rgbaOf(plane), references[i]), 1);
    }
    // SGILog (LogL of 32-bit floating-point grey), whose tone libtiff's
    // RGBA decode maps otherwise: the FillOrder 2 page (its stream stored
    // bit-reversed) reads as its FillOrder 1 twin.
    QByteArray floats;
    for (uint32_t i = 0; i < w * h; ++i) {
        const float v = float(uint8_t(grey[int(i)])) / 255.0f;
        floats.append(reinterpret_cast<const char*>(&v), 4);
    }
    const QString floatPath = writeFile(dir, QStringLiteral("float.tif"),
                                        TinyTiff().build({{w, h, floats, {{258, 3, {32}}, {339, 3, {3}}}, {}}}));
    std::vector<std::vector<uint8_t>> twins;
    for (const char* fill : {"msb2lsb", "lsb2msb"}) {
        const QString path = dir.filePath(QStringLiteral("sgilog_%1.tif").arg(QLatin1String(fill)));
        ASSERT_TRUE(runTool(QStringLiteral("tiffcp"), {QStringLiteral("-c"), QStringLiteral("sgilog"),
                                                       QStringLiteral("-f"), QLatin1String(fill), floatPath, path}));
        PixelPlane plane;
        QString error;
        ASSERT_TRUE(loadFile(path, plane, &error)) << fill << ": " << error.toStdString();
        twins.push_back(planeSamples(plane));
    }
    EXPECT_FALSE(twins[0].empty());
    EXPECT_EQ(twins[0], twins[1]);
}

// Orientation 1 to 8 over the layouts, set by libtiff's tiffset on pages
// tiffcp writes: the plane is the page turned as ImageMagick's -auto-orient
// turns it, sample for sample; the information and the thumbnail have the
// turned sides.
TEST(TiffOutsideFiles, EveryOrientationTurnsThePageAsImageMagickTurnsIt)
{
    Pelor::Test::coreApplication();
    if (!haveTool("tiffcp") || !haveTool("tiffset") || !haveTool("convert"))
        GTEST_SKIP() << "libtiff's tiffcp and tiffset and ImageMagick's convert are needed";
    QTemporaryDir dir;
    const uint32_t w = 37, h = 23;
    QByteArray rgb(int(w * h * 3), '\0'), greyAlpha(int(w * h * 2), '\0'), bilevel(int((w + 7) / 8 * h), '\0');
    uint32_t seed = 99;
    for (int i = 0; i < rgb.size(); ++i) {
        seed = seed * 1103515245u + 12345u;
        rgb[i] = char(seed >> 24);
    }
    for (int i = 0; i < greyAlpha.size(); ++i)
        greyAlpha[i] = char(i * 29 + i / 74);
    for (int i = 0; i < bilevel.size(); ++i)
        bilevel[i] = char((i * 53) ^ (i >> 2));
    const QString rgbPath =
        writeFile(dir, QStringLiteral("rgb.tif"),
                  TinyTiff().build({{w, h, rgb, {{258, 3, {8, 8, 8}}, {262, 3, {2}}, {277, 3, {3}}}, {}}}));
    const QString greyAlphaPath =
        writeFile(dir, QStringLiteral("ga.tif"),
                  TinyTiff().build({{w, h, greyAlpha, {{258, 3, {8, 8}}, {277, 3, {2}}, {338, 3, {2}}}, {}}}));
    const QString bilevelPath =
        writeFile(dir, QStringLiteral("bw.tif"), TinyTiff().build({{w, h, bilevel, {{258, 3, {1}}}, {}}}));
    struct Layout {
        const char* name;
        QString source;
        QStringList tiffcp;
    };
    const std::vector<Layout> layouts = {
        {"RGB, one strip", rgbPath, {"-c", "none"}},
        {"RGB, planar, deflate with predictor 2, strips of 5", rgbPath, {"-p", "separate", "-c", "zip:2", "-r", "5"}},
        {"grey and alpha, LZW tiles", greyAlphaPath, {"-c", "lzw", "-t", "-w", "16", "-l", "16"}},
        {"1-bit, Group 4, strips of 5", bilevelPath, {"-c", "g4", "-r", "5"}},
    };
    for (const Layout& layout : layouts)
        for (int orientation = 1; orientation <= 8; ++orientation) {
            SCOPED_TRACE(std::string(layout.name) + ", orientation " + std::to_string(orientation));
            const QString path = dir.filePath(QStringLiteral("o%1.tif").arg(orientation));
            ASSERT_TRUE(runTool(QStringLiteral("tiffcp"), layout.tiffcp + QStringList{layout.source, path}));
            ASSERT_TRUE(runTool(QStringLiteral("tiffset"),
                                {QStringLiteral("-s"), QStringLiteral("274"), QString::number(orientation), path}));
            QByteArray turned;
            ASSERT_TRUE(runTool(QStringLiteral("convert"),
                                {path, QStringLiteral("-auto-orient"), QStringLiteral("-depth"), QStringLiteral("8"),
                                 QStringLiteral("rgba:-")},
                                &turned));
            const bool across = orientation >= 5;
            const int tw = int(across ? h : w), th = int(across ? w : h);
            PixelPlane plane;
            QString error;
            ASSERT_TRUE(loadFile(path, plane, &error)) << error.toStdString();
            ASSERT_EQ(plane.width(), tw);
            ASSERT_EQ(plane.height(), th);
            ASSERT_EQ(turned.size(), tw * th * 4);
            const QImage ours = rgbaOf(plane);
            QByteArray samples;
            for (int y = 0; y < th; ++y)
                samples.append(reinterpret_cast<const char*>(ours.constScanLine(y)), tw * 4);
            EXPECT_TRUE(samples == turned);
            Pelor::Document::FileFormat::FileFormatTiff format;
            QFile file(path);
            Pelor::Document::FileFormat::ImageInfo info;
            ASSERT_TRUE(format.GetImageInfo(&file, info));
            EXPECT_EQ(info.width, tw);
            EXPECT_EQ(info.height, th);
            QImage thumbnail;
            ASSERT_TRUE(format.LoadThumbnail(&file, thumbnail, 16, nullptr));
            EXPECT_EQ(thumbnail.width() > thumbnail.height(), tw > th);
        }
}

// Pages the installed libtiff writes in codings the reader does not take
// (tiffcp's ZSTD, LZMA, WebP, LERC and JBIG, BigTIFF, and the YCbCr planes
// it subsamples under JPEG, which libtiff's RGBA reader refuses too) and
// CIELab under the ICC and ITU photometrics (libtiff: "can not handle image
// with PhotometricInterpretation=9"): each fails with its cause, and no
// entry point draws it.
TEST(TiffOutsideFiles, PagesInCodingsTheReaderDoesNotTakeAreRefusedNamingThem)
{
    Pelor::Test::coreApplication();
    if (!haveTool("tiffcp") || !haveTool("tiffset"))
        GTEST_SKIP() << "libtiff's tiffcp and tiffset are needed";
    QTemporaryDir dir;
    const uint32_t w = 37, h = 23;
    QByteArray rgb(int(w * h * 3), '\0');
    for (int i = 0; i < rgb.size(); ++i)
        rgb[i] = char(i % 3 == 0 ? i / 3 % w * 6 : i % 3 == 1 ? i / (3 * w) * 11 : i * 7);
    const QString rgbPath =
        writeFile(dir, QStringLiteral("rgb.tif"),
                  TinyTiff().build({{w, h, rgb, {{258, 3, {8, 8, 8}}, {262, 3, {2}}, {277, 3, {3}}}, {}}}));
    // (libtiff's JBIG coder takes whole strips: tiffcp hands it a page of
    // its own writing so, one of RowsPerStrip unset by scanlines.)
    const QString bilevelPath = dir.filePath(QStringLiteral("bw.tif"));
    ASSERT_TRUE(
        runTool(QStringLiteral("tiffcp"),
                {QStringLiteral("-c"), QStringLiteral("none"),
                 writeFile(dir, QStringLiteral("bw-tiny.tif"),
                           TinyTiff().build({{w, h, QByteArray(int((w + 7) / 8 * h), 'U'), {{258, 3, {1}}}, {}}})),
                 bilevelPath}));
    struct Row {
        const char* name;
        QString source;
        QStringList tiffcp;
        int photometric; // written over the tag after tiffcp; 0 keeps it
        QString text;
    };
    const std::vector<Row> rows = {
        {"ZSTD", rgbPath, {"-c", "zstd"}, 0, QStringLiteral("Unsupported compression: ZSTD")},
        {"LZMA", rgbPath, {"-c", "lzma"}, 0, QStringLiteral("Unsupported compression: LZMA")},
        {"WebP", rgbPath, {"-c", "webp"}, 0, QStringLiteral("Unsupported compression: WebP")},
        {"LERC", rgbPath, {"-c", "lerc"}, 0, QStringLiteral("Unsupported compression: LERC")},
        {"JBIG", bilevelPath, {"-c", "jbig"}, 0, QStringLiteral("Unsupported compression: ISO JBIG")},
        {"BigTIFF", rgbPath, {"-8", "-c", "lzw"}, 0, QStringLiteral("BigTIFF is not read")},
        {"ICCLab", rgbPath, {"-c", "lzw"}, 9, QStringLiteral("Unsupported color space! (PhotometricInterpretation 9)")},
        {"ITULab",
         rgbPath,
         {"-c", "none"},
         10,
         QStringLiteral("Unsupported color space! (PhotometricInterpretation 10)")},
        {"JPEG of subsampled YCbCr planes",
         rgbPath,
         {"-p", "separate", "-c", "jpeg"},
         0,
         QStringLiteral("Damaged file! (strip 2 of 3 in sample plane 2: a JPEG "
                        "frame of 19 x 12 pixels at 8 bits on a "
                        "page whose strips are 37 pixels wide at 8 bits)")},
    };
    int made = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = dir.filePath(QStringLiteral("%1.tif").arg(made));
        // (A libtiff built without the coding cannot write the row.)
        if (!runTool(QStringLiteral("tiffcp"), row.tiffcp + QStringList{row.source, path}))
            continue;
        ++made;
        if (row.photometric) {
            ASSERT_TRUE(runTool(QStringLiteral("tiffset"),
                                {QStringLiteral("-s"), QStringLiteral("262"), QString::number(row.photometric), path}));
        }
        PixelPlane plane;
        QString error;
        QImage preview;
        EXPECT_FALSE(loadFile(path, plane, &error, &preview));
        EXPECT_EQ(error, row.text);
        Pelor::Document::FileFormat::FileFormatTiff format;
        QFile file(path);
        QImage thumbnail;
        EXPECT_FALSE(format.LoadThumbnail(&file, thumbnail, 16, nullptr));
    }
    EXPECT_GE(made, 5);
}

// Old-style JPEG pages (compression 6) whose directory points at the whole
// stream alone (JPEGInterchangeFormat and its length, no StripOffsets),
// which libtiff reads as one strip of the page: each reads as the same page
// with strip tags beside its stream, and as libtiff's tiff2rgba draws it
// within JPEG's rounding; for YCbCr of 2 x 2, 2 x 1 and 1 x 1 (cjpeg's
// sampling, restart markers in one) and grey. Before, such a page was
// refused ("the directory has neither StripOffsets nor TileOffsets").
TEST(TiffOutsideFiles, AnOldStyleJpegPageThatPointsAtItsStreamAloneReadsAsLibtiffReadsIt)
{
    Pelor::Test::coreApplication();
    if (!haveTool("cjpeg") || !haveTool("tiff2rgba") || python().isEmpty())
        GTEST_SKIP() << "cjpeg, tiff2rgba and python3-tifffile are needed";
    QTemporaryDir dir;
    const uint32_t w = 37, h = 23;
    QByteArray rgb;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            rgb.append(char(128 + 100 * std::sin(x / 7.0) * std::cos(y / 5.0)))
                .append(char(60 + 2.5 * x + 1.5 * y))
                .append(char(200 - 3.0 * y + 20 * std::sin((x + y) / 3.0)));
    QByteArray grey;
    for (int i = 0; i < rgb.size(); i += 3)
        grey.append(rgb[i + 1]);
    const QString ppm = writeFile(dir, QStringLiteral("source.ppm"), QByteArray("P6 37 23 255\n") + rgb);
    const QString pgm = writeFile(dir, QStringLiteral("source.pgm"), QByteArray("P5 37 23 255\n") + grey);
    struct Row {
        const char* name;
        QStringList cjpeg;
        bool colour;
        std::vector<uint32_t> subsampling;
    };
    const std::vector<Row> rows = {
        {"YCbCr 2 x 2", {"-sample", "2x2"}, true, {2, 2}},
        {"YCbCr 2 x 2, restart markers", {"-sample", "2x2", "-restart", "1"}, true, {2, 2}},
        {"YCbCr 2 x 1", {"-sample", "2x1"}, true, {2, 1}},
        {"YCbCr 1 x 1", {"-sample", "1x1"}, true, {1, 1}},
        {"grey", {}, false, {}},
    };
    QStringList alone;
    std::vector<PixelPlane> planes;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QByteArray stream;
        ASSERT_TRUE(
            runTool(QStringLiteral("cjpeg"),
                    row.cjpeg + QStringList{QStringLiteral("-quality"), QStringLiteral("90"), row.colour ? ppm : pgm},
                    &stream));
        const uint32_t n = row.colour ? 3 : 1;
        // The stream stands first after the header, at 8.
        std::vector<TinyTag> tags{{259, 3, {6}}, {262, 3, {row.colour ? 6u : 1u}},
                                  {277, 3, {n}}, {258, 3, std::vector<uint32_t>(n, 8)},
                                  {513, 4, {8}}, {514, 4, {uint32_t(stream.size())}}};
        if (!row.subsampling.empty())
            tags.push_back({530, 3, row.subsampling});
        PixelPlane withStrips;
        QString error;
        ASSERT_TRUE(loadBytes(TinyTiff().build({{w, h, stream, tags, {}}}), withStrips, &error)) << error.toStdString();
        tags.push_back({273, 4, {}});
        tags.push_back({279, 4, {}});
        const QString path = writeFile(dir, QStringLiteral("alone%1.tif").arg(alone.size()),
                                       TinyTiff().build({{w, h, stream, tags, {}}}));
        PixelPlane plane;
        ASSERT_TRUE(loadFile(path, plane, &error)) << error.toStdString();
        EXPECT_TRUE(planeSamples(plane) == planeSamples(withStrips));
        alone << path;
        planes.push_back(plane);
    }
    const std::vector<QImage> references = libtiffDecodeEach(alone, dir);
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].name);
        ASSERT_FALSE(references[i].isNull());
        EXPECT_LE(largestDifference(rgbaOf(planes[i]), references[i]), 3);
    }
}

} // namespace

} // namespace TiffOutsideFilesTestFile
