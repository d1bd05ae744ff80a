// The host emulator's input through the library's formats, as the converter
// reads them: a 16-bit tiled LZW TIFF written by tifffile and libtiff's
// tiffcp keeps its 16-bit samples, an ImageMagick PNG its alpha, a layered
// ImageMagick PSD is composited from its layers (not from the merged
// picture the file also stores), a PSD's fill stored without pixels is drawn
// from its description, an SVG is drawn, a GIF (which the library
// does not open) is left to Qt's reader; and the emulator program paints
// the TIFF, the layered PSD and a camera raw file in the oil style end to
// end; pictures past the image limits are refused in words by the converter
// and the emulator alike; pictures with transparency keep it through the
// painting, and the colour their transparent pixels store is never painted.

#include "app/PelorApplication.h"
#include "cmm/profile/Profile.h"
#include "tests/common/ChildProcess.h"
#include "tests/common/FailingAllocation.h"
#include "tests/common/FullDiskWrites.h"
#include "tests/common/ScopedSettingsStore.h"
#include "tests/common/SourceTree.h"
#include "tests/common/TestSupport.h"
#include "tests/fileformat/PngTestSupport.h"
#include "tests/fileformat/VectorTestSupport.h"
#include "tests/fileformat/raw/OutsideDng.h"
#include "tests/fileformat/tiff/TiffTestSupport.h"
#include "tools/hostemu/HostDocument.h"
#include "tools/hostemu/LibraryInput.h"
#include "tools/hostemu/ResultOutput.h"
#include "tools/convert/ConvertFormats.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

namespace HostLibraryInputTestFile {

namespace {

using namespace Pelor::Test::Tiff;
using Pelor::HostEmu::HostDocument;
using Pelor::HostEmu::LibraryPicture;

// The picture the emulator reads, or a null picture.
LibraryPicture readPicture(const QString& path, QString* error = nullptr, QStringList* damage = nullptr)
{
    LibraryPicture picture;
    if (!Pelor::HostEmu::readThroughLibrary(path, picture, error, damage))
        picture = LibraryPicture();
    return picture;
}

// A 16-bit RGB picture, tiled 64 x 64 and LZW-compressed with predictor 2;
// its samples (row by row, R G B) into `samples`.
bool makeDeepTiff(const QString& path, int w, int h, QByteArray* samples)
{
    const QString plain = path + QStringLiteral(".plain.tif");
    return runPython(QStringLiteral("import sys, numpy as np, tifffile\n"
                                    "w, h = int(sys.argv[2]), int(sys.argv[3])\n"
                                    "y, x = np.mgrid[0:h, 0:w]\n"
                                    "a = np.stack([x * 200 + 7, y * 270 + 3, ((x + y) * 97) % 65536], axis=2)\n"
                                    "a = a.astype(np.uint16)\n"
                                    "tifffile.imwrite(sys.argv[1], a, photometric='rgb', tile=(64, 64))\n"
                                    "sys.stdout.buffer.write(a.astype('<u2').tobytes())\n"),
                     {plain, QString::number(w), QString::number(h)}, samples) &&
           runTool(QStringLiteral("tiffcp"), {QStringLiteral("-c"), QStringLiteral("lzw:2"), plain, path});
}

TEST(HostLibraryInput, DeepTiffKeepsItsSamplesPngItsAlphaAndGifIsLeftToQt)
{
    Pelor::Test::coreApplication();
    if (python().isEmpty() || !haveTool("tiffcp") || !haveTool("convert"))
        GTEST_SKIP() << "python3 with tifffile and numpy, tiffcp and ImageMagick are needed";
    QTemporaryDir dir;
    const QString tiff = dir.filePath(QStringLiteral("deep.tif"));
    QByteArray samples;
    ASSERT_TRUE(makeDeepTiff(tiff, 150, 70, &samples));
    QString error;
    const LibraryPicture deep = readPicture(tiff, &error);
    ASSERT_EQ(deep.plane.size(), Pelor::ISize(150, 70)) << error.toStdString();
    EXPECT_EQ(deep.plane.colorType(), -2);
    EXPECT_FALSE(deep.transparent);
    // Into a 16-bit host document: each sample on the host's 0..32768 scale.
    const HostDocument document = HostDocument::fromPicture(deep.plane, "rgb16", false);
    int wrong = 0;
    for (int y = 0; y < 70; ++y)
        for (int x = 0; x < 150; ++x)
            for (int c = 0; c < 3; ++c) {
                const size_t at = (size_t(y) * 150 + size_t(x)) * 3 + size_t(c);
                const uint32_t v = uint8_t(samples[int(2 * at)]) | uint32_t(uint8_t(samples[int(2 * at + 1)])) << 8;
                wrong += document.at<uint16_t>(c, x, y) != uint16_t((uint64_t(v) * 32768 + 32767) / 65535);
            }
    EXPECT_EQ(wrong, 0) << "the 16-bit samples as tifffile wrote them";

    const QString png = dir.filePath(QStringLiteral("alpha.png"));
    ASSERT_TRUE(runTool(QStringLiteral("convert"),
                        {QStringLiteral("-size"), QStringLiteral("4x2"), QStringLiteral("xc:rgba(255,0,0,0.4)"),
                         QStringLiteral("-depth"), QStringLiteral("8"), QStringLiteral("PNG32:") + png}));
    const LibraryPicture withAlpha = readPicture(png, &error);
    ASSERT_EQ(withAlpha.plane.size(), Pelor::ISize(4, 2)) << error.toStdString();
    EXPECT_TRUE(withAlpha.transparent);
    const HostDocument translucent = HostDocument::fromPicture(withAlpha.plane, "rgb8", true);
    EXPECT_EQ(translucent.at<uint8_t>(0, 0, 0), 255);
    EXPECT_EQ(translucent.at<uint8_t>(1, 0, 0), 0);
    EXPECT_EQ(translucent.at<uint8_t>(3, 0, 0), 102);

    const QString gif = dir.filePath(QStringLiteral("picture.gif"));
    ASSERT_TRUE(runTool(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("8x8"),
                                                    QStringLiteral("xc:green"), gif}));
    LibraryPicture none;
    EXPECT_FALSE(Pelor::HostEmu::readThroughLibrary(gif, none, &error));
    EXPECT_FALSE(error.isEmpty());
}

// A layered PSD by ImageMagick: the merged picture it stores first is green,
// its layers an orange page with a blue 30 x 20 rectangle at (20, 15).
bool makeLayeredPsd(const QString& path)
{
    return runTool(QStringLiteral("convert"),
                   {QStringLiteral("("), QStringLiteral("-size"), QStringLiteral("80x60"), QStringLiteral("xc:green"),
                    QStringLiteral(")"), QStringLiteral("("), QStringLiteral("-size"), QStringLiteral("80x60"),
                    QStringLiteral("xc:orange"), QStringLiteral(")"), QStringLiteral("("), QStringLiteral("-size"),
                    QStringLiteral("30x20"), QStringLiteral("xc:blue"), QStringLiteral("-repage"),
                    QStringLiteral("+20+15"), QStringLiteral(")"), QStringLiteral("-depth"), QStringLiteral("8"),
                    path});
}

// The 8-bit sRGB colour of a pixel of a picture, as the emulator hands it
// to the host.
QColor colourAt(const LibraryPicture& picture, int x, int y)
{
    const HostDocument d = HostDocument::fromPicture(picture.plane, "rgb8", false);
    return QColor(d.at<uint8_t>(0, x, y), d.at<uint8_t>(1, x, y), d.at<uint8_t>(2, x, y));
}

TEST(HostLibraryInput, LayeredPsdIsCompositedFromItsLayersAndSvgIsDrawn)
{
    Pelor::Test::coreApplication();
    if (!haveTool("convert"))
        GTEST_SKIP() << "ImageMagick is needed";
    QTemporaryDir dir;
    const QString psd = dir.filePath(QStringLiteral("layered.psd"));
    ASSERT_TRUE(makeLayeredPsd(psd));
    QString error;
    const LibraryPicture layered = readPicture(psd, &error);
    ASSERT_EQ(layered.plane.size(), Pelor::ISize(80, 60)) << error.toStdString();
    EXPECT_EQ(colourAt(layered, 5, 5), QColor(255, 165, 0));
    EXPECT_EQ(colourAt(layered, 25, 20), QColor(0, 0, 255));
    EXPECT_EQ(colourAt(layered, 49, 34), QColor(0, 0, 255));
    EXPECT_EQ(colourAt(layered, 50, 35), QColor(255, 165, 0));

    const QString svg = dir.filePath(QStringLiteral("shapes.svg"));
    QFile file(svg);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<svg xmlns='http://www.w3.org/2000/svg' width='40' height='30'>"
               "<rect width='40' height='30' fill='#ffffff'/><rect x='10' y='5' width='20' height='10' "
               "fill='#ff0000'/></svg>");
    file.close();
    const LibraryPicture drawn = readPicture(svg, &error);
    ASSERT_EQ(drawn.plane.size(), Pelor::ISize(40, 30)) << error.toStdString();
    EXPECT_EQ(colourAt(drawn, 2, 2), QColor(255, 255, 255));
    EXPECT_EQ(colourAt(drawn, 20, 10), QColor(255, 0, 0));
}

