// canvora-convert run as users run it: files written by outside tools
// (tifffile, libtiff's tiffcp and tiffset, ImageMagick) go in, and the
// outside tools read what comes out; every format of the table is reached
// by its extension; probing only for extensions that name no format; exit
// codes, error texts and an output left absent or untouched on failure.

#include "datastorage/planes/PlaneTransfer.h"
#include "document/combiner/LayerCombiner.h"
#include "document/layers/LayerGroup.h"
#include "document/layers/RasterLayer.h"
#include "document/workspace/DocumentComposite.h"
#include "fileformat/png/FileFormatPNG.h"
#include "cmm/planes/QImageConversion.h"
#include "tests/common/SourceTree.h"
#include "tests/common/TestSupport.h"
#include "tests/fileformat/native/NativeTestSupport.h"
#include "tests/fileformat/psd/PsdTestSupport.h"
#include "tests/fileformat/raw/OutsideDng.h"
#include "tests/fileformat/tiff/TiffTestSupport.h"
#include "tests/tools/ConvertTestSupport.h"
#include "fileformat/core/FileFormatError.h"
#include "tools/convert/ConvertFormats.h"
#include "tools/convert/Converter.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

namespace ConvertTestFile {

namespace {

using namespace Pelor::Test::Tiff;
using namespace Pelor::Test::Convert;
using Pelor::DataStorage::PixelPlane;

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The width and height a PNG's header gives.
QSize pngSize(const QByteArray& png)
{
    if (png.size() < 24 || !png.startsWith("\x89PNG"))
        return {};
    const auto u32 = [&](int at) {
        return int(uint8_t(png[at])) << 24 | int(uint8_t(png[at + 1])) << 16 | int(uint8_t(png[at + 2])) << 8 |
               int(uint8_t(png[at + 3]));
    };
    return {u32(16), u32(20)};
}

bool haveOutsideTools() { return !python().isEmpty() && haveTool("tiffcp") && haveTool("convert"); }

TEST(Convert, A16BitTiledLzwTiffFromOutsideToolsBecomesAPngImageMagickReads)
{
    if (!haveOutsideTools())
        GTEST_SKIP() << "python3 with tifffile and numpy, tiffcp and ImageMagick are needed";
    QTemporaryDir dir;
    const QString plain = dir.filePath(QStringLiteral("plain.tif"));
    const QString in = dir.filePath(QStringLiteral("photo.tif"));
    const QString out = dir.filePath(QStringLiteral("photo.png"));
    QByteArray samples;
    ASSERT_TRUE(runPython(QStringLiteral("import sys, numpy as np, tifffile\n"
                                         "y, x = np.mgrid[0:45, 0:70]\n"
                                         "a = np.stack([x * 900, y * 1400, (x * y * 13) % 65536], axis=2)\n"
                                         "a = a.astype(np.uint16)\n"
                                         "tifffile.imwrite(sys.argv[1], a, photometric='rgb', tile=(32, 32), "
                                         "metadata=None)\n"
                                         "sys.stdout.buffer.write(a.astype('>u2').tobytes())\n"),
                          {plain}, &samples));
    ASSERT_TRUE(runTool(QStringLiteral("tiffcp"), {QStringLiteral("-c"), QStringLiteral("lzw:2"), plain, in}));
    const ConvertRun run = convert(in, out);
    ASSERT_EQ(run.code, 0) << run.errors.toStdString();
    EXPECT_TRUE(run.errors.isEmpty()) << run.errors.toStdString();
    EXPECT_EQ(magickSamples(out, "rgb", 16), samples);
}

TEST(Convert, AnImageMagickPngBecomesATiffTifffileReadsWithTheMaskOfATiffFoldedIntoAlpha)
{
    if (!haveOutsideTools() || !haveTool("tiffset"))
        GTEST_SKIP() << "python3 with tifffile and numpy, tiffcp, tiffset and ImageMagick are needed";
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("in.png"));
    const QString tif = dir.filePath(QStringLiteral("out.tiff"));
    ASSERT_TRUE(runTool(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("40x24"),
                                                    QStringLiteral("gradient:red-blue"), QStringLiteral("-alpha"),
                                                    QStringLiteral("set"), QStringLiteral("-channel"),
                                                    QStringLiteral("A"), QStringLiteral("-fx"),
                                                    QStringLiteral("i/w"), QStringLiteral("-depth"),
                                                    QStringLiteral("8"), QStringLiteral("PNG32:") + png}));
    const ConvertRun run = convert(png, tif);
    ASSERT_EQ(run.code, 0) << run.errors.toStdString();
    QByteArray stored;
    ASSERT_TRUE(runPython(QStringLiteral("import sys, tifffile\n"
                                         "sys.stdout.buffer.write(tifffile.imread(sys.argv[1], key=0).tobytes())\n"),
                          {tif}, &stored));
    EXPECT_EQ(stored, magickSamples(png, "rgba", 8));

    // A page with a transparency mask, made by tifffile and marked by tiffset.
    const QString masked = dir.filePath(QStringLiteral("masked.tif"));
    ASSERT_TRUE(runPython(QStringLiteral("import sys, numpy as np, tifffile\n"
                                         "with tifffile.TiffWriter(sys.argv[1]) as t:\n"
                                         "    t.write(np.full((4, 6, 3), 200, np.uint8), photometric='rgb')\n"
                                         "    t.write((np.arange(24).reshape(4, 6) * 10).astype(np.uint8),\n"
                                         "            photometric='minisblack', subfiletype=1)\n"),
                          {masked}));
    for (const char* tag : {"254", "262"})
        ASSERT_TRUE(runTool(QStringLiteral("tiffset"), {QStringLiteral("-d"), QStringLiteral("1"),
                                                        QStringLiteral("-s"), QString::fromLatin1(tag),
                                                        QStringLiteral("4"), masked}));
    const QString maskedPng = dir.filePath(QStringLiteral("masked.png"));
    ASSERT_EQ(convert(masked, maskedPng).code, 0);
    const QByteArray rgba = magickSamples(maskedPng, "rgba", 8);
    ASSERT_EQ(rgba.size(), 6 * 4 * 4);
    for (int i = 0; i < 24; ++i) {
        EXPECT_EQ(uint8_t(rgba[4 * i]), 200);
        EXPECT_EQ(uint8_t(rgba[4 * i + 3]), uint8_t(i * 10)) << "pixel " << i;
    }
}

TEST(Convert, EveryFormatOfTheTableIsReachedByItsExtension)
{
    if (!haveTool("convert"))
        GTEST_SKIP() << "ImageMagick is needed";
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("in.png"));
    ASSERT_TRUE(runTool(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("33x17"),
                                                    QStringLiteral("gradient:yellow-navy"), QStringLiteral("-depth"),
                                                    QStringLiteral("8"), png}));
    const QStringList extensions = Pelor::Tools::Convert::convertibleExtensions();
    for (const char* expected :
          {"png", "bmp", "jpg", "jpeg", "tif", "tiff", "webp", "tga", "hdr", "odi", "dng", "cr2", "pelor", "pdf", "psd",
           "psb", "svg"})
        EXPECT_TRUE(extensions.contains(QString::fromLatin1(expected))) << expected;
    // The extensions a refused output names as those that save, and those
    // a file was made with.
    std::set<QString> namedAsSaving, saved;
    for (const QString& extension : extensions) {
        SCOPED_TRACE(extension.toStdString());
        // Camera raw formats only load: a file of theirs is never made.
        if (!(Pelor::Tools::Convert::formatForExtension(extension)->Capabilities() &
              Pelor::Document::FileFormat::Save)) {
            const ConvertRun refused = convert(png, dir.filePath(QStringLiteral("out.") + extension));
            EXPECT_EQ(refused.code, 2);
            const QRegularExpressionMatch named =
                QRegularExpression(QStringLiteral("\\(extensions that save: ([^)]*)\\)")).match(QString::fromUtf8(refused.errors));
            ASSERT_TRUE(named.hasMatch()) << refused.errors.toStdString();
            for (const QString& name : named.captured(1).split(QStringLiteral(", ")))
                namedAsSaving.insert(name);
            EXPECT_EQ(namedAsSaving.count(extension), 0u);
            continue;
        }
        // Any letter case names the format.
        const QString out = dir.filePath(QStringLiteral("out.") + extension.toUpper());
        const ConvertRun there = convert(png, out);
        ASSERT_EQ(there.code, 0) << there.errors.toStdString();
        saved.insert(extension);
        // PDF only saves: its file goes to poppler (below), not back.
        if (!(Pelor::Tools::Convert::formatForExtension(extension)->Capabilities() &
              Pelor::Document::FileFormat::Load))
            continue;
        const QString back = dir.filePath(QStringLiteral("back-%1.png").arg(extension));
        const ConvertRun home = convert(out, back);
        ASSERT_EQ(home.code, 0) << home.errors.toStdString();
        EXPECT_EQ(pngSize(readAll(back)), QSize(33, 17));
    }
    // A refused output names every extension a file was made with, and no
    // other (cr2 and dng were among them).
    EXPECT_EQ(namedAsSaving, saved);
    // Lossless formats give the pixels back.
    for (const char* lossless : {"bmp", "tif", "tga", "odi", "pelor", "psd", "psb", "svg"})
        EXPECT_EQ(magickSamples(dir.filePath(QStringLiteral("back-%1.png").arg(QLatin1String(lossless))), "rgb", 8),
                  magickSamples(png, "rgb", 8))
            << lossless;
}

TEST(Convert, APngBecomesAOnePagePdfWhosePicturePopplerExtracts)
{
    if (!haveTool("convert") || !haveTool("pdfimages") || !haveTool("pdfinfo"))
        GTEST_SKIP() << "ImageMagick and poppler's pdfinfo and pdfimages are needed";
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("in.png"));
    ASSERT_TRUE(runTool(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("48x32"),
                                                    QStringLiteral("gradient:red-blue"), QStringLiteral("-depth"),
                                                    QStringLiteral("8"), png}));
    const QString pdf = dir.filePath(QStringLiteral("page.pdf"));
    const ConvertRun run = convert(png, pdf);
    ASSERT_EQ(run.code, 0) << run.errors.toStdString();
    QByteArray info;
    ASSERT_TRUE(runTool(QStringLiteral("pdfinfo"), {pdf}, &info));
    EXPECT_TRUE(QString::fromLatin1(info).contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n"))))
        << info.toStdString();
    // The page's picture, as poppler takes it out of the file, is the PNG's.
    const QString extracted = dir.filePath(QStringLiteral("picture"));
    ASSERT_TRUE(runTool(QStringLiteral("pdfimages"), {QStringLiteral("-png"), pdf, extracted}));
    EXPECT_EQ(magickSamples(extracted + QStringLiteral("-000.png"), "rgb", 8), magickSamples(png, "rgb", 8));
}

TEST(Convert, APngBecomesAnSvgThatRsvgRendersAsThePicture)
{
    if (!haveTool("convert") || !haveTool("rsvg-convert"))
        GTEST_SKIP() << "ImageMagick and rsvg-convert are needed";
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("in.png"));
    ASSERT_TRUE(runTool(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("40x24"),
                                                    QStringLiteral("plasma:fractal"), QStringLiteral("-depth"),
                                                    QStringLiteral("8"), png}));
    const QString svg = dir.filePath(QStringLiteral("picture.svg"));
    const ConvertRun run = convert(png, svg);
    ASSERT_EQ(run.code, 0) << run.errors.toStdString();
    const QString rendered = dir.filePath(QStringLiteral("rendered.png"));
    ASSERT_TRUE(runTool(QStringLiteral("rsvg-convert"), {QStringLiteral("-o"), rendered, svg}));
    EXPECT_EQ(pngSize(readAll(rendered)), QSize(40, 24));
    EXPECT_EQ(magickSamples(rendered, "rgb", 8), magickSamples(png, "rgb", 8));
}

