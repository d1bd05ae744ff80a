// canvora-convert's save options, "--save-option GROUP/KEY=VALUE", run as
// users run the program: an option reaches the file (libtiff's tiffinfo,
// ImageMagick and exiftool read what it changed); a value is read by the
// rules of the stored settings (a quality above 100 is 100, a compression
// code the writer does not write is none, a deflate level past 9 is 9),
// with a note saying what was taken; an option the output's format does
// not take is refused before IN is read, in words naming it and what the
// format takes, exit 2, no output; --help lists every format's options
// with the defaults its save option set reads.

#include "tests/common/SourceTree.h"
#include "tests/fileformat/tiff/TiffTestSupport.h"
#include "tests/tools/ConvertTestSupport.h"
#include "tools/convert/CommandLine.h"
#include "tools/convert/ConvertFormats.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace ConvertSaveOptionsTestFile {

namespace {

using namespace Pelor::Test::Convert;
using Pelor::Test::Tiff::haveTool;
using Pelor::Test::Tiff::readAll;
using Pelor::Test::Tiff::runTool;

QStringList withOptions(std::initializer_list<const char*> options, const QString& in, const QString& out)
{
    QStringList args;
    for (const char* option : options)
        args << QStringLiteral("--save-option") << QLatin1String(option);
    return args << in << out;
}

// What a libtiff tool prints of the file's first directory.
QString tiffinfo(const QString& path)
{
    QByteArray out;
    runTool(QStringLiteral("tiffinfo"), {path}, &out);
    return QString::fromLatin1(out.left(out.indexOf("TIFF Directory at offset", 40)));
}

// The deflate level class of a PNG's first IDAT chunk (its zlib header's
// FLEVEL).
int zlibLevelClass(const QString& png)
{
    const QByteArray bytes = readAll(png);
    const int idat = bytes.indexOf("IDAT");
    return idat < 0 || idat + 6 > bytes.size() ? -1 : uint8_t(bytes[idat + 5]) >> 6;
}

// A 40 x 24 gradient whose alpha falls from the top row to the bottom one,
// by ImageMagick (without its text chunks of the file's times, which the
// converter would note as not kept).
QString picture(const QTemporaryDir& dir)
{
    const QString png = dir.filePath(QStringLiteral("in.png"));
    const QStringList args = QStringLiteral("-size 40x24 gradient:orange-navy ( -size 40x24 gradient:white-black ) "
                                            "-alpha off -compose copyopacity -composite -depth 8 "
                                            "-define png:exclude-chunk=date,time")
                                 .split(QLatin1Char(' '));
    // RGBA, where ImageMagick would write the gradient's few colours as a
    // palette (whose save is told as not kept).
    runTool(QStringLiteral("convert"), args + QStringList{QStringLiteral("PNG32:") + png});
    return png;
}

TEST(ConvertSaveOptions, OptionsReachTheFileInBothSpellings)
{
    if (!haveTool("convert") || !haveTool("tiffinfo"))
        GTEST_SKIP() << "ImageMagick and libtiff-tools are needed";
    QTemporaryDir dir;
    const QString in = picture(dir);
    const QString out = dir.filePath(QStringLiteral("out.tif"));
    const ConvertRun run = convertWith({QStringLiteral("--save-option"), QStringLiteral("Tiff/Compression=5"),
                                        QStringLiteral("--save-option=Tiff/Planar=2"), QStringLiteral("--save-option"),
                                        QStringLiteral("Tiff/Format=19789"), in, out});
    ASSERT_EQ(run.code, 0) << run.errors.toStdString();
    EXPECT_TRUE(run.errors.isEmpty()) << run.errors.toStdString();
    const QString info = tiffinfo(out);
    EXPECT_TRUE(info.contains(QStringLiteral("Compression Scheme: LZW"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("Planar Configuration: separate image planes"))) << info.toStdString();
    EXPECT_TRUE(readAll(out).startsWith("MM"));
    EXPECT_TRUE(info.contains(QStringLiteral("Extra Samples: 1<unassoc-alpha>"))) << info.toStdString();

    // Alpha dropped: three samples; "--" ends the options.
    const QString flat = dir.filePath(QStringLiteral("--flat.tif"));
    const ConvertRun dropped =
        convertWith({QStringLiteral("--save-option"), QStringLiteral("Tiff/UsedAlpha=false"), QStringLiteral("--"), in, flat});
    ASSERT_EQ(dropped.code, 0) << dropped.errors.toStdString();
    EXPECT_TRUE(tiffinfo(flat).contains(QStringLiteral("Samples/Pixel: 3"))) << tiffinfo(flat).toStdString();
}

// The Used... keys drop what they name: a profile (ImageMagick finds none),
// EXIF (exiftool finds none of its values).
TEST(ConvertSaveOptions, UsedKeysSetToFalseDropWhatTheyName)
{
    if (!haveTool("identify") || !haveTool("exiftool"))
        GTEST_SKIP() << "ImageMagick and exiftool are needed";
    QTemporaryDir dir;
    const QString prophoto = QString::fromStdString(
        Pelor::Test::sourceFile("tests/data/colour/rgb8-ProPhotoRGB-v4.tif").string());
    for (const char* used : {"true", "false"}) {
        SCOPED_TRACE(used);
        const QString png = dir.filePath(QStringLiteral("profile-%1.png").arg(QLatin1String(used)));
        const std::string option = std::string("PNG/UsedProfile=") + used;
        const ConvertRun run = convertWith(withOptions({option.c_str()}, prophoto, png));
        ASSERT_EQ(run.code, 0) << run.errors.toStdString();
        QByteArray description;
        runTool(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%[icc:description]"), png},
                &description);
        EXPECT_EQ(description.trimmed(), std::string(used) == "true" ? QByteArray("ProPhoto RGB") : QByteArray());
    }
    const QString tagged = dir.filePath(QStringLiteral("tagged.jpg"));
    QFile::copy(QString::fromStdString(Pelor::Test::sourceFile("tests/data/rocket.jpg").string()), tagged);
    ASSERT_TRUE(runTool(QStringLiteral("exiftool"), {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                                                    QStringLiteral("-Make=Maker"), QStringLiteral("-Artist=Someone"), tagged}));
    for (const char* key : {"Jpeg/UsedExif", "Tiff/UsedExif", "Webp/UsedExif"})
        for (const char* used : {"true", "false"}) {
            const QString extension = QString::fromLatin1(key).section(QLatin1Char('/'), 0, 0).toLower();
            const QString out = dir.filePath(QStringLiteral("exif-%1.%2").arg(QLatin1String(used), extension));
            const std::string option = std::string(key) + "=" + used;
            SCOPED_TRACE(option);
            const ConvertRun run = convertWith(withOptions({option.c_str()}, tagged, out));
            ASSERT_EQ(run.code, 0) << run.errors.toStdString();
            QByteArray values;
            runTool(QStringLiteral("exiftool"), {QStringLiteral("-s3"), QStringLiteral("-Make"), QStringLiteral("-Artist"), out},
                    &values);
            EXPECT_EQ(values, std::string(used) == "true" ? QByteArray("Maker\nSomeone\n") : QByteArray());
        }
}

// A value is read as the stored setting would be: what the set's rules take
// goes into the file, and a note on standard error says so (exit 0). The
// last of several options of one key counts; bools are true, false, 1 or 0
// in any letter case; spaces around a value are no part of it. A choice
// the picture cannot take is written otherwise, and the writer's note says
// what and why.
TEST(ConvertSaveOptions, ValuesAreReadByTheRulesOfTheStoredSettings)
{
    if (!haveTool("convert") || !haveTool("tiffinfo"))
        GTEST_SKIP() << "ImageMagick and libtiff-tools are needed";
    QTemporaryDir dir;
    const QString in = picture(dir);
    struct Case {
        std::initializer_list<const char*> options;
        const char* out;
        const char* note; // empty: none
        const char* tiffinfo; // what tiffinfo prints, for a TIFF
        int pngLevel;         // the zlib header's level class, for a PNG
    };
    const Case cases[] = {
        {{"Tiff/Compression=32946"}, "a.tif", "--save-option Tiff/Compression=32946 is taken as 8 by the *.tif writer",
         "Compression Scheme: AdobeDeflate", -1},
        {{"Tiff/Compression=6"}, "b.tif", "--save-option Tiff/Compression=6 is taken as 1 by the *.tif writer",
         "Compression Scheme: None", -1},
        {{"Tiff/Planar=3"}, "c.tif", "--save-option Tiff/Planar=3 is taken as 1 by the *.tif writer",
         "Planar Configuration: single image plane", -1},
        {{"Tiff/Format=0", "Tiff/Compression=32773"}, "d.tif", "--save-option Tiff/Format=0 is taken as 18761 by the *.tif writer",
         "Compression Scheme: PackBits", -1},
        {{"PNG/Compression=12"}, "e.png", "--save-option PNG/Compression=12 is taken as 9 by the *.png writer", nullptr, 3},
        {{"PNG/Compression=-3"}, "f.png", "--save-option PNG/Compression=-3 is taken as 0 by the *.png writer", nullptr, 0},
        {{"PNG/Compression=12", "PNG/Compression=6"}, "g.png", "", nullptr, 2},
        {{"PNG/Interlaced=TRUE", "PNG/Resolution=0", "PNG/Compression=1"}, "h.png", "", nullptr, 0},
        {{"Jpeg/Quality=150"}, "i.jpg", "--save-option Jpeg/Quality=150 is taken as 100 by the *.jpg writer", nullptr, -1},
        {{"BMP/Compress=true"}, "j.bmp", "--save-option BMP/Compress=true is taken as false by the *.bmp writer", nullptr, -1},
        {{"Jpeg/Quality= 50 "}, "k.jpg", "", nullptr, -1},
        {{"PNG/Interlaced= true"}, "l.png", "", nullptr, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        const QString out = dir.filePath(QLatin1String(c.out));
        const ConvertRun run = convertWith(withOptions(c.options, in, out));
        ASSERT_EQ(run.code, 0) << run.errors.toStdString();
        QByteArray expected = *c.note ? QByteArray("canvora-convert: ") + c.note + "\n" : QByteArray();
        // The picture's alpha gradient, which a JPEG file cannot hold: the
        // save says it goes over white.
        if (QByteArray(c.out).endsWith(".jpg"))
            expected += "canvora-convert: " + out.toUtf8() +
                        ": the transparency is not kept (the JPEG writer writes no alpha): the picture is saved "
                        "over white\n";
        EXPECT_EQ(run.errors, expected);
        if (c.tiffinfo) {
            EXPECT_TRUE(tiffinfo(out).contains(QLatin1String(c.tiffinfo))) << tiffinfo(out).toStdString();
            EXPECT_TRUE(readAll(out).startsWith("II"));
        }
        if (c.pngLevel >= 0) {
            EXPECT_EQ(zlibLevelClass(out), c.pngLevel);
        }
    }
    QByteArray quality;
    runTool(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%Q"), dir.filePath(QStringLiteral("i.jpg"))},
            &quality);
    EXPECT_EQ(quality.trimmed(), QByteArray("100"));
    quality.clear();
    runTool(QStringLiteral("identify"),
            {QStringLiteral("-format"), QStringLiteral("%Q"), dir.filePath(QStringLiteral("k.jpg"))}, &quality);
    EXPECT_EQ(quality.trimmed(), QByteArray("50"));
    QByteArray interlace;
    runTool(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%[interlace]"),
                                         dir.filePath(QStringLiteral("h.png"))},
            &interlace);
    EXPECT_EQ(interlace.trimmed(), QByteArray("PNG"));
    EXPECT_FALSE(readAll(dir.filePath(QStringLiteral("h.png"))).contains("pHYs"));
    interlace.clear();
    runTool(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%[interlace]"),
                                         dir.filePath(QStringLiteral("l.png"))},
            &interlace);
    EXPECT_EQ(interlace.trimmed(), QByteArray("PNG"));

    // The picture has alpha, which TIFF's JPEG compression does not take.
    const QString jpegTiff = dir.filePath(QStringLiteral("m.tif"));
    const ConvertRun jpeg = convertWith(withOptions({"Tiff/Compression=7"}, in, jpegTiff));
    ASSERT_EQ(jpeg.code, 0) << jpeg.errors.toStdString();
    EXPECT_EQ(QString::fromUtf8(jpeg.errors),
              QStringLiteral("canvora-convert: %1: Tiff/Compression=7 is taken as 1: TIFF's JPEG compression takes "
                             "8-bit pictures without alpha, and this one has alpha\n")
                  .arg(jpegTiff));
    EXPECT_TRUE(tiffinfo(jpegTiff).contains(QLatin1String("Compression Scheme: None")))
        << tiffinfo(jpegTiff).toStdString();
}

// Refused before IN is read (IN does not exist here), exit 2, no output:
// each refusal names the option and what the format takes.
TEST(ConvertSaveOptions, OptionsTheFormatDoesNotTakeAreRefusedNamingThem)
{
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("missing.png"));
    struct Case {
        QStringList args;
        const char* error;
    };
    const auto to = [&](const char* name) { return dir.filePath(QLatin1String(name)); };
    const Case cases[] = {
        {withOptions({"Tiff/Compresion=5"}, in, to("out.tif")),
         "--save-option Tiff/Compresion=5: the *.tif writer has no option Tiff/Compresion; its options are "
         "Tiff/UsedAlpha, Tiff/UsedProfile, Tiff/UsedExif, Tiff/Planar, Tiff/Quality, Tiff/Compression, Tiff/Format"},
        {withOptions({"tiff/compression=5"}, in, to("out.tiff")),
         "--save-option tiff/compression=5: the *.tif writer has no option tiff/compression; did you mean "
         "Tiff/Compression?"},
        {withOptions({"PNG/Compression=9"}, in, to("out.tif")),
         "--save-option PNG/Compression=9: the *.tif writer has no group PNG; its options are Tiff/UsedAlpha, "
         "Tiff/UsedProfile, Tiff/UsedExif, Tiff/Planar, Tiff/Quality, Tiff/Compression, Tiff/Format"},
        {withOptions({"Jpeg/Quality=high"}, in, to("out.jpg")),
         "--save-option Jpeg/Quality=high: Jpeg/Quality takes a whole number, not \"high\""},
        {withOptions({"Jpeg/Quality= "}, in, to("out.jpg")),
         "--save-option Jpeg/Quality=: Jpeg/Quality takes a whole number, not \"\""},
        {withOptions({"PNG/Interlaced=yes"}, in, to("out.png")),
         "--save-option PNG/Interlaced=yes: PNG/Interlaced takes true or false, not \"yes\""},
        {withOptions({"Jpeg/UsedAlpha=false"}, in, to("out.jpg")),
         "--save-option Jpeg/UsedAlpha=false: the *.jpg writer has no option Jpeg/UsedAlpha; its options are "
         "Jpeg/UsedProfile, Jpeg/UsedExif, Jpeg/Quality"},
        {withOptions({"PNG/Compression=9"}, in, to("out.pdf")),
         "--save-option PNG/Compression=9: the *.pdf writer has no save options"},
        {withOptions({"Tiff"}, in, to("out.tif")),
         "--save-option \"Tiff\": not GROUP/KEY=VALUE (for example Tiff/Compression=5)"},
        {withOptions({"Tiff/=1"}, in, to("out.tif")),
         "--save-option \"Tiff/=1\": not GROUP/KEY=VALUE (for example Tiff/Compression=5)"},
        {{in, to("out.tif"), QStringLiteral("--save-option")}, "--save-option needs GROUP/KEY=VALUE after it"},
        {{QStringLiteral("--quality=5"), in, to("out.tif")}, "unknown option --quality=5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        const ConvertRun run = convertWith(c.args);
        EXPECT_EQ(run.code, 2);
        EXPECT_TRUE(run.errors.startsWith(QByteArray("canvora-convert: ") + c.error + "\n")) << run.errors.toStdString();
        EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("out.*")}, QDir::Files).isEmpty());
    }
    // A usage error also tells the usage.
    EXPECT_TRUE(convertWith({QStringLiteral("--quality=5"), in, to("out.tif")})
                    .errors.contains("usage: canvora-convert [--save-option GROUP/KEY=VALUE]... IN OUT\n"));
}

