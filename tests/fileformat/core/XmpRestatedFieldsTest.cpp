// A kept XMP packet after a save: every writer writes its own picture,
// resolution, software, time of the save and EXIF version, so the packet it
// keeps restates none of the source's that the saved file contradicts, and
// keeps the rest of the user's packet as it was.
//
// The family, the properties of the packet that restate a written field:
// - tiff: ImageWidth, ImageLength, BitsPerSample (a sequence),
//   PhotometricInterpretation, SamplesPerPixel, Orientation (the read
//   turned the pixels by it; the saved EXIF carries the orientation kept);
//   XResolution, YResolution, ResolutionUnit (the document's resolution is
//   written in the file's own fields: 150 per inch here, 300 per
//   centimetre in the packet); Software, DateTime (the writer's and the
//   time of the save).
// - exif: PixelXDimension, PixelYDimension, ColorSpace (the writer's, sRGB
//   or Uncalibrated by the profile it embeds); ExifVersion, FlashpixVersion
//   (the writer's).
// - xmp: ModifyDate (the time of the save, which the EXIF writers write as
//   DateTime).
// - photoshop: ICCProfile (the source's profile name: a 32-bit linear read
//   saved in sRGB named the linear profile still), ColorMode (Duotone,
//   Indexed or Bitmap on a grey or RGB save).
// Kept, as the neighbours of those: dc:title (before them, of characters
// of two, three and four UTF-8 bytes), a description of 18,000 characters,
// an empty photoshop:Instructions, photoshop:Headline, tiff:Make,
// exif:DateTimeOriginal, xmp:CreateDate, xmp:CreatorTool (the first tool
// that made the picture, not the last) and xmp:MetadataDate. Each property
// as an element and as an attribute (the two forms exiftool writes, by
// XMPShorthand).
// The writers of a kept packet: JPEG, TIFF, PSD, PSB, WebP (PNG writes
// none; the native file keeps the document's metadata whole, as it was
// read).
// Judges: exiftool's reading of every XMP field of the saved file, against
// its reading of the source packet, which exiftool writes at test time, and
// of the saved file's own fields; our reader's packet and resolution.

#include "app/XmlReaderBound.h"
#include "document/core/MetaData.h"
#include "fileformat/core/FileSaveOptions.h"
#include "fileformat/jpeg/FileFormatJpeg.h"
#include "fileformat/metadata/MetadataFields.h"
#include "fileformat/psd/FileFormatPSD.h"
#include "fileformat/tiff/FileFormatTiff.h"
#include "fileformat/webp/FileFormatWebp.h"
#include "tests/common/ChildProcess.h"
#include "tests/common/ShardTogether.h"
#include "tests/common/TestApplication.h"
#include "tests/common/TestSupport.h"
#include "tests/fileformat/JpegTestSupport.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace XmpRestatedFieldsTestFile {

