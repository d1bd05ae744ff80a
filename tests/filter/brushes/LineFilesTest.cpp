// Line files: round trips at the written precision, the portions the writer
// lays out, loading on another image size, what the reader accepts beyond
// the writer's form, and damaged or hostile files refused with the caller's
// lines left as they were.

#include "filter/brushes/LineFiles.h"

#include "tests/common/TestApplication.h"
#include "tests/common/TestSupport.h"
#include "tests/common/FullDiskWrites.h"
#include "tests/common/Utf16Bytes.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

using namespace Pelor;

OutlineList someLines(int count)
{
    OutlineList lines;
    for (int i = 0; i < count; ++i)
        lines.push_back({float(i % 997) + 0.3f, float(i % 491) * 1.7f, float((i * 7) % 1000) + 0.123456f,
                         float((i * 13) % 500) - 3.0f});
    return lines;
}

QString tempFile(const char* name)
{
    return QString::fromStdString((Pelor::Test::makeTempDir("lines") / name).string());
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// The number of groups in each portion of a written file.
std::vector<int> portionSizes(const QByteArray& bytes)
{
    std::vector<int> sizes;
    QXmlStreamReader xml(bytes);
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("portion"))
            sizes.push_back(int(xml.attributes().value("values").count(QLatin1Char('('))));
    EXPECT_FALSE(xml.hasError());
    return sizes;
}

TEST(LineFiles, RoundTripWithinTheWrittenPrecision)
{
    const QString path = tempFile("a.direction");
    const ISize size{1000, 500};
    const OutlineList lines = someLines(250);
    ASSERT_TRUE(saveLines(path, size, lines));
    OutlineList back;
    ASSERT_TRUE(loadLines(path, size, back));
    ASSERT_EQ(back.size(), lines.size());
    for (int i = 0; i < lines.size(); ++i) {
        // Six significant digits of the fraction, times the image size.
        auto near = [&](float got, float want, int extent) {
            const double fraction = std::fabs(want / extent);
            const double ulp6 = fraction > 0 ? std::pow(10.0, std::floor(std::log10(fraction)) - 5) : 1e-6;
            EXPECT_NEAR(got, want, 0.5 * ulp6 * extent + 1e-4) << i;
        };
        near(back[i].x1, lines[i].x1, size.w);
        near(back[i].y1, lines[i].y1, size.h);
        near(back[i].x2, lines[i].x2, size.w);
        near(back[i].y2, lines[i].y2, size.h);
    }
    // On an image of half the size every coordinate is halved.
    OutlineList half;
    ASSERT_TRUE(loadLines(path, {500, 250}, half));
    for (int i = 0; i < half.size(); ++i)
        EXPECT_NEAR(half[i].x2, back[i].x2 / 2, 1e-3);
    // The file is the declaration, the document type and the portions.
    const QByteArray bytes = fileBytes(path);
    EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE outlines>\n<outlines>\n    <portion values=\"("));
}

TEST(LineFiles, PortionsHoldOneHundredAndOneThenOneHundredSegments)
{
    const struct {
        int count;
        std::vector<int> portions;
    } cases[] = {{0, {0}}, {1, {1}}, {100, {100}}, {101, {101, 0}}, {250, {101, 100, 49}}, {301, {101, 100, 100, 0}}};
    for (const auto& c : cases) {
        const QString path = tempFile("p.direction");
        ASSERT_TRUE(saveLines(path, {640, 480}, someLines(c.count)));
        EXPECT_EQ(portionSizes(fileBytes(path)), c.portions) << c.count;
        OutlineList back{{1, 2, 3, 4}};
        ASSERT_TRUE(loadLines(path, {640, 480}, back));
        EXPECT_EQ(back.size(), c.count);
    }
}

