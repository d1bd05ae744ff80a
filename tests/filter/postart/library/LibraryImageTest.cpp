// Library image locations: how a location is classified, what
// loadImageByUrl decodes for each form (library entries from a fixture
// archive, disk files, resources), the checks on outside disk paths, the
// rendering of planes and where the texture library archive is looked up.

#include "filter/postart/library/LibraryImage.h"

#include "filter/frames/FrameOptions.h"
#include "filter/postart/PostSignOptions.h"
#include "filter/postart/PostSurfOptions.h"

#include "datastorage/planes/PixelPlane.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "document/core/MetaData.h"
#include "fileformat/FileFormatManager.h"
#include "fileformat/zip/ZipModelTree.h"
#include "tests/common/LogCapture.h"
#include "tests/common/TestSupport.h"
#include "tests/fileformat/ZipFixtures.h"

#include <QBuffer>
#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QLoggingCategory>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace LibraryImageTestFile {

namespace {

using Pelor::Test::zipFixture;

// The post-processing panels' logging category.
constexpr const char* kPostartCategory = "lib.cmp.panels.postart";

QImage patternImage()
{
    QImage image(12, 8, QImage::Format_ARGB32);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 12; ++x)
            image.setPixelColor(x, y, Pelor::Test::patternPixel(x, y));
    return image;
}

// Qt's own decode of a file, carried from its embedded profile into sRGB:
// the independent reading of a picture the format manager decodes and the
// colour engine renders.
QImage qtDecodedInSrgb(const QString& file)
{
    QImage image(file);
    if (image.colorSpace().isValid() && image.colorSpace() != QColorSpace(QColorSpace::SRgb))
        image.convertToColorSpace(QColorSpace(QColorSpace::SRgb));
    return image.convertToFormat(QImage::Format_ARGB32);
}

// Largest channel difference of two pictures; 1000 when their sizes differ.
int largestDifference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size() || a.isNull())
        return 1000;
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    int worst = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row);
            const QRgb q = y.pixel(col, row);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return worst;
}

struct LocationCase {
    const char* url;
    LocationKind kind;
    const char* path;
};

TEST(LibraryLocation, SplitsAtEverySeparatorAndClassifiesByPartsAndScheme)
{
    const LocationCase cases[] = {
        {"zipframe://1-Classic/1-Antique/011.jpg", LocationKind::Library, "1-Classic/1-Antique/011.jpg"},
        {"1-Classic/1-Antique/011.jpg", LocationKind::Library, "1-Classic/1-Antique/011.jpg"},
        {"2-Pattern", LocationKind::Library, "2-Pattern"},
        {"3-SurfaceMore/x.jpg", LocationKind::Library, "3-SurfaceMore/x.jpg"},
        {"4-Other/x.jpg", LocationKind::Disk, "4-Other/x.jpg"},
        {"1-classic/x.jpg", LocationKind::Disk, "1-classic/x.jpg"},
        {"/tmp/a.png", LocationKind::Disk, "/tmp/a.png"},
        {"osfile:///tmp/a.png", LocationKind::Disk, "/tmp/a.png"},
        {"osfile://:/images/NotFound.png", LocationKind::Disk, ":/images/NotFound.png"},
        {"ZIPFRAME://3-Surface/001.jpg", LocationKind::Disk, "3-Surface/001.jpg"},
        {"http://example.org/a.png", LocationKind::Disk, "example.org/a.png"},
        {"zipframe://", LocationKind::Library, ""},
        {"://3-Surface/001.jpg", LocationKind::Disk, "3-Surface/001.jpg"},
        {"zipframe://a://b", LocationKind::Refused, ""},
        {"osfile://x://", LocationKind::Refused, ""},
    };
    for (const LocationCase& c : cases) {
        const ParsedLocation location = parseLocation(QString::fromUtf8(c.url));
        EXPECT_EQ(location.kind, c.kind) << c.url;
        EXPECT_EQ(location.path, QString::fromUtf8(c.path)) << c.url;
    }
}

class LibraryImage : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(model.OpenArchive(zipFixture("library.zip"))); }
    Pelor::ZipModelTree model;
};

