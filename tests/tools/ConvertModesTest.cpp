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
// told.

#include "tests/common/SourceTree.h"
#include "tests/fileformat/tiff/TiffTestSupport.h"
#include "tools/convert/Converter.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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

} // namespace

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
            Pelor::Tools::Convert::SaveOptions options;
            if (QByteArray(writer) == "webp")
                options.push_back({QStringLiteral("Webp/Lostless"), QStringLiteral("true")});
            QString message;
            ASSERT_EQ(Pelor::Tools::Convert::convert(in, out, message, options), Pelor::Tools::Convert::Converted)
                << message.toStdString();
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

} // namespace ConvertModesTestFile