TEST(LineFiles, TheReaderAcceptsMoreThanTheWriterMakes)
{
    const struct {
        const char* name;
        const char* text;
        std::vector<OutlineLine> lines; // on a 100 x 10 image
    } cases[] = {
        {"no document type", "<outlines><portion values='(0.5;0.5;1;1)'/></outlines>", {{50, 5, 100, 10}}},
        {"nested roots and a bare portion", "<outlines><outlines><portion values='(0;0;0.1;0.1)'/></outlines></outlines>",
         {{0, 0, 10, 1}}},
        {"portion as the root", "<portion values='(0.2;0.2;0.3;0.3)'/>", {{20, 2, 30, 3}}},
        {"other elements skipped with their portions",
         "<outlines><x><portion values='(1;1;1;1)'/><y/></x><portion values='(0.1;0.1;0.2;0.2)'/></outlines>",
         {{10, 1, 20, 2}}},
        {"groups of three or five fields skipped", "<outlines><portion values='(1;2;3)(0.1;0.2;0.3;0.4)(1;2;3;4;5)'/></outlines>",
         {{10, 2, 30, 4}}},
        {"an empty field and an unreadable one count as 0",
         "<outlines><portion values='(0.5;;x;0.5)'/></outlines>", {{50, 0, 0, 5}}},
        {"runs of parentheses separate groups", "<outlines><portion values='((0.1;0.1;0.1;0.1)))(0.2;0.2;0.2;0.2'/></outlines>",
         {{10, 1, 10, 1}, {20, 2, 20, 2}}},
        {"values past the edge are kept as written",
         "<outlines><portion values='(-0.5;1.5;-30;400)'/></outlines>", {{-50, 15, -3000, 4000}}},
    };
    for (const auto& c : cases) {
        const QString path = tempFile("r.direction");
        writeFile(path, QByteArray("<?xml version='1.0'?>") + c.text);
        OutlineList back;
        ASSERT_TRUE(loadLines(path, {100, 10}, back)) << c.name;
        ASSERT_EQ(size_t(back.size()), c.lines.size()) << c.name;
        for (size_t i = 0; i < c.lines.size(); ++i) {
            EXPECT_NEAR(back[int(i)].x1, c.lines[i].x1, 1e-4) << c.name;
            EXPECT_NEAR(back[int(i)].y1, c.lines[i].y1, 1e-4) << c.name;
            EXPECT_NEAR(back[int(i)].x2, c.lines[i].x2, 1e-4) << c.name;
            EXPECT_NEAR(back[int(i)].y2, c.lines[i].y2, 1e-4) << c.name;
        }
    }
}

