// PNG metadata: the sections that LoadPlane and LoadMetaInfo write (size,
// resolution from pHYs or 72, file hint, missing profile, tIME date) and the
// resolution that Save takes from the job's "/STD" section, checked against
// the pHYs chunk parsed in the test and a per-metre reference in double.

#include "fileformat/png/FileFormatPNG.h"

#include "fileformat/core/FileSaveOptionsPNG.h"
#include "tests/common/TestApplication.h"
#include "tests/fileformat/PngTestSupport.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

namespace Png = Pelor::Test::Png;
using Pelor::ISize;
using Pelor::DataStorage::ChannelSet;
using Pelor::DataStorage::PixelPlane;
using Pelor::Document::MetaData;
using Pelor::Document::FileFormat::FileFormatPNG;
using Pelor::Document::FileFormat::FileSaveOptionsPNG;
using Pelor::Document::FileFormat::FileSaveOptionsPtr;

// A 3x2 RGB file with the extra chunks before IDAT.
QByteArray rgbFile(const QByteArray& extra)
{
    QByteArray rows;
    for (int y = 0; y < 2; ++y) {
        rows.append('\0');
        for (int x = 0; x < 9; ++x)
            rows.append(char(x * 20 + y));
    }
    return Png::file(3, 2, 8, 2, rows, extra);
}

QByteArray physChunk(uint32_t x, uint32_t y, int unit)
{
    return Png::chunk("pHYs", Png::u32(x) + Png::u32(y) + QByteArray(1, char(unit)));
}

QByteArray timeChunk()
{
    QByteArray data;
    data.append(char(2023 >> 8)).append(char(2023 & 0xFF));
    data.append(char(11)).append(char(30)).append(char(8)).append(char(9)).append(char(10));
    return Png::chunk("tIME", data);
}

QVariant value(const MetaData::ptr& md, const char* section, const char* name)
{
    const auto& s = md->GetSection(section);
    return s ? s->GetValue(name) : QVariant();
}