// A 16-bit PSD whose editor stored no pixels for its gradient fill reaches
// the emulator as the gradient, opaque (it came through transparent): the
// fill is built from its description as the converter builds it.
TEST(HostLibraryInput, AFillStoredWithoutPixelsIsDrawnFromItsDescription)
{
    Pelor::Test::coreApplication();
    QString error;
    const LibraryPicture picture =
        readPicture(QString::fromStdString(Pelor::Test::dataFile("psd-editor/4x4_16bit_rgb.psd").string()), &error);
    ASSERT_EQ(picture.plane.size(), Pelor::ISize(4, 4)) << error.toStdString();
    EXPECT_FALSE(picture.transparent) << "opaque";
    QSet<QRgb> colours;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            colours.insert(colourAt(picture, x, y).rgb());
    EXPECT_GE(colours.size(), 4) << "a gradient, not one colour";
}

// Runs the emulator on an input in the oil style, with more of its
// arguments; its exit code, -1 when it did not finish or the parameters it
// stored name another style.
int runEmulator(const QString& input, const QString& output, const QString& work, QByteArray* errors,
                const QStringList& more = {})
{
    const QString params = work + QStringLiteral(".info");
    const Pelor::Test::ChildRun run = Pelor::Test::runChild(
        QStringLiteral(PELOR_HOSTEMU),
        QStringList{QStringLiteral("--slave"), QStringLiteral(PELOR_PROGRAM), QStringLiteral("--input"), input,
                    QStringLiteral("--output"), output, QStringLiteral("--style"), QStringLiteral("oil"),
                    QStringLiteral("--params"), params, QStringLiteral("--work-dir"), work,
                    QStringLiteral("--no-trace")} +
            more,
        {}, 300000);
    if (!run.finished)
        return -1;
    *errors = run.errors;
    QFile stored(params);
    if (!stored.open(QIODevice::ReadOnly) || !stored.readAll().contains("v Oil"))
        return -1;
    return run.exited ? run.exitCode : -1;
}

