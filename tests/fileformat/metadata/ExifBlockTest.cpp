// EXIF blocks: reading fixtures written by Python's struct against the
// values the generator wrote (data/exif/manifest.txt), damaged blocks (every
// truncation, offsets past the end, counts near 2^32, bad headers), the
// writer's layout checked byte for byte and by the generator's own reader,
// and the round trip metadata -> block -> metadata.

#include "fileformat/metadata/ExifBlock.h"
#include "fileformat/metadata/ExifTagTable.h"
#include "fileformat/metadata/MetadataBridge.h"

#include "tests/common/TestSupport.h"
#include "tests/fileformat/metadata/TiffBytes.h"
#include "tests/fileformat/FormatTestData.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

// Names of this file, apart from those of the files it is compiled with.
namespace ExifBlockTestFile {

namespace {

using namespace Pelor::Document;
using namespace Pelor::Document::FileFormat;
using namespace Pelor::Test;

const QString kDataDir = Pelor::Test::formatDataPath("exif");

QByteArray readFixture(const QString& name)
{
    QFile file(kDataDir + QLatin1Char('/') + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

ContainerNode::ptr readBlock(const QByteArray& bytes)
{
    return ExifBlockToNode(reinterpret_cast<const uint8_t*>(bytes.constData()), bytes.size());
}

QByteArray bytesOf(const std::vector<uint8_t>& v)
{
    return QByteArray(reinterpret_cast<const char*>(v.data()), int(v.size()));
}

void expectOnlyEmptyChildren(const ContainerNode::ptr& root)
{
    ASSERT_EQ(root->m_containers.size(), 2u);
    EXPECT_EQ(root->m_name, "/");
    EXPECT_EQ(root->m_containers[0]->m_name, "STD");
    EXPECT_EQ(root->m_containers[1]->m_name, "EXIF");
    EXPECT_TRUE(root->m_containers[0]->IsEmpty());
    EXPECT_TRUE(root->m_containers[1]->IsEmpty());
}

// One manifest row checked against the tree.
void expectValue(const ContainerNode::ptr& root, const QStringList& row)
{
    const QByteArray path = row[1].toLatin1().mid(1);
    const DataNode::ptr node = root->ContainerByPath(path)->Data(row[2].toLatin1());
    SCOPED_TRACE((row[0] + " " + row[1] + " " + row[2]).toStdString());
    ASSERT_EQ(node->m_values.size(), 1u);
    const QVariant value = node->Value(0);
    const QString kind = row[3];
    const QString want = row[4];
    if (kind == "int") {
        EXPECT_EQ(value.userType(), QMetaType::Int);
        EXPECT_EQ(value.toInt(), want.toInt());
    } else if (kind == "uint") {
        EXPECT_EQ(value.userType(), QMetaType::UInt);
        EXPECT_EQ(value.toUInt(), want.toUInt());
    } else if (kind == "double") {
        EXPECT_EQ(value.userType(), QMetaType::Double);
        if (want == "inf") {
            EXPECT_TRUE(std::isinf(value.toDouble()) && value.toDouble() > 0);
        } else if (want == "nan") {
            EXPECT_TRUE(std::isnan(value.toDouble()));
        } else {
            EXPECT_DOUBLE_EQ(value.toDouble(), want.toDouble());
        }
    } else if (kind == "text") {
        EXPECT_EQ(value.userType(), QMetaType::QString);
        EXPECT_EQ(value.toString(), want);
    } else if (kind == "hex") {
        EXPECT_EQ(value.userType(), QMetaType::QByteArray);
        EXPECT_EQ(value.toByteArray().toHex(), want.toLatin1());
    } else if (kind == "ints" || kind == "doubles") {
        const QVariantList list = value.toList();
        const QStringList parts = want.split(',');
        ASSERT_EQ(list.size(), parts.size());
        for (int i = 0; i < list.size(); ++i) {
            if (kind == "ints")
                EXPECT_EQ(list[i].toInt(), parts[i].toInt());
            else
                EXPECT_DOUBLE_EQ(list[i].toDouble(), parts[i].toDouble());
        }
    } else {
        ADD_FAILURE() << "unknown kind " << kind.toStdString();
    }
}

TEST(ExifBlockRead, FixturesInBothByteOrdersGiveTheGeneratorsValues)
{
    QFile manifest(kDataDir + "/manifest.txt");
    ASSERT_TRUE(manifest.open(QIODevice::ReadOnly | QIODevice::Text));
    int rows = 0;
    QString current;
    ContainerNode::ptr root;
    for (const QByteArray& line : manifest.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        const QStringList row = QString::fromUtf8(line).split('\t');
        ASSERT_EQ(row.size(), 5);
        if (row[0] != current) {
            current = row[0];
            root = readBlock(readFixture(current));
        }
        expectValue(root, row);
        ++rows;
    }
    EXPECT_EQ(rows, 74);
}

TEST(ExifBlockRead, TreeShapeStandardKeysAndDirectoryContainers)
{
    const ContainerNode::ptr root = readBlock(readFixture("exif-le.bin"));
    ASSERT_EQ(root->m_containers.size(), 2u);
    const ContainerNode::ptr std = root->Container("STD");
    const ContainerNode::ptr exif = root->Container("EXIF");
    // Width, height and pixel dimensions stay out of the standard keys; a
    // standard tag is copied once under its standard name only.
    EXPECT_TRUE(std->Data("ImageWidth")->IsEmpty());
    EXPECT_TRUE(std->Data("Artist")->IsEmpty());
    EXPECT_TRUE(std->Data("DateTimeOriginal")->IsEmpty());
    EXPECT_EQ(std->m_data.size(), 6u);
    // Pointer tags are followed, not kept; sensitivity and flash are
    // containers instead of values.
    EXPECT_TRUE(exif->Data("tag:8769")->IsEmpty());
    EXPECT_TRUE(exif->Data("PhotographicSensitivity")->IsEmpty());
    EXPECT_TRUE(exif->Data("Flash")->IsEmpty());
    ASSERT_EQ(exif->m_containers.size(), 4u);
    EXPECT_EQ(exif->m_containers[2]->m_name, "Interoperability");
    EXPECT_EQ(exif->m_containers[3]->m_name, "GPS");
}

struct BadHeader {
    const char* name;
    QByteArray bytes;
};

class ExifBlockBadHeader : public ::testing::TestWithParam<BadHeader> {};

TEST_P(ExifBlockBadHeader, GivesOnlyTheEmptyChildren)
{
    expectOnlyEmptyChildren(readBlock(GetParam().bytes));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExifBlockBadHeader,
    ::testing::Values(BadHeader{"empty", QByteArray()}, BadHeader{"one byte", QByteArray("I")},
                      BadHeader{"no mark", QByteArray("Exif\0\0abcdefghijkl", 18)},
                      BadHeader{"short header", QByteArray("II*\0\x08\0\0\0\0", 9)},
                      BadHeader{"not 42", QByteArray("II+\0\x08\0\0\0\0\0", 10)},
                      BadHeader{"first directory before 8", QByteArray("II*\0\x04\0\0\0\0\0\0\0", 12)},
                      BadHeader{"first directory of no entries at 10", QByteArray("II*\0\x0a\0\0\0\0\0\0\0", 12)},
                      BadHeader{"count past the end", QByteArray("II*\0\x08\0\0\0\x02\0", 10)},
                      BadHeader{"count near the 16-bit limit", QByteArray("MM\0*\0\0\0\x08\xff\xff", 10)}),
    [](const auto& info) {
        std::string name = info.param.name;
        for (char& c : name)
            c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

TEST(ExifBlockRead, EveryTruncationReadsSafelyAndKeepsTheFirstDirectoryWhenWhole)
{
    // Under the sanitizers this walks every prefix for reads past the end.
    const QByteArray whole = readFixture("exif-be.bin");
    ASSERT_FALSE(whole.isEmpty());
    for (int n = 0; n <= whole.size(); ++n) {
        // A copy of exactly n bytes, so that reading past it is caught.
        std::vector<uint8_t> cut(whole.begin(), whole.begin() + n);
        const ContainerNode::ptr root = ExifBlockToNode(cut.data(), int32_t(cut.size()));
        ASSERT_EQ(root->m_containers.size(), 2u) << n;
        if (n >= 6 + 8 + 2 + 12 * 10) {
            EXPECT_FALSE(root->Container("EXIF")->Data("Orientation")->IsEmpty()) << n;
        }
    }
    // A negative size reads nothing.
    expectOnlyEmptyChildren(ExifBlockToNode(reinterpret_cast<const uint8_t*>(whole.constData()), -5));
}

// A block of one main directory holding the given entries (12 bytes each).
QByteArray blockWithEntries(const QByteArray& entries, int count)
{
    QByteArray b("II*\0\x08\0\0\0", 8);
    b.append(char(count)).append('\0');
    b.append(entries);
    b.append(QByteArray(4, '\0'));
    return b;
}

// The first directory is read where the header points: exiftool writes a
// WebP's EXIF with it at 16 (before, nothing of such a block was read).
TEST(ExifBlockRead, TheFirstDirectoryIsReadWhereTheHeaderPoints)
{
    QByteArray b("II*\0\x10\0\0\0", 8);
    b.append(QByteArray(8, '\0'));
    b.append(char(1)).append('\0');
    b.append(entry(274, 3, 1, 6));
    b.append(QByteArray(4, '\0'));
    const ContainerNode::ptr root = readBlock(b);
    EXPECT_EQ(root->Container("EXIF")->Data("Orientation")->Value(0).toInt(), 6);
}

TEST(ExifBlockRead, OffsetsAndCountsOutsideTheBlockGiveInvalidValues)
{
    const QByteArray entries = entry(274, 3, 0xFFFFFFFFu, 8)      // 8 GiB of SHORTs
                               + entry(271, 2, 20, 0xFFFFFFF0u)   // offset near 2^32
                               + entry(272, 2, 0x80000000u, 8)    // count near 2^31
                               + entry(282, 5, 1, 105)            // 8 bytes from 105: past the end
                               + entry(259, 3, 1, 4)              // a good one after them
                               + entry(0x1234, 99, 1, 0)          // unknown type
                               + entry(0x1235, 99, 0, 0)          // unknown type, no values
                               + entry(258, 3, 0, 0);             // SHORT with no values
    const ContainerNode::ptr root = readBlock(blockWithEntries(entries, 8));
    const ContainerNode::ptr exif = root->Container("EXIF");
    for (const char* name : {"Orientation", "Make", "Model", "XResolution", "tag:1234"}) {
        const DataNode::ptr node = exif->Data(name);
        ASSERT_EQ(node->m_values.size(), 1u) << name;
        EXPECT_FALSE(node->Value(0).isValid()) << name;
    }
    EXPECT_EQ(exif->Data("Compression")->Value(0).toInt(), 4);
    EXPECT_EQ(exif->Data("tag:1235")->Value(0), QVariant(QVariantList()));
    EXPECT_EQ(exif->Data("BitsPerSample")->Value(0), QVariant(QVariantList()));
    // The invalid Make is copied to the standard keys as it is.
    EXPECT_FALSE(root->Container("STD")->Data("Make")->IsEmpty());
}

TEST(ExifBlockRead, EmbeddedDirectoriesOutsideTheBlockEndTheReading)
{
    // EXIF pointer past the end: the first directory stays, nothing else.
    QByteArray b = blockWithEntries(entry(274, 3, 1, 3) + entry(34665, 4, 1, 0xFFFFFFF0u), 2);
    ContainerNode::ptr root = readBlock(b);
    EXPECT_EQ(root->Container("EXIF")->Data("Orientation")->Value(0).toInt(), 3);
    EXPECT_TRUE(root->Container("EXIF")->m_containers.empty());
    // GPS pointing back at the main directory reads it once as GPS.
    b = blockWithEntries(entry(34853, 4, 1, 8) + entry(1, 2, 2, 'N'), 2);
    root = readBlock(b);
    const ContainerNode::ptr gps = root->ContainerByPath("EXIF/GPS");
    EXPECT_EQ(gps->Data("GPSLatitudeRef")->Value(0).toString(), "N");
    EXPECT_EQ(gps->Data("GPSImgDirectionRef")->m_values.size(), 0u);
}

TEST(ExifBlockRead, FlashAndSensitivityFromTextAndSingleValues)
{
    // Flash 0x47: fired, return 6, mode 0, function off, red-eye on.
    QByteArray b("II*\0\x08\0\0\0", 8);
    b += le16(1) + entry(34665, 4, 1, 26) + le32(0);
    b += le16(2) + entry(37385, 3, 1, 0x47) + entry(34855, 2, 4, 0x00303031) + le32(0);
    const ContainerNode::ptr exif = readBlock(b)->Container("EXIF");
    const ContainerNode::ptr flash = exif->Container("Flash");
    EXPECT_EQ(flash->Data("Fired: ")->Value(0).toString(), "True");
    EXPECT_EQ(flash->Data("Return: ")->Value(0).toString(), "6");
    EXPECT_EQ(flash->Data("Mode: ")->Value(0).toString(), "Unknown");
    EXPECT_EQ(flash->Data("RedEyeMode: ")->Value(0).toString(), "True");
    // Sensitivity stored as the text "100": one value parsed from the text.
    const ContainerNode::ptr iso = exif->Container("PhotographicSensitivity");
    ASSERT_EQ(iso->m_data.size(), 1u);
    EXPECT_EQ(iso->Data("ISO Speed")->Value(0).toInt(), 100);
}

TEST(ExifBlockRead, DecodeGivesSingleValuesListsAndLatinText)
{
    const QByteArray b = blockWithEntries(entry(1, 3, 1, 9) + entry(2, 3, 2, 0x00050004) +
                                              entry(3, 2, 4, 0x00E9'4241) + entry(4, 2, 3, 0x00'4344'45),
                                          4);
    const ExifBlockView view{reinterpret_cast<const uint8_t*>(b.constData()),
                             reinterpret_cast<const uint8_t*>(b.constData()) + b.size(), true};
    const uint8_t* e = view.start + 10;
    EXPECT_EQ(DecodeExifValue(view, e), QVariant(9));
    EXPECT_EQ(DecodeExifValue(view, e + 12), QVariant(QVariantList{4, 5}));
    // Last byte zero: the text ends at the first zero, read as Latin-1.
    EXPECT_EQ(DecodeExifValue(view, e + 24).toString(), QString::fromLatin1("AB\xe9"));
    // No trailing zero: the whole data.
    EXPECT_EQ(DecodeExifValue(view, e + 36).toString(), "ED\x43");
}

TEST(ExifBlockWrite, NoKnownTagGivesTheThirtyTwoByteBlock)
{
    Pelor::SharedPtr<MetaData> data(new MetaData);
    data->GetSectionRW("/STD")->SetValue("Unrelated", 1);
    std::vector<uint8_t> block{1, 2, 3};
    QString errors = "old";
    MetaDataToExifBlock(data, block, errors, kExifConsultStd);
    const QByteArray want = QByteArray("II*\0\x08\0\0\0", 8) + le16(1) + entry(34665, 4, 1, 26) + le32(0) +
                            le16(0) + le32(0);
    EXPECT_EQ(bytesOf(block).toHex(), want.toHex());
    EXPECT_TRUE(errors.isEmpty());
}

// The rational written for a value, read back as numerator and denominator.
std::pair<int64_t, int64_t> writtenRational(const char* name, const QVariant& value, int index = 0)
{
    Pelor::SharedPtr<MetaData> data(new MetaData);
    data->GetSectionRW("/EXIF")->SetValue(name, value);
    std::vector<uint8_t> block;
    QString errors;
    MetaDataToExifBlock(data, block, errors, 0);
    const ExifBlockView view{block.data(), block.data() + block.size(), true};
    // The tag is the first entry of the main or the EXIF directory but the
    // writer's own EXIF version (36864).
    const uint8_t* entryAt = block.data() + 10;
    if (view.U16(entryAt) == 34665)
        entryAt = block.data() + view.U32(entryAt + 8) + 2;
    if (view.U16(entryAt) == 36864)
        entryAt += 12;
    const uint32_t offset = view.U32(entryAt + 8) + 8 * index;
    if (view.U16(entryAt + 2) == 10)
        return {int32_t(view.U32(block.data() + offset)), int32_t(view.U32(block.data() + offset + 4))};
    return {view.U32(block.data() + offset), view.U32(block.data() + offset + 4)};
}

TEST(ExifBlockWrite, RationalsByContinuedFractionsWithinTheirType)
{
    EXPECT_EQ(writtenRational("XResolution", 72), std::make_pair(int64_t(72), int64_t(1)));
    EXPECT_EQ(writtenRational("ExposureTime", 0.004), std::make_pair(int64_t(1), int64_t(250)));
    EXPECT_EQ(writtenRational("FNumber", 2.8), std::make_pair(int64_t(14), int64_t(5)));
    EXPECT_EQ(writtenRational("ExposureTime", -0.5), std::make_pair(int64_t(1), int64_t(2)));
    EXPECT_EQ(writtenRational("ShutterSpeedValue", -2.25), std::make_pair(int64_t(-9), int64_t(4)));
    // Pi: 355/113 is the first within a millionth.
    EXPECT_EQ(writtenRational("FNumber", M_PI), std::make_pair(int64_t(355), int64_t(113)));
    // Not a number and infinity stay defined; unsigned rationals run to
    // 2^32 - 1 (infinity was 2147483647).
    EXPECT_EQ(writtenRational("FNumber", std::nan("")), std::make_pair(int64_t(0), int64_t(1)));
    EXPECT_EQ(writtenRational("FNumber", HUGE_VAL), std::make_pair(int64_t(4294967295), int64_t(1)));
    EXPECT_EQ(writtenRational("ShutterSpeedValue", -HUGE_VAL), std::make_pair(int64_t(-2147483647), int64_t(1)));
    // By the tag writers' one fraction maker: 1/16000 s was 1/10000 (the
    // denominators stopped at 10,000), a resolution of 1/4294967295 was 0.
    EXPECT_EQ(writtenRational("ExposureTime", 1.0 / 16000), std::make_pair(int64_t(1), int64_t(16000)));
    EXPECT_EQ(writtenRational("XResolution", 1.0 / 4294967295.0), std::make_pair(int64_t(1), int64_t(4294967295)));
    EXPECT_EQ(writtenRational("XResolution", 4294967295.0), std::make_pair(int64_t(4294967295), int64_t(1)));
    EXPECT_EQ(writtenRational("XResolution", "72 96", 1), std::make_pair(int64_t(96), int64_t(1)));
}

TEST(ExifBlockWrite, PythonReadsTheTagsSortedAtEvenOffsets)
{
    const QString python = QStandardPaths::findExecutable("python3");
    if (python.isEmpty())
        GTEST_SKIP() << "python3 is not installed";
    Pelor::SharedPtr<MetaData> data(new MetaData);
    MetaDataSection::ptr& std = data->GetSectionRW("/STD");
    std->SetValue("Author", "Ann");      // Artist, by its standard name
    std->SetValue("Width", 640);         // ImageWidth: another file's picture, not written
    std->SetValue("CreationDate", "2021:03:04 05:06:07");
    MetaDataSection::ptr& exif = data->GetSectionRW("/EXIF");
    exif->SetValue("make", "Canon");     // any letter case
    exif->SetValue("Model", "X");        // 2 bytes with the zero: inline
    exif->SetValue("SubjectArea", QVariantList{10, 20, 30});
    exif->SetValue("ISOSpeedRatings", 200);
    exif->SetValue("ExifVersion", QByteArray("0231"));
    exif->SetValue("MakerNote", QByteArray("odd")); // its offsets would point amiss: not written
    exif->SetValue("Artist", "Bob");     // "/STD" is consulted first
    exif->SetValue("Orientation", QVariant()); // invalid: skipped
    std::vector<uint8_t> block;
    QString errors;
    MetaDataToExifBlock(data, block, errors, kExifConsultStd);
    EXPECT_TRUE(errors.isEmpty());

    QTemporaryDir dir;
    QFile file(dir.filePath("block.bin"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytesOf(block));
    file.close();
    QProcess process;
    process.start(python, {kDataDir + "/make_exif_fixtures.py", "--read", file.fileName()});
    ASSERT_TRUE(process.waitForFinished(30000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    const QStringList lines = QString::fromLatin1(process.readAllStandardOutput()).trimmed().split('\n');
    const QStringList want{
        "271\t2\t6\t" + QByteArray("Canon\0", 6).toHex(),
        "272\t2\t2\t" + QByteArray("X\0", 2).toHex(),
        "315\t2\t4\t" + QByteArray("Ann\0", 4).toHex(),
        "34665\t4\t1\t" + lines.value(3).section('\t', 3),
        "34855\t3\t1\t200",
        "36864\t7\t4\t" + QByteArray("0231").toHex(),
        "36867\t2\t20\t" + QByteArray("2021:03:04 05:06:07\0", 20).toHex(),
        "37396\t3\t3\t10,20,30",
    };
    EXPECT_EQ(lines, want);
}

TEST(ExifBlockWrite, RoundTripThroughTheBlockKeepsTheTags)
{
    Pelor::SharedPtr<MetaData> data(new MetaData);
    MetaDataSection::ptr& exif = data->GetSectionRW("/EXIF");
    exif->SetValue("Make", "Canon");
    exif->SetValue("Orientation", 6);
    // The pixels kept as the file stores them, as the WebP reader leaves
    // them: their orientation is the file's.
    data->GetSectionRW("/STD")->SetValue("Orientation", 6);
    exif->SetValue("XResolution", 300.0);
    exif->SetValue("ExposureTime", 0.004);
    exif->SetValue("ExposureBiasValue", -0.5);
    exif->SetValue("SubjectArea", QVariantList{1, 2, 3, 4});
    // The percent rating under the name an older read gave it, in the EXIF
    // section: it goes out in the first directory, where exiftool reads it,
    // and comes back among the first directory's other texts.
    exif->SetValue("ImageRating", 75);
    exif->SetValue("UserComment", QByteArray("ASCII\0\0\0hi", 10));
    std::vector<uint8_t> block;
    QString errors;
    MetaDataToExifBlock(data, block, errors, 0);

    Pelor::SharedPtr<MetaData> back(new MetaData);
    NodeToMetaData(back, ExifBlockToNode(block.data(), int32_t(block.size())));
    const MetaDataSection::ptr& read = back->GetSection("/EXIF");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->GetValue("Make").toString(), "Canon");
    EXPECT_EQ(read->GetValue("Orientation").toInt(), 6);
    EXPECT_DOUBLE_EQ(read->GetValue("XResolution").toDouble(), 300.0);
    EXPECT_DOUBLE_EQ(read->GetValue("ExposureTime").toDouble(), 0.004);
    EXPECT_DOUBLE_EQ(read->GetValue("ExposureBiasValue").toDouble(), -0.5);
    EXPECT_EQ(read->GetValue("SubjectArea"), QVariant(QVariantList{1, 2, 3, 4}));
    EXPECT_EQ(back->GetSection("/TMP/IFD0")->GetValue("RatingPercent").toInt(), 75);
    EXPECT_EQ(read->GetValue("UserComment").toByteArray(), QByteArray("ASCII\0\0\0hi", 10));
    EXPECT_EQ(back->GetSection("/STD")->GetValue("Make").toString(), "Canon");
    EXPECT_EQ(back->GetSection("/STD")->GetValue("Comment").toByteArray(), QByteArray("ASCII\0\0\0hi", 10));
}

// The block's Orientation is the saved pixels' ("/STD" "Orientation",
// where a reader kept a file's pixels as stored), never a file's "/EXIF"
// value over pixels a reader turned upright; 1 and values that turn
// nothing are left out.
TEST(ExifBlockWrite, TheOrientationIsThePixelsNotTheFiles)
{
    const struct {
        QVariant pixels, file;
        int written; // 0: none
    } rows[] = {
        {QVariant(), 6, 0}, {6, QVariant(), 6}, {3, 6, 3}, {1, 6, 0}, {9, QVariant(), 0}, {8u, 8, 8},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.pixels.toString().toStdString() + " over " + r.file.toString().toStdString());
        Pelor::SharedPtr<MetaData> data(new MetaData);
        data->GetSectionRW("/EXIF")->SetValue("Make", "Canon");
        if (r.pixels.isValid())
            data->GetSectionRW("/STD")->SetValue("Orientation", r.pixels);
        if (r.file.isValid())
            data->GetSectionRW("/EXIF")->SetValue("Orientation", r.file);
        std::vector<uint8_t> block;
        QString errors;
        MetaDataToExifBlock(data, block, errors, kExifConsultStd);
        const ContainerNode::ptr back = ExifBlockToNode(block.data(), int32_t(block.size()));
        const DataNode::ptr orientation = back->Container("EXIF")->Data("Orientation");
        if (r.written == 0)
            EXPECT_TRUE(orientation->IsEmpty());
        else
            EXPECT_EQ(orientation->Value(0).toInt(), r.written);
        EXPECT_EQ(back->Container("EXIF")->Data("Make")->Value(0).toString(), "Canon");
    }
}

TEST(ExifBlockWrite, AValueHeldOnlyBelowTheSectionIsSkipped)
{
    Pelor::SharedPtr<MetaData> data(new MetaData);
    data->GetSectionRW("/EXIF/Interoperability")->SetValue("InteroperabilityIndex", "R98");
    data->GetSectionRW("/STD")->SetValue("InteroperabilityIndex", "R03");
    std::vector<uint8_t> block;
    QString errors;
    // "/STD" is not consulted; "/EXIF" holds it only below: skipped.
    MetaDataToExifBlock(data, block, errors, 0);
    EXPECT_EQ(block.size(), 32u);
    MetaDataToExifBlock(data, block, errors, kExifConsultStd);
    EXPECT_GT(block.size(), 32u);
}

TEST(ExifTagTables, SortedWithTheNamedRows)
{
    for (auto table : {ExifTagTable(), GpsTagTable()}) {
        for (size_t i = 1; i < table.size(); ++i)
            EXPECT_LT(table[i - 1].tag, table[i].tag);
    }
    EXPECT_EQ(ExifTagTable().size(), 128u);
    // GPS's 32 tags, GPSHPositioningError (31) among them, as the tag
    // directory writers' table holds them: a WebP's went out of no save.
    EXPECT_EQ(GpsTagTable().size(), 32u);
    EXPECT_STREQ(FindExifTag(GpsTagTable(), 31)->name, "GPSHPositioningError");
    EXPECT_STREQ(FindExifTag(ExifTagTable(), 0x011c)->name, "PlanarConfiguration");
    EXPECT_EQ(FindExifTag(ExifTagTable(), 0xc4a5), nullptr);
    EXPECT_STREQ(FindExifTag(GpsTagTable(), 30)->name, "GPSDifferential");
    EXPECT_EQ(FindExifTag(GpsTagTable(), 32), nullptr);
}

} // namespace

} // namespace ExifBlockTestFile
