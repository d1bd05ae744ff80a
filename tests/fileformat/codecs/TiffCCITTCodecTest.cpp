// The fax codecs on rows coded by hand from the T.4 tables: make-up and
// terminating codes, rows that start black, fill order, the word alignment
// of compression 32771, two-dimensional rows against an all-white first
// row, a strip cut inside a row, and bad codes that end only their row
// (the rest of it white, never what the buffer held), and rows whose runs
// pass the width against libtiff's warning. The files libtiff codes are
// read in the TIFF read test.

#include "tests/fileformat/codecs/TiffCodecTestSupport.h"
#include "tests/fileformat/tiff/TiffTestSupport.h"

#include "fileformat/codecs/TiffCCITTCodec.h"

#include <QStringList>
#include <QTemporaryDir>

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
constexpr const char* kPass = "0001";
constexpr const char* kNoMode = "00000001";
constexpr const char* kWhite10 = "00111";
constexpr const char* kBlack10 = "0000100";
constexpr const char* kBlack0 = "0000110111";
// The extension codes that enter uncompressed mode: two-dimensional
// 0000001 111, one-dimensional 000000001 111.
constexpr const char* kUncompressed2D = "0000001111";
constexpr const char* kUncompressed1D = "000000001111";

template <class Codec>
Bytes decodeRows(const QByteArray& data, uint32_t width, size_t rows, int64_t* result = nullptr, uint8_t fill = 0xAA,
                 uint32_t fillOrder = 1, uint32_t t4Options = 0, QStringList* damage = nullptr)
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
    if (damage)
        *damage = file.tiff.m_damage;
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

// Black from 10 to 20 in a row of 64 pixels, the row of both T.6 cases
// below (and of libtiff's decode of their faults' files).
const Bytes kStripe{0x00, 0x3F, 0xF0, 0x00, 0x00, 0x00, 0x00, 0x00};

// Decodes eight T.6 rows of 64 pixels, expects each to be the stripe, and
// gives the damage noted.
QStringList expectEightStripes(const QByteArray& data)
{
    int64_t got = 0;
    QStringList damage;
    const Bytes rows = decodeRows<TiffCCITT_T6Codec>(data, 64, 8, &got, 0xAA, 1, 0, &damage);
    EXPECT_EQ(got, 64);
    for (size_t r = 0; r < 8; ++r)
        EXPECT_EQ(Bytes(rows.begin() + 8 * r, rows.begin() + 8 * r + 8), kStripe) << "row " << r + 1;
    return damage;
}

// Two-dimensional rows keep their runs of length 0 as the reference of the
// next row, one-dimensional rows drop a white 0 that a black 0 follows:
// the rows libtiff decodes (their runs worked through libtiff's Fax3 run
// expansion by hand, and for the T.6 rows also libtiff's own decode:
// tiffcp -c none of tests/data/faults/g4_zero_runs.tif, which holds these
// codes, gives eight rows of white 10, black 10, white 44).
TEST(TiffCCITT, RunsOfLengthZeroStayInTwoDimensionalRowsAsLibtiffKeepsThem)
{
    // T.6: row 1 H(10, 10) V0; row 2 starts with H(0, 0): its reference
    // for row 3 begins with two changes at 0, so row 3's pass mode (b1 = b2
    // = 0) moves nowhere and its V0 codes follow row 2; rows 4 to 8 V0.
    BitWriter t6;
    t6.putBits(kHorizontal);
    t6.putBits(kWhite10);
    t6.putBits(kBlack10);
    t6.putBits(kV0);
    t6.putBits(kHorizontal);
    t6.putBits(kWhite0);
    t6.putBits(kBlack0);
    for (int i = 0; i < 3; ++i)
        t6.putBits(kV0);
    t6.putBits(kPass);
    for (int row = 3; row <= 8; ++row)
        for (int i = 0; i < 3; ++i)
            t6.putBits(kV0);
    EXPECT_TRUE(expectEightStripes(t6.finish()).isEmpty());

    // T.4 with 2-D rows, 8 pixels: a 1-D row white 3, black 0, white 2,
    // black 3 keeps its inner black 0 (libtiff drops only a white 0 and a
    // black 0 together), so the next row's V0 V0 refers to changes 3, 3, 5,
    // 8 and gives black from 3 to 8; a 1-D row white 0, black 0, white 3,
    // black 2, white 3 drops its first two runs, so V0 V0 V0 repeats it.
    const auto t4 = [](std::initializer_list<const char*> first, int v0s) {
        BitWriter bits;
        bits.putBits(kEol);
        bits.put(1, 1);
        for (const char* code : first)
            bits.putBits(code);
        bits.putBits(kEol);
        bits.put(0, 1);
        for (int i = 0; i < v0s; ++i)
            bits.putBits(kV0);
        return bits.finish();
    };
    EXPECT_EQ(decodeRows<TiffCCITT_T4Codec>(t4({kWhite3, kBlack0, kWhite2, kBlack3}, 2), 8, 2, nullptr, 0xAA, 1, 1),
              (Bytes{0x07, 0x1F}));
    EXPECT_EQ(decodeRows<TiffCCITT_T4Codec>(t4({kWhite0, kBlack0, kWhite3, kBlack2, kWhite3}, 3), 8, 2, nullptr, 0xAA,
                                             1, 1),
              (Bytes{0x18, 0x18}));
}

