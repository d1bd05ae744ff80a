// Numbers in files under the user's locale. QCoreApplication calls
// setlocale(LC_ALL, "") on Linux, so every C library conversion (printf's %f
// and %g, strtod, atof, std::to_string of a double, std::stod, sscanf) then
// follows LC_NUMERIC: under de_DE.UTF-8 or fr_FR.UTF-8 it writes and reads a
// decimal comma. A file, a setting or a channel message must hold the same
// bytes whatever the locale, and a file written under one locale must read
// the same under another.
//
// The writers and readers of decimal numbers, each a row:
//   SVG      coordinates, lengths, opacities, stroke widths (the SVG writer
//            and reader)
//   PDF      the page box, the content stream's matrix (written only)
//   PSD      resolution, the layers' opacity and paths' coordinates
//   TIFF     resolution (rationals) and the XMP packet's numbers
//   native   the .pelor document's blocks
//   HDR      the Radiance header
//   PNG      pHYs resolution
//   .cube, .3dl  the lookup tables' writers and readers
//   .direction   the line files' coordinates
//   settings     the XML settings document's numbers, points, rectangles and
//                the host's unit values
//   parameters   the parameter tree exchanged with the host (INFO text)
//   the program  its stored limit of megapixels (a fraction) read under the
//                user's locale, the picture painted through the channel
// Under every one of C, de_DE.UTF-8 and fr_FR.UTF-8: the converter run in
// that environment (as users run it, the locale set by Qt) writes the bytes
// it writes under C, reads the C file to the same pixels, and the in-process
// writers and readers, with the locale set as Qt sets it, do the same. The
// judges: xmllint and Python's XML parser and float() (which takes no decimal
// comma) for SVG, poppler's pdfinfo and qpdf for PDF.

#include "app/ParameterTree.h"
#include "app/SettingsXML.h"
#include "document/adjustments/LUT3DLibrary.h"
#include "filter/brushes/LineFiles.h"
#include "tests/common/ChildProcess.h"
#include "tests/common/TestSupport.h"
#include "tests/fileformat/tiff/TiffTestSupport.h"

#include <QFile>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QTemporaryDir>

#include <boost/property_tree/info_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace NumbersUnderLocaleTestFile {

namespace {

using Pelor::Test::runChild;
using Pelor::Test::Tiff::haveTool;
using Pelor::Test::Tiff::runTool;

const char* const kLocales[] = {"de_DE.UTF-8", "fr_FR.UTF-8"};

// Whether the C library has the locale (Debian's locales-all gives them).
bool haveLocale(const char* name)
{
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    const bool found = std::setlocale(LC_ALL, name) != nullptr;
    std::setlocale(LC_ALL, saved.c_str());
    return found;
}

// The process's locale set as QCoreApplication sets it, for a scope.
class ScopedLocale {
public:
    explicit ScopedLocale(const char* name) : saved_(std::setlocale(LC_ALL, nullptr))
    {
        EXPECT_NE(std::setlocale(LC_ALL, name), nullptr) << name;
    }
    ~ScopedLocale() { std::setlocale(LC_ALL, saved_.c_str()); }
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;

private:
    std::string saved_;
};

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// canvora-convert IN OUT in the locale (LANG and LC_ALL), offscreen.
std::string convertIn(const char* locale, const QString& in, const QString& out)
{
    const Pelor::Test::ChildRun run =
        runChild({PELOR_CONVERT, in.toStdString(), out.toStdString()},
                 {{"LANG", locale}, {"LC_ALL", locale}, {"QT_QPA_PLATFORM", "offscreen"}});
    if (!run.finished || !run.exited || run.exitCode != 0)
        return "canvora-convert " + out.toStdString() + " under " + locale + " failed: " + run.errors.toStdString();
    return {};
}

// A picture of decimal numbers everywhere a number may stand: a fractional
// size and view box, path coordinates, a rotation about a fractional centre,
// opacities, a stroke width, a gradient's end points, offsets and opacity, a
// rounded corner, a text's position and size (a text layer in PSD).
const QByteArray kPicture =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40.5\" height=\"30.25\" viewBox=\"0 0 40.5 30.25\">"
    "<defs><linearGradient id=\"g\" x1=\"0.1\" y1=\"0\" x2=\"0.9\" y2=\"1\"><stop offset=\"0.25\" "
    "stop-color=\"#f00\" stop-opacity=\"0.75\"/><stop offset=\"0.8\" stop-color=\"#00f\"/></linearGradient></defs>"
    "<path d=\"M1.5 2.25 L30.75 20.125 L5.5 25.5 Z\" fill=\"url(#g)\" fill-opacity=\"0.5\" stroke=\"#000\" "
    "stroke-width=\"1.5\" transform=\"rotate(12.5 10.5 10.5)\"/>"
    "<rect x=\"3.5\" y=\"4.25\" width=\"10.5\" height=\"5.75\" opacity=\"0.625\" rx=\"1.25\"/>"
    "<text x=\"2.5\" y=\"20.75\" font-size=\"7.5\">Ab</text></svg>";

// The formats the converter saves that hold decimal numbers, and the ones
// of them it also opens (all but PDF).
const char* const kWritten[] = {"svg", "pdf", "psd", "tif", "pelor", "hdr", "png"};
const char* const kReadBack[] = {"svg", "psd", "tif", "pelor", "hdr", "png"};

// Python's reading of a written SVG: every number of the attributes that
// hold numbers through float(), which takes no decimal comma; prints one
// line per number.
const char* const kSvgNumbers = R"(
import sys, re, xml.etree.ElementTree as ET
numeric = {'x', 'y', 'width', 'height', 'opacity', 'fill-opacity', 'stroke-width', 'stroke-opacity', 'r', 'cx', 'cy',
           'rx', 'ry', 'x1', 'y1', 'x2', 'y2', 'offset', 'stop-opacity', 'font-size'}
count = 0
for e in ET.parse(sys.argv[1]).iter():
    for k, v in e.attrib.items():
        if k in numeric:
            float(v.rstrip('%').removesuffix('pt')); count += 1
        elif k == 'points':
            for pair in v.split():
                a, b = pair.split(','); float(a); float(b); count += 2
        elif k == 'd':
            for n in re.findall(r'[-+0-9.eE]+', v):
                float(n); count += 1
print(count)
)";

} // namespace