TEST(Convert, ADngFromTifffileBecomesAPngImageMagickReads)
{
    if (python().isEmpty() || !haveTool("convert"))
        GTEST_SKIP() << "python3 with tifffile and numpy, and ImageMagick are needed";
    QTemporaryDir dir;
    const QString dng = dir.filePath(QStringLiteral("photo.dng"));
    ASSERT_TRUE(Pelor::Test::Raw::makeOutsideDng(dng, 96, 64));
    const QString png = dir.filePath(QStringLiteral("developed.png"));
    const ConvertRun run = convert(dng, png);
    ASSERT_EQ(run.code, 0) << run.errors.toStdString();
    EXPECT_EQ(pngSize(readAll(png)), QSize(96, 64));
    // A development, not a grey page: red grows to the right and green
    // downward, as the mosaic's picture does.
    const QByteArray rgb = magickSamples(png, "rgb", 16);
    ASSERT_EQ(rgb.size(), 96 * 64 * 6);
    const auto sample = [&](int x, int y, int c) {
        const int at = ((y * 96 + x) * 3 + c) * 2;
        return int(uint8_t(rgb[at])) << 8 | int(uint8_t(rgb[at + 1]));
    };
    EXPECT_GT(sample(88, 32, 0), sample(8, 32, 0) + 4000);
    EXPECT_GT(sample(48, 58, 1), sample(48, 6, 1) + 4000);
}

// The processes now below this one, as the kernel lists each thread's
// children.
std::vector<pid_t> childrenNow()
{
    std::vector<pid_t> children;
    for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        std::ifstream list("/proc/self/task/" + task.toStdString() + "/children");
        for (pid_t pid = 0; list >> pid;)
            children.push_back(pid);
    }
    std::sort(children.begin(), children.end());
    return children;
}

// A parent that ignores SIGCHLD (some supervisors and daemons do) passes
// that on through exec: the kernel reaped the camera raw decoder the moment
// it ended, and the converter refused every camera raw file ("the camera
// raw decoder's end could not be waited for: No child processes"). The
// converter sets SIGCHLD back to its default and develops the DNG; as the
// subreaper of what it starts, this process then finds nothing of it left.
TEST(Convert, ADngDevelopsUnderAnIgnoredSigchldAndLeavesNoChild)
{
    if (python().isEmpty())
        GTEST_SKIP() << "python3 with tifffile and numpy is needed";
    QTemporaryDir dir;
    const QString dng = dir.filePath(QStringLiteral("photo.dng"));
    ASSERT_TRUE(Pelor::Test::Raw::makeOutsideDng(dng, 96, 64));
    const QByteArray program = QByteArrayLiteral(PELOR_CONVERT), in = QFile::encodeName(dng),
                     out = QFile::encodeName(dir.filePath(QStringLiteral("developed.png"))),
                     errors = QFile::encodeName(dir.filePath(QStringLiteral("errors.txt")));
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    const std::vector<pid_t> before = childrenNow();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::signal(SIGCHLD, SIG_IGN);
        if (!std::freopen(errors.constData(), "w", stderr))
            ::_exit(126);
        char* argv[] = {const_cast<char*>(program.constData()), const_cast<char*>(in.constData()),
                        const_cast<char*>(out.constData()), nullptr};
        ::execv(argv[0], argv);
        ::_exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    const std::vector<pid_t> after = childrenNow();
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << readAll(QString::fromUtf8(errors)).toStdString();
    EXPECT_EQ(pngSize(readAll(QString::fromUtf8(out))), QSize(96, 64));
    EXPECT_EQ(after, before) << "a process the converter started outlived it";
}

// A layered PSD by ImageMagick (an orange page, a blue rectangle) cut at
// points through its layer section: a cut that leaves a layer's channel data
// short is converted with what was read, each repair is told on standard
// error and the exit code is 3; a cut the reader refuses is 1 without an
// output; a cut that loses only what the picture does not use (the merged
// image) is 0 and gives the whole file's picture. A BMP whose last row is
// short, reached by probing (no format named by its extension), is told
// the same way through the registry.
TEST(Convert, AFileReadWithDamageIsWrittenItsRepairsAreToldAndTheCodeIsThree)
{
    if (!haveTool("convert"))
        GTEST_SKIP() << "ImageMagick is needed";
    QTemporaryDir dir;
    const QString psd = dir.filePath(QStringLiteral("layers.psd"));
    ASSERT_TRUE(runTool(QStringLiteral("convert"),
                        {QStringLiteral("("), QStringLiteral("-size"), QStringLiteral("80x60"),
                         QStringLiteral("xc:green"), QStringLiteral(")"), QStringLiteral("("), QStringLiteral("-size"),
                         QStringLiteral("80x60"), QStringLiteral("xc:orange"), QStringLiteral(")"),
                         QStringLiteral("("), QStringLiteral("-size"), QStringLiteral("30x20"),
                         QStringLiteral("plasma:"), QStringLiteral("-repage"), QStringLiteral("+20+15"),
                         QStringLiteral(")"), QStringLiteral("-depth"), QStringLiteral("8"), psd}));
    const QString wholeOut = dir.filePath(QStringLiteral("whole.png"));
    // ImageMagick writes the resolution resource as 1/65536 per inch (its
    // identify reads 1.52588e-05 back), which a PNG holds as 1 pixel per
    // metre, in one line.
    const auto resolutionLine = [](const QString& out) {
        return "canvora-convert: " + out.toUtf8() +
               ": the resolution 1.52588e-05 x 1.52588e-05 per inch is below the smallest a PNG holds (1 pixel per "
               "metre); it is saved as that\n";
    };
    ConvertRun run = convert(psd, wholeOut);
    ASSERT_EQ(run.code, 0) << run.errors.toStdString();
    EXPECT_EQ(run.errors, resolutionLine(wholeOut));
    const QImage whole = QImage(wholeOut).convertToFormat(QImage::Format_ARGB32);
    const QByteArray bytes = readAll(psd);
    int damaged = 0;
    for (int percent = 30; percent <= 95; percent += 5) {
        SCOPED_TRACE(percent);
        const QString cut = dir.filePath(QStringLiteral("cut-%1.psd").arg(percent));
        writeFile(cut, bytes.left(bytes.size() * percent / 100));
        const QString out = dir.filePath(QStringLiteral("cut-%1.png").arg(percent));
        run = convert(cut, out);
        if (run.code == 1) {
            EXPECT_FALSE(QFile::exists(out));
            continue;
        }
        ASSERT_TRUE(run.code == 0 || run.code == 3) << run.code << " " << run.errors.toStdString();
        const QImage picture = QImage(out).convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(picture.size(), QSize(80, 60));
        if (run.code == 0) {
            EXPECT_EQ(run.errors, resolutionLine(out));
            EXPECT_EQ(picture, whole) << "a clean read gives the whole picture";
            continue;
        }
        ++damaged;
        EXPECT_EQ(run.errors.count(resolutionLine(out)), 1) << run.errors.toStdString();
        const QList<QByteArray> lines = QByteArray(run.errors).replace(resolutionLine(out), "").trimmed().split('\n');
        for (const QByteArray& line : lines)
            EXPECT_TRUE(line.startsWith("canvora-convert: " + cut.toUtf8() + ": read with damage: "))
                << line.toStdString();
        EXPECT_NE(picture, whole) << "what was not read is missing";
    }
    EXPECT_GT(damaged, 0) << "no cut left a layer's data short";

    const QString bmp = dir.filePath(QStringLiteral("short-row.dat"));
    ASSERT_TRUE(QFile::copy(Pelor::Test::formatDataPath("raster/damaged-last-row.bmp"), bmp));
    run = convert(bmp, dir.filePath(QStringLiteral("short-row.png")));
    EXPECT_EQ(run.code, 3) << run.errors.toStdString();
    EXPECT_EQ(run.errors.toStdString(), "canvora-convert: " + bmp.toStdString() +
                                            ": read with damage: the last row is short (20 of 40 bytes), the rest "
                                            "is zero\n");
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("short-row.png"))));
}

// Text needs the GUI application's fonts: the converter makes it (on the
// offscreen platform), so an SVG's text is drawn, where it was dropped (or
// an SVG of text alone failed with "Read error!"). The ink lies where
// rsvg-convert draws it.
TEST(Convert, AnSvgWithTextConvertsWithItsTextWhereRsvgDrawsIt)
{
    if (!haveTool("rsvg-convert"))
        GTEST_SKIP() << "rsvg-convert is needed";
    QTemporaryDir dir;
    const QByteArray text = "<text x='10' y='50' font-family='DejaVu Sans' font-size='40' fill='black'>Hello</text>";
    for (const bool page : {true, false}) {
        SCOPED_TRACE(page ? "text on a page" : "text alone");
        const QString svg = dir.filePath(page ? QStringLiteral("page.svg") : QStringLiteral("alone.svg"));
        writeFile(svg, "<svg xmlns='http://www.w3.org/2000/svg' width='200' height='80'>" +
                           QByteArray(page ? "<rect width='200' height='80' fill='white'/>" : "") + text +
                           "</svg>");
        const QString ours = svg + QStringLiteral(".png");
        const ConvertRun run = convert(svg, ours);
        ASSERT_EQ(run.code, 0) << run.errors.toStdString();
        const QString theirs = svg + QStringLiteral(".rsvg.png");
        ASSERT_TRUE(runTool(QStringLiteral("rsvg-convert"), {QStringLiteral("-b"), QStringLiteral("white"),
                                                             QStringLiteral("-o"), theirs, svg}));
        // The dark pixels' box and count, on white.
        const auto ink = [](const QString& path, QRect* box) {
            const QImage image = QImage(path).convertToFormat(QImage::Format_ARGB32);
            int count = 0;
            *box = QRect();
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const QRgb p = image.pixel(x, y);
                    if (qGray(p) * qAlpha(p) + 255 * (255 - qAlpha(p)) < 128 * 255) {
                        ++count;
                        *box |= QRect(x, y, 1, 1);
                    }
                }
            return count;
        };
        QRect ourBox, theirBox;
        const int ourInk = ink(ours, &ourBox), theirInk = ink(theirs, &theirBox);
        ASSERT_GT(theirInk, 200);
        EXPECT_GT(ourInk, theirInk * 2 / 3);
        EXPECT_LT(ourInk, theirInk * 3 / 2);
        for (const auto& [a, b] : {std::pair{ourBox.left(), theirBox.left()}, {ourBox.right(), theirBox.right()},
                                    {ourBox.top(), theirBox.top()}, {ourBox.bottom(), theirBox.bottom()}})
            EXPECT_LE(std::abs(a - b), 4) << "ink box " << ourBox.x() << "," << ourBox.y() << " " << ourBox.width()
                                          << "x" << ourBox.height() << " against " << theirBox.x() << ","
                                          << theirBox.y() << " " << theirBox.width() << "x" << theirBox.height();
    }
}

