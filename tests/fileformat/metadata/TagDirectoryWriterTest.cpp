// The tag directory writer: the byte layout of a small block, sorted entries
// and even value offsets (checked by the fixture generator's Python reader),
// the round trip writer -> reader in both byte orders, sub-directories,
// thumbnails, image array positions, rationals and bounded nesting.

#include "fileformat/metadata/TagsFileStruct.h"
#include "tests/fileformat/FormatTestData.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Names of this file, apart from those of the files it is compiled with.
namespace TagDirectoryWriterTestFile {

namespace {

using namespace Pelor::Document::FileFormat;

// Several values make an array entry, as for BitsPerSample below. A node without values is allowed
// too and is used to see what the writer makes of it.
DataNode::ptr node(const QByteArray& name, std::initializer_list<QVariant> values)
{
    auto n = std::make_shared<DataNode>(name);
    for (const QVariant& v : values)
        n->AddValue(v);
    return n;
}

// A buffer target holding a TIFF header of the given order.
struct Target {
    // The buffer is declared before the writer because members are initialised in that order and
    // the writer is given the buffer's address.
    QBuffer buffer;
    TagsFileStruct io;
    explicit Target(uint16_t order) : io(&buffer, order)
    {
        // The buffer has to be open before the first write. The eight bytes that follow are the
        // TIFF header: byte order mark, the number 42 and the offset of the first directory, which
        // is 8 because the directory comes right after the header.
        buffer.open(QIODevice::ReadWrite);
        io.WriteU16(order);
        io.WriteU16(42);
        io.WriteU32(8);
    }
};

TEST(TagDirectoryWriter, SmallBlockLayoutSortedWithEvenOffsets)
{
    auto dir = ContainerNode::Create("IFD0");
    // The nodes are given out of order on purpose: Orientation is tag 0x0112 and Model is 0x0110,
    // so the writer has to swap them. "Unknown thing" has no tag number and is left out, hence the
    // result of 2.
    dir->AddData(node("Orientation", {1}));
    dir->AddData(node("Model", {QByteArray("ABCDE")}));
    dir->AddData(node("Unknown thing", {1}));
    Target t(BaseReadWrite::kLittleEndian);
    std::vector<uint32_t> positions;
    // The start value 77 is neither a default nor a possible result here, so it shows whether the
    // writer set the variable.
    uint32_t next = 77;
    ASSERT_EQ(TagsFileStruct::WriteTags(dir, t.io, positions, next), 2);
    // After the header come the entry count, two entries of 12 bytes, four zero bytes for the link
    // to the next directory, and the text. Model's six bytes do not fit the four-byte value field,
    // so that field holds the offset 0x26 = 38, where the text starts. Orientation's value stands
    // in its entry.
    const QByteArray want = QByteArray("II*\0\x08\0\0\0", 8) + QByteArray("\x02\x00", 2) +
                            // (TIFF's ASCII count holds the ending zero byte.)
                            QByteArray("\x10\x01\x02\x00\x06\x00\x00\x00\x26\x00\x00\x00", 12) +
                            QByteArray("\x12\x01\x03\x00\x01\x00\x00\x00\x01\x00\x00\x00", 12) + QByteArray(4, '\0') +
                            QByteArray("ABCDE\0", 6);
    EXPECT_EQ(t.buffer.data().toHex(' '), want.toHex(' '));
    // The link to the next directory stands behind the entries: 8 + 2 + 2 * 12 = 34.
    EXPECT_EQ(next, 34u);
    // The position recorded is that of Model's value field: 8 for the header, 2 for the count and
    // 8 into the first entry. Orientation holds its value directly and is not listed.
    EXPECT_EQ(positions, std::vector<uint32_t>{18});
}

TEST(TagDirectoryWriter, NothingWritableWritesNothing)
{
    auto dir = ContainerNode::Create("EXIF");
    dir->AddData(node("DateTime", {QDateTime::currentDateTime()})); // not an EXIF-directory tag
    dir->AddContainer(ContainerNode::Create("PELOR"));
    Target t(BaseReadWrite::kBigEndian);
    std::vector<uint32_t> positions;
    uint32_t next = 77;
    EXPECT_EQ(TagsFileStruct::WriteTags(dir, t.io, positions, next), 0);
    // The size is still that of the header, so not even an entry count of zero was written, and
    // the caller's variable keeps its 77.
    EXPECT_EQ(t.buffer.size(), 8);
    EXPECT_EQ(next, 77u);
    EXPECT_TRUE(positions.empty());
}

// The entries are deliberately unsorted and cover text, integers, an array, rationals, a date and
// a node without values, with sub-directories two levels deep. The empty PELOR container must
// leave no trace in the output.
ContainerNode::ptr sampleTree()
{
    auto ifd = ContainerNode::Create("IFD0");
    ifd->AddData(node("Model", {QByteArray("X1\0", 3)}));
    ifd->AddData(node("Make", {QByteArray("Canon\0", 6)}));
    ifd->AddData(node("ImageWidth", {640}));
    ifd->AddData(node("BitsPerSample", {8, 8, 8}));
    ifd->AddData(node("XResolution", {72.0}));
    ifd->AddData(node("DateTime", {QDateTime(QDate(2021, 3, 4), QTime(5, 6, 7))}));
    ifd->AddData(node("Orientation", {}));
    auto exif = ContainerNode::Create("EXIF");
    exif->AddData(node("ExposureTime", {0.004}));
    // A negative value needs the signed kind of rational, unlike the exposure time above it.
    exif->AddData(node("ExposureBiasValue", {-0.5}));
    // An EXIF user comment starts with eight bytes that name the character code, here "ASCII" and
    // three zeros. The text is the remaining three bytes, and the reader returns just "abc".
    exif->AddData(node("UserComment", {QByteArray("ASCII\0\0\0abc", 11)}));
    auto interop = ContainerNode::Create("Interoperability");
    interop->AddData(node("InteroperabilityIndex", {QByteArray("R98\0", 4)}));
    exif->AddContainer(interop);
    auto gps = ContainerNode::Create("GPS");
    gps->AddData(node("GPSVersionID", {QString("2.3.0.0")}));
    gps->AddData(node("GPSLatitude", {51.0, 30.0, 12.5}));
    ifd->AddContainer(exif);
    ifd->AddContainer(gps);
    ifd->AddContainer(ContainerNode::Create("PELOR"));
    return ifd;
}

class TagDirectoryRoundTrip : public ::testing::TestWithParam<uint16_t> {};

TEST_P(TagDirectoryRoundTrip, TheReaderFindsWhatWasWritten)
{
    Target t(GetParam());
    std::vector<uint32_t> positions;
    uint32_t next = 0;
    // Nine entries are the seven data nodes plus the pointers to the EXIF and GPS directories. The
    // entries inside those directories are not counted.
    ASSERT_EQ(TagsFileStruct::WriteTags(sampleTree(), t.io, positions, next), 9);
    for (uint32_t p : positions)
        EXPECT_EQ(p % 2, 0u) << p;

    QBuffer in;
    in.setData(t.buffer.data());
    in.open(QIODevice::ReadOnly);
    // The reader is not told the byte order, unlike the writer, so it has to take it from the
    // header in the data.
    TagsFileStruct reader(&in);
    auto root = ContainerNode::Create("/");
    ASSERT_TRUE(reader.ReadTags(root));
    // The tree read back is arranged differently from the one written: the main directory arrives
    // as TMP/IFD0, while EXIF and GPS stand directly below the root. That is why IFD0 is expected
    // to have no containers.
    const ContainerNode::ptr ifd0 = root->ContainerByPath("TMP/IFD0");
    EXPECT_EQ(ifd0->Data("Make")->Value(0).toByteArray(), QByteArray("Canon\0", 6));
    EXPECT_EQ(ifd0->Data("ImageWidth")->Value(0), QVariant(640u));
    EXPECT_EQ(ifd0->Data("BitsPerSample")->m_values, (std::vector<QVariant>{8, 8, 8}));
    EXPECT_EQ(ifd0->Data("XResolution")->Value(0), QVariant(72.0));
    EXPECT_EQ(ifd0->Data("DateTime")->Value(0).toDateTime(), QDateTime(QDate(2021, 3, 4), QTime(5, 6, 7)));
    // The node was written without a value, and its entry comes back as 0 instead of being absent.
    EXPECT_EQ(ifd0->Data("Orientation")->Value(0), QVariant(0));
    EXPECT_TRUE(ifd0->m_containers.empty());
    const ContainerNode::ptr exif = root->Container("EXIF");
    EXPECT_DOUBLE_EQ(exif->Data("ExposureTime")->Value(0).toDouble(), 0.004);
    EXPECT_DOUBLE_EQ(exif->Data("ExposureBiasValue")->Value(0).toDouble(), -0.5);
    EXPECT_EQ(exif->Data("UserComment")->Value(0), QVariant(QString("abc")));
    EXPECT_EQ(exif->ContainerByPath("Interoperability")->Data("InteroperabilityIndex")->Value(0).toByteArray(),
              QByteArray("R98\0", 4));
    const ContainerNode::ptr gps = root->Container("GPS");
    EXPECT_EQ(gps->Data("GPSVersionID")->Value(0), QVariant(QString("2.3.0.0")));
    EXPECT_EQ(gps->Data("GPSLatitude")->m_values, (std::vector<QVariant>{51.0, 30.0, 12.5}));
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, TagDirectoryRoundTrip,
                         ::testing::Values(BaseReadWrite::kLittleEndian, BaseReadWrite::kBigEndian));

TEST(TagDirectoryWriter, PythonReadsSortedEntriesAtEvenOffsets)
{
    const QString python = QStandardPaths::findExecutable("python3");
    if (python.isEmpty())
        GTEST_SKIP() << "python3 is not installed";
    Target t(BaseReadWrite::kLittleEndian);
    std::vector<uint32_t> positions;
    uint32_t next = 0;
    ASSERT_GT(TagsFileStruct::WriteTags(sampleTree(), t.io, positions, next), 0);
    QTemporaryDir dir;
    QFile file(dir.filePath("tiff.bin"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(t.buffer.data());
    // Closing flushes the data to disk, so the other process sees the whole file.
    file.close();
    QProcess process;
    process.start(python, {Pelor::Test::formatDataPath("exif/make_exif_fixtures.py"), "--read", file.fileName()});
    ASSERT_TRUE(process.waitForFinished(30000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    QList<int> tags;
    // Each output line is one entry, with the tag number in its first tab-separated column.
    for (const QString& line : QString::fromLatin1(process.readAllStandardOutput()).trimmed().split('\n'))
        tags.append(line.section('\t', 0, 0).toInt());
    // Main directory sorted, then the EXIF directory sorted.
    const QList<int> want{256, 258, 271, 272, 274, 282, 306, 34665, 33434, 37380, 37510, 40965, 34853};
    EXPECT_EQ(tags, want);
}

TEST(TagDirectoryWriter, ThumbnailSubIfdsAndImageArrayPositions)
{
    auto dir = ContainerNode::Create("IFD0");
    // The zeros hold the place of values that are not known yet. Three 32-bit numbers take 12
    // bytes and do not fit an entry's four-byte field, so the arrays are stored outside the
    // entries, and the writer reports where.
    dir->AddData(node("StripOffsets", {0u, 0u, 0u}));
    dir->AddData(node("StripByteCounts", {0u, 0u, 0u}));
    dir->AddData(DataNode::Create("JPEGInterchangeFormatArray", QByteArray(5001, 'j')));
    auto sub0 = ContainerNode::Create("SubIFD0");
    sub0->AddData(node("ImageWidth", {1}));
    auto sub1 = ContainerNode::Create("SubIFD1");
    sub1->AddData(node("ImageWidth", {2}));
    dir->AddContainer(sub0);
    dir->AddContainer(sub1);
    Target t(BaseReadWrite::kLittleEndian);
    std::vector<uint32_t> positions;
    uint32_t next = 0;
    uint32_t offsets = 0;
    uint32_t counts = 0;
    // Five entries: the strips' two, the thumbnail's two and one SubIFDs
    // entry of both sub-directories' offsets (a tag stands once).
    ASSERT_EQ(TagsFileStruct::WriteImageTags(dir, t.io, positions, next, offsets, counts), 5);
    // Write recognisable arrays over the placeholders, then read back.
    for (uint32_t i = 0; i < 3; ++i) {
        // Each element is four bytes wide, so the third one lies 8 bytes after the reported
        // position. Using different numbers for the two arrays would expose a swap of the two
        // positions.
        t.io.Seek(offsets + 4 * i);
        t.io.WriteU32(100 + i);
        t.io.Seek(counts + 4 * i);
        t.io.WriteU32(200 + i);
    }
    QBuffer in;
    // The data is handed over after the arrays have been overwritten, so the reader sees the new
    // numbers and not the zeros.
    in.setData(t.buffer.data());
    in.open(QIODevice::ReadOnly);
    TagsFileStruct reader(&in);
    auto root = ContainerNode::Create("/");
    ASSERT_TRUE(reader.ReadTags(root));
    const ContainerNode::ptr ifd0 = root->ContainerByPath("TMP/IFD0");
    EXPECT_EQ(ifd0->Data("StripOffsets")->m_values, (std::vector<QVariant>{100u, 101u, 102u}));
    EXPECT_EQ(ifd0->Data("StripByteCounts")->m_values, (std::vector<QVariant>{200u, 201u, 202u}));
    // The tree that was written has no length node. The writer derived this entry from the size of
    // the thumbnail data, and 5001 shows that the length is exact even when it is odd.
    EXPECT_EQ(ifd0->Data("JPEGInterchangeFormatLength")->Value(0), QVariant(5001u));
    EXPECT_EQ(ifd0->Data("JPEGInterchangeFormatArray")->Value(0).toByteArray(), QByteArray(5001, 'j'));
    // One shared entry holds both offsets, so the widths 1 and 2 check that the two
    // sub-directories come back in the order in which they were added.
    EXPECT_EQ(ifd0->ContainerByPath("SubIFD0")->Data("ImageWidth")->Value(0), QVariant(1u));
    EXPECT_EQ(ifd0->ContainerByPath("SubIFD1")->Data("ImageWidth")->Value(0), QVariant(2u));
    EXPECT_TRUE(reader.m_damage.isEmpty()) << reader.m_damage.join(QLatin1Char('\n')).toStdString();
}

TEST(TagDirectoryWriter, NestingIsBoundedAt64Levels)
{
    auto top = ContainerNode::Create("IFD0");
    auto node0 = top;
    // Builds a chain of 80 nested sub-directories, moving one level down in each round. The image
    // width gives every level an entry of its own to write.
    for (int i = 0; i < 80; ++i) {
        auto child = ContainerNode::Create("SubIFD0");
        child->AddData(node("ImageWidth", {i}));
        node0->AddContainer(child);
        node0 = child;
    }
    Target t(BaseReadWrite::kLittleEndian);
    std::vector<uint32_t> positions;
    uint32_t next = 0;
    // The result counts the entries of the outermost directory alone, which is the single pointer
    // to its sub-directory, however deep the chain goes.
    ASSERT_EQ(TagsFileStruct::WriteTags(top, t.io, positions, next), 1);
    QBuffer in;
    in.setData(t.buffer.data());
    in.open(QIODevice::ReadOnly);
    TagsFileStruct reader(&in);
    auto root = ContainerNode::Create("/");
    reader.ReadTags(root);
    int depth = 0;
    // Follows the chain from the main directory and counts the sub-directories that survived
    // writing and reading: 64 of the 80.
    for (auto n = root->ContainerByPath("TMP/IFD0"); !n->m_containers.empty(); n = n->m_containers.front())
        ++depth;
    EXPECT_EQ(depth, 64);
}

// Within an SRATIONAL's 2^31 - 1 and a RATIONAL's 2^32 - 1: a value other
// than 0 never becomes 0 (1e-12 was 0/1, a TIFF resolution of 1/4294967295
// per inch went out as 0) and an unsigned one runs to 2^32 - 1 (4294967295
// per inch went out as 2147483647).
TEST(TagDirectoryWriter, DoubleToRational)
{
    // The fields hold the input, the largest numerator or denominator allowed, and the expected
    // fraction. They are 64 bits wide because 4294967295 does not fit a signed 32-bit number.
    struct Case {
        double x;
        int64_t limit;
        int64_t n;
        int64_t d;
    };
    constexpr int64_t s = TagsFileStruct::kSignedRationalLimit, u = TagsFileStruct::kUnsignedRationalLimit;
    // The rows cover exact fractions, nearest fractions and the edges. NaN becomes 0/1, and values
    // beyond the limit stop at it with their sign, as -3e12 does at -2147483647. 4294967294.5
    // loses its half, because the exact 8589934589/2 has a numerator above the limit.
    const Case cases[] = {{72.0, s, 72, 1},
                          {0.5, s, 1, 2},
                          {0.3, s, 3, 10},
                          {2.8, s, 14, 5},
                          {-1.25, s, -5, 4},
                          {3.14159265, s, 355, 113},
                          {0.0, s, 0, 1},
                          {1e-12, s, 1, 2147483647},
                          {-1e-12, s, -1, 2147483647},
                          {std::nan(""), s, 0, 1},
                          {HUGE_VAL, s, 2147483647, 1},
                          {-3e12, s, -2147483647, 1},
                          {1.0 / 16000, u, 1, 16000},
                          {500099.0 / 1667, u, 500099, 1667},
                          {1.0 / 4294967295.0, u, 1, 4294967295},
                          {1e-12, u, 1, 4294967295},
                          {3e9, u, 3000000000, 1},
                          {4294967295.0, u, 4294967295, 1},
                          {4294967294.5, u, 4294967294, 1},
                          {HUGE_VAL, u, 4294967295, 1}};
    for (const Case& c : cases) {
        const auto [n, d] = TagsFileStruct::DoubleToRational(c.x, c.limit);
        EXPECT_EQ(n, c.n) << c.x << " within " << c.limit;
        EXPECT_EQ(d, c.d) << c.x << " within " << c.limit;
        // Closeness is asked for where a fraction can come near the value. NaN, infinity, zero,
        // values at or past the limit and those no larger than 1/limit are left to the exact
        // checks above. The tolerance is relative: for 72 it is 0.000072, for 0.3 it is 0.0000003.
        if (std::isfinite(c.x) && c.x != 0 && std::fabs(c.x) < double(c.limit) && std::fabs(c.x) > 1.0 / double(c.limit)) {
            EXPECT_NEAR(double(n) / double(d), c.x, std::fabs(c.x) * 1e-6) << c.x;
        }
    }
}

} // namespace

} // namespace TagDirectoryWriterTestFile