TEST(HostLibraryInput, TheEmulatorPaintsADeepTiledLzwTiffInOil)
{
    Pelor::Test::coreApplication();
    if (python().isEmpty() || !haveTool("tiffcp") || !haveTool("convert"))
        GTEST_SKIP() << "python3 with tifffile and numpy, tiffcp and ImageMagick are needed";
    QTemporaryDir dir;
    const QString tiff = dir.filePath(QStringLiteral("photo.tif"));
    ASSERT_TRUE(makeDeepTiff(tiff, 320, 240, nullptr));
    const QString out = dir.filePath(QStringLiteral("oil.png"));
    QByteArray errors;
    ASSERT_EQ(runEmulator(tiff, out, dir.filePath(QStringLiteral("logs")), &errors), 0) << errors.toStdString();
    const QImage painted(out);
    ASSERT_FALSE(painted.isNull());
    EXPECT_EQ(painted.size(), QSize(320, 240));
    // A painting, not the photo handed back nor a blank page.
    const HostDocument photo = HostDocument::fromPicture(readPicture(tiff).plane, "rgb8", false);
    const QImage rgb = painted.convertToFormat(QImage::Format_RGB32);
    int changed = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            changed += QColor(rgb.pixel(x, y)) !=
                       QColor(photo.at<uint8_t>(0, x, y), photo.at<uint8_t>(1, x, y), photo.at<uint8_t>(2, x, y));
    EXPECT_GT(changed, 0);
    EXPECT_GT(painted.convertToFormat(QImage::Format_Grayscale8).pixelColor(160, 120).value() +
                  painted.convertToFormat(QImage::Format_Grayscale8).pixelColor(10, 200).value(),
              0);
    // A layered PSD is painted from the composite of its layers.
    const QString psd = dir.filePath(QStringLiteral("layered.psd"));
    ASSERT_TRUE(makeLayeredPsd(psd));
    const QString psdOut = dir.filePath(QStringLiteral("psd.png"));
    ASSERT_EQ(runEmulator(psd, psdOut, dir.filePath(QStringLiteral("logs1")), &errors), 0) << errors.toStdString();
    EXPECT_EQ(QImage(psdOut).size(), QSize(80, 60));
    // What the library does not open still goes through Qt's reader.
    const QString gif = dir.filePath(QStringLiteral("picture.gif"));
    ASSERT_TRUE(runTool(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("64x48"),
                                                    QStringLiteral("plasma:"), gif}));
    EXPECT_EQ(runEmulator(gif, dir.filePath(QStringLiteral("gif.png")), dir.filePath(QStringLiteral("logs2")), &errors),
              0)
        << errors.toStdString();
}

// The painting of a picture through the emulator with its arguments as
// scripts/run.sh gives them (and `more`), as straight ARGB; null when the
// run failed.
QImage paintedByEmulator(const QTemporaryDir& dir, const QString& input, const QString& name,
                         const QStringList& more = {})
{
    QByteArray errors;
    const QString out = dir.filePath(name + QStringLiteral(".png"));
    const int code = runEmulator(input, out, dir.filePath(name + QStringLiteral("-logs")), &errors, more);
    EXPECT_EQ(code, 0) << name.toStdString() << ": " << errors.toStdString();
    return code == 0 ? QImage(out).convertToFormat(QImage::Format_ARGB32) : QImage();
}

// Where two paintings differ in colour among the pixels `visible` keeps
// (all when it is null), and in transparency; a line of the first few.
std::string colourDifferences(const QImage& a, const QImage& b, const QImage& visible = QImage())
{
    if (a.size() != b.size())
        return "sizes differ";
    std::string told;
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            if (!visible.isNull() && qAlpha(visible.pixel(x, y)) == 0)
                continue;
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            const bool alphaDiffers = visible.isNull() && qAlpha(p) != qAlpha(q);
            if ((p & 0xFFFFFF) == (q & 0xFFFFFF) && !alphaDiffers)
                continue;
            if (++count <= 5)
                told += " (" + std::to_string(x) + ", " + std::to_string(y) + ")";
        }
    return count == 0 ? std::string() : std::to_string(count) + " pixels, at" + told;
}

// The transparency of a painting against that of its picture (0 or 255
// there): the pixels where they differ.
int transparencyDifferences(const QImage& painting, const QImage& picture)
{
    int count = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            count += qAlpha(painting.pixel(x, y)) != qAlpha(picture.pixel(x, y));
    return count;
}

// Pictures with transparency through the emulator as scripts/run.sh drives
// it (no option): the painting keeps the picture's transparency, and no
// pixel of it comes from the colour a transparent pixel stores. Oracles:
// two pictures that differ only in the stored colour of their transparent
// pixels (PIL writes them) paint alike, with the colours of the painting of
// the picture laid on white by ImageMagick, which --opaque paints exactly.
// A layered PSD whose layer leaves part of its page uncovered (ImageMagick
// writes it) paints transparent where psd-tools finds no layer, with the
// colours of the painting of psd-tools' composite on white elsewhere.
TEST(HostLibraryInput, TransparentPixelsStayTransparentAndTheirStoredColourIsNeverPainted)
{
    Pelor::Test::coreApplication();
    if (python().isEmpty() || !haveTool("convert"))
        GTEST_SKIP() << "python3 with PIL and psd-tools, and ImageMagick are needed";
    QTemporaryDir dir;
    // A red square and a green disc on a transparent page, whose pixels
    // store black or white.
    ASSERT_TRUE(runPython(QStringLiteral("import sys\n"
                                         "from PIL import Image, ImageDraw\n"
                                         "for path, stored in ((sys.argv[1], 0), (sys.argv[2], 255)):\n"
                                         "    im = Image.new('RGBA', (120, 90), (stored, stored, stored, 0))\n"
                                         "    d = ImageDraw.Draw(im)\n"
                                         "    d.rectangle((20, 15, 69, 64), fill=(230, 20, 20, 255))\n"
                                         "    d.ellipse((60, 30, 104, 74), fill=(30, 160, 40, 255))\n"
                                         "    im.save(path)\n"),
                          {dir.filePath(QStringLiteral("black.png")), dir.filePath(QStringLiteral("white.png"))}));
    const QString flat = dir.filePath(QStringLiteral("flat.png"));
    ASSERT_TRUE(runTool(QStringLiteral("convert"), {dir.filePath(QStringLiteral("black.png")),
                                                    QStringLiteral("-background"), QStringLiteral("white"),
                                                    QStringLiteral("-flatten"), flat}));
    const QImage picture = QImage(dir.filePath(QStringLiteral("black.png"))).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(picture.size(), QSize(120, 90));
    const QImage overBlack = paintedByEmulator(dir, dir.filePath(QStringLiteral("black.png")), "over-black");
    const QImage overWhite = paintedByEmulator(dir, dir.filePath(QStringLiteral("white.png")), "over-white");
    const QImage onWhite = paintedByEmulator(dir, flat, "on-white");
    const QImage opaque = paintedByEmulator(dir, dir.filePath(QStringLiteral("black.png")), "opaque",
                                            {QStringLiteral("--opaque")});
    ASSERT_FALSE(overBlack.isNull() || overWhite.isNull() || onWhite.isNull() || opaque.isNull());
    ASSERT_TRUE(overBlack.hasAlphaChannel());
    EXPECT_EQ(transparencyDifferences(overBlack, picture), 0);
    EXPECT_EQ(colourDifferences(overBlack, overWhite, picture), "") << "the stored colour is painted";
    EXPECT_EQ(colourDifferences(overBlack, onWhite, picture), "") << "not as on white paper";
    EXPECT_EQ(colourDifferences(opaque, onWhite), "") << "--opaque";
    EXPECT_EQ(qAlpha(opaque.pixel(2, 2)), 255);
    EXPECT_NE(colourDifferences(overBlack, picture, picture), "") << "painted, not handed back";

    // A 512 x 512 page (the merged picture ImageMagick stores first) and one
    // layer of 451 x 300 at its corner; psd-tools' composite on white, and
    // the layers' bounds, of which the page's rest holds none.
    const QString psd = dir.filePath(QStringLiteral("layered.psd"));
    ASSERT_TRUE(runTool(QStringLiteral("convert"),
                        {QString::fromStdString(Pelor::Test::dataFile("astronaut.png").string()),
                         QString::fromStdString(Pelor::Test::dataFile("chelsea.png").string()),
                         QStringLiteral("-adjoin"), psd}));
    const QString composite = dir.filePath(QStringLiteral("composite.png"));
    QByteArray bounds;
    ASSERT_TRUE(runPython(QStringLiteral("import sys\n"
                                         "from psd_tools import PSDImage\n"
                                         "psd = PSDImage.open(sys.argv[1])\n"
                                         "psd.composite(force=True, color=1.0).convert('RGB').save(sys.argv[2])\n"
                                         "print(' '.join(' '.join(map(str, l.bbox)) for l in psd))\n"),
                          {psd, composite}, &bounds));
    ASSERT_EQ(bounds.trimmed(), QByteArray("0 0 451 300"));
    QImage covered(512, 512, QImage::Format_ARGB32);
    covered.fill(Qt::transparent);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 451; ++x)
            covered.setPixel(x, y, qRgba(0, 0, 0, 255));
    const QImage layered = paintedByEmulator(dir, psd, "layered");
    const QImage layeredOnWhite = paintedByEmulator(dir, composite, "layered-on-white");
    const QImage layeredOpaque = paintedByEmulator(dir, psd, "layered-opaque", {QStringLiteral("--opaque")});
    ASSERT_FALSE(layered.isNull() || layeredOnWhite.isNull() || layeredOpaque.isNull());
    EXPECT_EQ(transparencyDifferences(layered, covered), 0) << "transparent where no layer is";
    EXPECT_EQ(colourDifferences(layered, layeredOnWhite, covered), "");
    EXPECT_EQ(colourDifferences(layeredOpaque, layeredOnWhite), "") << "--opaque";
}