namespace {

namespace FF = Pelor::Document::FileFormat;
using Pelor::DataStorage::PixelPlane;
using Pelor::Document::MetaData;
using Pelor::Document::MetaDataSection;

// exiftool's names (with -G1) of the properties that restate a field the
// writers write their own of, each with the source packet's value and
// the fields of the saved file that carry the writer's own (any one the
// file holds must differ from the packet's value, or the row shows
// nothing).
struct RestatedTag {
    const char* tag;
    const char* property; // in the packet, by exiftool's prefixes
    const char* value;    // as exiftool writes it
    std::vector<const char*> fileFields;
};
const RestatedTag kRestatedTags[] = {
    {"XMP-tiff:ImageWidth", "tiff:ImageWidth", "4000", {"File:ImageWidth"}},
    {"XMP-tiff:ImageHeight", "tiff:ImageLength", "3000", {"File:ImageHeight"}},
    {"XMP-tiff:BitsPerSample", "tiff:BitsPerSample", "32 32 32", {}},
    {"XMP-tiff:SamplesPerPixel", "tiff:SamplesPerPixel", "3", {}},
    {"XMP-tiff:PhotometricInterpretation", "tiff:PhotometricInterpretation", "RGB", {}},
    {"XMP-tiff:Orientation#", "tiff:Orientation", "6", {"IFD0:Orientation"}},
    {"XMP-tiff:XResolution", "tiff:XResolution", "300", {"IFD0:XResolution", "JFIF:XResolution", "Photoshop:XResolution"}},
    {"XMP-tiff:YResolution", "tiff:YResolution", "300", {"IFD0:YResolution", "JFIF:YResolution", "Photoshop:YResolution"}},
    {"XMP-tiff:ResolutionUnit", "tiff:ResolutionUnit", "cm", {}},
    {"XMP-tiff:Software", "tiff:Software", "Source software", {"IFD0:Software"}},
    {"XMP-tiff:DateTime", "tiff:DateTime", "2001:02:03 04:05:06", {"IFD0:ModifyDate"}},
    {"XMP-exif:ExifImageWidth", "exif:PixelXDimension", "4000", {"ExifIFD:ExifImageWidth"}},
    {"XMP-exif:ExifImageHeight", "exif:PixelYDimension", "3000", {"ExifIFD:ExifImageHeight"}},
    {"XMP-exif:ColorSpace#", "exif:ColorSpace", "65533", {"ExifIFD:ColorSpace"}},
    {"XMP-exif:ExifVersion", "exif:ExifVersion", "0220", {"ExifIFD:ExifVersion"}},
    {"XMP-exif:FlashpixVersion", "exif:FlashpixVersion", "0010", {"ExifIFD:FlashpixVersion"}},
    {"XMP-xmp:ModifyDate", "xmp:ModifyDate", "2001:02:03 04:05:07", {"IFD0:ModifyDate"}},
    {"XMP-photoshop:ICCProfileName", "photoshop:ICCProfile", "sRGB IEC61966-2.1 (Linear RGB Profile)", {"ICC_Profile:ProfileDescription"}},
    {"XMP-photoshop:ColorMode", "photoshop:ColorMode", "Duotone", {"Photoshop:ColorMode"}},
};
// The tag without the "#" that asks exiftool for the number.
QString tagName(const char* tag)
{
    return QString::fromLatin1(tag).remove(QLatin1Char('#'));
}
const QString kLongDescription = QString(QStringLiteral("Lang \u00E9 \u6F22 ")).repeated(2000);
const char* const kKeptTags[] = {"XMP-dc:Title",          "XMP-dc:Description",       "XMP-photoshop:Instructions",
                                 "XMP-photoshop:Headline", "XMP-tiff:Make",            "XMP-exif:DateTimeOriginal",
                                 "XMP-xmp:CreateDate",     "XMP-xmp:CreatorTool",      "XMP-xmp:MetadataDate"};

struct WriterCase {
    const char* name;
    const char* extension;
    const char* resolutionField; // where exiftool finds the resolution the writer writes
    std::function<std::unique_ptr<FF::FileFormatBase>()> make;
};

template <class Format>
std::unique_ptr<FF::FileFormatBase> make()
{
    return std::make_unique<Format>();
}

class XmpRestatedFields : public ::testing::TestWithParam<WriterCase> {};

// exiftool's options for every field of a file: -a -u -G1 -n.
const QStringList kReadingOptions{QStringLiteral("-a"), QStringLiteral("-u"), QStringLiteral("-G1"),
                                  QStringLiteral("-n")};

// Every field of the file, by exiftool -j -G1 -a -u -n.
QJsonObject exiftoolReading(const QString& path)
{
    const Pelor::Test::ChildRun run = Pelor::Test::runChild(
        QStringLiteral("exiftool"), QStringList{QStringLiteral("-json")} + kReadingOptions + QStringList{path});
    EXPECT_TRUE(run.ok()) << run.errors.toStdString();
    return QJsonDocument::fromJson(run.output).array().at(0).toObject();
}

// Every field of each file, by one exiftool run: the reading of each path,
// checked for the error exiftool tells of a file (which its exit code told
// for one file); an empty reading for a file it did not read.
std::vector<QJsonObject> exiftoolReadings(const QStringList& paths)
{
    const std::map<QString, QJsonObject> readings = Pelor::Test::Jpeg::exiftoolReadings(kReadingOptions, paths);
    std::vector<QJsonObject> ordered;
    for (const QString& path : paths) {
        const auto found = readings.find(path);
        if (found == readings.end()) {
            ADD_FAILURE() << "exiftool did not read " << path.toStdString();
            ordered.emplace_back();
            continue;
        }
        EXPECT_FALSE(found->second.contains(QLatin1String("ExifTool:Error")))
            << path.toStdString() << ": "
            << found->second.value(QLatin1String("ExifTool:Error")).toString().toStdString();
        ordered.push_back(found->second);
    }
    return ordered;
}

// The source packet as exiftool writes it, with each property an element
// or (shorthand) an attribute.
QByteArray sourcePacket(const QString& path, bool shorthand)
{
    QStringList arguments;
    if (shorthand)
        arguments << QStringLiteral("-api") << QStringLiteral("XMPShorthand=1");
    arguments << QStringLiteral("-q") << QStringLiteral("-o") << path
              << QStringLiteral("-XMP-dc:Title=Kept t\u00EFtle \u6F22\u5B57 \U0001D11E");
    for (const RestatedTag& t : kRestatedTags)
        arguments << QStringLiteral("-%1=%2").arg(QLatin1String(t.tag), QString::fromUtf8(t.value));
    arguments << QStringLiteral("-XMP-dc:Description=") + kLongDescription
              << QStringLiteral("-XMP-photoshop:Instructions^=")
              << QStringLiteral("-XMP-photoshop:Headline=Kept headline") << QStringLiteral("-XMP-tiff:Make=Kept make")
              << QStringLiteral("-XMP-exif:DateTimeOriginal=2020:01:02 03:04:05")
              << QStringLiteral("-XMP-xmp:CreateDate=2019:01:02 03:04:05")
              << QStringLiteral("-XMP-xmp:CreatorTool=Kept tool")
              << QStringLiteral("-XMP-xmp:MetadataDate=2021:01:02 03:04:05");
    const Pelor::Test::ChildRun run = Pelor::Test::runChild(QStringLiteral("exiftool"), arguments);
    EXPECT_TRUE(run.ok()) << run.errors.toStdString();
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The source packet of each form and exiftool's reading of it, the same
// bytes for every writer: written and read once per program (a failure of
// either leaves the packet or the reading empty, which every case tells).
struct SourcePacket {
    QByteArray packet;
    QJsonObject reading;
};

const SourcePacket& sharedSourcePacket(bool shorthand)
{
    static const auto make = [](bool attributes) {
        QTemporaryDir dir;
        const QString path = dir.filePath(attributes ? QStringLiteral("a.xmp") : QStringLiteral("e.xmp"));
        SourcePacket made;
        made.packet = sourcePacket(path, attributes);
        if (!made.packet.isEmpty())
            made.reading = exiftoolReading(path);
        return made;
    };
    static const SourcePacket elements = make(false), attributes = make(true);
    return shorthand ? attributes : elements;
}

// The writers' cases share the packets in one shard.
const Pelor::Test::ShardTogether sourcePacketShard{
    "Writers/XmpRestatedFields.AKeptPacketRestatesNoWrittenFieldAndKeepsTheRest/JPEG",
    "Writers/XmpRestatedFields.AKeptPacketRestatesNoWrittenFieldAndKeepsTheRest/TIFF",
    "Writers/XmpRestatedFields.AKeptPacketRestatesNoWrittenFieldAndKeepsTheRest/PSD",
    "Writers/XmpRestatedFields.AKeptPacketRestatesNoWrittenFieldAndKeepsTheRest/PSB",
    "Writers/XmpRestatedFields.AKeptPacketRestatesNoWrittenFieldAndKeepsTheRest/WebP"};

// The bytes the format saves an 8 x 8 RGB plane in, keeping the metadata
// (its Exif feature chosen), written to `path` too; empty where the save
// fails.
QByteArray savedBytes(FF::FileFormatBase& format, const MetaData::ptr& metadata, const QString& path)
{
    const PixelPlane plane(Pelor::DataStorage::ChannelSet(0x1C), -1, Pelor::ISize(8, 8));
    const FF::FileSaveOptionsPtr options = format.CreateSaveOptions(
        2, -1, plane.size(), unsigned(format.Capabilities()), 0, QStringLiteral("XmpRestatedFieldsTest"));
    if (!options) {
        ADD_FAILURE() << "no save options";
        return {};
    }
    options->SetUsedExif(true);
    format.SetPlaneForSave(options, plane, {}, metadata);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    options->m_device = &buffer;
    if (!format.Save(options, nullptr)) {
        ADD_FAILURE() << format.m_error.toStdString();
        return {};
    }
    QFile saved(path);
    if (!saved.open(QIODevice::WriteOnly | QIODevice::Truncate) || saved.write(bytes) != bytes.size())
        ADD_FAILURE() << "cannot write " << path.toStdString();
    return bytes;
}

// Whether every line of `kept` is a line of `source`, in order: the save
// only left out, never changed, what it kept.
bool linesKeptInOrder(const QByteArray& kept, const QByteArray& source)
{
    const QList<QByteArray> from = source.split('\n');
    int at = 0;
    for (const QByteArray& line : kept.split('\n')) {
        while (at < from.size() && from[at] != line)
            ++at;
        if (at == from.size())
            return false;
        ++at;
    }
    return true;
}

// Before, every writer kept the packet whole: the saved 8 x 8 RGB file at
// 150 per inch said it was 4000 x 3000, 32-bit, Duotone, in the linear
// profile, at 300 per centimetre, made by the source's software on the
// source's day, in EXIF 2.2.
TEST_P(XmpRestatedFields, AKeptPacketRestatesNoWrittenFieldAndKeepsTheRest)
{
    Pelor::Test::coreApplication();
    if (QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty())
        GTEST_SKIP() << "exiftool is not installed";
    const WriterCase& c = GetParam();
    QTemporaryDir dir;
    // Each form's save, by a format of its own, then one exiftool reads
    // both.
    std::unique_ptr<FF::FileFormatBase> formats[2];
    QByteArray savedFiles[2];
    QStringList savedPaths;
    for (const bool shorthand : {false, true}) {
        SCOPED_TRACE(shorthand ? "attributes" : "elements");
        const SourcePacket& shared = sharedSourcePacket(shorthand);
        const QByteArray& packet = shared.packet;
        ASSERT_FALSE(packet.isEmpty());
        const QJsonObject& source = shared.reading;
        for (const RestatedTag& t : kRestatedTags)
            ASSERT_TRUE(source.contains(tagName(t.tag))) << t.tag;
        for (const char* tag : kKeptTags)
            ASSERT_TRUE(source.contains(QLatin1String(tag))) << tag;
        ASSERT_EQ(source.value(QLatin1String("XMP-dc:Description")).toString(), kLongDescription);

        MetaData::ptr metadata(new MetaData);
        metadata->GetSectionRW("/XMP")->SetValue("XMLPacket", packet);
        const MetaDataSection::ptr& std = metadata->GetSectionRW("/STD");
        std->SetValue("XResolution", 150.0);
        std->SetValue("YResolution", 150.0);
        std->SetValue("ResolutionUnit", 2u);
        const QString savedPath = dir.filePath((shorthand ? QStringLiteral("saved-a.") : QStringLiteral("saved-e.")) +
                                               QLatin1String(c.extension));
        formats[shorthand] = c.make();
        savedFiles[shorthand] = savedBytes(*formats[shorthand], metadata, savedPath);
        ASSERT_FALSE(savedFiles[shorthand].isEmpty());
        savedPaths << savedPath;
    }
    const std::vector<QJsonObject> readings = exiftoolReadings(savedPaths);
    for (const bool shorthand : {false, true}) {
        SCOPED_TRACE(shorthand ? "attributes" : "elements");
        const QByteArray& packet = sharedSourcePacket(shorthand).packet;
        const QJsonObject& source = sharedSourcePacket(shorthand).reading;
        const QString& savedPath = savedPaths[shorthand];
        QByteArray& bytes = savedFiles[shorthand];
        const QJsonObject& reading = readings[shorthand];
        const std::unique_ptr<FF::FileFormatBase>& format = formats[shorthand];
        const auto shown = [&](const QString& tag) {
            return QJsonDocument(QJsonObject{{tag, reading.value(tag)}}).toJson(QJsonDocument::Compact).toStdString();
        };
        for (const RestatedTag& t : kRestatedTags) {
            const QString tag = tagName(t.tag);
            EXPECT_FALSE(reading.contains(tag)) << shown(tag);
            // The row shows a contradiction: the saved file's own field,
            // where it has one, says otherwise than the source's packet.
            for (const char* field : t.fileFields) {
                if (reading.contains(QLatin1String(field))) {
                    EXPECT_NE(reading.value(QLatin1String(field)).toVariant().toString(),
                              source.value(tag).toVariant().toString())
                        << field;
                }
            }
        }
        EXPECT_EQ(reading.value(QLatin1String(c.resolutionField)).toDouble(), 150.0) << c.resolutionField;
        for (const char* tag : kKeptTags) {
            EXPECT_TRUE(reading.contains(QLatin1String(tag))) << tag;
            EXPECT_EQ(reading.value(QLatin1String(tag)).toVariant().toString().toStdString(),
                      source.value(QLatin1String(tag)).toVariant().toString().toStdString())
                << tag;
        }
        if (!shorthand) {
            const Pelor::Test::ChildRun run = Pelor::Test::runChild(
                QStringLiteral("exiftool"), {QStringLiteral("-b"), QStringLiteral("-XMP"), savedPath});
            ASSERT_TRUE(run.ok()) << run.errors.toStdString();
            EXPECT_TRUE(linesKeptInOrder(run.output, packet)) << run.output.toStdString();
        }

        // Our own reader: the packet it reads back restates none of them,
        // and the document's resolution is the one saved.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        MetaData::ptr back(new MetaData);
        ASSERT_TRUE(format->LoadMetaInfo(&buffer, back)) << format->m_error.toStdString();
        const MetaDataSection::ptr& xmp = back->GetSection("/XMP");
        ASSERT_TRUE(xmp && xmp->HasValue("XMLPacket"));
        const QByteArray read = xmp->GetValue("XMLPacket").toByteArray();
        for (const RestatedTag& t : kRestatedTags)
            EXPECT_FALSE(read.contains(t.property)) << t.property;
        EXPECT_TRUE(read.contains(kLongDescription.toUtf8()));
        const MetaDataSection::ptr& readStd = back->GetSection("/STD");
        ASSERT_TRUE(readStd);
        EXPECT_DOUBLE_EQ(readStd->GetValue("XResolution").toDouble(), 150.0);
    }
}

// The extension of a JPEG's extended XMP, as its segments hold it: the
// GUID they name and their pieces joined; empty for none.
QByteArray jpegExtension(const QByteArray& file, QByteArray* guid)
{
    static const QByteArray identifier("http://ns.adobe.com/xmp/extension/\0", 35);
    QByteArray joined;
    for (int at = file.indexOf(identifier); at >= 0; at = file.indexOf(identifier, at + 1)) {
        const int length = (uchar(file[at - 2]) << 8) | uchar(file[at - 1]);
        *guid = file.mid(at + 35, 32);
        const QByteArray header = file.mid(at + 67, 8);
        const uint32_t offset = (uint32_t(uchar(header[4])) << 24) | (uint32_t(uchar(header[5])) << 16) |
                                (uint32_t(uchar(header[6])) << 8) | uint32_t(uchar(header[7]));
        const QByteArray piece = file.mid(at + 75, length - 2 - 75);
        if (joined.size() < qsizetype(offset + piece.size()))
            joined.resize(offset + piece.size());
        joined.replace(offset, piece.size(), piece);
    }
    return joined;
}

// A JPEG read with extended XMP: the writers that merge the extension into
// the packet leave its restated properties out too, and the JPEG writer,
// which writes it apart, leaves them out of it and names it by the MD5
// digest of what it writes (the GUID read where it loses none). Before,
// every save said the picture was 4000 pixels wide, the JPEG's at the
// GUID read.
TEST(XmpRestatedFieldsMerged, TheExtensionsRestatedPropertiesAreLeftOut)
{
    Pelor::Test::coreApplication();
    if (QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty())
        GTEST_SKIP() << "exiftool is not installed";
    const QByteArray read = "0123456789ABCDEF0123456789ABCDEF";
    const QByteArray rdf = "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
                           "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description rdf:about='' ";
    const QByteArray standard = rdf + "xmlns:xmpNote='http://ns.adobe.com/xmp/note/' "
                                      "xmpNote:HasExtendedXMP='" + read + "'/></rdf:RDF></x:xmpmeta>";
    const QByteArray stale = rdf + "xmlns:tiff='http://ns.adobe.com/tiff/1.0/' "
                                   "xmlns:xmp='http://ns.adobe.com/xap/1.0/' "
                                   "xmlns:dc='http://purl.org/dc/elements/1.1/'><tiff:ImageWidth>4000"
                                   "</tiff:ImageWidth><xmp:ModifyDate>2001-02-03T04:05:06</xmp:ModifyDate>"
                                   "<dc:format>kept/extension</dc:format>"
                                   "</rdf:Description></rdf:RDF></x:xmpmeta>";
    const QByteArray clean = rdf + "xmlns:dc='http://purl.org/dc/elements/1.1/'>"
                                   "<dc:format>kept/extension</dc:format></rdf:Description></rdf:RDF></x:xmpmeta>";
    QTemporaryDir dir;
    const std::vector<WriterCase> writers{WriterCase{"JPEG", "jpg", "", make<FF::FileFormatJpeg>},
                                          WriterCase{"TIFF", "tif", "", make<FF::FileFormatTiff>},
                                          WriterCase{"PSD", "psd", "", make<FF::FileFormatPSD>},
                                          WriterCase{"WebP", "webp", "", make<FF::FileFormatWebp>}};
    // Every writer's save of each extension, then one exiftool reads the
    // eight.
    struct Save {
        const WriterCase* writer;
        bool restating;
        std::unique_ptr<FF::FileFormatBase> format;
        QByteArray bytes;
    };
    std::vector<Save> saves;
    QStringList savedPaths;
    for (const WriterCase& c : writers) {
        for (const QByteArray& extension : {stale, clean}) {
            SCOPED_TRACE(std::string(c.name) + (extension == stale ? ", restating" : ", restating nothing"));
            MetaData::ptr metadata(new MetaData);
            metadata->GetSectionRW("/XMP")->SetValue("XMLPacket", standard);
            metadata->GetSectionRW("/XMP")->SetValue("ExtendedXMP", extension);
            Save save{&c, extension == stale, c.make(), {}};
            const QString savedPath = dir.filePath((save.restating ? QStringLiteral("merged-stale.")
                                                                   : QStringLiteral("merged-clean.")) +
                                                   QLatin1String(c.extension));
            save.bytes = savedBytes(*save.format, metadata, savedPath);
            ASSERT_FALSE(save.bytes.isEmpty());
            saves.push_back(std::move(save));
            savedPaths << savedPath;
        }
    }
    const std::vector<QJsonObject> readings = exiftoolReadings(savedPaths);
    for (size_t i = 0; i < saves.size(); ++i) {
        const WriterCase& c = *saves[i].writer;
        const QByteArray& extension = saves[i].restating ? stale : clean;
        const std::unique_ptr<FF::FileFormatBase>& format = saves[i].format;
        QByteArray& bytes = saves[i].bytes;
        const QJsonObject& reading = readings[i];
        {
            SCOPED_TRACE(std::string(c.name) + (extension == stale ? ", restating" : ", restating nothing"));
            EXPECT_FALSE(reading.contains(QLatin1String("XMP-tiff:ImageWidth")));
            EXPECT_FALSE(reading.contains(QLatin1String("XMP-xmp:ModifyDate")));
            EXPECT_EQ(reading.value(QLatin1String("XMP-dc:Format")).toString().toStdString(), "kept/extension");
            EXPECT_FALSE(reading.contains(QLatin1String("ExifTool:Warning")))
                << reading.value(QLatin1String("ExifTool:Warning")).toString().toStdString();
            if (qstrcmp(c.name, "JPEG") == 0) {
                QByteArray guid;
                const QByteArray written = jpegExtension(bytes, &guid);
                ASSERT_FALSE(written.isEmpty());
                EXPECT_EQ(guid.toStdString(),
                          (extension == clean ? read
                                              : QCryptographicHash::hash(written, QCryptographicHash::Md5).toHex().toUpper())
                              .toStdString());
                EXPECT_EQ(reading.value(QLatin1String("XMP-xmpNote:HasExtendedXMP")).toString().toStdString(),
                          guid.toStdString());
                // Our reader finds the extension by the GUID and merges it.
                QBuffer buffer(&bytes);
                buffer.open(QIODevice::ReadOnly);
                MetaData::ptr back(new MetaData);
                ASSERT_TRUE(format->LoadMetaInfo(&buffer, back)) << format->m_error.toStdString();
                const QByteArray merged = FF::XmpPacketBytes(*back);
                EXPECT_TRUE(merged.contains("kept/extension")) << merged.toStdString();
                EXPECT_FALSE(merged.contains("ImageWidth"));
            }
        }
    }
}

// A JPEG's extended XMP the read leaves out (some of its pieces missing, or
// none of them in the file: told as damage) is named by no save: the packet
// each writer keeps goes out without its xmpNote:HasExtendedXMP, which
// would send readers after an extension no file holds; a whole one is
// merged by the writers of one packet and written back, named by its GUID,
// by the JPEG writer. Before, every save of the left-out rows still named
// the GUID read. The sources are exiftool's (a description too long for a
// segment), pieces taken out; exiftool judges each save: -validate without
// warning, the GUID it names and the description it reads.
TEST(XmpRestatedFieldsMerged, ALeftOutExtensionIsNamedByNoSave)
{
    Pelor::Test::coreApplication();
    if (QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty())
        GTEST_SKIP() << "exiftool is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    FF::FileFormatJpeg plainFormat;
    const QString plain = dir.filePath(QStringLiteral("plain.jpg")), sound = dir.filePath(QStringLiteral("sound.jpg"));
    ASSERT_FALSE(savedBytes(plainFormat, MetaData::ptr(), plain).isEmpty());
    const QString description = QString(QStringLiteral("words ")).repeated(12000) + QStringLiteral("end");
    ASSERT_TRUE(Pelor::Test::runChild(QStringLiteral("exiftool"),
                                      {QStringLiteral("-q"), QStringLiteral("-XMP-dc:Description=") + description,
                                       QStringLiteral("-XMP-dc:Creator=Ann"), QStringLiteral("-o"), sound, plain})
                    .ok());
    QFile soundFile(sound);
    ASSERT_TRUE(soundFile.open(QIODevice::ReadOnly));
    const QByteArray soundBytes = soundFile.readAll();
    // The file without the extension's segments from the `kept`-th on.
    const auto withPieces = [&](int kept) {
        static const QByteArray identifier("http://ns.adobe.com/xmp/extension/\0", 35);
        QByteArray out = soundBytes.left(2);
        int pieces = 0;
        for (int at = 2; at + 4 <= soundBytes.size();) {
            const int length = (uchar(soundBytes[at + 2]) << 8) | uchar(soundBytes[at + 3]);
            if (uchar(soundBytes[at + 1]) == 0xDA) {
                out += soundBytes.mid(at);
                break;
            }
            const QByteArray segment = soundBytes.mid(at, 2 + length);
            if (!(uchar(soundBytes[at + 1]) == 0xE1 && segment.mid(4, 35) == identifier && pieces++ >= kept))
                out += segment;
            at += 2 + length;
        }
        return out;
    };
    struct Row {
        const char* what;
        QByteArray bytes;
        bool whole;
    };
    const std::vector<Row> rows{{"sound", soundBytes, true},
                                {"damaged (a piece missing)", withPieces(1), false},
                                {"absent (no piece in the file)", withPieces(0), false}};
    ASSERT_NE(rows[1].bytes, soundBytes) << "exiftool wrote the extension in one piece";
    const std::vector<WriterCase> writers{WriterCase{"JPEG", "jpg", "", make<FF::FileFormatJpeg>},
                                          WriterCase{"TIFF", "tif", "", make<FF::FileFormatTiff>},
                                          WriterCase{"PSD", "psd", "", make<FF::FileFormatPSD>},
                                          WriterCase{"WebP", "webp", "", make<FF::FileFormatWebp>}};
    struct Save {
        const Row* row;
        const WriterCase* writer;
        QString path;
        QByteArray guidRead;
    };
    std::vector<Save> saves;
    QStringList paths;
    for (const Row& row : rows) {
        QByteArray bytes = row.bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        FF::FileFormatJpeg reader;
        MetaData::ptr metadata(new MetaData);
        ASSERT_TRUE(reader.LoadMetaInfo(&buffer, metadata)) << row.what;
        const QByteArray guidRead = FF::XmpExtensionGuid(metadata->GetSection("/XMP")->GetValue("XMLPacket").toByteArray());
        ASSERT_EQ(guidRead.size(), 32) << row.what;
        for (const WriterCase& c : writers) {
            SCOPED_TRACE(std::string(row.what) + ", " + c.name);
            const std::unique_ptr<FF::FileFormatBase> format = c.make();
            const QString path = dir.filePath(QString::number(saves.size()) + QLatin1Char('.') + QLatin1String(c.extension));
            ASSERT_FALSE(savedBytes(*format, metadata, path).isEmpty());
            saves.push_back({&row, &c, path, guidRead});
            paths << path;
        }
    }
    const std::map<QString, QJsonObject> readings = Pelor::Test::Jpeg::exiftoolReadings(
        {QStringLiteral("-a"), QStringLiteral("-G1"), QStringLiteral("-validate"), QStringLiteral("-warning"),
         QStringLiteral("-XMP-xmpNote:HasExtendedXMP"), QStringLiteral("-XMP-dc:Description"),
         QStringLiteral("-XMP-dc:Creator")},
        paths);
    for (const Save& save : saves) {
        SCOPED_TRACE(std::string(save.row->what) + ", " + save.writer->name);
        const auto found = readings.find(save.path);
        ASSERT_NE(found, readings.end());
        const QJsonObject& reading = found->second;
        EXPECT_EQ(reading.value(QLatin1String("ExifTool:Validate")).toString().toStdString(), "OK")
            << QJsonDocument(reading).toJson().toStdString();
        EXPECT_EQ(reading.value(QLatin1String("XMP-dc:Creator")).toString().toStdString(), "Ann");
        EXPECT_EQ(reading.value(QLatin1String("XMP-dc:Description")).toString(), save.row->whole ? description : QString());
        // Only the JPEG writer writes an extension apart, under the GUID read.
        const bool named = save.row->whole && qstrcmp(save.writer->name, "JPEG") == 0;
        EXPECT_EQ(reading.value(QLatin1String("XMP-xmpNote:HasExtendedXMP")).toString().toStdString(),
                  named ? save.guidRead.toStdString() : std::string());
    }
}

// Qt's XML reader compares each attribute of a tag with every one before it
// (a 1.3 MB packet of one description of 100,000 attributes took a minute
// and a half to save): a tag past kMostXmlAttributes is not given to it,
// and the packet is kept as read. The count is of "=" outside quotes in a
// start tag; at the bound the picture property still goes.
TEST(XmpRestatedFieldsBound, ATagOfTooManyAttributesIsKeptAsReadNotParsed)
{
    EXPECT_TRUE(FF::XmlTagsSmallEnough(QStringLiteral("<a x='=' y=\"=>\"/>")));
    const auto tag = [](int attributes) {
        QString t = QStringLiteral("<e");
        for (int i = 0; i < attributes; ++i)
            t += QStringLiteral(" p%1='1'").arg(i);
        return t + QStringLiteral("/><f a='1'/>");
    };
    EXPECT_TRUE(FF::XmlTagsSmallEnough(tag(Pelor::kMostXmlAttributes)));
    EXPECT_FALSE(FF::XmlTagsSmallEnough(tag(Pelor::kMostXmlAttributes + 1)));
    for (const int fillers : {Pelor::kMostXmlAttributes - 4, Pelor::kMostXmlAttributes - 3}) {
        SCOPED_TRACE(fillers);
        QByteArray packet = "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
                            "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description rdf:about='' "
                            "xmlns:a='urn:a' xmlns:tiff='http://ns.adobe.com/tiff/1.0/' tiff:ImageWidth='4000'";
        for (int i = 0; i < fillers; ++i)
            packet += " a:p" + QByteArray::number(i) + "='1'";
        packet += "/></rdf:RDF></x:xmpmeta>";
        MetaData metadata;
        metadata.GetSectionRW("/XMP")->SetValue("XMLPacket", packet);
        QByteArray extended, guid;
        const QByteArray kept = FF::XmpStandardPacketBytes(metadata, &extended, &guid);
        const bool parsed = fillers + 4 <= Pelor::kMostXmlAttributes;
        EXPECT_EQ(kept.contains("tiff:ImageWidth"), !parsed);
        EXPECT_EQ(kept.size(), packet.size() - (parsed ? int(sizeof(" tiff:ImageWidth='4000'")) - 1 : 0));
    }
}

// A kept packet goes out of a save only where it reads as XML. The family,
// a row per rule of XML's grammar a packet may break, beside sound forms:
// every element closed (the x:xmpmeta end tag left out), end tags that
// match (dc:titel for dc:title), an ampersand only as a reference, each
// attribute once in a tag, only the characters XML allows (U+0001), one
// element at the top (a second after x:xmpmeta), every prefix declared
// (dcx). Sound: elements with a title of two-, three- and four-byte
// characters and references; a CDATA section, a comment and an empty
// element (markup in a CDATA section aside, which exiftool's parser takes
// for elements). Judges: xmllint on the source packet (it complains of each
// broken one and of no sound one); exiftool on each save (a sound packet
// read as the source's title, no XMP warning; a broken one absent, where
// before each writer wrote it as read and exiftool told an "XMP format
// error"); the save's own line for each broken one and none for the sound.
TEST_P(XmpRestatedFields, APacketOfBrokenXmlIsLeftOutAndToldASoundOneKeptByteForByte)
{
    Pelor::Test::coreApplication();
    if (QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("xmllint")).isEmpty())
        GTEST_SKIP() << "exiftool and xmllint are needed";
    const WriterCase& c = GetParam();
    const QByteArray head = "<?xpacket begin='\xEF\xBB\xBF' id='W5M0MpCehiHzreSzNTczkc9d'?>\n"
                            "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
                            "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description rdf:about='' "
                            "xmlns:dc='http://purl.org/dc/elements/1.1/'>";
    const QByteArray tail = "</rdf:Description></rdf:RDF></x:xmpmeta>\n<?xpacket end='w'?>";
    const auto title = [](const QByteArray& text) {
        return "<dc:title><rdf:Alt><rdf:li xml:lang='x-default'>" + text + "</rdf:li></rdf:Alt></dc:title>";
    };
    struct Row {
        const char* name;
        QByteArray packet;
        QString title; // exiftool's reading of a sound one
    };
    const QByteArray sound = title("Kept \xC3\xA9 \xE6\xBC\xA2 \xF0\x9F\x8E\xA8 &amp; &#x263A;");
    QByteArray duplicated = head + sound + tail;
    duplicated.replace("rdf:about=''", "rdf:about='' rdf:about=''");
    QByteArray unclosed = head + sound + tail;
    unclosed.replace("</x:xmpmeta>", "");
    QByteArray mismatched = head + sound + tail;
    mismatched.replace("</dc:title>", "</dc:titel>");
    QByteArray undeclared = head + sound + tail;
    undeclared.replace("dc:title>", "dcx:title>");
    const std::vector<Row> rows = {
        {"sound, elements and references", head + sound + tail,
         QStringLiteral("Kept \u00E9 \u6F22 \U0001F3A8 & \u263A")},
        {"sound, a CDATA section, a comment and an empty element",
         head + title("<![CDATA[a & c]]>") + "<!-- kept --><dc:format/>" + tail, QStringLiteral("a & c")},
        {"an element left open", unclosed, {}},
        {"an end tag of another element", mismatched, {}},
        {"an ampersand that is no reference", head + title("a & b") + tail, {}},
        {"an attribute given twice", duplicated, {}},
        {"a character XML does not allow", head + title("a\x01") + tail, {}},
        {"a second element at the top", head + sound + tail + "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>", {}},
        {"a prefix that names no namespace", undeclared, {}},
    };
    QTemporaryDir dir;
    QStringList paths;
    std::vector<QByteArray> saves;
    for (size_t k = 0; k < rows.size(); ++k) {
        const Row& row = rows[k];
        SCOPED_TRACE(row.name);
        const bool broken = row.title.isEmpty();
        // xmllint's judgement of the source packet.
        const QString source = dir.filePath(QStringLiteral("source%1.xml").arg(k));
        {
            QFile file(source);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(row.packet) == row.packet.size());
        }
        const Pelor::Test::ChildRun lint =
            Pelor::Test::runChild(QStringLiteral("xmllint"), {QStringLiteral("--noout"), source});
        ASSERT_TRUE(lint.finished);
        EXPECT_EQ(!lint.errors.trimmed().isEmpty() || lint.exitCode != 0, broken) << lint.errors.toStdString();

        MetaData::ptr metadata(new MetaData);
        metadata->GetSectionRW("/XMP")->SetValue("XMLPacket", row.packet);
        const QStringList told = FF::MetadataLeftOut(c.extension, metadata, true);
        const QString line = QStringLiteral("the XMP packet of %1 bytes is not kept (it does not read as XML: ")
                                 .arg(row.packet.size());
        const bool said = std::any_of(told.begin(), told.end(), [&](const QString& l) { return l.startsWith(line); });
        EXPECT_EQ(said, broken) << told.join(QLatin1Char('\n')).toStdString();
        if (!broken) {
            EXPECT_TRUE(told.isEmpty()) << told.join(QLatin1Char('\n')).toStdString();
        }
        std::unique_ptr<FF::FileFormatBase> format = c.make();
        paths << dir.filePath(QStringLiteral("save%1.%2").arg(k).arg(QLatin1String(c.extension)));
        saves.push_back(savedBytes(*format, metadata, paths.back()));
        ASSERT_FALSE(saves.back().isEmpty());
        EXPECT_EQ(saves.back().contains(row.packet), !broken) << "a sound packet goes out byte for byte";
        EXPECT_EQ(saves.back().contains("x:xmpmeta"), !broken) << "a broken packet goes out of the save";
    }
    const std::map<QString, QJsonObject> readings = Pelor::Test::Jpeg::exiftoolReadings(
        {QStringLiteral("-a"), QStringLiteral("-G1"), QStringLiteral("-validate"), QStringLiteral("-warning"),
         QStringLiteral("-XMP:all")},
        paths);
    for (size_t k = 0; k < rows.size(); ++k) {
        SCOPED_TRACE(rows[k].name);
        const auto found = readings.find(paths[int(k)]);
        ASSERT_NE(found, readings.end());
        const QJsonObject& r = found->second;
        EXPECT_FALSE(r.value(QLatin1String("ExifTool:Warning")).toString().contains(QLatin1String("XMP")))
            << r.value(QLatin1String("ExifTool:Warning")).toString().toStdString();
        EXPECT_EQ(r.value(QLatin1String("XMP-dc:Title")).toString(), rows[k].title);
    }
}

