// The native container: directory bytes and their CRC-32 against Python's
// zlib.crc32, checksum and length damage, bounded views, and the numbering
// of tile records across pools.

#include "NativeTestSupport.h"

#include "fileformat/core/FileFormatError.h"

namespace {

using namespace Pelor::Test::Native;
using FF::BlockDirectory;
using FF::BlockFileStruct;
using FF::FileFormatError;
using FF::PelorFileStruct;
using Entries = std::vector<std::pair<uint32_t, uint64_t>>;

QByteArray directoryBytes(const Entries& entries)
{
    Memory mem;
    PelorFileStruct file(&mem.buffer);
    const int64_t written = FF::WriteBlockDirectory(file, entries);
    EXPECT_EQ(written, mem.data.size());
    return mem.data;
}

BlockDirectory readDirectory(const QByteArray& bytes)
{
    Memory mem(bytes);
    PelorFileStruct file(&mem.buffer);
    BlockFileStruct view(&file, 0, uint64_t(bytes.size()));
    return FF::ReadBlockDirectory(view);
}

TEST(NativeDirectory, TheBytesOfTheDirectoriesGiven)
{
    EXPECT_EQ(directoryBytes({}).toHex().toStdString(), "0000000004000000");
    EXPECT_EQ(directoryBytes({{0x800001, 100}}), hexBytes("01008000640000007BAB7C030C000000"));
    EXPECT_EQ(directoryBytes({{0x800001, uint64_t(1) << 32}}),
              hexBytes("0100808000000000010000002BE49CD810000000"));
}

TEST(NativeDirectory, ChecksumsAreZlibsCrc32OfTheEntryBytesAsStored)
{
    const Entries entries = {{0x800013, 77}, {0x800001, (uint64_t(1) << 32) + 5}, {30, 1}, {0x800017, 0xFFFFFFFF}};
    const QByteArray bytes = directoryBytes(entries);
    const QByteArray out = runPython(R"(
import sys, zlib, struct
d = sys.stdin.buffer.read()
length = struct.unpack('<I', d[-4:])[0]
entries = d[-4 - length:-8]
print(length, len(entries), '%08x' % zlib.crc32(entries), '%08x' % struct.unpack('<I', d[-8:-4])[0])
)",
                                     bytes);
    const QList<QByteArray> fields = out.trimmed().split(' ');
    ASSERT_EQ(fields.size(), 4);
    EXPECT_EQ(fields[0], "40") << "three 8-byte entries, one 12-byte entry and the checksum";
    EXPECT_EQ(fields[1], "36");
    EXPECT_EQ(fields[2], fields[3]) << "stored checksum";

    const BlockDirectory read = readDirectory(bytes);
    ASSERT_EQ(read.size(), entries.size());
    uint64_t offset = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(read[i].id, entries[i].first);
        EXPECT_EQ(read[i].size, entries[i].second);
        EXPECT_EQ(read[i].offset, offset);
        offset += entries[i].second;
    }
    EXPECT_TRUE(readDirectory(directoryBytes({})).empty());
}

TEST(NativeDirectory, ChangedEntryBytesAreACrcError)
{
    const QByteArray bytes = directoryBytes({{0x800001, 100}, {0x800017, 5000}, {30, 12}});
    const int entryBytes = 24;
    for (int i = 0; i < entryBytes; ++i) {
        for (int bit = 0; bit < 8; ++bit) {
            // Bit 31 of an id word changes how the entries parse.
            if (i % 8 == 3 && bit == 7)
                continue;
            QByteArray damaged = bytes;
            damaged[i] = char(damaged[i] ^ (1 << bit));
            EXPECT_EQ(errorOf([&] { readDirectory(damaged); }), "CRC error!") << "byte " << i << " bit " << bit;
        }
    }
}

TEST(NativeDirectory, LengthsThatDoNotHoldWholeEntries)
{
    // A length past the block does not move the reader: the read passes the
    // end.
    QByteArray longer = directoryBytes({{0x800001, 100}});
    longer[12] = char(40);
    EXPECT_EQ(errorOf([&] { readDirectory(longer); }), "Read beyond of file!");
    // Lengths that cut an entry are damage, not a walk over the whole block.
    for (uint8_t length : {uint8_t(8), uint8_t(10), uint8_t(1)}) {
        QByteArray cut = QByteArray(64, '\0') + directoryBytes({{0x800001, 100}});
        cut[cut.size() - 4] = char(length);
        EXPECT_EQ(errorOf([&] { readDirectory(cut); }), "Damaged file!") << int(length);
    }
    EXPECT_EQ(errorOf([&] { readDirectory(hexBytes("000000")); }), "Damaged file!") << "no room for a directory";
}