// A code the decoder does not take ends its row and is taken: the rows
// after it decode (before, every later row stopped on the same code and
// came out white). The first such row is noted as damage.
TEST(TiffCCITT, ExtensionAndInvalidCodesEndTheirRowAndTheNextRowsDecode)
{
    // T.6, 64 pixels: row 2 is H(10, 10) and then the escape to uncompressed
    // mode (libtiff: "Uncompressed data (not supported)", and the row ends
    // at 20); rows 3 to 8 repeat it with V0 codes. The fault's file
    // tests/data/faults/g4_extension_code.tif holds these codes.
    BitWriter t6;
    for (int row = 1; row <= 2; ++row) {
        t6.putBits(kHorizontal);
        t6.putBits(kWhite10);
        t6.putBits(kBlack10);
        t6.putBits(row == 1 ? kV0 : kUncompressed2D);
    }
    for (int row = 3; row <= 8; ++row)
        for (int i = 0; i < 3; ++i)
            t6.putBits(kV0);
    EXPECT_EQ(expectEightStripes(t6.finish()).size(), 1);
    QStringList damage;

    // Byte-aligned rows (compression 2), 8 pixels: a row that starts with
    // an invalid code (eight zeros and the next row's 0111), or with the one-dimensional escape to
    // uncompressed mode, comes out white and the next row is white 2,
    // black 2, white 4.
    for (const char* bad : {"00000000", kUncompressed1D}) {
        SCOPED_TRACE(bad);
        BitWriter rle;
        rle.putBits(bad);
        rle.finish();
        rle.putBits(kWhite2);
        rle.putBits(kBlack2);
        rle.putBits(kWhite4);
        EXPECT_EQ(decodeRows<TiffCCITTRLECodec>(rle.finish(), 8, 2, nullptr, 0xAA, 1, 0, &damage),
                  (Bytes{0x00, 0x30}));
        EXPECT_EQ(damage.size(), 1);
    }

    // T.4 with 2-D rows: an EOL inside row 1's horizontal mode ends that row,
    // and row 2 is the one that EOL begins (before, the decoder looked for
    // the EOL after it and lost row 2).
    BitWriter t4;
    t4.putBits(kEol);
    t4.put(0, 1);
    t4.putBits(kHorizontal);
    t4.putBits(kWhite3);
    t4.putBits(kEol);
    t4.put(1, 1);
    t4.putBits(kWhite3);
    t4.putBits(kBlack2);
    t4.putBits(kWhite3);
    int64_t got = 0;
    EXPECT_EQ(decodeRows<TiffCCITT_T4Codec>(t4.finish(), 8, 2, &got, 0xAA, 1, 1, &damage), (Bytes{0x00, 0x18}));
    EXPECT_EQ(got, 2);
    EXPECT_EQ(damage.size(), 1);
}