struct UrlCase {
    const char* url;
    bool withModel;
    bool loaded;
    int picture; // 0 none, 1 the PNG pattern, 2 the 32 x 16 JPEG blocks
};

TEST_F(LibraryImage, LoadsLibraryEntriesAndRefusesWhatIsNoPicture)
{
    const UrlCase cases[] = {
        {"zipframe://3-Surface/001.jpg", true, true, 2},
        {"3-Surface/001.jpg", true, true, 2},
        {"zipframe://3-Surface/001.jpg", false, false, 0},
        {"zipframe://2-Pattern/5-Nature/005.png", true, true, 1},
        {"2-Pattern/5-Nature/006.PNG", true, true, 1},
        // The entry is found (one trailing slash is ignored), but the name
        // does not end in ".png" and has no suffix: the manager's device
        // load knows no format for it.
        {"zipframe://2-Pattern/5-Nature/005.png/", true, false, 0},
        {"3-SurfaceMore/001.jpg", true, false, 0},
        {"zipframe://3-surface/001.jpg", true, false, 0},
        {"zipframe://3-Surface", true, false, 0},
        {"zipframe://3-Surface/Empty/", true, false, 0},
        {"zipframe://2-Pattern/5-Nature", true, false, 0}, // a folder the reader added
        {"zipframe://3-Surface/notes", true, false, 0},   // bytes, but no picture
        {"zipframe://", true, false, 0},
        {"zipframe://top.png://x", true, false, 0},
        {"ZIPFRAME://3-Surface/001.jpg", true, false, 0}, // a relative disk path
    };
    for (const UrlCase& c : cases) {
        QImage image;
        const bool loaded = loadImageByUrl(c.withModel ? &model : nullptr, QString::fromUtf8(c.url), image);
        EXPECT_EQ(loaded, c.loaded) << c.url;
        if (!loaded)
            continue;
        EXPECT_EQ(image.text(QStringLiteral("Url")), QString::fromUtf8(c.url)) << c.url;
        if (c.picture == 1)
            EXPECT_EQ(Pelor::Test::patternError(image), 0) << c.url;
        else
            EXPECT_LE(Pelor::Test::blockError(image, 32, 16), 3) << c.url;
    }
    // Why an entry did not load, in the user's words.
    const std::pair<const char*, const char*> told[] = {
        {"3-SurfaceMore/001.jpg", "the texture library has no 3-SurfaceMore/001.jpg"},
        {"zipframe://3-Surface/notes", "cannot read 3-Surface/notes: not a picture of a kind this program reads"},
    };
    for (const auto& [url, reason] : told) {
        QImage image;
        QString why;
        EXPECT_FALSE(loadImageByUrl(&model, QString::fromUtf8(url), image, PictureLimits(), &why));
        EXPECT_EQ(why, QString::fromUtf8(reason));
    }
}

TEST_F(LibraryImage, ModelWithoutArchiveLoadsNoLibraryEntry)
{
    Pelor::ZipModelTree closed;
    QImage image;
    QString why;
    EXPECT_FALSE(loadImageByUrl(&closed, QStringLiteral("zipframe://3-Surface/001.jpg"), image, PictureLimits(), &why));
    EXPECT_EQ(why, QStringLiteral("the texture library is not open, so 3-Surface/001.jpg cannot be read"));
    EXPECT_FALSE(closed.OpenArchive(zipFixture("truncated.zip")));
    EXPECT_FALSE(loadImageByUrl(&closed, QStringLiteral("3-Surface/001.jpg"), image));
}

class LibraryDiskImage : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = QString::fromStdString(Pelor::Test::makeTempDir("pictures").string());
        ASSERT_TRUE(patternImage().save(dir + "/pattern.png"));
        ASSERT_TRUE(patternImage().save(dir + "/PATTERN.PNG", "PNG"));
        ASSERT_TRUE(QFile::copy(QString::fromStdString(Pelor::Test::dataFile("rocket.jpg").string()),
                                dir + "/rocket.jpg"));
        ASSERT_TRUE(QFile::link(dir + "/pattern.png", dir + "/link.png"));
        QFile big(dir + "/big.png");
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        ASSERT_TRUE(big.resize(kMaxDiskPictureBytes + 1)); // sparse: costs no disk space
        ASSERT_EQ(::mkfifo(QFile::encodeName(dir + "/fifo.png").constData(), 0600), 0);
        QDir(dir).mkdir("folder.png");
    }
    QString dir;
};

