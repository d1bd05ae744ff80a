// The native format's codecs against outside references: deflate streams
// inflated by Python's zlib, the lossy codec's coefficients against
// scipy's orthonormal DCT, the constant tables against their definition,
// and the stream rules (one stream per call, the device left right after
// the stream, big-endian structures, short and broken streams).

#include "NativeTestSupport.h"

#include "fileformat/codecs/PelorLossyCodec.h"
#include "fileformat/codecs/PelorZipCodecs.h"
#include "fileformat/core/BaseReadWrite.h"
#include "fileformat/core/FileFormatError.h"
#include "fileformat/native/PelorCompressedText.h"
#include "fileformat/native/PelorConstantTables.h"

#include <bit>
#include <cmath>
#include <numeric>

namespace {

using namespace Pelor::Test::Native;
namespace Codecs = Pelor::Document::FileFormat::Codecs;
using FF::BaseReadWrite;
using FF::FileFormatError;

// Inflates every stream of a hex list and prints, per stream, its length
// and its first bytes in hex.
const char* const kInflate = R"(
import sys, zlib
for line in sys.stdin.read().split():
    data = zlib.decompress(bytes.fromhex(line))
    print(len(data), data[:16].hex(), data[-4:].hex())
)";

// Parallel lists with one entry per inflated stream, in input order. The values stay as the
// script's text, so tests compare them with string literals: a decimal length, then hex of at most
// the first 16 and last 4 bytes.
struct Streams {
    QStringList lengths;
    QStringList heads;
    QStringList tails;
};

// Sends the streams to Python as one hex line apiece. An empty QByteArray would make a blank line,
// which the script's split() drops, and later results would move up one place; callers therefore
// check the number of results before they index them.
Streams inflate(const std::vector<QByteArray>& streams)
{
    QByteArray input;
    for (const QByteArray& s : streams)
        input += s.toHex() + '\n';
    Streams out;
    for (const QByteArray& line : runPython(kInflate, input).split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        // A stream that inflates to nothing prints "0" and two empty fields, which still split
        // into three parts, so it keeps its place in the lists. The blank piece after the last
        // newline has one part and is skipped.
        if (parts.size() == 3) {
            out.lengths << QString::fromLatin1(parts[0]);
            out.heads << QString::fromLatin1(parts[1]);
            out.tails << QString::fromLatin1(parts[2]);
        }
    }
    return out;
}

// Fills n elements with a known ramp. The cast wraps modulo 65,536, first at i = 1,765, where
// 65,563 becomes 27. As 37 is odd, no value repeats within 65,536 elements, so a shifted or
// misplaced element shows up in a comparison.
std::vector<uint16_t> ramp16(int n)
{
    std::vector<uint16_t> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        v[size_t(i)] = uint16_t(i * 37 + 0x0102);
    return v;
}

