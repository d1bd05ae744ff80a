// Every colour model and depth through every writer that keeps pictures
// one can read back: grey, RGB and CMYK of 8 and 16 bits and floating
// point, without and with alpha, grey and RGB also under profiles of their
// own, saved by the converter (in this process) as PNG, the OpenDocument
// image, SVG, TIFF, PSD, WebP (lossless), BMP, TGA and PDF, and judged by
// tests/tools/mode_depth_judge.py with outside readers (Pillow,
// ImageMagick, tifffile, psd-tools, pdfimages) and Little CMS: the depth
// the format holds (16 bits for 16-bit and floating-point samples where it
// holds 16), the alpha as it was, and colours that shown through the file's
// own profile (or, without one, as sRGB) are the source's. And the
// floating-point samples outside 0 to 1 that a read holds within them are
// told. And every file of every writer's choices is clean to the outside
// readers a user has of its kind.

#include "tests/common/SourceTree.h"
#include "tests/common/TestSupport.h"
#include "tests/fileformat/tiff/TiffTestSupport.h"
#include "tools/convert/Converter.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace ConvertModesTestFile {

namespace {

using Pelor::Test::Tiff::runTool;

const char* const kWriters[] = {"png", "odi", "svg", "tif", "psd", "webp", "bmp", "tga", "pdf"};

QString judgeScript()
{
    return QString::fromStdString(Pelor::Test::sourceFile("tests/tools/mode_depth_judge.py").string());
}

bool haveJudges()
{
    return runTool(QStringLiteral("/usr/bin/python3"),
                   {QStringLiteral("-c"), QStringLiteral("import numpy, PIL, tifffile, psd_tools")}) &&
           Pelor::Test::Tiff::haveTool("pdfimages") && QFile::exists(QStringLiteral("/usr/bin/convert"));
}

// The converter's save of `in` as `out` by the writer of its extension
// (WebP lossless, so that its colours are the picture's), the lines of the
// save into `notes`: the words of a failure, empty on success.
std::string savedBy(const QString& in, const QString& out, const char* writer, QStringList* notes = nullptr)
{
    Pelor::Tools::Convert::SaveOptions options;
    if (QByteArray(writer) == "webp")
        options.push_back({QStringLiteral("Webp/Lostless"), QStringLiteral("true")});
    QString message;
    if (Pelor::Tools::Convert::convert(in, out, message, options, notes) == Pelor::Tools::Convert::Converted)
        return std::string();
    return message.isEmpty() ? std::string("not converted") : message.toStdString();
}

// Every writer of the converter.
const char* const kAllWriters[] = {"png", "odi", "svg", "tif", "psd", "psb", "jpg",
                                   "webp", "bmp", "tga", "pdf", "hdr", "pelor"};

// What a row of a source table gets: its tab-separated fields (the source's
// name first), the source, the output, the writer and the save's lines.
using SourceCheck = std::function<void(const QList<QByteArray>& fields, const QString& in, const QString& out,
                                       const char* writer, const QStringList& notes)>;

// The sources that tests/tools/indexed_sources.py makes by `arguments`
// (the command, the folder, any more), one a line of `fieldCount` fields,
// each saved by every writer and checked: the number of sources, -1 where
// the script fails.
int everySourceThroughEveryWriter(const QStringList& arguments, const QTemporaryDir& dir, int fieldCount,
                                  const SourceCheck& check)
{
    const QString script = QString::fromStdString(Pelor::Test::sourceFile("tests/tools/indexed_sources.py").string());
    QByteArray names;
    if (!runTool(QStringLiteral("/usr/bin/python3"), QStringList{script} + arguments, &names))
        return -1;
    int sources = 0;
    for (const QByteArray& line : names.trimmed().split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        EXPECT_EQ(fields.size(), fieldCount) << line.toStdString();
        if (fields.size() != fieldCount)
            continue;
        const QString in = dir.filePath(QString::fromUtf8(fields[0]));
        ++sources;
        for (const char* writer : kAllWriters) {
            SCOPED_TRACE(fields[0].toStdString() + " to ." + writer);
            const QString out = dir.filePath(QStringLiteral("out-%1.%2").arg(QString::fromUtf8(fields[0]),
                                                                             QLatin1String(writer)));
            QStringList notes;
            const std::string failure = savedBy(in, out, writer, &notes);
            EXPECT_EQ(failure, "");
            if (failure.empty())
                check(fields, in, out, writer, notes);
        }
    }
    return sources;
}

// Whether Pillow reads the output's colours as the source's, by
// tests/tools/indexed_sources.py `judge` (or `judge-wide`).
void judgedSame(const QString& judge, const QString& in, const QString& out)
{
    const QString script = QString::fromStdString(Pelor::Test::sourceFile("tests/tools/indexed_sources.py").string());
    QByteArray verdict;
    ASSERT_TRUE(runTool(QStringLiteral("/usr/bin/python3"), {script, judge, in, out}, &verdict));
    EXPECT_EQ(verdict.trimmed().toStdString(), "same");
}

} // namespace