TEST_F(LibraryDiskImage, LoadsDiskFilesInEveryFormOfLocation)
{
    const QImage rocket = qtDecodedInSrgb(QString::fromStdString(Pelor::Test::dataFile("rocket.jpg").string()));
    ASSERT_FALSE(rocket.isNull());
    const QString forms[] = {"osfile://%1", "%1", "file://%1", "ZIPFRAME://%1"};
    for (const QString& form : forms) {
        for (const char* name : {"/pattern.png", "/PATTERN.PNG", "/link.png"}) {
            const QString url = form.arg(dir + name);
            QImage image;
            ASSERT_TRUE(loadImageByUrl(nullptr, url, image)) << url.toStdString();
            EXPECT_EQ(Pelor::Test::patternError(image), 0) << url.toStdString();
            EXPECT_EQ(image.text(QStringLiteral("Url")), url);
        }
        // A JPEG goes through the format manager: its pixels are Qt's
        // decode carried from the file's Adobe RGB profile into sRGB.
        const QString url = form.arg(dir + "/rocket.jpg");
        QImage image;
        ASSERT_TRUE(loadImageByUrl(nullptr, url, image)) << url.toStdString();
        EXPECT_LE(largestDifference(image, rocket), 3) << url.toStdString();
        EXPECT_EQ(image.text(QStringLiteral("Url")), url);
    }
}

// The host keeps a picture's location in 1024 bytes of its parameters,
// "base64:" and the Base64 of the UTF-8 of "osfile://" and the path, then a
// zero byte: 753 bytes of path fit. A picture named longer painted in the
// window and was gone from the host's record (a line in the log alone), so
// from every repeat: it is refused in words; one that fits goes through the
// signature's, the canvas's and the frame's records whole.
TEST_F(LibraryDiskImage, PicturesNamedPastTheHostsFieldAreRefusedInWords)
{
    // A picture at a path of exactly `bytes` bytes of UTF-8: folders named
    // with `fill`, the file's name padded with ASCII.
    const auto pictureAt = [&](int bytes, const QString& fill) {
        QString path = dir;
        for (int folder = 0;; ++folder) {
            const int left = bytes - int(path.toUtf8().size()) - 1;
            if (left <= 200)
                break;
            QString name;
            while (name.toUtf8().size() + fill.toUtf8().size() <= 180)
                name += fill;
            path += QLatin1Char('/') + name + QString::number(folder);
            if (!QDir().mkpath(path))
                return QString();
        }
        const int pad = bytes - int(path.toUtf8().size()) - 1 - 4;
        path += QLatin1Char('/') + QString(pad, QLatin1Char('x')) + QStringLiteral(".png");
        return patternImage().save(path, "PNG") && path.toUtf8().size() == bytes ? path : QString();
    };
    const auto fieldBytes = [](const QString& location) {
        const int utf8 = int(location.toUtf8().size());
        return 7 + 4 * ((utf8 + 2) / 3) + 1;
    };
    struct Row {
        int bytes;
        const char* fill;
        bool fits;
    };
    const Row rows[] = {{700, "a", true}, {753, "a", true}, {754, "a", false}, {900, "a", false},
                        {753, "\u65e5\u672c", true}, {754, "\u65e5\u672c", false}, {753, "\u00e9", true}};
    for (const Row& row : rows) {
        const QString path = pictureAt(row.bytes, QString::fromUtf8(row.fill));
        ASSERT_FALSE(path.isEmpty()) << row.bytes << " " << row.fill;
        const QString url = QStringLiteral("osfile://") + path;
        const std::string label = std::to_string(row.bytes) + " bytes of " + row.fill;
        // The row by the count of the field's bytes.
        ASSERT_EQ(fieldBytes(url) <= 1024, row.fits) << label;

        QImage image;
        QString why;
        EXPECT_EQ(loadImageByUrl(nullptr, url, image, PictureLimits(), &why), row.fits) << label;
        if (!row.fits) {
            EXPECT_TRUE(image.isNull()) << label;
            EXPECT_TRUE(why.contains(QStringLiteral("its name is longer than the host's parameters keep (%1 bytes of "
                                                    "UTF-8, at most 753)")
                                         .arg(row.bytes)))
                << label << ": " << why.toStdString();
            // What the refusal spares: the host's record keeps no location.
            PostSignOptions sign;
            sign.imageUrl = url;
            PostSignParams block;
            PostSignOptionsToParams(block, sign);
            EXPECT_EQ(block.imageUrl[0], 0) << label;
            continue;
        }
        EXPECT_EQ(Pelor::Test::patternError(image), 0) << label;

        // Each record with the location set, through its block and back.
        PostSignOptions sign;
        sign.imageUrl = url;
        PostSurfOptions surf;
        surf.url = url;
        FrameOptions frame;
        frame.classic.textureUrl = frame.pattern.textureUrl = url;
        PostSignParams signBlock;
        PostSurfParams surfBlock;
        FrameOptionsBlock frameBlock;
        PostSignOptionsToParams(signBlock, sign);
        PostSurfOptionsToParams(surfBlock, surf);
        frameOptionsToBlock(frameBlock, frame);
        PostSignOptions signBack;
        PostSurfOptions surfBack;
        FrameOptions frameBack;
        PostSignParamsToOptions(signBlock, signBack);
        PostSurfParamsToOptions(surfBlock, surfBack);
        frameOptionsFromBlock(frameBlock, frameBack);
        EXPECT_EQ(signBack.imageUrl, url) << label << ": signature";
        EXPECT_EQ(surfBack.url, url) << label << ": canvas";
        EXPECT_EQ(frameBack.classic.textureUrl, url) << label << ": classic frame";
        EXPECT_EQ(frameBack.pattern.textureUrl, url) << label << ": objects frame";
    }
}