// The converter in each locale: the bytes of every writer as under C, the
// C-written files read to the same pixels, the SVG and PDF judged outside.
TEST(NumbersUnderLocale, TheConverterWritesAndReadsTheSameBytesInEveryLocale)
{
    for (const char* locale : kLocales)
        if (!haveLocale(locale))
            GTEST_SKIP() << "the locale " << locale << " is not installed (Debian's locales-all has it)";
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("in.svg"));
    writeBytes(in, kPicture);

    auto name = [&](const char* locale, const char* ext) {
        return dir.filePath(QStringLiteral("%1.%2").arg(QLatin1String(locale), QLatin1String(ext)));
    };
    for (const char* ext : kWritten) {
        SCOPED_TRACE(ext);
        ASSERT_EQ(convertIn("C", in, name("C", ext)), "");
        const QByteArray written = fileBytes(name("C", ext));
        ASSERT_FALSE(written.isEmpty());
        for (const char* locale : kLocales) {
            SCOPED_TRACE(locale);
            ASSERT_EQ(convertIn(locale, in, name(locale, ext)), "");
            EXPECT_TRUE(fileBytes(name(locale, ext)) == written) << "the file differs from the one written under C";
        }
    }
    for (const char* ext : kReadBack) {
        SCOPED_TRACE(ext);
        const QString c = name("C", ext);
        const QString back = dir.filePath(QStringLiteral("C-%1-read-C.png").arg(QLatin1String(ext)));
        ASSERT_EQ(convertIn("C", c, back), "");
        for (const char* locale : kLocales) {
            SCOPED_TRACE(locale);
            const QString here =
                dir.filePath(QStringLiteral("C-%1-read-%2.png").arg(QLatin1String(ext), QLatin1String(locale)));
            ASSERT_EQ(convertIn(locale, c, here), "");
            EXPECT_TRUE(fileBytes(here) == fileBytes(back)) << "the file written under C reads otherwise";
        }
    }

    // The judges of the SVG: well formed, every number a number to Python.
    const QString svg = name("C", "svg");
    if (haveTool("xmllint")) {
        QByteArray errors;
        EXPECT_TRUE(runTool(QStringLiteral("xmllint"), {QStringLiteral("--noout"), svg}, nullptr, &errors))
            << errors.toStdString();
    }
    QByteArray counted, errors;
    ASSERT_TRUE(runTool(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QLatin1String(kSvgNumbers), svg},
                        &counted, &errors))
        << errors.toStdString();
    EXPECT_GE(counted.trimmed().toInt(), 20) << fileBytes(svg).toStdString();

    // The judges of the PDF: qpdf finds no damage, poppler reads the page
    // box with its fraction: the 40 x 30 pixels at 96 pixels an inch are
    // 30 x 22.5 points.
    const QString pdf = name("C", "pdf");
    if (haveTool("qpdf")) {
        QByteArray said;
        EXPECT_TRUE(runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), pdf}, &said, &errors))
            << said.toStdString() << errors.toStdString();
    }
    if (haveTool("pdfinfo")) {
        QByteArray info;
        ASSERT_TRUE(runTool(QStringLiteral("pdfinfo"), {pdf}, &info, &errors)) << errors.toStdString();
        EXPECT_TRUE(info.contains(" 30 x 22.5 pts\n")) << info.toStdString();
    }
}

