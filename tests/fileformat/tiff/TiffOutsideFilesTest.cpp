// TIFF files that Debian ships with other software, read where they are
// installed (never copied here): the test pictures of Go's x/image
// (golang-golang-x-image-dev: LZW, deflate, PackBits, CCITT G3 and G4,
// palettes, 16-bit, 64 x 64 tiles) against libtiff's decode and, for the
// fax pictures, their PNG reference; and checkit-tiff's minimal files:
// those that conform load like libtiff decodes them, those that break the
// structure fail or load without harm, and the ones that are no TIFF fail
// the probe. And pages libtiff's tiffcp writes, read against its decode.

#include "tests/fileformat/tiff/TiffTestSupport.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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

} // namespace

} // namespace TiffOutsideFilesTestFile