TEST_F(LibraryDiskImage, OpensOnlyExistingRegularFilesUnderTheCapAndLogsThePathOpened)
{
    const QString canonical = QFileInfo(dir + "/pattern.png").canonicalFilePath();
    {
        Pelor::Test::LogCapture log(kPostartCategory);
        QImage image;
        ASSERT_TRUE(loadImageByUrl(nullptr, "osfile://" + dir + "/link.png", image));
        // The link is followed: the file opened is the canonical path.
        EXPECT_TRUE(log.contains("opening picture file " + canonical));
    }
    // Logged, and told in the user's words with the path as given.
    struct Refused {
        const char* name;
        const char* reason;
        const char* told;
    };
    const Refused cases[] = {
        {"/missing.png", "does not exist", ": no such file"},
        {"/folder.png", "is not a regular file", ": not a file"},
        {"/fifo.png", "is not a regular file", ": not a file"}, // opening it would wait for a writer
        {"/big.png", "more than", ": 256 MiB, more than the 256 MiB a picture may have"},
    };
    for (const Refused& c : cases) {
        Pelor::Test::LogCapture log(kPostartCategory);
        QImage image;
        QString why;
        EXPECT_FALSE(loadImageByUrl(nullptr, "osfile://" + dir + c.name, image, PictureLimits(), &why)) << c.name;
        EXPECT_TRUE(log.contains(c.reason)) << c.name;
        EXPECT_FALSE(log.contains("opening")) << c.name;
        EXPECT_EQ(why, "cannot open " + dir + c.name + c.told);
    }
    struct Told {
        QString url, why;
    };
    const Told told[] = {
        {QStringLiteral("osfile:///dev/zero"), QStringLiteral("cannot open /dev/zero: not a file")},
        {QStringLiteral("/dev/zero"), QStringLiteral("cannot open /dev/zero: not a file")},
        {QStringLiteral("osfile://"), QStringLiteral("no picture file is named")},
        {QStringLiteral("osfile://:/no/such/resource.png"), QStringLiteral("cannot open :/no/such/resource.png: no such file")},
        {QStringLiteral("a://b://c.png"), QStringLiteral("a://b://c.png names no picture")},
        {"osfile://" + dir + "/text.png", "cannot read " + dir + "/text.png: not a picture of a kind this program reads"},
    };
    std::ofstream(qPrintable(dir + "/text.png")) << "not a picture";
    for (const Told& c : told) {
        QImage image;
        QString why;
        EXPECT_FALSE(loadImageByUrl(nullptr, c.url, image, PictureLimits(), &why)) << c.url.toStdString();
        EXPECT_EQ(why, c.why);
    }
}