// One drawing with text in each encoding an SVG file may have that
// rsvg-convert reads: UTF-8, ISO-8859-1, and UTF-16 of either order with
// or without its byte-order mark (declared "UTF-16" or "ISO-10646-UCS-2").
// rsvg-convert draws each as it draws the UTF-8 file, and so does the
// converter. Before, a file of 16-bit units failed with "Missing 'svg'
// section!" (and one of big-endian units without its mark was no SVG).
// The files XML tells the encoding of by their first bytes that
// rsvg-convert does not read (UTF-32 of either order, marked or not, and
// UTF-16 without a mark or a declaration) the converter draws as the UTF-8
// file, as it reads an XMP packet so encoded; before, they failed ("Missing
// 'svg' section!").
TEST(Convert, AnSvgInEachEncodingDrawsAsItsUtf8DrawsAsRsvgDrawsIt)
{
    if (!haveTool("rsvg-convert"))
        GTEST_SKIP() << "rsvg-convert is needed";
    const QString body = QString::fromUtf8(
        "<svg xmlns='http://www.w3.org/2000/svg' width='160' height='60'><rect width='160' height='60' "
        "fill='white'/><text x='8' y='42' font-family='DejaVu Sans' font-size='32' fill='black'>Caf\xc3\xa9 "
        "\xc3\x9f</text></svg>");
    const auto declared = [&body](const char* encoding) {
        return QStringLiteral("<?xml version='1.0' encoding='%1'?>").arg(QLatin1String(encoding)) + body;
    };
    const auto units = [](const QString& text, bool littleEndian, bool mark) {
        QByteArray bytes;
        for (const QChar c : (mark ? QString(QChar(0xFEFF)) : QString()) + text) {
            const char high = char(c.unicode() >> 8), low = char(c.unicode() & 0xFF);
            bytes.append(littleEndian ? low : high).append(littleEndian ? high : low);
        }
        return bytes;
    };
    const auto units32 = [](const QString& text, bool littleEndian, bool mark) {
        QByteArray bytes;
        for (const uint c : ((mark ? QString(QChar(0xFEFF)) : QString()) + text).toUcs4())
            for (int b = 0; b < 4; ++b)
                bytes.append(char(c >> (8 * (littleEndian ? b : 3 - b))));
        return bytes;
    };
    const std::pair<const char*, QByteArray> rows[] = {
        {"UTF-8", declared("UTF-8").toUtf8()},
        {"ISO-8859-1", declared("iso-8859-1").toLatin1()},
        {"UTF-16, little-endian, marked", units(declared("UTF-16"), true, true)},
        {"UTF-16, big-endian, marked", units(declared("UTF-16"), false, true)},
        {"UTF-16, little-endian, unmarked", units(declared("UTF-16"), true, false)},
        {"UTF-16, big-endian, unmarked", units(declared("UTF-16"), false, false)},
        {"ISO-10646-UCS-2, little-endian, marked", units(declared("ISO-10646-UCS-2"), true, true)},
        // Those rsvg-convert does not read.
        {"UTF-16, little-endian, unmarked, undeclared", units(body, true, false)},
        {"UTF-16, big-endian, unmarked, undeclared", units(body, false, false)},
        {"UTF-32, little-endian, marked", units32(declared("UTF-32"), true, true)},
        {"UTF-32, big-endian, marked", units32(declared("UTF-32"), false, true)},
        {"UTF-32, little-endian, unmarked", units32(declared("UTF-32"), true, false)},
        {"UTF-32, big-endian, unmarked", units32(body, false, false)},
    };
    constexpr size_t kRsvgReads = 7;
    QTemporaryDir dir;
    const auto pixels = [](const QString& path) { return QImage(path).convertToFormat(QImage::Format_ARGB32); };
    QImage ourUtf8, theirUtf8;
    for (size_t k = 0; k < std::size(rows); ++k) {
        SCOPED_TRACE(rows[k].first);
        const QString svg = dir.filePath(QStringLiteral("%1.svg").arg(k));
        writeFile(svg, rows[k].second);
        const QString ours = svg + QStringLiteral(".png"), theirs = svg + QStringLiteral(".rsvg.png");
        const ConvertRun run = convert(svg, ours);
        ASSERT_EQ(run.code, 0) << run.errors.toStdString();
        if (k >= kRsvgReads) {
            EXPECT_EQ(pixels(ours), ourUtf8);
            continue;
        }
        ASSERT_TRUE(runTool(QStringLiteral("rsvg-convert"), {QStringLiteral("-o"), theirs, svg}));
        if (k == 0) {
            ourUtf8 = pixels(ours);
            theirUtf8 = pixels(theirs);
            ASSERT_FALSE(ourUtf8.isNull());
            continue;
        }
        EXPECT_EQ(pixels(theirs), theirUtf8) << "rsvg-convert draws the file otherwise";
        EXPECT_EQ(pixels(ours), ourUtf8);
    }
}

// Runs the converter on a raw file under valgrind (when it is installed),
// with `decoders` also the camera raw decoders it starts: it fails (exit 1)
// and valgrind reports no read of uninitialised memory in any of them.
void expectNoUninitialisedReads(const QString& raw, const QString& out, bool decoders = false)
{
    if (!haveTool("valgrind"))
        return;
    QTemporaryDir logs;
    QProcess valgrind;
    valgrind.start(QStringLiteral("valgrind"),
                   {QStringLiteral("-q"), QStringLiteral("--trace-children=") + QLatin1String(decoders ? "yes" : "no"),
                    QStringLiteral("--log-file=") + logs.filePath(QStringLiteral("valgrind.%p")),
                    QStringLiteral(PELOR_CONVERT), raw, out});
    ASSERT_TRUE(valgrind.waitForFinished(120000));
    EXPECT_EQ(valgrind.exitCode(), 1) << valgrind.readAllStandardError().toStdString();
    const QStringList reports = QDir(logs.path()).entryList(QDir::Files);
    if (decoders) {
        EXPECT_GE(reports.size(), 2) << "no decoder ran under valgrind";
    }
    for (const QString& name : reports) {
        QFile log(logs.filePath(name));
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        const QByteArray report = log.readAll();
        EXPECT_FALSE(report.contains("uninitialised")) << report.toStdString();
    }
}

// A DNG whose CFA pattern holds 9, 200, 3, 255 (a 2 x 2 pattern of three
// colours numbers them 0 to 2) is refused by the probe before LibRaw opens
// it: LibRaw looks such values up in a table it never filled, which valgrind
// reports as reads of uninitialised memory. Under valgrind the converter
// fails with the probe's text and valgrind reports nothing.
TEST(Convert, ADngWithAnInvalidCfaPatternIsRefusedBeforeLibRawReadsIt)
{
    if (python().isEmpty())
        GTEST_SKIP() << "python3 with tifffile and numpy is needed";
#ifdef PELOR_SANITIZED_BUILD
    GTEST_SKIP() << "valgrind does not run sanitized programs";
#endif
    QTemporaryDir dir;
    const QString description = dir.filePath(QStringLiteral("cfa.json"));
    writeFile(description, R"({"kind": "bayer", "width": 32, "height": 16, "cfa": [9, 200, 3, 255],
                             "colorMatrix1": [0.7, -0.1, -0.05, -0.4, 1.2, 0.2, -0.05, 0.15, 0.6]})");
    const QString dng = dir.filePath(QStringLiteral("cfa.dng"));
    ASSERT_TRUE(runTool(python(), {Pelor::Test::formatDataPath("raw/make_dng.py"), description, dng}));
    const QString png = dir.filePath(QStringLiteral("out.png"));
    const ConvertRun run = convert(dng, png);
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(run.errors.contains("Invalid CFA pattern!")) << run.errors.toStdString();
    EXPECT_FALSE(QFile::exists(png));
    if (!haveTool("valgrind"))
        GTEST_SKIP() << "valgrind is needed to show that LibRaw read nothing uninitialised";
    expectNoUninitialisedReads(dng, png);
}

// Damaged DNG files (tests/data/faults) are refused before LibRaw's
// picture is developed from what it never wrote: by the probe, a lossless
// JPEG raw image whose strip holds uncompressed samples (LibRaw stops at
// the missing stream and left the whole frame as allocated: valgrind
// reported 33,800 reads of it) and a ColorMatrix1 of two values (LibRaw
// reads the seven it did not fill); by the decoder, which fills LibRaw's
// frame before LibRaw decodes into it, tiles LibRaw never decoded (a
// Huffman table of class 4: about 8,700 reads of the unset frame) and a
// strip LibRaw reads from the file's first byte. Under valgrind the
// converter and its decoders fail with the refusal and valgrind reports
// nothing.
TEST(Convert, DamagedRawFilesAreRefusedBeforeLibRawReadsWhatItNeverWrote)
{
#ifdef PELOR_SANITIZED_BUILD
    GTEST_SKIP() << "valgrind does not run sanitized programs";
#endif
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("out.png"));
    const struct {
        const char* name;
        const char* refusal;
        bool byTheDecoder;
    } cases[] = {
        {"dng_compression_7_uncompressed_data.dng", "Damaged lossless JPEG data!", false},
        {"dng_colormatrix_count_2.dng", "Invalid color matrix!", false},
        {"raw_dng_ljpeg_tiles_dht_class4_uninit.dng", "LibRaw 0.20 decoded nothing into 2,560 of the", true},
        {"raw_dng_stripoffset_2p32minus2.dng", "begins before the file does", true},
    };
    for (const auto& [name, refusal, byTheDecoder] : cases) {
        SCOPED_TRACE(name);
        const QString dng =
            QString::fromStdString(Pelor::Test::sourceFile(std::string("tests/data/faults/") + name).string());
        // LibRaw parses a file that begins with a byte order as TIFF whatever
        // number follows it, so the same file with another number is refused
        // alike.
        QFile original(dng);
        ASSERT_TRUE(original.open(QIODevice::ReadOnly));
        QByteArray bytes = original.readAll();
        bytes[2] = '+';
        const QString renumbered = dir.filePath(QStringLiteral("renumbered-") + QLatin1String(name));
        QFile copy(renumbered);
        ASSERT_TRUE(copy.open(QIODevice::WriteOnly) && copy.write(bytes) == bytes.size());
        copy.close();
        for (const QString& path : {dng, renumbered}) {
            SCOPED_TRACE(path.toStdString());
            const ConvertRun run = convert(path, png);
            EXPECT_EQ(run.code, 1);
            EXPECT_TRUE(run.errors.contains(refusal)) << run.errors.toStdString();
            EXPECT_FALSE(QFile::exists(png));
            // The decoder's refusal does not hang on the number: once is
            // enough under valgrind.
            if (!byTheDecoder || path == dng)
                expectNoUninitialisedReads(path, png, byTheDecoder);
        }
    }
    if (!haveTool("valgrind"))
        GTEST_SKIP() << "valgrind is needed to show that LibRaw read nothing uninitialised";
}

// A plane's samples as 8-bit RGBA.
QByteArray rgbaBytes(const PixelPlane& plane)
{
    QByteArray bytes(plane.width() * plane.height() * 4, '\xff');
    Pelor::DataStorage::getData(plane, plane.rect(), bytes.data(), unsigned(plane.width() * 4),
                                Pelor::DataStorage::PixelFormat({2, 3, 4, 13}, -1));
    return bytes;
}