// The profile of every colour model and depth through every writer
// (tests/tools/mode_depth_judge.py make-profiles and judge-profiles): grey,
// RGB and CMYK of 8 and 16 bits and floating point, each without a profile
// and under profiles of their own (a gamma 1.0 grey, the Adobe RGB
// compatible profile, a linear sRGB, the naive lut16 CMYK), CIELab of 8 and
// 16 bits, a palette and 1-bit black and white without a profile and under
// their own (the Adobe RGB compatible one, the gamma 1.0 grey), saved as
// PNG, the OpenDocument image, SVG, TIFF, PSD, PSB, JPEG, WebP (lossless),
// BMP, TGA, PDF, Radiance HDR and .pelor, and the PSD, PSB, .pelor and TIFF
// files read back and saved as TIFF again. Every
// save succeeds (a Lab picture was refused by the Radiance writer:
// "Unsupported color space!"); a file whose samples are of the source's
// model carries the source's profile as its bytes (an untagged RGB or CMYK
// source the working profile of its model, an untagged grey none), unless
// the save says the profile is not kept; its colours, shown through the
// profile it carries (none: sRGB), are the source's, a round trip's too (a
// 32-bit PSD of a gamma 1.0 grey or a linear sRGB came back under the
// built-in profile of its model with the samples of the linear one).
TEST(ConvertModes, EveryModelsProfileGoesThroughEveryWriterAndBack)
{
    if (!haveJudges())
        GTEST_SKIP() << "Debian's python3 with numpy, PIL, tifffile and psd-tools, poppler-utils and ImageMagick "
                        "are needed";
    QTemporaryDir dir;
    QByteArray names;
    ASSERT_TRUE(runTool(QStringLiteral("/usr/bin/python3"),
                        {judgeScript(), QStringLiteral("make-profiles"), dir.path()}, &names));
    QFile manifest(dir.filePath(QStringLiteral("manifest.txt")));
    ASSERT_TRUE(manifest.open(QIODevice::WriteOnly));
    int outputs = 0;
    const auto row = [&](const QString& in, const QString& out, const char* kind, bool told) {
        manifest.write(
            QStringLiteral("%1\t%2\t%3\t%4\n").arg(in, out, QLatin1String(kind)).arg(told ? 1 : 0).toUtf8());
        ++outputs;
    };
    for (const QByteArray& name : names.trimmed().split('\n')) {
        const QString in = dir.filePath(QString::fromUtf8(name));
        for (const char* writer : kAllWriters) {
            SCOPED_TRACE(name.toStdString() + " to ." + writer);
            const QString out =
                dir.filePath(QStringLiteral("out-%1.%2").arg(QString::fromUtf8(name), QLatin1String(writer)));
            QStringList notes;
            ASSERT_EQ(savedBy(in, out, writer, &notes), "");
            static const QRegularExpression notKept(QStringLiteral("the colour profile \".*\" is not kept"));
            const bool told = notes.join(QLatin1Char('\n')).contains(notKept);
            if (QByteArray(writer) != "pelor")
                row(in, out, writer, told);
            if (QByteArray("psd psb pelor tif").contains(writer)) {
                const QString back = out + QStringLiteral(".tif");
                ASSERT_EQ(savedBy(out, back, "tif"), "");
                row(in, back, "rt", told);
            }
        }
    }
    manifest.close();
    QByteArray verdicts;
    ASSERT_TRUE(runTool(QStringLiteral("/usr/bin/python3"),
                        {judgeScript(), QStringLiteral("judge-profiles"), manifest.fileName(),
                         QStringLiteral(PELOR_CMYK_PROFILE)},
                        &verdicts, nullptr, 300000));
    int judged = 0;
    for (const QByteArray& line : verdicts.trimmed().split('\n')) {
        const QJsonObject verdict = QJsonDocument::fromJson(line).object();
        EXPECT_TRUE(verdict[QStringLiteral("ok")].toBool())
            << verdict[QStringLiteral("output")].toString().toStdString() << ": "
            << verdict[QStringLiteral("why")].toString().toStdString();
        ++judged;
    }
    EXPECT_EQ(judged, outputs);
}