// Pictures far larger than the painting they decorate, made here from a few
// bytes of header and a valid stream: refused from their stored size before
// anything is decoded, or decoded reduced where the format can.

// The bytes of a JPEG with its frame header's size changed (height, width).
QByteArray withFrameSize(QByteArray jpeg, int width, int height)
{
    for (int i = 2; i + 8 < jpeg.size();) {
        const uchar marker = uchar(jpeg[i + 1]);
        const int length = (uchar(jpeg[i + 2]) << 8) | uchar(jpeg[i + 3]);
        if (marker == 0xC0 || marker == 0xC1) {
            jpeg[i + 5] = char(height >> 8);
            jpeg[i + 6] = char(height);
            jpeg[i + 7] = char(width >> 8);
            jpeg[i + 8] = char(width);
            return jpeg;
        }
        i += 2 + length;
    }
    return QByteArray();
}

// A valid baseline grey JPEG of side x side pixels, all mid grey, in about
// 0.75 bytes per 8 x 8 block: the tables of Qt's encoder for a small grey
// picture, its frame header enlarged, and a scan in which every block is a
// zero DC difference ("00") and an end of block ("1010"), four blocks in
// three bytes.
QByteArray uniformGreyJpeg(int side)
{
    QImage grey(8, 8, QImage::Format_Grayscale8);
    grey.fill(128);
    QByteArray small;
    QBuffer buffer(&small);
    buffer.open(QIODevice::WriteOnly);
    if (!grey.save(&buffer, "JPEG", 90))
        return QByteArray();
    const int scan = small.indexOf(QByteArray("\xFF\xDA", 2));
    if (scan < 0)
        return QByteArray();
    const int scanHeader = 2 + ((uchar(small[scan + 2]) << 8) | uchar(small[scan + 3]));
    QByteArray jpeg = withFrameSize(small.left(scan + scanHeader), side, side);
    const int64_t blocks = int64_t(side / 8) * int64_t(side / 8);
    const QByteArray four("\x28\xA2\x8A", 3);
    jpeg.reserve(int(jpeg.size() + blocks / 4 * 3 + 4));
    for (int64_t b = 0; b < blocks / 4; ++b)
        jpeg += four;
    jpeg += QByteArray("\xFF\xD9", 2);
    return jpeg;
}

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return !bytes.isEmpty() && file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

class LibraryHugeImage : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = QString::fromStdString(Pelor::Test::makeTempDir("huge").string());
        // Strips of 6000 x 300 pixels: larger than the decoding bound,
        // far smaller than the refusal caps.
        QImage strip(6000, 300, QImage::Format_RGB32);
        for (int y = 0; y < strip.height(); ++y)
            for (int x = 0; x < strip.width(); ++x)
                strip.setPixel(x, y, qRgb(x * 255 / 5999, y * 255 / 299, 80));
        ASSERT_TRUE(strip.save(dir + "/strip.jpg", "JPEG", 90));
        ASSERT_TRUE(strip.save(dir + "/strip.png", "PNG"));
        const QString webp = QStandardPaths::findExecutable(QStringLiteral("cwebp"));
        if (!webp.isEmpty())
            QProcess::execute(webp, {"-quiet", "-lossless", dir + "/strip.png", "-o", dir + "/strip.webp"});
        QByteArray small;
        QBuffer buffer(&small);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(patternImage().scaled(160, 107).save(&buffer, "JPEG", 90));
        ASSERT_TRUE(writeBytes(dir + "/claims-65500x1.jpg", withFrameSize(small, 65500, 1)));
        ASSERT_TRUE(writeBytes(dir + "/grey-30000.jpg", uniformGreyJpeg(30000)));
    }
    QString dir;
};