// A row whose runs add up to more than its width (flipped bits make such
// codes: libtiff's "Line length mismatch") is cut at the width, the next
// row decodes, and the load is one read with damage, in every fax coding;
// the same rows with runs that end at the width are no damage. libtiff
// warns on the same bytes exactly when we note the damage (it drops the
// run that passes the width where the decoder cuts it, so its pixels are
// not compared).
TEST(TiffCCITT, RowsWhoseRunsPassTheWidthAreCutThereAndReadWithDamage)
{
    using namespace Pelor::Test::Tiff;
    Pelor::Test::coreApplication();
    // 8 pixels: row 1 white 4 and a black run of 4 or 10; row 2 white 2,
    // black 2, white 4.
    const auto stream = [](int compression, uint32_t t4Options, const char* black) {
        BitWriter bits;
        const auto secondRow = [&bits] {
            bits.putBits(kWhite2);
            bits.putBits(kBlack2);
            bits.putBits(kWhite4);
        };
        if (compression == 2) {
            bits.putBits(kWhite4);
            bits.putBits(black);
            bits.finish();
            secondRow();
        } else if (compression == 3) {
            bits.putBits(kEol);
            if (t4Options & 1)
                bits.put(0, 1);
            if (t4Options & 1)
                bits.putBits(kHorizontal);
            bits.putBits(kWhite4);
            bits.putBits(black);
            bits.putBits(kEol);
            if (t4Options & 1)
                bits.put(1, 1);
            secondRow();
        } else {
            bits.putBits(kHorizontal);
            bits.putBits(kWhite4);
            bits.putBits(black);
            bits.putBits(kHorizontal);
            bits.putBits(kWhite2);
            bits.putBits(kBlack2);
            bits.putBits(kV0);
        }
        return bits.finish();
    };
    using Decode = Bytes (*)(const QByteArray&, uint32_t, size_t, int64_t*, uint8_t, uint32_t, uint32_t, QStringList*);
    const struct {
        const char* what;
        int compression;
        uint32_t t4Options;
        Decode decode;
    } codings[] = {
        {"modified Huffman rows", 2, 0, &decodeRows<TiffCCITTRLECodec>},
        {"T.4 one-dimensional", 3, 0, &decodeRows<TiffCCITT_T4Codec>},
        {"T.4 two-dimensional", 3, 1, &decodeRows<TiffCCITT_T4Codec>},
        {"T.6", 4, 0, &decodeRows<TiffCCITT_T6Codec>},
    };
    const bool withLibtiff = haveTool("tiffcp");
    QTemporaryDir dir;
    for (const auto& c : codings)
        for (const bool passes : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (passes ? ", a run past the width" : ", runs to the width"));
            const QByteArray data = stream(c.compression, c.t4Options, passes ? kBlack10 : kBlack4);
            int64_t got = 0;
            QStringList damage;
            EXPECT_EQ(c.decode(data, 8, 2, &got, 0xAA, 1, c.t4Options, &damage), (Bytes{0x0F, 0x30}));
            EXPECT_EQ(got, 2);
            ASSERT_EQ(damage.size(), passes ? 1 : 0);
            if (passes) {
                EXPECT_TRUE(damage[0].contains(QLatin1String("go past its width"))) << damage[0].toStdString();
            }
            if (!withLibtiff)
                continue;
            std::vector<TinyTag> tags{{258, 3, {1}},
                                      {259, 3, {uint32_t(c.compression)}},
                                      {262, 3, {0}},
                                      {278, 4, {2}}};
            if (c.compression == 3)
                tags.push_back({292, 4, {c.t4Options}});
            const QString in = writeFile(dir, QStringLiteral("fax.tif"), TinyTiff().build({TinyIfd{8, 2, data, tags, {}}}));
            QByteArray errors;
            runTool(QStringLiteral("tiffcp"), {QStringLiteral("-c"), QStringLiteral("none"), in,
                                               dir.filePath(QStringLiteral("plain.tif"))},
                    nullptr, &errors);
            EXPECT_EQ(errors.contains("Line length mismatch"), passes) << errors.toStdString();
        }
    if (!withLibtiff)
        GTEST_SKIP() << "tiffcp (libtiff-tools) is needed to compare with libtiff's warnings";
}

} // namespace

} // namespace TiffCCITTCodecTestFile