// What the library reads with damage reaches the emulator's caller: the
// repairs come with the picture and the emulator prints them; a clean read
// has none. A native document with a text layer (the converter writes it
// from an SVG) loads in the emulator, which makes the GUI application text
// layout needs; without it the document did not load at all.
TEST(HostLibraryInput, DamageIsToldAndTextLayersLoadInTheEmulator)
{
    Pelor::Test::coreApplication();
    QTemporaryDir dir;
    const QString bmp = dir.filePath(QStringLiteral("short-row.bmp"));
    ASSERT_TRUE(QFile::copy(Pelor::Test::formatDataPath("raster/damaged-last-row.bmp"), bmp));
    QString error;
    QStringList damage;
    LibraryPicture picture;
    ASSERT_TRUE(Pelor::HostEmu::readThroughLibrary(bmp, picture, &error, &damage)) << error.toStdString();
    EXPECT_EQ(damage, QStringList{QStringLiteral("the last row is short (20 of 40 bytes), the rest is zero")});
    const QString clean = dir.filePath(QStringLiteral("clean.bmp"));
    ASSERT_TRUE(QFile::copy(Pelor::Test::formatDataPath("raster/rgb24.bmp"), clean));
    ASSERT_TRUE(Pelor::HostEmu::readThroughLibrary(clean, picture, &error, &damage)) << error.toStdString();
    EXPECT_TRUE(damage.isEmpty());

    QByteArray errors;
    ASSERT_EQ(runEmulator(bmp, dir.filePath(QStringLiteral("bmp.png")), dir.filePath(QStringLiteral("logs")), &errors),
              0)
        << errors.toStdString();
    EXPECT_TRUE(errors.contains("host emulator: warning: " + bmp.toUtf8() +
                                " was read with damage: the last row is short (20 of 40 bytes), the rest is zero"))
        << errors.toStdString();

    const QString svg = dir.filePath(QStringLiteral("text.svg"));
    QFile file(svg);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<svg xmlns='http://www.w3.org/2000/svg' width='120' height='60'><rect width='120' height='60' "
               "fill='#e0e0ff'/><text x='8' y='40' font-family='DejaVu Sans' font-size='30'>Text</text></svg>");
    file.close();
    const QString native = dir.filePath(QStringLiteral("text.pelor"));
    ASSERT_TRUE(runTool(QStringLiteral(PELOR_CONVERT), {svg, native}));
    const QString out = dir.filePath(QStringLiteral("text.png"));
    ASSERT_EQ(runEmulator(native, out, dir.filePath(QStringLiteral("logs1")), &errors), 0) << errors.toStdString();
    EXPECT_EQ(QImage(out).size(), QSize(120, 60));
}

TEST(HostLibraryInput, TheEmulatorPaintsACameraRawFileInOil)
{
    Pelor::Test::coreApplication();
    if (python().isEmpty())
        GTEST_SKIP() << "python3 with tifffile and numpy is needed";
    QTemporaryDir dir;
    const QString dng = dir.filePath(QStringLiteral("photo.dng"));
    ASSERT_TRUE(Pelor::Test::Raw::makeOutsideDng(dng, 320, 240));
    const QString out = dir.filePath(QStringLiteral("oil.png"));
    QByteArray errors;
    ASSERT_EQ(runEmulator(dng, out, dir.filePath(QStringLiteral("logs")), &errors), 0) << errors.toStdString();
    const QImage painted(out);
    ASSERT_EQ(painted.size(), QSize(320, 240));
    // The developed picture's gradients survive the painting: redder to
    // the right, greener downward.
    const QImage rgb = painted.convertToFormat(QImage::Format_RGB32);
    EXPECT_GT(qRed(rgb.pixel(300, 120)), qRed(rgb.pixel(20, 120)) + 20);
    EXPECT_GT(qGreen(rgb.pixel(160, 225)), qGreen(rgb.pixel(160, 15)) + 20);
}