TEST(ConvertModes, EveryModelAndDepthKeepsItsDepthAlphaAndColoursInEveryWriter)
{
    if (!haveJudges())
        GTEST_SKIP() << "Debian's python3 with numpy, PIL, tifffile and psd-tools, poppler-utils and ImageMagick "
                        "are needed";
    QTemporaryDir dir;
    QByteArray names;
    ASSERT_TRUE(
        runTool(QStringLiteral("/usr/bin/python3"), {judgeScript(), QStringLiteral("make"), dir.path()}, &names));
    QFile manifest(dir.filePath(QStringLiteral("manifest.txt")));
    ASSERT_TRUE(manifest.open(QIODevice::WriteOnly));
    int outputs = 0;
    for (const QByteArray& name : names.trimmed().split('\n')) {
        const QString in = dir.filePath(QString::fromUtf8(name));
        for (const char* writer : kWriters) {
            SCOPED_TRACE(name.toStdString() + " to ." + writer);
            const QString out =
                dir.filePath(QStringLiteral("%1.%2").arg(QString::fromUtf8(name)).arg(QLatin1String(writer)));
            ASSERT_EQ(savedBy(in, out, writer), "");
            const QString row = in + QLatin1Char('\t') + out + QLatin1Char('\t') + QLatin1String(writer);
            manifest.write((row + QLatin1Char('\n')).toUtf8());
            ++outputs;
        }
    }
    manifest.close();
    QByteArray verdicts;
    ASSERT_TRUE(runTool(QStringLiteral("/usr/bin/python3"),
                        {judgeScript(), QStringLiteral("judge"), manifest.fileName(),
                         QStringLiteral(PELOR_CMYK_PROFILE)},
                        &verdicts, nullptr, 300000));
    int judged = 0;
    for (const QByteArray& line : verdicts.trimmed().split('\n')) {
        const QJsonObject verdict = QJsonDocument::fromJson(line).object();
        EXPECT_TRUE(verdict[QStringLiteral("ok")].toBool())
            << verdict[QStringLiteral("output")].toString().toStdString() << ": "
            << verdict[QStringLiteral("why")].toString().toStdString();
        ++judged;
    }
    EXPECT_EQ(judged, outputs);
}

// One save of a source: the extension and the save options.
struct Save {
    const char* extension;
    std::vector<std::pair<const char*, const char*>> options;
};

