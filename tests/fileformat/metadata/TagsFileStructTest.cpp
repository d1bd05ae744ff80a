// The tag directory reader, its name tables and the IPTC dataset reader:
// TIFF files written by ImageMagick and the Python-made EXIF fixture against
// the values their generators wrote; in-memory directories for loops, depth,
// damaged entries, thumbnails and every value type; IPTC blocks.

#include "fileformat/metadata/TagsFileStruct.h"

#include "tests/fileformat/metadata/TiffBytes.h"
#include "tests/fileformat/FormatTestData.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>

// Names of this file, apart from those of the files it is compiled with.
namespace TagsFileStructTestFile {

namespace {

using namespace Pelor::Document::FileFormat;
using namespace Pelor::Test;

struct Read {
    ContainerNode::ptr root = ContainerNode::Create("/");
    bool ok = false;
};

Read readTags(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    TagsFileStruct tags(&buffer);
    Read r;
    r.ok = tags.ReadTags(r.root);
    return r;
}

QByteArray fixture(const QString& path)
{
    QFile file(Pelor::Test::formatDataPath() + QLatin1Char('/') + path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class TagsImageMagick : public ::testing::TestWithParam<const char*> {};

TEST_P(TagsImageMagick, MainDirectoryHoldsTheValuesGivenToConvert)
{
    const QByteArray bytes = fixture(GetParam());
    ASSERT_FALSE(bytes.isEmpty());
    const Read r = readTags(bytes);
    ASSERT_TRUE(r.ok);
    const ContainerNode::ptr ifd0 = r.root->ContainerByPath("TMP/IFD0");
    ASSERT_FALSE(ifd0->IsEmpty());
    // The directory follows the 18-byte strip.
    EXPECT_EQ(ifd0->Attribute("IFD").toUInt(), 8u + 3u * 2u * 3u);
    EXPECT_EQ(ifd0->Data("ImageWidth")->Value(0), QVariant(3));
    EXPECT_EQ(ifd0->Data("ImageLength")->Value(0), QVariant(2));
    EXPECT_EQ(ifd0->Data("BitsPerSample")->m_values, (std::vector<QVariant>{8, 8, 8}));
    EXPECT_EQ(ifd0->Data("SamplesPerPixel")->Value(0), QVariant(3));
    EXPECT_EQ(ifd0->Data("ImageDescription")->Value(0), QVariant(QString("Tiny red")));
    EXPECT_DOUBLE_EQ(ifd0->Data("XResolution")->Value(0).toDouble(), 300.0);
    EXPECT_EQ(ifd0->Data("ResolutionUnit")->Value(0), QVariant(2));
    EXPECT_EQ(ifd0->Data("StripByteCounts")->Value(0).toUInt(), 18u);
    EXPECT_EQ(ifd0->Data("StripOffsets")->Attribute("Offset").toUInt(), 8u);
    EXPECT_EQ(r.root->m_containers.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, TagsImageMagick, ::testing::Values("tiff/im-msb.tif", "tiff/im-lsb.tif"));

TEST(TagsFileStruct, ExifFixtureSpreadsOverTmpExifAndGps)
{
    const Read r = readTags(fixture("exif/exif-be.bin").mid(6));
    ASSERT_TRUE(r.ok);
    const ContainerNode::ptr ifd0 = r.root->ContainerByPath("TMP/IFD0");
    EXPECT_EQ(ifd0->Data("Make")->Value(0).toByteArray(), QByteArray("Canon\0", 6));
    EXPECT_EQ(ifd0->Data("Artist")->Value(0), QVariant(QString("Ann")));
    EXPECT_EQ(ifd0->Data("Unknown (5)")->Value(0), QVariant(7));
    EXPECT_EQ(ifd0->Data("PrintIM")->Value(0).toUInt(), 123456u);
    EXPECT_TRUE(ifd0->Data("Exif IFD Pointer")->IsEmpty());

    const ContainerNode::ptr exif = r.root->Container("EXIF");
    EXPECT_FALSE(exif->m_attributes.contains("IFD"));
    EXPECT_DOUBLE_EQ(exif->Data("ExposureTime")->Value(0).toDouble(), 0.004);
    EXPECT_DOUBLE_EQ(exif->Data("ShutterSpeedValue")->Value(0).toDouble(), -0.5);
    EXPECT_EQ(exif->Data("DigitalZoomRatio")->Value(0), QVariant(0.0));
    EXPECT_TRUE(std::isinf(exif->Data("Gamma")->Value(0).toDouble()));
    EXPECT_EQ(exif->Data("ISOSpeedRatings")->m_values, (std::vector<QVariant>{200, 400}));
    const DataNode::ptr date = exif->Data("DateTimeOriginal");
    EXPECT_EQ(date->Value(0).toDateTime(), QDateTime(QDate(2021, 3, 4), QTime(5, 6, 7)));
    EXPECT_EQ(date->Attribute("Type").toString(), "TIFF_DATETIME");
    EXPECT_EQ(date->Attribute("Length").toInt(), 1);
    EXPECT_EQ(exif->Data("UserComment")->Value(0), QVariant(QString("hello")));
    EXPECT_EQ(exif->ContainerByPath("Interoperability")->Data("InteroperabilityIndex")->Value(0).toByteArray(),
              QByteArray("R98\0", 4));

    const ContainerNode::ptr gps = r.root->Container("GPS");
    EXPECT_EQ(gps->Data("GPSVersionID")->Value(0), QVariant(QString("2.3.0.0")));
    EXPECT_EQ(gps->Data("GPSLatitude")->m_values.size(), 3u);
    EXPECT_EQ(gps->Data("Unknown (40)")->Value(0), QVariant(1));
}

TEST(TagsFileStruct, HeaderEdgeCases)
{
    EXPECT_FALSE(readTags(QByteArray("II*\0\x08\0", 6)).ok);
    for (uint32_t first : {0u, 4u, 5000u}) {
        const Read r = readTags(tiffHeader(first) + directory({entry(256, 3, 1, 5)}));
        EXPECT_TRUE(r.ok);
        ASSERT_EQ(r.root->m_containers.size(), 1u);
        EXPECT_TRUE(r.root->Container("TMP")->IsEmpty()) << first;
    }
    // "MM" with 43 instead of 42 still reads big-endian.
    QByteArray be("MM\0+\0\0\0\x08\0\x01\x01\x00\0\x03\0\0\0\x01\0\x07\0\0\0\0\0\0", 26);
    EXPECT_EQ(readTags(be).root->ContainerByPath("TMP/IFD0")->Data("ImageWidth")->Value(0), QVariant(7));
}

TEST(TagsFileStruct, ChainLoopsEndAndSharedSubIfdsAreReadOnce)
{
    // IFD0 at 8 -> IFD1 at 26 -> back to 8. Both point at a SubIFD at 44.
    const QByteArray ifd0 = directory({entry(330, 4, 1, 44)}, 26);
    const QByteArray ifd1 = directory({entry(330, 4, 1, 44)}, 8);
    const QByteArray sub = directory({entry(256, 3, 1, 9)});
    const Read r = readTags(tiffHeader() + ifd0 + ifd1 + sub);
    const ContainerNode::ptr tmp = r.root->Container("TMP");
    ASSERT_EQ(tmp->m_containers.size(), 2u);
    EXPECT_EQ(tmp->m_containers[0]->m_name, "IFD0");
    EXPECT_EQ(tmp->m_containers[1]->m_name, "IFD1");
    EXPECT_EQ(tmp->ContainerByPath("IFD0/SubIFD0")->Data("ImageWidth")->Value(0), QVariant(9));
    EXPECT_TRUE(tmp->Container("IFD1")->m_containers.empty());
    EXPECT_EQ(tmp->Container("IFD1")->Attribute("IFD").toUInt(), 26u);
}

TEST(TagsFileStruct, NestingStopsAfter64Levels)
{
    // 80 directories, each pointing at the next with a type-13 entry.
    QByteArray bytes = tiffHeader();
    const int n = 80;
    for (int i = 0; i < n; ++i) {
        const uint32_t next = 8 + 18 * uint32_t(i + 1);
        bytes += i + 1 < n ? directory({entry(1000, 13, 1, next)}) : directory({entry(256, 3, 1, 1)});
    }
    const Read r = readTags(bytes);
    ASSERT_TRUE(r.ok);
    int depth = 0;
    ContainerNode::ptr node = r.root->ContainerByPath("TMP/IFD0");
    while (!node->m_containers.empty()) {
        node = node->m_containers.front();
        ++depth;
    }
    EXPECT_EQ(depth, TagsFileStruct::kMaxDepth);
}

TEST(TagsFileStruct, ADamagedEntryEndsTheChainKeepingEarlierTags)
{
    struct Case {
        const char* what;
        QByteArray bad;
    };
    const Case cases[] = {
        {"SHORT count near 2^32", entry(300, 3, 0xFFFFFFFFu, 8)},
        {"ASCII past the end", entry(300, 2, 100, 40)},
        {"offset near 2^32", entry(300, 5, 1, 0xFFFFFFF8u)},
        {"IPTC LONG count times 4 past 2^32", entry(33723, 4, 0x40000001u, 8)},
    };
    for (const Case& c : cases) {
        const Read r = readTags(tiffHeader() + directory({entry(256, 3, 1, 1), entry(257, 3, 1, 2), c.bad,
                                                          entry(258, 3, 1, 8)}, 8));
        EXPECT_TRUE(r.ok) << c.what;
        const ContainerNode::ptr ifd0 = r.root->ContainerByPath("TMP/IFD0");
        EXPECT_EQ(ifd0->m_data.size(), 2u) << c.what;
        EXPECT_TRUE(ifd0->Data("BitsPerSample")->IsEmpty()) << c.what;
    }
}

// An entry of a field type TIFF does not have cannot say how far its values
// reach, but the entry is 12 bytes: it alone is lost, listed unread with its
// cause, and the directory reads on (it ended there, losing every entry
// after it).
TEST(TagsFileStruct, AnEntryOfNoFieldTypeLosesOnlyItself)
{
    for (const uint16_t type : {uint16_t(14), uint16_t(15), uint16_t(19), uint16_t(99), uint16_t(0xFFFF)}) {
        SCOPED_TRACE(type);
        const Read r = readTags(tiffHeader() + directory({entry(256, 3, 1, 1), entry(257, 3, 1, 2),
                                                          entry(300, type, 1, 0), entry(258, 3, 1, 8)}, 8));
        EXPECT_TRUE(r.ok);
        const ContainerNode::ptr ifd0 = r.root->ContainerByPath("TMP/IFD0");
        EXPECT_EQ(ifd0->m_data.size(), 3u);
        EXPECT_FALSE(ifd0->Data("BitsPerSample")->IsEmpty());
        const QVariantList listed = ifd0->Attribute("UnreadEntries").toList();
        ASSERT_EQ(listed.size(), 1);
        const QVariantMap record = listed.front().toMap();
        EXPECT_EQ(record.value(QStringLiteral("Id")).toInt(), 300);
        EXPECT_EQ(record.value(QStringLiteral("Type")).toInt(), int(type));
        EXPECT_EQ(record.value(QStringLiteral("Unread")).toString().toStdString(),
                  "Bad TIFF tag! (field type " + std::to_string(type) + " is none of TIFF's)");
    }
}

// A reader that takes the entries of tags 300 to 303 otherwise: 300 whole
// or not at all, 301 not at all, 302 and 303 for the values in the file.
class EntryReadingTags : public TagsFileStruct {
public:
    using TagsFileStruct::TagsFileStruct;

protected:
    EntryReading EntryReadingOf(uint32_t tag, uint64_t) const override
    {
        return tag == 300   ? EntryReading::AllOrNone
               : tag == 301 ? EntryReading::None
               : tag >= 302 && tag <= 303 ? EntryReading::Leading
                                          : EntryReading::All;
    }
};

// An entry the reader leaves unread loses only itself: the directory reads
// on past it, it is no data node and its directory lists it with its claim
// and what its values met; an entry read for its values in the file keeps
// them and the refusal its whole count met. A value read whole ends the
// directory where it cannot be read, as it does by default.
TEST(TagsFileStruct, EntriesLeftUnreadLoseOnlyThemselves)
{
    // 40 bytes of LONG values 0..9 at byte 8, then the directory.
    QByteArray values;
    for (uint32_t v = 0; v < 10; ++v)
        values += le32(v);
    const uint32_t at = 8 + uint32_t(values.size());
    struct Case {
        const char* what;
        QByteArray bad;
        size_t kept;       // data nodes of IFD0
        const char* unread; // its "Unread" (null: none listed)
    };
    const Case cases[] = {
        {"past the end, whole or not at all", entry(300, 3, 100, 8), 3,
         "Bad TIFF tag! (100 values of type SHORT at byte 8 pass the file's 102 bytes)"},
        {"type 14, whole or not at all", entry(300, 14, 1, 0), 3, "Bad TIFF tag! (field type 14 is none of TIFF's)"},
        {"not at all", entry(301, 3, 1, 7), 3, ""},
        {"past the end, read whole", entry(304, 3, 100, 8), 2, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QBuffer buffer;
        buffer.setData(tiffHeader(at) + values +
                       directory({entry(256, 3, 1, 1), entry(257, 3, 1, 2), c.bad, entry(258, 3, 1, 8)}));
        buffer.open(QIODevice::ReadOnly);
        EntryReadingTags tags(&buffer);
        const ContainerNode::ptr root = ContainerNode::Create("/");
        ASSERT_TRUE(tags.ReadTags(root));
        const ContainerNode::ptr ifd0 = root->ContainerByPath("TMP/IFD0");
        EXPECT_EQ(ifd0->m_data.size(), c.kept);
        EXPECT_EQ(ifd0->Data("BitsPerSample")->IsEmpty(), c.kept == 2);
        const QVariantList listed = ifd0->Attribute("UnreadEntries").toList();
        ASSERT_EQ(listed.size(), c.unread ? 1 : 0);
        if (c.unread) {
            const QVariantMap record = listed.front().toMap();
            EXPECT_EQ(record.value(QStringLiteral("Id")).toInt(), int(uint16_t(c.bad[0]) | uint16_t(c.bad[1]) << 8));
            EXPECT_EQ(record.value(QStringLiteral("Length")).toUInt(), uint32_t(uint8_t(c.bad[4])));
            EXPECT_EQ(record.value(QStringLiteral("Unread")).toString().toStdString(), c.unread);
        }
    }
    // A directory of 16,384 entries left unread lists them all (in linear
    // time: a list copied at each entry took 112 s over 65,535 of them).
    {
        QByteArray many = tiffHeader() + le16(16384);
        for (int i = 0; i < 16384; ++i)
            many += entry(300, 14, 1, 0);
        QBuffer buffer;
        buffer.setData(many + le32(0));
        buffer.open(QIODevice::ReadOnly);
        EntryReadingTags tags(&buffer);
        const ContainerNode::ptr root = ContainerNode::Create("/");
        ASSERT_TRUE(tags.ReadTags(root));
        EXPECT_EQ(root->ContainerByPath("TMP/IFD0")->Attribute("UnreadEntries").toList().size(), 16384);
    }
    // The values in the file (the 40 bytes of values and the 42 of the
    // directory after them): all of them where they fit, those in the file
    // where its end cuts them.
    const uint32_t size = at + 42;
    for (const auto& [type, count, read] :
         {std::tuple{4, 10u, 10u}, std::tuple{4, 2147483648u, (size - 8) / 4},
          std::tuple{3, 2147483648u, (size - 8) / 2}, std::tuple{4, 1u, 1u}}) {
        SCOPED_TRACE("type " + std::to_string(type) + ", count " + std::to_string(count));
        QBuffer buffer;
        buffer.setData(tiffHeader(at) + values +
                       directory({entry(256, 3, 1, 1), entry(303, uint16_t(type), count, 8), entry(258, 3, 1, 8)}));
        buffer.open(QIODevice::ReadOnly);
        EntryReadingTags tags(&buffer);
        const ContainerNode::ptr root = ContainerNode::Create("/");
        ASSERT_TRUE(tags.ReadTags(root));
        const ContainerNode::ptr ifd0 = root->ContainerByPath("TMP/IFD0");
        ASSERT_EQ(ifd0->m_data.size(), 3u);
        const DataNode::ptr table = ifd0->m_data[1];
        const std::vector<int64_t> got = TagsFileStruct::IntegerValues(*table);
        ASSERT_EQ(got.size(), read);
        // LONG values 0..9; SHORT ones their halves (0, 0, 1, 0, 2, 0 ...);
        // one LONG is its field.
        for (size_t i = 0; i < std::min<size_t>(got.size(), type == 4 ? 10 : 20); ++i)
            EXPECT_EQ(got[i], count == 1 ? 8 : type == 4 ? int64_t(i) : i % 2 ? 0 : int64_t(i / 2));
        EXPECT_EQ(table->Attribute("Length").toUInt(), count);
        EXPECT_EQ(table->Attribute("Cut").isValid(), read < count);
        if (read < count) {
            EXPECT_EQ(table->Attribute("Cut").toString().toStdString(),
                      "Bad TIFF tag! (2,147,483,648 values of type " + std::string(type == 4 ? "LONG" : "SHORT") +
                          " at byte 8 pass the file's " + std::to_string(size) + " bytes)");
        }
    }
}

TEST(TagsFileStruct, ValueTypesAttributesAndRationals)
{
    // Data area after one directory of 11 entries: 8 + 2 + 132 + 4 = 146.
    QByteArray data = QByteArray("hello", 5) + QByteArray("sbyte", 5) + le32(0) + le32(0) + le32(5) + le32(0) +
                      le32(uint32_t(-1)) + le32(2) + le32(7) + le32(8);
    const QByteArray dir = directory({
        entry(269, 2, 3, 0x00004241),   // ASCII "AB\0" in the entry
        entry(270, 2, 5, 146),          // ASCII at an offset
        entry(4000, 6, 5, 151),         // SBYTE at an offset: no "Offset"
        entry(283, 5, 1, 156),          // 0/0
        entry(282, 5, 1, 164),          // 5/0
        entry(4001, 10, 1, 172),        // -1/2
        entry(4002, 4, 1, 1234),        // LONG count 1: "Offset"
        entry(4003, 4, 2, 180),         // LONG count 2: none
        entry(4004, 3, 0, 0x00000009),  // count 0 read as 1
        entry(4005, 8, 2, 0xFFFEFFFFu), // SSHORT -1, -2
        entry(4006, 0, 7, 0xDEADBEEFu), // type 0: none of TIFF's, the entry unread
    });
    const Read r = readTags(tiffHeader() + dir + data);
    const ContainerNode::ptr ifd0 = r.root->ContainerByPath("TMP/IFD0");
    ASSERT_EQ(ifd0->m_data.size(), 10u);
    EXPECT_EQ(ifd0->Data("DocumentName")->Value(0), QVariant(QString("AB")));
    EXPECT_EQ(ifd0->Data("ImageDescription")->Attribute("Offset").toULongLong(), 146u);
    const DataNode::ptr sbyte = ifd0->FindData("Id", 4000);
    EXPECT_EQ(sbyte->Value(0).toByteArray(), "sbyte");
    EXPECT_FALSE(sbyte->m_attributes.contains("Offset"));
    EXPECT_EQ(ifd0->Data("YResolution")->Value(0), QVariant(0.0));
    EXPECT_TRUE(std::isinf(ifd0->Data("XResolution")->Value(0).toDouble()));
    EXPECT_EQ(ifd0->FindData("Id", 4001)->Value(0), QVariant(-0.5));
    EXPECT_EQ(ifd0->FindData("Id", 4002)->Attribute("Offset").toUInt(), 1234u);
    EXPECT_FALSE(ifd0->FindData("Id", 4003)->m_attributes.contains("Offset"));
    EXPECT_EQ(ifd0->FindData("Id", 4003)->m_values, (std::vector<QVariant>{7u, 8u}));
    EXPECT_EQ(ifd0->FindData("Id", 4004)->Attribute("Length").toUInt(), 1u);
    EXPECT_EQ(ifd0->FindData("Id", 4004)->m_values, std::vector<QVariant>{9});
    EXPECT_EQ(ifd0->FindData("Id", 4005)->m_values, (std::vector<QVariant>{-1, -2}));
    // TIFF's types start at 1: an entry of type 0 is listed unread with its
    // cause, as libtiff ignores it ("Incompatible type"), its field never
    // read as a number.
    EXPECT_TRUE(ifd0->FindData("Id", 4006)->IsEmpty());
    const QVariantList unread = ifd0->Attribute("UnreadEntries").toList();
    ASSERT_EQ(unread.size(), 1);
    EXPECT_EQ(unread[0].toMap().value(QStringLiteral("Id")).toInt(), 4006);
    EXPECT_EQ(unread[0].toMap().value(QStringLiteral("Unread")).toString().toStdString(),
              "Bad TIFF tag! (field type 0 is none of TIFF's)");
}

TEST(TagsFileStruct, ThumbnailIsEmbeddedOnlyWhenItFits)
{
    for (int size : {1400, 1500}) {
        QByteArray bytes = tiffHeader() + directory({entry(513, 4, 1, 1000), entry(514, 4, 1, 500)});
        bytes.append(QByteArray(size - bytes.size(), 'j'));
        const ContainerNode::ptr ifd0 = readTags(bytes).root->ContainerByPath("TMP/IFD0");
        const DataNode::ptr thumb = ifd0->Data("JPEGInterchangeFormatArray");
        EXPECT_EQ(ifd0->Data("JPEGInterchangeFormat")->Attribute("Offset").toUInt(), 1000u);
        if (size == 1400) {
            EXPECT_TRUE(thumb->IsEmpty());
        } else {
            EXPECT_EQ(thumb->Value(0).toByteArray(), QByteArray(500, 'j'));
            EXPECT_EQ(thumb->Attribute("Type"), QVariant(0));
        }
    }
}

TEST(TagsFileStruct, NamesAndConversions)
{
    QByteArray unicode = QByteArray("UNICODE\0", 8) + QByteArray("\0A\0B", 4);
    // Big-endian: entry fields by hand.
    QByteArray be("MM\0*\0\0\0\x08", 8);
    auto beEntry = [](uint16_t tag, uint16_t type, uint32_t count, QByteArray field) {
        QByteArray e;
        e.append(char(tag >> 8)).append(char(tag & 0xFF)).append(char(0)).append(char(type));
        e.append(char(count >> 24)).append(char(count >> 16)).append(char(count >> 8)).append(char(count));
        return e + field;
    };
    const uint32_t dataAt = 8 + 2 + 12 * 4 + 4;
    QByteArray offsetField;
    offsetField.append(char(0)).append(char(0)).append(char(0)).append(char(dataAt));
    be += QByteArray("\0\x04", 2) + beEntry(37510, 7, 12, offsetField) + beEntry(1234, 3, 1, QByteArray("\0\x05\0\0", 4)) +
          beEntry(37392, 3, 1, QByteArray("\0\x02\0\0", 4)) + beEntry(41488, 3, 1, QByteArray("\0\x03\0\0", 4)) +
          QByteArray(4, '\0') + unicode;
    const ContainerNode::ptr ifd0 = readTags(be).root->ContainerByPath("TMP/IFD0");
    EXPECT_EQ(ifd0->Data("UserComment")->Value(0), QVariant(QString("AB")));
    EXPECT_EQ(ifd0->Data("Unknown (1234)")->Value(0), QVariant(5));
    ASSERT_EQ(ifd0->m_data.size(), 3u);
    EXPECT_EQ(ifd0->Data("FocalPlaneResolutionUnit")->Value(0), QVariant(3));

    TagsFileStruct tags(nullptr);
    auto named = [&tags](int id, const QVariant& value, int which) {
        auto node = DataNode::Create("", value);
        node->SetAttribute("Id", id);
        if (which == 0)
            tags.NameTags(node);
        else if (which == 1)
            TagsFileStruct::NameGpsTag(node);
        else
            tags.NamePrivateTag(node);
        return node;
    };
    const auto dt = named(306, QByteArray("2021:03:04 05:06:07\0", 20), 0);
    EXPECT_EQ(dt->Value(0).toDateTime(), QDateTime(QDate(2021, 3, 4), QTime(5, 6, 7)));
    EXPECT_EQ(dt->Attribute("Type"), QVariant(14));
    EXPECT_FALSE(named(306, QByteArray("    :  :     :  :  "), 0)->Value(0).toDateTime().isValid());
    EXPECT_EQ(named(270, QByteArray("caf\xc3\xa9\0", 6), 0)->Value(0), QVariant(QString::fromUtf8("caf\xc3\xa9")));
    EXPECT_EQ(named(271, QByteArray("Canon\0", 6), 0)->Value(0), QVariant(QByteArray("Canon\0", 6)));
    EXPECT_EQ(named(37510, QByteArray("ASC"), 0)->Value(0), QVariant(QByteArray("ASC")));
    EXPECT_EQ(named(0, QByteArray("\x02\x02", 2), 1)->Value(0), QVariant(QString("2.2.0.0")));
    EXPECT_EQ(named(40, 1, 1)->m_name, "Unknown (40)");
    EXPECT_EQ(named(61442, 1, 2)->m_name, "LayerName");
    EXPECT_EQ(named(256, 1, 2)->m_name, "ImageWidth");
}

TEST(TagsFileStruct, IptcTagAsLongsReachesTheDatasetReader)
{
    // IPTC stored as 3 LONGs (12 bytes): 2:25 "abc" plus 4 bytes of padding.
    const QByteArray iptc = QByteArray("\x1c\x02\x19\x00\x03" "abc" "\0\0\0\0", 12);
    const QByteArray bytes = tiffHeader() + directory({entry(33723, 4, 3, 38), entry(700, 1, 3, 0x00787878)}) + iptc;
    const Read r = readTags(bytes);
    EXPECT_EQ(r.root->Container("IPTC")->Data("Keywords")->Value(0), QVariant(QString("abc")));
    EXPECT_EQ(r.root->Container("XMP")->Data("XMLPacket")->Value(0), QVariant(QByteArray("xxx")));
    // Both pointer entries are followed, not kept.
    EXPECT_TRUE(r.root->ContainerByPath("TMP/IFD0")->m_data.empty());
}

QByteArray dataset(int record, int number, const QByteArray& data)
{
    QByteArray d;
    d.append(char(0x1C)).append(char(record)).append(char(number));
    d.append(char(data.size() >> 8)).append(char(data.size() & 0xFF));
    return d + data;
}

TEST(IptcDatasets, RecordsValuesNamesAndDates)
{
    const QByteArray block = dataset(1, 90, "\x1b%G") + dataset(1, 5, "dest") + dataset(2, 25, "sun") +
                             dataset(2, 25, "sea") + dataset(2, 120, "caf\xc3\xa9") + dataset(2, 55, "20210304") +
                             dataset(2, 60, "120000+0100") + dataset(2, 35, "080000+0000") + dataset(2, 92, "a") + dataset(2, 95, "b") +
                             dataset(3, 10, "skip") + dataset(2, 0, QByteArray("\0\x04", 2));
    auto root = ContainerNode::Create("/");
    EXPECT_TRUE(TagsFileStruct::ReadIptc(root, block));
    const ContainerNode::ptr iptc = root->Container("IPTC");
    const DataNode::ptr keywords = iptc->FindData("Id", 131097u);
    EXPECT_EQ(keywords->m_name, "Keywords");
    EXPECT_EQ(keywords->m_values, (std::vector<QVariant>{QString("sun"), QString("sea")}));
    EXPECT_EQ(iptc->Data("Caption")->Value(0), QVariant(QString::fromUtf8("caf\xc3\xa9")));
    EXPECT_EQ(iptc->Data("DateCreated")->Value(0), QVariant(QDate(2021, 3, 4)));
    EXPECT_EQ(iptc->Data("DateCreated")->Attribute("Length"), QVariant(1));
    // A time of another zone than universal time keeps its zone, as text
    // (exiftool reads 12:00:00+01:00); one of universal time is a QTime.
    EXPECT_EQ(iptc->Data("TimeCreated")->Value(0), QVariant(QString("120000+0100")));
    EXPECT_EQ(iptc->Data("ReleaseTime")->Value(0), QVariant(QTime(8, 0, 0)));
    // Province-State (2:95) is a dataset of its own, not a second
    // sub-location; the envelope's datasets hold their values.
    EXPECT_EQ(iptc->FindData("Id", 131164u)->m_name, "SubLocation");
    EXPECT_EQ(iptc->FindData("Id", 131167u)->m_name, "ProvinceState");
    EXPECT_EQ(iptc->Data("Destination")->m_values, (std::vector<QVariant>{QString("dest")}));
    EXPECT_EQ(iptc->Data("CodeCharacterSet")->Value(0), QVariant(QByteArray("\x1b%G")));
    EXPECT_EQ(iptc->Data("RecordVersion")->Value(0), QVariant(4));
    EXPECT_TRUE(iptc->FindData("Id", 0x3000Au)->IsEmpty());
}

TEST(IptcDatasets, ShortBlocksOverlongAndExtendedLengths)
{
    auto root = ContainerNode::Create("/");
    EXPECT_TRUE(TagsFileStruct::ReadIptc(root, QByteArray("\x1c\x02\x19\x00", 4)));
    EXPECT_TRUE(root->Container("IPTC")->m_data.empty());
    EXPECT_EQ(root->Container("IPTC")->m_name, "IPTC");

    // A length beyond the block takes the rest.
    root = ContainerNode::Create("/");
    EXPECT_TRUE(TagsFileStruct::ReadIptc(root, QByteArray("\x1c\x02\x78\x10\x00" "abc", 8)));
    EXPECT_EQ(root->Container("IPTC")->Data("Caption")->Value(0), QVariant(QString("abc")));

    // An extended length: 0x8004 then a 4-byte length of 70000.
    QByteArray big(70000, 'k');
    QByteArray block = QByteArray("\x1c\x02\x78\x80\x04\x00\x01\x11\x70", 9) + big + dataset(2, 25, "after");
    root = ContainerNode::Create("/");
    EXPECT_TRUE(TagsFileStruct::ReadIptc(root, block));
    EXPECT_EQ(root->Container("IPTC")->Data("Caption")->Value(0).toString().size(), 70000);
    EXPECT_EQ(root->Container("IPTC")->Data("Keywords")->Value(0), QVariant(QString("after")));

    // A bad extended length field (size 0 or above 8) stops the reading.
    root = ContainerNode::Create("/");
    EXPECT_FALSE(TagsFileStruct::ReadIptc(root, QByteArray("\x1c\x02\x78\x80\x00" "abcdef", 11)));
}

} // namespace

namespace {

TEST(TagsFileStruct, ManyEntriesOnOneLargeArrayStopAtTheValueBudget)
{
    // 400 entries, each 4096 SHORTs at the same offset of an 8 KiB file:
    // 3.2 MiB of values from 8 KiB of data. The budget (16 x size + 1 MiB)
    // ends the chain part-way; the entries before it are kept.
    const int n = 400;
    QByteArray dir = Pelor::Test::le16(n);
    for (int i = 0; i < n; ++i)
        dir += Pelor::Test::entry(uint16_t(2000 + i), 3, 4096, 8);
    QByteArray bytes = Pelor::Test::tiffHeader(8 + 8192) ;
    bytes += QByteArray(8192, '\1');
    bytes += dir + Pelor::Test::le32(0);
    const Read r = readTags(bytes);
    ASSERT_TRUE(r.ok);
    const size_t kept = r.root->ContainerByPath("TMP/IFD0")->m_data.size();
    EXPECT_GT(kept, 100u);
    EXPECT_LT(kept, 200u);
}

} // namespace

} // namespace TagsFileStructTestFile