// The converter and the host emulator take the camera raw decoder's limits
// from the application's settings store, which each reads at its start:
// with "CameraRaw/MemoryLimitMB" at 256, a DNG whose frame of 16,384 x
// 16,384 sites takes 512 MB (faults/raw_dng_ljpeg_1M_tiles_16384sq.dng,
// padded to the 32 MB its frame's sites need at a bit a site) is refused
// for want of memory naming that limit. A file LibRaw loops on while it
// reads is refused by its read budget, the work LibRaw has done, in either
// (the converter used to wait out the decoder's 120 s time limit). The
// store is put back as it was however the case ends (a failing assertion
// used to leave the limit for every later case of the program).
TEST(HostLibraryInput, TheConverterAndTheEmulatorTakeTheDecodersLimitsFromTheSettings)
{
    Pelor::Test::coreApplication();
    const Pelor::Test::ScopedSettingsStore store;
    ASSERT_TRUE(store.write("[CameraRaw]\nMemoryLimitMB=256\n"));
    const QString looping = QString::fromStdString(
        Pelor::Test::sourceFile("tests/data/faults/raw_ricoh_gxr_makernote_loop.dng").string());
    QTemporaryDir dir;
    const QString large = dir.filePath(QStringLiteral("large.dng"));
    {
        QFile packed(QString::fromStdString(
            Pelor::Test::sourceFile("tests/data/faults/raw_dng_ljpeg_1M_tiles_16384sq.dng.gz").string()));
        ASSERT_TRUE(packed.open(QIODevice::ReadOnly));
        QByteArray bytes;
        ASSERT_TRUE(Pelor::Test::Vector::inflateAll(packed.readAll(), bytes, 16 + MAX_WBITS));
        bytes.append(QByteArray(34000000 - bytes.size(), '\0'));
        QFile out(large);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        ASSERT_EQ(out.write(bytes), bytes.size());
    }
    const char* const budget = "Damaged file! (LibRaw 0.20 read past its budget of 1,048,576 reads of the file's 162 "
                               "bytes, as a loop in its parsers does)";
    const char* const memory = "decoding the camera raw file within its limit of 256 MB";
    const auto convert = [&](const QString& in) {
        return QStringList{in, dir.filePath(QStringLiteral("out.png"))};
    };
    const auto emulate = [&](const QString& in) {
        return QStringList{QStringLiteral("--slave"), QStringLiteral(PELOR_PROGRAM), QStringLiteral("--input"), in,
                           QStringLiteral("--output"), dir.filePath(QStringLiteral("oil.png")),
                           QStringLiteral("--work-dir"), dir.filePath(QStringLiteral("work"))};
    };
    const struct {
        const char* program;
        QStringList arguments;
        int exitCode;
        const char* words;
    } runs[] = {
        {PELOR_CONVERT, convert(large), 1, memory},
        {PELOR_HOSTEMU, emulate(large), 2, memory},
        {PELOR_CONVERT, convert(looping), 1, budget},
        {PELOR_HOSTEMU, emulate(looping), 2, budget},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(std::string(run.program) + " " + run.arguments.front().toStdString());
        QProcess process;
        process.start(QString::fromUtf8(run.program), run.arguments);
        ASSERT_TRUE(process.waitForFinished(300000));
        const QByteArray errors = process.readAllStandardError();
        EXPECT_EQ(process.exitCode(), run.exitCode) << errors.toStdString();
        EXPECT_TRUE(errors.contains(run.words)) << errors.toStdString();
    }
}

// Valid pictures one row or one column past the image limits (2^30 pixels,
// 300,000 a side) are refused with their size and the limits in words by
// the converter and by the painting path: the emulator, which reads its
// input through the library and then through Qt's readers, refuses them
// there before any pixel is decoded and starts no program (Qt's reader
// took the 32768 x 32769 picture, and the emulator 13 GB for it). At the
// limit the converter reads the picture.
TEST(HostLibraryInput, PicturesPastTheImageLimitsAreRefusedInWordsByTheConverterAndThePaintingPath)
{
    Pelor::Test::coreApplication();
    QTemporaryDir dir;
    const auto words = [](const char* size) {
        return QStringLiteral("The image of %1 pixels is larger than the program opens: at most 300,000 pixels a "
                              "side and 1,073,741,824 pixels (1,024 megapixels) in all.")
            .arg(QString::fromUtf8(size))
            .toUtf8();
    };
    const struct {
        uint32_t w, h;
        int depth;
        const char* size; // null: within the limits
    } cases[] = {
        {32768, 32769, 1, "32,768 \u00d7 32,769"},
        {300001, 1, 8, "300,001 \u00d7 1"},
        {1, 300001, 8, "1 \u00d7 300,001"},
        {300000, 1, 8, nullptr},
    };
    for (const auto& c : cases) {
        const QString in = dir.filePath(QStringLiteral("%1x%2.png").arg(c.w).arg(c.h));
        SCOPED_TRACE(in.toStdString());
        ASSERT_TRUE(Pelor::Test::Png::writeRowByRow(in, c.w, c.h, 0, [](uint32_t, unsigned char*) {}, c.depth));
        const QString out = dir.filePath(QStringLiteral("out.png"));
        QProcess convert;
        convert.start(QStringLiteral(PELOR_CONVERT), {in, out});
        ASSERT_TRUE(convert.waitForFinished(120000));
        const QByteArray convertErrors = convert.readAllStandardError();
        if (!c.size) {
            EXPECT_EQ(convert.exitCode(), 0) << convertErrors.toStdString();
            EXPECT_EQ(QImage(out).size(), QSize(int(c.w), int(c.h)));
            continue;
        }
        EXPECT_EQ(convert.exitCode(), 1);
        EXPECT_TRUE(convertErrors.contains("canvora-convert: " + in.toUtf8() + ": " + words(c.size) + "\n"))
            << convertErrors.toStdString();
        EXPECT_FALSE(QFile::exists(out));
        QProcess emulator;
        emulator.start(QStringLiteral(PELOR_HOSTEMU),
                       {QStringLiteral("--slave"), QStringLiteral(PELOR_PROGRAM), QStringLiteral("--input"), in,
                        QStringLiteral("--output"), out, QStringLiteral("--work-dir"), dir.filePath(QStringLiteral("logs")),
                        QStringLiteral("--no-trace")});
        ASSERT_TRUE(emulator.waitForFinished(120000));
        const QByteArray errors = emulator.readAllStandardError();
        EXPECT_EQ(emulator.exitCode(), 2) << errors.toStdString();
        EXPECT_TRUE(errors.contains("cannot read " + in.toUtf8() + ": " + words(c.size) + "\n")) << errors.toStdString();
        EXPECT_FALSE(errors.contains("program:")) << errors.toStdString();
        EXPECT_FALSE(QFile::exists(out));
    }
}