TEST(NativeBlockView, BoundsOfViews)
{
    Memory mem(QByteArray("0123456789"));
    PelorFileStruct file(&mem.buffer);
    // Size 0 is refused; an offset at or past the end is damage (a view on
    // the last byte would read what the block never held).
    EXPECT_EQ(errorOf([&] { BlockFileStruct(&file, 2, 0); }), "Invalid block size!");
    EXPECT_EQ(errorOf([&] { BlockFileStruct(&file, 10, 4); }), "Damaged file!");
    EXPECT_EQ(errorOf([&] { BlockFileStruct(&file, 4000, 4); }), "Damaged file!");
    Memory none;
    PelorFileStruct emptyFile(&none.buffer);
    EXPECT_EQ(errorOf([&] { BlockFileStruct(&emptyFile, 0, 4); }), "Damaged file!") << "a parent of size 0";

    // A size past the end is cut at the parent's end.
    BlockFileStruct view(&file, 6, 100);
    EXPECT_EQ(view.Size(), 4);
    EXPECT_EQ(view.ReadU8(), '6');
    EXPECT_EQ(view.ReadU16(), uint16_t('7' | ('8' << 8)));
    EXPECT_EQ(errorOf([&] { view.ReadU16(); }), "Read beyond of file!");
    EXPECT_FALSE(view.Seek(4)) << "seeking to the length";
    EXPECT_TRUE(view.Seek(3));
    char raw[8] = {};
    EXPECT_EQ(view.ReadBytes(raw, 8), 1) << "raw reads stop at the view's end";
    EXPECT_EQ(raw[0], '9');

    // Nested views count from their parent's start.
    BlockFileStruct outer(&file, 2, 6);
    BlockFileStruct inner(&outer, 1, 3);
    EXPECT_EQ(inner.ReadU8(), '3');
    EXPECT_EQ(inner.Pos(), 1);
    EXPECT_EQ(outer.Pos(), 2);
    uint16_t words[4] = {};
    EXPECT_EQ(inner.ReadU16Array(words, 4), 1) << "array reads take whole elements left";
}

TEST(NativeTilePools, RecordsAreNumberedAcrossPoolsInDirectoryOrder)
{
    // Pool 30 (kind 1): records of 2 and 0 bytes; pool 13: one record of 3
    // bytes ending exactly at the pool's end.
    QByteArray body;
    body += hexBytes("01") + hexBytes("0200AAAA") + hexBytes("0000");
    const uint64_t first = uint64_t(body.size());
    body += hexBytes("0300BBBBBB");
    const uint64_t second = uint64_t(body.size()) - first;
    Memory mem(body);
    PelorFileStruct file(&mem.buffer);
    BlockFileStruct top(&file, 0, uint64_t(body.size()));
    FF::BlockReadContext context;
    const BlockDirectory directory = {{30, 0, first}, {0x800001, first, 0}, {13, first, second}};
    FF::IndexTilePools(top, 0, directory, context);
    ASSERT_EQ(context.poolRecords.size(), 3u);
    EXPECT_EQ(context.poolRecords[0].position, 1);
    EXPECT_EQ(context.poolRecords[0].kind, 1);
    EXPECT_EQ(context.poolRecords[1].position, 5);
    EXPECT_EQ(context.poolRecords[2].position, int64_t(first));
    EXPECT_EQ(context.poolRecords[2].kind, 2) << "older pools hold kind 2";

    // A pool of only its kind byte has no record length to read.
    Memory lone(hexBytes("02"));
    PelorFileStruct loneFile(&lone.buffer);
    BlockFileStruct loneTop(&loneFile, 0, 1);
    FF::BlockReadContext loneContext;
    EXPECT_EQ(errorOf([&] { FF::IndexTilePools(loneTop, 0, {{30, 0, 1}}, loneContext); }), "Read beyond of file!");
}

} // namespace