// The written file in the other encodings and line ends a valid document
// may have reads as the written one: UTF-8 with a byte-order mark, CR LF
// line ends, UTF-16 in both byte orders with CR LF (a text-mode read
// dropped the byte 13 of each CR and read every unit after it shifted by
// a byte).
TEST(LineFiles, EveryEncodingOfTheFileReadsAsTheWrittenOne)
{
    const QString path = tempFile("e.direction");
    const ISize size{640, 480};
    ASSERT_TRUE(saveLines(path, size, someLines(120)));
    const QByteArray written = fileBytes(path);
    OutlineList plain;
    ASSERT_TRUE(loadLines(path, size, plain));
    ASSERT_EQ(plain.size(), 120);
    QString crlf = QString::fromUtf8(written);
    crlf.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    QString utf16 = crlf;
    utf16.replace(QLatin1String("encoding=\"UTF-8\""), QLatin1String("encoding=\"UTF-16\""));
    const std::pair<const char*, QByteArray> forms[] = {
        {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF" + written},
        {"UTF-8, CR LF", crlf.toUtf8()},
        {"UTF-16LE, CR LF", Pelor::Test::utf16WithMark(utf16, true)},
        {"UTF-16BE, CR LF", Pelor::Test::utf16WithMark(utf16, false)},
    };
    for (const auto& [name, bytes] : forms) {
        SCOPED_TRACE(name);
        writeFile(path, bytes);
        OutlineList back;
        QString reason;
        ASSERT_TRUE(loadLines(path, size, back, &reason)) << reason.toStdString();
        ASSERT_EQ(back.size(), plain.size());
        for (int i = 0; i < back.size(); ++i) {
            EXPECT_EQ(back[i].x1, plain[i].x1) << i;
            EXPECT_EQ(back[i].y1, plain[i].y1) << i;
            EXPECT_EQ(back[i].x2, plain[i].x2) << i;
            EXPECT_EQ(back[i].y2, plain[i].y2) << i;
        }
    }
}

// Every kind of value a segment can hold, written and read back: inside the
// image, on its edges, past them on every side by less and by more than one
// image size (a line dragged out of a small picture in a large view), tiny
// fractions written with an exponent, and single points. Each comes back
// within half a unit of the sixth written digit, so that a segment keeps its
// place and its direction.
TEST(LineFiles, EveryKindOfValueComesBackAsWritten)
{
    const ISize size{200, 150};
    const OutlineList lines{
        {10.5f, 20.25f, 190.125f, 140.0f},  // inside
        {0, 0, 200, 150},                   // the edges
        {199.999f, 149.999f, 0.001f, 0.002f},
        {-50, -20, 250, 170},               // past every edge by less than the image
        {100, 75, 1200, -900},              // past by several image sizes
        {-7000, 30, 100, 9000},
        {0.0002f, 0.0003f, 3e-5f, 1e-6f},   // fractions written with an exponent
        {42, 42, 42, 42},                   // a point: where a line begins
        {1e5f, -1e5f, 2e5f, 3e5f},          // far past, yet no absurd value
        {-1e6f, 40.5f, 1e6f, 65.25f},       // a million pixels long, across two opposite edges
        {999999.9f * 200, 0, -999999.9f * 200, 0}, // just under the bound, written as the bound
    };
    const QString path = tempFile("k.direction");
    ASSERT_TRUE(saveLines(path, size, lines));
    OutlineList back;
    QString reason;
    ASSERT_TRUE(loadLines(path, size, back, &reason)) << reason.toStdString();
    ASSERT_EQ(back.size(), lines.size());
    auto near = [](float got, float want, int extent, int i) {
        const double fraction = std::fabs(double(want) / extent);
        const double ulp6 = fraction > 0 ? std::pow(10.0, std::floor(std::log10(fraction)) - 5) : 1e-6;
        EXPECT_NEAR(got, want, 0.5 * ulp6 * extent * (1 + 1e-6) + 1e-9 * extent) << "segment " << i;
    };
    for (int i = 0; i < lines.size(); ++i) {
        near(back[i].x1, lines[i].x1, size.w, i);
        near(back[i].y1, lines[i].y1, size.h, i);
        near(back[i].x2, lines[i].x2, size.w, i);
        near(back[i].y2, lines[i].y2, size.h, i);
    }
    // A second save of what was read writes the same file.
    const QString again = tempFile("k2.direction");
    ASSERT_TRUE(saveLines(again, size, back));
    EXPECT_EQ(fileBytes(again), fileBytes(path));
}

// A file cut short anywhere, even by one byte, is refused with a reason in
// words, and the caller's lines stay as they were.
TEST(LineFiles, EveryTruncationIsRefusedInWordsWithTheLinesKept)
{
    const QString path = tempFile("t.direction");
    ASSERT_TRUE(saveLines(path, {640, 480}, someLines(103)));
    const QByteArray whole = fileBytes(path);
    // The end tag of the root closes the document; only the line end after it
    // may go.
    const int end = int(whole.lastIndexOf("</outlines>")) + int(strlen("</outlines>"));
    ASSERT_GT(end, 100);
    const OutlineList kept{{1, 2, 3, 4}};
    const QString cut = tempFile("c.direction");
    for (int length = 0; length < end; ++length) {
        writeFile(cut, whole.left(length));
        OutlineList lines = kept;
        QString reason;
        ASSERT_FALSE(loadLines(cut, {640, 480}, lines, &reason)) << length;
        EXPECT_EQ(lines, kept) << length;
        EXPECT_FALSE(reason.isEmpty()) << length;
    }
    writeFile(cut, whole.left(end));
    OutlineList lines;
    EXPECT_TRUE(loadLines(cut, {640, 480}, lines));
    EXPECT_EQ(lines.size(), 103);
}

TEST(LineFiles, DamagedAndHostileFilesLeaveTheLinesAsTheyWere)
{
    QByteArray many = "<outlines><portion values='";
    for (int i = 0; i < 20000; ++i)
        many += "(0.1;0.1;0.2;0.2)";
    many += "'/></outlines>";
    const struct {
        const char* name;
        QByteArray text;
    } cases[] = {
        {"malformed", "<outlines><portion values='(0;0;1;1)'></outlines>"},
        {"truncated", "<?xml version='1.0'?><!DOCTYPE outlines><outlines><portion values='(0;0;1;1)'/>"},
        {"another document type", "<!DOCTYPE Outlines><outlines><portion values='(0;0;1;1)'/></outlines>"},
        {"an element inside a portion", "<outlines><portion values='(0;0;1;1)'><x/></portion></outlines>"},
        {"infinity", "<outlines><portion values='(0;0;inf;1)'/></outlines>"},
        {"not a number", "<outlines><portion values='(nan;0;1;1)'/></outlines>"},
        {"an absurd size", "<outlines><portion values='(0;1e30;1;1)'/></outlines>"},
        {"more segments than the tool holds", many},
        {"empty", ""},
        {"binary", QByteArray("\x00\xff\xfe<", 4)},
    };
    const OutlineList kept{{1, 2, 3, 4}, {5, 6, 7, 8}};
    for (const auto& c : cases) {
        const QString path = tempFile("h.direction");
        writeFile(path, c.text);
        OutlineList lines = kept;
        QString reason;
        EXPECT_FALSE(loadLines(path, {640, 480}, lines, &reason)) << c.name;
        EXPECT_EQ(lines, kept) << c.name;
        EXPECT_FALSE(reason.isEmpty()) << c.name;
    }
}

TEST(LineFiles, MissingImagePathOrFileFailWithoutTouchingAnything)
{
    const QString path = tempFile("m.direction");
    OutlineList lines{{1, 2, 3, 4}};
    EXPECT_FALSE(saveLines(path, {0, 10}, lines));
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(saveLines(QString(), {10, 10}, lines));
    EXPECT_FALSE(loadLines(path, {10, 10}, lines));
    EXPECT_FALSE(saveLines(tempFile("x") + "/missing/folder/m.direction", {10, 10}, lines));
    EXPECT_EQ(lines.size(), 1);
}

TEST(LineFiles, AWriteErrorIsReportedAndTheOldFileKept)
{
    // A device that refuses the data (a full disk).
    QFile full("/dev/full");
    if (full.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        QXmlStreamWriter xml;
        EXPECT_FALSE(writeLines(xml, full, {10, 10}, someLines(5)));
    }
    // A target that cannot be replaced (a folder in its place) keeps what was there.
    const QString path = tempFile("d.direction");
    ASSERT_TRUE(QDir().mkpath(path + "/inside"));
    EXPECT_FALSE(saveLines(path, {10, 10}, someLines(3)));
    EXPECT_TRUE(QFileInfo(path + "/inside").isDir());
}

TEST(LineFiles, TheDialogsStartInTheUserDataFolder)
{
    Pelor::Test::coreApplication();
    const QString folder = linesFolder();
    EXPECT_FALSE(folder.isEmpty());
}

TEST(LineFiles, AFullDiskFailsTheSaveWhole)
{
    const QString dir = QString::fromStdString(Pelor::Test::makeTempDir("lines-full").string());
    const OutlineList lines = someLines(300);
    Pelor::Test::expectFullDiskWritesFailWhole(dir, QStringLiteral("lines.direction"), [&](const QString& path) {
        return saveLines(path, {640, 480}, lines);
    });
}

} // namespace