// Every writer with its choices: PNG plain and interlaced; JPEG; WebP lossy
// and lossless; BMP plain, run-length from the top and run-length with
// alpha dropped (a grey under its own profile, saved in colour, was
// refused: "Unsupported bit depth!"); TGA plain and run-length, 16-bit
// packed from the top; PSD and PSB; PDF; TIFF in each compression (none,
// LZW, JPEG, deflate, PackBits), chunky and planar, little- and big-endian
// between them.
const std::vector<Save>& saves()
{
    static const std::vector<Save> table = {
        {"png", {}},
        {"png", {{"PNG/Interlaced", "true"}}},
        {"jpg", {}},
        {"webp", {}},
        {"webp", {{"Webp/Lostless", "true"}}},
        {"bmp", {}},
        {"bmp", {{"BMP/Compress", "true"}, {"BMP/Flipped", "true"}}},
        {"bmp", {{"BMP/UsedAlpha", "false"}, {"BMP/Compress", "true"}}},
        {"tga", {}},
        {"tga", {{"TGA/Compress", "true"}, {"TGA/Packed", "true"}, {"TGA/Flipped", "true"}}},
        {"psd", {}},
        {"psb", {}},
        {"pdf", {}},
        {"tif", {{"Tiff/Compression", "1"}, {"Tiff/Planar", "1"}, {"Tiff/Format", "18761"}}},
        {"tif", {{"Tiff/Compression", "5"}, {"Tiff/Planar", "2"}, {"Tiff/Format", "19789"}}},
        {"tif", {{"Tiff/Compression", "7"}, {"Tiff/Planar", "2"}, {"Tiff/Format", "18761"}}},
        {"tif", {{"Tiff/Compression", "8"}, {"Tiff/Planar", "1"}, {"Tiff/Format", "19789"}}},
        {"tif", {{"Tiff/Compression", "32773"}, {"Tiff/Planar", "2"}, {"Tiff/Format", "18761"}}},
    };
    return table;
}

// What a reader says of a file that is no fault of the file: exiftool
// -validate holds a TIFF to the EXIF standard's narrow TIFF (compression
// none, LZW, old JPEG or PackBits; photometric white- or black-is-zero,
// RGB or palette), which has no room for the TIFF 6 and TIFF technical
// notes' deflate, JPEG and their YCbCr pages, CMYK or CIELAB; and asks a
// TIFF's GPS directory for its GPSProcessingMethod, which is the camera's
// to tell (the sources' own GPS directories lack it too). It asks a JPEG's
// EXIF for ComponentsConfiguration, whose codes name Y, Cb, Cr, R, G and B
// alone: a CMYK stream has none to give.
bool readersQuirk(const QString& complaint, const QString& source, const QString& extension, const Save& save)
{
    const bool cmyk = source.startsWith(QLatin1String("cmyk"));
    const bool eight = source.startsWith(QLatin1String("grey8")) || source.startsWith(QLatin1String("rgb8")) ||
                       source.startsWith(QLatin1String("cmyk8"));
    const bool alpha = source.contains(QRegularExpression(QStringLiteral("^[a-z]+(8|16|float)a")));
    if (extension == QLatin1String("tif")) {
        const QString compression = QLatin1String(save.options[0].second);
        const bool jpeg = compression == QLatin1String("7") && eight && !alpha;
        if (complaint == QLatin1String("exiftool: Invalid value for IFD0 tag 0x0103 Compression"))
            return jpeg || compression == QLatin1String("8");
        if (complaint == QLatin1String("exiftool: Invalid value for IFD0 tag 0x0106 PhotometricInterpretation"))
            return cmyk || (jpeg && source.startsWith(QLatin1String("rgb")));
        if (complaint == QLatin1String("exiftool: Missing required TIFF GPS tag 0x001b GPSProcessingMethod"))
            return source.contains(QLatin1String("-exif"));
    }
    if (extension == QLatin1String("jpg"))
        return cmyk && complaint == QLatin1String("exiftool: Missing required JPEG ExifIFD tag 0x9101 "
                                                  "ComponentsConfiguration");
    return false;
}