// The filter byte depends on both the codec and the count: PelorZipPredCodec puts a 0 byte in
// front when the call has exactly 4,096 elements. With two-byte elements that is 1 + 2 * 4,096 =
// 8,193 bytes, while the counts on either side give a plain 8,190 and 8,194.
TEST(NativeZipCodecs, StreamsInflateToTheElementsWithTheFilterByteOnWholeTilesOnly)
{
    struct Case {
        const char* name;
        bool pred;
        int count;
        const char* length;
        const char* head; // the first bytes of the uncompressed data
    };
    // 0x0102 little-endian is 02 01; i * 37 + 0x0102 for i = 1 is 0x0127.
    const Case cases[] = {
        {"zip, whole tile", false, 4096, "8192", "02012701"},
        {"pred, whole tile", true, 4096, "8193", "0002012701"},
        {"pred, 4095 elements", true, 4095, "8190", "02012701"},
        {"pred, 4097 elements", true, 4097, "8194", "02012701"},
        {"zip, no data", false, 0, "0", ""},
    };
    std::vector<QByteArray> streams;
    for (const Case& c : cases) {
        Memory out;
        BaseReadWrite file(&out.buffer, BaseReadWrite::kLittleEndian);
        std::unique_ptr<Codecs::PelorZipCodec> codec(c.pred ? new Codecs::PelorZipPredCodec(&file)
                                                             : new Codecs::PelorZipCodec(&file));
        // At least one element is made even for a count of 0, so that data() points at real
        // storage; the count passed to the encoder is still 0.
        const std::vector<uint16_t> data = ramp16(std::max(c.count, 1));
        const int64_t written = codec->EncodeU16(data.data(), c.count);
        EXPECT_EQ(written, out.data.size()) << c.name << ": the encode returns the compressed bytes";
        if (c.count == 0) {
            // Encoding nothing still writes a complete zlib stream: a 2-byte header, a 2-byte
            // empty deflate block and the 4-byte Adler-32 checksum.
            EXPECT_EQ(written, 8) << "the stream of no data";
        }
        streams.push_back(out.data);
    }
    const Streams inflated = inflate(streams);
    // This has to stop the test on a mismatch, since the loop below indexes the results by case
    // number.
    ASSERT_EQ(inflated.lengths.size(), int(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(inflated.lengths[int(i)].toStdString(), cases[i].length) << cases[i].name;
        EXPECT_TRUE(inflated.heads[int(i)].startsWith(QLatin1String(cases[i].head))) << cases[i].name;
    }
}

// Writes a whole tile with one codec and reads it with both. The matching pair must return the
// data; the two crossed pairs fail differently, one by a short count and one by an exception,
// because the filter byte makes the streams 8,192 and 8,193 bytes long.
TEST(NativeZipCodecs, EachCodecReadsOnlyItsOwnWholeTileForm)
{
    const std::vector<uint16_t> data = ramp16(4096);
    for (bool predWrites : {false, true}) {
        Memory mem;
        BaseReadWrite file(&mem.buffer, BaseReadWrite::kLittleEndian);
        Codecs::PelorZipCodec zip(&file);
        Codecs::PelorZipPredCodec pred(&file);
        (predWrites ? static_cast<Codecs::BaseCodec&>(pred) : zip).EncodeU16(data.data(), 4096);
        for (bool predReads : {false, true}) {
            // Both codecs share one device, and the write or the previous read has moved its
            // position, so each read starts again from the stream's first byte.
            file.Seek(0);
            std::vector<uint16_t> back(4096, 0);
            Codecs::BaseCodec& reader = predReads ? static_cast<Codecs::BaseCodec&>(pred) : zip;
            if (predReads == predWrites) {
                EXPECT_EQ(reader.DecodeU16(back.data(), 4096), 4096);
                EXPECT_EQ(back, data);
            } else if (predReads) {
                // The plain stream inflates to 8,192 bytes. With one spent as the filter byte,
                // 8,191 are left, which is 4,095 whole elements and one odd byte.
                EXPECT_EQ(reader.DecodeU16(back.data(), 4096), 4095) << "the first data byte taken as the filter";
                EXPECT_NE(back, data) << "the filter byte shifts every element";
            } else {
                // The filter byte's stream goes on one byte past the plain
                // form's 8,192: the stream's end is checked, and damaged.
                try {
                    reader.DecodeU16(back.data(), 4096);
                    ADD_FAILURE() << "the plain codec read the whole-tile form without a word";
                } catch (const FileFormatError& e) {
                    EXPECT_EQ(e.m_message.toStdString(),
                              "Damaged file! (the deflated data go on past the 8,192 bytes read)");
                }
                // The buffer is looked at after the exception: the elements were already delivered
                // when the end of the stream was checked. Starting with the filter byte 00 and
                // then 02, the first element reads as 0x0200 instead of 0x0102.
                EXPECT_NE(back, data) << "the filter byte shifts every element";
            }
        }
    }
}

// Inflating reads the device in blocks and may fetch bytes beyond the end of the stream. Whatever
// follows in the file can be read only if the codec moves the position back to the stream's own
// end.
TEST(NativeZipCodecs, DecodeLeavesTheDeviceRightAfterItsStream)
{
    // For byte data 4,096 is the whole-tile count that brings in the filter byte; the other counts
    // lie below and above it and take the plain form.
    for (int count : {1, 300, 4096, 20000}) {
        Memory mem;
        BaseReadWrite file(&mem.buffer, BaseReadWrite::kLittleEndian);
        Codecs::PelorZipPredCodec codec(&file);
        std::vector<uint8_t> data(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            data[size_t(i)] = uint8_t(i * 7);
        const int64_t length = codec.EncodeBytes(data.data(), count);
        // A marker directly behind the stream gives the decoder something to read too far into.
        // Reading it back afterwards proves the position by content as well as by number.
        file.WriteU32(0xA1B2C3D4u);
        file.Seek(0);
        std::vector<uint8_t> back(static_cast<size_t>(count));
        EXPECT_EQ(codec.DecodeBytes(back.data(), count), count);
        EXPECT_EQ(back, data);
        EXPECT_EQ(file.Pos(), length) << count << " bytes: read-ahead given back";
        EXPECT_EQ(file.ReadU32(), 0xA1B2C3D4u);
    }
}

// Byte order applies to the elements before they are deflated, so the two orders give different
// inflated bytes but the same counts and the same values on reading. The filter byte is a single
// byte and stays in front either way.
TEST(NativeZipCodecs, BigEndianStructuresStoreElementsBigEndianWithTheSameCounts)
{
    std::vector<QByteArray> streams;
    const std::vector<uint16_t> words = ramp16(4096);
    const std::vector<float> floats = {1.0f, -2.5f, 0.25f};
    const std::vector<double> doubles = {1.0, 0.5};
    // The streams are collected as 16-bit, float, double for little-endian and then the same three
    // for big-endian, so indexes 0 to 2 and 3 to 5 below are pairs of the same kind.
    for (uint16_t order : {BaseReadWrite::kLittleEndian, BaseReadWrite::kBigEndian}) {
        for (int kind = 0; kind < 3; ++kind) {
            Memory mem;
            BaseReadWrite file(&mem.buffer, order);
            Codecs::PelorZipPredCodec codec(&file);
            if (kind == 0)
                codec.EncodeU16(words.data(), 4096);
            else if (kind == 1)
                codec.EncodeFloat(floats.data(), 3);
            else
                codec.EncodeDouble(doubles.data(), 2);
            streams.push_back(mem.data);
            file.Seek(0);
            if (kind == 0) {
                std::vector<uint16_t> back(4096);
                EXPECT_EQ(codec.DecodeU16(back.data(), 4096), 4096);
                EXPECT_EQ(back, words);
            } else if (kind == 1) {
                std::vector<float> back(3);
                EXPECT_EQ(codec.DecodeFloat(back.data(), 3), 3);
                EXPECT_EQ(back, floats);
            } else {
                std::vector<double> back(2);
                EXPECT_EQ(codec.DecodeDouble(back.data(), 2), 2);
                EXPECT_EQ(back, doubles);
            }
        }
    }
    const Streams s = inflate(streams);
    ASSERT_EQ(s.heads.size(), 6);
    // The 4,096 words are a whole tile, so their streams begin with the filter byte 00. The three
    // floats and two doubles are not, and their heads begin straight with the first element.
    EXPECT_TRUE(s.heads[0].startsWith(QLatin1String("00020127"))) << s.heads[0].toStdString();
    EXPECT_TRUE(s.heads[3].startsWith(QLatin1String("00010201"))) << "filter byte, then 0x0102 big-endian";
    EXPECT_TRUE(s.heads[1].startsWith(QLatin1String("0000803f"))) << "1.0f little-endian";
    EXPECT_TRUE(s.heads[4].startsWith(QLatin1String("3f800000"))) << "1.0f big-endian";
    EXPECT_TRUE(s.heads[5].startsWith(QLatin1String("3ff0000000000000"))) << "1.0 big-endian";
}

// A whole-tile stream that inflates 40 bytes past the tile's filter byte
// and elements: the codec fills the caller's tile as inflated and no byte
// past it, then tells the damage; the stream's remaining bytes go to a
// scratch buffer, never counted as produced (they were, and the tile's copy
// wrote them past the caller's tile).
TEST(NativeZipCodecs, AStreamGoingOnPastItsTileFillsTheTileAndNoMore)
{
    for (const int width : {1, 2}) {
        SCOPED_TRACE(width);
        Memory mem;
        BaseReadWrite file(&mem.buffer, BaseReadWrite::kLittleEndian);
        // The plain codec writes this as one stream: data[0] stands where the filter byte belongs,
        // data[1] onwards is the tile, and the last 40 bytes are the surplus.
        std::vector<uint8_t> data(size_t(1 + 4096 * width + 40));
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = uint8_t(i * 13 + 1);
        Codecs::PelorZipCodec(&file).EncodeBytes(data.data(), int32_t(data.size()));
        file.Seek(0);
        Codecs::PelorZipPredCodec pred(&file);
        // The tile, then guard bytes that must stay as they are.
        std::vector<uint8_t> tile(size_t(4096 * width) + 64, 0xA5);
        const std::string error = errorOf([&] {
            if (width == 1)
                pred.DecodeBytes(tile.data(), 4096);
            else
                pred.DecodeU16(reinterpret_cast<uint16_t*>(tile.data()), 4096);
        });
        // The number in the message includes the filter byte: 1 + 4,096 = 4,097 for bytes and 1 +
        // 2 * 4,096 = 8,193 for 16-bit elements.
        EXPECT_EQ(error, "Damaged file! (the deflated data go on past the " + std::string(width == 1 ? "4,097" : "8,193") +
                             " bytes read)");
        // The comparison starts at data[1], as data[0] was consumed as the filter byte. That byte
        // is 1 here, not the 0 the encoder writes, and the elements are still expected unchanged.
        EXPECT_TRUE(std::equal(tile.begin(), tile.begin() + 4096 * width, data.begin() + 1)) << "the tile as inflated";
        EXPECT_TRUE(std::all_of(tile.end() - 64, tile.end(), [](uint8_t b) { return b == 0xA5; }))
            << "nothing written past the tile";
    }
}

// Separates two kinds of bad input. Running out of data is reported through the return value, so a
// caller must compare it with the count asked for; data that zlib rejects throw FileFormatError.
TEST(NativeZipCodecs, ShortAndBrokenStreams)
{
    std::vector<uint8_t> data(5000);
    std::iota(data.begin(), data.end(), uint8_t(0));
    Memory mem;
    BaseReadWrite file(&mem.buffer, BaseReadWrite::kLittleEndian);
    Codecs::PelorZipCodec codec(&file);
    codec.EncodeBytes(data.data(), 5000);
    const QByteArray whole = mem.data;

    // A stream cut short: the decode gives what it produced, no error.
    Memory cut(whole.left(whole.size() / 2));
    BaseReadWrite cutFile(&cut.buffer, BaseReadWrite::kLittleEndian);
    Codecs::PelorZipCodec cutCodec(&cutFile);
    std::vector<uint8_t> back(5000);
    const int64_t got = cutCodec.DecodeBytes(back.data(), 5000);
    // How much comes out before the cut depends on how zlib laid out the stream, so the test fixes
    // only the bounds.
    EXPECT_GE(got, 0);
    EXPECT_LT(got, 5000);

    // A stream whose data are corrupt: a damaged file, in zlib's words.
    QByteArray corrupt = whole;
    // Bytes 0 and 1 are the zlib header and stay valid, so the failure comes from the deflate
    // data. The low three bits of 0xFF mark a final block of type 3, which deflate reserves, and
    // inflating stops at once.
    corrupt[2] = char(0xFF);
    corrupt[3] = char(0xFF);
    Memory bad(corrupt);
    BaseReadWrite badFile(&bad.buffer, BaseReadWrite::kLittleEndian);
    Codecs::PelorZipCodec badCodec(&badFile);
    try {
        badCodec.DecodeBytes(back.data(), 5000);
        ADD_FAILURE() << "a corrupt stream decoded";
    } catch (const FileFormatError& e) {
        EXPECT_TRUE(e.m_message.startsWith(QStringLiteral("Damaged file! (the deflated data do not inflate: ")))
            << e.m_message.toStdString();
        // The prefix has 49 characters, so a length over 52 means at least four more follow it,
        // which a closing bracket alone would not give.
        EXPECT_GT(e.m_message.size(), 52) << "zlib's words follow";
    }
}

// A text record is a 4-byte count followed by one deflate stream of UTF-16 units. The stream
// follows the same whole-tile rule as 16-bit elements, so 4,096 units inflate to 8,193 bytes.
TEST(NativeCompressedText, CountsAndStreamsOfTextRecords)
{
    struct Case {
        int units;
        const char* inflatedLength;
    };
    const Case cases[] = {{0, "0"}, {4095, "8190"}, {4096, "8193"}, {4097, "8194"}};
    std::vector<QByteArray> streams;
    for (const Case& c : cases) {
        QString text;
        // Every third character is moved up into the Greek range, for example i = 0 gives 0x3B1
        // and i = 1 gives 0x42. High bytes are then not all zero, and a swapped or dropped byte
        // changes the text.
        for (int i = 0; i < c.units; ++i)
            text.append(QChar(0x41 + i % 26 + (i % 3 == 0 ? 0x3B1 - 0x41 : 0)));
        Memory mem;
        FF::PelorFileStruct file(&mem.buffer);
        const auto before = file.Codec();
        const int64_t bytes = FF::WriteCompressedText(file, text);
        EXPECT_EQ(file.Codec(), before) << "the structure's codec is put back";
        EXPECT_EQ(bytes, mem.data.size());
        // The count covers the text alone, two bytes per unit, and leaves out the filter byte: for
        // 4,096 units it says 8,192 although the stream inflates to 8,193.
        const uint32_t count = uint32_t(2 * c.units);
        EXPECT_EQ(mem.data.left(4), QByteArray(reinterpret_cast<const char*>(&count), 4)) << "the byte count";
        streams.push_back(mem.data.mid(4));
        FF::BlockFileStruct view(&file, 0, uint64_t(mem.data.size()));
        EXPECT_EQ(FF::ReadCompressedText(view), text);
    }
    const Streams s = inflate(streams);
    ASSERT_EQ(s.lengths.size(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(s.lengths[i].toStdString(), cases[i].inflatedLength);
}

TEST(NativeLeb128, NumbersAndTheirBytes)
{
    struct Case {
        uint32_t value;
        const char* hex;
    };
    // Seven bits go into each byte, lowest first, with the top bit set while more follow. For 300
    // the low seven bits are 0x2C, written as ac, and 300 >> 7 = 2 follows as 02. The other values
    // sit on either side of a length change, up to the five-byte maximum.
    const Case cases[] = {{0, "00"},         {1, "01"},           {127, "7f"},
                          {128, "8001"},     {300, "ac02"},       {16383, "ff7f"},
                          {16384, "808001"}, {0xFFFFFFFFu, "ffffffff0f"}};
    for (const Case& c : cases) {
        Memory mem;
        FF::PelorFileStruct file(&mem.buffer);
        FF::WriteLeb128(file, c.value);
        EXPECT_EQ(mem.data.toHex().toStdString(), c.hex) << c.value;
        FF::BlockFileStruct view(&file, 0, uint64_t(mem.data.size()));
        EXPECT_EQ(FF::ReadLeb128(view), c.value);
    }
    // In a fifth byte only four value bits are left. The first input sets bit 4 there, which would
    // be bit 32 of the result; the second still has its continuation bit set in the fifth byte, so
    // the number does not end in time.
    for (const char* hex : {"ffffffff1f", "8080808080"}) {
        Memory mem(QByteArray::fromHex(hex));
        FF::PelorFileStruct file(&mem.buffer);
        FF::BlockFileStruct view(&file, 0, uint64_t(mem.data.size()));
        EXPECT_THROW(FF::ReadLeb128(view), FileFormatError) << hex << ": more than 32 bits";
    }
}

// Multiplying the basis by its transpose must give the identity, which is what lets the same pair
// of tables serve the forward and the inverse transform. The single entries then fix scale, sign
// and orientation, which the product alone would not.
TEST(NativeConstantTables, TheDctBasisIsOrthonormalAndTheLightIsTheStoredVector)
{
    const FF::DctMatrix16& b = FF::DctBasis16();
    const FF::DctMatrix16& t = FF::DctBasis16T();
    for (int i = 0; i < 16; ++i)
        for (int j = 0; j < 16; ++j) {
            double sum = 0;
            for (int k = 0; k < 16; ++k)
                sum += double(b[size_t(i)][size_t(k)]) * double(t[size_t(k)][size_t(j)]);
            EXPECT_NEAR(sum, i == j ? 1.0 : 0.0, 1e-6) << i << "," << j;
            EXPECT_EQ(b[size_t(i)][size_t(j)], t[size_t(j)][size_t(i)]);
        }
    EXPECT_EQ(b[0][0], 0.25f);
    // Rows are samples and columns are frequencies, so column 0 is the constant 0.25 and [0][1] is
    // the first sample of frequency 1. The product is formed in double and rounded once to float;
    // the comparison is exact, so another order of rounding could fail it.
    EXPECT_EQ(b[0][1], float(0.3535533845424652 * std::cos(M_PI / 32)));
    EXPECT_EQ(b[15][1], -b[0][1]);
    const auto& light = FF::BumpLightDirection();
    // Comparing the bit patterns demands the exact stored floats; a decimal literal or a freshly
    // normalised vector could differ in the last bit.
    EXPECT_EQ(std::bit_cast<uint32_t>(light[0]), 0xBECC735Fu);
    EXPECT_EQ(std::bit_cast<uint32_t>(light[1]), 0xBF310F3Cu);
    EXPECT_EQ(std::bit_cast<uint32_t>(light[2]), 0x3F1A108Du);
    EXPECT_NEAR(double(light[0]) * light[0] + double(light[1]) * light[1] + double(light[2]) * light[2], 1.0, 1e-6);
}

// Inflates the stream, puts the 4096 signed bytes back in their places by
// the scan order (written here from its definition), and compares them
// with scipy's orthonormal 2-D DCT of each 16 x 16 block of (sample - 128)
// divided by the quantiser and rounded half away from zero. Prints the
// largest difference.
const char* const kLossyReference = R"(
import sys, zlib
import numpy as np
from scipy.fft import dctn
data = sys.stdin.buffer.read()
tile = np.frombuffer(data[:4096], dtype=np.uint8).reshape(64, 64).astype(np.float64)
coef = np.frombuffer(zlib.decompress(data[4096:]), dtype=np.int8)
order = []
for lo, hi in ((0, 15), (16, 30)):
    for a in range(4):
        for b in range(4):
            for d in range(lo, hi + 1):
                for v in range(min(d, 15), max(0, d - 15) - 1, -1):
                    order.append((16 * a + v, 16 * b + d - v))
stored = np.zeros((64, 64))
for i, (r, c) in enumerate(order):
    stored[r, c] = coef[i]
q = np.zeros((16, 16))
for v in range(16):
    for u in range(16):
        d = u + v
        q[v, u] = 16 + 4 * d if d <= 6 else (10 + 5 * d if d < 18 else 100)
worst = 0
for a in range(4):
    for b in range(4):
        block = tile[16*a:16*a+16, 16*b:16*b+16] - 128.0
        ref = dctn(block, norm='ortho') / q
        ref = np.sign(ref) * np.floor(np.abs(ref) + 0.5)
        worst = max(worst, np.max(np.abs(ref - stored[16*a:16*a+16, 16*b:16*b+16])))
print(len(coef), int(worst))
)";

// A wave with a small sawtooth on top, so that many coefficients are non-zero. Values run from 28
// to 250 at the widest, inside the clamp. Rows come first, y * 64 + x, as the reference script
// reshapes them.
std::vector<uint8_t> lossyTestTile()
{
    std::vector<uint8_t> tile(4096);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            tile[size_t(y * 64 + x)] =
                uint8_t(std::clamp(128 + 100 * std::sin(x * 0.3) * std::cos(y * 0.17) + ((x * 7 + y * 13) % 23), 0.0,
                                   255.0));
    return tile;
}

QByteArray lossyEncode8(const std::vector<uint8_t>& tile)
{
    Memory mem;
    BaseReadWrite file(&mem.buffer, BaseReadWrite::kLittleEndian);
    Codecs::PelorLossyCodec codec(&file);
    const int64_t written = codec.EncodeBytes(tile.data(), 4096);
    EXPECT_EQ(written, mem.data.size());
    return mem.data;
}

TEST(NativeLossyCodec, CoefficientsMatchTheOrthonormalDctOverTheQuantiser)
{
    const std::vector<uint8_t> tile = lossyTestTile();
    const QByteArray stream = lossyEncode8(tile);
    // The script splits its input at byte 4,096, so the raw tile must come first and be exactly
    // that long; what remains is taken as the stream.
    QByteArray input(reinterpret_cast<const char*>(tile.data()), 4096);
    input += stream;
    const QList<QByteArray> out = runPython(kLossyReference, input, {"zlib", "numpy", "scipy.fft"}).trimmed().split(' ');
    ASSERT_EQ(out.size(), 2);
    EXPECT_EQ(out[0], "4096");
    // A quotient close to a half can round either way when the arithmetic differs slightly, so a
    // difference of one is allowed. A wrong scan order or quantiser would give larger ones.
    EXPECT_LE(out[1].toInt(), 1) << "coefficients within 1 of the reference";
}

TEST(NativeLossyCodec, QuantiserAndScanOrder)
{
    // The quantiser depends on u + v alone, hence the same values down the first column. Up to a
    // sum of 6 it is 16 + 4 * sum, reaching 40; from 7 it is 10 + 5 * sum, so 45 at 7 and 85 at
    // 15.
    const uint32_t firstRow[16] = {16, 20, 24, 28, 32, 36, 40, 45, 50, 55, 60, 65, 70, 75, 80, 85};
    for (int u = 0; u < 16; ++u) {
        EXPECT_EQ(Codecs::PelorLossyCodec::Quantizer(0, u), firstRow[u]);
        EXPECT_EQ(Codecs::PelorLossyCodec::Quantizer(u, 0), firstRow[u]);
    }
    EXPECT_EQ(Codecs::PelorLossyCodec::Quantizer(15, 15), 100u);
    EXPECT_EQ(Codecs::PelorLossyCodec::Quantizer(8, 10), 100u);
    // The first block's low pass: (0,0), (1,0), (0,1), (2,0), (1,1), (0,2)...
    const int head[6] = {0, 64, 1, 128, 65, 2};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(Codecs::PelorLossyCodec::StreamPosition(i), head[i]);
    // After all sixteen blocks' 136 low coefficients, block (0,0)'s (15,1).
    EXPECT_EQ(Codecs::PelorLossyCodec::StreamPosition(2176), 15 * 64 + 1);
    // Every tile position must be hit exactly once; a repeated one would lose a coefficient and
    // leave another place unset.
    std::vector<int> seen(4096, 0);
    for (int i = 0; i < 4096; ++i)
        ++seen[size_t(Codecs::PelorLossyCodec::StreamPosition(i))];
    EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](int n) { return n == 1; }));
}

