// The texture library archive as the build writes it: read back with an
// independent zip reader (Python's zipfile), every entry decoded by Qt's image
// readers and checked for the kind of picture its folder promises, canvas
// textures measured for seams across their wrap edges, the generator rerun for
// identical bytes, and the archive found where the program looks for its
// installed data. The committed built-in pictures are checked against the
// generator and against the compiled-in resources.

#include "tests/common/TestSupport.h"

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace TextureLibraryTestFile {

namespace {

const QString kArchive = QStringLiteral(PELOR_TEXTURE_LIBRARY);

// Runs a program; its standard output, or a null array when it failed.
QByteArray run(const QString& program, const QStringList& args)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(program, args);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " failed: " << process.readAllStandardError().toStdString();
        return QByteArray();
    }
    return process.readAllStandardOutput();
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Python's zipfile checks every entry's CRC, prints "ok" and the entry names
// one a line, and extracts the archive into `into`.
const char* const kUnzip = R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    bad = z.testzip()
    print("ok" if bad is None else "bad " + bad)
    for n in z.namelist():
        print(n)
    z.extractall(sys.argv[2])
)";

class TextureLibrary : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder_ = new QString(QString::fromStdString(Pelor::Test::makeTempDir("library").string()));
        const QByteArray out = run(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromLatin1(kUnzip), kArchive, *folder_});
        lines_ = new QStringList(QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts));
    }
    static void TearDownTestSuite()
    {
        delete folder_;
        delete lines_;
    }

    // Files below the extracted folder `top`, as entry names.
    static QStringList files(const QString& top)
    {
        QStringList out;
        QDirIterator it(QDir(*folder_).filePath(top), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            out << QDir(*folder_).relativeFilePath(it.next());
        out.sort();
        return out;
    }
    static QImage picture(const QString& entry) { return QImage(QDir(*folder_).filePath(entry)); }

    static QString* folder_;
    static QStringList* lines_;
};

QString* TextureLibrary::folder_ = nullptr;
QStringList* TextureLibrary::lines_ = nullptr;

TEST_F(TextureLibrary, OpensWithAnIndependentReaderAndHoldsTheDefaultEntries)
{
    ASSERT_FALSE(lines_->isEmpty());
    EXPECT_EQ(lines_->first(), QStringLiteral("ok"));
    const QSet<QString> names(lines_->begin() + 1, lines_->end());
    for (const char* entry : {"3-Surface/001.jpg", "1-Classic/1-Antique/011.jpg", "2-Pattern/5-Nature/005.png"})
        EXPECT_TRUE(names.contains(QString::fromLatin1(entry))) << entry;
    // Every entry lies below one of the three top folders.
    for (const QString& name : names)
        EXPECT_TRUE(name.startsWith(QLatin1String("1-Classic/")) || name.startsWith(QLatin1String("2-Pattern/"))
                    || name.startsWith(QLatin1String("3-Surface/")))
            << name.toStdString();
}

TEST_F(TextureLibrary, ThemedFoldersCarryKnownLabelsAndSeveralPictures)
{
    // The folder names the library chooser has labels for.
    const QSet<QString> labelled = {"1-Antique",      "1-Christmas & NY", "2-Happy Birthday", "2-Wooden",
                                    "3-Halloween",    "3-Plastic",        "4-Fabric",         "4-St.Valentine",
                                    "5-Carpet",       "5-Nature",         "6-Brick",          "6-Stars",
                                    "7-Animals",      "7-Geometry & Doodles", "7-Nature",     "8-Holidays",
                                    "9-Post Stamps",  "Miscellaneous"};
    for (const char* top : {"1-Classic", "2-Pattern"}) {
        const QStringList themes = QDir(QDir(*folder_).filePath(QString::fromLatin1(top))).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        EXPECT_GE(themes.size(), 3) << top;
        for (const QString& theme : themes) {
            EXPECT_TRUE(labelled.contains(theme)) << theme.toStdString();
            EXPECT_GE(files(QString::fromLatin1(top) + QLatin1Char('/') + theme).size(), 3) << theme.toStdString();
        }
    }
    EXPECT_GE(files(QStringLiteral("3-Surface")).size(), 6);
}

TEST_F(TextureLibrary, SurfacesAreMidGreyHeightFields)
{
    for (const QString& entry : files(QStringLiteral("3-Surface"))) {
        SCOPED_TRACE(entry.toStdString());
        const QImage img = picture(entry);
        ASSERT_FALSE(img.isNull());
        EXPECT_TRUE(entry.endsWith(QLatin1String(".jpg")));
        EXPECT_EQ(img.format(), QImage::Format_Grayscale8); // a one-channel JPEG
        EXPECT_GE(std::min(img.width(), img.height()), 256);
        EXPECT_LE(std::max(img.width(), img.height()), 1024);
        double sum = 0, squares = 0;
        const double n = double(img.width()) * img.height();
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const double g = img.constScanLine(y)[x];
                sum += g;
                squares += g * g;
            }
        const double mean = sum / n;
        const double spread = std::sqrt(squares / n - mean * mean);
        EXPECT_NEAR(mean, 128.0, 8.0);
        // A relief: neither flat nor blown out to black and white.
        EXPECT_GT(spread, 8.0);
        EXPECT_LT(spread, 48.0);
    }
}

