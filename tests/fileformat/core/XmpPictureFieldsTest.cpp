// A kept XMP packet after a save: the writers write their own picture, so
// the packet they keep tells nothing of the source's picture that the saved
// one may contradict, and keeps the rest of the user's packet as it was.
//
// The family, the properties of the packet that tell of the file's picture:
// - tiff: ImageWidth, ImageLength, BitsPerSample (a sequence),
//   PhotometricInterpretation, SamplesPerPixel, Orientation (the read
//   turned the pixels by it; the saved EXIF carries the orientation kept).
//   Not XResolution, YResolution, ResolutionUnit: the readers take them as
//   the document's resolution, which the writers write, so they stay.
// - exif: PixelXDimension, PixelYDimension, ColorSpace (1 = sRGB whatever
//   profile the save embeds).
// - photoshop: ICCProfile (the source's profile name: a 32-bit linear read
//   saved in sRGB named the linear profile still), ColorMode (Duotone,
//   Indexed or Bitmap on a grey or RGB save).
// Kept, as the neighbours of those: the resolution, dc:title (before them, of characters of
// two, three and four UTF-8 bytes), photoshop:Headline, tiff:Make,
// exif:DateTimeOriginal. Each property as an element and as an attribute
// (the two forms exiftool writes, by XMPShorthand).
// The writers of a kept packet: JPEG, TIFF, PSD, WebP (PNG writes none;
// the native file keeps the document's metadata whole, as it was read).
// Judge: exiftool's reading of every XMP field of the saved file, against
// its reading of the source packet, which exiftool writes at test time.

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
#include "tests/fileformat/JpegTestSupport.h"
#include "tests/common/TestApplication.h"
#include "tests/common/TestSupport.h"

#include <QBuffer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace XmpPictureFieldsTestFile {