// The scene graph's composite of the document a file holds, read in this
// process through the format of its extension, as 8-bit RGBA.
QByteArray sceneGraphComposite(const QString& path, Pelor::ISize* size = nullptr)
{
    std::unique_ptr<Pelor::Document::FileFormat::FileFormatBase> format =
        Pelor::Tools::Convert::formatForExtension(QFileInfo(path).suffix());
    QFile file(path);
    Pelor::Document::NamedDocumentList list;
    if (!format || !file.open(QIODevice::ReadOnly) || !format->LoadData(&file, list, nullptr))
        return {};
    const PixelPlane composite = Pelor::Document::CompositeDocuments(list);
    if (size)
        *size = composite.size();
    return rgbaBytes(composite);
}

// The PNG a conversion wrote, read by the library's PNG reader, as 8-bit
// RGBA.
QByteArray pngSamples(const QString& path)
{
    QFile file(path);
    PixelPlane plane;
    Pelor::CMM::cProfile::ptr_t profile;
    Pelor::Document::FileFormat::FileFormatPNG png;
    Pelor::Document::MetaData::ptr noMetadata;
    if (!file.open(QIODevice::ReadOnly) || !png.LoadPlane(&file, plane, profile, noMetadata, nullptr, nullptr))
        return {};
    return rgbaBytes(plane);
}

// A layered native document goes to a flat format as the scene graph's
// composite of its layers, not as the merged picture the file stores (here
// one unlike either layer).
TEST(Convert, ALayeredNativeDocumentGoesOutAsTheSceneGraphsComposite)
{
    using namespace Pelor::Test::Native;
    using Pelor::Document::Layer;
    const Pelor::ISize size(40, 30);
    Pelor::Document::DocumentData::ptr_t document(new Pelor::Document::DocumentData());
    document->SetSize(size);
    document->SetChannels(0x201C);
    document->SetColorType(-1);
    for (uint32_t id : {1u, 2u}) {
        auto* raster = new Pelor::Document::RasterLayer();
        Layer::ptr_t layer(raster);
        raster->SetId(id);
        raster->SetPlane(patternPlane(0x201C, -1, size, id));
        raster->SetChannels(0x201C);
        raster->SetCombiner(Pelor::Document::LayerCombiner::ptr_t(new Pelor::Document::LayerCombiner()));
        document->AddLayer(layer, 0, 0, 1);
    }
    Pelor::Document::NamedDocumentList list;
    list.documents.push_back({document, QStringLiteral("layered")});
    QImage stored(40, 30, QImage::Format_RGBA8888);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            stored.setPixel(x, y, qRgba(x * 6, y * 8, 90, 255));
    PixelPlane composite;
    ASSERT_TRUE(Pelor::DataStorage::qImageToPixelPlane(composite, stored.convertToFormat(QImage::Format_ARGB32),
                                                       false, false));
    QTemporaryDir dir;
    const QString pelor = dir.filePath(QStringLiteral("layers.pelor"));
    writeFile(pelor, saveDocuments(list, composite, 2));
    const QString png = dir.filePath(QStringLiteral("flat.png"));
    const ConvertRun run = convert(pelor, png);
    ASSERT_EQ(run.code, 0) << run.errors.toStdString();
    Pelor::ISize compositeSize;
    const QByteArray want = sceneGraphComposite(pelor, &compositeSize);
    ASSERT_EQ(compositeSize, size);
    EXPECT_NE(want, rgbaBytes(composite)) << "the layers' composite is the stored picture: the case shows nothing";
    EXPECT_EQ(pngSamples(png), want);
}

// A document of one layer covering the page goes out as that layer's plane
// only when it is drawn as it is (visible, Normal at full opacity and fill);
// otherwise its settings make the picture: opacity 171 gives alpha 171,
// Linear Dodge at 128 over nothing the layer's colour at alpha 128, a hidden
// layer nothing. The editor's colour fill at opacity and fill opacity 171
// goes out as the merged image the editor stored.
TEST(Convert, AOneLayerDocumentGoesOutAsItsLayerLooks)
{
    using Pelor::Document::Layer;
    using Pelor::Document::LayerCombiner;
    const Pelor::ISize size(16, 8);
    struct Look {
        const char* name;
        int mode;
        int opacity;
        bool visible;
        int alpha;
    };
    const Look looks[] = {
        {"normal", 2, 255, true, 255},
        {"opacity 171", 2, 171, true, 171},
        {"linear dodge at 128", 23, 128, true, 128},
        {"hidden", 2, 255, false, 0},
    };
    QTemporaryDir dir;
    for (const Look& look : looks) {
        SCOPED_TRACE(look.name);
        Pelor::Document::DocumentData::ptr_t document(new Pelor::Document::DocumentData());
        document->SetSize(size);
        document->SetChannels(0x201C);
        document->SetColorType(-1);
        auto* raster = new Pelor::Document::RasterLayer();
        Layer::ptr_t layer(raster);
        PixelPlane::ptr_t plane(new PixelPlane(0x201C, -1, size));
        for (const auto& [id, value] : {std::pair{2, 200}, std::pair{3, 100}, std::pair{4, 50}, std::pair{13, 255}}) {
            const uint8_t v = uint8_t(value);
            plane->channelForWrite(id)->fillRect(plane->rect(), &v);
        }
        raster->SetPlane(plane);
        raster->SetChannels(0x201C);
        raster->SetVisible(look.visible);
        LayerCombiner::ptr_t combiner(new LayerCombiner());
        combiner->SetMode(look.mode);
        combiner->SetOpacity(look.opacity / 255.0f);
        raster->SetCombiner(combiner);
        document->AddLayer(layer, 0, 0, 1);
        Pelor::Document::NamedDocumentList list;
        list.documents.push_back({document, QStringLiteral("one layer")});
        const QString pelor = dir.filePath(QStringLiteral("one.pelor"));
        writeFile(pelor, Pelor::Test::Native::saveDocuments(list, *plane, 2));
        const QString png = dir.filePath(QStringLiteral("one.png"));
        const ConvertRun run = convert(pelor, png);
        ASSERT_EQ(run.code, 0) << run.errors.toStdString();
        const QByteArray samples = pngSamples(png);
        ASSERT_EQ(samples.size(), size.w * size.h * 4);
        for (int p = 0; p < size.w * size.h; ++p) {
            EXPECT_NEAR(uint8_t(samples[p * 4 + 3]), look.alpha, 1) << p;
            if (look.alpha > 0) {
                EXPECT_EQ(samples.mid(p * 4, 3), QByteArray("\xc8\x64\x32", 3)) << p;
            }
        }
    }
    const QString png = dir.filePath(QStringLiteral("fill.png"));
    const ConvertRun run = convert(QString::fromStdString(Pelor::Test::dataFile("psd-editor/opacity-fill.psd").string()), png);
    ASSERT_EQ(run.code, 0) << run.errors.toStdString();
    EXPECT_EQ(pngSamples(png),
              pngSamples(QString::fromStdString(Pelor::Test::dataFile("psd-editor/opacity-fill.merged.png").string())));
}

// A duotone PSD (read as grey) saved as PSD is a duotone again, without a
// word; saved as PNG or in the native format, which keep no inks, the
// converter says so after the save, with exit 0. ImageMagick reads every
// output's grey as it reads the original's merged image.
TEST(Convert, ADuotonePsdKeepsItsInksAsPsdAndTellsWhereASaveLosesThem)
{
    const QString in = QString::fromStdString(Pelor::Test::dataFile("psd-peers/duotone.psd").string());
    QTemporaryDir dir;
    const QString lost = QStringLiteral("the picture was read from a duotone file as grey: it is saved as grey, "
                                        "without the duotone's inks and their curves");
    for (const char* extension : {"psd", "png", "pelor"}) {
        SCOPED_TRACE(extension);
        const QString out = dir.filePath(QStringLiteral("duotone.%1").arg(QLatin1String(extension)));
        const ConvertRun run = convert(in, out);
        ASSERT_EQ(run.code, 0) << run.errors.toStdString();
        const QString told = QStringLiteral("canvora-convert: %1: %2\n").arg(out, lost);
        const bool psd = std::strcmp(extension, "psd") == 0;
        if (psd) {
            EXPECT_EQ(run.errors.indexOf("duotone"), -1) << run.errors.toStdString();
        } else {
            EXPECT_NE(QString::fromUtf8(run.errors).indexOf(told), -1) << run.errors.toStdString();
        }
        // ImageMagick's merged image of the original rounds the veil's
        // half coverage down where we round up.
        if (haveTool("convert") && std::strcmp(extension, "pelor") != 0) {
            const QByteArray ours = magickSamples(out + (psd ? QStringLiteral("[0]") : QString()), "GRAY", 8);
            const QByteArray theirs = magickSamples(in + QStringLiteral("[0]"), "GRAY", 8);
            ASSERT_EQ(ours.size(), 32);
            ASSERT_EQ(theirs.size(), 32);
            for (int i = 0; i < 32; ++i)
                EXPECT_NEAR(uint8_t(ours[i]), uint8_t(theirs[i]), 1) << i;
        }
    }
}

// A native file converted to the native format is its own bytes from the
// first save on: the shared files that were not (a document without an
// active layer, read back with its first layer active; an EXIF UserComment
// whose character code is eight NULs, cut at the first), and a PSD of
// psd-tools' tests whose shapes' curves start a hair's breadth beside
// (0, 0), whose position moved by units in the last place at its first
// save again.
TEST(Convert, ANativeFileSavedAgainIsItsOwnBytes)
{
    QTemporaryDir dir;
    const auto bytesOf = [](const QString& path) { return Pelor::Test::Psd::readAll(path); };
    for (const char* name : {"faults/pelor_resave_flag_byte.pelor", "faults/pelor_resave_exif_usercomment.pelor"}) {
        SCOPED_TRACE(name);
        const QString in = QString::fromStdString(Pelor::Test::dataFile(name).string());
        const QString out = dir.filePath(QStringLiteral("again.pelor"));
        const ConvertRun run = convert(in, out);
        ASSERT_EQ(run.code, 0) << run.errors.toStdString();
        const QByteArray file = bytesOf(in), again = bytesOf(out);
        EXPECT_EQ(again.size(), file.size());
        EXPECT_TRUE(again == file) << "the save differs from the file read";
    }
    const QString psd = dir.filePath(QStringLiteral("pen-text.psd"));
    writeFile(psd, Pelor::Test::Psd::testDataBytes("psd-peers/pen-text.psd.gz"));
    QString from = psd;
    std::vector<QByteArray> generations;
    for (int k = 1; k <= 3; ++k) {
        const QString out = dir.filePath(QStringLiteral("g%1.pelor").arg(k));
        const ConvertRun run = convert(from, out);
        ASSERT_EQ(run.code, 0) << run.errors.toStdString();
        generations.push_back(bytesOf(out));
        from = out;
    }
    EXPECT_TRUE(generations[1] == generations[0]) << "the second save differs from the first";
    EXPECT_TRUE(generations[2] == generations[1]) << "the third save differs from the second";
}

