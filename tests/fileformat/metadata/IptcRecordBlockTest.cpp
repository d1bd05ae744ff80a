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

} // namespace

} // namespace IptcRecordBlockTestFile