TEST_F(LibraryHugeImage, PicturesFarLargerThanThePaintingAreRefusedFromTheirHeaders)
{
    const QImageReader grey(dir + "/grey-30000.jpg");
    ASSERT_EQ(grey.size(), QSize(30000, 30000)) << "the fixture's header";
    struct Refused {
        const char* name;
        Pelor::ISize painting;
    } cases[] = {
        {"/grey-30000.jpg", {160, 107}},     // 900 million pixels for a painting of 17,120
        {"/grey-30000.jpg", {3000, 2000}},   // still over sixteen times a 6-megapixel painting
        {"/claims-65500x1.jpg", {160, 107}}, // a side far past the painting's
    };
    for (const Refused& c : cases) {
        Pelor::Test::LogCapture log(kPostartCategory);
        QImage image;
        EXPECT_FALSE(loadImageByUrl(nullptr, "osfile://" + dir + c.name, image, PictureLimits::forPainting(c.painting)))
            << c.name;
        EXPECT_TRUE(image.isNull());
        EXPECT_TRUE(log.contains("refused: this painting takes pictures of at most")) << c.name;
    }
    QString why;
    QImage refused;
    EXPECT_FALSE(loadImageByUrl(nullptr, "osfile://" + dir + "/grey-30000.jpg", refused,
                                PictureLimits::forPainting({160, 107}), &why));
    EXPECT_EQ(why, dir + "/grey-30000.jpg has 30000 x 30000 pixels, more than this painting takes (64 megapixels, "
                         "sides of 16384)");
    // Without a painting the floors hold: 64 megapixels, sides of 16384.
    QImage image;
    EXPECT_FALSE(loadImageByUrl(nullptr, "osfile://" + dir + "/grey-30000.jpg", image));
}

TEST_F(LibraryHugeImage, PicturesAboveTheBoundDecodeReducedUnlessTheirScaleCounts)
{
    struct Case {
        const char* name;
        bool reducible;
        QSize size;
    } cases[] = {
        {"/strip.jpg", true, {4096, 205}},
        {"/strip.png", true, {4096, 205}},
        {"/strip.webp", true, {4096, 205}},
        {"/strip.jpg", false, {6000, 300}}, // a canvas texture keeps its pixels
        {"/strip.png", false, {6000, 300}},
    };
    for (const Case& c : cases) {
        if (!QFileInfo::exists(dir + c.name)) {
            std::printf("skipped %s: cwebp did not make it\n", c.name);
            continue;
        }
        QImage image;
        ASSERT_TRUE(loadImageByUrl(nullptr, "osfile://" + dir + c.name, image,
                                   PictureLimits::forPainting({1000, 700}, c.reducible)))
            << c.name;
        EXPECT_EQ(image.size(), c.size) << c.name << (c.reducible ? " reduced" : " whole");
        // The horizontal ramp survives the reduction: red grows left to right.
        const QRgb left = image.pixel(image.width() / 8, image.height() / 2);
        const QRgb right = image.pixel(image.width() * 7 / 8, image.height() / 2);
        EXPECT_NEAR(qRed(left), 255 / 8, 12) << c.name;
        EXPECT_NEAR(qRed(right), 255 * 7 / 8, 12) << c.name;
        EXPECT_EQ(image.text(QStringLiteral("Url")), "osfile://" + dir + c.name);
    }
}

