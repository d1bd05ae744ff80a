// The native container: directory bytes and their CRC-32 against Python's
// zlib.crc32, checksum and length damage, bounded views, and the numbering
// of tile records across pools.

#include "NativeTestSupport.h"

#include "fileformat/core/FileFormatError.h"

#include <zlib.h>

#include <cstring>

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
            EXPECT_THAT(errorOf([&] { readDirectory(damaged); }), IsRefusal("CRC error!")) << "byte " << i << " bit "
                                                                                            << bit;
        }
    }
    // The refusal gives the checksum stored and the one the entries give.
    QByteArray damaged = bytes;
    damaged[4] = char(damaged[4] ^ 1);
    uint32_t stored = 0;
    std::memcpy(&stored, bytes.constData() + entryBytes, 4);
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(damaged.constData()), uInt(entryBytes));
    EXPECT_EQ(errorOf([&] { readDirectory(damaged); }),
              QStringLiteral("CRC error! (the checksum of the top level's directory at byte 0 is 0x%1; its 3 entries "
                             "give 0x%2)")
                  .arg(stored, 8, 16, QLatin1Char('0'))
                  .arg(uint32_t(crc), 8, 16, QLatin1Char('0'))
                  .toStdString());
}

TEST(NativeDirectory, LengthsThatDoNotHoldWholeEntries)
{
    // A length past the block does not move the reader: the read passes the
    // end.
    QByteArray longer = directoryBytes({{0x800001, 100}});
    longer[12] = char(40);
    EXPECT_EQ(errorOf([&] { readDirectory(longer); }),
              "Read beyond of file! (the top level at byte 0 gives the directory length 40 at byte 12, more than the "
              "12 bytes before it)");
    // Lengths that cut an entry are damage, not a walk over the whole block.
    const char* cuts[] = {
        "Damaged file! (the top level's directory at byte 68 has the length 8, which ends inside its entry 1 of 8 "
        "bytes at byte 68)",
        "Damaged file! (the top level's directory at byte 66 has the length 10, which ends inside its entry 1 of 8 "
        "bytes at byte 66)",
        "Damaged file! (the top level at byte 0 gives the directory length 1 at byte 76, less than the 4 bytes of "
        "its checksum)",
    };
    const uint8_t lengths[] = {8, 10, 1};
    for (int i = 0; i < 3; ++i) {
        // 64 bytes of content, an entry of 8 bytes, the checksum at 72, the
        // length at 76: the directory starts length + 4 bytes before the end.
        QByteArray cut = QByteArray(64, '\0') + directoryBytes({{0x800001, 100}});
        cut[cut.size() - 4] = char(lengths[i]);
        EXPECT_EQ(errorOf([&] { readDirectory(cut); }), cuts[i]) << int(lengths[i]);
    }
    EXPECT_EQ(errorOf([&] { readDirectory(hexBytes("000000")); }),
              "Damaged file! (the top level at byte 0 holds 3 bytes, fewer than the 8 of an empty directory)")
        << "no room for a directory";
}

TEST(NativeBlockView, BoundsOfViews)
{
    Memory mem(QByteArray("0123456789"));
    PelorFileStruct file(&mem.buffer);
    // Size 0 is refused; an offset at or past the end is damage (a view on
    // the last byte would read what the block never held).
    EXPECT_EQ(errorOf([&] { BlockFileStruct(&file, 2, 0, 25); }),
              "Invalid block size! (block 25 at byte 2 has the size 0)");
    EXPECT_EQ(errorOf([&] { BlockFileStruct(&file, 10, 4, 0x800007); }),
              "Damaged file! (block 0x800007 would begin at byte 10, at or past the end of the file at byte 10)");
    EXPECT_THAT(errorOf([&] { BlockFileStruct(&file, 4000, 4); }), IsRefusal("Damaged file!"));
    Memory none;
    PelorFileStruct emptyFile(&none.buffer);
    EXPECT_EQ(errorOf([&] { BlockFileStruct(&emptyFile, 0, 4, 3); }),
              "Damaged file! (block 3 would begin at byte 0, in the file at byte 0, which is empty)")
        << "a parent of size 0";

    // A size past the end is cut at the parent's end.
    BlockFileStruct view(&file, 6, 100);
    EXPECT_EQ(view.Size(), 4);
    EXPECT_EQ(view.ReadU8(), '6');
    EXPECT_EQ(view.ReadU16(), uint16_t('7' | ('8' << 8)));
    EXPECT_EQ(errorOf([&] { view.ReadU16(); }),
              "Read beyond of file! (a 2-byte value at byte 9 passes the file's end at byte 10)");
    EXPECT_FALSE(view.Seek(4)) << "seeking to the length";
    EXPECT_TRUE(view.Seek(3));
    char raw[8] = {};
    EXPECT_EQ(view.ReadBytes(raw, 8), 1) << "raw reads stop at the view's end";
    EXPECT_EQ(raw[0], '9');

    // Nested views count from their parent's start; refusals give offsets in
    // the file, and a block cut at its owner's end says so.
    BlockFileStruct outer(&file, 2, 6, 0x800017);
    BlockFileStruct inner(&outer, 1, 3, 25);
    EXPECT_EQ(inner.ReadU8(), '3');
    EXPECT_EQ(inner.Pos(), 1);
    EXPECT_EQ(outer.Pos(), 2);
    EXPECT_EQ(inner.FilePos(), 4);
    EXPECT_EQ(inner.Described().toStdString(), "block 25 at byte 3");
    uint16_t words[4] = {};
    EXPECT_EQ(inner.ReadU16Array(words, 4), 1) << "array reads take whole elements left";
    BlockFileStruct cutShort(&outer, 4, 9, 26);
    cutShort.Seek(1);
    EXPECT_EQ(errorOf([&] { cutShort.ReadU32(); }),
              "Read beyond of file! (a 4-byte value at byte 7 passes the end of block 26 at byte 8, where its owner "
              "cuts its 9 bytes from byte 6 short)");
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
    EXPECT_EQ(errorOf([&] { FF::IndexTilePools(loneTop, 0, {{30, 0, 1}}, loneContext); }),
              "Read beyond of file! (a 2-byte value at byte 1 passes the end of block 30 at byte 1)");
}

} // namespace