// A 32-bit PSD goes out with its pixels in the profile the output carries:
// the editor's 32-bit samples are display-encoded beside a linear profile,
// for pixel layers and for the shapes drawn from their data alike. Shown as
// a colour-managed viewer shows it (ImageMagick converting the output from
// its embedded profile to sRGB), each is its merged image over white;
// 4x4_32bit_rgb's gradient was drawn by the editor at another angle than it
// stores, which leaves 0.208.
TEST(Convert, A32BitPsdGoesOutWithItsPixelsInTheProfileItCarries)
{
    if (!haveTool("convert"))
        GTEST_SKIP() << "ImageMagick is needed";
    const QString srgb = QStringLiteral("/usr/share/color/icc/sRGB.icc");
    if (!QFile::exists(srgb))
        GTEST_SKIP() << srgb.toStdString() << " (icc-profiles-free) is needed";
    const struct {
        const char* name;
        double bound;
    } files[] = {{"32bit", 0.005}, {"300dpi", 0.005}, {"vector-mask", 0.005}, {"4x4_32bit_rgb", 0.21}};
    QTemporaryDir dir;
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        const std::string stem = std::string("psd-editor/") + file.name;
        const QString png = dir.filePath(QStringLiteral("%1.png").arg(QLatin1String(file.name)));
        const ConvertRun run = convert(QString::fromStdString(Pelor::Test::dataFile(stem + ".psd").string()), png);
        ASSERT_EQ(run.code, 0) << run.errors.toStdString();
        QByteArray viewed;
        ASSERT_TRUE(runTool(QStringLiteral("convert"), {png, QStringLiteral("-profile"), srgb, QStringLiteral("-depth"),
                                                         QStringLiteral("8"), QStringLiteral("RGBA:-")},
                            &viewed));
        const QByteArray merged =
            uprightSamples(QString::fromStdString(Pelor::Test::dataFile(stem + ".merged.png").string()), "RGBA");
        ASSERT_EQ(viewed.size(), merged.size());
        EXPECT_LE(Pelor::Test::Psd::rmseOverWhite(Pelor::Test::Psd::rgbaFloats(viewed),
                                                  Pelor::Test::Psd::rgbaFloats(merged)),
                  file.bound);
    }
}

// A PSD whose layer record is damaged (its blend signature "8BXX") is
// written with what could be read, the damage told, and the code is 3.
TEST(Convert, APsdWithADamagedLayerRecordIsReadWithDamageAndTheCodeIsThree)
{
    QByteArray bytes = readAll(QString::fromStdString(Pelor::Test::dataFile("psd-editor/clipping-mask3.psd").string()));
    const int at = int(bytes.indexOf("8BIMnorm"));
    ASSERT_GT(at, 0);
    bytes.replace(at, 4, "8BXX");
    QTemporaryDir dir;
    const QString psd = dir.filePath(QStringLiteral("damaged.psd"));
    writeFile(psd, bytes);
    const QString png = dir.filePath(QStringLiteral("damaged.png"));
    const ConvertRun run = convert(psd, png);
    EXPECT_EQ(run.code, 3) << run.errors.toStdString();
    // What the PNG save leaves out (the editor's image resources no save
    // writes, its XMP packet) is told first, then the damage of the read.
    EXPECT_TRUE(run.errors.startsWith(("canvora-convert: " + png + ": the image resources ").toUtf8()))
        << run.errors.toStdString();
    EXPECT_TRUE(run.errors.contains(("\ncanvora-convert: " + png + ": the XMP packet is not kept (the PNG writer "
                                                                  "writes no XMP)\ncanvora-convert: " +
                                     psd + ": read with damage: layer records: record 1 of ")
                                        .toUtf8()))
        << run.errors.toStdString();
    EXPECT_TRUE(QFile::exists(png));
}

// A native file listing a block of an id a later version gives is read
// whole: the converter prints the note naming the block and exits with 0;
// one listing a block under an id of another owner is read with damage
// (code 3).
TEST(Convert, ALaterVersionsBlockIsANoteAndTheCodeStaysZero)
{
    QTemporaryDir dir;
    const QString later =
        QString::fromStdString(Pelor::Test::dataFile("faults/pelor_document_block_later_id_7f000b.pelor").string());
    const QString png = dir.filePath(QStringLiteral("later.png"));
    ConvertRun run = convert(later, png);
    EXPECT_EQ(run.code, 0) << run.errors.toStdString();
    EXPECT_TRUE(run.errors.startsWith(("canvora-convert: " + later + ": note: the document \"\": its directory lists "
                                                                      "block 0x7f000b of 46 bytes")
                                          .toUtf8()))
        << run.errors.toStdString();
    // The note, and the save's line of what PNG leaves out.
    EXPECT_TRUE(run.errors.endsWith(("\ncanvora-convert: " + png +
                                     ": the XMP packet is not kept (the PNG writer writes no XMP)\n")
                                        .toUtf8()))
        << run.errors.toStdString();
    EXPECT_EQ(run.errors.count('\n'), 2) << run.errors.toStdString();
    EXPECT_TRUE(QFile::exists(png));
    const QString misplaced =
        QString::fromStdString(Pelor::Test::dataFile("faults/pelor_colour_table_as_800002.pelor").string());
    run = convert(misplaced, dir.filePath(QStringLiteral("misplaced.png")));
    EXPECT_EQ(run.code, 3) << run.errors.toStdString();
    EXPECT_TRUE(run.errors.startsWith(("canvora-convert: " + misplaced + ": read with damage: ").toUtf8()))
        << run.errors.toStdString();
}

// A layered SVG goes to PNG as the scene graph's composite of its shapes,
// which rsvg-convert's rendering matches but for antialiased edges.
TEST(Convert, ALayeredSvgGoesOutAsTheSceneGraphsCompositeThatRsvgAgreesWith)
{
    if (!haveTool("rsvg-convert"))
        GTEST_SKIP() << "rsvg-convert is needed";
    QTemporaryDir dir;
    const QString svg = dir.filePath(QStringLiteral("shapes.svg"));
    writeFile(svg, R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="120" height="90">
  <rect x="5" y="5" width="60" height="40" fill="#e04010"/>
  <g opacity="0.5" transform="translate(30 20)">
    <circle cx="30" cy="30" r="25" fill="navy"/>
    <rect x="40" y="10" width="40" height="50" fill="gold"/>
  </g>
  <path d="M 10 80 L 110 60 L 100 85 Z" fill="teal" fill-opacity="0.7" stroke="black" stroke-width="2"/>
</svg>
)svg");
    const QString png = dir.filePath(QStringLiteral("flat.png"));
    const ConvertRun run = convert(svg, png);
    ASSERT_EQ(run.code, 0) << run.errors.toStdString();
    Pelor::ISize size;
    const QByteArray ours = pngSamples(png);
    ASSERT_EQ(ours, sceneGraphComposite(svg, &size));
    ASSERT_EQ(size, Pelor::ISize(120, 90));
    const QString rendered = dir.filePath(QStringLiteral("rsvg.png"));
    ASSERT_TRUE(runTool(QStringLiteral("rsvg-convert"), {QStringLiteral("-o"), rendered, svg}));
    const QByteArray theirs = pngSamples(rendered);
    ASSERT_EQ(theirs.size(), ours.size());
    // Both on white; a channel may differ by 24 of 255 on at most 3 % of the
    // pixels (the edges).
    int differing = 0, painted = 0;
    for (int i = 0; i < ours.size(); i += 4) {
        int worst = 0;
        for (int c = 0; c < 3; ++c) {
            const auto onWhite = [&](const QByteArray& p) {
                const double a = uint8_t(p[i + 3]) / 255.0;
                return uint8_t(p[i + c]) * a + 255 * (1 - a);
            };
            worst = std::max(worst, int(std::lround(std::abs(onWhite(ours) - onWhite(theirs)))));
        }
        differing += worst > 24;
        painted += uint8_t(ours[i + 3]) != 0;
    }
    EXPECT_GT(painted, 120 * 90 / 4);
    EXPECT_LE(differing, 120 * 90 * 3 / 100);
}

// An SVG of 1000 x 1000 pixels holding `count` rectangles of 5 x 5 pixels
// spread over it, each of its own colour: a map's worth of small shapes.
QByteArray smallShapes(int count)
{
    QByteArray text = "<svg xmlns='http://www.w3.org/2000/svg' width='1000' height='1000'>";
    for (int i = 0; i < count; ++i)
        text += QStringLiteral("<rect x='%1' y='%2' width='5' height='5' fill='#%3'/>")
                    .arg(i * 37 % 995)
                    .arg(i * 91 % 995)
                    .arg(i * 2654435761u % 0xffffffu, 6, 16, QLatin1Char('0'))
                    .toLatin1();
    return text + "</svg>";
}

// canvora-convert IN OUT run alone: its exit code and its peak resident
// memory in kilobytes, as the kernel counts it for that one process.
std::pair<int, long> convertMeasured(const QString& in, const QString& out)
{
    const QByteArray program = QByteArrayLiteral(PELOR_CONVERT), a = QFile::encodeName(in), b = QFile::encodeName(out);
    char* argv[] = {const_cast<char*>(program.constData()), const_cast<char*>(a.constData()),
                    const_cast<char*>(b.constData()), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ) != 0)
        return {-1, 0};
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status))
        return {-1, 0};
    return {WEXITSTATUS(status), usage.ru_maxrss};
}

// What a small shape costs a conversion is what it covers, not a block of
// its own: 15,000 shapes of 5 x 5 pixels take at most 20 KB each more than
// 3,000 do (a shape cost 75 KB before, 15,000 of them 1.1 GB; now about 9 KB,
// its tile of coverage and its layer), and their picture is right.
TEST(Convert, ASmallShapeCostsAConversionWhatItCoversNotABlockOfItsOwn)
{
    QTemporaryDir dir;
    const int few = Pelor::Test::kSanitized ? 300 : 3000, many = Pelor::Test::kSanitized ? 1500 : 15000;
    long peak[2] = {};
    for (const int count : {few, many}) {
        SCOPED_TRACE(count);
        const QString svg = dir.filePath(QStringLiteral("shapes%1.svg").arg(count));
        writeFile(svg, smallShapes(count));
        const QString png = svg + QStringLiteral(".png");
        const auto [code, kilobytes] = convertMeasured(svg, png);
        ASSERT_EQ(code, 0);
        peak[count == many] = kilobytes;
        // The last shape is painted in its colour, the document's corner is
        // left empty.
        QImage picture(png);
        ASSERT_EQ(picture.size(), QSize(1000, 1000));
        const int last = count - 1;
        const QRgb colour = 0xff000000u | (last * 2654435761u % 0xffffffu);
        EXPECT_EQ(picture.pixel(last * 37 % 995 + 2, last * 91 % 995 + 2), colour);
        EXPECT_EQ(qAlpha(picture.pixel(999, 999)), 0);
    }
    // The sanitizers' own bookkeeping grows with every allocation.
    if (!Pelor::Test::kSanitized) {
        EXPECT_LT(double(peak[1] - peak[0]) / (many - few), 20.0) << peak[0] << " KB, then " << peak[1] << " KB";
    }
}