// The writers and readers called in this process with the locale set as Qt
// sets it: the lookup tables in both grammars and the line files.
TEST(NumbersUnderLocale, InProcessWritersAndReadersIgnoreTheLocale)
{
    for (const char* locale : kLocales)
        if (!haveLocale(locale))
            GTEST_SKIP() << "the locale " << locale << " is not installed (Debian's locales-all has it)";
    using Pelor::Document::LUT3DLibrary;
    using sParams = Pelor::Document::Adjustment_LUT3D::sParams;
    QTemporaryDir dir;

    // A 3 x 3 x 3 table of values with fractions, and a 1D shaper of 4.
    sParams table;
    table.Title = QStringLiteral("Fractions");
    table.Table = std::make_shared<Pelor::Document::cLUT_1D3_3D>();
    table.Table->Kind = 3;
    table.Table->Resize3D(3);
    table.Table->Valid3D = true;
    std::vector<float>& grid = table.Table->Grid3D.data;
    for (size_t i = 0; i < grid.size(); ++i)
        grid[i] = float(std::fmod(double(i) * 0.137 + 0.0625, 1.0));

    auto write = [&](const char* locale, const char* ext) {
        const QString path = dir.filePath(QStringLiteral("%1.%2").arg(QLatin1String(locale), QLatin1String(ext)));
        ScopedLocale scope(locale);
        EXPECT_TRUE(LUT3DLibrary::WriteFile(table, path)) << ext << " under " << locale;
        return path;
    };
    auto read = [&](const char* locale, const QString& path) {
        ScopedLocale scope(locale);
        sParams back;
        EXPECT_TRUE(LUT3DLibrary::ReadFile(path, back)) << path.toStdString() << " under " << locale;
        return back.Table ? back.Table->Grid3D.data : std::vector<float>();
    };
    for (const char* ext : {"cube", "3dl"}) {
        SCOPED_TRACE(ext);
        const QString c = write("C", ext);
        const QByteArray written = fileBytes(c);
        if (QLatin1String(ext) == QLatin1String("cube")) {
            ASSERT_TRUE(written.contains("0.0625")) << "no decimal number to try";
        }
        const std::vector<float> cBack = read("C", c);
        ASSERT_EQ(cBack.size(), grid.size());
        for (const char* locale : kLocales) {
            SCOPED_TRACE(locale);
            EXPECT_TRUE(fileBytes(write(locale, ext)) == written);
            EXPECT_EQ(read(locale, c), cBack);
        }
    }

    // Line files: coordinates as fractions of the image size.
    const Pelor::ISize size{1000, 500};
    Pelor::OutlineList lines;
    for (int i = 0; i < 12; ++i)
        lines.push_back({float(i) * 7.25f + 0.3f, float(i) * 1.7f, float(i * 37 % 1000) + 0.123456f, 499.5f - i});
    const QString cLines = dir.filePath(QStringLiteral("C.direction"));
    Pelor::OutlineList cBack;
    {
        ScopedLocale scope("C");
        ASSERT_TRUE(Pelor::saveLines(cLines, size, lines));
        ASSERT_TRUE(Pelor::loadLines(cLines, size, cBack));
    }
    ASSERT_EQ(cBack.size(), lines.size());
    for (const char* locale : kLocales) {
        SCOPED_TRACE(locale);
        const QString here = dir.filePath(QStringLiteral("%1.direction").arg(QLatin1String(locale)));
        ScopedLocale scope(locale);
        ASSERT_TRUE(Pelor::saveLines(here, size, lines));
        EXPECT_TRUE(fileBytes(here) == fileBytes(cLines));
        Pelor::OutlineList back;
        ASSERT_TRUE(Pelor::loadLines(cLines, size, back));
        EXPECT_TRUE(back == cBack);
    }
}