TEST_F(TextureLibrary, MouldingsAreOpaqueStripsLongerThanDeep)
{
    const QStringList entries = files(QStringLiteral("1-Classic"));
    ASSERT_FALSE(entries.isEmpty());
    for (const QString& entry : entries) {
        SCOPED_TRACE(entry.toStdString());
        const QImage img = picture(entry);
        ASSERT_FALSE(img.isNull());
        EXPECT_FALSE(img.hasAlphaChannel());
        EXPECT_FALSE(img.isGrayscale());
        EXPECT_GE(img.width(), 3 * img.height());
        EXPECT_GE(img.height(), 64);
        EXPECT_LE(img.height(), 256);
    }
}

TEST_F(TextureLibrary, PatternObjectsAreCutOutWithSoftEdges)
{
    const QStringList entries = files(QStringLiteral("2-Pattern"));
    ASSERT_FALSE(entries.isEmpty());
    for (const QString& entry : entries) {
        SCOPED_TRACE(entry.toStdString());
        EXPECT_TRUE(entry.endsWith(QLatin1String(".png")));
        const QImage img = picture(entry).convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(img.isNull());
        EXPECT_TRUE(picture(entry).hasAlphaChannel());
        // Large enough to be scaled down to a frame's object height, not blown up.
        EXPECT_GE(std::max(img.width(), img.height()), 200);
        EXPECT_GE(std::min(img.width(), img.height()), 64);
        EXPECT_LE(std::max(img.width(), img.height()), 300);
        int opaque = 0, soft = 0;
        bool borderClear = true;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const int a = qAlpha(img.pixel(x, y));
                opaque += a == 255;
                soft += a > 0 && a < 255;
                if (x == 0 || y == 0 || x == img.width() - 1 || y == img.height() - 1)
                    borderClear = borderClear && a == 0;
            }
        // Cut out: a transparent border; an object: a solid body; soft: the
        // outline fades instead of stepping from 0 to 255.
        EXPECT_TRUE(borderClear);
        EXPECT_GT(opaque, img.width() * img.height() / 10);
        EXPECT_GT(soft, img.width() + img.height());
    }
}

// Mean absolute difference between rows a and b (columns a and b when
// `columns`), wrapping nothing.
double lineDifference(const QImage& img, int a, int b, bool columns)
{
    const int n = columns ? img.height() : img.width();
    double sum = 0;
    for (int i = 0; i < n; ++i) {
        const QRgb p = columns ? img.pixel(a, i) : img.pixel(i, a);
        const QRgb q = columns ? img.pixel(b, i) : img.pixel(i, b);
        sum += std::abs(qGray(p) - qGray(q));
    }
    return sum / n;
}

// The difference across the wrap edge (last line to first) against the
// largest difference between neighbouring lines inside the picture.
struct SeamMeasure {
    double wrap;
    double inside;
};
SeamMeasure seam(const QImage& img, bool columns)
{
    const int n = columns ? img.width() : img.height();
    double inside = 0;
    for (int i = 0; i + 1 < n; ++i)
        inside = std::max(inside, lineDifference(img, i, i + 1, columns));
    return {lineDifference(img, n - 1, 0, columns), inside};
}

TEST_F(TextureLibrary, SeamMeasureFlagsACutThatDoesNotTile)
{
    // A texture cut off at an arbitrary width and height no longer joins
    // itself: the measure must see that, or the next test proves nothing.
    int flagged = 0;
    const QStringList entries = files(QStringLiteral("3-Surface"));
    for (const QString& entry : entries) {
        const QImage cut = picture(entry).copy(0, 0, 301, 301);
        flagged += seam(cut, false).wrap > seam(cut, false).inside || seam(cut, true).wrap > seam(cut, true).inside;
    }
    EXPECT_GE(flagged, entries.size() - 2);
}