// The codec has a differently named method pair for each sample type, so the caller passes the two
// calls in. One codec object does both, with the device rewound between them.
template <class T, class Encode, class Decode>
std::vector<T> lossyRoundTrip(const std::vector<T>& tile, Encode encode, Decode decode)
{
    Memory mem;
    BaseReadWrite file(&mem.buffer, BaseReadWrite::kLittleEndian);
    Codecs::PelorLossyCodec codec(&file);
    encode(codec, tile.data());
    file.Seek(0);
    std::vector<T> back(4096);
    EXPECT_EQ(decode(codec, back.data()), 4096);
    return back;
}

TEST(NativeLossyCodec, RoundTripsAtEverySampleType)
{
    // Uniform 128: every coefficient 0, decoded exactly.
    {
        const std::vector<uint8_t> flat(4096, 128);
        const QByteArray stream = lossyEncode8(flat);
        // Python sums the bytes as unsigned, so negative coefficients cannot cancel positive ones:
        // a sum of 0 means that all 4,096 are zero.
        const QByteArray out = runPython("import sys, zlib\nd = zlib.decompress(sys.stdin.buffer.read())\n"
                                         "print(len(d), sum(d))",
                                         stream);
        EXPECT_EQ(out.trimmed().toStdString(), "4096 0");
    }
    // A smooth 8-bit gradient changes by at most a few steps.
    {
        std::vector<uint8_t> ramp(4096);
        // The largest value is 63 * 2 + 63 = 189, so the cast does not wrap and the gradient has
        // no jump.
        for (int i = 0; i < 4096; ++i)
            ramp[size_t(i)] = uint8_t((i % 64) * 2 + (i / 64));
        const auto back = lossyRoundTrip(
            ramp, [](auto& c, const uint8_t* d) { c.EncodeBytes(d, 4096); },
            [](auto& c, uint8_t* d) { return c.DecodeBytes(d, 4096); });
        int worst = 0;
        for (int i = 0; i < 4096; ++i)
            worst = std::max(worst, std::abs(int(back[size_t(i)]) - int(ramp[size_t(i)])));
        EXPECT_LE(worst, 4);
    }
    // A hard edge stays within 0..255 (clamped ringing).
    {
        std::vector<uint8_t> edge(4096);
        // The step lies at x = 32, on a block boundary, so each 16 x 16 block is uniform. Their
        // first coefficients are 0 - 128 = -128 and 255 - 128 = 127, the two ends of a signed
        // byte.
        for (int i = 0; i < 4096; ++i)
            edge[size_t(i)] = (i % 64) < 32 ? 0 : 255;
        const auto back = lossyRoundTrip(
            edge, [](auto& c, const uint8_t* d) { c.EncodeBytes(d, 4096); },
            [](auto& c, uint8_t* d) { return c.DecodeBytes(d, 4096); });
        EXPECT_LE(back[0], 8);
        EXPECT_GE(back[63], 247);
    }
    // 16-bit full scale comes back exactly.
    {
        const std::vector<uint16_t> full(4096, 65535);
        const auto back = lossyRoundTrip(
            full, [](auto& c, const uint16_t* d) { c.EncodeU16(d, 4096); },
            [](auto& c, uint16_t* d) { return c.DecodeU16(d, 4096); });
        EXPECT_EQ(back, full);
    }
    // Float and double keep 8-bit precision.
    {
        std::vector<float> f(4096);
        for (int i = 0; i < 4096; ++i)
            f[size_t(i)] = float(i % 64) / 63.0f;
        const auto back = lossyRoundTrip(
            f, [](auto& c, const float* d) { c.EncodeFloat(d, 4096); },
            [](auto& c, float* d) { return c.DecodeFloat(d, 4096); });
        // A stride of 97 moves 33 columns on at each step, so the samples are spread over the
        // width of the ramp instead of staying in one column.
        for (int i = 0; i < 4096; i += 97)
            EXPECT_NEAR(back[size_t(i)], f[size_t(i)], 4.0 / 255) << i;
        const std::vector<double> d(4096, 0.5);
        const auto dback = lossyRoundTrip(
            d, [](auto& c, const double* x) { c.EncodeDouble(x, 4096); },
            [](auto& c, double* x) { return c.DecodeDouble(x, 4096); });
        // 0.5 lies between two 8-bit levels, 127 / 255 and 128 / 255. Either one is within the
        // tolerance, so the direction of rounding does not matter.
        EXPECT_NEAR(dback[100], 0.5, 1.0 / 255);
    }
}