// A file neither the library nor Qt's readers open is told by what refused
// it: a DNG whose colour matrix holds two values is a damaged file with the
// camera raw format's cause (not "Unsupported image format", which reads as
// if no format knew it); data of no format the library reads keeps Qt's
// words with the library's beside them; a refusal both give alike once.
TEST(HostLibraryInput, AFileItsFormatRefusesIsToldAsDamagedWithTheCause)
{
    using Pelor::HostEmu::unreadFileText;
    const QString qt = QStringLiteral("Unsupported image format");
    const QString other = QStringLiteral("Bad File Format (no format the program reads recognises the data)");
    const QString matrix = QStringLiteral("Invalid color matrix! (the ColorMatrix1 holds 2 values)");
    const QString limit = QStringLiteral("The image of 300,001 \u00d7 1 pixels is larger than the program opens");
    const struct {
        QString library, qt, told;
    } cases[] = {
        {matrix, qt, QStringLiteral("the file is damaged: ") + matrix},
        {other, qt, qt + QStringLiteral(" (the library's formats: ") + other + QStringLiteral(")")},
        {limit, limit, limit},
        {QStringLiteral("Unsupported bit depth!"), qt,
         QStringLiteral("the file is of a kind its format does not read: Unsupported bit depth!")},
        {QStringLiteral("not enough memory (1,024 bytes asked for)"), qt,
         QStringLiteral("not enough memory (1,024 bytes asked for)")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(unreadFileText(c.library, c.qt).toStdString(), c.told.toStdString());

    QTemporaryDir dir;
    const QString dng =
        QString::fromStdString(Pelor::Test::sourceFile("tests/data/faults/dng_colormatrix_count_2.dng").string());
    QProcess emulator;
    emulator.start(QStringLiteral(PELOR_HOSTEMU),
                   {QStringLiteral("--slave"), QStringLiteral(PELOR_PROGRAM), QStringLiteral("--input"), dng,
                    QStringLiteral("--output"), dir.filePath(QStringLiteral("out.png")), QStringLiteral("--work-dir"),
                    dir.filePath(QStringLiteral("logs")), QStringLiteral("--no-trace")});
    ASSERT_TRUE(emulator.waitForFinished(120000));
    const QByteArray errors = emulator.readAllStandardError();
    EXPECT_EQ(emulator.exitCode(), 2) << errors.toStdString();
    EXPECT_TRUE(errors.contains("cannot read " + dng.toUtf8() + ": the file is damaged: Invalid color matrix! ("))
        << errors.toStdString();
    EXPECT_FALSE(errors.contains("Unsupported image format")) << errors.toStdString();
}

// The emulator's result goes out through a save file: a picture above the
// side limit of the format its name gives (JPEG 65500, WebP 16383) is
// refused in words, and a refused or failed write leaves no file behind, no
// temporary file and an existing file as it was.
TEST(HostResultOutput, RefusedAndFailedWritesLeaveNoFileAndTheOldOneAsItWas)
{
    Pelor::Test::coreApplication();
    QTemporaryDir dir;
    const auto files = [&] { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); };
    // Pictures as the emulator hands them on: from its host document.
    const auto picture = [](int w, int h) {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        return HostDocument::fromImage(image, "rgb8", false).toPicture();
    };
    const auto wide = picture(65535, 1);
    QString error;
    const QString jpeg = dir.filePath(QStringLiteral("out.jpg"));
    EXPECT_FALSE(Pelor::HostEmu::writeResultImage(jpeg, wide, error));
    EXPECT_EQ(error.toStdString(), "JPEG stores pictures of at most 65500 pixels a side; "
                                   "this one is 65535 x 1 pixels");
    EXPECT_TRUE(files().isEmpty()) << files().join(' ').toStdString();
    QFile keep(jpeg);
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.write("keep");
    keep.close();
    EXPECT_FALSE(Pelor::HostEmu::writeResultImage(jpeg, wide, error));
    EXPECT_EQ(readAll(jpeg), QByteArray("keep"));
    EXPECT_FALSE(Pelor::HostEmu::writeResultImage(dir.filePath(QStringLiteral("out.webp")), picture(1, 16384), error));
    EXPECT_TRUE(error.contains(QLatin1String("at most 16383 pixels a side"))) << error.toStdString();
    // A name no format writes: its reason, no file.
    const auto small = picture(8, 6);
    EXPECT_FALSE(Pelor::HostEmu::writeResultImage(dir.filePath(QStringLiteral("out.nothing")), small, error));
    EXPECT_TRUE(error.contains(QLatin1String("no format saves files named *.nothing"))) << error.toStdString();
    // A camera raw name is refused too, naming only extensions that save.
    EXPECT_FALSE(Pelor::HostEmu::writeResultImage(dir.filePath(QStringLiteral("o.cr2")), small, error));
    EXPECT_TRUE(error.contains(QLatin1String("no format saves files named *.cr2 (extensions that save: png, "))) << error.toStdString();
    for (const char* loadOnly : {"cr2", "dng"})
        EXPECT_FALSE(error.section(QLatin1Char('('), 1).contains(QLatin1String(loadOnly))) << error.toStdString();
    EXPECT_EQ(files(), QStringList{QStringLiteral("out.jpg")});
    // What fits is written and reads back.
    ASSERT_TRUE(Pelor::HostEmu::writeResultImage(jpeg, small, error)) << error.toStdString();
    EXPECT_EQ(QImage(jpeg).size(), QSize(8, 6));
    const QString png = dir.filePath(QStringLiteral("out.png"));
    ASSERT_TRUE(Pelor::HostEmu::writeResultImage(png, small, error)) << error.toStdString();
    EXPECT_EQ(QImage(png).pixel(3, 2), QColor(Qt::darkGreen).rgb());
}

// A pattern of samples, and a document of the mode holding it (16-bit
// samples at the host's 0..32768, 128 times the pattern).
int samplePattern(int p, int x, int y) { return (x * 7 + y * 3 + p * 61) % 256; }

HostDocument patternDocument(const char* mode, int w, int h, bool transparency)
{
    HostDocument d = HostDocument::blank(mode, w, h, transparency);
    for (int p = 0; p < d.planeCount(); ++p)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                if (d.bytesPerSample == 2)
                    d.set<uint16_t>(p, x, y, uint16_t(samplePattern(p, x, y) * 128));
                else
                    d.set<uint8_t>(p, x, y, uint8_t(samplePattern(p, x, y)));
            }
    return d;
}