// Every model and depth of the sources (the 8-bit ones also with EXIF, a
// GPS directory among it), saved by every writer's choices: each file is
// clean to the readers of its kind (tests/tools/mode_depth_judge.py
// validate: exiftool -validate, tiffinfo and tiffdump, pngcheck, webpinfo,
// djpeg, psd-tools and pdfinfo) but for the readers' own rules above.
TEST(ConvertModes, EveryWritersFileOfEveryModelAndDepthIsCleanToItsReaders)
{
    if (!haveJudges() || !Pelor::Test::Tiff::haveTool("exiftool") || !Pelor::Test::Tiff::haveTool("tiffinfo") ||
        !Pelor::Test::Tiff::haveTool("pngcheck") || !Pelor::Test::Tiff::haveTool("webpinfo") ||
        !Pelor::Test::Tiff::haveTool("djpeg") || !Pelor::Test::Tiff::haveTool("pdfinfo"))
        GTEST_SKIP() << "Debian's python3 with numpy, PIL, tifffile and psd-tools, exiftool, libtiff-tools, "
                        "pngcheck, webp, djpeg, poppler-utils and ImageMagick are needed";
    QTemporaryDir dir;
    QByteArray names;
    ASSERT_TRUE(
        runTool(QStringLiteral("/usr/bin/python3"), {judgeScript(), QStringLiteral("make"), dir.path()}, &names));
    QStringList sources = QString::fromUtf8(names.trimmed()).split(QLatin1Char('\n'));
    QStringList withExif;
    for (const QString& name : QStringList(sources)) {
        if (!name.contains(QLatin1Char('8')))
            continue;
        const QString exif = name.section(QLatin1Char('.'), 0, -2) + QStringLiteral("-exif.tif");
        ASSERT_TRUE(QFile::copy(dir.filePath(name), dir.filePath(exif)));
        withExif << dir.filePath(exif);
        sources << exif;
    }
    ASSERT_TRUE(
        runTool(QStringLiteral("exiftool"),
                QStringList{QStringLiteral("-q"), QStringLiteral("-overwrite_original"), QStringLiteral("-Make=maker"),
                            QStringLiteral("-Model=model"), QStringLiteral("-Artist=artist"),
                            QStringLiteral("-ImageDescription=description"), QStringLiteral("-ExifIFD:LensModel=lens"),
                            QStringLiteral("-DateTimeOriginal=2020:01:02 03:04:05"), QStringLiteral("-GPSLatitude=10"),
                            QStringLiteral("-GPSLatitudeRef=N"), QStringLiteral("-GPSMapDatum=WGS-84")} +
                    withExif));
    std::map<QString, std::pair<QString, size_t>> made; // file -> source, save
    QFile manifest(dir.filePath(QStringLiteral("files.txt")));
    ASSERT_TRUE(manifest.open(QIODevice::WriteOnly));
    for (const QString& source : sources) {
        for (size_t k = 0; k < saves().size(); ++k) {
            const Save& save = saves()[k];
            const QString out =
                dir.filePath(QStringLiteral("%1.%2.%3").arg(source).arg(k).arg(QLatin1String(save.extension)));
            Pelor::Tools::Convert::SaveOptions options;
            for (const auto& [key, value] : save.options)
                options.push_back({QLatin1String(key), QLatin1String(value)});
            QString message;
            QStringList notes;
            ASSERT_EQ(Pelor::Tools::Convert::convert(dir.filePath(source), out, message, options, &notes),
                      Pelor::Tools::Convert::Converted)
                << source.toStdString() << " to " << out.toStdString() << ": " << message.toStdString();
            // A save that drops the alpha says no word of keeping it.
            for (const QString& note : notes)
                EXPECT_FALSE(save.options.size() && QByteArray(save.options[0].second) == "false" &&
                             note.contains(QLatin1String("keeps its alpha")))
                    << note.toStdString();
            made[out] = {source, k};
            manifest.write(out.toUtf8() + '\n');
        }
    }
    manifest.close();
    QByteArray verdicts;
    ASSERT_TRUE(runTool(QStringLiteral("/usr/bin/python3"),
                        {judgeScript(), QStringLiteral("validate"), manifest.fileName()}, &verdicts, nullptr, 300000));
    size_t judged = 0;
    for (const QByteArray& line : verdicts.trimmed().split('\n')) {
        const QJsonObject verdict = QJsonDocument::fromJson(line).object();
        const QString file = verdict[QStringLiteral("file")].toString();
        ASSERT_TRUE(made.count(file)) << line.toStdString();
        const auto& [source, k] = made.at(file);
        const Save& save = saves()[k];
        for (const QJsonValue& complaint : verdict[QStringLiteral("complaints")].toArray())
            EXPECT_TRUE(readersQuirk(complaint.toString(), source, QLatin1String(save.extension), save))
                << source.toStdString() << " saved as " << file.section(QLatin1Char('/'), -1).toStdString() << ": "
                << complaint.toString().toStdString();
        ++judged;
    }
    EXPECT_EQ(judged, made.size());
}