// Damaged pictures fail in the archive and on disk alike, without falling
// back to Qt's readers, and leave the caller's picture as it was; the sound
// TIFF beside them loads through the format manager's own TIFF format.
TEST(LibraryImageFailures, DamagedPicturesFailAndLeaveThePictureAsItWas)
{
    Pelor::ZipModelTree model;
    ASSERT_TRUE(model.OpenArchive(zipFixture("damaged-pictures.zip")));
    const QString dir = QString::fromStdString(Pelor::Test::makeTempDir("damaged").string());
    const char* const names[] = {"cut.jpg", "cut.png", "flat.tif"};
    for (const char* name : names) {
        const QString entry = QStringLiteral("3-Surface/") + QLatin1String(name);
        const QByteArray bytes = model.data(model.IndexByName(entry), Pelor::ZipRoleBytes).toByteArray();
        ASSERT_FALSE(bytes.isEmpty()) << name;
        QFile file(dir + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    }
    QImage before = patternImage();
    before.setText(QStringLiteral("Url"), QStringLiteral("before"));
    for (const QString& url : {QStringLiteral("zipframe://3-Surface/flat.tif"),
                               QStringLiteral("osfile://") + dir + "/flat.tif"}) {
        QImage image = before;
        EXPECT_TRUE(loadImageByUrl(&model, url, image)) << url.toStdString();
        EXPECT_EQ(image.size(), QSize(2, 1)) << url.toStdString();
    }
    for (const char* name : {"cut.jpg", "cut.png"}) {
        for (const QString& url : {QStringLiteral("zipframe://3-Surface/") + QLatin1String(name),
                                   QStringLiteral("osfile://") + dir + "/" + name}) {
            QImage image = before;
            EXPECT_FALSE(loadImageByUrl(&model, url, image)) << url.toStdString();
            EXPECT_EQ(Pelor::Test::patternError(image), 0) << url.toStdString();
            EXPECT_EQ(image.text(QStringLiteral("Url")), QStringLiteral("before")) << url.toStdString();
        }
    }
    // A picture that the format refuses, by its header or by its pixels,
    // is told in that format's words, as the format manager gives them.
    for (const char* name : {"faults/tif_pal_colormap_count_6.tif", "faults/tif_lzw_spp_255.tif"}) {
        const QString path = QString::fromStdString(Pelor::Test::dataFile(name).string());
        Pelor::Document::FileFormat::FileFormatManager manager;
        Pelor::DataStorage::PixelPlane plane;
        Pelor::Document::MetaData::ptr noMetadata;
        ASSERT_FALSE(manager.LoadFromFile(path, plane, noMetadata, nullptr, nullptr)) << name;
        ASSERT_FALSE(manager.LastError().isEmpty()) << name;
        QImage refused = before;
        QString why;
        EXPECT_FALSE(loadImageByUrl(&model, QStringLiteral("osfile://") + path, refused, PictureLimits(), &why));
        EXPECT_EQ(why.toStdString(), ("cannot read " + path + ": " + manager.LastError()).toStdString());
    }
    // The sound member of the same archive still loads.
    QImage image = before;
    ASSERT_TRUE(loadImageByUrl(&model, QStringLiteral("zipframe://3-Surface/001.jpg"), image));
    EXPECT_LE(Pelor::Test::blockError(image, 32, 16), 3);
}

TEST(LibraryImageResources, EmptyLocationGivesTheLogoTaggedWithItsResourcePath)
{
    if (!QFile::exists(QStringLiteral(":/images/pelor-logo.png")))
        GTEST_SKIP() << "the logo resource is not built in yet";
    QImage image;
    ASSERT_TRUE(loadImageByUrl(nullptr, QString(), image));
    EXPECT_EQ(image.size(), QSize(514, 300));
    EXPECT_EQ(image.text(QStringLiteral("Url")), "osfile://:/images/pelor-logo.png");
}

TEST(LibraryImageResources, ResourcePicturesLoadAsTheyAre)
{
    if (!QFile::exists(QStringLiteral(":/images/NotFound.png")))
        GTEST_SKIP() << "the placeholder resource is not built in yet";
    QImage image;
    ASSERT_TRUE(loadImageByUrl(nullptr, QStringLiteral("osfile://:/images/NotFound.png"), image));
    EXPECT_EQ(image.size(), QSize(100, 100));
    EXPECT_EQ(image.text(QStringLiteral("Url")), "osfile://:/images/NotFound.png");
}

TEST(LibraryImageResources, CompiledInPicturesOfEitherKindLoadWithoutPathChecks)
{
    const QString brick = QString::fromStdString(Pelor::Test::dataFile("brick.png").string());
    const QString rocket = QString::fromStdString(Pelor::Test::dataFile("rocket.jpg").string());
    const struct {
        QString url;
        QString file;
    } cases[] = {{"osfile://:/library-test/brick.png", brick},
                 {":/library-test/brick.png", brick},
                 {"osfile://:/library-test/rocket.jpg", rocket}};
    for (const auto& c : cases) {
        Pelor::Test::LogCapture log(kPostartCategory);
        QImage image;
        ASSERT_TRUE(loadImageByUrl(nullptr, c.url, image)) << c.url.toStdString();
        EXPECT_LE(largestDifference(image, qtDecodedInSrgb(c.file)), 3) << c.url.toStdString();
        EXPECT_EQ(image.text(QStringLiteral("Url")), c.url);
        EXPECT_TRUE(log.messages().isEmpty());
    }
}

TEST(LibraryImageResources, EmptyLocationFailsWithoutTheLogo)
{
    if (QFile::exists(QStringLiteral(":/images/pelor-logo.png")))
        GTEST_SKIP() << "the logo resource is built in";
    QImage image;
    EXPECT_FALSE(loadImageByUrl(nullptr, QString(), image));
}

TEST(PlaneToImage, RendersColourAndGreyPlanesAndGivesNoImageForAnEmptyPlane)
{
    using namespace Pelor::DataStorage;
    using namespace Pelor::DataStorage::ChannelId;
    using Pelor::IRect;
    using Pelor::ISize;
    // Blue, green, red, alpha bytes of a 3 x 2 plane.
    const uint8_t bgra[] = {10, 20, 30, 255, 40, 50, 60, 128, 70, 80, 90, 0,
                            1,  2,  3,  4,   5,  6,  7,  8,   9,  10, 11, 12};
    PixelPlane plane(PixelFormat::BGRA8(), ISize(3, 2));
    setData(plane, IRect(ISize(3, 2)), bgra, 12, PixelFormat::BGRA8());
    QImage image;
    ASSERT_TRUE(planeToImage(image, plane, false));
    ASSERT_EQ(image.format(), QImage::Format_ARGB32);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            const uint8_t* p = bgra + (y * 3 + x) * 4;
            EXPECT_EQ(image.pixel(x, y), qRgba(p[2], p[1], p[0], p[3])) << x << "," << y;
        }

    const uint8_t grey[] = {0, 100, 255, 7};
    PixelPlane gray(PixelFormat(ChannelSet::of({Gray}), ElementType::UInt8), ISize(2, 2));
    setData(gray, IRect(ISize(2, 2)), grey, 2, PixelFormat(ChannelSet::of({Gray}), ElementType::UInt8));
    ASSERT_TRUE(planeToImage(image, gray, false));
    EXPECT_EQ(image.format(), QImage::Format_Indexed8);
    EXPECT_EQ(qRed(image.pixel(1, 0)), 100);
    ASSERT_TRUE(planeToImage(image, gray, true));
    EXPECT_EQ(image.pixel(0, 1), qRgb(255, 255, 255));

    EXPECT_TRUE(planeToImage(image, PixelPlane(), false));
    EXPECT_TRUE(image.isNull());
}

