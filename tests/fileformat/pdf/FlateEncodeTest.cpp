// The deflate filter: the zlib stream it hands its target, inflated again by
// zlib; when its output reaches the target; a target that refuses bytes.

#include "fileformat/pdf/FlateEncode.h"

#include "fileformat/core/FileFormatError.h"
#include "tests/fileformat/VectorTestSupport.h"

#include <QBuffer>

#include <gtest/gtest.h>

namespace FlateEncodeTestFile {

namespace {

using Pelor::Document::FileFormat::FileFormatError;
using Pelor::Document::FileFormat::Filters::FlateEncode;
using namespace Pelor::Test::Vector;

// The first block never calls Finish, so its bytes show that the destructor ends the stream too.
// Even with no input the stream is a complete zlib stream: a two-byte header, an empty final block
// and the checksum 1 that zlib gives for no data.
TEST(FlateEncode, EmptyStreamIsTheDefaultLevelStreamOfNothing)
{
    QByteArray out;
    QBuffer target(&out);
    target.open(QIODevice::WriteOnly);
    {
        FlateEncode filter(&target);
    }
    EXPECT_EQ(out, QByteArray("\x78\x9C\x03\x00\x00\x00\x00\x01", 8));

    out.clear();
    // Clearing the array leaves the buffer's position at 8, so without the seek the second stream
    // would start past the end of the emptied array.
    target.seek(0);
    FlateEncode filter(&target);
    filter.Finish();
    EXPECT_EQ(out, QByteArray("\x78\x9C\x03\x00\x00\x00\x00\x01", 8));
    filter.Finish(); // a second end writes nothing
    EXPECT_EQ(out.size(), 8);
}

TEST(FlateEncode, SmallWriteKeepsItsDataUntilTheStreamEnds)
{
    QByteArray out;
    QBuffer target(&out);
    target.open(QIODevice::WriteOnly);
    FlateEncode filter(&target);
    EXPECT_EQ(filter.write("abc", 3), 3);
    // Only the two header bytes have arrived: the compressor holds the three input bytes back
    // until Finish.
    EXPECT_EQ(out, QByteArray("\x78\x9C", 2));
    filter.Finish();
    QByteArray inflated;
    ASSERT_TRUE(inflateAll(out, inflated));
    EXPECT_EQ(inflated, QByteArray("abc"));
    char c = 0;
    EXPECT_EQ(filter.read(&c, 1), -1);
}

TEST(FlateEncode, LongInputReachesTheTargetDuringTheWritesInKilobytePieces)
{
    QByteArray out;
    QBuffer target(&out);
    target.open(QIODevice::WriteOnly);
    FlateEncode filter(&target);
    // Rows that differ a little, so the compressed data grows steadily.
    QByteArray expected;
    // A fixed seed gives the same rows in every run. Each row is one repeated byte with every 97th
    // replaced, 31 of 3000.
    uint32_t state = 7;
    qint64 seenDuringWrites = 0;
    for (int row = 0; row < 10000; ++row) {
        QByteArray bytes(3000, char(row & 0xFF));
        for (int i = 0; i < 3000; i += 97) {
            state = state * 1664525u + 1013904223u;
            bytes[i] = char(state >> 24);
        }
        expected += bytes;
        ASSERT_EQ(filter.write(bytes), 3000);
        // Overwritten on every row, so it ends as the size after the last write but before Finish,
        // which alone could otherwise account for the output.
        seenDuringWrites = out.size();
    }
    EXPECT_GT(seenDuringWrites, 1024);
    filter.Finish();
    QByteArray inflated;
    ASSERT_TRUE(inflateAll(out, inflated));
    EXPECT_EQ(inflated, expected);
}

TEST(FlateEncode, TargetThatRefusesBytesFailsTheStream)
{
    // Noise hardly shrinks, so 200000 bytes of it overrun the 100 the device takes. The write
    // reports this by -1 without throwing; the failure stays set, and Finish then throws.
    FullDevice target(100);
    FlateEncode filter(&target);
    QByteArray noise(200000, 0);
    uint32_t state = 3;
    for (char& c : noise) {
        state = state * 1664525u + 1013904223u;
        c = char(state >> 24);
    }
    EXPECT_EQ(filter.write(noise), -1);
    EXPECT_TRUE(filter.Failed());
    EXPECT_THROW(filter.Finish(), FileFormatError);

    // A full target met only when the stream ends.
    FullDevice late(2);
    // The room of two bytes is used up by the zlib header. The write still succeeds because its
    // data stays in the compressor, and the refusal shows only when Finish flushes it.
    FlateEncode small(&late);
    EXPECT_EQ(small.write("abc", 3), 3);
    EXPECT_THROW(small.Finish(), FileFormatError);
}

} // namespace

} // namespace FlateEncodeTestFile