// An SVG of many shapes converted with less address space than its work
// needs, from a limit at which the reading fails to one at which the
// composite does: every run either converts or fails with exit 1 and "not
// enough memory" (with the size asked for, at least once), leaving no OUT;
// none ends with a signal.
TEST(Convert, RunningOutOfMemoryFailsWithTheWordsAndNeverEndsTheProcess)
{
#ifdef PELOR_SANITIZED_BUILD
    GTEST_SKIP() << "the address sanitizer needs more address space than the limits leave";
#endif
    QTemporaryDir dir;
    const QString svg = dir.filePath(QStringLiteral("shapes.svg"));
    writeFile(svg, smallShapes(10000));
    int told = 0, sized = 0;
    for (const int megabytes : {110, 120, 130, 140, 150, 160, 170, 200}) {
        SCOPED_TRACE(megabytes);
        const QString png = dir.filePath(QStringLiteral("out%1.png").arg(megabytes));
        QProcess process;
        process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("ulimit -v %1 && exec \"$0\" \"$@\"")
                                                                            .arg(megabytes * 1024),
                                                  QStringLiteral(PELOR_CONVERT), svg, png});
        ASSERT_TRUE(process.waitForFinished(120000));
        ASSERT_EQ(process.exitStatus(), QProcess::NormalExit);
        const QByteArray errors = process.readAllStandardError();
        if (process.exitCode() == 0) {
            EXPECT_TRUE(QFile::exists(png));
            continue;
        }
        ASSERT_EQ(process.exitCode(), 1) << errors.toStdString();
        EXPECT_TRUE(errors.contains("not enough memory")) << errors.toStdString();
        EXPECT_FALSE(QFile::exists(png));
        ++told;
        sized += QRegularExpression(QStringLiteral("not enough memory \\([0-9,]+ bytes asked for\\)"))
                     .match(QString::fromUtf8(errors))
                     .hasMatch();
    }
    EXPECT_GT(told, 0);
    EXPECT_GT(sized, 0);
}

// psd-tools' reading of a PSD or PSB: the layer count and depth, each
// layer's name and box, then the merged image as 16-bit big-endian RGB.
QByteArray psdToolsReading(const QString& path)
{
    QProcess python;
    python.start(Pelor::Test::Native::findPython({"psd_tools", "numpy"}),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys, numpy as np\n"
                                 "from psd_tools import PSDImage\n"
                                 "psd = PSDImage.open(sys.argv[1])\n"
                                 "print(len(psd), psd.depth)\n"
                                 "for layer in psd.descendants(): print(layer.name, layer.bbox)\n"
                                 "sys.stdout.flush()\n"
                                 "a = np.round(psd.numpy() * 65535).astype('>u2')\n"
                                 "sys.stdout.buffer.write(a[:, :, :3].tobytes())\n"),
                  path});
    if (!python.waitForFinished(60000) || python.exitCode() != 0)
        ADD_FAILURE() << python.readAllStandardError().toStdString();
    return python.readAllStandardOutput();
}

// A layered PSD that ImageMagick writes from an image list goes to PNG as
// the scene graph's composite of its layers, and to PSB with its layers; a PNG goes to
// PSD and PSB as a flat file. psd-tools and ImageMagick read what comes out.
TEST(Convert, PsdFilesFromImageMagickAndPngsGoBothWaysThroughPsdAndPsb)
{
    if (!haveTool("convert") || Pelor::Test::Native::findPython({"psd_tools", "numpy"}).isEmpty())
        GTEST_SKIP() << "ImageMagick and python3 with psd-tools and numpy are needed";
    QTemporaryDir dir;
    const QString layered = dir.filePath(QStringLiteral("layers.psd"));
    ASSERT_TRUE(runTool(QStringLiteral("convert"),
                        {QStringLiteral("-size"), QStringLiteral("45x31"), QStringLiteral("plasma:fractal"),
                         QStringLiteral("("), QStringLiteral("-size"), QStringLiteral("20x12"),
                         QStringLiteral("xc:orange"), QStringLiteral("-repage"), QStringLiteral("+4+6"),
                         QStringLiteral(")"), QStringLiteral("-depth"), QStringLiteral("8"), layered}));
    // The file's one layer is the orange box; the merged picture it stores
    // (the plasma) is not that layer's composite, and is not used.
    const QString flat = dir.filePath(QStringLiteral("flat.png"));
    ConvertRun run = convert(layered, flat);
    ASSERT_EQ(run.code, 0) << run.errors.toStdString();
    QByteArray orangeBox(45 * 31 * 4, '\0');
    for (int y = 6; y < 18; ++y)
        for (int x = 4; x < 24; ++x)
            orangeBox.replace((y * 45 + x) * 4, 4, QByteArray("\xff\xa5\x00\xff", 4));
    EXPECT_EQ(magickSamples(flat, "rgba", 8), orangeBox);
    EXPECT_EQ(pngSamples(flat), sceneGraphComposite(layered));

    // ImageMagick's blend key "mron" is patched for psd-tools, which
    // refuses it; the converter read the file as made.
    QByteArray patched = readAll(layered);
    patched.replace("8BIMmron", "8BIMnorm");
    const QString reference = dir.filePath(QStringLiteral("reference.psd"));
    writeFile(reference, patched);
    const QString psb = dir.filePath(QStringLiteral("layers.psb"));
    run = convert(layered, psb);
    ASSERT_EQ(run.code, 0) << run.errors.toStdString();
    const QByteArray theirs = psdToolsReading(reference);
    ASSERT_TRUE(theirs.startsWith("1 8\n")) << theirs.left(40).toStdString();
    // The same layer listing; the merged picture is the layers' composite,
    // orange inside the box.
    const QByteArray ours = psdToolsReading(psb);
    const int listing = int(theirs.indexOf('\n', 4)) + 1;
    EXPECT_EQ(ours.left(listing), theirs.left(listing));
    ASSERT_EQ(ours.size(), listing + 45 * 31 * 6);
    const int at = listing + (10 * 45 + 10) * 6;
    EXPECT_EQ(ours.mid(at, 6), QByteArray("\xff\xff\xa5\xa5\x00\x00", 6));

    const QString png = dir.filePath(QStringLiteral("in.png"));
    ASSERT_TRUE(runTool(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("37x21"),
                                                    QStringLiteral("gradient:teal-pink"), QStringLiteral("-depth"),
                                                    QStringLiteral("16"), png}));
    for (const char* extension : {"psd", "psb"}) {
        SCOPED_TRACE(extension);
        const QString out = dir.filePath(QStringLiteral("out.") + QLatin1String(extension));
        run = convert(png, out);
        ASSERT_EQ(run.code, 0) << run.errors.toStdString();
        EXPECT_EQ(magickSamples(out + QStringLiteral("[0]"), "rgb", 16), magickSamples(png, "rgb", 16));
        EXPECT_EQ(psdToolsReading(out), "0 16\n" + magickSamples(png, "rgb", 16));
    }
}

// Little CMS's transicc on lines of input values: three output values per
// input line, as it prints them (outside 0..255 for colours out of gamut).
std::vector<double> transicc(const QStringList& args, const QByteArray& lines)
{
    QProcess process;
    process.start(QStringLiteral("transicc"), args + QStringList{QStringLiteral("-n")});
    if (!process.waitForStarted(10000))
        return {};
    process.write(lines);
    process.closeWriteChannel();
    process.waitForFinished(60000);
    std::vector<double> out;
    for (const QByteArray& line : process.readAllStandardOutput().split('\n'))
        for (const QByteArray& word : line.simplified().split(' '))
            if (!word.isEmpty())
                out.push_back(word.toDouble());
    return out;
}

// How far 8-bit samples lie from reference values (rounded, held to
// 0..255): per pixel of three samples, the largest difference; the pixels
// whose reference lies out of gamut are counted apart.
struct Agreement {
    int pixels = 0, inGamut = 0, withinOne = 0, largestInGamut = -1;
};

Agreement agreement(const QByteArray& got, const std::vector<double>& want)
{
    Agreement a;
    if (size_t(got.size()) != want.size() || want.empty())
        return a;
    for (size_t p = 0; p + 2 < want.size(); p += 3) {
        bool inside = true;
        int largest = 0;
        for (size_t k = p; k < p + 3; ++k) {
            inside = inside && want[k] > -0.5 && want[k] < 255.5;
            const int w = std::clamp(int(std::lround(want[k])), 0, 255);
            largest = std::max(largest, std::abs(int(uint8_t(got[int(k)])) - w));
        }
        ++a.pixels;
        a.withinOne += largest <= 1 ? 1 : 0;
        if (inside) {
            ++a.inGamut;
            a.largestInGamut = std::max(a.largestInGamut, largest);
        }
    }
    return a;
}

// A format without CMYK or Lab gets the picture converted to RGB through
// the colour engine (a CMYK picture without a profile of its own through the
// default CMYK profile, Lab through the working Lab profile, to the working
// sRGB), where saving CMYK to PNG, BMP and TGA failed with "Write error!" or
// "Unsupported color space!". Little CMS converts the same samples through
// the same profiles (the default CMYK profile's file, sRGB, perceptual):
// the two engines interpolate the CMYK profile's tables apart by a few steps
// near its edges, so nineteen pixels in twenty agree within one step and all
// within eight; Lab colours inside the sRGB gamut within two steps (out of
// gamut the engines clip apart). Depths a format lacks are reduced: 16-bit
// RGB into BMP and TGA is ImageMagick's 8-bit reading of the same file,
// within one step.
TEST(Convert, CmykLabAndDeepPicturesGoToFlatFormatsConvertedAsLittleCmsAndImageMagickDo)
{
    if (!haveOutsideTools() || !haveTool("transicc"))
        GTEST_SKIP() << "python3 with tifffile and numpy, ImageMagick and transicc (liblcms2-utils) are needed";
    QTemporaryDir dir;
    const QString cmyk = dir.filePath(QStringLiteral("cmyk.tif"));
    const QString lab = dir.filePath(QStringLiteral("lab.tif"));
    const QString deep = dir.filePath(QStringLiteral("deep.tif"));
    QByteArray lines;
    ASSERT_TRUE(runPython(
        QStringLiteral("import sys, numpy as np, tifffile\n"
                       "y, x = np.mgrid[0:12, 0:16]\n"
                       "c = np.stack([x * 17, y * 23, (x + y) * 9, (x * y * 5) % 256], axis=2).astype(np.uint8)\n"
                       "tifffile.imwrite(sys.argv[1], c, photometric='separated')\n"
                       "L = (x * 16 + 5).astype(np.uint8)\n"
                       "a = ((x - 8) * 14).astype(np.int8)\n"
                       "b = ((y - 6) * 19).astype(np.int8)\n"
                       "tifffile.imwrite(sys.argv[2], np.stack([L, a.view(np.uint8), b.view(np.uint8)], axis=2),"
                       " photometric='cielab')\n"
                       "d = np.stack([x * 4000 + 7, y * 5000 + 11, (x * y * 333) % 65536], axis=2)\n"
                       "tifffile.imwrite(sys.argv[3], d.astype(np.uint16), photometric='rgb')\n"
                       "out = []\n"
                       "for v in c.reshape(-1, 4):\n"
                       "    out.append('C ' + ' '.join('%.6f' % (k * 100.0 / 255) for k in v))\n"
                       "for l, p, q in zip(L.ravel(), a.ravel(), b.ravel()):\n"
                       "    out.append('L %.6f %d %d' % (l * 100.0 / 255, p, q))\n"
                       "sys.stdout.write('\\n'.join(out) + '\\n')\n"),
        {cmyk, lab, deep}, &lines));
    QByteArray cmykLines, labLines;
    for (const QByteArray& line : lines.split('\n')) {
        if (line.startsWith("C "))
            cmykLines += line.mid(2) + '\n';
        else if (line.startsWith("L "))
            labLines += line.mid(2) + '\n';
    }
    const std::vector<double> fromCmyk = transicc({QStringLiteral("-i"), QStringLiteral(PELOR_CMYK_PROFILE),
                                                   QStringLiteral("-o"), QStringLiteral("*sRGB"), QStringLiteral("-t0")},
                                                  cmykLines);
    const std::vector<double> fromLab = transicc({QStringLiteral("-i"), QStringLiteral("*LabD65"), QStringLiteral("-o"),
                                                  QStringLiteral("*sRGB"), QStringLiteral("-t0")},
                                                 labLines);
    ASSERT_EQ(fromCmyk.size(), size_t(16 * 12 * 3));
    ASSERT_EQ(fromLab.size(), size_t(16 * 12 * 3));
    for (const char* extension : {"png", "bmp", "tga"}) {
        SCOPED_TRACE(extension);
        const QString fromCmykFile = dir.filePath(QStringLiteral("cmyk.%1").arg(QLatin1String(extension)));
        ConvertRun run = convert(cmyk, fromCmykFile);
        ASSERT_EQ(run.code, 0) << run.errors.toStdString();
        const Agreement c = agreement(uprightSamples(fromCmykFile, "rgb"), fromCmyk);
        EXPECT_EQ(c.pixels, 16 * 12);
        EXPECT_GE(c.withinOne * 20, c.pixels * 19) << c.withinOne << " of " << c.pixels << " within one step";
        EXPECT_GE(c.largestInGamut, 0);
        EXPECT_LE(c.largestInGamut, 8);
        const QString fromLabFile = dir.filePath(QStringLiteral("lab.%1").arg(QLatin1String(extension)));
        run = convert(lab, fromLabFile);
        ASSERT_EQ(run.code, 0) << run.errors.toStdString();
        const Agreement l = agreement(uprightSamples(fromLabFile, "rgb"), fromLab);
        EXPECT_EQ(l.pixels, 16 * 12);
        EXPECT_GE(l.inGamut, 20) << "the grid reaches into the gamut";
        EXPECT_GE(l.largestInGamut, 0);
        EXPECT_LE(l.largestInGamut, 2);
    }
    const QByteArray deep8 = uprightSamples(deep, "rgb");
    std::vector<double> want(size_t(deep8.size()));
    for (int i = 0; i < deep8.size(); ++i)
        want[size_t(i)] = uint8_t(deep8[i]);
    for (const char* extension : {"bmp", "tga"}) {
        SCOPED_TRACE(extension);
        const QString out = dir.filePath(QStringLiteral("deep.%1").arg(QLatin1String(extension)));
        const ConvertRun run = convert(deep, out);
        ASSERT_EQ(run.code, 0) << run.errors.toStdString();
        const Agreement d = agreement(uprightSamples(out, "rgb"), want);
        EXPECT_EQ(d.pixels, 16 * 12);
        EXPECT_EQ(d.withinOne, d.pixels);
    }
}