// Floating-point samples above 1 and below 0 read as 1 and 0, and the read
// says how many and how far they went (tifffile and psd-tools read the
// files' 3.0 and -0.25, tifffile the saved 1 and 0): a grey TIFF, and a
// 32-bit RGB PSD of its merged image alone, written by hand, each of its
// channels the grey's.
struct FloatSource {
    const char* name;
    const char* write; // Python writing the file named by its first argument
    const char* note;
};

const char* const kFloats = "a = numpy.array([[0.5, 1.5, -0.25, 1.0], [0.0, 0.25, 3.0, 2.0]], dtype='>f4')\n";

const FloatSource kFloatSources[] = {
    {"floats.tif", "tifffile.imwrite(sys.argv[1], a.astype(numpy.float32), photometric='minisblack')\n",
     "3 floating-point samples above 1 (the highest 3) are read as 1, and 1 floating-point sample below 0 (the "
     "lowest -0.25) is read as 0: the program holds floating-point colours and alpha within 0 to 1"},
    {"floats.psd",
     "open(sys.argv[1], 'wb').write(b'8BPS' + struct.pack('>H6xHIIHH', 1, 3, 2, 4, 32, 3) + bytes(14) + "
     "a.tobytes() * 3)\n",
     "9 floating-point samples above 1 (the highest 3) are read as 1, and 3 floating-point samples below 0 (the "
     "lowest -0.25) are read as 0: the program holds floating-point colours and alpha within 0 to 1"},
};