// --help lists each saving format's options as its save option set reads
// them, with their defaults; formats without settings have none.
TEST(ConvertSaveOptions, HelpListsEveryFormatsOptionsWithTheirDefaults)
{
    const ConvertRun run = convertWith({QStringLiteral("--help")});
    ASSERT_EQ(run.code, 0);
    EXPECT_EQ(QString::fromUtf8(run.output), Pelor::Tools::Convert::helpText());
    // The help joins wrapped lines with blanks: look at it as one line.
    const QString help = QString::fromUtf8(run.output).simplified();
    for (const char* expected :
         {"*.png: PNG/UsedAlpha=true PNG/UsedProfile=true PNG/Interlaced=false PNG/Resolution=true PNG/Compression=6",
          "*.bmp: BMP/UsedAlpha=true BMP/Compress=false BMP/Flipped=false",
          "*.jpg, *.jpeg: Jpeg/UsedProfile=true Jpeg/UsedExif=true Jpeg/Quality=90",
          "*.tif, *.tiff: Tiff/UsedAlpha=true Tiff/UsedProfile=true Tiff/UsedExif=true Tiff/Planar=1 Tiff/Quality=100 "
          "Tiff/Compression=1 Tiff/Format=18761",
          "*.webp: Webp/UsedProfile=true Webp/UsedExif=true Webp/Lostless=false Webp/Quality=75",
          "*.tga: TGA/UsedAlpha=true TGA/Compress=false TGA/Flipped=false TGA/Packed=false", "*.hdr: none",
          "*.odi: PNG/UsedAlpha=true", "*.pelor: Pelor/UsedProfile=true Pelor/UsedExif=true", "*.pdf: none",
          "*.psd: PSD/UsedAlpha=true PSD/UsedProfile=true PSD/UsedExif=true PSD/UsedLayers=true PSD/UsedDocPaths=true",
          "*.psb: PSD/UsedAlpha=true", "*.svg: none"})
        EXPECT_TRUE(help.contains(QLatin1String(expected))) << expected << "\n" << help.toStdString();
    // Formats that only load have no line.
    EXPECT_FALSE(help.contains(QStringLiteral("*.dng")));
}

} // namespace

} // namespace ConvertSaveOptionsTestFile