// A 32-bit float TIFF goes to PNG as 16-bit samples (it went as 8 bits),
// each its float value scaled to 65535 and rounded: against libtiff's
// decode of the float samples (tiffcp -c none undoes predictor 3, tifffile
// reads them) and ImageMagick's reading of the PNG.
TEST(Convert, AFloatTiffBecomesASixteenBitPng)
{
    if (!haveOutsideTools())
        GTEST_SKIP() << "python3 with tifffile and numpy, ImageMagick and tiffcp are needed";
    QTemporaryDir dir;
    const QString tif =
        QString::fromStdString(Pelor::Test::sourceFile("tests/data/faults/tif_float32_to_png_gives_8bit.tif").string());
    const QString png = dir.filePath(QStringLiteral("float.png"));
    const ConvertRun run = convert(tif, png);
    ASSERT_EQ(run.code, 0) << run.errors.toStdString();
    const QByteArray written = readAll(png);
    ASSERT_GT(written.size(), 25);
    EXPECT_EQ(int(uint8_t(written[24])), 16) << "the bit depth of IHDR";
    const QString plain = dir.filePath(QStringLiteral("plain.tif"));
    ASSERT_TRUE(runTool(QStringLiteral("tiffcp"), {QStringLiteral("-c"), QStringLiteral("none"), tif, plain}));
    QByteArray expected;
    ASSERT_TRUE(runPython(QStringLiteral("import sys, numpy as np, tifffile\n"
                                         "a = tifffile.imread(sys.argv[1]).astype(np.float64)\n"
                                         "v = np.clip(np.round(a * 65535), 0, 65535).astype('>u2')\n"
                                         "sys.stdout.buffer.write(v.tobytes())\n"),
                          {plain}, &expected));
    const QByteArray got = magickSamples(png, "rgb", 16);
    ASSERT_EQ(got.size(), 96 * 64 * 3 * 2);
    EXPECT_TRUE(got == expected);
}

// Radiance keeps RGB floats: a grey picture goes out as the RGB picture of
// its greys, a CMYK one as RGB too, never refused for its colour model.
TEST(Convert, GreyAndCmykPicturesGoToRadianceAsRGB)
{
    if (!haveTool("convert"))
        GTEST_SKIP() << "ImageMagick is needed";
    QTemporaryDir dir;
    const QString grey = dir.filePath(QStringLiteral("grey.png")), rgb = dir.filePath(QStringLiteral("rgb.png"));
    const QString cmyk = dir.filePath(QStringLiteral("cmyk.tif"));
    ASSERT_TRUE(runTool(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("16x4"),
                                                    QStringLiteral("gradient:black-white"), QStringLiteral("-colorspace"),
                                                    QStringLiteral("Gray"), grey}));
    ASSERT_TRUE(runTool(QStringLiteral("convert"), {grey, QStringLiteral("-type"), QStringLiteral("TrueColor"),
                                                    QStringLiteral("PNG24:") + rgb}));
    ASSERT_TRUE(runTool(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("16x4"),
                                                    QStringLiteral("gradient:cyan-yellow"), QStringLiteral("-colorspace"),
                                                    QStringLiteral("CMYK"), cmyk}));
    for (const QString& in : {grey, rgb, cmyk}) {
        const ConvertRun run = convert(in, in + QStringLiteral(".hdr"));
        EXPECT_EQ(run.code, 0) << in.toStdString() << ": " << run.errors.toStdString();
    }
    const QByteArray fromGrey = magickSamples(grey + QStringLiteral(".hdr"), "rgb", 8);
    const QByteArray fromRgb = magickSamples(rgb + QStringLiteral(".hdr"), "rgb", 8);
    ASSERT_EQ(fromGrey.size(), 16 * 4 * 3);
    ASSERT_EQ(fromRgb.size(), fromGrey.size());
    for (int i = 0; i < fromGrey.size(); ++i)
        EXPECT_LE(std::abs(int(uint8_t(fromGrey[i])) - int(uint8_t(fromRgb[i]))), 1) << "sample " << i;
    EXPECT_EQ(magickSamples(cmyk + QStringLiteral(".hdr"), "rgb", 8).size(), 16 * 4 * 3);
}

TEST(Convert, ProbingOnlyWhenTheExtensionNamesNoFormat)
{
    if (!haveTool("convert"))
        GTEST_SKIP() << "ImageMagick is needed";
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("in.png"));
    ASSERT_TRUE(runTool(QStringLiteral("convert"),
                        {QStringLiteral("-size"), QStringLiteral("9x5"), QStringLiteral("xc:teal"), png}));
    const QByteArray bytes = readAll(png);
    // No format's name: the registry's probing finds PNG.
    writeFile(dir.filePath(QStringLiteral("picture.data")), bytes);
    EXPECT_EQ(convert(dir.filePath(QStringLiteral("picture.data")), dir.filePath(QStringLiteral("a.tif"))).code, 0);
    // A format's name: that format alone, no probing.
    writeFile(dir.filePath(QStringLiteral("picture.tif")), bytes);
    const ConvertRun named = convert(dir.filePath(QStringLiteral("picture.tif")), dir.filePath(QStringLiteral("b.png")));
    EXPECT_EQ(named.code, 1);
    EXPECT_TRUE(named.errors.contains("Bad File Format")) << named.errors.toStdString();
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("b.png"))));
    // An unregistered format is never probed: Radiance data without its name.
    ASSERT_EQ(convert(png, dir.filePath(QStringLiteral("c.hdr"))).code, 0);
    writeFile(dir.filePath(QStringLiteral("radiance.data")), readAll(dir.filePath(QStringLiteral("c.hdr"))));
    const ConvertRun unregistered =
        convert(dir.filePath(QStringLiteral("radiance.data")), dir.filePath(QStringLiteral("d.png")));
    EXPECT_EQ(unregistered.code, 1);
    EXPECT_TRUE(unregistered.errors.contains("Bad File Format")) << unregistered.errors.toStdString();
}

// 300 bytes of no format under each name of these readers are refused with
// the cause (TIFF and ODI gave a bare "Bad File Format").
TEST(Convert, JunkUnderAFormatsNameIsRefusedNamingTheCause)
{
    QTemporaryDir dir;
    QByteArray junk;
    uint32_t state = 91;
    for (int i = 0; i < 300; ++i) {
        state = state * 1664525u + 1013904223u;
        junk.append(char(state >> 24));
    }
    for (const char* extension : {"tif", "odi", "tga", "png", "bmp", "hdr", "svg", "webp"}) {
        SCOPED_TRACE(extension);
        const QString in = dir.filePath(QStringLiteral("junk.") + QLatin1String(extension));
        writeFile(in, junk);
        const ConvertRun run = convert(in, dir.filePath(QStringLiteral("out.png")));
        EXPECT_EQ(run.code, 1);
        EXPECT_TRUE(run.errors.contains("Bad File Format (")) << run.errors.toStdString();
    }
}

TEST(Convert, FailuresGiveTheFormatsTextAndLeaveTheOutputAbsentOrUntouched)
{
    if (python().isEmpty())
        GTEST_SKIP() << "python3 with tifffile and numpy is needed";
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("good.tif"));
    ASSERT_TRUE(runPython(QStringLiteral("import sys, numpy as np, tifffile\n"
                                         "tifffile.imwrite(sys.argv[1], np.zeros((30, 40), np.uint8))\n"
                                         "tifffile.imwrite(sys.argv[2], (np.arange(2 * 66000 * 3).reshape(2, 66000, 3)"
                                         " % 251).astype(np.uint8), photometric='rgb')\n"),
                          {good, dir.filePath(QStringLiteral("wide.tif"))}));
    // A truncated file: the reader's text, nothing written.
    const QString truncated = dir.filePath(QStringLiteral("truncated.tif"));
    writeFile(truncated, readAll(good).left(600));
    const QString out = dir.filePath(QStringLiteral("out.png"));
    ConvertRun run = convert(truncated, out);
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(run.errors.contains("Read error!") || run.errors.contains("Damaged file!"))
        << run.errors.toStdString();
    EXPECT_FALSE(QFile::exists(out));
    // An existing output stays as it was when loading fails ...
    writeFile(out, "keep");
    EXPECT_EQ(convert(truncated, out).code, 1);
    EXPECT_EQ(readAll(out), QByteArray("keep"));
    // ... and when the format refuses to save: JPEG takes no side above 65500.
    const QString jpeg = dir.filePath(QStringLiteral("wide.jpg"));
    writeFile(jpeg, "keep");
    run = convert(dir.filePath(QStringLiteral("wide.tif")), jpeg);
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(run.errors.contains("JPEG stores pictures of at most 65500 pixels a side; this one is 66000 x 2 pixels"))
        << run.errors.toStdString();
    EXPECT_EQ(readAll(jpeg), QByteArray("keep"));
    // No temporary file is left behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 5) << QDir(dir.path()).entryList().join(' ').toStdString();
    // A folder that does not exist, an extension no format saves, a wrong
    // command line.
    EXPECT_EQ(convert(good, dir.filePath(QStringLiteral("missing/out.png"))).code, 1);
    run = convert(good, dir.filePath(QStringLiteral("out.xyz")));
    EXPECT_EQ(run.code, 2);
    EXPECT_TRUE(run.errors.contains("no format saves files named *.xyz")) << run.errors.toStdString();
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("out.xyz"))));
    EXPECT_EQ(convert(good, QString()).code, 2);
    QProcess alone;
    alone.start(QStringLiteral(PELOR_CONVERT), {good});
    ASSERT_TRUE(alone.waitForFinished(30000));
    EXPECT_EQ(alone.exitCode(), 2);
}