// The settings document and the host's parameter tree, written and read
// with the locale set as Qt sets it.
TEST(NumbersUnderLocale, SettingsAndHostParametersIgnoreTheLocale)
{
    for (const char* locale : kLocales)
        if (!haveLocale(locale))
            GTEST_SKIP() << "the locale " << locale << " is not installed (Debian's locales-all has it)";
    const std::pair<const char*, QVariant> values[] = {
        {"Numbers/Double", 0.1234567},
        {"Numbers/Float", QVariant::fromValue(2.5f)},
        {"Numbers/Negative", -1.0e-3},
        {"Shapes/Point", QPointF(1.5, -2.25)},
        {"Shapes/Rect", QRectF(0.5, 1.5, 10.25, 20.75)},
        {"Host/Unit", QVariant::fromValue(AdobeUntF(0x23507263, 12.5))},
    };
    auto document = [&](const char* locale) {
        ScopedLocale scope(locale);
        QByteArray doc;
        {
            Pelor::SettingsXML s(&doc, false);
            for (const auto& [key, value] : values)
                s.setValue(QString::fromLatin1(key), value);
        }
        return doc;
    };
    auto readBack = [&](const char* locale, QByteArray doc) {
        ScopedLocale scope(locale);
        Pelor::SettingsXML s(&doc, true);
        EXPECT_EQ(s.status(), 0) << locale;
        QStringList texts;
        for (const auto& [key, value] : values)
            texts << Pelor::variantToText(s.value(QString::fromLatin1(key)));
        return texts;
    };
    const QByteArray c = document("C");
    ASSERT_TRUE(c.contains("0.123457") || c.contains("0.1234567")) << c.toStdString();
    const QStringList cBack = readBack("C", c);
    for (const char* locale : kLocales) {
        SCOPED_TRACE(locale);
        EXPECT_EQ(document(locale), c);
        EXPECT_EQ(readBack(locale, c), cBack);
    }

    // The parameter tree as the program writes it to the host and reads it
    // from the host.
    auto tree = [](const char* locale) {
        ScopedLocale scope(locale);
        boost::property_tree::ptree t, item;
        item.put("v", 1.0 / 3.0);
        putDescriptorItem(t, keyFromString("aJOp"), keyFromString("doub"), item);
        std::ostringstream out;
        boost::property_tree::info_parser::write_info(
            out, t, boost::property_tree::info_parser::info_writer_settings<char>(' ', 4));
        return out.str();
    };
    const std::string cTree = tree("C");
    ASSERT_NE(cTree.find("0.3333333333333333"), std::string::npos) << cTree;
    for (const char* locale : kLocales) {
        SCOPED_TRACE(locale);
        EXPECT_EQ(tree(locale), cTree);
        ScopedLocale scope(locale);
        std::istringstream in(cTree);
        boost::property_tree::ptree t;
        readParameterTree(in, t);
        EXPECT_EQ(t.get_child("z").get<double>("v"), 1.0 / 3.0);
    }
}

// The program driven through its channel by the host emulator, both run in
// the locale: a stored limit of 0.0012 megapixels is read as that fraction
// (the 48 x 32 picture, 0.0015 megapixels, is painted smaller, as the log
// tells), and the painting is the one of the run under C.
TEST(NumbersUnderLocale, TheProgramReadsItsSettingsAndPaintsAlikeInEveryLocale)
{
    for (const char* locale : kLocales)
        if (!haveLocale(locale))
            GTEST_SKIP() << "the locale " << locale << " is not installed (Debian's locales-all has it)";
    const auto dir = Pelor::Test::makeTempDir("locale-emulator");
    const QString input = QString::fromStdString((dir / "in.png").string());
    QImage picture(48, 32, QImage::Format_RGB888);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x * 5, y * 8, (x * y) % 256));
    ASSERT_TRUE(picture.save(input, "PNG"));
    std::filesystem::create_directories(dir / "config" / "PELOR");
    std::ofstream(dir / "config" / "PELOR" / "Canvora.ini") << "[General]\nMaxMegaPixels=0.0012\n";

    auto paint = [&](const char* locale, std::string* log) {
        const std::string name = std::string("out-") + locale;
        const std::filesystem::path work = dir / (name + "-work");
        const std::filesystem::path out = dir / (name + ".tif");
        const Pelor::Test::ChildRun run = runChild(
            {PELOR_HOSTEMU, "--slave", PELOR_PROGRAM, "--input", input.toStdString(), "--output", out.string(),
             "--style", "pen", "--work-dir", work.string(), "--no-trace"},
            {{"LANG", locale},
             {"LC_ALL", locale},
             {"PELOR_LOG_RULES", "default=warning"},
             {"XDG_CONFIG_HOME", (dir / "config").string()},
             {"QT_QPA_PLATFORM", "offscreen"}});
        EXPECT_TRUE(run.ok()) << locale << ": " << run.errors.toStdString();
        *log = Pelor::Test::readText(work / "PELOR.log");
        return fileBytes(QString::fromStdString(out.string()));
    };
    std::string log;
    const QByteArray painted = paint("C", &log);
    ASSERT_FALSE(painted.isEmpty());
    EXPECT_NE(log.find("(MaxMegaPixels 0.0012)"), std::string::npos) << log;
    for (const char* locale : kLocales) {
        SCOPED_TRACE(locale);
        EXPECT_TRUE(paint(locale, &log) == painted) << "the painting differs from the one under C";
        EXPECT_NE(log.find("(MaxMegaPixels 0.0012)"), std::string::npos) << log;
    }
}

} // namespace NumbersUnderLocaleTestFile
