// The IPTC record block: byte layouts of single datasets, lists, numbers,
// dates and times, the character set rule, the extended length of long
// values, and the round trip through the dataset reader.

#include "fileformat/metadata/IptcRecordBlock.h"
#include "fileformat/metadata/MetadataBridge.h"
#include "fileformat/metadata/TagsFileStruct.h"

#include <QDate>
#include <QTime>

#include <gtest/gtest.h>

// Names of this file, apart from those of the files it is compiled with.
namespace IptcRecordBlockTestFile {

namespace {

using namespace Pelor::Document;
using namespace Pelor::Document::FileFormat;

QByteArray blockOf(std::initializer_list<std::pair<const char*, QVariant>> values)
{
    Pelor::SharedPtr<MetaData> data(new MetaData);
    MetaDataSection::ptr& iptc = data->GetSectionRW("/IPTC");
    for (const auto& [name, value] : values)
        iptc->SetValue(name, value);
    return MakeIptcBlock(data);
}

TEST(IptcRecordBlock, DatasetLayouts)
{
    struct Case {
        const char* what;
        QByteArray block;
        QByteArray want;
    };
    const Case cases[] = {
        {"utf-8 only", blockOf({{"CodeCharacterSet", QByteArray("\x1b%G")}}),
         QByteArray("\x1c\x01\x5a\x00\x03\x1b\x25\x47", 8)},
        {"text", blockOf({{"ObjectName", QString("hello")}}), QByteArray("\x1c\x02\x05\x00\x05hello", 10)},
        {"int", blockOf({{"RecordVersion", 4}}), QByteArray("\x1c\x02\x00\x00\x02\x00\x04", 7)},
        {"list", blockOf({{"Keywords", QVariantList{"a", "bc", "d"}}}),
         QByteArray("\x1c\x02\x19\x00\x01" "a" "\x1c\x02\x19\x00\x02" "bc" "\x1c\x02\x19\x00\x01" "d", 19)},
        {"date", blockOf({{"DateCreated", QDate(2021, 3, 4)}}), QByteArray("\x1c\x02\x37\x00\x08" "20210304", 13)},
        {"time", blockOf({{"TimeCreated", QTime(12, 5, 9)}}),
         QByteArray("\x1c\x02\x3c\x00\x0b" "120509+0000", 16)},
        {"invalid value", blockOf({{"Caption", QVariant()}}), QByteArray("\x1c\x02\x78\x00\x00", 5)},
        {"lower-case name", blockOf({{"keywords", QString("x")}}), QByteArray()},
        {"other character set", blockOf({{"CodeCharacterSet", QByteArray("\x1b%/I")}}), QByteArray()},
        {"record 1 after record 2", blockOf({{"Credit", QString("c")}, {"Destination", QString("d")}}),
         QByteArray("\x1c\x02\x6e\x00\x01" "c" "\x1c\x01\x05\x00\x01" "d", 12)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.block.toHex(' '), c.want.toHex(' ')) << c.what;
    EXPECT_TRUE(MakeIptcBlock(Pelor::SharedPtr<MetaData>()).isEmpty());
    EXPECT_TRUE(MakeIptcBlock(Pelor::SharedPtr<MetaData>(new MetaData)).isEmpty());
}

TEST(IptcRecordBlock, RoundTripThroughTheReaderIncludingLongValues)
{
    const QString caption = QString::fromUtf8("caf\xc3\xa9 ") + QString(40000, QLatin1Char('x'));
    const QByteArray block = blockOf({{"CodeCharacterSet", QByteArray("\x1b%G")},
                                      {"Keywords", QVariantList{"sun", "sea"}},
                                      {"Caption", caption},
                                      {"DateCreated", QDate(2020, 12, 31)},
                                      {"TimeCreated", QTime(23, 59, 58)},
                                      {"RecordVersion", 4},
                                      {"City", QString("Oslo")}});
    auto root = ContainerNode::Create("/");
    ASSERT_TRUE(TagsFileStruct::ReadIptc(root, block));
    Pelor::SharedPtr<MetaData> back(new MetaData);
    NodeToMetaData(back, root);
    const MetaDataSection::ptr& iptc = back->GetSection("IPTC");
    ASSERT_TRUE(iptc);
    EXPECT_EQ(iptc->GetValue("Keywords"), QVariant(QVariantList{QString("sun"), QString("sea")}));
    EXPECT_EQ(iptc->GetValue("Caption").toString(), caption);
    EXPECT_EQ(iptc->GetValue("DateCreated"), QVariant(QDate(2020, 12, 31)));
    EXPECT_EQ(iptc->GetValue("TimeCreated"), QVariant(QTime(23, 59, 58)));
    EXPECT_EQ(iptc->GetValue("RecordVersion"), QVariant(4));
    EXPECT_EQ(iptc->GetValue("City"), QVariant(QString("Oslo")));
    // Written again from what was read, the block is the same.
    EXPECT_EQ(MakeIptcBlock(back), block);
}

// Text without the UTF-8 mark is Windows-1252 both ways (as exiftool reads
// it: "\x80" is the euro sign); a text that encoding cannot hold turns the
// block to UTF-8 with the mark, and a character that cannot be known (an
// unpaired surrogate, a byte of a file name) is written U+FFFD. Read with
// the program's locale codec, such bytes were kept as unpaired surrogates.
TEST(IptcRecordBlock, TextWithoutTheMarkIsWindows1252)
{
    const QString euroCafe = QString::fromUtf8("\xe2\x82\xac caf\xc3\xa9");
    const QByteArray unmarked("\x1c\x02\x78\x00\x06\x80 caf\xe9", 11);
    EXPECT_EQ(blockOf({{"Caption", euroCafe}}).toHex(' '), unmarked.toHex(' '));
    EXPECT_EQ(blockOf({{"Caption", QString(QChar(0x0100))}}).toHex(' '),
              QByteArray("\x1c\x01\x5a\x00\x03\x1b%G\x1c\x02\x78\x00\x02\xc4\x80", 15).toHex(' '));
    EXPECT_EQ(blockOf({{"Caption", QStringLiteral("a") + QChar(0xDCE9)}}).toHex(' '),
              QByteArray("\x1c\x01\x5a\x00\x03\x1b%G\x1c\x02\x78\x00\x04" "a\xef\xbf\xbd", 17).toHex(' '));
    auto root = ContainerNode::Create("/");
    ASSERT_TRUE(TagsFileStruct::ReadIptc(root, unmarked));
    Pelor::SharedPtr<MetaData> back(new MetaData);
    NodeToMetaData(back, root);
    ASSERT_TRUE(back->GetSection("IPTC"));
    EXPECT_EQ(back->GetSection("IPTC")->GetValue("Caption").toString(), euroCafe);
}

QByteArray dataset(int record, int number, const QByteArray& data)
{
    QByteArray d;
    d.append(char(0x1C)).append(char(record)).append(char(number));
    d.append(char(data.size() >> 8)).append(char(data.size() & 0xFF));
    return d + data;
}

QByteArray writtenAgain(const QByteArray& block)
{
    auto root = ContainerNode::Create("/");
    EXPECT_TRUE(TagsFileStruct::ReadIptc(root, block));
    Pelor::SharedPtr<MetaData> back(new MetaData);
    NodeToMetaData(back, root);
    return MakeIptcBlock(back);
}

// Every kind of dataset the two records hold, read and written again,
// comes back byte for byte: the envelope's texts and numbers (1:5 to 1:122),
// which were read without their values and written empty (exiftool read
// FileFormat 0 and Destination ""); record 2's numbers and binary data
// (2:125, 2:200 to 2:202), read as text to their first zero byte; 2:95
// (Province-State), which was named as 2:92 and written over it; the
// datasets no name table holds (LocalCaption 2:121, JobID 2:184, the
// catalog sets 2:255, an envelope dataset 1:99), which were left out;
// repeated datasets; values at the datasets' largest sizes and past them;
// Windows-1252 and UTF-8 under the mark, the envelope's texts before it,
// and the mark repeated.
TEST(IptcRecordBlock, EveryKindOfDatasetIsWrittenAgainAsRead)
{
    const QByteArray latin("caf\xe9 \x80 \xa9", 8);
    const QByteArray utf8Mark = dataset(1, 90, "\x1b%G");
    QByteArray binary;
    for (int i = 0; i < 512; ++i)
        binary.append(char(i));
    const struct Row {
        const char* what;
        QByteArray block;
        QByteArray want = {}; // empty: the block as it is
    } rows[] = {
        {"envelope texts",
         dataset(1, 5, "Dest") + dataset(1, 30, "SVC") + dataset(1, 40, "12345678") + dataset(1, 50, "PID") +
             dataset(1, 60, "5") + dataset(1, 70, "20210304") + dataset(1, 80, "101112+0100") +
             dataset(1, 100, "UNO-1")},
        {"envelope numbers",
         dataset(1, 0, QByteArray("\0\x04", 2)) + dataset(1, 20, QByteArray("\0\x0b", 2)) +
             dataset(1, 22, QByteArray("\0\x02", 2)) + dataset(1, 120, QByteArray("\0\x01", 2)) +
             dataset(1, 122, QByteArray("\x01\x02", 2))},
        {"record 2 numbers", dataset(2, 0, QByteArray("\0\x04", 2)) + dataset(2, 200, QByteArray("\0\x0b", 2)) +
                                 dataset(2, 201, QByteArray("\0\x01", 2))},
        {"a number of three bytes, then a text",
         dataset(2, 0, QByteArray("\0\x04\x05", 3)) + dataset(2, 5, "after")},
        {"binary data", dataset(2, 125, binary) + dataset(2, 202, binary.left(100))},
        {"province and sub-location", dataset(2, 92, "Sub") + dataset(2, 95, "Province")},
        {"datasets without a name",
         dataset(1, 99, "env") + dataset(2, 121, "Local") + dataset(2, 184, "Job") + dataset(2, 255, "Sets")},
        {"repeated", dataset(2, 25, "a") + dataset(2, 25, "b") + dataset(2, 25, "c") + dataset(2, 80, "one") +
                         dataset(2, 80, "two") + dataset(2, 20, "s1") + dataset(2, 20, "s2")},
        {"largest and past it", dataset(2, 5, QByteArray(64, 'o')) + dataset(2, 25, QByteArray(65, 'k')) +
                                     dataset(2, 120, QByteArray(2000, 'c')) + dataset(2, 105, QByteArray(300, 'h'))},
        {"dates and times", dataset(2, 55, "20210304") + dataset(2, 60, "120000+0100") +
                                dataset(2, 35, "080000+0000") + dataset(2, 62, "20090700")},
        {"Windows-1252", dataset(2, 120, latin) + dataset(2, 25, latin) + dataset(1, 5, latin)},
        {"UTF-8 under the mark",
         utf8Mark + dataset(2, 120, "\xce\x95\xce\xbb \xe6\x9d\xb1 caf\xc3\xa9") + dataset(2, 95, "\xe6\x9d\xb1")},
        // exiftool writes the envelope in number order, its texts of 1:5
        // to 1:70 before the mark, which names the block's character set
        // (they were read as Windows-1252 and came back as mojibake).
        {"envelope texts before the mark",
         dataset(1, 5, "caf\xc3\xa9") + dataset(1, 30, "\xe6\x9d\xb1") + utf8Mark + dataset(2, 5, "\xe6\x9d\xb1"),
         utf8Mark + dataset(1, 5, "caf\xc3\xa9") + dataset(1, 30, "\xe6\x9d\xb1") + dataset(2, 5, "\xe6\x9d\xb1")},
        // The editor writes its mark again and again, over a block of no
        // text: one mark goes out (it was left out).
        {"the mark repeated", utf8Mark + utf8Mark + utf8Mark + dataset(2, 0, QByteArray("\0\x04", 2)),
         utf8Mark + dataset(2, 0, QByteArray("\0\x04", 2))},
    };
    for (const Row& r : rows)
        EXPECT_EQ(writtenAgain(r.block).toHex(' '), (r.want.isEmpty() ? r.block : r.want).toHex(' ')) << r.what;
}

} // namespace

} // namespace IptcRecordBlockTestFile