TEST(ConvertModes, FloatingPointSamplesOutsideTheUnitRangeAreToldWhereTheReadClampsThem)
{
    if (!runTool(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import numpy, tifffile")}))
        GTEST_SKIP() << "Debian's python3 with numpy and tifffile is needed";
    QTemporaryDir dir;
    for (const FloatSource& source : kFloatSources) {
        SCOPED_TRACE(source.name);
        const QString in = dir.filePath(QLatin1String(source.name));
        const QString out = dir.filePath(QStringLiteral("saved.tif"));
        ASSERT_TRUE(runTool(QStringLiteral("/usr/bin/python3"),
                            {QStringLiteral("-c"),
                             QStringLiteral("import sys, struct, numpy, tifffile\n") + QLatin1String(kFloats) +
                                 QLatin1String(source.write),
                             in}));
        QString message;
        QStringList notes;
        ASSERT_EQ(Pelor::Tools::Convert::convert(in, out, message, {}, &notes), Pelor::Tools::Convert::Converted)
            << message.toStdString();
        EXPECT_TRUE(notes.contains(in + QStringLiteral(": note: ") + QLatin1String(source.note)))
            << notes.join(QLatin1Char('\n')).toStdString();
        QByteArray read;
        ASSERT_TRUE(runTool(
            QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import sys, tifffile; a = tifffile.imread(sys.argv[1]); print((a if a.ndim == 2 else "
                            "a[..., 0]).ravel().tolist())"),
             out},
            &read));
        EXPECT_EQ(read.trimmed().toStdString(), "[0.5, 1.0, 0.0, 1.0, 0.0, 0.25, 1.0, 1.0]");
    }

    // Samples within the range, and float noise about 0 and 1 of less than
    // half a 16-bit step: no word.
    const QString plain = dir.filePath(QStringLiteral("plain.tif"));
    ASSERT_TRUE(runTool(QStringLiteral("/usr/bin/python3"),
                        {QStringLiteral("-c"),
                         QStringLiteral("import sys, numpy, tifffile\n"
                                        "tifffile.imwrite(sys.argv[1], numpy.array([[0.0, 1.0, -1.3e-10, 1.000001]], "
                                        "dtype=numpy.float32), photometric='minisblack')\n"),
                         plain}));
    QString message;
    QStringList notes;
    const QString saved = dir.filePath(QStringLiteral("plain-saved.tif"));
    ASSERT_EQ(Pelor::Tools::Convert::convert(plain, saved, message, {}, &notes), Pelor::Tools::Convert::Converted);
    for (const QString& note : notes)
        EXPECT_FALSE(note.contains(QLatin1String("floating-point"))) << note.toStdString();
}


// An indexed picture of every kind a reader takes (PNG palettes of 1, 2, 4
// and 8 bits, an 8-bit palette BMP, a colour-mapped TGA and a palette TIFF
// made by Pillow; an indexed and a bitmap PSD of another program), saved
// by every writer, none of which writes a palette of colours or 1-bit
// pixels: each save says in one line that the mode is not kept, and the
// colours that Pillow reads from the file are the ones it reads from the
// source. A PNG and a BMP of the ramp of 256 greys, read as grey, are told
// by every writer but the BMP one, whose grey table keeps them.
TEST(ConvertModes, AnIndexedOrBitmapSourceIsToldNotKeptByEveryWriterWithItsColours)
{
    if (!haveJudges())
        GTEST_SKIP() << "Debian's python3 with numpy, PIL, tifffile and psd-tools, poppler-utils and ImageMagick "
                        "are needed";
    QTemporaryDir dir;
    // The writers whose files Pillow reads without loss.
    static const QByteArray judged = "png tif psd webp bmp tga";
    const int sources = everySourceThroughEveryWriter(
        {QStringLiteral("make"), dir.path(),
         QString::fromStdString(Pelor::Test::dataFile("psd-outside/colormodes__4x4_8bit_index_color.psd.gz").string()),
         QString::fromStdString(Pelor::Test::dataFile("psd-outside/colormodes__4x4_1bit_bitmap.psd.gz").string())},
        dir, 3,
        [&](const QList<QByteArray>& fields, const QString& in, const QString& out, const char* writer,
            const QStringList& notes) {
            const int colours = fields[1].toInt();
            const bool greys = fields[2] == "1";
            const QString expected =
                colours == 0 ? QStringLiteral("the bitmap mode (1 bit per pixel) is not kept")
                             : QStringLiteral("the palette of %1 colours is not kept").arg(colours);
            const int told = greys && QByteArray(writer) == "bmp" ? 0 : 1;
            EXPECT_EQ(notes.filter(expected).size(), told) << notes.join(QLatin1Char('\n')).toStdString();
            static const QRegularExpression anyMode(QStringLiteral(": the (palette of|bitmap mode)"));
            EXPECT_EQ(notes.filter(anyMode).size(), told) << notes.join(QLatin1Char('\n')).toStdString();
            if (judged.contains(writer))
                judgedSame(QStringLiteral("judge"), in, out);
        });
    EXPECT_EQ(sources, 11);
}

// A source of every sample depth a reader takes (tests/tools/
// indexed_sources.py make-depths: grey PNGs of 1, 2, 4, 8 and 16 bits and
// an 8-bit grey with alpha, bilevel TIFFs min-is-white and min-is-black,
// uncompressed, PackBits, CCITT group 3 and 4, 2 and 4-bit grey TIFFs, a
// TGA of 5-bit samples, a 16-bit and a floating-point RGB TIFF), saved by
// every writer (and the TGA by TGA's packed pixels, which keep it): a
// source of fewer than 8 bits, which every read widens and no writer's
// default writes, is told in one line (1-bit grey as the bitmap mode), and
// so is a 16-bit or
// floating-point source wherever the writer writes fewer bits a sample;
// an 8-bit source, and a deeper one where the writer keeps its depth, is
// told nothing of its depth (both were saved without a word). The colours
// Pillow reads from the writers it reads without loss are those it reads
// from a source of 8 bits or fewer (widened as libpng and libtiff widen:
// 1 bit to 0 and 255, 2 bits times 85, 4 bits times 17), and the nearest
// 8-bit value of each sample of a deeper one in the 8-bit writers.
TEST(ConvertModes, ASourcesSampleDepthIsToldWhereAWriterDoesNotKeepIt)
{
    if (!haveJudges() || !Pelor::Test::Tiff::haveTool("tiffcp"))
        GTEST_SKIP() << "Debian's python3 with numpy, PIL, tifffile and psd-tools, libtiff-tools, poppler-utils and "
                        "ImageMagick are needed";
    QTemporaryDir dir;
    // The writers of 8-bit samples alone, and those of at most 16 bits.
    static const QByteArray eightBits = "jpg webp bmp tga";
    static const QByteArray sixteenBits = "png odi svg pdf";
    static const QRegularExpression anyDepth(
        QStringLiteral(": the (bitmap mode|file's \\d-bit samples|16-bit samples|32-bit floating-point samples) "));
    const int sources = everySourceThroughEveryWriter(
        {QStringLiteral("make-depths"), dir.path()}, dir, 2,
        [&](const QList<QByteArray>& fields, const QString& in, const QString& out, const char* writer,
            const QStringList& notes) {
            const QByteArray bits = fields[1];
            QString expected;
            if (bits == "1")
                expected = QStringLiteral("the bitmap mode (1 bit per pixel) is not kept (the ");
            else if (bits == "2" || bits == "4" || bits == "5")
                expected = QStringLiteral("the file's %1-bit samples are not kept (the ").arg(QLatin1String(bits));
            else if (bits == "16" && eightBits.contains(writer))
                expected = QStringLiteral("the 16-bit samples are not kept (the ");
            else if (bits == "32f" && (eightBits.contains(writer) || sixteenBits.contains(writer)))
                expected = QStringLiteral("the 32-bit floating-point samples are not kept (the ");
            const QString text = notes.join(QLatin1Char('\n'));
            EXPECT_EQ(notes.filter(anyDepth).size(), expected.isEmpty() ? 0 : 1) << text.toStdString();
            if (!expected.isEmpty()) {
                EXPECT_EQ(notes.filter(expected).size(), 1) << text.toStdString();
            }
            // JPEG is lossy; the 8-bit writers hold a deeper source's nearest
            // values, the others its depth (judged by the depth table above).
            const bool deep = bits == "16" || bits == "32f";
            if (deep && eightBits.contains(writer) && QByteArray(writer) != "jpg")
                judgedSame(QStringLiteral("judge-wide"), in, out);
            // (Pillow widens 5 bits as floor(v x 255 / 31), where libtga,
            // GIMP and this reader repeat the high bits: 30 is 246 or 247.)
            else if (!deep && bits != "5" && QByteArray("png tif psd webp bmp tga").contains(writer))
                judgedSame(QStringLiteral("judge"), in, out);
        });
    EXPECT_EQ(sources, 19);

    // TGA's packed pixels keep a packed TGA's 5 bits: no word, and Pillow
    // reads the same colours from both.
    const QString in = dir.filePath(QStringLiteral("rgb5.tga"));
    const QString out = dir.filePath(QStringLiteral("packed.tga"));
    QString message;
    QStringList notes;
    ASSERT_EQ(Pelor::Tools::Convert::convert(in, out, message, {{QStringLiteral("TGA/Packed"), QStringLiteral("true")}},
                                             &notes),
              Pelor::Tools::Convert::Converted)
        << message.toStdString();
    EXPECT_EQ(notes.filter(anyDepth).size(), 0) << notes.join(QLatin1Char('\n')).toStdString();
    judgedSame(QStringLiteral("judge"), in, out);
}

} // namespace ConvertModesTestFile