TEST(PngMetaData, LoadPlaneAndLoadMetaInfoWriteTheTable)
{
    Pelor::Test::coreApplication();
    struct Case {
        const char* name;
        QByteArray extra;
        double x, y;
        int unit; // 2 per inch, 1 none
        bool hasTime;
    };
    const Case cases[] = {
        {"no pHYs", QByteArray(), 72.0, 72.0, 2, false},
        {"pHYs per metre", physChunk(11811, 5906, 1) + timeChunk(), 11811 * 0.0254, 5906 * 0.0254, 2, true},
        // Unit 0: the pixels' aspect ratio, no size (Pillow's info["aspect"],
        // ImageMagick's "1 2 Undefined"), kept as no unit.
        {"pHYs without unit", physChunk(1, 2, 0), 1.0, 2.0, 1, false},
        {"pHYs zero", physChunk(0, 11811, 1), 72.0, 72.0, 2, false},
        {"pHYs zero without unit", physChunk(0, 2, 0), 72.0, 72.0, 2, false},
        {"pHYs of an unknown unit", physChunk(1, 2, 2), 72.0, 72.0, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray bytes = rgbFile(c.extra);
        for (bool full : {true, false}) {
            QBuffer buffer(&bytes);
            FileFormatPNG format;
            MetaData::ptr md(new MetaData);
            if (full) {
                PixelPlane plane;
                Pelor::CMM::cProfile::ptr_t profile;
                ASSERT_TRUE(format.LoadPlane(&buffer, plane, profile, md, nullptr, nullptr));
            } else {
                ASSERT_TRUE(format.LoadMetaInfo(&buffer, md));
            }
            EXPECT_DOUBLE_EQ(value(md, "/STD", "XResolution").toDouble(), c.x);
            EXPECT_DOUBLE_EQ(value(md, "/STD", "YResolution").toDouble(), c.y);
            EXPECT_EQ(value(md, "/STD", "ResolutionUnit").toInt(), c.unit);
            EXPECT_EQ(value(md, "/STD", "Width").toUInt(), 3u);
            EXPECT_EQ(value(md, "/STD", "Height").toUInt(), 2u);
            EXPECT_EQ(value(md, "/TMP/FileHints", "FileFormat").toString(), QStringLiteral("PNG"));
            // No iCCP, sRGB or cHRM: missing, but only a full load says so.
            EXPECT_EQ(value(md, "/TMP/FileHints", "MissingProfile").toBool(), full);
            const QVariant date = value(md, "/TMP/IFD0", "DateTime");
            EXPECT_EQ(date.isValid(), c.hasTime);
            if (c.hasTime) {
                EXPECT_EQ(date.toDateTime(), QDateTime(QDate(2023, 11, 30), QTime(8, 9, 10), Qt::LocalTime));
            }
        }
    }
}

TEST(PngMetaData, NullMetadataAndOtherFiles)
{
    Pelor::Test::coreApplication();
    QByteArray bytes = rgbFile(QByteArray());
    QBuffer buffer(&bytes);
    FileFormatPNG format;
    EXPECT_FALSE(format.LoadMetaInfo(&buffer, MetaData::ptr()));
    // A null metadata object is allowed for LoadPlane.
    PixelPlane plane;
    Pelor::CMM::cProfile::ptr_t profile;
    Pelor::Document::MetaData::ptr noMetadata;
    EXPECT_TRUE(format.LoadPlane(&buffer, plane, profile, noMetadata, nullptr, nullptr));

    QByteArray jpeg("\xFF\xD8\xFF\xE0\0\x10JFIF\0", 11);
    QBuffer other(&jpeg);
    MetaData::ptr md(new MetaData);
    EXPECT_FALSE(format.LoadMetaInfo(&other, md));
    EXPECT_EQ(format.m_error, QStringLiteral("Bad File Format (the file does not start with PNG's 8-byte signature)"));
    EXPECT_FALSE(md->HasSection("/STD"));
    // A truncated file fails without half-written sections being promised.
    QByteArray cut = bytes.left(20);
    QBuffer truncated(&cut);
    EXPECT_FALSE(format.LoadMetaInfo(&truncated, md));
}

// The pHYs values of a saved file, parsed here; {0, 0, -1} without one.
struct Phys {
    uint32_t x, y;
    int unit;
    QStringList warnings; // the save's
};
Phys savedPhys(const MetaData::ptr& md)
{
    FileFormatPNG format;
    const PixelPlane plane(ChannelSet(0x1C), -1, ISize(2, 1));
    FileSaveOptionsPtr options =
        format.CreateSaveOptions(2, -1, plane.size(), unsigned(format.Capabilities()), 0, QString());
    auto* job = dynamic_cast<FileSaveOptionsPNG*>(options.get());
    job->m_resolution = true;
    job->m_plane = plane;
    job->m_metadata = md;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    job->m_device = &buffer;
    if (!format.Save(options, nullptr))
        return {0, 0, -2, format.m_warnings};
    for (int at = 8; at + 12 <= bytes.size();) {
        const uint32_t length = qFromBigEndian<uint32_t>(bytes.constData() + at);
        if (bytes.mid(at + 4, 4) == "pHYs" && length == 9)
            return {qFromBigEndian<uint32_t>(bytes.constData() + at + 8),
                    qFromBigEndian<uint32_t>(bytes.constData() + at + 12), bytes.at(at + 16), format.m_warnings};
        at += 12 + int(length);
    }
    return {0, 0, -1, format.m_warnings};
}

TEST(PngMetaData, SaveTakesTheResolutionFromTheStandardSection)
{
    Pelor::Test::coreApplication();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const uint32_t screen = uint32_t(std::round(72 / 0.0254)); // the default setting, 2835
    struct Case {
        const char* name;
        QVariant x, y, unit; // invalid: the key is not set
        uint32_t wantX, wantY;
        int wantUnit = 1; // the chunk's: 1 per metre, 0 an aspect ratio
        bool told = false; // the save names the resolution as not kept
    };
    const Case cases[] = {
        {"300 dpi", 300.0, 300.0, 2, uint32_t(std::round(300 / 0.0254)), uint32_t(std::round(300 / 0.0254))},
        {"per centimetre", 118.11, 50.0, 3, 11811, 5000},
        // No unit (tifffile's 1 x 1, a JFIF density of unit 0): the aspect
        // ratio in the chunk's unit 0, not 1 or 2 per centimetre.
        {"no unit", 10.0, 20.0, 1, 10, 20, 0},
        {"no unit, one to one", 1.0, 1.0, 1, 1, 1, 0},
        // Not whole: the larger is a million, the other its share, rounded.
        {"no unit, not whole", 1.5, 3.0, 1, 500000, 1000000, 0},
        {"no unit, a million to one and more", 1e7, 1.0, 1, 1000000, 1, 0},
        {"unknown unit", 10.0, 20.0, 4, screen, screen},
        {"unequal per inch", 96.0, 200.0, 2, uint32_t(std::round(96 / 0.0254)), uint32_t(std::round(200 / 0.0254))},
        {"unit missing", 300.0, 300.0, QVariant(), screen, screen},
        {"no YResolution", 300.0, QVariant(), 2, screen, screen},
        {"NaN", nan, 300.0, 2, screen, screen},
        {"negative", -300.0, 300.0, 2, screen, screen},
        // PNG's four-byte numbers end at 2^31 - 1 (pngcheck and libpng read
        // larger ones, the format does not allow them): the largest, told.
        {"huge saturates", 1e300, 1e300, 2, 0x7FFFFFFFu, 0x7FFFFFFFu, 1, true},
        {"past the largest per centimetre", 21474836.48, 300.0, 3, 0x7FFFFFFFu, 30000, 1, true},
        {"the largest per centimetre", 21474836.47, 300.0, 3, 0x7FFFFFFFu, 30000},
        {"past the largest per inch", 54546085.0, 54546085.0, 2, 0x7FFFFFFFu, 0x7FFFFFFFu, 1, true},
        {"below the largest per inch", 54546084.0, 54546084.0, 2, 2147483622u, 2147483622u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MetaData::ptr md(new MetaData);
        auto& std = md->GetSectionRW("/STD");
        if (c.x.isValid())
            std->SetValue("XResolution", c.x);
        if (c.y.isValid())
            std->SetValue("YResolution", c.y);
        if (c.unit.isValid())
            std->SetValue("ResolutionUnit", c.unit);
        const Phys phys = savedPhys(md);
        EXPECT_EQ(phys.x, c.wantX);
        EXPECT_EQ(phys.y, c.wantY);
        EXPECT_EQ(phys.unit, c.wantUnit);
        EXPECT_EQ(phys.warnings.filter(QStringLiteral("past the largest a PNG holds")).size(), c.told ? 1 : 0)
            << phys.warnings.join('\n').toStdString();
    }
    // Without metadata: the screen setting.
    const Phys none = savedPhys(MetaData::ptr());
    EXPECT_EQ(none.x, screen);
    EXPECT_EQ(none.unit, 1);
}

TEST(PngMetaData, ResolutionSurvivesARoundTrip)
{
    Pelor::Test::coreApplication();
    MetaData::ptr md(new MetaData);
    md->GetSectionRW("/STD")->SetValue("XResolution", 300.0);
    md->GetSectionRW("/STD")->SetValue("YResolution", 150.0);
    md->GetSectionRW("/STD")->SetValue("ResolutionUnit", 2);
    FileFormatPNG format;
    const PixelPlane plane(ChannelSet(0x1C), -1, ISize(4, 3));
    FileSaveOptionsPtr options =
        format.CreateSaveOptions(2, -1, plane.size(), unsigned(format.Capabilities()), 0, QString());
    auto* job = dynamic_cast<FileSaveOptionsPNG*>(options.get());
    job->m_resolution = true;
    format.SetPlaneForSave(options, plane, {}, md);
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    job->m_device = &out;
    ASSERT_TRUE(format.Save(options, nullptr));
    out.close();
    MetaData::ptr back(new MetaData);
    QBuffer in(&bytes);
    ASSERT_TRUE(format.LoadMetaInfo(&in, back));
    // pHYs keeps whole pixels per metre: within half a pixel per metre.
    EXPECT_NEAR(value(back, "/STD", "XResolution").toDouble(), 300.0, 0.5 * 0.0254);
    EXPECT_NEAR(value(back, "/STD", "YResolution").toDouble(), 150.0, 0.5 * 0.0254);
    EXPECT_EQ(value(back, "/STD", "Width").toUInt(), 4u);
    // Save writes no time (two saves give the same bytes): no tIME date.
    EXPECT_FALSE(value(back, "/TMP/IFD0", "DateTime").toDateTime().isValid());
}


TEST(PngMetaData, ImageMagickReadsTheSavedResolution)
{
    Pelor::Test::coreApplication();
    if (QStandardPaths::findExecutable(QStringLiteral("identify")).isEmpty())
        GTEST_SKIP() << "ImageMagick is not installed";
    MetaData::ptr md(new MetaData);
    md->GetSectionRW("/STD")->SetValue("XResolution", 118.11);
    md->GetSectionRW("/STD")->SetValue("YResolution", 50.0);
    md->GetSectionRW("/STD")->SetValue("ResolutionUnit", 3);
    FileFormatPNG format;
    const PixelPlane plane(ChannelSet(0x1C), -1, ISize(2, 2));
    FileSaveOptionsPtr options =
        format.CreateSaveOptions(2, -1, plane.size(), unsigned(format.Capabilities()), 0, QString());
    auto* job = dynamic_cast<FileSaveOptionsPNG*>(options.get());
    job->m_resolution = true;
    format.SetPlaneForSave(options, plane, {}, md);
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("saved.png")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    job->m_device = &file;
    ASSERT_TRUE(format.Save(options, nullptr));
    file.close();
    QProcess identify;
    identify.start(QStringLiteral("identify"),
                   {QStringLiteral("-units"), QStringLiteral("PixelsPerCentimeter"), QStringLiteral("-format"),
                    QStringLiteral("%x %y"), file.fileName()});
    ASSERT_TRUE(identify.waitForFinished(30000));
    // 11811 and 5000 pixels per metre.
    const QStringList values = QString::fromUtf8(identify.readAllStandardOutput()).split(u' ');
    ASSERT_EQ(values.size(), 2);
    EXPECT_NEAR(values[0].toDouble(), 118.11, 1e-6);
    EXPECT_NEAR(values[1].toDouble(), 50.0, 1e-6);
}

// What the reader passes over that no damage is, noted one line each: the
// text chunks (tEXt, zTXt, iTXt, among them the zTXt "Raw profile type exif"
// in which ImageMagick writes EXIF data and the iTXt of an XMP packet), the
// eXIf chunk and an animation's acTL chunk. Before, the eXIf data and the
// frames were lost without a word where the text chunks were told, and the
// text chunks were all named in one line, however many. exiftool
// is the oracle that each field stands in the file read and in none of our
// save.
TEST(PngMetaData, WhatNoReaderTakesIsNoted)
{
    Pelor::Test::coreApplication();
    const QByteArray exif("MM\0*\0\0\0\x08\0\x01\x01\x0f\0\x02\0\0\0\x04" "Abc\0\0\0\0\0", 26);
    const QByteArray rawProfile = "\nexif\n" + QByteArray::number(exif.size()).rightJustified(8, ' ') + "\n" +
                                  exif.toHex() + "\n";
    const QByteArray xmp("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
                         "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
                         "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:creator><rdf:Seq><rdf:li>Ann</rdf:li>"
                         "</rdf:Seq></dc:creator></rdf:Description></rdf:RDF></x:xmpmeta>");
    struct Case {
        const char* what;
        QByteArray chunk;
        QString note;
        const char* exiftool; // the field exiftool reads in the file
    };
    // Ten text chunks and two eXIf: the first eight texts by name, the rest
    // counted; the EXIF data told once.
    QByteArray tenTexts = Png::chunk("tEXt", QByteArray("Author\0Jo", 9));
    QStringList named = {QStringLiteral("tEXt \"Author\"")};
    for (int k = 1; k < 10; ++k) {
        tenTexts += Png::chunk("tEXt", "K" + QByteArray::number(k) + QByteArray("\0v", 2));
        if (k < 8)
            named << QStringLiteral("tEXt \"K%1\"").arg(k);
    }
    const Case cases[] = {
        {"ten tEXt and two eXIf", tenTexts + Png::chunk("eXIf", exif) + Png::chunk("eXIf", exif),
         QStringLiteral("the eXIf chunk (EXIF data of 26 bytes) is not kept: the PNG reader takes no EXIF data\n"
                        "the text chunks %1 and 2 others are not kept: the PNG reader takes no text chunks")
             .arg(named.join(QStringLiteral(", "))),
         "Author: Jo"},
        {"tEXt", Png::chunk("tEXt", QByteArray("Author\0Jo", 9)),
         QStringLiteral("the text chunk tEXt \"Author\" is not kept: the PNG reader takes no text chunks"),
         "Author: Jo"},
        {"zTXt of EXIF as ImageMagick writes it",
         Png::chunk("zTXt", QByteArray("Raw profile type exif\0\0", 23) + Png::deflated(rawProfile)),
         QStringLiteral("the text chunk zTXt \"Raw profile type exif\" is not kept: the PNG reader takes no text "
                        "chunks"),
         "Make: Abc"},
        {"iTXt of XMP", Png::chunk("iTXt", QByteArray("XML:com.adobe.xmp\0\0\0\0\0", 22) + xmp),
         QStringLiteral("the text chunk iTXt \"XML:com.adobe.xmp\" is not kept: the PNG reader takes no text chunks"),
         "Creator: Ann"},
        {"eXIf", Png::chunk("eXIf", exif),
         QStringLiteral("the eXIf chunk (EXIF data of 26 bytes) is not kept: the PNG reader takes no EXIF data"),
         "Make: Abc"},
        {"acTL", Png::chunk("acTL", Png::u32(2) + Png::u32(0)),
         QStringLiteral("the animation of the acTL chunk (2 frames) is not kept: the picture of the image data is "
                        "read alone"),
         "AnimationFrames: 2"},
    };
    const bool withExiftool = !QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty();
    const auto exiftool = [](const QString& path) {
        QProcess run;
        run.start(QStringLiteral("exiftool"), {QStringLiteral("-s"), QStringLiteral("-s"), path});
        run.waitForFinished(30000);
        return run.readAllStandardOutput();
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray bytes = rgbFile(c.chunk);
        QBuffer buffer(&bytes);
        FileFormatPNG format;
        PixelPlane plane;
        Pelor::CMM::cProfile::ptr_t profile;
        MetaData::ptr md(new MetaData);
        ASSERT_TRUE(format.LoadPlane(&buffer, plane, profile, md, nullptr, nullptr));
        EXPECT_EQ(format.m_notes.join(QLatin1Char('\n')).toStdString(), c.note.toStdString());
        EXPECT_TRUE(format.m_warnings.isEmpty()) << format.m_warnings.join(QLatin1Char('\n')).toStdString();
        if (!withExiftool)
            continue;
        const QString read = dir.filePath(QStringLiteral("read.png"));
        QFile in(read);
        ASSERT_TRUE(in.open(QIODevice::WriteOnly));
        in.write(bytes);
        in.close();
        EXPECT_TRUE(exiftool(read).contains(c.exiftool)) << exiftool(read).toStdString();
        FileSaveOptionsPtr options =
            format.CreateSaveOptions(2, -1, plane.size(), unsigned(format.Capabilities()), 0, QString());
        format.SetPlaneForSave(options, plane, {}, md);
        QFile out(dir.filePath(QStringLiteral("saved.png")));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        dynamic_cast<FileSaveOptionsPNG*>(options.get())->m_device = &out;
        ASSERT_TRUE(format.Save(options, nullptr));
        out.close();
        EXPECT_FALSE(exiftool(out.fileName()).contains(c.exiftool)) << "the note says it is not kept";
    }
    if (!withExiftool)
        GTEST_SKIP() << "exiftool is needed to read the fields";
}

} // namespace