TEST(TextureLibrary, ArchiveIsLookedUpUnderBothNamesInTheInstalledData)
{
    const QString dir = QString::fromStdString(Pelor::Test::makeTempDir("installed").string());
    qputenv("PELOR_RESOURCES_DIR", QFile::encodeName(dir));
    const QString canvora = dir + "/CanvoraTextureLibrary.zip";
    const QString pelor = dir + "/PelorTextureLibrary.zip";
    EXPECT_EQ(textureLibraryArchivePath(), canvora);
    ASSERT_TRUE(QFile::copy(zipFixture("library.zip"), pelor));
    EXPECT_EQ(textureLibraryArchivePath(), pelor);
    ASSERT_TRUE(QFile::copy(zipFixture("library.zip"), canvora));
    EXPECT_EQ(textureLibraryArchivePath(), canvora);
    qunsetenv("PELOR_RESOURCES_DIR");

    Pelor::ZipModelTree model;
    qputenv("PELOR_RESOURCES_DIR", QFile::encodeName(dir));
    EXPECT_TRUE(model.OpenArchive(textureLibraryArchivePath()));
    qunsetenv("PELOR_RESOURCES_DIR");
    QImage image;
    EXPECT_TRUE(loadImageByUrl(&model, QStringLiteral("zipframe://3-Surface/001.jpg"), image));
}

} // namespace

} // namespace LibraryImageTestFile
