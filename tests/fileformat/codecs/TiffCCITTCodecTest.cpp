// The fax codecs on rows coded by hand from the T.4 tables: make-up and
// terminating codes, rows that start black, fill order, the word alignment
// of compression 32771, two-dimensional rows against an all-white first
// row, a strip cut inside a row, and bad codes that end only their row
// (the rest of it white, never what the buffer held). The files libtiff
// codes are read in the TIFF read test.

#include "tests/fileformat/codecs/TiffCodecTestSupport.h"

#include "fileformat/codecs/TiffCCITTCodec.h"

#include <gtest/gtest.h>

// Names of this file, apart from those of the files it is compiled with.
namespace TiffCCITTCodecTestFile {

namespace {

using namespace Pelor::Document::FileFormat::Codecs;
using namespace Pelor::Test::TiffCodecs;
using Bytes = std::vector<uint8_t>;

// A few codes of T.4 tables 2 and 3 and the two-dimensional modes.
constexpr const char* kWhite0 = "00110101";
constexpr const char* kWhite1 = "000111";
constexpr const char* kWhite2 = "0111";
constexpr const char* kWhite3 = "1000";
constexpr const char* kWhite4 = "1011";
constexpr const char* kWhite1728 = "010011011";
constexpr const char* kBlack1 = "010";
constexpr const char* kBlack2 = "11";
constexpr const char* kBlack3 = "10";
constexpr const char* kBlack4 = "011";
constexpr const char* kEol = "000000000001";
constexpr const char* kV0 = "1";
constexpr const char* kVL3 = "0000010";
constexpr const char* kHorizontal = "001";
constexpr const char* kNoMode = "00000001";

template <class Codec>
Bytes decodeRows(const QByteArray& data, uint32_t width, size_t rows, int64_t* result = nullptr, uint8_t fill = 0xAA,
                 uint32_t fillOrder = 1, uint32_t t4Options = 0)
{
    Geometry g;
    g.width = width;
    g.rows = uint32_t(rows);
    g.bitsPerSample = 1;
    g.fillOrder = fillOrder;
    CodecFile file(data, g);
    file.tiff.t4Options = t4Options;
    file.install<Codec>();
    file.rewind();
    const size_t rowBytes = (width + 7) / 8;
    Bytes out(rowBytes * rows, fill);
    const int64_t got = file.tiff.DecodeBytes(out.data(), int32_t(out.size()));
    if (result)
        *result = got;
    return out;
}

TEST(TiffCCITT, AWhiteRowOfMakeUpAndTerminatingCodes)
{
    BitWriter bits;
    bits.putBits(kWhite1728);
    bits.putBits(kWhite0);
    int64_t got = 0;
    const Bytes row = decodeRows<TiffCCITTRLECodec>(bits.finish(), 1728, 1, &got);
    EXPECT_EQ(got, 216);
    EXPECT_EQ(row, Bytes(216, 0x00));
}

TEST(TiffCCITT, RowsThatStartBlackAndByteAlignedRows)
{
    // Row 1: white 0, black 3, white 4, black 1 (width 8); row 2 starts on
    // the next byte: white 2, black 2, white 4.
    BitWriter bits;
    bits.putBits(kWhite0);
    bits.putBits(kBlack3);
    bits.putBits(kWhite4);
    bits.putBits(kBlack1);
    bits.finish();
    bits.putBits(kWhite2);
    bits.putBits(kBlack2);
    bits.putBits(kWhite4);
    const QByteArray data = bits.finish();
    EXPECT_EQ(decodeRows<TiffCCITTRLECodec>(data, 8, 2), (Bytes{0xE1, 0x30}));
    // Fill order 2: the same rows from the bit-reversed bytes.
    QByteArray reversed;
    for (char c : data)
        reversed.append(char(bitReversalTable()[uint8_t(c)]));
    EXPECT_EQ(decodeRows<TiffCCITTRLECodec>(reversed, 8, 2, nullptr, 0xAA, 2), (Bytes{0xE1, 0x30}));
}

TEST(TiffCCITT, WordAlignedRowsSkipTheOddByte)
{
    BitWriter bits;
    bits.putBits(kWhite4);
    bits.putBits(kBlack4);
    bits.finish();               // one byte
    bits.put(0xFF, 8);           // the skipped byte of the word
    bits.putBits(kWhite1);
    bits.putBits(kBlack1);
    bits.putBits("000111" /* white 1 */);
    bits.putBits(kBlack1);
    bits.putBits(kWhite4);
    // The last row needs no padding to its word.
    EXPECT_EQ(decodeRows<TiffCCITTRLEWCodec>(bits.finish(), 8, 2), (Bytes{0x0F, 0x50}));
}

TEST(TiffCCITT, TwoDimensionalRowsReferToThePreviousRow)
{
    // T.4 with 2-D coding: row 1 (1-D) white 3, black 2, white 3; row 2
    // (2-D) V0, V0 repeats it; the first row of the strip would refer to an
    // all-white row.
    BitWriter bits;
    bits.putBits(kEol);
    bits.put(1, 1);
    bits.putBits(kWhite3);
    bits.putBits(kBlack2);
    bits.putBits(kWhite3);
    bits.putBits(kEol);
    bits.put(0, 1);
    bits.putBits(kV0);
    bits.putBits(kV0);
    bits.putBits(kV0);
    EXPECT_EQ(decodeRows<TiffCCITT_T4Codec>(bits.finish(), 8, 2, nullptr, 0xAA, 1, 1), (Bytes{0x18, 0x18}));
    // T.6: a first row coded against the white row above the strip.
    BitWriter t6;
    t6.putBits(kHorizontal);
    t6.putBits(kWhite3);
    t6.putBits(kBlack2);
    for (int i = 0; i < 4; ++i)
        t6.putBits(kV0);
    EXPECT_EQ(decodeRows<TiffCCITT_T6Codec>(t6.finish(), 8, 2), (Bytes{0x18, 0x18}));
}

TEST(TiffCCITT, AStripCutInsideARowGivesTheRowsBefore)
{
    BitWriter bits;
    for (int row = 0; row < 4; ++row) {
        bits.putBits(kWhite3);
        bits.putBits(kBlack2);
        bits.putBits(kWhite3);
        bits.finish();
    }
    bits.putBits(kWhite3);
    int64_t got = 0;
    const Bytes rows = decodeRows<TiffCCITTRLECodec>(bits.finish(), 8, 6, &got);
    EXPECT_EQ(got, 4);
    EXPECT_EQ(Bytes(rows.begin(), rows.begin() + 4), Bytes(4, 0x18));
}

TEST(TiffCCITT, ABadCodeEndsItsRowWhiteAndTheNextRowsFollow)
{
    // Row 1 of a 2-D strip: white 1, black 1, then a code that is no mode:
    // the row ends; its remaining bits are cleared, not what the buffer
    // held. Row 2 after the next EOL decodes normally.
    BitWriter bits;
    bits.putBits(kEol);
    bits.put(0, 1);
    bits.putBits(kHorizontal);
    bits.putBits(kWhite1);
    bits.putBits(kBlack1);
    bits.putBits(kNoMode);
    bits.putBits(kEol);
    bits.put(1, 1);
    bits.putBits(kWhite4);
    bits.putBits(kBlack4);
    bits.putBits("10011" /* white 8 */);
    int64_t got = 0;
    const Bytes rows = decodeRows<TiffCCITT_T4Codec>(bits.finish(), 16, 2, &got, 0xAA, 1, 1);
    EXPECT_EQ(got, 4);
    EXPECT_EQ(rows[0], 0x40);
    EXPECT_EQ(rows[1], 0x00);
    EXPECT_EQ(rows[2], 0x0F);
    EXPECT_EQ(rows[3], 0x00);
    // Runs longer than the row never write past it.
    BitWriter wide;
    wide.putBits(kWhite4);
    wide.putBits("0000001111" /* black 64 */);
    wide.putBits("0000110111" /* black 0 */);
    EXPECT_EQ(decodeRows<TiffCCITTRLECodec>(wide.finish(), 12, 1), (Bytes{0x0F, 0xF0}));
}

TEST(TiffCCITT, VerticalCodesThatRunBackwardsNeverGrowTheRowsChanges)
{
    // T.6, 8 pixels: row 1 alternates white and black (eight changes); row 2
    // is 3000 codes "VL3", each placing its change three pixels before the
    // reference's, so the coding position goes back and forth instead of
    // along the row. The changes of row 2 stay within the row's bound (the
    // row ends as for a bad code, or the strip ends), nothing is written
    // past them, and row 1 stands.
    BitWriter bits;
    for (int i = 0; i < 4; ++i) {
        bits.putBits(kHorizontal);
        bits.putBits(kWhite1);
        bits.putBits(kBlack1);
    }
    for (int i = 0; i < 3000; ++i)
        bits.putBits(kVL3);
    int64_t got = 0;
    const Bytes rows = decodeRows<TiffCCITT_T6Codec>(bits.finish(), 8, 2, &got);
    EXPECT_GE(got, 1);
    EXPECT_EQ(rows[0], 0x55);
}

} // namespace

} // namespace TiffCCITTCodecTestFile