// A 2 x 1 grey TIFF, little-endian, its packet in tag 700.
QByteArray tiffWithXmp(const QByteArray& xmp)
{
    QByteArray f("II*\0\x08\0\0\0", 8);
    const auto u16 = [&f](uint16_t v) { f.append(char(v & 0xFF)).append(char(v >> 8)); };
    const auto u32 = [&](uint32_t v) { u16(uint16_t(v & 0xFFFF)); u16(uint16_t(v >> 16)); };
    const uint32_t count = 10, data = 8 + 2 + count * 12 + 4;
    u16(uint16_t(count));
    const auto entry = [&](uint16_t tag, uint16_t type, uint32_t n, uint32_t value) {
        u16(tag);
        u16(type);
        u32(n);
        u32(value);
    };
    entry(256, 3, 1, 2);
    entry(257, 3, 1, 1);
    entry(258, 3, 1, 8);
    entry(259, 3, 1, 1);
    entry(262, 3, 1, 1);
    entry(273, 4, 1, data);
    entry(277, 3, 1, 1);
    entry(278, 3, 1, 1);
    entry(279, 4, 1, 2);
    entry(700, 1, uint32_t(xmp.size()), data + 2);
    u32(0);
    return f + QByteArray(2, '\x80') + xmp;
}

// A 4 x 4 RGB PSD, its packet in resource 1060.
QByteArray psdWithXmp(const QByteArray& xmp)
{
    const auto be16 = [](uint16_t v) {
        QByteArray b(2, '\0');
        qToBigEndian(v, b.data());
        return b;
    };
    const auto be32 = [&](uint32_t v) { return be16(uint16_t(v >> 16)) + be16(uint16_t(v & 0xFFFF)); };
    const QByteArray resource = "8BIM" + be16(1060) + QByteArray(2, '\0') + be32(uint32_t(xmp.size())) + xmp +
                                QByteArray(xmp.size() % 2, '\0');
    return "8BPS" + be16(1) + QByteArray(6, '\0') + be16(3) + be32(4) + be32(4) + be16(8) + be16(3) + be32(0) +
           be32(uint32_t(resource.size())) + resource + be32(0) + be16(0) + QByteArray(48, '\0');
}