// The emulator writes its result while the program ends. A write whose
// thread cannot be started beside the wait (no memory for it) is made once
// the program has ended, never taken for one that finished (the run ended
// with the want of memory and the program was killed, its painting not
// written). With an allocation failing at each step of the write itself,
// once and from then on (of the blocks of 1 KiB and more: Qt's own small
// ones do not fail), each run ends in words, leaving no file and no
// temporary file, or reads back whole. A wait that fails is told once the
// write has ended.
// The emulator's result in every format it writes on a disk that fills up:
// refused, with no file left and an old one kept.
TEST(HostResultOutput, EveryFormatFailsWholeOnAFullDisk)
{
    Pelor::Test::coreApplication();
    QImage noise(64, 64, QImage::Format_RGB32);
    QRandomGenerator random(11);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, random.generate() | 0xff000000u);
    const auto picture = HostDocument::fromImage(noise, "rgb8", false).toPicture();
    const QString dir = QString::fromStdString(Pelor::Test::makeTempDir("result-full").string());
    for (const QString& extension : Pelor::Tools::Convert::writableExtensions())
        Pelor::Test::expectFullDiskWritesFailWhole(dir, QStringLiteral("result.") + extension, [&](const QString& path) {
            QString error;
            return Pelor::HostEmu::writeResultImage(path, picture, error);
        });
}

TEST(HostResultOutput, AWriteWhileTheProgramEndsIsMadeOrEndsInWords)
{
    if (!Pelor::Test::allocationsCanFail())
        GTEST_SKIP() << "no allocation can be made to fail here (the thread sanitizer's operator new)";
    Pelor::Test::coreApplication();
    QTemporaryDir dir;
    const auto files = [&] { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); };
    QImage image(150, 70, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x, y * 3, (x + y) % 256));
    const auto picture = HostDocument::fromImage(image, "rgb8", false).toPicture();
    const QString png = dir.filePath(QStringLiteral("out.png"));
    const auto write = [&] {
        QString error;
        return Pelor::HostEmu::writeResultImage(png, picture, error) ? QString() : error;
    };
    int waits = 0;
    const auto waitExit = [&] { return ++waits, 7; };
    Pelor::HostEmu::RunEnd end;
    const auto run = [&] { end = Pelor::HostEmu::writeWhileTheProgramEnds(write, waitExit); };
    const auto writtenWhole = [&] { return QImage(png).convertToFormat(QImage::Format_RGB32) == image; };
    using Pelor::Test::AllocatingThreads;
    using Pelor::Test::Failing;
    // The write's thread and its shared state: the call's first two
    // allocations, before the thread runs.
    for (const size_t n : {size_t(1), size_t(2)}) {
        SCOPED_TRACE(testing::Message() << "the write's start, allocation " << n);
        QFile::remove(png);
        waits = 0;
        end = {};
        ASSERT_TRUE(Pelor::Test::withFailingAllocation(n, AllocatingThreads::any, run));
        EXPECT_EQ(waits, 1);
        EXPECT_EQ(end.exitCode, 7);
        EXPECT_TRUE(end.writeError.isEmpty()) << end.writeError.toStdString();
        EXPECT_TRUE(writtenWhole());
    }
    const size_t smallest = 1024;
    const size_t count = Pelor::Test::allocationsOf(AllocatingThreads::any, run, smallest);
    ASSERT_GT(count, 0u);
    int ended = 0;
    for (const Failing failing : {Failing::once, Failing::fromThen}) {
        for (const size_t n : Pelor::Test::sweepOf(count, Pelor::Test::kSanitized ? 12 : 40)) {
            SCOPED_TRACE(testing::Message() << "allocation " << n << " of " << count
                                            << (failing == Failing::fromThen ? " and on" : ""));
            QFile::remove(png);
            waits = 0;
            end = {};
            const Pelor::Test::StepEnd step =
                Pelor::Test::runWithFailingAllocation(n, AllocatingThreads::any, run, failing, smallest);
            EXPECT_EQ(waits, 1) << "the program is waited for once";
            if (step.threw || !end.writeError.isEmpty()) {
                ++ended;
                EXPECT_TRUE(step.threw ? step.outOfMemory : end.writeError.contains(QLatin1String("not enough memory")))
                    << step.words << end.writeError.toStdString();
                EXPECT_TRUE(files().isEmpty()) << files().join(' ').toStdString();
                continue;
            }
            EXPECT_EQ(end.exitCode, 7);
            EXPECT_TRUE(writtenWhole()) << "a write reported done";
        }
    }
    EXPECT_GT(ended, 0);
    // A wait that fails is told once the write has ended (the file written).
    QFile::remove(png);
    EXPECT_THROW(Pelor::HostEmu::writeWhileTheProgramEnds(
                     write, []() -> int { throw std::runtime_error("slave did not end in time"); }),
                 std::runtime_error);
    EXPECT_TRUE(writtenWhole());
}