// Pictures of the sides between a format's limit and what its fields hold
// (65535 x 1 to JPEG aborted the converter through the library's error) are
// refused with the limit in words, leaving no file and no temporary file
// behind and an existing OUT as it was.
TEST(Convert, SavesAboveAFormatsSideLimitAreRefusedInWords)
{
    QTemporaryDir dir;
    struct Case {
        int w, h;
        const char* out;
        const char* error;
    };
    const Case cases[] = {
        {65535, 1, "a.jpg", "JPEG stores pictures of at most 65500 pixels a side; this one is 65535 x 1 pixels"},
        {1, 65501, "b.jpeg", "JPEG stores pictures of at most 65500 pixels a side; this one is 1 x 65501 pixels"},
        {30001, 1, "c.psd", "PSD stores pictures of at most 30000 pixels a side; this one is 30001 x 1 pixels"},
        {16384, 1, "d.webp", "WebP stores pictures of at most 16383 pixels a side; this one is 16384 x 1 pixels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        const QString in = dir.filePath(QStringLiteral("in-%1x%2.png").arg(c.w).arg(c.h));
        QImage picture(c.w, c.h, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        ASSERT_TRUE(picture.save(in));
        const QString out = dir.filePath(QLatin1String(c.out));
        ConvertRun run = convert(in, out);
        EXPECT_EQ(run.code, 1) << run.errors.toStdString();
        EXPECT_TRUE(run.errors.contains(c.error)) << run.errors.toStdString();
        EXPECT_FALSE(QFile::exists(out));
        writeFile(out, "keep");
        run = convert(in, out);
        EXPECT_EQ(run.code, 1) << run.errors.toStdString();
        EXPECT_EQ(readAll(out), QByteArray("keep"));
        QFile::remove(out);
    }
    // The inputs alone are left: no temporary file.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), int(std::size(cases)))
        << QDir(dir.path()).entryList().join(' ').toStdString();
    // 65500 a side is written, and libjpeg's djpeg reads it.
    const QString in = dir.filePath(QStringLiteral("limit.png"));
    QImage picture(65500, 1, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(in));
    const ConvertRun run = convert(in, dir.filePath(QStringLiteral("limit.jpg")));
    ASSERT_EQ(run.code, 0) << run.errors.toStdString();
    if (haveTool("djpeg")) {
        QByteArray pnm;
        ASSERT_TRUE(runTool(QStringLiteral("djpeg"), {dir.filePath(QStringLiteral("limit.jpg"))}, &pnm));
        EXPECT_TRUE(pnm.startsWith("P6\n65500 1\n255\n")) << pnm.left(20).toStdString();
    }
}

// An OUT that is IN (by its name, another spelling of it, a symbolic or a
// hard link) would replace the user's input, also when the input was read
// with damage: refused as a wrong command line, before anything is read.
TEST(Convert, AnOutputThatIsTheInputIsRefused)
{
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("picture.png"));
    QImage picture(6, 4, QImage::Format_RGB32);
    picture.fill(Qt::darkRed);
    ASSERT_TRUE(picture.save(in));
    const QByteArray original = readAll(in);
    const QString symbolic = dir.filePath(QStringLiteral("symbolic.png"));
    const QString hard = dir.filePath(QStringLiteral("hard.png"));
    ASSERT_TRUE(QFile::link(in, symbolic));
    ASSERT_EQ(::link(QFile::encodeName(in).constData(), QFile::encodeName(hard).constData()), 0);
    QDir(dir.path()).mkdir(QStringLiteral("sub"));
    for (const QString& out : {in, dir.filePath(QStringLiteral("sub/../picture.png")), symbolic, hard}) {
        SCOPED_TRACE(out.toStdString());
        const ConvertRun run = convert(in, out);
        EXPECT_EQ(run.code, 2);
        EXPECT_TRUE(run.errors.contains("the output is the input file")) << run.errors.toStdString();
        EXPECT_EQ(readAll(in), original);
    }
    // The link as IN and its target as OUT are one file too.
    EXPECT_EQ(convert(symbolic, in).code, 2);
    EXPECT_EQ(readAll(in), original);
    EXPECT_TRUE(QFileInfo(symbolic).isSymLink());
    // Another file of the same content is another file.
    const QString copy = dir.filePath(QStringLiteral("copy.png"));
    ASSERT_TRUE(QFile::copy(in, copy));
    EXPECT_EQ(convert(in, copy).code, 0);
}

// A format whose save throws, in the converter's own process: the save
// fails with the exception's text (or its type when it has none), nothing
// leaves savePicture, and OUT is left absent or as it was, without a
// temporary file.
class ThrowingPng : public Pelor::Document::FileFormat::FileFormatPNG {
public:
    int kind = 0;
    bool Save(const Pelor::Document::FileFormat::FileSaveOptionsPtr& options,
              Pelor::DataStorage::ProgressData*) override
    {
        options->m_device->write("partial");
        if (kind == 0)
            throw Pelor::Document::FileFormat::FileFormatError(QStringLiteral("Write error!"));
        if (kind == 1)
            throw std::runtime_error("out of something");
        throw 7;
    }
};

TEST(Convert, AFormatThatThrowsFailsTheSaveAndLeavesNoFile)
{
    QTemporaryDir dir;
    const PixelPlane picture(Pelor::DataStorage::ChannelSet(0x1C), -1, Pelor::ISize(4, 3));
    Pelor::Document::NamedDocumentList documents;
    const QString out = dir.filePath(QStringLiteral("out.png"));
    const char* const texts[] = {"Write error!", "out of something", "an exception of type int"};
    for (int kind = 0; kind < 3; ++kind) {
        ThrowingPng format;
        format.kind = kind;
        QString message;
        EXPECT_FALSE(Pelor::Tools::Convert::savePicture(format, documents, picture, out, message));
        EXPECT_EQ(message.toStdString(), texts[kind]);
        EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }
    writeFile(out, "keep");
    ThrowingPng format;
    QString message;
    EXPECT_FALSE(Pelor::Tools::Convert::savePicture(format, documents, picture, out, message));
    EXPECT_EQ(readAll(out), QByteArray("keep"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("out.png")});
}

// A picture's resolution goes to WebP in the EXIF chunk, the one place the
// format keeps it, where it is anything but the 72 dpi a reader takes for a
// file without one: a JPEG's JFIF density per inch or per centimetre, square
// or not, a PNG's pixels per metre (in dots per inch), a PNG's aspect ratio
// (no unit); exiftool reads the output's fields as it reads the source's.
// A 72 dpi TIFF, a PNG without pHYs and a save with the EXIF turned off
// write no EXIF chunk. The resolution alone was dropped without a word.
TEST(Convert, AResolutionGoesToWebpInItsExifAsExiftoolReadsTheSource)
{
    if (!haveTool("convert") || !haveTool("exiftool"))
        GTEST_SKIP() << "ImageMagick and exiftool are needed";
    struct Case {
        const char* name;
        const char* density; // ImageMagick's -units and -density; empty: no resolution written
        const char* extension;
        const char* option;  // a save option, or empty
        bool kept;
    };
    const Case cases[] = {
        {"jfif-per-inch", "PixelsPerInch 300", "jpg", "", true},
        {"jfif-per-centimetre", "PixelsPerCentimeter 118", "jpg", "", true},
        {"jfif-not-square", "PixelsPerInch 150x300", "jpg", "", true},
        {"png-per-metre", "PixelsPerInch 300", "png", "", true},
        {"png-aspect-ratio", "Undefined 2x1", "png", "", true},
        {"tiff-72-dpi", "PixelsPerInch 72", "tif", "", false},
        {"png-without-phys", "", "png", "", false},
        {"exif-turned-off", "PixelsPerInch 300", "jpg", "Webp/UsedExif=false", false},
    };
    QTemporaryDir dir;
    // exiftool's XResolution, YResolution and the unit, in dots per inch or
    // centimetre (a PNG's pixels per metre taken into inches).
    const auto fields = [](const QString& path) {
        QByteArray out;
        runTool(QStringLiteral("exiftool"), {QStringLiteral("-s3"), QStringLiteral("-f"), QStringLiteral("-XResolution#"),
                                             QStringLiteral("-YResolution#"), QStringLiteral("-ResolutionUnit"),
                                             QStringLiteral("-PixelsPerUnitX#"), QStringLiteral("-PixelsPerUnitY#"),
                                             QStringLiteral("-PixelUnits"), path},
                &out);
        const QList<QByteArray> v = out.split('\n');
        struct Read {
            double x = 0, y = 0;
            QByteArray unit = "-";
        } read;
        if (v.size() >= 6 && v[0] != "-") {
            read = Read{v[0].toDouble(), v[1].toDouble(), v[2] == "inches" ? "inch" : v[2] == "cm" ? "cm" : "none"};
        } else if (v.size() >= 6 && v[3] != "-") {
            const bool metres = v[5] == "meters";
            read = Read{v[3].toDouble() * (metres ? 0.0254 : 1.0), v[4].toDouble() * (metres ? 0.0254 : 1.0),
                        metres ? "inch" : "none"};
        }
        return read;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString in = dir.filePath(QStringLiteral("%1.%2").arg(QLatin1String(c.name), QLatin1String(c.extension)));
        QStringList make = QStringLiteral("-size 9x7 gradient:red-blue").split(QLatin1Char(' '));
        if (*c.density) {
            const QStringList density = QString::fromLatin1(c.density).split(QLatin1Char(' '));
            make << QStringLiteral("-units") << density[0] << QStringLiteral("-density") << density[1];
        }
        make << QStringLiteral("-define") << QStringLiteral("png:exclude-chunk=date,time") << in;
        ASSERT_TRUE(runTool(QStringLiteral("convert"), make));
        const auto source = fields(in);
        const QString out = in + QStringLiteral(".webp");
        QStringList args;
        if (*c.option)
            args << QStringLiteral("--save-option") << QLatin1String(c.option);
        const ConvertRun run = convertWith(args << in << out);
        ASSERT_EQ(run.code, 0) << run.errors.toStdString();
        const auto saved = fields(out);
        const QByteArray file = readAll(out);
        if (!c.kept) {
            EXPECT_EQ(saved.unit, QByteArray("-"));
            EXPECT_EQ(file.indexOf("EXIF"), -1);
            continue;
        }
        ASSERT_NE(source.unit, QByteArray("-"));
        EXPECT_EQ(saved.unit, source.unit);
        EXPECT_NEAR(saved.x, source.x, 1e-3);
        EXPECT_NEAR(saved.y, source.y, 1e-3);
    }
}

} // namespace

} // namespace ConvertTestFile