// The 37 x 23 JPEG fixture, its packet in an APP1 segment after SOI.
QByteArray jpegWithXmp(const QByteArray& xmp)
{
    const QByteArray base = Pelor::Test::Jpeg::readFile(Pelor::Test::Jpeg::fixturePath("rgb-37x23.jpg"));
    const QByteArray payload = QByteArray("http://ns.adobe.com/xap/1.0/\0", 29) + xmp;
    QByteArray marker("\xFF\xE1\0\0", 4);
    qToBigEndian(uint16_t(payload.size() + 2), marker.data() + 2);
    return base.left(2) + marker + payload + base.mid(2);
}

// The 1 x 1 lossy WebP fixture, its packet in an XMP chunk after a VP8X
// chunk that flags it.
QByteArray webpWithXmp(const QByteArray& xmp)
{
    const QByteArray base = Pelor::Test::Jpeg::readFile(Pelor::Test::Jpeg::fixturePath("lossy-1x1.webp"));
    const auto le32 = [](uint32_t v) {
        QByteArray b(4, '\0');
        qToLittleEndian(v, b.data());
        return b;
    };
    const QByteArray extended = "VP8X" + le32(10) + QByteArray("\x04\0\0\0", 4) + QByteArray(6, '\0');
    const QByteArray chunk = "XMP " + le32(uint32_t(xmp.size())) + xmp + QByteArray(xmp.size() % 2, '\0');
    const QByteArray body = "WEBP" + extended + base.mid(12) + chunk;
    return "RIFF" + le32(uint32_t(body.size())) + body;
}