TEST_F(TextureLibrary, SurfacesTileAndMouldingsRepeatWithoutSeams)
{
    for (const QString& entry : files(QStringLiteral("3-Surface"))) {
        SCOPED_TRACE(entry.toStdString());
        const QImage img = picture(entry);
        for (bool columns : {false, true}) {
            const SeamMeasure m = seam(img, columns);
            EXPECT_LE(m.wrap, m.inside) << (columns ? "left/right" : "top/bottom");
        }
    }
    // Mouldings repeat along the strip only.
    for (const QString& entry : files(QStringLiteral("1-Classic"))) {
        SCOPED_TRACE(entry.toStdString());
        const SeamMeasure m = seam(picture(entry), true);
        EXPECT_LE(m.wrap, m.inside);
    }
}

TEST(TextureLibraryGenerator, WritesTheSameBytesOnEveryRun)
{
    const QString again = QString::fromStdString((Pelor::Test::makeTempDir("again") / "again.zip").string());
    run(QStringLiteral(PELOR_TEXTURELIB_TOOL), {QStringLiteral("--library"), again});
    const QByteArray built = fileBytes(kArchive);
    ASSERT_FALSE(built.isEmpty());
    EXPECT_TRUE(fileBytes(again) == built);
}

TEST(TextureLibraryGenerator, FailsAndLeavesNothingWhenTheArchiveCannotBeWritten)
{
    // The archive's folder cannot be made: a plain file stands in its way.
    const QString dir = QString::fromStdString(Pelor::Test::makeTempDir("blocked").string());
    const QString blocker = QDir(dir).filePath(QStringLiteral("share"));
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString target = blocker + QStringLiteral("/CanvoraTextureLibrary.zip");
    QProcess process;
    process.start(QStringLiteral(PELOR_TEXTURELIB_TOOL), {QStringLiteral("--library"), target});
    ASSERT_TRUE(process.waitForFinished(120000));
    EXPECT_NE(process.exitCode(), 0);
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_EQ(QDir(dir).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{QStringLiteral("share")});
}

TEST(TextureLibraryGenerator, ArchiveLiesInTheProgramsInstalledData)
{
    const QString out = QString::fromUtf8(run(QStringLiteral(PELOR_PROGRAM), {QStringLiteral("--locations")}));
    const QString key = QStringLiteral("Dir::InstalledData = ");
    const int at = out.indexOf(key);
    ASSERT_GE(at, 0) << out.toStdString();
    const QString dir = out.mid(at + key.size()).section(QLatin1Char('\n'), 0, 0).trimmed();
    EXPECT_TRUE(QFile::exists(QDir(dir).filePath(QStringLiteral("CanvoraTextureLibrary.zip")))) << dir.toStdString();
}

TEST(TextureLibraryGenerator, CommittedBuiltInPicturesMatchTheGeneratorAndTheResources)
{
    const QString dir = QString::fromStdString(Pelor::Test::makeTempDir("resources").string());
    run(QStringLiteral(PELOR_TEXTURELIB_TOOL), {QStringLiteral("--resources"), dir});
    const struct {
        const char* name;
        QSize size;
    } pictures[] = {{"pelor-logo.png", QSize(514, 300)}, {"NotFound.png", QSize(100, 100)}};
    for (const auto& p : pictures) {
        SCOPED_TRACE(p.name);
        const QString name = QString::fromLatin1(p.name);
        const QImage made = QImage(QDir(dir).filePath(name)).convertToFormat(QImage::Format_ARGB32);
        const QImage committed =
            QImage(QStringLiteral(PELOR_RESOURCE_IMAGES "/") + name).convertToFormat(QImage::Format_ARGB32);
        QImage compiled(QStringLiteral(":/images/") + name);
        ASSERT_FALSE(compiled.isNull());
        EXPECT_EQ(compiled.size(), p.size);
        EXPECT_TRUE(compiled.hasAlphaChannel());
        // Qt's antialiased raster drawing picks its blending code by the
        // processor's instruction set, which rounds some edge pixels one level
        // apart: the drawing matches within that, at a few edge pixels.
        ASSERT_EQ(made.size(), committed.size());
        int largest = 0, differing = 0;
        for (int y = 0; y < made.height(); ++y)
            for (int x = 0; x < made.width(); ++x) {
                const QRgb a = made.pixel(x, y), b = committed.pixel(x, y);
                const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                        std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
                largest = std::max(largest, d);
                differing += d > 0;
            }
        EXPECT_LE(largest, 1);
        EXPECT_LE(differing, made.width() * made.height() / 1000);
        EXPECT_EQ(compiled.convertToFormat(QImage::Format_ARGB32), committed);
        // Transparent ground, visible mark.
        EXPECT_EQ(qAlpha(committed.pixel(0, 0)), 0);
        int marked = 0;
        for (int y = 0; y < committed.height(); ++y)
            for (int x = 0; x < committed.width(); ++x)
                marked += qAlpha(committed.pixel(x, y)) == 255;
        EXPECT_GT(marked, committed.width() * committed.height() / 50);
    }
}

} // namespace

} // namespace TextureLibraryTestFile