// For a uniform block the orthonormal DCT multiplies the level by 16 and the first quantiser
// divides by 16, so the coefficient is the level itself: 1.5 * 255 - 128 = 254.5. Held at 127 it
// decodes to 127 + 128 = 255, which is 1.0.
TEST(NativeLossyCodec, FloatSamplesBeyondOneSaturateInsteadOfWrapping)
{
    // 1.5 maps to 254.5: a DC coefficient of 255 that would wrap to -1 in a
    // signed byte and come back as mid grey.
    for (float sample : {1.5f, 3.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
        const std::vector<float> over(4096, sample);
        const auto back = lossyRoundTrip(
            over, [](auto& c, const float* d) { c.EncodeFloat(d, 4096); },
            [](auto& c, float* d) { return c.DecodeFloat(d, 4096); });
        // Both comparisons are false for NaN, so it falls through to 0.5: such a sample is
        // expected back as mid grey.
        const float expected = sample > 1.0f ? 1.0f : (sample < 0.0f ? 0.0f : 0.5f);
        EXPECT_NEAR(back[777], expected, 1.0 / 255) << sample;
    }
}

// Unlike the zip codecs, which return a smaller count, the lossy codec must throw here, because a
// sample cannot be rebuilt from part of its block's coefficients.
TEST(NativeLossyCodec, AShortStreamIsAReadErrorNotTheLastTilesCoefficients)
{
    const QByteArray first = lossyEncode8(lossyTestTile());
    const QByteArray flat = lossyEncode8(std::vector<uint8_t>(4096, 128));
    // One codec decodes a whole tile, then a stream cut after a few bytes.
    Memory mem(first + flat.left(flat.size() / 2));
    BaseReadWrite file(&mem.buffer, BaseReadWrite::kLittleEndian);
    Codecs::PelorLossyCodec codec(&file);
    std::vector<uint8_t> tile(4096);
    // The first decode must succeed completely, as it also leaves the device at the start of the
    // cut stream for the next call.
    ASSERT_EQ(codec.DecodeBytes(tile.data(), 4096), 4096);
    try {
        codec.DecodeBytes(tile.data(), 4096);
        ADD_FAILURE() << "a short lossy stream decoded";
    } catch (const FileFormatError& e) {
        // Half a stream gives some of the coefficients, never all.
        EXPECT_TRUE(e.m_message.startsWith(QStringLiteral("Read error! (the coefficients inflate to ")) &&
                    e.m_message.endsWith(QStringLiteral(" of their 4,096 bytes)")))
            << e.m_message.toStdString();
    }
}

} // namespace