// The encodings an XML packet's first bytes tell.
struct Encoding {
    const char* name;
    const char* codec;
    QByteArray mark;
    QString declaration = {}; // before the packet, which exiftool does not read in UTF-16
};

const std::vector<Encoding>& xmlEncodings()
{
    static const std::vector<Encoding> encodings = {
        {"UTF-8", "UTF-8", {}},
        {"UTF-16BE", "UTF-16BE", {}},
        {"UTF-16LE", "UTF-16LE", {}},
        {"UTF-16BE, marked", "UTF-16BE", QByteArray("\xFE\xFF", 2)},
        {"UTF-16LE, marked", "UTF-16LE", QByteArray("\xFF\xFE", 2)},
        {"UTF-32BE", "UTF-32BE", {}},
        {"UTF-32LE", "UTF-32LE", {}},
        {"UTF-32BE, marked", "UTF-32BE", QByteArray("\x00\x00\xFE\xFF", 4)},
        {"UTF-32LE, marked", "UTF-32LE", QByteArray("\xFF\xFE\x00\x00", 4)},
        {"UTF-16BE, marked, declared", "UTF-16BE", QByteArray("\xFE\xFF", 2),
         QStringLiteral("<?xml version='1.0' encoding='UTF-16'?>\n")},
    };
    return encodings;
}