namespace {

namespace FF = Pelor::Document::FileFormat;
using Pelor::DataStorage::PixelPlane;
using Pelor::Document::MetaData;

// exiftool's names (with -G1) of the properties that tell of the picture.
const char* const kPictureTags[] = {
    "XMP-tiff:ImageWidth",      "XMP-tiff:ImageHeight",        "XMP-tiff:BitsPerSample",
    "XMP-tiff:SamplesPerPixel", "XMP-tiff:PhotometricInterpretation", "XMP-tiff:Orientation",
    "XMP-exif:ExifImageWidth",  "XMP-exif:ExifImageHeight",    "XMP-exif:ColorSpace",
    "XMP-photoshop:ICCProfileName", "XMP-photoshop:ColorMode",
};
const char* const kKeptTags[] = {"XMP-dc:Title",         "XMP-photoshop:Headline", "XMP-tiff:Make",
                                 "XMP-exif:DateTimeOriginal", "XMP-tiff:XResolution",  "XMP-tiff:YResolution",
                                 "XMP-tiff:ResolutionUnit"};

struct WriterCase {
    const char* name;
    const char* extension;
    std::function<std::unique_ptr<FF::FileFormatBase>()> make;
};

template <class Format>
std::unique_ptr<FF::FileFormatBase> make()
{
    return std::make_unique<Format>();
}

class XmpPictureFields : public ::testing::TestWithParam<WriterCase> {};

// exiftool's names of every XMP field of a file, with their values as
// numbers.
const QStringList kReadingTags{QStringLiteral("-a"), QStringLiteral("-u"), QStringLiteral("-G1"),
                               QStringLiteral("-n"), QStringLiteral("-XMP:all")};

QJsonObject exiftoolReading(const QString& path)
{
    const Pelor::Test::ChildRun run =
        Pelor::Test::runChild(QStringLiteral("exiftool"), QStringList{QStringLiteral("-json")} + kReadingTags + QStringList{path});
    EXPECT_TRUE(run.ok()) << run.errors.toStdString();
    return QJsonDocument::fromJson(run.output).array().at(0).toObject();
}

// The source packet as exiftool writes it, with each property an element
// or (shorthand) an attribute.
QByteArray sourcePacket(const QString& path, bool shorthand)
{
    QStringList arguments;
    if (shorthand)
        arguments << QStringLiteral("-api") << QStringLiteral("XMPShorthand=1");
    arguments << QStringLiteral("-q") << QStringLiteral("-o") << path
              << QStringLiteral("-XMP-tiff:ImageWidth=4000") << QStringLiteral("-XMP-tiff:ImageHeight=3000")
              << QStringLiteral("-XMP-tiff:BitsPerSample=32 32 32")
              << QStringLiteral("-XMP-tiff:PhotometricInterpretation=RGB")
              << QStringLiteral("-XMP-tiff:SamplesPerPixel=3") << QStringLiteral("-XMP-tiff:Orientation#=6")
              << QStringLiteral("-XMP-tiff:XResolution=300") << QStringLiteral("-XMP-tiff:YResolution=300")
              << QStringLiteral("-XMP-tiff:ResolutionUnit=inches") << QStringLiteral("-XMP-exif:ExifImageWidth=4000")
              << QStringLiteral("-XMP-exif:ExifImageHeight=3000") << QStringLiteral("-XMP-exif:ColorSpace=sRGB")
              << QStringLiteral("-XMP-photoshop:ICCProfileName=sRGB IEC61966-2.1 (Linear RGB Profile)")
              << QStringLiteral("-XMP-photoshop:ColorMode=Duotone")
              << QStringLiteral("-XMP-dc:Title=Kept t\u00EFtle \u6F22\u5B57 \U0001D11E")
              << QStringLiteral("-XMP-photoshop:Headline=Kept headline") << QStringLiteral("-XMP-tiff:Make=Kept make")
              << QStringLiteral("-XMP-exif:DateTimeOriginal=2020:01:02 03:04:05");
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
    "Writers/XmpPictureFields.AKeptPacketTellsNothingOfTheSourcePictureAndKeepsTheRest/JPEG",
    "Writers/XmpPictureFields.AKeptPacketTellsNothingOfTheSourcePictureAndKeepsTheRest/TIFF",
    "Writers/XmpPictureFields.AKeptPacketTellsNothingOfTheSourcePictureAndKeepsTheRest/PSD",
    "Writers/XmpPictureFields.AKeptPacketTellsNothingOfTheSourcePictureAndKeepsTheRest/WebP"};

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

// Before, every writer kept the packet whole: the saved 8 x 8 RGB file
// said it was 4000 x 3000, 32-bit, Duotone, in the linear profile.
TEST_P(XmpPictureFields, AKeptPacketTellsNothingOfTheSourcePictureAndKeepsTheRest)
{
    Pelor::Test::coreApplication();
    if (QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty())
        GTEST_SKIP() << "exiftool is not installed";
    const WriterCase& c = GetParam();
    QTemporaryDir dir;
    for (const bool shorthand : {false, true}) {
        SCOPED_TRACE(shorthand ? "attributes" : "elements");
        const SourcePacket& shared = sharedSourcePacket(shorthand);
        const QByteArray& packet = shared.packet;
        ASSERT_FALSE(packet.isEmpty());
        const QJsonObject& source = shared.reading;
        for (const char* tag : kPictureTags)
            ASSERT_TRUE(source.contains(QLatin1String(tag))) << tag;

        MetaData::ptr metadata(new MetaData);
        metadata->GetSectionRW("/XMP")->SetValue("XMLPacket", packet);
        const std::unique_ptr<FF::FileFormatBase> format = c.make();
        const PixelPlane plane(Pelor::DataStorage::ChannelSet(0x1C), -1, Pelor::ISize(8, 8));
        const FF::FileSaveOptionsPtr options = format->CreateSaveOptions(
            2, -1, plane.size(), unsigned(format->Capabilities()), 0, QStringLiteral("XmpPictureFieldsTest"));
        ASSERT_TRUE(options);
        options->SetUsedExif(true); // the save keeps the metadata
        format->SetPlaneForSave(options, plane, {}, metadata);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        options->m_device = &buffer;
        ASSERT_TRUE(format->Save(options, nullptr)) << format->m_error.toStdString();
        const QString savedPath = dir.filePath(QStringLiteral("saved.") + QLatin1String(c.extension));
        QFile saved(savedPath);
        ASSERT_TRUE(saved.open(QIODevice::WriteOnly) && saved.write(bytes) == bytes.size());
        saved.close();

        const QJsonObject reading = exiftoolReading(savedPath);
        for (const char* tag : kPictureTags)
            EXPECT_FALSE(reading.contains(QLatin1String(tag)))
                << tag << " = " << QJsonDocument(QJsonObject{{QLatin1String(tag), reading.value(QLatin1String(tag))}})
                                        .toJson(QJsonDocument::Compact)
                                        .toStdString();
        for (const char* tag : kKeptTags)
            EXPECT_EQ(reading.value(QLatin1String(tag)).toVariant().toString().toStdString(),
                      source.value(QLatin1String(tag)).toVariant().toString().toStdString())
                << tag;
        if (!shorthand) {
            const Pelor::Test::ChildRun run = Pelor::Test::runChild(
                QStringLiteral("exiftool"), {QStringLiteral("-b"), QStringLiteral("-XMP"), savedPath});
            ASSERT_TRUE(run.ok()) << run.errors.toStdString();
            EXPECT_TRUE(linesKeptInOrder(run.output, packet)) << run.output.toStdString();
        }
    }
}

// A JPEG read with extended XMP: the writers that merge the extension into
// the packet leave its picture properties out too. Before, the saved TIFF,
// PSD and WebP said they were 4000 pixels wide.
TEST(XmpPictureFieldsMerged, TheExtensionsPicturePropertiesAreLeftOut)
{
    Pelor::Test::coreApplication();
    if (QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty())
        GTEST_SKIP() << "exiftool is not installed";
    const QByteArray rdf = "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
                           "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description rdf:about='' ";
    const QByteArray standard = rdf + "xmlns:xmpNote='http://ns.adobe.com/xmp/note/' "
                                      "xmpNote:HasExtendedXMP='0123456789ABCDEF0123456789ABCDEF'/></rdf:RDF></x:xmpmeta>";
    const QByteArray extension = rdf + "xmlns:tiff='http://ns.adobe.com/tiff/1.0/' "
                                       "xmlns:dc='http://purl.org/dc/elements/1.1/'><tiff:ImageWidth>4000"
                                       "</tiff:ImageWidth><dc:format>kept/extension</dc:format>"
                                       "</rdf:Description></rdf:RDF></x:xmpmeta>";
    QTemporaryDir dir;
    const std::vector<WriterCase> writers{WriterCase{"TIFF", "tif", make<FF::FileFormatTiff>},
                                          WriterCase{"PSD", "psd", make<FF::FileFormatPSD>},
                                          WriterCase{"WebP", "webp", make<FF::FileFormatWebp>}};
    QStringList savedPaths;
    for (const WriterCase& c : writers) {
        SCOPED_TRACE(c.name);
        MetaData::ptr metadata(new MetaData);
        metadata->GetSectionRW("/XMP")->SetValue("XMLPacket", standard);
        metadata->GetSectionRW("/XMP")->SetValue("ExtendedXMP", extension);
        const std::unique_ptr<FF::FileFormatBase> format = c.make();
        const PixelPlane plane(Pelor::DataStorage::ChannelSet(0x1C), -1, Pelor::ISize(8, 8));
        const FF::FileSaveOptionsPtr options = format->CreateSaveOptions(
            2, -1, plane.size(), unsigned(format->Capabilities()), 0, QStringLiteral("XmpPictureFieldsTest"));
        ASSERT_TRUE(options);
        options->SetUsedExif(true);
        format->SetPlaneForSave(options, plane, {}, metadata);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        options->m_device = &buffer;
        ASSERT_TRUE(format->Save(options, nullptr)) << format->m_error.toStdString();
        const QString savedPath = dir.filePath(QStringLiteral("merged.") + QLatin1String(c.extension));
        QFile saved(savedPath);
        ASSERT_TRUE(saved.open(QIODevice::WriteOnly) && saved.write(bytes) == bytes.size());
        saved.close();
        savedPaths << savedPath;
    }
    // One exiftool reads the three saves.
    const std::map<QString, QJsonObject> readings = Pelor::Test::Jpeg::exiftoolReadings(kReadingTags, savedPaths);
    for (size_t i = 0; i < writers.size(); ++i) {
        SCOPED_TRACE(writers[i].name);
        const auto found = readings.find(savedPaths[int(i)]);
        ASSERT_NE(found, readings.end()) << "exiftool did not read " << savedPaths[int(i)].toStdString();
        const QJsonObject& reading = found->second;
        EXPECT_FALSE(reading.contains(QLatin1String("ExifTool:Error")))
            << reading.value(QLatin1String("ExifTool:Error")).toString().toStdString();
        EXPECT_FALSE(reading.contains(QLatin1String("XMP-tiff:ImageWidth")));
        EXPECT_EQ(reading.value(QLatin1String("XMP-dc:Format")).toString().toStdString(), "kept/extension");
    }
}

// Qt's XML reader compares each attribute of a tag with every one before it
// (a 1.3 MB packet of one description of 100,000 attributes took a minute
// and a half to save): a tag past kMostXmlAttributes is not given to it,
// and the packet is kept as read. The count is of "=" outside quotes in a
// start tag; at the bound the picture property still goes.
TEST(XmpPictureFieldsBound, ATagOfTooManyAttributesIsKeptAsReadNotParsed)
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

INSTANTIATE_TEST_SUITE_P(Writers, XmpPictureFields,
                         ::testing::Values(WriterCase{"JPEG", "jpg", make<FF::FileFormatJpeg>},
                                           WriterCase{"TIFF", "tif", make<FF::FileFormatTiff>},
                                           WriterCase{"PSD", "psd", make<FF::FileFormatPSD>},
                                           WriterCase{"WebP", "webp", make<FF::FileFormatWebp>}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

} // namespace XmpPictureFieldsTestFile
