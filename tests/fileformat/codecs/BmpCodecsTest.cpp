// The BMP codecs: RLE8 encoding of the documented rows, RLE8 and RLE4
// decoding of every code (runs cut at the row's end, started at the end of
// a full row or past its width into its padding, dropped and noted as
// damage; end of line, end of bitmap after an odd run, skips carried into
// later rows, padded absolute runs, short data),
// round trips of random rows, and the bit-field expansion of every 16-bit
// value against bit strings repeated to fill a byte.

#include "fileformat/codecs/BitFieldCodecs.h"
#include "fileformat/codecs/BmpRleCodecs.h"
#include "fileformat/core/FileFormatError.h"
#include "tests/common/TestSupport.h"
#include "tests/fileformat/raster/RasterTestSupport.h"

#include <gtest/gtest.h>

#include <random>

// Names of this file, apart from those of the files it is compiled with.
namespace BmpCodecsTestFile {

namespace {

using Pelor::Document::FileFormat::FileFormatError;
using Pelor::Document::FileFormat::Codecs::BitFields16;
using Pelor::Document::FileFormat::Codecs::BitFields32;
using Pelor::Document::FileFormat::Codecs::RLE4;
using Pelor::Document::FileFormat::Codecs::RLE8;
using Pelor::Test::Raster::MemoryFile;
using Bytes = std::vector<uint8_t>;

QByteArray qbytes(const Bytes& b) { return QByteArray(reinterpret_cast<const char*>(b.data()), int(b.size())); }

struct EncodeCase {
    Bytes row;
    Bytes expected;
};

class Rle8Encode : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(Rle8Encode, WritesTheDocumentedCodes)
{
    MemoryFile mem;
    RLE8 codec(mem.file.get());
    const int64_t written = codec.EncodeBytes(GetParam().row.data(), int32_t(GetParam().row.size()));
    EXPECT_EQ(Pelor::Test::Raster::bytesOf(mem.data), GetParam().expected);
    EXPECT_EQ(written, int64_t(GetParam().expected.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, Rle8Encode,
    ::testing::Values(EncodeCase{{7, 7, 7, 7, 1, 2, 3}, {4, 7, 0, 3, 1, 2, 3, 0, 0, 0}},
                      EncodeCase{{1, 2}, {1, 1, 1, 2, 0, 0}}, EncodeCase{{}, {0, 0}},
                      // A literal stops where three equal pairs begin.
                      EncodeCase{{1, 2, 3, 4, 4, 4, 4}, {0, 3, 1, 2, 3, 0, 4, 4, 0, 0}},
                      // An even literal has no pad byte.
                      EncodeCase{{1, 2, 3, 4}, {0, 4, 1, 2, 3, 4, 0, 0}}));

TEST(Rle8Encode, LongRunsAndLiteralsSplitAt255)
{
    Bytes row(300, 9);
    for (int i = 0; i < 300; ++i)
        row.push_back(uint8_t(i * 7 + 1));
    MemoryFile mem;
    RLE8 codec(mem.file.get());
    codec.EncodeBytes(row.data(), int32_t(row.size()));
    const Bytes out = Pelor::Test::Raster::bytesOf(mem.data);
    ASSERT_GE(out.size(), 6u);
    EXPECT_EQ(out[0], 255);
    EXPECT_EQ(out[2], 45);
    EXPECT_EQ(out[4], 0);
    EXPECT_EQ(out[5], 255);
}

TEST(Rle8RoundTrip, RandomRowsDecodeToThemselves)
{
    std::mt19937 rng(7);
    for (int trial = 0; trial < 200; ++trial) {
        const int width = 1 + int(rng() % 300);
        const int rows = 1 + int(rng() % 4);
        Bytes picture(size_t(width * rows));
        const int alphabet = 1 + int(rng() % 4);
        for (uint8_t& v : picture)
            v = uint8_t(rng() % alphabet * 60);
        MemoryFile mem;
        RLE8 encoder(mem.file.get());
        for (int r = 0; r < rows; ++r)
            encoder.EncodeBytes(picture.data() + r * width, width);
        mem.file->Seek(0);
        RLE8 decoder(mem.file.get());
        Bytes decoded(picture.size(), 0xEE);
        for (int r = 0; r < rows; ++r)
            ASSERT_EQ(decoder.DecodeBytes(decoded.data() + r * width, width), width);
        ASSERT_EQ(decoded, picture) << "width " << width;
    }
}

struct DecodeCase {
    const char* name;
    Bytes codes;
    int width;
    std::vector<Bytes> rows; // expected rows (buffer starts as 0xEE)
    int64_t consumed;        // bytes the rows read, -1 to skip the check
    // Whether a run gave a row more pixels than it holds (noted as damage
    // on the structure), and the row's width in pixels when the rest of
    // `width` is padding (0: none).
    bool overrun = false;
    int rowPixels = 0;
};

class Rle8Decode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Rle8Decode, FillsRowsByTheCodes)
{
    const DecodeCase& c = GetParam();
    MemoryFile mem(qbytes(c.codes));
    RLE8 codec(mem.file.get());
    codec.rowPixels = c.rowPixels;
    for (const Bytes& expected : c.rows) {
        Bytes row(size_t(c.width), 0xEE);
        EXPECT_EQ(codec.DecodeBytes(row.data(), c.width), c.width);
        EXPECT_EQ(row, expected) << c.name;
    }
    if (c.consumed >= 0) {
        EXPECT_EQ(mem.file->Pos(), c.consumed) << c.name;
    }
    // Noted once, however many rows overran.
    EXPECT_EQ(mem.file->m_damage.size(), c.overrun ? 1 : 0) << c.name << ": " << mem.file->m_damage.join(' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Codes, Rle8Decode,
    ::testing::Values(
        // The rest of a run is dropped, and so is a run that starts at the
        // end of a full row (as Pillow drops it): the next row begins after
        // the end of line, never with the dropped pixels.
        DecodeCase{"run cut at the row's end", {20, 5, 2, 6, 0, 0, 2, 7, 0, 0}, 4, {{5, 5, 5, 5}, {7, 7, 0, 0}}, -1,
                   true},
        DecodeCase{"run at the end of a full row is dropped", {4, 5, 1, 9, 0, 0, 1, 8, 0, 1}, 4,
                   {{5, 5, 5, 5}, {8, 0xEE, 0xEE, 0xEE}}, 10, true},
        DecodeCase{"literal at the end of a full row is dropped", {4, 5, 0, 3, 1, 2, 3, 0, 0, 0, 1, 8, 0, 1}, 4,
                   {{5, 5, 5, 5}, {8, 0xEE, 0xEE, 0xEE}}, 14, true},
        DecodeCase{"runs cut in two rows are noted once", {20, 5, 0, 0, 9, 6, 0, 1}, 4, {{5, 5, 5, 5}, {6, 6, 6, 6}}, 6,
                   true},
        // A full row that its end of line follows, then a skip: nothing is
        // dropped and the skip's zeros come first.
        DecodeCase{"a skip after a full row", {4, 5, 0, 0, 0, 2, 1, 0, 2, 3, 0, 1}, 4,
                   {{5, 5, 5, 5}, {0, 3, 3, 0xEE}}, 12},
        DecodeCase{"run past the width into the padding", {4, 1, 0, 1}, 4, {{1, 1, 1, 1}}, 2, true, 2},
        DecodeCase{"zero padding is no overrun", {3, 5, 1, 0, 0, 1}, 4, {{5, 5, 5, 0}}, 4, false, 3},
        DecodeCase{"literal past the width", {0, 3, 7, 8, 9, 0, 0, 1}, 4, {{7, 8, 9, 0xEE}}, 8, true, 2},
        DecodeCase{"end of line at a row's start is skipped", {4, 1, 0, 0, 4, 2}, 4, {{1, 1, 1, 1}, {2, 2, 2, 2}}, 6},
        DecodeCase{"end of line zero-fills", {1, 3, 0, 0}, 4, {{3, 0, 0, 0}}, 4},
        DecodeCase{"delta carries zeros into later rows",
                   {6, 1, 0, 2, 3, 1, 2, 4, 0, 1},
                   8,
                   {{1, 1, 1, 1, 1, 1, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}, {0, 4, 4, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
                   -1},
        DecodeCase{"odd absolute run consumes its pad byte", {0, 5, 1, 2, 3, 4, 5, 0, 1, 9}, 6, {{1, 2, 3, 4, 5, 9}}, 10},
        DecodeCase{"absolute run past the row is read and dropped",
                   {0, 5, 1, 2, 3, 4, 5, 0, 0, 0, 1, 9, 0, 1},
                   3,
                   {{1, 2, 3}, {9, 0xEE, 0xEE}},
                   -1,
                   true},
        DecodeCase{"end of bitmap leaves zeros",
                   {2, 8, 0, 1},
                   4,
                   {{8, 8, 0xEE, 0xEE}, {0, 0, 0, 0}, {0, 0, 0, 0}},
                   4}));

TEST(Rle8Decode, DataEndingInsideARowThrowsReadError)
{
    MemoryFile mem(qbytes({3, 1, 0}));
    RLE8 codec(mem.file.get());
    Bytes row(8);
    EXPECT_THROW(codec.DecodeBytes(row.data(), 8), FileFormatError);
}

TEST(Rle8Decode, HugeDeltaNeverWritesPastTheRow)
{
    MemoryFile mem(qbytes({0, 2, 255, 255, 0, 1}));
    RLE8 codec(mem.file.get());
    Bytes row(5, 0xEE);
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(codec.DecodeBytes(row.data(), 4), 4);
    EXPECT_EQ(row, Bytes({0, 0, 0, 0, 0xEE}));
}

class Rle4Decode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Rle4Decode, FillsNibblesByTheCodes)
{
    const DecodeCase& c = GetParam();
    MemoryFile mem(qbytes(c.codes));
    RLE4 codec(mem.file.get());
    codec.rowPixels = c.rowPixels;
    for (const Bytes& expected : c.rows) {
        Bytes row(size_t(c.width), 0xEE);
        EXPECT_EQ(codec.DecodeBytes(row.data(), c.width), c.width);
        EXPECT_EQ(row, expected) << c.name;
    }
    if (c.consumed >= 0) {
        EXPECT_EQ(mem.file->Pos(), c.consumed) << c.name;
    }
    // Noted once, however many rows overran.
    EXPECT_EQ(mem.file->m_damage.size(), c.overrun ? 1 : 0) << c.name << ": " << mem.file->m_damage.join(' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Codes, Rle4Decode,
    ::testing::Values(
        DecodeCase{"run alternates high and low nibble", {5, 0x12, 3, 0x34}, 4, {{0x12, 0x12, 0x13, 0x43}}, 4},
        DecodeCase{"absolute run of 5 consumes 4 bytes", {0, 5, 0x56, 0x78, 0x90, 0, 3, 0xAA}, 4,
                   {{0x56, 0x78, 0x9A, 0xAA}}, 8},
        DecodeCase{"end of line at an odd nibble completes the byte", {3, 0x77, 0, 0}, 3, {{0x77, 0x70, 0x00}}, 4},
        DecodeCase{"run cut at the row's end, and one at the end of the full row", {9, 0x12, 2, 0x34, 0, 0, 2, 0x56, 0, 1},
                   2, {{0x12, 0x12}, {0x56, 0xEE}}, 10, true},
        DecodeCase{"run into the padding pixel past the width", {4, 0x12, 0, 1}, 2, {{0x12, 0x12}}, 2, true, 3},
        // The last pixel of an odd run sits in the high nibble of its byte
        // when the end of the bitmap follows (bmpsuite's pal4rle.bmp).
        DecodeCase{"odd absolute run ended by the end of bitmap", {0, 3, 0x12, 0x30, 0, 1}, 2, {{0x12, 0x30}}, 6,
                   false, 3},
        DecodeCase{"odd encoded run ended by the end of bitmap", {1, 0x70, 0, 1}, 2, {{0x70, 0xEE}, {0, 0}}, 4},
        DecodeCase{"delta counts nibbles of the whole row", {2, 0x11, 0, 2, 1, 1, 2, 0x22}, 2,
                   {{0x11, 0x00}, {0x00, 0x02}}, 8, true}));

// The w-bit value repeated from the top of a byte until 8 bits are filled.
uint8_t repeatedBits(uint32_t value, int width)
{
    if (width == 0)
        return 0;
    std::string bits;
    for (int i = width - 1; i >= 0; --i)
        bits += ((value >> i) & 1) ? '1' : '0';
    std::string filled;
    while (filled.size() < 8)
        filled += bits;
    return uint8_t(std::stoi(filled.substr(0, 8), nullptr, 2));
}

struct MaskSet {
    uint32_t red, green, blue, alpha;
};

class BitFieldsExpansion : public ::testing::TestWithParam<MaskSet> {};

TEST_P(BitFieldsExpansion, EverySixteenBitValueRepeatsItsChannelBits)
{
    const MaskSet m = GetParam();
    QByteArray data;
    for (uint32_t v = 0; v < 65536; ++v) {
        data.append(char(v & 0xFF));
        data.append(char(v >> 8));
    }
    MemoryFile mem(data);
    BitFields16 codec(mem.file.get(), m.red, m.green, m.blue, m.alpha);
    Bytes out(65536 * 4);
    ASSERT_EQ(codec.DecodeBytes(out.data(), int32_t(out.size())), int64_t(out.size()));
    auto channel = [](uint32_t v, uint32_t mask) {
        if (mask == 0)
            return uint8_t(0);
        int low = 0;
        while (!((mask >> low) & 1))
            ++low;
        return repeatedBits((v & mask) >> low, std::popcount(mask));
    };
    for (uint32_t v = 0; v < 65536; ++v) {
        const uint8_t* p = out.data() + 4 * v;
        ASSERT_EQ(p[0], channel(v, m.blue)) << v;
        ASSERT_EQ(p[1], channel(v, m.green)) << v;
        ASSERT_EQ(p[2], channel(v, m.red)) << v;
        ASSERT_EQ(p[3], m.alpha ? channel(v, m.alpha) : 255) << v;
    }
}

INSTANTIATE_TEST_SUITE_P(Masks, BitFieldsExpansion,
                         ::testing::Values(MaskSet{0x7C00, 0x03E0, 0x001F, 0}, MaskSet{0xF800, 0x07E0, 0x001F, 0},
                                           MaskSet{0x7C00, 0x03E0, 0x001F, 0x8000},
                                           MaskSet{0x0F00, 0x00F0, 0x000F, 0xF000},
                                           MaskSet{0x0007, 0x0038, 0x01C0, 0}, MaskSet{0, 0x00FF, 0, 0}));

TEST(BitFields, DocumentedPixels)
{
    MemoryFile mem(qbytes({0xFF, 0x7F, 0x10, 0x42}));
    BitFields16 codec(mem.file.get(), 0x7C00, 0x03E0, 0x001F, 0);
    Bytes out(8);
    codec.DecodeBytes(out.data(), 8);
    EXPECT_EQ(out, Bytes({255, 255, 255, 255, 132, 132, 132, 255}));
}

TEST(BitFields, ThirtyTwoBitMasksReadFromTheFile)
{
    // Masks red 0xFF0000, green 0xFF00, blue 0xFF, alpha 0xFF000000, then
    // the pixel 0x80112233.
    MemoryFile mem(qbytes({0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0, 0, 0, 0, 0xFF, 0x33, 0x22, 0x11, 0x80}));
    BitFields32 codec(mem.file.get());
    Bytes out(4);
    codec.DecodeBytes(out.data(), 4);
    EXPECT_EQ(out, Bytes({0x33, 0x22, 0x11, 0x80}));
}

} // namespace

} // namespace BmpCodecsTestFile