// The text in the encoding, with the row's mark alone (none of the codec's
// own).
QByteArray encodedXml(const Encoding& e, const QString& text)
{
    QTextCodec::ConverterState unmarked(QTextCodec::IgnoreHeader);
    const QString whole = e.declaration + text;
    return e.mark + QTextCodec::codecForName(e.codec)->fromUnicode(whole.constData(), whole.size(), &unmarked);
}

// A TIFF (tag 700) or a PSD (resource 1060) may hold its packet in UTF-16
// or UTF-32, told by its first bytes (a byte order mark, or the "<" in two
// or four bytes), and a JPEG's or WebP's may be so written though their
// formats allow UTF-8 alone (exiftool reads them all). Each save writes it
// as UTF-8 text, read the same. The family: UTF-8, UTF-16 and UTF-32 of
// either byte order, with and without the mark, each in a TIFF, a PSD, a
// JPEG (APP1) and a WebP (its XMP chunk) made here byte by byte; the packet sound, or broken (x:xmpmeta left
// open). Judges: exiftool's reading of every XMP field of the source
// against that of the save (characters of the Basic Multilingual Plane
// alone: exiftool reads a UTF-16 surrogate pair as two characters); the
// save's own line, for the broken packet alone, of the packet's size in the
// file's bytes; a broken one out of the save. Before, the XML check read the
// packet's bytes as UTF-8 and told every sound UTF-16 and UTF-32 packet
// broken, and left it out; then the line gave a broken one's size in UTF-8.
TEST_P(XmpRestatedFields, APacketInUtf16OrUtf32IsSavedAsUtf8ReadTheSame)
{
    Pelor::Test::coreApplication();
    if (QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty())
        GTEST_SKIP() << "exiftool is needed";
    const WriterCase& c = GetParam();
    const QString body =
        QStringLiteral("<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
                       "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description rdf:about='' "
                       "xmlns:dc='http://purl.org/dc/elements/1.1/' dc:format='image/tiff'><dc:title><rdf:Alt>"
                       "<rdf:li xml:lang='x-default'>Kept \u00E9 \u6F22 &amp; &#x263A;</rdf:li></rdf:Alt></dc:title>"
                       "</rdf:Description></rdf:RDF></x:xmpmeta>\n");
    const auto packet = [&](bool broken) {
        QString text = body;
        if (broken)
            text.remove(QStringLiteral("</x:xmpmeta>"));
        return QStringLiteral("<?xpacket begin='\uFEFF' id='W5M0MpCehiHzreSzNTczkc9d'?>\n") + text +
               QStringLiteral("<?xpacket end='w'?>");
    };
    const std::vector<Encoding>& encodings = xmlEncodings();
    struct Source {
        const char* container;
        std::function<QByteArray(const QByteArray&)> bytes;
        std::function<std::unique_ptr<FF::FileFormatBase>()> reader;
    };
    const std::vector<Source> sources = {{"tif", tiffWithXmp, make<FF::FileFormatTiff>},
                                         {"psd", psdWithXmp, make<FF::FileFormatPSD>},
                                         {"jpg", jpegWithXmp, make<FF::FileFormatJpeg>},
                                         {"webp", webpWithXmp, make<FF::FileFormatWebp>}};
    QTemporaryDir dir;
    struct Made {
        std::string name;
        bool broken;
        QString source, save;
        bool declared = false;
    };
    std::vector<Made> made;
    for (const Source& from : sources)
        for (const Encoding& e : encodings)
            for (const bool broken : {false, true}) {
                Made m{std::string(from.container) + ", " + e.name + (broken ? ", broken" : ", sound"), broken, {}, {},
                       !e.declaration.isEmpty()};
                SCOPED_TRACE(m.name);
                const QByteArray xmp = encodedXml(e, packet(broken));
                const int k = int(made.size());
                m.source = dir.filePath(QStringLiteral("source%1.%2").arg(k).arg(QLatin1String(from.container)));
                QByteArray bytes = from.bytes(xmp);
                {
                    QFile file(m.source);
                    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
                }
                QBuffer buffer(&bytes);
                std::unique_ptr<FF::FileFormatBase> reader = from.reader();
                PixelPlane plane;
                Pelor::CMM::cProfile::ptr_t profile;
                MetaData::ptr metadata(new MetaData);
                ASSERT_TRUE(reader->LoadPlane(&buffer, plane, profile, metadata, nullptr, nullptr))
                    << reader->m_error.toStdString();
                const QStringList told = FF::MetadataLeftOut(c.extension, metadata, true);
                // Its size the file's bytes of it, in whatever units (the
                // WebP reader keeps the packet from <x:xmpmeta> on, which
                // it counts).
                const bool cut = std::string(from.container) == "webp";
                const QString line = QStringLiteral("the XMP packet of %1 bytes is not kept (it does not read as XML: ")
                                         .arg(QLocale(QLocale::English).toString(xmp.size()));
                const bool said = std::any_of(told.begin(), told.end(), [&](const QString& l) {
                    return l.startsWith(QLatin1String("the XMP packet of ")) &&
                           l.contains(QLatin1String("(it does not read as XML: ")) && (!broken || cut || l.startsWith(line));
                });
                EXPECT_EQ(said, broken) << told.join(QLatin1Char('\n')).toStdString();
                std::unique_ptr<FF::FileFormatBase> writer = c.make();
                m.save = dir.filePath(QStringLiteral("save%1.%2").arg(k).arg(QLatin1String(c.extension)));
                const QByteArray saved = savedBytes(*writer, metadata, m.save);
                ASSERT_FALSE(saved.isEmpty());
                EXPECT_EQ(saved.contains("x:xmpmeta"), !broken) << "the packet goes out as UTF-8 text, or not at all";
                made.push_back(m);
            }
    QStringList paths;
    for (const Made& m : made)
        paths << m.source << m.save;
    const std::map<QString, QJsonObject> readings = Pelor::Test::Jpeg::exiftoolReadings(
        {QStringLiteral("-a"), QStringLiteral("-G1"), QStringLiteral("-XMP:all")}, paths);
    // The XMP fields of a reading, but the toolkit (the writer's).
    const auto xmpFields = [&](const QString& path) {
        QJsonObject fields;
        const auto found = readings.find(path);
        if (found == readings.end()) {
            ADD_FAILURE() << "exiftool did not read " << path.toStdString();
            return fields;
        }
        for (auto f = found->second.begin(); f != found->second.end(); ++f)
            if (f.key().startsWith(QLatin1String("XMP-")) && f.key() != QLatin1String("XMP-x:XMPToolkit"))
                fields.insert(f.key(), f.value());
        return fields;
    };
    for (const Made& m : made) {
        SCOPED_TRACE(m.name);
        // A declared packet against the same one in UTF-8 (the first row of
        // its container), and the saved packet named UTF-8, which xmllint
        // checks.
        const bool againstUtf8 = m.declared && !m.broken;
        const QString container = m.source.section(QLatin1Char('.'), -1);
        const size_t utf8Row = size_t(std::find_if(made.begin(), made.end(), [&](const Made& other) {
                                          return other.source.section(QLatin1Char('.'), -1) == container;
                                      }) -
                                      made.begin());
        const QJsonObject source = xmpFields(againstUtf8 ? made[utf8Row].source : m.source), save = xmpFields(m.save);
        if (againstUtf8) {
            const Pelor::Test::ChildRun packetOut = Pelor::Test::runChild(
                QStringLiteral("exiftool"), {QStringLiteral("-b"), QStringLiteral("-XMP"), m.save});
            ASSERT_TRUE(packetOut.ok());
            // (The WebP reader keeps the packet from <x:xmpmeta> on.)
            EXPECT_TRUE(packetOut.output.startsWith(container == QLatin1String("webp")
                                                        ? QByteArray("<x:xmpmeta ")
                                                        : QByteArray("<?xml version='1.0' encoding=\"UTF-8\"?>")))
                << packetOut.output.left(80).toStdString();
            const QString xml = m.save + QStringLiteral(".xml");
            QFile file(xml);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(packetOut.output) == packetOut.output.size());
            file.close();
            if (!QStandardPaths::findExecutable(QStringLiteral("xmllint")).isEmpty()) {
                const Pelor::Test::ChildRun lint =
                    Pelor::Test::runChild(QStringLiteral("xmllint"), {QStringLiteral("--noout"), xml});
                EXPECT_TRUE(lint.finished && lint.exitCode == 0 && lint.errors.trimmed().isEmpty())
                    << lint.errors.toStdString();
            }
        }
        if (m.broken) {
            EXPECT_TRUE(source.isEmpty()) << "exiftool reads no field of the broken source";
            EXPECT_TRUE(save.isEmpty());
            continue;
        }
        EXPECT_EQ(source.value(QLatin1String("XMP-dc:Title")).toString(),
                  QStringLiteral("Kept \u00E9 \u6F22 & \u263A"));
        EXPECT_EQ(save, source) << QJsonDocument(save).toJson().toStdString() << " against "
                                << QJsonDocument(source).toJson().toStdString();
    }
}

