// JPEG metadata, read and written. Read: the comment, Exif, IPTC and XMP segments of a file
// become "/TMP/TEXT", "/TMP/IFD0", "/EXIF", "/IPTC" and "/XMP"; "/STD" gets
// the size, the resolution (Exif when complete and valid, else JFIF or the
// setting, for LoadPlane and LoadMetaInfo alike) and the trimmed
// maker, model, author and copyright; "/TMP/FileHints" the format name and
// the missing profile. The Exif blocks are written here with their own
// big-endian TIFF writer. Written: the segments of a save are walked here
// (order, JFIF density) and read back through the reader (round trip).

#include "fileformat/jpeg/FileFormatJpeg.h"

#include "document/core/MetaData.h"
#include "fileformat/core/FileSaveOptionsJpeg.h"
#include "fileformat/metadata/MetadataFields.h"
#include "fileformat/metadata/MetadataNodes.h"
#include "cmm/profile/BuiltinProfiles.h"
#include "cmm/profile/Profile.h"
#include "cmm/profile/ProfileMatch.h"
#include "tests/common/TestApplication.h"
#include "tests/common/TestSupport.h"
#include "tests/common/WorkMeasures.h"
#include "tests/fileformat/JpegTestSupport.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <vector>

namespace {

using namespace Pelor::Document::FileFormat;
using Pelor::CMM::cProfile;
using Pelor::DataStorage::PixelPlane;
using Pelor::Document::MetaData;
using Pelor::Document::metaDataWork;
namespace J = Pelor::Test::Jpeg;

QByteArray be16(uint16_t v)
{
    QByteArray b(2, '\0');
    qToBigEndian(v, b.data());
    return b;
}
QByteArray be32(uint32_t v)
{
    QByteArray b(4, '\0');
    qToBigEndian(v, b.data());
    return b;
}

struct Tag {
    uint16_t tag;
    uint16_t type; // 2 ASCII, 3 SHORT, 5 RATIONAL
    QByteArray text; // ASCII
    uint32_t a = 0, b = 1; // SHORT value, or RATIONAL a/b
};

// "Exif\0\0" and a big-endian TIFF block with one directory of the tags
// (in ascending tag order); longer values follow the directory.
QByteArray exifPayload(const std::vector<Tag>& tags)
{
    const uint32_t dirSize = 2 + 12 * uint32_t(tags.size()) + 4;
    QByteArray dir = be16(uint16_t(tags.size()));
    QByteArray data;
    for (const Tag& t : tags) {
        dir += be16(t.tag) + be16(t.type);
        QByteArray value;
        uint32_t count = 1;
        if (t.type == 2) {
            value = t.text + '\0';
            count = uint32_t(value.size());
        } else if (t.type == 3) {
            value = be16(uint16_t(t.a)) + be16(0);
        } else {
            value = be32(t.a) + be32(t.b);
        }
        dir += be32(count);
        if (value.size() <= 4) {
            dir += value.leftJustified(4, '\0');
        } else {
            dir += be32(8 + dirSize + uint32_t(data.size()));
            data += value;
            if (data.size() % 2)
                data += '\0';
        }
    }
    dir += be32(0);
    return QByteArray("Exif\0\0MM\0*", 10) + be32(8) + dir + data;
}

QByteArray segment(int marker, const QByteArray& payload)
{
    QByteArray s(2, '\0');
    s[0] = char(0xFF);
    s[1] = char(marker);
    return s + be16(uint16_t(payload.size() + 2)) + payload;
}

// The 37x23 fixture (JFIF unit, densities set here) with the segments after
// its JFIF segment.
QByteArray jpegWith(const QByteArray& segments, uint8_t unit = 1, uint16_t density = 300)
{
    QByteArray base = J::readFile(J::fixturePath("rgb-37x23.jpg"));
    base[13] = char(unit);
    qToBigEndian(density, base.data() + 14);
    qToBigEndian(density, base.data() + 16);
    const int app0End = 4 + qFromBigEndian<uint16_t>(base.constData() + 4);
    return base.left(app0End) + segments + base.mid(app0End);
}

QVariant value(const MetaData::ptr& md, const char* section, const char* name)
{
    const auto& s = md->GetSection(section);
    return s ? s->GetValue(name) : QVariant();
}

MetaData::ptr loadPlaneMetadata(QByteArray bytes, cProfile::ptr_t* profileOut = nullptr)
{
    QBuffer buffer(&bytes);
    FileFormatJpeg format;
    PixelPlane plane;
    cProfile::ptr_t profile;
    MetaData::ptr md(new MetaData);
    EXPECT_TRUE(format.LoadPlane(&buffer, plane, profile, md, nullptr, nullptr)) << format.m_error.toStdString();
    if (profileOut)
        *profileOut = profile;
    return md;
}

const std::vector<Tag> kFullTags = {
    {0x010F, 2, "  Canon  "}, {0x0110, 2, "X1"}, {0x0112, 3, {}, 1}, {0x011A, 5, {}, 600, 2},
    {0x011B, 5, {}, 400, 2}, {0x0128, 3, {}, 2}, {0x013B, 2, "Ann\t"}, {0x8298, 2, "(c) Ann"},
};

TEST(JpegMetaData, SegmentsBecomeSections)
{
    Pelor::Test::coreApplication();
    const QByteArray xmpId("http://ns.adobe.com/xap/1.0/\0", 29);
    const QByteArray bytes = jpegWith(segment(0xE1, exifPayload(kFullTags)) + segment(0xFE, "first") +
                                      segment(0xFE, "second") + segment(0xE1, xmpId + "<x:xmpmeta>p</x:xmpmeta>"));
    const MetaData::ptr md = loadPlaneMetadata(bytes);
    EXPECT_EQ(value(md, "/TMP/FileHints", "FileFormat").toString(), QStringLiteral("JPEG"));
    EXPECT_TRUE(value(md, "/TMP/FileHints", "MissingProfile").toBool());
    EXPECT_EQ(value(md, "/STD", "Width").toUInt(), 37u);
    EXPECT_EQ(value(md, "/STD", "Height").toUInt(), 23u);
    // Exif resolution wins over the JFIF density.
    EXPECT_DOUBLE_EQ(value(md, "/STD", "XResolution").toDouble(), 300.0);
    EXPECT_DOUBLE_EQ(value(md, "/STD", "YResolution").toDouble(), 200.0);
    EXPECT_EQ(value(md, "/STD", "ResolutionUnit").toUInt(), 2u);
    EXPECT_EQ(value(md, "/STD", "Make").toString(), QStringLiteral("Canon"));
    EXPECT_EQ(value(md, "/STD", "Model").toString(), QStringLiteral("X1"));
    EXPECT_EQ(value(md, "/STD", "Author").toString(), QStringLiteral("Ann"));
    EXPECT_EQ(value(md, "/STD", "Copyright").toString(), QStringLiteral("(c) Ann"));
    EXPECT_EQ(value(md, "/TMP/TEXT", "0").toString(), QStringLiteral("first"));
    EXPECT_EQ(value(md, "/TMP/TEXT", "1").toString(), QStringLiteral("second"));
    EXPECT_EQ(value(md, "/XMP", "XMLPacket").toByteArray(), QByteArray("<x:xmpmeta>p</x:xmpmeta>"));
    EXPECT_TRUE(md->HasSection("/TMP/IFD0"));

    // The same through LoadMetaInfo: no profile hint.
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    FileFormatJpeg format;
    MetaData::ptr info(new MetaData);
    ASSERT_TRUE(format.LoadMetaInfo(&buffer, info));
    EXPECT_EQ(value(info, "/STD", "Make").toString(), QStringLiteral("Canon"));
    EXPECT_FALSE(value(info, "/TMP/FileHints", "MissingProfile").isValid());
}

// A file of a few hundred kilobytes with 100,000 comment segments: every
// comment reaches "/TMP/TEXT" under its number, in order, and the names the
// load looks at grow linearly with the comments (each comment used to be
// compared with every one before it, twice: 45 s).
TEST(JpegMetaData, AHundredThousandCommentsLoadInLinearTime)
{
    Pelor::Test::coreApplication();
    auto measure = [](int count) {
        QByteArray comments;
        comments.reserve(count * 12);
        for (int k = 0; k < count; ++k)
            comments += segment(0xFE, "c" + QByteArray::number(k));
        const QByteArray bytes = jpegWith(comments);
        MetaData::ptr md;
        const uint64_t work = Pelor::Test::countedWork({&metaDataWork, &metadataNodeWork},
                                                       [&] { md = loadPlaneMetadata(bytes); });
        const auto& text = md ? md->GetSection("/TMP/TEXT") : nullptr;
        EXPECT_TRUE(text);
        if (!text || text->Values().size() != size_t(count)) {
            ADD_FAILURE() << "the comments of " << count << " segments";
            return work;
        }
        for (int k : {0, 1, count / 2, count - 1}) {
            EXPECT_EQ(text->Values()[size_t(k)].name, QByteArray::number(k));
            EXPECT_EQ(value(md, "/TMP/TEXT", QByteArray::number(k).constData()).toString(), QStringLiteral("c%1").arg(k));
        }
        return work;
    };
    EXPECT_TRUE(Pelor::Test::WorkGrowsLinearly(measure, Pelor::Test::kSanitized ? 30000 : 100000));
}

TEST(JpegMetaData, ResolutionSources)
{
    Pelor::Test::coreApplication();
    struct Case {
        const char* name;
        QByteArray segments;
        uint8_t jfifUnit;
        double loadDpi;
        unsigned loadUnit;
        bool infoFinds;
        double infoDpi;
        unsigned infoUnit;
        uint16_t density = 50; // the JFIF density's, across and down
    };
    const std::vector<Tag> unit1 = {{0x011A, 5, {}, 600, 2}, {0x011B, 5, {}, 600, 2}, {0x0128, 3, {}, 1}};
    const std::vector<Tag> zeroX = {{0x011A, 5, {}, 0, 1}, {0x011B, 5, {}, 600, 2}, {0x0128, 3, {}, 2}};
    const std::vector<Tag> noUnit = {{0x011A, 5, {}, 600, 2}, {0x011B, 5, {}, 600, 2}};
    const std::vector<Tag> perCm = {{0x011A, 5, {}, 40, 1}, {0x011B, 5, {}, 40, 1}, {0x0128, 3, {}, 3}};
    const Case cases[] = {
        // LoadMetaInfo reads the JFIF density too (it told 72 per inch
        // for 50 per centimetre).
        {"JFIF per cm", segment(0xFE, "c"), 2, 50, 3, true, 50, 3},
        // Unit 0: an aspect ratio without a size, kept as no unit.
        {"JFIF of no unit", segment(0xFE, "c"), 0, 50, 1, true, 50, 1},
        {"no metadata segment", QByteArray(), 1, 50, 2, false, 0, 0},
        // Exif of no unit says less than a JFIF density, and more than none
        // (exiftool's and ImageMagick's "Undefined").
        {"Exif unit 1 keeps the JFIF density", segment(0xE1, exifPayload(unit1)), 1, 50, 2, true, 50, 2},
        {"Exif unit 1 without a JFIF density", segment(0xE1, exifPayload(unit1)), 0, 300, 1, true, 300, 1, 0},
        {"Exif zero resolution is ignored", segment(0xE1, exifPayload(zeroX)), 1, 50, 2, true, 50, 2},
        {"Exif without unit is ignored", segment(0xE1, exifPayload(noUnit)), 1, 50, 2, true, 50, 2},
        {"Exif per cm", segment(0xE1, exifPayload(perCm)), 1, 40, 3, true, 40, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = jpegWith(c.segments, c.jfifUnit, c.density);
        const MetaData::ptr md = loadPlaneMetadata(bytes);
        EXPECT_DOUBLE_EQ(value(md, "/STD", "XResolution").toDouble(), c.loadDpi);
        EXPECT_EQ(value(md, "/STD", "ResolutionUnit").toUInt(), c.loadUnit);
        QByteArray copy = bytes;
        QBuffer buffer(&copy);
        FileFormatJpeg format;
        MetaData::ptr info(new MetaData);
        info->GetSectionRW("/KEEP")->SetValue("mark", 1);
        EXPECT_EQ(format.LoadMetaInfo(&buffer, info), c.infoFinds);
        if (c.infoFinds) {
            EXPECT_DOUBLE_EQ(value(info, "/STD", "XResolution").toDouble(), c.infoDpi);
            EXPECT_EQ(value(info, "/STD", "ResolutionUnit").toUInt(), c.infoUnit);
        } else {
            EXPECT_FALSE(info->HasSection("/STD"));
        }
        EXPECT_EQ(value(info, "/KEEP", "mark").toInt(), 1);
    }
}

TEST(JpegMetaData, DamagedExifKeepsTheLoadAndNullMetadataIsRefused)
{
    Pelor::Test::coreApplication();
    // A directory count far beyond the block, and offsets past its end.
    QByteArray damaged = exifPayload(kFullTags);
    qToBigEndian<uint16_t>(0xFFFF, damaged.data() + 14);
    const MetaData::ptr md = loadPlaneMetadata(jpegWith(segment(0xE1, damaged)));
    EXPECT_EQ(value(md, "/STD", "Width").toUInt(), 37u);
    QByteArray outside = QByteArray("Exif\0\0MM\0*", 10) + be32(0x7FFFFFF0);
    loadPlaneMetadata(jpegWith(segment(0xE1, outside)));

    QByteArray bytes = jpegWith(segment(0xFE, "c"));
    QBuffer buffer(&bytes);
    FileFormatJpeg format;
    EXPECT_FALSE(format.LoadMetaInfo(&buffer, MetaData::ptr()));
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QBuffer other(&png);
    MetaData::ptr info(new MetaData);
    EXPECT_FALSE(format.LoadMetaInfo(&other, info));
    EXPECT_FALSE(info->HasSection("/STD"));
}


// The forms of the Exif segment: the identifier's second zero byte or
// another byte in its place, a block continued over two or three segments
// (the later ones without a TIFF header of their own), and a second whole
// block, which replaces the first. exiftool's reading of each source's
// Make and Model is the expected value. Before, a continued block was
// replaced by its last piece: the Exif data were lost.
TEST(JpegMetaData, EveryFormOfTheExifSegmentIsRead)
{
    Pelor::Test::coreApplication();
    if (QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty())
        GTEST_SKIP() << "exiftool is not installed";
    const QByteArray whole = exifPayload(kFullTags);
    const QByteArray block = whole.mid(6);
    const auto continued = [&](std::vector<int> cuts) {
        QByteArray segments;
        int from = 0;
        cuts.push_back(block.size());
        for (int cut : cuts) {
            segments += segment(0xE1, QByteArray("Exif\0\0", 6) + block.mid(from, cut - from));
            from = cut;
        }
        return segments;
    };
    const std::vector<Tag> otherTags = {{0x010F, 2, "Other"}, {0x0110, 2, "Y2"}};
    const std::vector<std::pair<const char*, QByteArray>> rows = {
        {"one segment", segment(0xE1, whole)},
        {"another byte for the second zero", segment(0xE1, QByteArray("Exif\0\xFF", 6) + block)},
        {"continued in a second segment", continued({40})},
        {"continued over three segments", continued({20, 90})},
        {"a second whole block", segment(0xE1, exifPayload(otherTags)) + segment(0xE1, whole)},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QStringList paths;
    std::vector<MetaData::ptr> read;
    for (const auto& [what, segments] : rows) {
        const QByteArray bytes = jpegWith(segments);
        read.push_back(loadPlaneMetadata(bytes));
        paths << dir.filePath(QStringLiteral("%1.jpg").arg(paths.size()));
        ASSERT_TRUE(J::writeFile(paths.back(), bytes)) << what;
    }
    const auto readings = J::exiftoolReadings({QStringLiteral("-IFD0:Make"), QStringLiteral("-IFD0:Model")}, paths);
    ASSERT_EQ(readings.size(), rows.size());
    for (const auto& [path, reading] : readings) {
        const int k = paths.indexOf(path);
        ASSERT_GE(k, 0);
        // exiftool keeps the texts' spaces; the summary trims them.
        EXPECT_EQ(value(read[size_t(k)], "/STD", "Make").toString(),
                  reading.value(QStringLiteral("Make")).toString().trimmed())
            << rows[size_t(k)].first;
        EXPECT_EQ(value(read[size_t(k)], "/STD", "Model").toString(), reading.value(QStringLiteral("Model")).toString())
            << rows[size_t(k)].first;
        EXPECT_FALSE(reading.value(QStringLiteral("Make")).toString().isEmpty()) << rows[size_t(k)].first;
    }
}

// ---- saving ----

struct Segment {
    int marker;
    QByteArray payload;
};

// The segments from SOI up to SOS, walked here.
std::vector<Segment> segmentsOf(const QByteArray& file)
{
    std::vector<Segment> out;
    for (int at = 2; at + 4 <= file.size();) {
        if (uchar(file[at]) != 0xFF)
            break;
        const int marker = uchar(file[at + 1]);
        if (marker == 0xDA)
            break;
        const int length = qFromBigEndian<uint16_t>(file.constData() + at + 2);
        out.push_back({marker, file.mid(at + 4, length - 2)});
        at += 2 + length;
    }
    return out;
}

// The saved bytes; a save that fails with an error text sets `failed` when
// given (and is a test failure otherwise).
QByteArray saveJpeg(const MetaData::ptr& md, bool exifOn, bool* failed = nullptr, Pelor::ISize size = {40, 30},
                    const Pelor::CMM::cProfile::ptr_t& profile = {}, bool profileOn = true)
{
    FileFormatJpeg format;
    PixelPlane plane(Pelor::DataStorage::ChannelSet(0x1C), -1, size);
    plane.setProfile(profile);
    FileSaveOptionsPtr options =
        format.CreateSaveOptions(2, -1, plane.size(), unsigned(format.Capabilities()), 0, QString());
    auto* job = dynamic_cast<FileSaveOptionsJpeg*>(options.get());
    job->SetUsedExif(exifOn);
    job->SetUsedProfile(profileOn);
    job->m_colorSpace = 2;
    job->m_quality = 80;
    format.SetPlaneForSave(options, plane, {}, md);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    job->m_device = &buffer;
    const bool saved = format.Save(options, nullptr);
    if (failed)
        *failed = !saved && !format.m_error.isEmpty();
    else
        EXPECT_TRUE(saved) << format.m_error.toStdString();
    return bytes;
}

MetaData::ptr sampleMetadata()
{
    MetaData::ptr md(new MetaData);
    auto& std = md->GetSectionRW("/STD");
    std->SetValue("XResolution", 300.0);
    std->SetValue("YResolution", 150.0);
    std->SetValue("ResolutionUnit", 2);
    std->SetValue("Make", QStringLiteral("Canon"));
    std->SetValue("Author", QStringLiteral("Ann"));
    std->SetValue("CreationDate", QDateTime(QDate(2021, 3, 4), QTime(5, 6, 7)));
    md->GetSectionRW("/XMP")->SetValue("XMLPacket", QStringLiteral("<x:xmpmeta xmlns:x='adobe:ns:meta/'>p</x:xmpmeta>"));
    md->GetSectionRW("/IPTC")->SetValue("Keywords", QStringLiteral("tree"));
    return md;
}

// An ICC profile in the Exif block's first directory (InterColorProfile,
// tag 34675), in the fixtures of tests/data/colour made by Pillow (see its
// README): exiftool reads it (its ICC_Profile), ImageMagick and Pillow pass
// it over. Without APP2 chunks the load takes it, as exiftool does; beside
// APP2 chunks the APP2 profile is the picture's, as exiftool's and
// ImageMagick's ICC profile is; one that is no profile is told and the
// picture read without one. Before, the first was lost without a word.
TEST(JpegMetaData, AnExifBlocksProfileIsReadWhereNoApp2ProfileIs)
{
    Pelor::Test::coreApplication();
    if (QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty())
        GTEST_SKIP() << "exiftool is not installed";
    const struct {
        const char* file;
        const char* description; // exiftool's ICC_Profile, empty for bytes that are none
    } rows[] = {
        {"jpeg-exif-icc-only.jpg", "Compatible with Adobe RGB (1998)"},
        {"jpeg-exif-icc-and-app2.jpg", "Linear Rec709 primaries (gamma 1.0) test"},
        {"jpeg-exif-icc-damaged.jpg", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file);
        const QString path =
            QString::fromStdString(Pelor::Test::dataFile(std::string("colour/") + row.file).string());
        QProcess exiftool;
        exiftool.start(QStringLiteral("exiftool"), {QStringLiteral("-icc_profile"), QStringLiteral("-b"), path});
        ASSERT_TRUE(exiftool.waitForFinished(30000));
        const QByteArray judged = exiftool.readAllStandardOutput();
        cProfile::ptr_t expected;
        if (*row.description) {
            expected = new cProfile;
            ASSERT_TRUE(expected->LoadFromMemory(judged.constData(), judged.size()));
            ASSERT_EQ(expected->DisplayName().toStdString(), row.description);
        } else {
            // exiftool finds no profile in the bytes ("Bad length ICC_Profile").
            QProcess warning;
            warning.start(QStringLiteral("exiftool"), {QStringLiteral("-warning"), path});
            ASSERT_TRUE(warning.waitForFinished(30000));
            ASSERT_TRUE(warning.readAllStandardOutput().contains("ICC_Profile"));
        }
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QByteArray bytes = file.readAll();
        QBuffer buffer(&bytes);
        FileFormatJpeg format;
        PixelPlane plane;
        cProfile::ptr_t profile;
        MetaData::ptr md(new MetaData);
        ASSERT_TRUE(format.LoadPlane(&buffer, plane, profile, md, nullptr, nullptr)) << format.m_error.toStdString();
        if (expected) {
            ASSERT_TRUE(profile);
            EXPECT_TRUE(Pelor::CMM::SameProfile(profile.get(), expected.get())) << profile->DisplayName().toStdString();
            EXPECT_TRUE(format.m_warnings.isEmpty()) << format.m_warnings.join(QLatin1Char('\n')).toStdString();
        } else {
            ASSERT_EQ(format.m_warnings.size(), 1);
            EXPECT_TRUE(format.m_warnings[0].contains(QLatin1String("the picture is read as one without a profile")))
                << format.m_warnings[0].toStdString();
        }
    }
}

TEST(JpegMetaDataSave, SegmentsInOrderAndRoundTrip)
{
    Pelor::Test::coreApplication();
    const QByteArray file = saveJpeg(sampleMetadata(), true);
    const std::vector<Segment> segments = segmentsOf(file);
    std::vector<int> markers;
    for (const Segment& s : segments)
        if (s.marker >= 0xE0 && s.marker <= 0xEF)
            markers.push_back(s.marker);
    EXPECT_EQ(markers, (std::vector<int>{0xE0, 0xEE, 0xE1, 0xE1, 0xED, 0xE2}));
    // The profile left out: no ICC segment, the others as they were.
    std::vector<int> withoutProfile;
    for (const Segment& s : segmentsOf(saveJpeg(sampleMetadata(), true, nullptr, {40, 30}, {}, false)))
        if (s.marker >= 0xE0 && s.marker <= 0xEF)
            withoutProfile.push_back(s.marker);
    EXPECT_EQ(withoutProfile, (std::vector<int>{0xE0, 0xEE, 0xE1, 0xE1, 0xED}));
    ASSERT_GE(segments.size(), 5u);
    // JFIF: unit 1, 300 x 150.
    EXPECT_EQ(segments[0].payload.at(7), 1);
    EXPECT_EQ(qFromBigEndian<uint16_t>(segments[0].payload.constData() + 8), 300);
    EXPECT_EQ(qFromBigEndian<uint16_t>(segments[0].payload.constData() + 10), 150);
    EXPECT_TRUE(segments[2].payload.startsWith(QByteArray("Exif\0\0MM\0*", 10)));
    EXPECT_EQ(segments[3].payload,
              QByteArray("http://ns.adobe.com/xap/1.0/\0<x:xmpmeta xmlns:x='adobe:ns:meta/'>p</x:xmpmeta>", 78));
    EXPECT_TRUE(segments[4].payload.startsWith(QByteArray("Photoshop 3.0\0" "8BIM\x04\x04\0\0", 22)));

    const MetaData::ptr back = loadPlaneMetadata(file);
    EXPECT_EQ(value(back, "/STD", "Make").toString(), QStringLiteral("Canon"));
    EXPECT_EQ(value(back, "/STD", "Author").toString(), QStringLiteral("Ann"));
    EXPECT_DOUBLE_EQ(value(back, "/STD", "XResolution").toDouble(), 300.0);
    EXPECT_DOUBLE_EQ(value(back, "/STD", "YResolution").toDouble(), 150.0);
    EXPECT_EQ(value(back, "/EXIF", "PixelXDimension").toUInt(), 40u);
    EXPECT_EQ(value(back, "/EXIF", "PixelYDimension").toUInt(), 30u);
    EXPECT_EQ(value(back, "/EXIF", "ColorSpace").toUInt(), 1u); // no profile, RGB
    EXPECT_EQ(value(back, "/XMP", "XMLPacket").toByteArray(),
              QByteArray("<x:xmpmeta xmlns:x='adobe:ns:meta/'>p</x:xmpmeta>"));
    EXPECT_EQ(value(back, "/IPTC", "Keywords").toString(), QStringLiteral("tree"));
    EXPECT_FALSE(value(back, "/TMP/IFD0", "Software").toString().isEmpty());
    // The thumbnail is a JPEG stream of the picture, reduced to 256 on its
    // larger side when larger (this one is smaller and keeps its size).
    const QByteArray thumb = value(back, "/TMP/IFD1", "JPEGInterchangeFormatArray").toByteArray();
    ASSERT_GE(thumb.size(), 4);
    EXPECT_TRUE(thumb.startsWith(QByteArray("\xFF\xD8", 2)));
    QImage decoded = QImage::fromData(thumb, "JPG");
    EXPECT_EQ(decoded.size(), QSize(40, 30));
}

// The Exif colour space says sRGB (1) for a profile that holds sRGB's
// colours, not for one that only calls itself sRGB (a linear "sRGB linear"
// profile is "uncalibrated", 65535, and its ICC segment tells the colours).
TEST(JpegMetaDataSave, ExifColorSpaceIsSRGBOnlyForSRGBsColours)
{
    Pelor::Test::coreApplication();
    QFile file(QString::fromStdString(Pelor::Test::dataFile("colour/srgb_linear_v2.icc").string()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray icc = file.readAll();
    Pelor::CMM::cProfile::ptr_t linear(new Pelor::CMM::cProfile);
    ASSERT_TRUE(linear->LoadFromMemory(icc.constData(), icc.size()));
    const struct {
        const char* name;
        Pelor::CMM::cProfile::ptr_t profile;
        unsigned colorSpace;
    } cases[] = {
        {"built-in sRGB", Pelor::CMM::CreateSRGBProfile(), 1u},
        {"sRGB linear", linear, 65535u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const MetaData::ptr back = loadPlaneMetadata(saveJpeg(sampleMetadata(), true, nullptr, {40, 30}, c.profile));
        EXPECT_EQ(value(back, "/EXIF", "ColorSpace").toUInt(), c.colorSpace);
    }
}

TEST(JpegMetaDataSave, ExifOffKeepsOnlyOrientationResolutionAndThumbnail)
{
    Pelor::Test::coreApplication();
    const QByteArray file = saveJpeg(sampleMetadata(), false);
    std::vector<int> markers;
    for (const Segment& s : segmentsOf(file))
        if (s.marker >= 0xE0 && s.marker <= 0xEF)
            markers.push_back(s.marker);
    EXPECT_EQ(markers, (std::vector<int>{0xE0, 0xEE, 0xE1, 0xE2}));
    const MetaData::ptr back = loadPlaneMetadata(file);
    EXPECT_FALSE(value(back, "/STD", "Make").isValid());
    EXPECT_FALSE(back->HasSection("/EXIF"));
    EXPECT_DOUBLE_EQ(value(back, "/STD", "XResolution").toDouble(), 300.0);
    EXPECT_EQ(value(back, "/TMP/IFD0", "Orientation").toUInt(), 1u);
    // No metadata at all: no Exif segment.
    markers.clear();
    for (const Segment& s : segmentsOf(saveJpeg(MetaData::ptr(), true)))
        if (s.marker >= 0xE0 && s.marker <= 0xEF)
            markers.push_back(s.marker);
    EXPECT_EQ(markers, (std::vector<int>{0xE0, 0xEE, 0xE2}));
}

TEST(JpegMetaDataSave, JfifDensityFromTheStandardSection)
{
    Pelor::Test::coreApplication();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        double x, y;
        int unit;
        int wantUnit;
        uint16_t wantX, wantY;
    };
    const Case cases[] = {
        // The nearest whole density: a PNG's 11,811 and 5,906 per metre are
        // 299.9994 and 150.0124 per inch, which Pillow's info["dpi"] read as
        // 299 and 150 when truncated.
        {"per centimetre", 118.9, 40.0, 3, 2, 119, 40},
        {"per inch from per metre", 11811 * 0.0254, 5906 * 0.0254, 2, 1, 300, 150},
        // No unit: the aspect ratio as the density unit 0, not per centimetre.
        {"no unit", 1.0, 2.0, 1, 0, 1, 2},
        {"no unit, not whole", 1.5, 3.0, 1, 0, 32768, 65535},
        // Past the field: the nearest it holds, never a size.
        {"no unit, past 16 bits", 1e6, 1.0, 1, 0, 65535, 1},
        {"unknown unit", 10.0, 20.0, 4, 1, 72, 72},
        // 16-bit densities: out of range the nearest they hold, beside
        // Exif's exact value (72 on that axis alone, as before, was another
        // resolution and another aspect); not a number and negative values
        // are no resolution, which gives the screen's 72, never a wrapped value.
        {"too large", 70000.0, 300.0, 2, 1, 65535, 300},
        {"too small", 0.2, 300.0, 2, 1, 1, 300},
        {"NaN and negative", nan, -5.0, 2, 1, 72, 72},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MetaData::ptr md(new MetaData);
        auto& std = md->GetSectionRW("/STD");
        std->SetValue("XResolution", c.x);
        std->SetValue("YResolution", c.y);
        std->SetValue("ResolutionUnit", c.unit);
        const std::vector<Segment> segments = segmentsOf(saveJpeg(md, true));
        ASSERT_FALSE(segments.empty());
        EXPECT_EQ(segments[0].payload.at(7), c.wantUnit);
        EXPECT_EQ(qFromBigEndian<uint16_t>(segments[0].payload.constData() + 8), c.wantX);
        EXPECT_EQ(qFromBigEndian<uint16_t>(segments[0].payload.constData() + 10), c.wantY);
    }
}

TEST(JpegMetaDataSave, OversizedSegmentsAreNotWrittenWithAWrappedLength)
{
    Pelor::Test::coreApplication();
    // An XMP packet above 65503 bytes is left out (one that reads as XML,
    // which a packet of any size must to be kept).
    MetaData::ptr md(new MetaData);
    const QByteArray open = "<x:xmpmeta xmlns:x='adobe:ns:meta/'>", close = "</x:xmpmeta>";
    md->GetSectionRW("/XMP")->SetValue("XMLPacket",
                                       open + QByteArray(65504 - open.size() - close.size(), 'x') + close);
    for (const Segment& s : segmentsOf(saveJpeg(md, true)))
        EXPECT_FALSE(s.marker == 0xE1 && s.payload.startsWith("http://ns.adobe.com/xap/1.0/"));
    // An IPTC resource beyond one segment goes on in the next ones, each a
    // whole segment under the identifier; the reader joins them (exiftool's
    // reading: IptcIsFoundAmongEveryResourceOfThePhotoshopSegments). It
    // ended the save with an error, once a file of such segments read.
    MetaData::ptr big(new MetaData);
    const QString caption = QString(QStringLiteral("caption ")).repeated(1000);
    const QStringList keywords = [] {
        QStringList k;
        for (int i = 0; i < 4000; ++i)
            k << QStringLiteral("keyword number %1").arg(i);
        return k;
    }();
    big->GetSectionRW("/IPTC")->SetValue("Caption", caption);
    big->GetSectionRW("/IPTC")->SetValue("Keywords", keywords.join(QLatin1Char(';')));
    const QByteArray continued = saveJpeg(big, true);
    int photoshop = 0;
    for (const Segment& s : segmentsOf(continued))
        if (s.marker == 0xED) {
            ++photoshop;
            EXPECT_TRUE(s.payload.startsWith(QByteArray("Photoshop 3.0\0", 14)));
        }
    EXPECT_GE(photoshop, 2);
    const MetaData::ptr back = loadPlaneMetadata(continued);
    EXPECT_EQ(value(back, "/IPTC", "Caption").toString(), caption);
    EXPECT_EQ(value(back, "/IPTC", "Keywords").toString(), keywords.join(QLatin1Char(';')));
    // An /EXIF value too large for the Exif segment is left out of it; the
    // segment, within its size, keeps the other fields (it was dropped
    // whole, without a word: the converter's words are ConvertTest's).
    MetaData::ptr exif(new MetaData);
    exif->GetSectionRW("/EXIF")->SetValue("UserComment", QByteArray(70000, 'm'));
    exif->GetSectionRW("/EXIF")->SetValue("LensModel", QStringLiteral("a lens"));
    const QByteArray file = saveJpeg(exif, true);
    int found = 0;
    for (const Segment& s : segmentsOf(file))
        if (s.marker == 0xE1 && s.payload.startsWith("Exif")) {
            ++found;
            EXPECT_LE(s.payload.size(), 65530);
            EXPECT_TRUE(s.payload.contains("a lens"));
            EXPECT_FALSE(s.payload.contains(QByteArray(100, 'm')));
        }
    EXPECT_EQ(found, 1);
}


TEST(JpegMetaDataSave, ImageMagickReadsTheExifWeWrite)
{
    Pelor::Test::coreApplication();
    if (QStandardPaths::findExecutable(QStringLiteral("identify")).isEmpty())
        GTEST_SKIP() << "ImageMagick is not installed";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("saved.jpg"));
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(saveJpeg(sampleMetadata(), true));
    out.close();
    QProcess identify;
    identify.start(QStringLiteral("identify"),
                   {QStringLiteral("-format"),
                    QStringLiteral("%[EXIF:Make]|%[EXIF:Artist]|%[EXIF:PixelXDimension]|%[EXIF:ExifVersion]|"
                                   "%[EXIF:DateTimeOriginal]|%[EXIF:Orientation]"),
                    path});
    ASSERT_TRUE(identify.waitForFinished(30000));
    EXPECT_EQ(QString::fromUtf8(identify.readAllStandardOutput()).trimmed(),
              QStringLiteral("Canon|Ann|40|48, 50, 51, 49|2021:03:04 05:06:07|1"));
}


TEST(JpegMetaDataSave, ExifThumbnailIsOfferedAndUsed)
{
    Pelor::Test::coreApplication();
    QByteArray file = saveJpeg(sampleMetadata(), true, nullptr, Pelor::ISize(600, 400));
    FileFormatJpeg format;
    QBuffer buffer(&file);
    // 600 x 400 reduced to 256 on its larger side.
    const QList<Pelor::ISize> sizes = format.GetThumbnailSizes(&buffer);
    ASSERT_EQ(sizes.size(), 2);
    EXPECT_EQ(sizes[0], Pelor::ISize(600, 400));
    EXPECT_EQ(sizes[1].w, 256);
    EXPECT_NEAR(sizes[1].h, 171, 1);
    QImage image;
    ASSERT_TRUE(format.LoadThumbnail(&buffer, image, 200, nullptr));
    EXPECT_EQ(std::max(image.width(), image.height()), 200);
    // Without metadata there is no Exif thumbnail to offer.
    QByteArray plain = saveJpeg(MetaData::ptr(), true, nullptr, Pelor::ISize(600, 400));
    QBuffer plainBuffer(&plain);
    EXPECT_EQ(format.GetThumbnailSizes(&plainBuffer).size(), 1);
}

} // namespace

// Extended XMP: the standard packet names a GUID in xmpNote:HasExtendedXMP
// and APP1 segments under the extension's identifier carry that GUID, the
// full size, their offset and a piece of the extension's serialisation. A
// whole extension (in any order, a piece repeated as it was, beside the
// pieces of another GUID, the GUID as an attribute or an element) is kept:
// merged into one packet for the writers of one packet, and written back as
// standard packet and extension by the JPEG save. One that is not whole is
// told as damage and the standard packet alone is kept (the GUID and the
// RDF element's end tag are found as XML reads them, not in comments). A row's source is
// written by exiftool itself, which puts a long description in extended
// XMP. exiftool is the oracle: it reads the description from each source,
// from each merged packet (as an XMP file) and from each JPEG saved, and no
// description from the damaged ones. Before, the extension was dropped by the read and
// every save without a word, leaving HasExtendedXMP naming nothing.
TEST(JpegMetaData, ExtendedXmpIsJoinedKeptAndWrittenBack)
{
    Pelor::Test::coreApplication();
    if (QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty())
        GTEST_SKIP() << "exiftool is not installed";
    // Longer than a segment: exiftool writes it as extended XMP, the
    // JPEG save in two pieces.
    const QString description = QStringLiteral("caf\u00e9 ") + QString(QStringLiteral("words ")).repeated(12000) +
                                QStringLiteral("end");
    const QByteArray extension =
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
        "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:description><rdf:Alt>"
        "<rdf:li xml:lang=\"x-default\">" +
        description.toUtf8() + "</rdf:li></rdf:Alt></dc:description></rdf:Description></rdf:RDF></x:xmpmeta>";
    const QByteArray guid = QCryptographicHash::hash(extension, QCryptographicHash::Md5).toHex().toUpper();
    const auto standard = [&](bool asElement, const QByteArray& named, const QByteArray& afterRdf = QByteArray(),
                              const QByteArray& beforeRdf = QByteArray()) {
        const QByteArray note = asElement ? "><xmpNote:HasExtendedXMP>" + named + "</xmpNote:HasExtendedXMP>"
                                          : " xmpNote:HasExtendedXMP=\"" + named + "\">";
        return QByteArray("http://ns.adobe.com/xap/1.0/\0", 29) +
               "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\">" +
               beforeRdf +
               "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\" "
               "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:xmpNote=\"http://ns.adobe.com/xmp/note/\"" +
               note +
               "<dc:creator><rdf:Seq><rdf:li>Ann</rdf:li></rdf:Seq></dc:creator></rdf:Description></rdf:RDF>" +
               afterRdf + "</x:xmpmeta><?xpacket end=\"w\"?>";
    };
    // The piece of the extension from offset of up to `length` bytes, of
    // the GUID and stated full size given.
    const auto piece = [&](int offset, int length, const QByteArray& ofGuid, uint32_t size,
                           const QByteArray& of = QByteArray()) {
        return segment(0xE1, QByteArray("http://ns.adobe.com/xmp/extension/\0", 35) + ofGuid + be32(size) +
                                 be32(uint32_t(offset)) + (of.isEmpty() ? extension : of).mid(offset, length));
    };
    // The extension as exiftool serialises it: lines and indents between the
    // elements, single quotes, and a description of attributes alone.
    const QByteArray spaced =
        "<x:xmpmeta xmlns:x='adobe:ns:meta/' x:xmptk='t'>\n<rdf:RDF "
        "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>\n\n <rdf:Description rdf:about=''\n  "
        "xmlns:dc='http://purl.org/dc/elements/1.1/'>\n  <dc:description>\n   <rdf:Alt>\n    <rdf:li "
        "xml:lang='x-default'>" +
        description.toUtf8() +
        "</rdf:li>\n   </rdf:Alt>\n  </dc:description>\n </rdf:Description>\n <rdf:Description rdf:about='' "
        "xmlns:xmp='http://ns.adobe.com/xap/1.0/' xmp:Rating='3'/>\n</rdf:RDF>\n</x:xmpmeta>\n";
    const QByteArray spacedGuid = QCryptographicHash::hash(spaced, QCryptographicHash::Md5).toHex().toUpper();
    const uint32_t spacedSize = uint32_t(spaced.size());
    // The pieces from `from` on, each filling at most a segment.
    const auto rest = [&](int from, const QByteArray& ofGuid, const QByteArray& of) {
        QByteArray segments;
        for (int at = from; at < of.size(); at += 65000)
            segments += piece(at, 65000, ofGuid, uint32_t(of.size()), of);
        return segments;
    };
    const uint32_t full = uint32_t(extension.size());
    const QByteArray a = piece(0, 200, guid, full), b = piece(200, 200, guid, full), c = rest(400, guid, extension);
    const QByteArray other = QByteArray(32, 'A');
    struct Row {
        const char* what;
        QByteArray segments;
        bool whole;
        bool sourceRead = whole; // exiftool's reading of the source has the description
        QByteArray spelled = {}; // the extension's text, when not `extension`
        bool byExiftool = false; // the source is exiftool's, of the description
    };
    const std::vector<Row> rows = {
        {"in order", segment(0xE1, standard(false, guid)) + a + b + c, true},
        {"out of order, before the packet", c + a + segment(0xE1, standard(false, guid)) + b, true},
        {"a piece repeated as it was", segment(0xE1, standard(false, guid)) + a + b + b + c, true},
        {"beside the pieces of another GUID",
         piece(0, 50, other, 99) + segment(0xE1, standard(false, guid)) + a + piece(50, 49, other, 99) + b + c, true},
        {"the GUID named by an element", segment(0xE1, standard(true, guid)) + a + b + c, true},
        // The merged packet takes the descriptions before the end tag of the
        // RDF element, not before a text of its shape in a comment after it
        // (where exiftool read no description from the merged packet).
        {"an end tag's text in a comment after the RDF element",
         segment(0xE1, standard(false, guid, "<!-- </rdf:RDF> -->")) + a + b + c, true},
        // The GUID of the property, not of a text of its shape in a comment
        // before it (exiftool joins the pieces of the property's; the read
        // took the comment's and told the extension as damage).
        {"a property's text in a comment before it",
         segment(0xE1, standard(false, guid, {}, "<!-- xmpNote:HasExtendedXMP=\"" + other + "\" -->")) + a + b + c,
         true},
        {"spaced as exiftool writes it",
         rest(300, spacedGuid, spaced) + segment(0xE1, standard(false, spacedGuid)) +
             piece(0, 300, spacedGuid, spacedSize, spaced),
         true, true, spaced},
        {"written by exiftool", {}, true, true, {}, true},
        {"a piece missing", segment(0xE1, standard(false, guid)) + a + c, false},
        // exiftool warns of the sizes and reads it.
        {"pieces stating different sizes", segment(0xE1, standard(false, guid)) + a + piece(200, 200, guid, full + 1) + c,
         false, true},
        {"no piece of the GUID named", segment(0xE1, standard(false, other)) + a + b + c, false},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto put = [&](const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(J::writeFile(path, bytes));
        return path;
    };
    struct Files {
        QString source, merged, saved;
    };
    std::vector<Files> files;
    for (size_t k = 0; k < rows.size(); ++k) {
        const Row& row = rows[k];
        QByteArray bytes = jpegWith(row.segments);
        if (row.byExiftool) {
            const QString plain = put(QStringLiteral("plain.jpg"), bytes), made = dir.filePath(QStringLiteral("made.jpg"));
            ASSERT_TRUE(Pelor::Test::runChild(QStringLiteral("exiftool"),
                                              {QStringLiteral("-XMP-dc:Description=") + description,
                                               QStringLiteral("-XMP-dc:Creator=Ann"), QStringLiteral("-o"), made, plain})
                            .ok());
            bytes = J::readFile(made);
            ASSERT_TRUE(bytes.contains("http://ns.adobe.com/xmp/extension/")) << "exiftool wrote no extended XMP";
        }
        QBuffer buffer(&bytes);
        FileFormatJpeg format;
        PixelPlane plane;
        cProfile::ptr_t profile;
        MetaData::ptr md(new MetaData);
        ASSERT_TRUE(format.LoadPlane(&buffer, plane, profile, md, nullptr, nullptr)) << row.what;
        const QByteArray kept = !row.whole ? QByteArray() : row.spelled.isEmpty() ? extension : row.spelled;
        if (!row.byExiftool) {
            EXPECT_EQ(value(md, "/XMP", "ExtendedXMP").toByteArray(), kept) << row.what;
        }
        EXPECT_EQ(value(md, "/XMP", "ExtendedXMP").toByteArray().isEmpty(), !row.whole) << row.what;
        EXPECT_EQ(format.m_warnings.join(QLatin1Char('\n')).contains(QLatin1String("extended XMP")), !row.whole)
            << row.what << ": " << format.m_warnings.join(QLatin1Char('\n')).toStdString();
        const QString n = QString::number(k);
        files.push_back({put(n + QStringLiteral(".jpg"), bytes), put(n + QStringLiteral(".xmp"), XmpPacketBytes(*md)),
                         put(n + QStringLiteral("-saved.jpg"), saveJpeg(md, true))});
    }
    QStringList paths;
    for (const Files& f : files)
        paths << f.source << f.merged << f.saved;
    auto readings = J::exiftoolReadings({QStringLiteral("-XMP-dc:Description"), QStringLiteral("-XMP-dc:Creator"),
                                         QStringLiteral("-XMP-xmpNote:HasExtendedXMP"), QStringLiteral("-XMP-xmp:Rating")},
                                        paths);
    ASSERT_EQ(readings.size(), size_t(paths.size()));
    for (size_t k = 0; k < rows.size(); ++k) {
        const Row& row = rows[k];
        for (const QString& path : {files[k].source, files[k].merged, files[k].saved}) {
            const QJsonObject reading = readings[path];
            const bool read = path == files[k].source ? row.sourceRead : row.whole;
            EXPECT_EQ(reading.value(QStringLiteral("Description")).toString(), read ? description : QString())
                << row.what << ": " << path.toStdString();
            EXPECT_EQ(reading.value(QStringLiteral("Creator")).toString(), QStringLiteral("Ann"))
                << row.what << ": " << path.toStdString();
            // The description of attributes alone.
            if (row.spelled == spaced) {
                EXPECT_EQ(reading.value(QStringLiteral("Rating")).toInt(), 3) << row.what << ": " << path.toStdString();
            }
        }
        // One packet names no extension; the JPEG saved names the one it holds.
        EXPECT_FALSE(readings[files[k].merged].contains(QStringLiteral("HasExtendedXMP")) && row.whole) << row.what;
        if (row.whole) {
            EXPECT_EQ(readings[files[k].saved].value(QStringLiteral("HasExtendedXMP")).toString(),
                      readings[files[k].source].value(QStringLiteral("HasExtendedXMP")).toString())
                << row.what;
        }
    }
}