// The emulator's result as a picture: an 8-bit grey or RGB document (with
// transparency here) gives its samples as they are, each plane one channel
// of the picture; a picture written afterwards leaves the document as it
// was (they share tiles only until one is written). 16-bit RGB goes through
// the conversion: 0..32768 on 0..65535.
TEST(HostResultOutput, EightBitDocumentsGiveThePictureTheirSamples)
{
    namespace DS = Pelor::DataStorage;
    const int w = 150, h = 70; // more than one tile each way
    const auto pattern = samplePattern;
    for (const char* mode : {"grey8", "rgb8", "rgb16"}) {
        SCOPED_TRACE(mode);
        HostDocument d = patternDocument(mode, w, h, true);
        const bool deep = d.bytesPerSample == 2;
        const auto sampleOf = [&](int p, int x, int y) {
            return deep ? int(d.at<uint16_t>(p, x, y)) : int(d.at<uint8_t>(p, x, y));
        };
        DS::PixelPlane picture = d.toPicture();
        // Channel ids of the planes: grey or red, green, blue, then alpha.
        const int ids[4] = {d.colourPlanes == 1 ? 1 : 2, 3, 4, 13};
        const auto idOf = [&](int p) { return p == d.colourPlanes ? 13 : ids[p]; };
        int wrongInPicture = 0, wrongInDocument = 0;
        for (int p = 0; p < d.planeCount(); ++p) {
            const DS::PixelFormat one(DS::ChannelSet(1u << idOf(p)), deep ? -2 : -1);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    uint16_t v = 0;
                    DS::getData(picture, Pelor::IRect(x, y, x + 1, y + 1), &v, 2, one);
                    const int want = deep ? (pattern(p, x, y) * 128 * 65535 + 16384) / 32768 : pattern(p, x, y);
                    wrongInPicture += (deep ? int(v) : int(v & 0xFF)) != want;
                }
        }
        EXPECT_EQ(wrongInPicture, 0);
        for (int p = 0; p < d.planeCount(); ++p)
            picture.channelForOverwrite(idOf(p))->fillRectMax(picture.rect());
        for (int p = 0; p < d.planeCount(); ++p)
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    wrongInDocument += sampleOf(p, x, y) != pattern(p, x, y) * (deep ? 128 : 1);
        EXPECT_EQ(wrongInDocument, 0);
    }
}

// A CMYK or Lab document's picture holds its own samples, as a host saves
// the document: CMYK as inks (the host's planes are inverted, 0 full ink),
// Lab as it is; in the document's profile when that is one of the model,
// else in none.
// Every 16-bit host sample goes into the picture a host saves and comes
// back from it as it was: the picture's 16 bits take the nearest sample
// (rounded down, a host sample of 2 was saved as 3 and read back as 1).
TEST(HostResultOutput, EverySixteenBitSampleComesBackFromThePicture)
{
    namespace DS = Pelor::DataStorage;
    const int w = 257, h = 128; // 32,896 samples: each of 0..32768 once, then 32768
    // In the document's own profile (RGB without one is sRGB): no colour
    // conversion between the two.
    Pelor::CMM::cProfile::ptr_t grey(new Pelor::CMM::cProfile), cmyk(new Pelor::CMM::cProfile);
    grey->colorSpace = DS::colorSpaceSignature("GRAY");
    cmyk->colorSpace = DS::colorSpaceSignature("CMYK");
    const std::pair<const char*, Pelor::CMM::cProfile::ptr_t> modes[] = {
        {"grey16", grey}, {"rgb16", nullptr}, {"cmyk16", cmyk}};
    for (const auto& [mode, profile] : modes) {
        SCOPED_TRACE(mode);
        HostDocument d = HostDocument::blank(mode, w, h, false);
        for (int p = 0; p < d.planeCount(); ++p)
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    d.set<uint16_t>(p, x, y, uint16_t(std::min(y * w + x, 32768)));
        const HostDocument back = HostDocument::fromPicture(d.toPicture(profile), mode, false, profile);
        int changed = 0;
        for (int p = 0; p < d.planeCount(); ++p)
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    if (back.at<uint16_t>(p, x, y) != d.at<uint16_t>(p, x, y) && ++changed <= 3)
                        ADD_FAILURE() << "host sample " << d.at<uint16_t>(p, x, y) << " came back as "
                                      << back.at<uint16_t>(p, x, y);
        EXPECT_EQ(changed, 0);
    }
}

TEST(HostResultOutput, CmykAndLabDocumentsGiveThePictureTheirSamplesInTheirProfile)
{
    namespace DS = Pelor::DataStorage;
    namespace Id = DS::ChannelId;
    const int w = 70, h = 66;
    Pelor::CMM::cProfile::ptr_t cmyk(new Pelor::CMM::cProfile), rgb(new Pelor::CMM::cProfile);
    cmyk->colorSpace = DS::colorSpaceSignature("CMYK");
    rgb->colorSpace = DS::colorSpaceSignature("RGB ");
    const struct {
        const char* mode;
        std::vector<int> ids;
        bool inverted;
    } cases[] = {{"cmyk8", {Id::Cyan, Id::Magenta, Id::Yellow, Id::Black}, true},
                 {"cmyk16", {Id::Cyan, Id::Magenta, Id::Yellow, Id::Black}, true},
                 {"lab8", {Id::L, Id::A, Id::B}, false},
                 {"lab16", {Id::L, Id::A, Id::B}, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        const HostDocument d = patternDocument(c.mode, w, h, false);
        const bool deep = d.bytesPerSample == 2;
        for (const Pelor::CMM::cProfile::ptr_t& profile : {cmyk, rgb}) {
            const DS::PixelPlane picture = d.toPicture(profile);
            const bool own = c.inverted && profile == cmyk; // neither is a Lab profile
            EXPECT_EQ(picture.profile().get(), own ? profile.get() : nullptr);
            int wrong = 0;
            for (int p = 0; p < d.planeCount(); ++p) {
                const DS::PixelFormat one(DS::ChannelSet(1u << c.ids[size_t(p)]), deep ? -2 : -1);
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) {
                        uint16_t v = 0;
                        DS::getData(picture, Pelor::IRect(x, y, x + 1, y + 1), &v, 2, one);
                        const int host = deep ? (samplePattern(p, x, y) * 128 * 65535 + 16384) / 32768 : samplePattern(p, x, y);
                        const int full = deep ? 65535 : 255;
                        wrong += (deep ? int(v) : int(v & 0xFF)) != (c.inverted ? full - host : host);
                    }
            }
            EXPECT_EQ(wrong, 0);
        }
    }
}

} // namespace

} // namespace HostLibraryInputTestFile