// The XMP tiff:Orientation turns a JPEG, a TIFF and a PSD that hold no EXIF
// Orientation whatever the packet's encoding, as in UTF-8: each encoding
// of xmlEncodings (without a declaration) in each container, the value 6 as an attribute and 8 as
// an element, judged by exiftool's reading of the source's XMP-tiff:
// Orientation (the JPEG and TIFF readers turn the pixels upright, the PSD
// reader keeps them with the turn as their orientation). Before, a UTF-16
// or UTF-32 packet's turned nothing.
TEST(XmpOrientation, TurnsThePictureInEveryEncodingOfThePacket)
{
    Pelor::Test::coreApplication();
    if (QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty())
        GTEST_SKIP() << "exiftool is needed";
    const auto packet = [](int orientation, bool element) {
        const QString property =
            element ? QStringLiteral("><tiff:Orientation>%1</tiff:Orientation></rdf:Description>").arg(orientation)
                    : QStringLiteral(" tiff:Orientation='%1'/>").arg(orientation);
        return QStringLiteral("<?xpacket begin='\uFEFF' id='W5M0MpCehiHzreSzNTczkc9d'?>\n"
                              "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
                              "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description rdf:about='' "
                              "xmlns:tiff='http://ns.adobe.com/tiff/1.0/'") +
               property + QStringLiteral("</rdf:RDF></x:xmpmeta>\n<?xpacket end='w'?>");
    };
    struct Container {
        const char* extension;
        std::function<QByteArray(const QByteArray&)> bytes;
        std::function<std::unique_ptr<FF::FileFormatBase>()> reader;
    };
    const std::vector<Container> containers = {{"tif", tiffWithXmp, make<FF::FileFormatTiff>},
                                               {"psd", psdWithXmp, make<FF::FileFormatPSD>},
                                               {"jpg", jpegWithXmp, make<FF::FileFormatJpeg>}};
    QTemporaryDir dir;
    struct Made {
        std::string name;
        const Container* container;
        QString path;
        QByteArray bytes;
    };
    std::vector<Made> made;
    for (const Container& c : containers)
        for (const Encoding& e : xmlEncodings())
            for (const int orientation : {6, 8}) {
                if (!e.declaration.isEmpty())
                    continue; // exiftool reads no declared UTF-16 packet
                const QByteArray bytes = c.bytes(encodedXml(e, packet(orientation, orientation == 8)));
                const QString path =
                    dir.filePath(QStringLiteral("o%1.%2").arg(made.size()).arg(QLatin1String(c.extension)));
                QFile file(path);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
                made.push_back({std::string(c.extension) + ", " + e.name + ", " + std::to_string(orientation), &c,
                                path, bytes});
            }
    QStringList paths;
    for (const Made& m : made)
        paths << m.path;
    const std::map<QString, QJsonObject> readings = Pelor::Test::Jpeg::exiftoolReadings(
        {QStringLiteral("-n"), QStringLiteral("-XMP-tiff:Orientation")}, paths);
    for (const Made& m : made) {
        SCOPED_TRACE(m.name);
        const auto found = readings.find(m.path);
        ASSERT_NE(found, readings.end());
        const int exiftool = found->second.value(QLatin1String("Orientation")).toInt();
        ASSERT_GE(exiftool, 5) << "exiftool reads the packet's orientation";
        QByteArray bytes = m.bytes;
        QBuffer buffer(&bytes);
        std::unique_ptr<FF::FileFormatBase> reader = m.container->reader();
        PixelPlane plane;
        Pelor::CMM::cProfile::ptr_t profile;
        MetaData::ptr metadata(new MetaData);
        ASSERT_TRUE(reader->LoadPlane(&buffer, plane, profile, metadata, nullptr, nullptr))
            << reader->m_error.toStdString();
        const std::string extension = m.container->extension;
        if (extension == "psd") {
            EXPECT_EQ(FF::StoredOrientation(*metadata), unsigned(exiftool));
            EXPECT_EQ(plane.size(), Pelor::ISize(4, 4));
        } else {
            EXPECT_EQ(FF::StoredOrientation(*metadata), 1u) << "the pixels are upright";
            EXPECT_EQ(plane.size(), extension == "tif" ? Pelor::ISize(1, 2) : Pelor::ISize(23, 37));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Writers, XmpRestatedFields,
    ::testing::Values(WriterCase{"JPEG", "jpg", "JFIF:XResolution", make<FF::FileFormatJpeg>},
                      WriterCase{"TIFF", "tif", "IFD0:XResolution", make<FF::FileFormatTiff>},
                      WriterCase{"PSD", "psd", "Photoshop:XResolution", make<FF::FileFormatPSD>},
                      WriterCase{"PSB", "psb", "Photoshop:XResolution", make<FF::FileFormatPSB>},
                      WriterCase{"WebP", "webp", "IFD0:XResolution", make<FF::FileFormatWebp>}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

} // namespace XmpRestatedFieldsTestFile
