// TIFF files that Debian ships with other software, read where they are
// installed (never copied here): the test pictures of Go's x/image
// (golang-golang-x-image-dev: LZW, deflate, PackBits, CCITT G3 and G4,
// palettes, 16-bit, 64 x 64 tiles) against libtiff's decode and, for the
// fax pictures, their PNG reference; and checkit-tiff's minimal files:
// those that conform load like libtiff decodes them, those that break the
// structure fail or load without harm, and the ones that are no TIFF fail
// the probe.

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

} // namespace

} // namespace TiffOutsideFilesTestFile
